#pragma once
// EventSystem: pointers to UI events.
//
// Every frame (in its Update) the running event system turns the frame's
// touches (or, without touches, the mouse) and any injected pointer events
// into pointer events. A press raycasts all canvases, topmost first
// (overlays over camera canvases, then higher sort order, then later in the
// hierarchy); the nearest object up the hierarchy from the hit that has a
// pointer-down handler gets OnPointerDown (every such handler on it, in
// component order; so for every event below), and the nearest object
// with a drag handler becomes the drag target. A
// move past the drag threshold begins a drag (OnBeginDrag, then OnDrag per
// move); the release sends OnPointerUp to the press target, OnEndDrag to the
// dragged one, and OnPointerClick when the pointer is released over the
// press target without having dragged. A press selects the pressed
// selectable (or clears the selection when it hits no selectable).
// Handlers are found only on enabled behaviours of active objects.
// Positions are screen pixels, origin lower left. Main thread only.

#include <deque>
#include <map>
#include <string>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/math.h"
#include "engine/core/game_object.h"
#include "engine/core/object.h"
#include "engine/core/transform.h"

namespace engine {

class Canvas;
class GameObject;
class Graphic;

struct RaycastResult {
    GameObject* gameObject = nullptr;
    Graphic* graphic = nullptr;
    Canvas* canvas = nullptr;
    Vector2 screenPosition;
};

struct PointerEventData {
    int pointerId = -1;   // -1 mouse, else the finger id
    Vector2 position;
    Vector2 delta;
    Vector2 pressPosition;
    Ref<GameObject> pointerPress;  // got OnPointerDown (or the click target)
    Ref<GameObject> pointerDrag;   // gets the drag events
    Ref<GameObject> pointerEnter;  // hit under the pointer now
    RaycastResult pointerCurrentRaycast;
    RaycastResult pointerPressRaycast;
    bool eligibleForClick = false;
    bool dragging = false;
    bool pressed = false;
    int clickCount = 0;
};

struct IPointerDownHandler {
    virtual ~IPointerDownHandler() = default;
    virtual void OnPointerDown(PointerEventData& e) = 0;
};
struct IPointerUpHandler {
    virtual ~IPointerUpHandler() = default;
    virtual void OnPointerUp(PointerEventData& e) = 0;
};
struct IPointerClickHandler {
    virtual ~IPointerClickHandler() = default;
    virtual void OnPointerClick(PointerEventData& e) = 0;
};
struct IBeginDragHandler {
    virtual ~IBeginDragHandler() = default;
    virtual void OnBeginDrag(PointerEventData& e) = 0;
};
struct IDragHandler {
    virtual ~IDragHandler() = default;
    virtual void OnDrag(PointerEventData& e) = 0;
};
struct IEndDragHandler {
    virtual ~IEndDragHandler() = default;
    virtual void OnEndDrag(PointerEventData& e) = 0;
};
// Selection changes.
struct ISelectHandler {
    virtual ~ISelectHandler() = default;
    virtual void OnSelect() = 0;
};
struct IDeselectHandler {
    virtual ~IDeselectHandler() = default;
    virtual void OnDeselect() = 0;
};
// Text typed while selected.
struct ITextInputHandler {
    virtual ~ITextInputHandler() = default;
    virtual void OnTextInput(const std::string& utf8) = 0;
    // Backspace (true) or Return (false).
    virtual void OnEditKey(bool backspace) = 0;
};

// The first component of type H (an enabled behaviour, or any other
// component) on `go` or its nearest ancestor that has one; null when none.
template <class H>
H* FindHandler(GameObject* go);

class EventSystem final : public Behaviour {
    ENGINE_COMPONENT(EventSystem)

public:
    EventSystem();
    EventSystem(const EventSystem& other);
    ~EventSystem() override;
    void RemapReferences(const CloneMap& map) override { map.Remap(firstSelected_); }

    // The running event system (the first one enabled); null when none.
    static EventSystem* current();

    GameObject* currentSelectedGameObject() const noexcept { return selected_.get(); }
    GameObject* firstSelectedGameObject() const noexcept { return firstSelected_.get(); }
    void setFirstSelectedGameObject(GameObject* go) noexcept { firstSelected_ = go; }
    // Deselects the old object and selects `go` (null clears).
    void SetSelectedGameObject(GameObject* go);

    // Pixels a pointer moves before a press turns into a drag.
    float pixelDragThreshold = 10;

    // Every graphic under `screen`, topmost first.
    static std::vector<RaycastResult> RaycastAll(Vector2 screen);
    // The pointer (-1: the mouse, else a finger id; any pointer when -1 and
    // no mouse has been seen) is over a UI graphic that takes pointers.
    bool IsPointerOverGameObject(int pointerId = -1) const;

    // Pointer events handled at this system's next Update, in order, after
    // the device's own. A down and an up queued together make a tap.
    static void InjectPointerDown(int pointerId, Vector2 screen);
    static void InjectPointerMove(int pointerId, Vector2 screen);
    static void InjectPointerUp(int pointerId, Vector2 screen);
    // Text typed into the selected object (an input field).
    static void InjectText(const std::string& utf8);
    // Backspace and Return for the selected input field.
    static void InjectEditKey(bool backspace);

    void Start() override;
    void Update() override;

private:
    enum class Phase { Down, Move, Up };
    struct Injected {
        enum class Kind { Pointer, Text, Key } kind;
        Phase phase;
        int id;
        Vector2 pos;
        std::string text;
        bool backspace;
    };
    void Process(int id, Phase phase, Vector2 pos);
    static std::deque<Injected>& Queue();

    Ref<GameObject> selected_;
    Ref<GameObject> firstSelected_;
    std::map<int, PointerEventData> pointers_;
    bool mouseDown_ = false;
    bool mouseSeen_ = false;
    bool mouseSampled_ = false;
    Vector2 lastMouse_{-1, -1};
};

template <class H>
H* FindHandler(GameObject* go) {
    for (Transform* t = go ? go->transform() : nullptr; t; t = t->parent()) {
        GameObject* o = t->gameObject();
        if (!o->activeInHierarchy()) continue;
        for (std::size_t i = 0; i < o->componentCount(); ++i) {
            Component* c = o->componentAt(i);
            if (!c->alive()) continue;
            auto* h = dynamic_cast<H*>(c);
            if (!h) continue;
            if (auto* b = dynamic_cast<Behaviour*>(c); b && !b->isActiveAndEnabled()) continue;
            return h;
        }
    }
    return nullptr;
}
}  // namespace engine
