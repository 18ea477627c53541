#pragma once
// Input: what the user does, sampled once at the start of each frame.
//
// The host (or a test) feeds raw state through InputDriver from the main
// thread between frames; Input reports it for the whole next frame: keys
// that went down, touches with their phases and deltas, pointer, and the
// motion sensor, the text typed and the scroll wheel. Positions are screen
// pixels, origin at the lower left.

#include <string>
#include <vector>

#include "engine/core/math.h"

namespace engine {

enum class KeyCode { None, A, B, C, D, E, F, Escape, Space, Return, Backspace, Tab, UpArrow, DownArrow, LeftArrow, RightArrow, Delete };
enum class TouchPhase { Began, Moved, Stationary, Ended, Canceled };

struct Touch {
    int fingerId = 0;
    Vector2 position;
    Vector2 deltaPosition;
    TouchPhase phase = TouchPhase::Began;
};

// Motion sensor readings.
struct Gyroscope {
    bool enabled = false;
    Quaternion attitude;
    Vector3 rotationRate;          // radians per second
    Vector3 gravity{0, -1, 0};     // in g
    Vector3 userAcceleration;      // in g
};

class Input {
public:
    static bool GetKeyDown(KeyCode key) noexcept;  // went down this frame
    static bool GetKey(KeyCode key) noexcept;      // held

    static int touchCount() noexcept;
    static Touch GetTouch(int index) noexcept;  // default Touch when out of range
    static const std::vector<Touch>& touches() noexcept;
    // When off, only the first finger is reported.
    static bool multiTouchEnabled() noexcept;
    static void setMultiTouchEnabled(bool on) noexcept;

    static Vector2 mousePosition() noexcept;
    static bool GetMouseButton(int button) noexcept;      // 0 left
    static bool GetMouseButtonDown(int button) noexcept;  // went down this frame
    static bool GetMouseButtonUp(int button) noexcept;
    // Wheel turn this frame (y up is away from the user), in lines.
    static Vector2 mouseScrollDelta() noexcept;
    // UTF-8 text typed since the last frame: the one source of typed text
    // for the UI's input fields and the GUI's text fields.
    static const std::string& inputString() noexcept;

    static bool gyroSupported() noexcept;
    static Gyroscope& gyro() noexcept;  // enable through gyro().enabled
    static Vector3 acceleration() noexcept;
};

// Raw input state, set between frames; Input samples it at the next frame start.
class InputDriver {
public:
    static void PressKey(KeyCode key);    // down from the next frame on
    static void ReleaseKey(KeyCode key);
    static void TapKey(KeyCode key);      // down for the next frame only
    // Fingers currently on the screen: id -> position. Phases and deltas are
    // derived at sampling (new finger Began, moved Moved, still Stationary,
    // lifted Ended for one frame).
    static void SetFingers(const std::vector<std::pair<int, Vector2>>& fingers);
    static void SetPointer(Vector2 position, bool leftButtonDown);
    // Text typed (UTF-8), reported as inputString for the next frame only;
    // calls between two frames add up.
    static void TypeText(const std::string& utf8);
    // Wheel lines, added up until the next frame.
    static void AddScroll(Vector2 lines);
    static void SetGyroSupported(bool supported);
    static void SetMotion(Quaternion attitude, Vector3 rotationRate, Vector3 gravity, Vector3 userAcceleration);
    static void SetAcceleration(Vector3 acceleration);

    static void SampleFrame();  // called by the player loop
    static void Reset();
};

}  // namespace engine
