/*
 * Turns touches, the mouse and queued injected events into calls on handler components. On the
 * system that current() picks, Update feeds the device's events and then the queue into Process,
 * which raycasts the position, updates that pointer's PointerEventData and calls handlers through
 * ExecuteOn. That record lives in pointers_ and links a press with its later moves and release.
 * RaycastAll is independent of any system: it orders the root canvases front to back and walks
 * their graphics backwards, so its first result is the topmost. The list of systems and the
 * injection queue are shared by all instances, while selection and pointer state belong to one.
 */
#include "engine/ui/event_system.h"

#include <algorithm>
#include <cmath>

#include "engine/core/input.h"
#include "engine/gui/gui.h"
#include "engine/gfx/camera.h"
#include "engine/ui/canvas.h"
#include "engine/ui/graphic.h"
#include "engine/ui/ui_render.h"

namespace engine {

namespace {

// Non-owning, in construction order: constructors add and the destructor removes. current()
// depends on that order when several systems are enabled.
std::vector<EventSystem*>& Systems() {
    static std::vector<EventSystem*> all;
    return all;
}

template <class H>
GameObject* ObjectOf(H* h) {
    // Handler interfaces do not derive from Component, so this is a cross cast to the object's
    // other base. A null handler gives null, which lets callers pass a FindHandler result straight
    // in.
    auto* c = dynamic_cast<Component*>(h);
    return c ? c->gameObject() : nullptr;
}

// The handler of type H on `go` itself (not its parents).
template <class H>
H* HandlerOn(GameObject* go) {
    // FindHandler also climbs to ancestors, so a handler owned by another object is dropped here.
    H* h = FindHandler<H>(go);
    return h && ObjectOf(h) == go ? h : nullptr;
}

// Runs `fn` on every running handler of type H on `go` itself, in
// component order; false when it has none.
template <class H, class Fn>
bool ExecuteOn(GameObject* go, Fn&& fn) {
    if (!go || !go->activeInHierarchy()) return false;
    // Collected before the first call, because a handler may add or remove components and shift
    // the indices this loop uses.
    std::vector<H*> handlers;
    for (std::size_t i = 0; i < go->componentCount(); ++i) {
        Component* c = go->componentAt(i);
        auto* h = c->alive() ? dynamic_cast<H*>(c) : nullptr;
        if (!h) continue;
        if (auto* b = dynamic_cast<Behaviour*>(c); b && !b->isActiveAndEnabled()) continue;
        handlers.push_back(h);
    }
    // A handler may destroy another one: each is checked again before its call.
    for (H* h : handlers) {
        auto* c = dynamic_cast<Component*>(h);
        if (c && c->alive() && !c->markedForDestroy()) fn(*h);
    }
    // Tells whether handlers were found, even if some were skipped in the second loop.
    return !handlers.empty();
}

// Sort key of one canvas for RaycastAll. Overlays get depth 0, which the comparison does not read
// between two overlays.
struct CanvasOrder {
    Canvas* canvas;
    bool overlay;
    float depth;
};

}  // namespace

EventSystem::EventSystem() {
    // Injections made while no event system existed (a previous run's) go.
    if (Systems().empty()) Queue().clear();
    Systems().push_back(this);
}
// A clone takes the settings only. Selection, pointer records and mouse flags start fresh, so a
// press in progress is not carried over.
EventSystem::EventSystem(const EventSystem& other)
    : Behaviour(other), pixelDragThreshold(other.pixelDragThreshold), firstSelected_(other.firstSelected_) {
    Systems().push_back(this);
}
EventSystem::~EventSystem() { std::erase(Systems(), this); }

// With several enabled systems the earliest constructed one runs; when it is disabled the next one
// takes over.
EventSystem* EventSystem::current() {
    for (EventSystem* s : Systems())
        if (s->alive() && s->isActiveAndEnabled()) return s;
    return nullptr;
}

std::deque<EventSystem::Injected>& EventSystem::Queue() {
    static std::deque<Injected> q;
    return q;
}

// The braces follow the field order of Injected: kind, phase, id, position, text, backspace. Text
// and key entries carry Phase::Down only as a filler, which Update does not read.
void EventSystem::InjectPointerDown(int id, Vector2 p) { Queue().push_back({Injected::Kind::Pointer, Phase::Down, id, p, {}, false}); }
void EventSystem::InjectPointerMove(int id, Vector2 p) { Queue().push_back({Injected::Kind::Pointer, Phase::Move, id, p, {}, false}); }
void EventSystem::InjectPointerUp(int id, Vector2 p) { Queue().push_back({Injected::Kind::Pointer, Phase::Up, id, p, {}, false}); }
void EventSystem::InjectText(const std::string& utf8) { Queue().push_back({Injected::Kind::Text, Phase::Down, 0, {}, utf8, false}); }
void EventSystem::InjectEditKey(bool backspace) { Queue().push_back({Injected::Kind::Key, Phase::Down, 0, {}, {}, backspace}); }

void EventSystem::SetSelectedGameObject(GameObject* go) {
    GameObject* old = selected_.get();
    if (old == go) return;
    // Stored before either callback, so a deselect handler already sees the new selection and can
    // replace it.
    selected_ = go;
    if (old) ExecuteOn<IDeselectHandler>(old, [](IDeselectHandler& h) { h.OnDeselect(); });
    // A deselect handler may have selected something else meanwhile.
    if (go && selected_.get() == go) ExecuteOn<ISelectHandler>(go, [](ISelectHandler& h) { h.OnSelect(); });
}

std::vector<RaycastResult> EventSystem::RaycastAll(Vector2 screen) {
    std::vector<CanvasOrder> order;
    for (Canvas* c : Canvas::RootCanvases()) {
        Camera* cam = c->drawCamera();
        // A canvas drawn into a texture cannot be pointed at.
        if (cam && cam->targetTexture()) continue;
        order.push_back({c, cam == nullptr, cam ? cam->depth() : 0.f});
    }
    // Overlays come first, then higher camera depth, then higher sorting order. An overlay of
    // order 0 precedes a camera canvas of order 50, and a camera of depth 2 precedes one of depth
    // 1 whatever their canvases' orders are.
    std::stable_sort(order.begin(), order.end(), [](const CanvasOrder& a, const CanvasOrder& b) {
        if (a.overlay != b.overlay) return a.overlay;
        if (!a.overlay && a.depth != b.depth) return a.depth > b.depth;
        return a.canvas->sortingOrder() > b.canvas->sortingOrder();
    });
    std::vector<RaycastResult> out;
    std::vector<Graphic*> graphics;
    for (const CanvasOrder& o : order) {
        Canvas& canvas = *o.canvas;
        // The corners tested below depend on the layout, so it is brought up to date before any
        // graphic is tested.
        canvas.UpdateCanvas();
        Vector2 pixel = screen;
        // Graphics are tested in pixels of the camera's viewport. With a viewport starting at
        // (640, 0), screen point (700, 300) becomes (60, 300); a point outside the viewport skips
        // the whole canvas.
        if (Camera* cam = canvas.drawCamera()) {
            Rect r = cam->pixelRect();
            if (!r.Contains(screen)) continue;
            pixel = {screen.x - r.x, screen.y - r.y};
        }
        ui_detail::CollectGraphics(canvas, graphics);
        // Later graphics draw on top, so walking backwards puts the topmost hit first.
        for (auto it = graphics.rbegin(); it != graphics.rend(); ++it) {
            Graphic* g = *it;
            if (!g->raycastTarget || !CanvasGroup::BlocksRaycastsAt(g->transform())) continue;
            if (!g->Raycast(pixel, canvas)) continue;
            out.push_back({g->gameObject(), g, &canvas, screen});
        }
    }
    return out;
}

bool EventSystem::IsPointerOverGameObject(int pointerId) const {
    // A GUI window counts as UI: what lies under it is not the stage's.
    auto over = [](Vector2 p) { return GUI::IsOverWindow(p) || !RaycastAll(p).empty(); };
    // Once a mouse has been seen, -1 means the mouse alone; before that, it matches every touch
    // and every recorded pointer.
    if (pointerId == -1 && mouseSeen_) return over(lastMouse_);
    for (const Touch& t : Input::touches())
        if ((pointerId == -1 || t.fingerId == pointerId) && over(t.position)) return true;
    for (const auto& [id, e] : pointers_)
        if ((pointerId == -1 || id == pointerId) && over(e.position)) return true;
    return false;
}

void EventSystem::Start() {
    if (firstSelected_) SetSelectedGameObject(firstSelected_.get());
}

void EventSystem::Update() {
    // One system consumes the input; the others return before touching the shared queue.
    if (current() != this) return;
    if (Input::touchCount() > 0) {
        // Loops over a copy, so handlers called from Process cannot disturb the iteration.
        for (const Touch& t : std::vector<Touch>(Input::touches())) {
            switch (t.phase) {
                case TouchPhase::Began: Process(t.fingerId, Phase::Down, t.position); break;
                case TouchPhase::Moved: Process(t.fingerId, Phase::Move, t.position); break;
                case TouchPhase::Stationary: break;
                case TouchPhase::Ended:
                case TouchPhase::Canceled: Process(t.fingerId, Phase::Up, t.position); break;
            }
        }
    } else {
        Vector2 m = Input::mousePosition();
        // The first sample never counts as a move, since lastMouse_ still holds its initial (-1,
        // -1).
        bool moved = mouseSampled_ && (m.x != lastMouse_.x || m.y != lastMouse_.y);
        mouseSampled_ = true;
        if (moved || Input::GetMouseButton(0)) mouseSeen_ = true;
        lastMouse_ = m;
        // A move in the same frame as the press is not sent separately, because the press already
        // carries the new position.
        if (Input::GetMouseButtonDown(0) && !mouseDown_) {
            mouseDown_ = true;
            Process(-1, Phase::Down, m);
        } else if (mouseDown_ && moved) {
            Process(-1, Phase::Move, m);
        }
        // Tests the held state after the press branch, so a press and release within one frame
        // send both Down and Up. A release during frames with touches is noticed on the first
        // frame without them.
        if (mouseDown_ && !Input::GetMouseButton(0)) {
            mouseDown_ = false;
            Process(-1, Phase::Up, m);
        }
    }
    // Edit keys of the device go to the selected field.
    if (GameObject* sel = selected_.get()) {
        if (auto* h = HandlerOn<ITextInputHandler>(sel)) {
            // The GUI's text field, when it has the keyboard, takes the keys
            // and the typed text instead.
            if (!GUI::hasKeyboardFocus()) {
                // Text goes before the keys: typing "ab" and Return in one frame delivers "ab"
                // first, then OnEditKey(false).
                if (!Input::inputString().empty()) h->OnTextInput(Input::inputString());
                if (Input::GetKeyDown(KeyCode::Backspace)) h->OnEditKey(true);
                if (Input::GetKeyDown(KeyCode::Return)) h->OnEditKey(false);
            }
        }
    }
    std::deque<Injected> batch;
    // Emptying the shared queue first means that events injected by a handler wait for the next
    // Update instead of changing the deque being iterated.
    batch.swap(Queue());
    for (const Injected& in : batch) {
        switch (in.kind) {
            case Injected::Kind::Pointer: Process(in.id, in.phase, in.pos); break;
            case Injected::Kind::Text:
                // The selection is read anew for each entry, so a tap queued ahead of the text can
                // select the field that receives it.
                if (GameObject* sel = selected_.get())
                    if (auto* h = HandlerOn<ITextInputHandler>(sel)) h->OnTextInput(in.text);
                break;
            case Injected::Kind::Key:
                if (GameObject* sel = selected_.get())
                    if (auto* h = HandlerOn<ITextInputHandler>(sel)) h->OnEditKey(in.backspace);
                break;
        }
    }
}

void EventSystem::Process(int id, Phase phase, Vector2 pos) {
    // Creates the record on a pointer's first event. A std::map reference stays valid while other
    // entries are inserted.
    PointerEventData& e = pointers_[id];
    // A press on a GUI window is the GUI's alone: no UI press, drag or click.
    if (phase == Phase::Down && GUI::IsOverWindow(pos)) {
        e.pressed = false;
        e.position = pos;
        return;
    }
    e.pointerId = id;
    e.delta = {pos.x - e.position.x, pos.y - e.position.y};
    e.position = pos;
    auto hits = RaycastAll(pos);
    e.pointerCurrentRaycast = hits.empty() ? RaycastResult{} : hits.front();
    e.pointerCurrentRaycast.screenPosition = pos;
    GameObject* hit = e.pointerCurrentRaycast.gameObject;
    e.pointerEnter = hit;

    if (phase == Phase::Down) {
        // The previous position may belong to an earlier press, so a press reports no movement.
        e.delta = {};
        e.pressed = true;
        e.pressPosition = pos;
        e.pointerPressRaycast = e.pointerCurrentRaycast;
        e.eligibleForClick = true;
        e.dragging = false;
        // With no hit, or no select handler above it, this is null and the selection is cleared.
        // It happens before OnPointerDown, whose handlers therefore see the new selection.
        GameObject* selectable = ObjectOf(FindHandler<ISelectHandler>(hit));
        if (selectable != selected_.get()) SetSelectedGameObject(selectable);
        if (auto* down = FindHandler<IPointerDownHandler>(hit)) {
            e.pointerPress = ObjectOf(down);
            ExecuteOn<IPointerDownHandler>(ObjectOf(down), [&](IPointerDownHandler& h) { h.OnPointerDown(e); });
        } else {
            // Without a down handler the nearest click handler becomes the press target, so an
            // object that handles only clicks can still be clicked.
            e.pointerPress = ObjectOf(FindHandler<IPointerClickHandler>(hit));
        }
        // Fixed at the press: later moves go to this object even when the pointer has left it.
        e.pointerDrag = ObjectOf(FindHandler<IDragHandler>(hit));
        return;
    }
    // Moves and releases without a press only refresh the position and hit fields above.
    if (!e.pressed) return;
    if (phase == Phase::Move) {
        GameObject* drag = e.pointerDrag.get();
        if (drag && !e.dragging) {
            float dx = pos.x - e.pressPosition.x, dy = pos.y - e.pressPosition.y;
            // Straight distance from the press point, not from the last move. A press at (100,
            // 100) moved to (106, 108) is 10 pixels away and meets the default threshold.
            if (std::sqrt(dx * dx + dy * dy) >= pixelDragThreshold) {
                e.dragging = true;
                e.eligibleForClick = false;
                // The press ends for a press target that does not drag.
                if (GameObject* press = e.pointerPress.get(); press && press != drag) {
                    ExecuteOn<IPointerUpHandler>(press, [&](IPointerUpHandler& h) { h.OnPointerUp(e); });
                    e.pointerPress = nullptr;
                }
                ExecuteOn<IBeginDragHandler>(drag, [&](IBeginDragHandler& h) { h.OnBeginDrag(e); });
            }
        }
        // Not an else branch: the move that crosses the threshold sends OnBeginDrag and then the
        // first OnDrag. The target is read again because OnBeginDrag may have changed it.
        if (e.dragging && e.pointerDrag)
            ExecuteOn<IDragHandler>(e.pointerDrag.get(), [&](IDragHandler& h) { h.OnDrag(e); });
        return;
    }
    // Up.
    e.pressed = false;
    if (GameObject* press = e.pointerPress.get()) {
        ExecuteOn<IPointerUpHandler>(press, [&](IPointerUpHandler& h) { h.OnPointerUp(e); });
        // Searched from what lies under the pointer now, so releasing elsewhere gives no click.
        // Releasing over a different child of the same click handler still does.
        GameObject* clickTarget = ObjectOf(FindHandler<IPointerClickHandler>(hit));
        if (e.eligibleForClick && clickTarget == press) {
            ++e.clickCount;
            ExecuteOn<IPointerClickHandler>(press, [&](IPointerClickHandler& h) { h.OnPointerClick(e); });
        }
    }
    if (e.dragging && e.pointerDrag)
        ExecuteOn<IEndDragHandler>(e.pointerDrag.get(), [&](IEndDragHandler& h) { h.OnEndDrag(e); });
    // Cleared only after the callbacks, which can read these fields from `e`.
    e.pointerPress = nullptr;
    e.pointerDrag = nullptr;
    e.dragging = false;
    e.eligibleForClick = false;
    // Must stay last, as erasing destroys the record `e` refers to. The mouse's record is kept
    // between presses.
    if (id != -1) pointers_.erase(id);
}

}  // namespace engine
