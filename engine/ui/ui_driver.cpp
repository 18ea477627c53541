/*
 * Turns short text commands into input and plays them on the running player. Parse checks a verb
 * and its words and fills a UIGesture; Run picks the action by the gesture's kind. Most actions
 * set synthetic state through InputDriver and then step Player::RunFrames, because a state has to
 * be in place while a frame runs for that frame to see it. Touch and motion set state without
 * running a frame, so the caller steps the player afterwards. Failures come back as false or
 * nullopt, with a message when the caller passed a string for it.
 */
#include "engine/ui/ui_driver.h"

#include <charconv>
#include <cctype>
#include <cmath>

#include "engine/core/application.h"
#include "engine/core/game_object.h"
#include "engine/core/input.h"
#include "engine/core/player.h"
#include "engine/core/scene.h"
#include "engine/core/transform.h"
#include "engine/gfx/camera.h"
#include "engine/gfx/screen_capture.h"
#include "engine/gui/gui.h"
#include "engine/io/path.h"
#include "engine/io/storage.h"
#include "engine/ui/canvas.h"
#include "engine/ui/rect_transform.h"

namespace engine {

namespace {

// Splits on spaces and tabs, with runs of them counting as one gap, so " a  b" gives "a" and "b"
// and blank text gives an empty list. The views point into `text`, which must outlive them.
std::vector<std::string_view> Words(std::string_view text) {
    std::vector<std::string_view> out;
    std::size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
        std::size_t j = i;
        while (j < text.size() && text[j] != ' ' && text[j] != '\t') ++j;
        if (j > i) out.push_back(text.substr(i, j - i));
        i = j;
    }
    return out;
}

// The whole word has to be a number: "1.5x" leaves `ptr` short of the end and is refused. The
// finite test is needed because from_chars also accepts "inf" and "nan".
std::optional<float> Number(std::string_view w) {
    float v = 0;
    const auto [ptr, ec] = std::from_chars(w.data(), w.data() + w.size(), v);
    if (ec != std::errc() || ptr != w.data() + w.size() || !std::isfinite(v)) return std::nullopt;
    return v;
}

// A whole number from zero up. "2.5" stops at the point and is refused, and a value too large for
// int fails through `ec`.
std::optional<int> Count(std::string_view w) {
    int v = 0;
    const auto [ptr, ec] = std::from_chars(w.data(), w.data() + w.size(), v);
    if (ec != std::errc() || ptr != w.data() + w.size() || v < 0) return std::nullopt;
    return v;
}

// Returns false in every case, so bool methods can return it directly; Parse uses it as the left
// side of a comma expression whose value is nullopt.
bool Fail(std::string* error, std::string message) {
    if (error) *error = std::move(message);
    return false;
}

// `count` numbers, then (when `withFrames`) a frame count.
bool Numbers(const std::vector<std::string_view>& words, std::size_t count, bool withFrames, UIGesture& g) {
    // Indexes without a size check, so the caller must already know that `words` holds `count`
    // entries, plus one more when `withFrames` is set. On failure `g` may keep the numbers read so
    // far; Parse then drops it.
    for (std::size_t i = 0; i < count; ++i) {
        auto v = Number(words[i]);
        if (!v) return false;
        g.numbers.push_back(*v);
    }
    if (!withFrames) return true;
    auto frames = Count(words[count]);
    if (!frames) return false;
    g.frames = *frames;
    return true;
}

struct KeyName {
    const char* name;
    KeyCode code;
};
// Names are stored in lower case because KeyByName lowers the word before comparing; an entry with
// a capital would never match.
constexpr KeyName kKeys[] = {
    {"return", KeyCode::Return},     {"enter", KeyCode::Return},        {"backspace", KeyCode::Backspace},
    {"escape", KeyCode::Escape},     {"space", KeyCode::Space},         {"tab", KeyCode::Tab},
    {"delete", KeyCode::Delete},     {"uparrow", KeyCode::UpArrow},     {"downarrow", KeyCode::DownArrow},
    {"leftarrow", KeyCode::LeftArrow}, {"rightarrow", KeyCode::RightArrow}, {"a", KeyCode::A},
    {"b", KeyCode::B},               {"c", KeyCode::C},                 {"d", KeyCode::D},
    {"e", KeyCode::E},               {"f", KeyCode::F},
};

std::optional<KeyCode> KeyByName(std::string_view name) {
    std::string lower(name);
    // The cast to unsigned char matters: std::tolower is undefined for negative values, which a
    // plain char can hold for non-ASCII bytes.
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (const KeyName& k : kKeys)
        if (lower == k.name) return k.code;
    return std::nullopt;
}

// The object a UI path names: "Root/Child/..." from a root of a loaded
// scene (or of the kept objects), or a bare name anywhere. Active only.
GameObject* FindByPath(std::string_view path) {
    const auto slash = path.find('/');
    if (slash == std::string_view::npos) return GameObject::Find(path);
    // For "Menu/Panel/Ok" the root name is "Menu" and the rest, "Panel/Ok", is looked up below
    // that root.
    const std::string_view rootName = path.substr(0, slash);
    const std::string rest(path.substr(slash + 1));
    std::vector<Scene*> scenes{SceneManager::GetActiveScene(), SceneManager::dontDestroyOnLoadScene()};
    for (Scene* scene : scenes) {
        if (!scene) continue;
        for (GameObject* root : scene->GetRootGameObjects()) {
            if (!root->alive() || !root->activeInHierarchy() || root->name() != rootName) continue;
            // A root of the right name without an active match below it doesn't end the search, so
            // a later root of the same name, or one among the kept objects, can still supply the
            // object.
            if (Transform* t = root->transform()->Find(rest); t && t->gameObject()->activeInHierarchy())
                return t->gameObject();
        }
    }
    return nullptr;
}

}  // namespace

// Has to list the same verbs that Parse handles; a verb added to one needs adding to the other.
bool UIDriver::IsVerb(std::string_view verb) noexcept {
    return verb == "drag" || verb == "touch" || verb == "pinch" || verb == "motion" || verb == "click" ||
           verb == "type" || verb == "key" || verb == "shot" || verb == "scene";
}

std::optional<UIGesture> UIDriver::Parse(std::string_view verb, std::string_view words, std::string* error) {
    const auto w = Words(words);
    UIGesture g;
    if (verb == "drag") {
        g.kind = UIGesture::Kind::Drag;
        // The size test must come first, since Numbers reads words[0] to words[4]. Success leaves
        // exactly four entries in `numbers`, which Run relies on when it indexes them.
        if (w.size() != 5 || !Numbers(w, 4, true, g)) return Fail(error, "drag needs X0 Y0 X1 Y1 FRAMES"), std::nullopt;
        return g;
    }
    if (verb == "pinch") {
        g.kind = UIGesture::Kind::Pinch;
        if (w.size() != 5 || !Numbers(w, 4, true, g) || g.numbers[2] < 0 || g.numbers[3] < 0)
            return Fail(error, "pinch needs X Y D0 D1 FRAMES (distances not negative)"), std::nullopt;
        return g;
    }
    if (verb == "motion") {
        g.kind = UIGesture::Kind::Motion;
        // Six numbers leave the attitude out and ten include it; Run tells the two apart by the
        // size of `numbers`.
        if ((w.size() != 6 && w.size() != 10) || !Numbers(w, w.size(), false, g))
            return Fail(error, "motion needs GX GY GZ AX AY AZ [QX QY QZ QW]"), std::nullopt;
        return g;
    }
    if (verb == "touch") {
        g.kind = UIGesture::Kind::Touch;
        // No words at all is valid and gives an empty finger list, the same list Drag passes to
        // lift its finger.
        for (std::string_view f : w) {
            // For "1:100,200" the colon is at 1 and the comma at 5, so the id is "1", x is the
            // three characters from 2, "100", and y is "200". A comma before the colon is refused,
            // which also keeps the length `comma - colon - 1` from wrapping round.
            const auto colon = f.find(':'), comma = f.find(',');
            auto id = colon == std::string_view::npos ? std::nullopt : Count(f.substr(0, colon));
            auto x = comma == std::string_view::npos || comma < colon ? std::nullopt
                                                                       : Number(f.substr(colon + 1, comma - colon - 1));
            auto y = comma == std::string_view::npos ? std::nullopt : Number(f.substr(comma + 1));
            if (!id || !x || !y) return Fail(error, "touch needs ID:X,Y for each finger"), std::nullopt;
            for (const auto& [other, at] : g.fingers)
                if (other == *id) return Fail(error, "touch names a finger twice"), std::nullopt;
            g.fingers.emplace_back(*id, Vector2{*x, *y});
        }
        return g;
    }
    if (verb == "click" || verb == "shot" || verb == "scene") {
        g.kind = verb == "click" ? UIGesture::Kind::Click : verb == "shot" ? UIGesture::Kind::Shot : UIGesture::Kind::Scene;
        if (w.size() != 1) {
            Fail(error, std::string(verb) + (verb == "click" ? " needs TARGET" : verb == "shot" ? " needs FILE" : " needs NAME"));
            return std::nullopt;
        }
        // A bare "gui:" would pass the one-word test, yet leaves Locate an empty control name to
        // look for.
        if (g.kind == UIGesture::Kind::Click && w[0] == "gui:")
            return Fail(error, "click: gui: needs a control name"), std::nullopt;
        g.target = std::string(w[0]);
        return g;
    }
    if (verb == "type") {
        g.kind = UIGesture::Kind::Type;
        // The text is the rest of the line after the target and one space.
        std::size_t i = 0;
        while (i < words.size() && (words[i] == ' ' || words[i] == '\t')) ++i;
        std::size_t j = i;
        while (j < words.size() && words[j] != ' ' && words[j] != '\t') ++j;
        // `words` is cut by hand here because Words would lose the spacing inside the text. "Name
        // Bob Lee" has j = 4, so the text starts at 5 and is "Bob Lee"; a second space after the
        // target would belong to the text. Empty text is refused.
        if (j == i || j + 1 >= words.size()) return Fail(error, "type needs TARGET TEXT"), std::nullopt;
        g.target = std::string(words.substr(i, j - i));
        g.text = std::string(words.substr(j + 1));
        return g;
    }
    if (verb == "key") {
        g.kind = UIGesture::Kind::Key;
        auto code = w.size() == 1 ? KeyByName(w[0]) : std::nullopt;
        if (!code) return Fail(error, "key needs one key name (Return, Backspace, Escape, Space, Tab, Delete, UpArrow, DownArrow, LeftArrow, RightArrow, A to F)"), std::nullopt;
        g.key = static_cast<int>(*code);
        return g;
    }
    Fail(error, std::string("no input verb ") + std::string(verb));
    return std::nullopt;
}

// Finds the screen point at the middle of the target, with y counted up from the bottom. `screen`
// is written only on success.
bool UIDriver::Locate(std::string_view target, Vector2& screen, std::string* error) {
    if (target.starts_with("gui:")) {
        Rect r;
        if (!GUI::FindNamedControl(target.substr(4), r))
            return Fail(error, "no GUI control named " + std::string(target.substr(4)) + " in the last frame");
        // GUI rectangles count y down from the top, so it is flipped. On a screen 720 high, a
        // control at x 100, y 20, 200 wide and 40 high gives (200, 680).
        screen = {r.x + r.width / 2, static_cast<float>(Screen::height()) - (r.y + r.height / 2)};
        return true;
    }
    GameObject* go = FindByPath(target);
    if (!go) return Fail(error, "no active UI object " + std::string(target));
    auto* rect = dynamic_cast<RectTransform*>(go->transform());
    if (!rect) return Fail(error, std::string(target) + " is not a UI object");
    Vector3 corners[4];
    rect->GetWorldCorners(corners);
    // Corners 0 and 2 lie diagonally opposite, so their midpoint is the centre even when the
    // rectangle is rotated.
    const Vector3 centre = (corners[0] + corners[2]) * 0.5f;
    // The camera the root canvas draws through, as the event system sees it.
    Canvas* canvas = go->GetComponentInParent<Canvas>();
    // Without a draw camera the world corners are taken as screen pixels already and used
    // unprojected.
    Camera* cam = canvas ? canvas->rootCanvas()->drawCamera() : nullptr;
    const Vector3 p = cam ? cam->WorldToScreenPoint(centre) : centre;
    screen = {p.x, p.y};
    return true;
}

bool UIDriver::Click(std::string_view target, std::string* error) {
    Vector2 at;
    if (!Locate(target, at, error)) return false;
    // Press and release each get a frame of their own; set back to back, the release would
    // overwrite the press before a frame saw it. The point is worked out once, so the release
    // lands there even if the target moves in between.
    InputDriver::SetPointer(at, true);
    Player::RunFrames(1);
    InputDriver::SetPointer(at, false);
    Player::RunFrames(1);
    return true;
}

bool UIDriver::Type(std::string_view target, const std::string& text, std::string* error) {
    // The click comes first so that the target has received its press before any text arrives. The
    // text then gets its own frame ahead of Return, making four frames in all.
    if (!Click(target, error)) return false;
    InputDriver::TypeText(text);
    Player::RunFrames(1);
    Key(static_cast<int>(KeyCode::Return));
    return true;
}

void UIDriver::Key(int keyCode) {
    InputDriver::TapKey(static_cast<KeyCode>(keyCode));
    Player::RunFrames(1);
}

bool UIDriver::Shot(const std::string& path, std::string* error) {
    const std::string folder = Path::GetDirectoryName(path);
    std::string folderError;
    // A bare file name has an empty folder part and needs no folder made.
    if (!folder.empty() && !Directory::CreateDirectory(folder, &folderError))
        return Fail(error, "shot: cannot create the folder of " + path + ": " + folderError);
    // The capture is written at the end of the frame, after the GUI pass.
    ScreenCapture::CaptureScreenshot(path);
    Player::RunFrames(1);
    if (!File::Exists(path)) return Fail(error, "shot: no picture written to " + path + " (see the log)");
    return true;
}

bool UIDriver::LoadScene(std::string_view name, std::string* error) {
    // An unknown name is refused before a load is requested or a frame is run.
    if (!SceneManager::HasScene(name)) return Fail(error, "no scene " + std::string(name) + " in the build list");
    SceneManager::LoadScene(name);
    Player::RunFrames(1);
    return true;
}

void UIDriver::Run(const UIGesture& g) { Run(g, nullptr); }

bool UIDriver::Run(const UIGesture& g, std::string* error) {
    // The cases below index `numbers` unchecked. Parse guarantees the counts; a gesture built by
    // hand must hold four numbers for Drag and Pinch, and six or ten for Motion.
    const auto& n = g.numbers;
    switch (g.kind) {
        case UIGesture::Kind::Click: return Click(g.target, error);
        case UIGesture::Kind::Type: return Type(g.target, g.text, error);
        case UIGesture::Kind::Key: Key(g.key); return true;
        case UIGesture::Kind::Shot: return Shot(g.target, error);
        case UIGesture::Kind::Scene: return LoadScene(g.target, error);
        case UIGesture::Kind::Drag: Drag({n[0], n[1]}, {n[2], n[3]}, g.frames); break;
        case UIGesture::Kind::Pinch: Pinch({n[0], n[1]}, n[2], n[3], g.frames); break;
        case UIGesture::Kind::Touch: SetTouches(g.fingers); break;
        case UIGesture::Kind::Motion: {
            std::optional<Quaternion> attitude;
            if (n.size() == 10) attitude = Quaternion{n[6], n[7], n[8], n[9]};
            Motion({n[0], n[1], n[2]}, {n[3], n[4], n[5]}, attitude);
            break;
        }
    }
    return true;
}

// Takes `frames` + 2 frames: one with the finger down at `from`, the moves, and one after lifting.
// With x from 100 to 300 over 4 frames, the moves are at 150, 200, 250 and 300. Zero frames skips
// the loop, and with it the division, so the finger lifts where it went down.
void UIDriver::Drag(Vector2 from, Vector2 to, int frames) {
    InputDriver::SetFingers({{0, from}});
    Player::RunFrames(1);
    for (int i = 1; i <= frames; ++i) {
        const float k = static_cast<float>(i) / static_cast<float>(frames);
        InputDriver::SetFingers({{0, {from.x + (to.x - from.x) * k, from.y + (to.y - from.y) * k}}});
        Player::RunFrames(1);
    }
    // The frame after the empty list lets the player see the release before the method returns.
    InputDriver::SetFingers({});
    Player::RunFrames(1);
}

void UIDriver::SetTouches(const std::vector<std::pair<int, Vector2>>& fingers) { InputDriver::SetFingers(fingers); }

void UIDriver::Pinch(Vector2 centre, float startDistance, float endDistance, int frames) {
    // Places fingers 0 and 1 level with each other, half the distance either side of the centre.
    // With centre x 400 and distances 100 to 300 over 2 frames, they stand at 350 and 450, then
    // 300 and 500, then 250 and 550.
    auto place = [&](float d) {
        InputDriver::SetFingers({{0, {centre.x - d / 2, centre.y}}, {1, {centre.x + d / 2, centre.y}}});
        Player::RunFrames(1);
    };
    place(startDistance);
    for (int i = 1; i <= frames; ++i)
        place(startDistance + (endDistance - startDistance) * static_cast<float>(i) / static_cast<float>(frames));
    InputDriver::SetFingers({});
    Player::RunFrames(1);
}

void UIDriver::Motion(Vector3 gravity, Vector3 userAcceleration, std::optional<Quaternion> attitude) {
    // Without an attitude the gyro's current one is passed back in, so changing gravity or
    // acceleration leaves the orientation as it was.
    InputDriver::SetMotion(attitude ? *attitude : Input::gyro().attitude, {}, gravity, userAcceleration);
    // The acceleration is the sum of both parts: gravity (0, -1, 0) with user acceleration (0.5,
    // 0, 0) gives (0.5, -1, 0).
    InputDriver::SetAcceleration(gravity + userAcceleration);
}

}  // namespace engine
