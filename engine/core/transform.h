#pragma once
// Transform: position, rotation and scale of a GameObject relative to its
// parent, and the hierarchy itself (ordered children).
//
// Conventions: left-handed, Y up, Z forward, metres, degrees; see math.h for
// the Euler order. World values are derived from the parent chain on each
// read. Owned by its GameObject, never destroyed on its own. Main thread only.

#include <string_view>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/math.h"

namespace engine {

enum class Space { World, Self };

void DontDestroyOnLoad(GameObject* obj);

class Transform : public Component {
    ENGINE_COMPONENT(Transform)

public:
    Transform() = default;
    Transform(const Transform& other);

    Transform* parent() const noexcept { return parent_; }
    Transform* root() const noexcept;
    // worldPositionStays: keep the world position, rotation and scale (as far
    // as the new parent's scale allows); otherwise keep the local values.
    // Refused (false, logged) when it would make a cycle.
    bool SetParent(Transform* parent, bool worldPositionStays = true);

    int childCount() const noexcept { return static_cast<int>(children_.size()); }
    Transform* GetChild(int index) const;  // null when out of range
    int GetSiblingIndex() const noexcept;
    void SetSiblingIndex(int index);
    void SetAsFirstSibling() { SetSiblingIndex(0); }
    void SetAsLastSibling();
    bool IsChildOf(const Transform* ancestor) const noexcept;  // true for itself too
    const std::vector<Transform*>& children() const noexcept { return children_; }

    // "a/b/c": a direct child at each step, exact names, inactive children
    // included; null when any step is missing.
    Transform* Find(std::string_view path) const;

    Vector3 localPosition() const noexcept { return localPosition_; }
    void setLocalPosition(Vector3 p) noexcept { localPosition_ = p; }
    Quaternion localRotation() const noexcept { return localRotation_; }
    void setLocalRotation(Quaternion q) noexcept { localRotation_ = q; }
    Vector3 localScale() const noexcept { return localScale_; }
    void setLocalScale(Vector3 s) noexcept { localScale_ = s; }
    // Degrees, read back in [0, 360).
    Vector3 localEulerAngles() const { return localRotation_.eulerAngles(); }
    void setLocalEulerAngles(Vector3 degrees) { localRotation_ = Quaternion::Euler(degrees); }

    Vector3 position() const;
    void setPosition(Vector3 p);
    Quaternion rotation() const;
    void setRotation(Quaternion q);
    Vector3 eulerAngles() const { return rotation().eulerAngles(); }
    void setEulerAngles(Vector3 degrees) { setRotation(Quaternion::Euler(degrees)); }
    // World scale as far as a vector can tell (exact without rotated, skewed parents).
    Vector3 lossyScale() const;

    Vector3 forward() const { return rotation() * Vector3::forward(); }
    Vector3 up() const { return rotation() * Vector3::up(); }
    Vector3 right() const { return rotation() * Vector3::right(); }

    Matrix4x4 localToWorldMatrix() const;
    Matrix4x4 worldToLocalMatrix() const { return localToWorldMatrix().inverse(); }
    Vector3 TransformPoint(Vector3 p) const { return localToWorldMatrix().MultiplyPoint(p); }
    Vector3 InverseTransformPoint(Vector3 p) const { return worldToLocalMatrix().MultiplyPoint(p); }
    // Direction: rotation only. Vector: rotation and scale.
    Vector3 TransformDirection(Vector3 d) const { return rotation() * d; }
    Vector3 InverseTransformDirection(Vector3 d) const { return Quaternion::Inverse(rotation()) * d; }
    Vector3 TransformVector(Vector3 v) const { return localToWorldMatrix().MultiplyVector(v); }

    // Degrees. In Space::Self the rotation is applied about the local axes.
    void Rotate(Vector3 eulers, Space relativeTo = Space::Self);
    void Rotate(Vector3 axis, float degrees, Space relativeTo = Space::Self);
    void RotateAround(Vector3 point, Vector3 axis, float degrees);
    // Space::Self moves along the object's own axes (rotation, not scale).
    void Translate(Vector3 translation, Space relativeTo = Space::Self);
    void LookAt(Vector3 worldPosition, Vector3 worldUp = Vector3::up());
    void LookAt(const Transform* target, Vector3 worldUp = Vector3::up());

private:
    friend class GameObject;
    friend struct WorldAccess;
    friend struct CloneAccess;
    friend void DontDestroyOnLoad(GameObject* obj);
    void DetachFromParent();

    Transform* parent_ = nullptr;
    std::vector<Transform*> children_;
    Vector3 localPosition_;
    Quaternion localRotation_;
    Vector3 localScale_ = Vector3::one();
};

}  // namespace engine
