#pragma once
// Colliders: box, sphere and capsule shapes in their object's local space
// (centre and sizes in local units, so the object's scale, rotation and
// position place them in the world). They answer ray casts; nothing collides
// them with each other. Owned by their GameObject. Main thread only.

#include "engine/core/component.h"
#include "engine/core/math.h"

namespace engine {

struct RaycastHit {
    class Collider* collider = nullptr;
    Vector3 point;          // world space
    float distance = 0.f;   // world units along the ray from its origin
};

class Collider : public Component {
public:
    bool enabled() const noexcept { return enabled_; }
    void setEnabled(bool e) noexcept { enabled_ = e; }
    bool isTrigger = false;
    Vector3 center;  // local space

    // The nearest hit of `ray` (world space, direction need not be unit)
    // within `maxDistance` world units, ignoring the enabled flag.
    bool Raycast(const Ray& ray, RaycastHit& hit, float maxDistance) const;

protected:
    Collider() = default;
    Collider(const Collider&) = default;
    // The ray's entry parameter into the shape in local space (t >= 0 along
    // `local`), or false when it misses.
    virtual bool IntersectLocal(const Ray& local, float& t) const = 0;

private:
    bool enabled_ = true;
};

class BoxCollider : public Collider {
    ENGINE_COMPONENT(BoxCollider)

public:
    BoxCollider() = default;
    BoxCollider(const BoxCollider&) = default;
    Vector3 size = Vector3::one();

protected:
    bool IntersectLocal(const Ray& local, float& t) const override;
};

class SphereCollider : public Collider {
    ENGINE_COMPONENT(SphereCollider)

public:
    SphereCollider() = default;
    SphereCollider(const SphereCollider&) = default;
    float radius = 0.5f;

protected:
    bool IntersectLocal(const Ray& local, float& t) const override;
};

// A cylinder of `height` (end caps included) along the local axis
// `direction` (0 X, 1 Y, 2 Z) with half-sphere ends of `radius`.
class CapsuleCollider : public Collider {
    ENGINE_COMPONENT(CapsuleCollider)

public:
    CapsuleCollider() = default;
    CapsuleCollider(const CapsuleCollider&) = default;
    float radius = 0.5f;
    float height = 2.f;
    int direction = 1;

protected:
    bool IntersectLocal(const Ray& local, float& t) const override;
};

}  // namespace engine
