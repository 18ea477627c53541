#pragma once
// Spring bones: chains of bones that lag, sway and hang under gravity, kept
// out of (or inside) sphere and capsule colliders.
//
// SpringBone simulates every bone below its root (the root follows the
// animated pose) with Verlet particles at a fixed 60 steps a second, so a
// run is the same at any frame rate that divides it and is stable at 30 fps.
// Each frame starts from the animated pose (or the rest pose when nothing
// animates the chain) and writes rotations of the chain's bones. Steps in
// the Constraints hook, after the position and rotation constraints, while
// it runs. SpringBoneCollider is a shape on its own object: centre in local
// space, radius and height in metres (scaled by the object's largest lossy
// scale), a capsule along `direction` when height exceeds twice the radius.
// Both are owned by their GameObjects. Main thread only.

#include <vector>

#include "engine/core/component.h"
#include "engine/core/math.h"

namespace engine {

class Transform;

class SpringBoneCollider final : public Behaviour {
    ENGINE_COMPONENT(SpringBoneCollider)

public:
    enum class Direction { X, Y, Z };
    enum class Bound { Outside, Inside };

    SpringBoneCollider() = default;
    SpringBoneCollider(const SpringBoneCollider& other) = default;

    Vector3 center() const noexcept { return center_; }
    void setCenter(Vector3 c) noexcept { center_ = c; }
    float radius() const noexcept { return radius_; }
    void setRadius(float r) noexcept { radius_ = r < 0 ? 0 : r; }
    float height() const noexcept { return height_; }
    void setHeight(float h) noexcept { height_ = h < 0 ? 0 : h; }
    Direction direction() const noexcept { return direction_; }
    void setDirection(Direction d) noexcept { direction_ = d; }
    Bound bound() const noexcept { return bound_; }
    void setBound(Bound b) noexcept { bound_ = b; }

    // Moves `point` (a particle of `particleRadius`) out of the shape, or
    // back inside it for an Inside bound. True when it moved.
    bool Collide(Vector3& point, float particleRadius) const;

private:
    Vector3 center_;
    float radius_ = 0.5f;
    float height_ = 0;
    Direction direction_ = Direction::Y;
    Bound bound_ = Bound::Outside;
};

class SpringBone final : public Behaviour {
    ENGINE_COMPONENT(SpringBone)

public:
    SpringBone() = default;
    SpringBone(const SpringBone& other);

    // The chain's root; null: the bone's own transform.
    Transform* root() const noexcept { return root_.get(); }
    void setRoot(Transform* root);
    // 0..1: share of the velocity lost per step.
    float damping() const noexcept { return damping_; }
    void setDamping(float v) noexcept { damping_ = Mathf::Clamp01(v); }
    // 0..1: pull toward the animated pose per step.
    float elasticity() const noexcept { return elasticity_; }
    void setElasticity(float v) noexcept { elasticity_ = Mathf::Clamp01(v); }
    // 0..1: how far a bone may stray from the animated pose (1: not at all).
    float stiffness() const noexcept { return stiffness_; }
    void setStiffness(float v) noexcept { stiffness_ = Mathf::Clamp01(v); }
    // Particle radius against colliders, metres.
    float radius() const noexcept { return radius_; }
    void setRadius(float v) noexcept { radius_ = v < 0 ? 0 : v; }
    // World acceleration, metres per second squared.
    Vector3 gravity() const noexcept { return gravity_; }
    void setGravity(Vector3 g) noexcept { gravity_ = g; }
    Vector3 force() const noexcept { return force_; }
    void setForce(Vector3 f) noexcept { force_ = f; }

    const std::vector<Ref<SpringBoneCollider>>& colliders() const noexcept { return colliders_; }
    void setColliders(std::vector<Ref<SpringBoneCollider>> colliders) { colliders_ = std::move(colliders); }
    void AddCollider(SpringBoneCollider* c) { colliders_.emplace_back(c); }

    // Rebuilds the particles from the chain as it is now (its pose becomes
    // the rest pose). Done on first use and whenever a chain bone is gone.
    void SetupParticles();
    int particleCount() const noexcept { return static_cast<int>(particles_.size()); }
    // Drops the motion: particles restart at the current pose.
    void ResetParticles();

    // Advances by `deltaTime` seconds (the frame hook calls it).
    void Simulate(float deltaTime);

    void RemapReferences(const CloneMap& map) override;
    void OnEnable() override;
    void OnDisable() override;

private:
    struct Particle {
        Ref<Transform> transform;
        int parent = -1;
        Vector3 restLocalPosition;
        Quaternion restLocalRotation;
        Vector3 writtenLocalPosition;
        Quaternion writtenLocalRotation;
        bool written = false;
        Vector3 position, previous, target;
        float restLength = 0;
    };

    void AddParticles(Transform* t, int parent);
    bool ChainIntact() const;
    void Step(float dt);
    void Apply();

    Ref<Transform> root_;
    float damping_ = 0.1f;
    float elasticity_ = 0.1f;
    float stiffness_ = 0.1f;
    float radius_ = 0;
    Vector3 gravity_;
    Vector3 force_;
    std::vector<Ref<SpringBoneCollider>> colliders_;

    std::vector<Particle> particles_;
    const Transform* setupRoot_ = nullptr;
    double pending_ = 0;
};

}  // namespace engine
