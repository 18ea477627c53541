#pragma once
// UIDriver: scripted input for desktop hosts and tests, over InputDriver.
//
// Gestures run their own frames (Player::RunFrames), so a script line is one
// whole gesture; fingers are touches the event system sees like any other.
// Positions are screen pixels, origin at the lower left. Script forms (the
// words after the verb, space separated):
//   drag X0 Y0 X1 Y1 FRAMES   finger 0 goes down at (X0, Y0) for one frame,
//                             moves in FRAMES equal steps (a frame each) to
//                             (X1, Y1), and lifts the frame after
//   touch ID:X,Y ...          these fingers from the next frame on (no frames
//                             run); no fingers lifts all
//   pinch X Y D0 D1 FRAMES    fingers 0 and 1 side by side around (X, Y), D0
//                             apart for their first frame, then the distance
//                             goes to D1 in FRAMES steps; both lift after
//   motion GX GY GZ AX AY AZ [QX QY QZ QW]
//                             gravity and user acceleration in g (device
//                             axes) and, when given, the attitude; kept until
//                             the next motion line
//   click TARGET              the mouse goes down on the target's centre for
//                             one frame and up the frame after (two frames)
//   type TARGET TEXT          click, then TEXT (the rest of the line, byte
//                             for byte) is typed in a frame, then Return is
//                             tapped in the next (four frames)
//   key NAME                  the key is tapped for one frame (Return,
//                             Backspace, Escape, Space, Tab, Delete, arrows
//                             UpArrow..., letters A to F; any case)
//   shot FILE                 one frame runs and its finished picture (the
//                             cameras, the UI and the GUI) is written as PNG
//   scene NAME                the scene of the build list loads (one frame)
// TARGET is a UI object: a path from a root object ("Canvas/Panel/Button"),
// or a bare name searched in every loaded scene; or "gui:NAME", the GUI
// control of that name (GUI::SetNextControlName) drawn in the last frame.
// Main thread, between frames.

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/core/math.h"

namespace engine {

struct UIGesture {
    enum class Kind { Drag, Touch, Pinch, Motion, Click, Type, Key, Shot, Scene };
    Kind kind = Kind::Drag;
    std::string target;  // click, type: the target; shot: the file; scene: its name
    std::string text;    // type: the text
    int key = 0;         // key: the KeyCode
    std::vector<float> numbers;                     // drag, pinch, motion: in script order
    std::vector<std::pair<int, Vector2>> fingers;  // touch
    int frames = 0;                                 // drag, pinch
};

class UIDriver {
public:
    // The script verbs this driver runs.
    static bool IsVerb(std::string_view verb) noexcept;
    // The gesture a verb and its words describe; null with `error` set when
    // the words do not fit the verb.
    static std::optional<UIGesture> Parse(std::string_view verb, std::string_view words, std::string* error);
    static void Run(const UIGesture& gesture);
    // The same; false with `error` set when the target is not found or the
    // picture cannot be written.
    static bool Run(const UIGesture& gesture, std::string* error);

    // The screen point (pixels, origin lower left) a target's centre is at;
    // false with `error` set when there is no such object or control.
    static bool Locate(std::string_view target, Vector2& screen, std::string* error);
    static bool Click(std::string_view target, std::string* error);
    static bool Type(std::string_view target, const std::string& text, std::string* error);
    static void Key(int keyCode);
    static bool Shot(const std::string& path, std::string* error);
    static bool LoadScene(std::string_view name, std::string* error);

    static void Drag(Vector2 from, Vector2 to, int frames);
    static void SetTouches(const std::vector<std::pair<int, Vector2>>& fingers);
    static void Pinch(Vector2 centre, float startDistance, float endDistance, int frames);
    static void Motion(Vector3 gravity, Vector3 userAcceleration, std::optional<Quaternion> attitude);
};

}  // namespace engine
