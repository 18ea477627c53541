/*
 * Answers input and records drawing in the same pass: a control call opens a frame if needed,
 * works out its screen rectangle, appends a draw call and, if interactive, tests the pointer at
 * once. GUI takes explicit rectangles, while GUILayout gets them from Place and the innermost
 * layout group; both then go through the same recording and press helpers. Everything they share
 * sits in one GUIState: the stacks of origins, layout groups and scroll views last for one frame,
 * while focus, drags, slider hold and scroll heights carry over. BeginFrame clears the per-frame
 * part, and EndFrame publishes the finished list and hands it to the renderer.
 */
#include "engine/gui/gui.h"

#include <algorithm>
#include <map>

#include "engine/core/application.h"
#include "engine/core/input.h"
#include "engine/core/player.h"
#include "engine/core/time.h"

namespace engine {

namespace {

// Serves as the minimum height of a laid-out control, the height of a window's title strip and the
// base of the wheel step, so changing it moves all three.
constexpr float kDefaultLine = 20.f;
constexpr float kSpacing = 4.f;

// Controls are placed at the cursor and push it onward. A vertical group advances only cursorY; a
// horizontal one advances cursorX and gathers rowHeight, which EndHorizontal needs to move the
// group around it.
struct LayoutGroup {
    Rect area;            // in the coordinates of the enclosing origin
    float cursorX = 0;    // next control, relative to area
    float cursorY = 0;
    bool horizontal = false;
    float rowHeight = 0;  // tallest control of the current horizontal row
};

// Kept across frames under the view's order of appearance in the frame, so a view added or left
// out earlier in the pass shifts which height the later ones read.
struct ScrollState {
    float contentHeight = 0;  // measured at the previous EndScrollView
};

// One open scroll view. layoutDepth is the number of layout groups before the view added its own,
// which lets EndScrollView cut the stack back to that size.
struct ScrollFrame {
    int index;
    Rect view;           // screen rectangle of the view
    Vector2 position;
    std::size_t layoutDepth;
};

struct DragState {
    bool dragging = false;
    Vector2 grab;  // pointer minus window origin when the drag began
};

// BeginFrame resets only part of this. A new field that must not leak from one frame into the next
// has to be cleared there too.
struct GUIState {
    std::vector<GUIDrawCall> current;
    std::vector<GUIDrawCall> last;
    GUISkin skin;
    Color contentColor{1, 1, 1, 1};
    std::shared_ptr<GUIRenderer> renderer;
    int beginHook = 0, endHook = 0;
    bool inFrame = false;
    int frame = -1;  // the player frame the recording began in
    bool pressConsumed = false;
    std::vector<Vector2> origins{{0, 0}};
    std::vector<LayoutGroup> layouts;
    std::vector<ScrollFrame> scrolls;
    int scrollCounter = 0;
    std::map<int, ScrollState> scrollStates;
    std::map<int, DragState> drags;
    Rect windowRect;  // of the window whose content is being laid out
    int windowId = -1;
    std::string nextName;            // for the next recorded control
    std::string focused;             // key of the text field with the keyboard
    bool focusClaimed = false;       // this frame's press went to a text field
    std::string sliderHeld;          // key of the slider being dragged
    int unnamedCounter = 0;          // keys of unnamed fields in frame order
};

// Built on first use and replaced as a whole by Reset.
GUIState& G() {
    static GUIState g;
    return g;
}

// A screen point (origin lower left) in GUI coordinates (origin upper left).
Vector2 ScreenToGUI(Vector2 p) { return {p.x, static_cast<float>(Screen::height()) - p.y}; }

// The pointer in GUI coordinates.
Vector2 Pointer() {
    // The first touch takes precedence over the mouse position while any touch exists.
    return ScreenToGUI(Input::touchCount() > 0 ? Input::GetTouch(0).position : Input::mousePosition());
}

bool PressedThisFrame() {
    if (Input::GetMouseButtonDown(0)) return true;
    return Input::touchCount() > 0 && Input::GetTouch(0).phase == TouchPhase::Began;
}

bool PointerHeld() { return Input::GetMouseButton(0) || Input::touchCount() > 0; }

// Origins are stored as absolute screen positions, so the innermost one is enough and nothing has
// to be summed over the stack.
Vector2 Origin() { return G().origins.back(); }

Rect ToScreen(Rect r) {
    Vector2 o = Origin();
    return {r.x + o.x, r.y + o.y, r.width, r.height};
}

// Without the player's hooks a recording still closes when the next frame's
// first call arrives.
void EnsureFrame() {
    // Three cases: a recording of this player frame goes on, one left open by an earlier frame is
    // ended first so that its list is still published, and with none open a new one begins.
    GUIState& g = G();
    if (g.inFrame && g.frame == Time::frameCount()) return;
    if (g.inFrame) GUI::EndFrame();
    GUI::BeginFrame();
}

// Callers fill in the kind-specific fields through current.back() right after this call, so
// nothing else may be recorded in between.
void Record(GUIDrawKind kind, Rect screenRect, std::string_view text, const GUIStyle& style) {
    GUIDrawCall call{kind, screenRect, std::string(text), style, G().contentColor, 0, false, {}};
    // Layout helpers record nothing of their own; a name waits for a control.
    if (kind != GUIDrawKind::BeginScrollView && kind != GUIDrawKind::EndScrollView) {
        // The explicit clear matters because a moved-from string has no guaranteed content, and a
        // leftover would name the following control as well.
        call.name = std::move(G().nextName);
        G().nextName.clear();
    }
    G().current.push_back(std::move(call));
}

// The key a stateful control is known by across frames: its name, or its
// order among the unnamed ones.
std::string ControlKey() {
    // Must run after EnsureFrame, since BeginFrame resets the counter, and before Record, which
    // uses up the name. Text fields and sliders share the numbering: an unnamed field followed by
    // an unnamed slider get "#0" and "#1".
    GUIState& g = G();
    if (!g.nextName.empty()) return g.nextName;
    return "#" + std::to_string(g.unnamedCounter++);
}

// Drops the last UTF-8 code point.
void PopCodePoint(std::string& text) {
    // Bytes of the form 10xxxxxx continue a code point, so popping goes on until a lead byte or
    // ASCII byte is removed. For "é" (C3 A9), A9 is a continuation byte and C3 ends the loop.
    while (!text.empty()) {
        const auto c = static_cast<unsigned char>(text.back());
        text.pop_back();
        if ((c & 0xC0) != 0x80) break;
    }
}

// True once per press, for the first control under the pointer.
bool TakePress(Rect screenRect) {
    // The press is used up only on a hit; a miss leaves it for later controls. Where rectangles
    // overlap, the control called first wins, even though later ones are recorded after it.
    GUIState& g = G();
    if (g.pressConsumed || !PressedThisFrame()) return false;
    if (!screenRect.Contains(Pointer())) return false;
    // A press inside a scroll view counts only inside its visible part.
    if (!g.scrolls.empty() && !g.scrolls.back().view.Contains(Pointer())) return false;
    g.pressConsumed = true;
    return true;
}

// The whole screen becomes the base group when nothing is open. The returned reference is invalid
// once another group is pushed, so callers finish with it before that.
LayoutGroup& CurrentLayout() {
    GUIState& g = G();
    if (g.layouts.empty()) {
        g.layouts.push_back({Rect{0, 0, static_cast<float>(Screen::width()), static_cast<float>(Screen::height())}});
    }
    return g.layouts.back();
}

// Places a control of the given size in the current layout group; returns
// its rectangle in origin coordinates.
Rect Place(Vector2 size, bool expandWidth) {
    LayoutGroup& l = CurrentLayout();
    Rect r;
    if (l.horizontal) {
        // An expanding control takes what is left of the row but never less than its own size. In
        // a 200 wide row with cursorX at 54 it gets 146, and the next control starts at 204, past
        // the edge.
        float w = expandWidth ? std::max(size.x, l.area.width - l.cursorX) : size.x;
        r = {l.area.x + l.cursorX, l.area.y + l.cursorY, w, size.y};
        l.cursorX += w + kSpacing;
        l.rowHeight = std::max(l.rowHeight, size.y);
    } else {
        // Expanding here means exactly the group's width, even when the text is wider.
        float w = expandWidth ? l.area.width : size.x;
        r = {l.area.x, l.area.y + l.cursorY, w, size.y};
        l.cursorY += size.y + kSpacing;
    }
    return r;
}

// Adds padding and enforces the minimum line height. Without a renderer, four bytes in the default
// style measure 28 by 17.5 and become 36 by 21.5; at font size 12 the height of 15 + 4 is raised
// to 20.
Vector2 ControlSize(std::string_view text, const GUIStyle& style) {
    Vector2 s = GUI::CalcSize(text, style);
    s.x += 8;
    s.y = std::max(s.y + 4, kDefaultLine);
    return s;
}

}  // namespace

void GUI::Label(Rect position, std::string_view text) { Label(position, text, skin().label); }

// Labels never take a press, so one drawn under or over a button does not block it.
void GUI::Label(Rect position, std::string_view text, const GUIStyle& style) {
    EnsureFrame();
    Record(GUIDrawKind::Label, ToScreen(position), text, style);
}

void GUI::Box(Rect position, std::string_view text) {
    EnsureFrame();
    Record(GUIDrawKind::Box, ToScreen(position), text, skin().box);
}

bool GUI::Button(Rect position, std::string_view text) {
    EnsureFrame();
    Rect screen = ToScreen(position);
    Record(GUIDrawKind::Button, screen, text, skin().button);
    return TakePress(screen);
}

bool GUI::Toggle(Rect position, bool value, std::string_view text) {
    EnsureFrame();
    Rect screen = ToScreen(position);
    // Flipped before recording so the draw call shows the new state. The layer keeps no copy of
    // the value; the caller has to store what is returned.
    if (TakePress(screen)) value = !value;
    Record(GUIDrawKind::Toggle, screen, text, skin().toggle);
    G().current.back().value = value;
    return value;
}

namespace {

// Shared by both TextField forms. The text itself is never stored here, only which key has the
// keyboard, so the caller must pass the returned string back in the next frame.
std::string FieldAt(Rect screen, std::string_view text, const std::string& key) {
    GUIState& g = G();
    std::string value(text);
    if (TakePress(screen)) {
        g.focused = key;
        // Tells EndFrame that this press belongs to a field; otherwise it would take the focus
        // away again.
        g.focusClaimed = true;
    }
    // Read before Return or Escape can clear the focus, so the frame that ends editing still takes
    // its typed text and is recorded as focused.
    const bool focused = g.focused == key;
    if (focused) {
        value += Input::inputString();
        // Applied after the typed text, so a character typed in the same frame is the one removed.
        if (Input::GetKeyDown(KeyCode::Backspace)) PopCodePoint(value);
        if (Input::GetKeyDown(KeyCode::Return) || Input::GetKeyDown(KeyCode::Escape)) g.focused.clear();
    }
    Record(GUIDrawKind::TextField, screen, value, GUI::skin().textField);
    g.current.back().focused = focused;
    return value;
}

float SliderAt(Rect screen, float value, float left, float right, const std::string& key) {
    GUIState& g = G();
    // left may be greater than right, and std::clamp needs its bounds in order.
    const float lo = std::min(left, right), hi = std::max(left, right);
    if (TakePress(screen)) g.sliderHeld = key;
    // The hold goes by key rather than by pointer position, so the thumb keeps following when the
    // pointer leaves the slider's rectangle.
    if (g.sliderHeld == key) {
        if (PointerHeld()) {
            // With screen.x 50, width 100 and the pointer at 75, t is 0.25; a range from 10 to 0
            // then gives 7.5. A slider without width gives left.
            const float t = screen.width > 0 ? std::clamp((Pointer().x - screen.x) / screen.width, 0.f, 1.f) : 0.f;
            value = left + (right - left) * t;
        } else {
            g.sliderHeld.clear();
        }
    }
    value = std::clamp(value, lo, hi);
    Record(GUIDrawKind::HorizontalSlider, screen, {}, GUI::skin().horizontalSlider);
    // Measured from left, so a reversed range works too: (7.5 - 10) / (0 - 10) is 0.25. Equal ends
    // would divide by zero and record 0.
    g.current.back().number = right != left ? (value - left) / (right - left) : 0.f;
    return value;
}

}  // namespace

std::string GUI::TextField(Rect position, std::string_view text) {
    EnsureFrame();
    const std::string key = ControlKey();
    return FieldAt(ToScreen(position), text, key);
}

float GUI::HorizontalSlider(Rect position, float value, float left, float right) {
    EnsureFrame();
    const std::string key = ControlKey();
    return SliderAt(ToScreen(position), value, left, right, key);
}

void GUI::SetNextControlName(std::string name) { G().nextName = std::move(name); }

std::string GUI::GetNameOfFocusedControl() {
    const std::string& f = G().focused;
    // Keys of unnamed controls start with '#' and are kept from callers, so a given name that
    // starts that way also reads as none.
    return f.starts_with('#') ? std::string() : f;
}

// The name is not checked against any control; it takes effect when a text field with that key is
// drawn.
void GUI::FocusControl(std::string name) { G().focused = std::move(name); }

bool GUI::hasKeyboardFocus() noexcept { return !G().focused.empty(); }

bool GUI::FindNamedControl(std::string_view name, Rect& rect) {
    // Unnamed controls are recorded with an empty name and would otherwise match.
    if (name.empty()) return false;
    // Searches the finished list, as the current one may be only partly recorded. The first of
    // several equal names wins, and rect is left untouched when none matches.
    for (const GUIDrawCall& c : G().last)
        if (c.name == name) {
            rect = c.rect;
            return true;
        }
    return false;
}

bool GUI::IsOverWindow(Vector2 screenPoint) {
    const Vector2 p = ScreenToGUI(screenPoint);
    for (const GUIDrawCall& c : G().last)
        if (c.kind == GUIDrawKind::Window && c.rect.Contains(p)) return true;
    return false;
}

Rect GUI::Window(int id, Rect position, const std::function<void(int)>& content, std::string_view title) {
    EnsureFrame();
    GUIState& g = G();
    DragState& drag = g.drags[id];
    // While dragging, the pointer overrides the position passed in, so the caller must keep the
    // returned rectangle or the window jumps back on release.
    if (drag.dragging) {
        if (PointerHeld()) {
            Vector2 p = Pointer();
            Vector2 o = Origin();
            // Keeps the grabbed point under the pointer. A window at (100, 50) pressed at (110,
            // 55) has a grab of (10, 5); with the pointer at (150, 95) and a zero origin it moves
            // to (140, 90).
            position.x = p.x - drag.grab.x - o.x;
            position.y = p.y - drag.grab.y - o.y;
        } else {
            drag.dragging = false;
        }
    }
    Rect screen = ToScreen(position);
    Record(GUIDrawKind::Window, screen, title, g.skin.window);
    g.current.back().id = id;

    // Saved so that a window drawn inside another's content gives DragWindow the outer window
    // again afterwards.
    Rect savedWindow = g.windowRect;
    int savedId = g.windowId;
    g.windowRect = screen;
    g.windowId = id;
    g.origins.push_back({screen.x, screen.y});
    std::vector<LayoutGroup> savedLayouts;
    // The outer groups are set aside, so the content can neither advance nor close them; swapping
    // them back also drops any group the content left open.
    savedLayouts.swap(g.layouts);
    // The window's inside starts below its title strip.
    g.layouts.push_back({Rect{4, kDefaultLine, std::max(0.f, position.width - 8), std::max(0.f, position.height - kDefaultLine - 4)}});
    if (content) content(id);
    g.layouts.swap(savedLayouts);
    g.origins.pop_back();
    g.windowRect = savedWindow;
    g.windowId = savedId;
    return position;
}

void GUI::DragWindow(Rect area) {
    GUIState& g = G();
    // Does nothing outside a window's content, nor for a window with a negative id.
    if (g.windowId < 0) return;
    Rect screen{g.windowRect.x + area.x, g.windowRect.y + area.y, area.width, area.height};
    // Cut to the window's right and bottom edges, so an oversized area is fine: in a 200 wide
    // window, an area at x 20 is at most 180 wide.
    screen.width = std::min(screen.width, g.windowRect.width - area.x);
    screen.height = std::min(screen.height, g.windowRect.height - area.y);
    // Uses the same single press as the controls, so call it after any buttons its area covers;
    // called first, it would take their presses. The window starts to move in its next Window
    // call.
    if (TakePress(screen)) {
        Vector2 p = Pointer();
        g.drags[g.windowId] = {true, {p.x - g.windowRect.x, p.y - g.windowRect.y}};
    }
}

Color GUI::contentColor() noexcept { return G().contentColor; }
void GUI::setContentColor(Color c) noexcept { G().contentColor = c; }
GUISkin& GUI::skin() noexcept { return G().skin; }

void GUI::Install() {
    GUIState& g = G();
    // Hooks die with each player run; dropping stale ids is harmless.
    Player::RemoveHook(g.beginHook);
    Player::RemoveHook(g.endHook);
    g.beginHook = Player::AddHook(PlayerHook::GUIBegin, [] { BeginFrame(); });
    g.endHook = Player::AddHook(PlayerHook::GUIEnd, [] { EndFrame(); });
}

// Resetting the stacks here keeps unbalanced Begin and End calls from reaching the next frame.
// Focus, drags, slider hold, skin and content colour are deliberately left alone.
void GUI::BeginFrame() {
    GUIState& g = G();
    g.current.clear();
    g.inFrame = true;
    g.frame = Time::frameCount();
    g.pressConsumed = false;
    g.focusClaimed = false;
    g.unnamedCounter = 0;
    g.nextName.clear();
    g.origins.assign(1, Vector2{0, 0});
    g.layouts.clear();
    g.scrolls.clear();
    g.scrollCounter = 0;
    g.windowId = -1;
}

void GUI::EndFrame() {
    GUIState& g = G();
    // Ending without a begun frame publishes an empty list.
    if (!g.inFrame) BeginFrame();
    g.inFrame = false;
    // A press that no text field took takes the keyboard from the one that
    // had it (a press in the UI, or on another control).
    if (PressedThisFrame() && !g.focusClaimed) g.focused.clear();
    // Swapping reuses both buffers. current then holds the older list and has to be emptied.
    g.last.swap(g.current);
    g.current.clear();
    if (g.renderer) g.renderer->Draw(g.last);
}

const std::vector<GUIDrawCall>& GUI::currentFrame() noexcept { return G().current; }
// Refers to the live list, whose contents are replaced at the next EndFrame or Reset; copy it to
// keep it longer.
const std::vector<GUIDrawCall>& GUI::lastFrame() noexcept { return G().last; }

void GUI::SetRenderer(std::shared_ptr<GUIRenderer> renderer) { G().renderer = std::move(renderer); }

Vector2 GUI::CalcSize(std::string_view text, const GUIStyle& style) {
    if (G().renderer) return G().renderer->CalcSize(text, style);
    float size = style.fontSize > 0 ? static_cast<float>(style.fontSize) : 14.f;
    // Without a display: about half an em per byte, one line.
    return {size * 0.5f * static_cast<float>(text.size()), size * 1.25f};
}

void GUI::Reset() {
    GUIState& g = G();
    // The hooks go first because their ids are lost when the state is overwritten. Install has to
    // be called again afterwards to get them back.
    Player::RemoveHook(g.beginHook);
    Player::RemoveHook(g.endHook);
    g = GUIState{};
}

void GUILayout::Label(std::string_view text, const GUIStyle* style) {
    EnsureFrame();
    const GUIStyle& s = style ? *style : GUI::skin().label;
    Rect r = Place(ControlSize(text, s), true);
    Record(GUIDrawKind::Label, ToScreen(r), text, s);
}

void GUILayout::Label(std::string_view text, GUILayoutOption option) {
    EnsureFrame();
    const GUIStyle& s = GUI::skin().label;
    Rect r = Place(ControlSize(text, s), option.expandWidth);
    Record(GUIDrawKind::Label, ToScreen(r), text, s);
}

bool GUILayout::Button(const GUIContent& content, GUILayoutOption option) {
    EnsureFrame();
    Rect r = Place(ControlSize(content.text, GUI::skin().button), option.expandWidth);
    Rect screen = ToScreen(r);
    Record(GUIDrawKind::Button, screen, content.text, GUI::skin().button);
    return TakePress(screen);
}

bool GUILayout::Toggle(bool value, const GUIContent& content, GUILayoutOption option) {
    EnsureFrame();
    Vector2 size = ControlSize(content.text, GUI::skin().toggle);
    // The box is as wide as the control is high, which makes it square.
    size.x += size.y;  // the check box
    Rect screen = ToScreen(Place(size, option.expandWidth));
    if (TakePress(screen)) value = !value;
    Record(GUIDrawKind::Toggle, screen, content.text, GUI::skin().toggle);
    G().current.back().value = value;
    return value;
}

std::string GUILayout::TextField(std::string_view text, GUILayoutOption option) {
    EnsureFrame();
    const std::string key = ControlKey();
    // An empty field is measured as one letter so that it keeps the height of a line of text; the
    // minimum width below matters when the field does not expand.
    Vector2 size = ControlSize(text.empty() ? std::string_view("M") : text, GUI::skin().textField);
    size.x = std::max(size.x, 60.f);
    return FieldAt(ToScreen(Place(size, option.expandWidth)), text, key);
}

float GUILayout::HorizontalSlider(float value, float left, float right, GUILayoutOption option) {
    EnsureFrame();
    const std::string key = ControlKey();
    const Vector2 size{100.f, kDefaultLine};
    return SliderAt(ToScreen(Place(size, option.expandWidth)), value, left, right, key);
}

// The outer cursor stays put until EndHorizontal, because the row's height is known only once its
// controls are placed.
void GUILayout::BeginHorizontal() {
    EnsureFrame();
    LayoutGroup& outer = CurrentLayout();
    LayoutGroup row;
    row.area = {outer.area.x + (outer.horizontal ? outer.cursorX : 0), outer.area.y + outer.cursorY,
                outer.area.width - (outer.horizontal ? outer.cursorX : 0), 0};
    row.horizontal = true;
    G().layouts.push_back(row);
}

void GUILayout::EndHorizontal() {
    GUIState& g = G();
    // Ignored when the innermost group is not a row, and the base group is never removed.
    if (g.layouts.size() < 2 || !g.layouts.back().horizontal) return;
    float height = g.layouts.back().rowHeight;
    g.layouts.pop_back();
    LayoutGroup& outer = g.layouts.back();
    if (outer.horizontal) {
        outer.cursorX += kSpacing;
        outer.rowHeight = std::max(outer.rowHeight, height);
    } else {
        // The row counts as one control as high as its tallest: heights of 20 and 30 advance the
        // cursor by 34.
        outer.cursorY += height + kSpacing;
    }
}

Vector2 GUILayout::BeginScrollView(Vector2 scrollPosition) {
    EnsureFrame();
    GUIState& g = G();
    LayoutGroup& outer = CurrentLayout();
    // The view takes the rest of its area but one line, left for a row of
    // controls under it.
    float rest = std::max(0.f, outer.area.height - outer.cursorY - kDefaultLine - kSpacing);
    Rect local{outer.area.x, outer.area.y + outer.cursorY, outer.area.width, rest};
    // Unlike a row, the view has a fixed height, so the outer cursor moves at once. With an area
    // 300 high and the cursor at 48, rest is 228 and the cursor ends at 280, leaving 20 for the
    // line below.
    outer.cursorY += rest + kSpacing;
    Rect view = ToScreen(local);
    int index = g.scrollCounter++;
    // This frame's content is not laid out yet, so the previous height sets the limit: 500 of
    // content in a 228 high view scrolls up to 272. On a view's first frame the height is 0, which
    // forces the position to 0.
    float maxScroll = std::max(0.f, g.scrollStates[index].contentHeight - view.height);
    if (const Vector2 wheel = Input::mouseScrollDelta(); wheel.y != 0 && view.Contains(Pointer()))
        scrollPosition.y -= wheel.y * 3 * kDefaultLine;
    scrollPosition.x = 0;
    scrollPosition.y = std::clamp(scrollPosition.y, 0.f, maxScroll);
    Record(GUIDrawKind::BeginScrollView, view, {}, GUIStyle{});
    g.current.back().scroll = scrollPosition;
    // Must come before the view's own group is pushed, so that the stored depth excludes it.
    g.scrolls.push_back({index, view, scrollPosition, g.layouts.size()});
    // Content is shifted up by the scroll position: a view at y 48 scrolled by 60 puts content y 0
    // at screen y -12.
    g.origins.push_back({view.x, view.y - scrollPosition.y});
    // Practically unlimited height, so the content can run on below the view.
    g.layouts.push_back({Rect{0, 0, view.width, 1e9f}});
    return scrollPosition;
}

void GUILayout::EndScrollView() {
    GUIState& g = G();
    if (g.scrolls.empty()) return;
    ScrollFrame frame = g.scrolls.back();
    g.scrolls.pop_back();
    // The cursor has advanced past everything placed, including the spacing after the last
    // control, and so gives the content's height for the next frame's scroll limit.
    float content = g.layouts.size() > frame.layoutDepth ? g.layouts.back().cursorY : 0;
    // Removes the view's own group together with any the content left open inside it.
    g.layouts.resize(frame.layoutDepth);
    g.origins.pop_back();
    g.scrollStates[frame.index].contentHeight = content;
    Record(GUIDrawKind::EndScrollView, frame.view, {}, GUIStyle{});
}

}  // namespace engine
