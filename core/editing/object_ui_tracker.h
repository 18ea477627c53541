#pragma once
// ObjectUITracker: a UI marker that follows a 3D object on the screen and
// lets the user drag that object in a plane facing the camera. It sits on a
// marker object with a rect transform, an image and a button, under a
// canvas; each finished drag is reported through `OnDragEnd` with the
// object's start and end pose, exactly the arguments of an
// `ObjectTransformCommand`. Lives and dies with its object. Main thread.
//
// Screen points are pixels, origin lower left; the marker's anchored
// position is in the canvas's local units (its camera's view for a camera
// canvas).

#include "engine/core/event.h"
#include "engine/core/math.h"
#include "engine/core/mono_behaviour.h"
#include "engine/core/object.h"
#include "engine/core/transform.h"
#include "engine/ui/event_system.h"

namespace engine {
class Camera;
class Canvas;
class Image;
class Button;
class RectTransform;
}  // namespace engine

namespace stage {

class ObjectUITracker final : public engine::MonoBehaviour,
                              public engine::IDragHandler,
                              public engine::IBeginDragHandler,
                              public engine::IEndDragHandler {
    ENGINE_COMPONENT(ObjectUITracker)

public:
    ObjectUITracker() = default;
    ObjectUITracker(const ObjectUITracker& other);
    void RemapReferences(const engine::CloneMap& map) override;

    engine::Ref<engine::Transform> targetObject;
    engine::Ref<engine::Camera> mainCamera;  // the scene's main camera when not set
    engine::Ref<engine::Canvas> canvas;
    engine::Vector3 offset;
    engine::Plane dragPlane;
    engine::Ref<engine::Image> image;

    // (target, start position, end position, start rotation, end rotation)
    engine::Event<engine::Transform*, engine::Vector3, engine::Vector3, engine::Quaternion, engine::Quaternion> OnDragEnd;

    // Takes the marker's rect transform and image, keeps canvas and target.
    // Not a move marker: tinted red (its sprite kept). A move marker: yellow
    // when the object may also turn, else blue, and its sprite removed.
    void Init(engine::Canvas* _canvas, engine::Transform* _targetObject, bool isMoveType, bool isCanConRotate);

    void OnDrag(engine::PointerEventData& e) override;
    void OnBeginDrag(engine::PointerEventData& e) override;
    void OnEndDrag(engine::PointerEventData& e) override;

    void Start() override;
    void Update() override;

    const engine::Vector3& startDragPosition() const noexcept { return _startDragPosition3D; }

private:
    void Follow();
    engine::Camera* camera();
    void SetButtonInteractable(bool on);

    engine::Vector3 _startDragPosition3D;
    engine::Quaternion _startDragRotation3D;
    engine::Ref<engine::RectTransform> _rectTransform;
    // The drag's start found its meeting point: without one there is no
    // offset of this drag, and an earlier drag's would make the target jump.
    bool _dragHasOffset = false;
};

}  // namespace stage
