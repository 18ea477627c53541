/*
 * Turns raw input into a picture that stays fixed for a whole frame. InputDriver's setters write
 * to one shared store whenever the host calls them, SampleFrame converts it into a second store,
 * and nearly all Input queries read that second one. Edges, such as a key going down or a finger
 * moving, come from comparing the new sample with the previous one, so SampleFrame has to run once
 * per frame. Neither store is locked.
 */
#include "engine/core/input.h"

#include <algorithm>
#include <map>
#include <set>

namespace engine {

namespace {

struct RawInput {
    std::set<KeyCode> held;
    std::set<KeyCode> tapped;
    std::vector<std::pair<int, Vector2>> fingers;
    Vector2 pointer;
    bool pointerDown = false;
    bool gyroSupported = true;
    Quaternion attitude;
    Vector3 rotationRate, gravity{0, -1, 0}, userAcceleration;
    Vector3 acceleration{0, -1, 0};
    std::string typed;
    Vector2 scroll;
};

struct FrameInput {
    std::set<KeyCode> down, heldNow, heldBefore;
    // `touches` keeps the full list and `visible` is cut from it, so turning multi-touch back on
    // within a frame brings the other fingers back.
    std::vector<Touch> touches;
    std::vector<Touch> visible;
    std::map<int, Vector2> lastFingers;
    Vector2 pointer;
    bool pointerDown = false, pointerWasDown = false;
    bool multiTouch = true;
    Gyroscope gyro;
    Vector3 acceleration{0, -1, 0};
    std::string typed;
    Vector2 scroll;
};

RawInput& Raw() {
    static RawInput r;
    return r;
}
FrameInput& F() {
    static FrameInput f;
    return f;
}

}  // namespace

bool Input::GetKeyDown(KeyCode key) noexcept { return F().down.contains(key); }
bool Input::GetKey(KeyCode key) noexcept { return F().heldNow.contains(key); }
int Input::touchCount() noexcept { return static_cast<int>(F().visible.size()); }
Touch Input::GetTouch(int index) noexcept {
    auto& v = F().visible;
    return index >= 0 && index < static_cast<int>(v.size()) ? v[static_cast<std::size_t>(index)] : Touch{};
}
const std::vector<Touch>& Input::touches() noexcept { return F().visible; }
bool Input::multiTouchEnabled() noexcept { return F().multiTouch; }
void Input::setMultiTouchEnabled(bool on) noexcept {
    F().multiTouch = on;
    F().visible = F().touches;
    if (!on && F().visible.size() > 1) F().visible.resize(1);
}
Vector2 Input::mousePosition() noexcept { return F().pointer; }
bool Input::GetMouseButton(int button) noexcept { return button == 0 && F().pointerDown; }
bool Input::GetMouseButtonDown(int button) noexcept { return button == 0 && F().pointerDown && !F().pointerWasDown; }
bool Input::GetMouseButtonUp(int button) noexcept { return button == 0 && !F().pointerDown && F().pointerWasDown; }
Vector2 Input::mouseScrollDelta() noexcept { return F().scroll; }
const std::string& Input::inputString() noexcept { return F().typed; }
bool Input::gyroSupported() noexcept { return Raw().gyroSupported; }
Gyroscope& Input::gyro() noexcept { return F().gyro; }
Vector3 Input::acceleration() noexcept { return F().acceleration; }

void InputDriver::PressKey(KeyCode key) { Raw().held.insert(key); }
void InputDriver::ReleaseKey(KeyCode key) { Raw().held.erase(key); }
// A PressKey undone by ReleaseKey before the next sample leaves no trace in `held`; a tap has its
// own set and survives until it is sampled.
void InputDriver::TapKey(KeyCode key) { Raw().tapped.insert(key); }
void InputDriver::SetFingers(const std::vector<std::pair<int, Vector2>>& fingers) { Raw().fingers = fingers; }
void InputDriver::SetPointer(Vector2 position, bool leftButtonDown) {
    Raw().pointer = position;
    Raw().pointerDown = leftButtonDown;
}
void InputDriver::TypeText(const std::string& utf8) { Raw().typed += utf8; }
void InputDriver::AddScroll(Vector2 lines) { Raw().scroll = Raw().scroll + lines; }
void InputDriver::SetGyroSupported(bool supported) { Raw().gyroSupported = supported; }
void InputDriver::SetMotion(Quaternion attitude, Vector3 rotationRate, Vector3 gravity, Vector3 userAcceleration) {
    RawInput& r = Raw();
    r.attitude = attitude;
    r.rotationRate = rotationRate;
    r.gravity = gravity;
    r.userAcceleration = userAcceleration;
}
void InputDriver::SetAcceleration(Vector3 acceleration) { Raw().acceleration = acceleration; }

void InputDriver::SampleFrame() {
    RawInput& r = Raw();
    FrameInput& f = F();
    // Keys: down = held now (or tapped) and not held last frame.
    f.heldBefore = f.heldNow;
    f.heldNow = r.held;
    for (KeyCode k : r.tapped) f.heldNow.insert(k);
    f.down.clear();
    for (KeyCode k : f.heldNow)
        if (!f.heldBefore.contains(k)) f.down.insert(k);
    // A key tapped in two frames running is already in heldBefore the second time, so the loop
    // above skips it; this line still reports the new tap.
    for (KeyCode k : r.tapped) f.down.insert(k);
    r.tapped.clear();

    // Touches: phases from the difference with the previous frame's fingers.
    std::vector<Touch> touches;
    std::map<int, Vector2> now;
    // Finger 7 at (10, 10), then at (13, 10), then absent gives Began, Moved with delta (3, 0),
    // and Ended at (13, 10).
    for (auto& [id, pos] : r.fingers) {
        now[id] = pos;
        auto it = f.lastFingers.find(id);
        Touch t;
        t.fingerId = id;
        t.position = pos;
        if (it == f.lastFingers.end()) {
            t.phase = TouchPhase::Began;
        } else {
            t.deltaPosition = pos - it->second;
            t.phase = (t.deltaPosition == Vector2{}) ? TouchPhase::Stationary : TouchPhase::Moved;
        }
        touches.push_back(t);
    }
    // Lifted fingers follow the live ones, with their last known position and a zero delta. This
    // needs the old lastFingers, so it must come before the move below.
    for (auto& [id, pos] : f.lastFingers)
        if (!now.contains(id)) touches.push_back(Touch{id, pos, {}, TouchPhase::Ended});
    f.lastFingers = std::move(now);
    f.touches = std::move(touches);
    f.visible = f.touches;
    if (!f.multiTouch && f.visible.size() > 1) f.visible.resize(1);

    f.pointerWasDown = f.pointerDown;
    f.pointer = r.pointer;
    f.pointerDown = r.pointerDown;
    f.typed = std::move(r.typed);
    // A moved-from string has unspecified contents; without this clear, old text could turn up
    // again next frame.
    r.typed.clear();
    f.scroll = r.scroll;
    r.scroll = {};

    // `enabled` is set by callers through gyro(), so it is carried over while the readings are
    // replaced.
    bool enabled = f.gyro.enabled;
    f.gyro = Gyroscope{enabled, r.attitude, r.rotationRate, r.gravity, r.userAcceleration};
    f.acceleration = r.acceleration;
}

// Settings go back to their defaults too: multi-touch on, gyro disabled. Fingers still down vanish
// without an Ended touch.
void InputDriver::Reset() {
    Raw() = RawInput{};
    F() = FrameInput{};
}

}  // namespace engine
