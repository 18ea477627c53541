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

    Vector2 anchorMin() const noexcept { return anchorMin_; }
    void setAnchorMin(Vector2 v) noexcept { anchorMin_ = v; }
    Vector2 anchorMax() const noexcept { return anchorMax_; }
    void setAnchorMax(Vector2 v) noexcept { anchorMax_ = v; }
    Vector2 pivot() const noexcept { return pivot_; }
    void setPivot(Vector2 v) noexcept { pivot_ = v; }
    Vector2 sizeDelta() const noexcept { return sizeDelta_; }
    void setSizeDelta(Vector2 v) noexcept { sizeDelta_ = v; }

    // Derived from the local position and the parent's rectangle; setting
    // it moves the local position.
    Vector2 anchoredPosition() const;
    void setAnchoredPosition(Vector2 p);
    Vector3 anchoredPosition3D() const;
    void setAnchoredPosition3D(Vector3 p);

    // The rectangle in the object's own local space (the pivot at the origin).
    Rect rect() const;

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
};

}  // namespace engine
