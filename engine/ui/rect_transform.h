#pragma once
// RectTransform: a Transform that also places a rectangle inside its parent's
// rectangle, the layout node of the UI.
//
// Conventions: anchors and pivot are fractions of the parent's rectangle and
// of the own one (0..1, lower left = (0,0)); sizes and positions are in the
// parent's local units. `anchoredPosition` is the pivot's offset from the
// anchor reference point; `anchoredPosition3D` adds the local depth (z).
// A parent that is no rect transform counts as a zero-size rectangle at its
// origin. Owned by its GameObject, like any Transform. Main thread only.

#include "engine/core/transform.h"

namespace engine {

class RectTransform : public Transform {
    ENGINE_COMPONENT(RectTransform)

public:
    RectTransform() = default;
    RectTransform(const RectTransform&) = default;
    // Takes the local values (position, rotation, scale) of a plain transform.
    explicit RectTransform(const Transform& plain);

    // Changing the anchors or the pivot keeps the anchored position (the
    // rectangle moves with its reference point).
    Vector2 anchorMin() const noexcept { return anchorMin_; }
    void setAnchorMin(Vector2 v) {
        Sync();
        anchorMin_ = v;
    }
    Vector2 anchorMax() const noexcept { return anchorMax_; }
    void setAnchorMax(Vector2 v) {
        Sync();
        anchorMax_ = v;
    }
    Vector2 pivot() const noexcept { return pivot_; }
    void setPivot(Vector2 v) {
        Sync();
        pivot_ = v;
    }
    Vector2 sizeDelta() const noexcept { return sizeDelta_; }
    void setSizeDelta(Vector2 v) noexcept { sizeDelta_ = v; }

    // The pivot's offset from the anchor reference point. It stays put when
    // the parent's rectangle changes size: the local position follows the
    // reference point (on the next Sync, which every read of the anchored
    // position, the world corners and each canvas pass run). Setting it
    // moves the local position.
    Vector2 anchoredPosition() const;
    void setAnchoredPosition(Vector2 p);
    Vector3 anchoredPosition3D() const;
    void setAnchoredPosition3D(Vector3 p);

    // The rectangle in the object's own local space (the pivot at the origin).
    Rect rect() const;
    // Sets the size along one axis (0 x, 1 y) keeping the anchors.
    void SetSizeWithCurrentAnchors(int axis, float size);

    // The rectangle's corners, lower left, upper left, upper right, lower
    // right: in local space, and in world space (rotation and scale of
    // every parent applied).
    void GetLocalCorners(Vector3 corners[4]) const;
    void GetWorldCorners(Vector3 corners[4]) const;

    // Moves the local position after the anchor reference point moved
    // (the parent resized, anchors or pivot changed) since the last call.
    void Sync() const;
    // Sync of every rect transform from the root down to this one.
    void SyncChain() const;

    // Is `t` a rect transform (null: no).
    static bool IsRect(const Transform* t) noexcept;
    // `go`'s transform as a rect transform: the existing one, or a new one
    // put in place of the plain transform with its local values, parent,
    // sibling place, children and components kept. Null `go`: null.
    static RectTransform* ConvertInPlace(GameObject* go);

private:
    // The anchor reference point in the parent's local space.
    Vector2 AnchorReference() const;

    Vector2 anchorMin_{0.5f, 0.5f};
    Vector2 anchorMax_{0.5f, 0.5f};
    Vector2 pivot_{0.5f, 0.5f};
    Vector2 sizeDelta_{100.f, 100.f};
    // The reference point the local position was last placed against.
    mutable Vector2 lastReference_{};
    mutable bool synced_ = false;
};

}  // namespace engine
