/*
 * Keeps a canvas marker over a 3D target and turns drags of the marker into moves of the target.
 * Init has to supply the canvas, the target and the marker's rect before Follow has any effect. A
 * drag moves only the target; the marker catches up when Update next calls Follow. OnBeginDrag
 * fixes the plane, the grab offset and the start pose that OnDrag and OnEndDrag rely on.
 */
#include "core/editing/object_ui_tracker.h"

#include "engine/core/game_object.h"
#include "engine/gfx/camera.h"
#include "engine/ui/canvas.h"
#include "engine/ui/graphic.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/widgets.h"

namespace stage {

// OnDragEnd and _dragHasOffset are left out, so a copy takes over neither the listeners nor a drag
// in progress. A new field has to be added here by hand.
ObjectUITracker::ObjectUITracker(const ObjectUITracker& other)
    : MonoBehaviour(other),
      targetObject(other.targetObject),
      mainCamera(other.mainCamera),
      canvas(other.canvas),
      offset(other.offset),
      dragPlane(other.dragPlane),
      image(other.image),
      _startDragPosition3D(other._startDragPosition3D),
      _startDragRotation3D(other._startDragRotation3D),
      _rectTransform(other._rectTransform) {}

// The copied references still name the source's objects until they go through the map.
void ObjectUITracker::RemapReferences(const engine::CloneMap& map) {
    map.Remap(targetObject);
    map.Remap(mainCamera);
    map.Remap(canvas);
    map.Remap(image);
    map.Remap(_rectTransform);
}

engine::Camera* ObjectUITracker::camera() {
    // A camera that has been destroyed is looked up again as well; the result can still be null.
    if (!mainCamera.get()) mainCamera = engine::Camera::main();
    return mainCamera.get();
}

void ObjectUITracker::Init(engine::Canvas* _canvas, engine::Transform* _targetObject, bool isMoveType,
                           bool isCanConRotate) {
    _rectTransform = dynamic_cast<engine::RectTransform*>(transform());
    image = GetComponent<engine::Image>();
    camera();
    canvas = _canvas;
    targetObject = _targetObject;
    engine::Image* img = image.get();
    // Without an image only the tint is skipped; the references above are already set.
    if (!img) return;
    if (!isMoveType) {
        img->setColor(engine::Color::red());
        return;
    }
    img->setColor(isCanConRotate ? engine::Color::yellow() : engine::Color::blue());
    if (img->sprite()) img->setSprite(nullptr);
}

void ObjectUITracker::Start() { Follow(); }
void ObjectUITracker::Update() { Follow(); }

void ObjectUITracker::Follow() {
    engine::Transform* target = targetObject.get();
    engine::Camera* cam = camera();
    engine::Canvas* c = canvas.get();
    engine::RectTransform* marker = _rectTransform.get();
    if (!target || !cam || !c || !marker) return;
    const engine::Vector3 screen = cam->WorldToScreenPoint(target->position());
    auto* canvasRect = dynamic_cast<engine::RectTransform*>(c->transform());
    if (!canvasRect) return;
    engine::Vector2 local;
    if (c->ScreenToLocal(*canvasRect, {screen.x, screen.y}, local)) marker->setAnchoredPosition(local);
}

void ObjectUITracker::SetButtonInteractable(bool on) {
    if (auto* button = GetComponent<engine::Button>()) button->setInteractable(on);
}

void ObjectUITracker::OnBeginDrag(engine::PointerEventData& e) {
    engine::Transform* target = targetObject.get();
    engine::Camera* cam = camera();
    if (!target) return;
    _dragHasOffset = false;
    if (cam) {
        // The plane passes through the target and faces along the view, so dragging keeps the
        // target's depth. For a camera at the origin looking along +z and a target at (0,0,10), it
        // is z = 10.
        dragPlane = engine::Plane(cam->transform()->forward(), target->position());
        const engine::Ray ray = cam->ScreenPointToRay({e.position.x, e.position.y, 0});
        float enter = 0;
        if (dragPlane.Raycast(ray, enter)) {
            // Keeps the target from jumping to the pointer: a hit at (1,0,10) with the target at
            // (0,0,10) gives (-1,0,0), and a later hit at (3,0,10) puts the target at (2,0,10).
            offset = target->position() - ray.GetPoint(enter);
            _dragHasOffset = true;
        }
    }
    // Recorded even when the ray misses the plane, because OnEndDrag reports the start pose
    // regardless.
    _startDragPosition3D = target->position();
    _startDragRotation3D = target->rotation();
}

void ObjectUITracker::OnDrag(engine::PointerEventData& e) {
    engine::Transform* target = targetObject.get();
    engine::Camera* cam = camera();
    if (target && cam && _dragHasOffset) {
        const engine::Ray ray = cam->ScreenPointToRay({e.position.x, e.position.y, 0});
        float enter = 0;
        if (dragPlane.Raycast(ray, enter)) target->setPosition(ray.GetPoint(enter) + offset);
    }
    SetButtonInteractable(false);
}

void ObjectUITracker::OnEndDrag(engine::PointerEventData&) {
    // Comes before the target check, so a target destroyed during the drag does not leave the
    // button disabled.
    SetButtonInteractable(true);
    engine::Transform* target = targetObject.get();
    if (!target) return;
    OnDragEnd.Invoke(target, _startDragPosition3D, target->position(), _startDragRotation3D, target->rotation());
}

}  // namespace stage
