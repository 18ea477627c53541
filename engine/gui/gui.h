#pragma once
// GUI: the immediate-mode overlay layer. Behaviours call it from OnGUI; each
// call lays out and records one draw call, and controls answer the pointer
// at once (a button returns true in the frame its rectangle is pressed).
//
// Coordinates: screen pixels with the origin at the UPPER left and y going
// down (the pointer's lower-left position is flipped on the way in).
// Recording: every call of a frame lands in `currentFrame()`; at the end of
// the GUI pass the list becomes `lastFrame()` and goes to the renderer, when
// one is set. Without a renderer (no display) the list is only kept, which
// is what tests read. Text measuring and drawing belong to the renderer; the
// layer itself never rasterises anything.
// Named controls: SetNextControlName names the next control; the name stays
// in its draw call (scripted input finds the control by it) and is the
// control's key for keyboard focus. A text field takes the keyboard when
// pressed and gives it up at Return, Escape or a press anywhere else; typed
// text comes from Input::inputString. A press inside a window drawn in the
// last frame belongs to the GUI alone (the UI event system ignores it).
// Main thread only, inside the player's GUI pass (or a test's BeginFrame /
// EndFrame pair).

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/math.h"

namespace engine {

enum class TextAnchor { UpperLeft, UpperCenter, UpperRight, MiddleLeft, MiddleCenter, MiddleRight, LowerLeft, LowerCenter, LowerRight };

struct GUIStyle {
    int fontSize = 0;  // pixels; 0 = the renderer's default
    Color textColor{1, 1, 1, 1};
    bool drawBackground = true;
    TextAnchor alignment = TextAnchor::UpperLeft;
};

// The styles of the standard controls; code may change them for its own pass.
struct GUISkin {
    GUIStyle label{0, {1, 1, 1, 1}, false, TextAnchor::UpperLeft};
    GUIStyle button{0, {1, 1, 1, 1}, true, TextAnchor::MiddleCenter};
    GUIStyle toggle{0, {1, 1, 1, 1}, true, TextAnchor::MiddleLeft};
    GUIStyle box{0, {1, 1, 1, 1}, true, TextAnchor::UpperCenter};
    GUIStyle window{0, {1, 1, 1, 1}, true, TextAnchor::UpperCenter};
    GUIStyle textField{0, {0.1f, 0.1f, 0.12f, 1}, true, TextAnchor::MiddleLeft};
    GUIStyle horizontalSlider{0, {1, 1, 1, 1}, true, TextAnchor::MiddleLeft};
};

struct GUIContent {
    std::string text;
    std::string tooltip;
};

enum class GUIDrawKind { Label, Box, Button, Toggle, Window, BeginScrollView, EndScrollView, TextField, HorizontalSlider };

// One recorded call. `rect` is in screen pixels (scroll views and windows
// already applied); `color` is the content colour in effect.
struct GUIDrawCall {
    GUIDrawKind kind;
    Rect rect;
    std::string text;
    GUIStyle style;
    Color color{1, 1, 1, 1};
    int id = 0;           // window id
    bool value = false;   // toggle state after the call
    Vector2 scroll;       // scroll position of a scroll view
    std::string name;     // the control's name (SetNextControlName), or empty
    float number = 0;     // slider: its value as a fraction of the range, 0..1
    bool focused = false; // text field: it has the keyboard
};

// Where a display draws the recorded calls; the graphics layer provides one.
class GUIRenderer {
public:
    virtual ~GUIRenderer() = default;
    // Size in pixels that `text` takes in `style`.
    virtual Vector2 CalcSize(std::string_view text, const GUIStyle& style) = 0;
    // Draws one frame's calls, in order, after the GUI pass.
    virtual void Draw(const std::vector<GUIDrawCall>& calls) = 0;
};

class GUI {
public:
    static void Label(Rect position, std::string_view text);
    static void Label(Rect position, std::string_view text, const GUIStyle& style);
    static void Box(Rect position, std::string_view text);
    static bool Button(Rect position, std::string_view text);
    static bool Toggle(Rect position, bool value, std::string_view text);
    // The text after this frame's typing (when the field has the keyboard).
    static std::string TextField(Rect position, std::string_view text);
    // The value after the pointer moved the thumb; kept within [left, right].
    static float HorizontalSlider(Rect position, float value, float left, float right);

    // Names the next control drawn (in this frame only).
    static void SetNextControlName(std::string name);
    // The name of the text field holding the keyboard; empty when none.
    static std::string GetNameOfFocusedControl();
    // Gives the keyboard to the text field of that name (empty: to none).
    static void FocusControl(std::string name);
    static bool hasKeyboardFocus() noexcept;
    // The screen rectangle (GUI coordinates) of the last frame's control of
    // that name; false when no control had it.
    static bool FindNamedControl(std::string_view name, Rect& rect);
    // The point (screen pixels, origin lower left) is over a window drawn in
    // the last frame.
    static bool IsOverWindow(Vector2 screenPoint);

    // Draws a draggable window; `content` lays out its inside, in coordinates
    // relative to the window. Returns the rectangle after dragging.
    static Rect Window(int id, Rect position, const std::function<void(int)>& content, std::string_view title);
    // Inside a window's content: a pointer press in `area` (window-relative)
    // starts dragging the window until the button is released.
    static void DragWindow(Rect area);

    static Color contentColor() noexcept;
    static void setContentColor(Color c) noexcept;
    static GUISkin& skin() noexcept;

    // Frame recording. The player's GUI pass calls BeginFrame / EndFrame
    // through the hooks set by Install; tests may call them directly.
    static void Install();
    static void BeginFrame();
    static void EndFrame();
    static const std::vector<GUIDrawCall>& currentFrame() noexcept;
    static const std::vector<GUIDrawCall>& lastFrame() noexcept;

    static void SetRenderer(std::shared_ptr<GUIRenderer> renderer);
    // Text size from the renderer; a rough estimate without one.
    static Vector2 CalcSize(std::string_view text, const GUIStyle& style);

    // Forgets recordings, windows, skin, colour, renderer and hooks' state.
    static void Reset();
};

// Automatic layout: controls stack top to bottom in the current area (a
// window's inside, a scroll view or the screen) and side by side between
// BeginHorizontal and EndHorizontal.
struct GUILayoutOption {
    bool expandWidth = true;
};

class GUILayout {
public:
    static GUILayoutOption ExpandWidth(bool expand) { return {expand}; }

    static void Label(std::string_view text, const GUIStyle* style = nullptr);
    // A label as wide as its text (or expanding, as the option says).
    static void Label(std::string_view text, GUILayoutOption option);
    static bool Button(const GUIContent& content, GUILayoutOption option = {});
    static bool Toggle(bool value, const GUIContent& content, GUILayoutOption option = {});
    static std::string TextField(std::string_view text, GUILayoutOption option = {});
    static float HorizontalSlider(float value, float left, float right, GUILayoutOption option = {});
    static void BeginHorizontal();
    static void EndHorizontal();
    // Returns the scroll position in effect (clamped to the content); the
    // wheel turned over the view scrolls it.
    static Vector2 BeginScrollView(Vector2 scrollPosition);
    static void EndScrollView();
};

}  // namespace engine
