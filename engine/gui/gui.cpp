#include "engine/gui/gui.h"

#include <algorithm>
#include <map>

#include "engine/core/application.h"
#include "engine/core/input.h"
#include "engine/core/player.h"
#include "engine/core/time.h"

namespace engine {

namespace {

constexpr float kDefaultLine = 20.f;
constexpr float kSpacing = 4.f;

struct LayoutGroup {
    Rect area;            // in the coordinates of the enclosing origin
    float cursorX = 0;    // next control, relative to area
    float cursorY = 0;
    bool horizontal = false;
    float rowHeight = 0;  // tallest control of the current horizontal row
};

struct ScrollState {
    float contentHeight = 0;  // measured at the previous EndScrollView
};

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
};

GUIState& G() {
    static GUIState g;
    return g;
}

// The pointer in GUI coordinates (origin upper left).
Vector2 Pointer() {
    if (Input::touchCount() > 0) {
        Vector2 p = Input::GetTouch(0).position;
        return {p.x, static_cast<float>(Screen::height()) - p.y};
    }
    Vector2 p = Input::mousePosition();
    return {p.x, static_cast<float>(Screen::height()) - p.y};
}

bool PressedThisFrame() {
    if (Input::GetMouseButtonDown(0)) return true;
    return Input::touchCount() > 0 && Input::GetTouch(0).phase == TouchPhase::Began;
}

bool PointerHeld() { return Input::GetMouseButton(0) || Input::touchCount() > 0; }

Vector2 Origin() { return G().origins.back(); }

Rect ToScreen(Rect r) {
    Vector2 o = Origin();
    return {r.x + o.x, r.y + o.y, r.width, r.height};
}

// Without the player's hooks a recording still closes when the next frame's
// first call arrives.
void EnsureFrame() {
    GUIState& g = G();
    if (g.inFrame && g.frame == Time::frameCount()) return;
    if (g.inFrame) GUI::EndFrame();
    GUI::BeginFrame();
}

void Record(GUIDrawKind kind, Rect screenRect, std::string_view text, const GUIStyle& style) {
    GUIDrawCall call{kind, screenRect, std::string(text), style, G().contentColor, 0, false, {}};
    G().current.push_back(std::move(call));
}

// True once per press, for the first control under the pointer.
bool TakePress(Rect screenRect) {
    GUIState& g = G();
    if (g.pressConsumed || !PressedThisFrame()) return false;
    if (!screenRect.Contains(Pointer())) return false;
    // A press inside a scroll view counts only inside its visible part.
    if (!g.scrolls.empty() && !g.scrolls.back().view.Contains(Pointer())) return false;
    g.pressConsumed = true;
    return true;
}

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
        float w = expandWidth ? std::max(size.x, l.area.width - l.cursorX) : size.x;
        r = {l.area.x + l.cursorX, l.area.y + l.cursorY, w, size.y};
        l.cursorX += w + kSpacing;
        l.rowHeight = std::max(l.rowHeight, size.y);
    } else {
        float w = expandWidth ? l.area.width : size.x;
        r = {l.area.x, l.area.y + l.cursorY, w, size.y};
        l.cursorY += size.y + kSpacing;
    }
    return r;
}

Vector2 ControlSize(std::string_view text, const GUIStyle& style) {
    Vector2 s = GUI::CalcSize(text, style);
    s.x += 8;
    s.y = std::max(s.y + 4, kDefaultLine);
    return s;
}

}  // namespace

void GUI::Label(Rect position, std::string_view text) { Label(position, text, skin().label); }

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
    if (TakePress(screen)) value = !value;
    Record(GUIDrawKind::Toggle, screen, text, skin().toggle);
    G().current.back().value = value;
    return value;
}

Rect GUI::Window(int id, Rect position, const std::function<void(int)>& content, std::string_view title) {
    EnsureFrame();
    GUIState& g = G();
    DragState& drag = g.drags[id];
    if (drag.dragging) {
        if (PointerHeld()) {
            Vector2 p = Pointer();
            Vector2 o = Origin();
            position.x = p.x - drag.grab.x - o.x;
            position.y = p.y - drag.grab.y - o.y;
        } else {
            drag.dragging = false;
        }
    }
    Rect screen = ToScreen(position);
    Record(GUIDrawKind::Window, screen, title, g.skin.window);
    g.current.back().id = id;

    Rect savedWindow = g.windowRect;
    int savedId = g.windowId;
    g.windowRect = screen;
    g.windowId = id;
    g.origins.push_back({screen.x, screen.y});
    std::vector<LayoutGroup> savedLayouts;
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
    if (g.windowId < 0) return;
    Rect screen{g.windowRect.x + area.x, g.windowRect.y + area.y, area.width, area.height};
    screen.width = std::min(screen.width, g.windowRect.width - area.x);
    screen.height = std::min(screen.height, g.windowRect.height - area.y);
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

void GUI::BeginFrame() {
    GUIState& g = G();
    g.current.clear();
    g.inFrame = true;
    g.frame = Time::frameCount();
    g.pressConsumed = false;
    g.origins.assign(1, Vector2{0, 0});
    g.layouts.clear();
    g.scrolls.clear();
    g.scrollCounter = 0;
    g.windowId = -1;
}

void GUI::EndFrame() {
    GUIState& g = G();
    if (!g.inFrame) BeginFrame();
    g.inFrame = false;
    g.last.swap(g.current);
    g.current.clear();
    if (g.renderer) g.renderer->Draw(g.last);
}

const std::vector<GUIDrawCall>& GUI::currentFrame() noexcept { return G().current; }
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
    size.x += size.y;  // the check box
    Rect screen = ToScreen(Place(size, option.expandWidth));
    if (TakePress(screen)) value = !value;
    Record(GUIDrawKind::Toggle, screen, content.text, GUI::skin().toggle);
    G().current.back().value = value;
    return value;
}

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
    if (g.layouts.size() < 2 || !g.layouts.back().horizontal) return;
    float height = g.layouts.back().rowHeight;
    g.layouts.pop_back();
    LayoutGroup& outer = g.layouts.back();
    if (outer.horizontal) {
        outer.cursorX += kSpacing;
        outer.rowHeight = std::max(outer.rowHeight, height);
    } else {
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
    outer.cursorY += rest + kSpacing;
    Rect view = ToScreen(local);
    int index = g.scrollCounter++;
    float maxScroll = std::max(0.f, g.scrollStates[index].contentHeight - view.height);
    scrollPosition.x = 0;
    scrollPosition.y = std::clamp(scrollPosition.y, 0.f, maxScroll);
    Record(GUIDrawKind::BeginScrollView, view, {}, GUIStyle{});
    g.current.back().scroll = scrollPosition;
    g.scrolls.push_back({index, view, scrollPosition, g.layouts.size()});
    g.origins.push_back({view.x, view.y - scrollPosition.y});
    g.layouts.push_back({Rect{0, 0, view.width, 1e9f}});
    return scrollPosition;
}

void GUILayout::EndScrollView() {
    GUIState& g = G();
    if (g.scrolls.empty()) return;
    ScrollFrame frame = g.scrolls.back();
    g.scrolls.pop_back();
    float content = g.layouts.size() > frame.layoutDepth ? g.layouts.back().cursorY : 0;
    g.layouts.resize(frame.layoutDepth);
    g.origins.pop_back();
    g.scrollStates[frame.index].contentHeight = content;
    Record(GUIDrawKind::EndScrollView, frame.view, {}, GUIStyle{});
}

}  // namespace engine
