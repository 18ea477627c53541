/*
 * Swings a chain of bones as Verlet particles and writes the result back as bone rotations. Once a
 * frame Simulate undoes its own last output, reads the animated pose as targets, runs as many
 * fixed steps as the elapsed time holds, and lets Apply turn the bones. Particles lie in one array
 * with each parent ahead of its children, and both Step and Apply depend on that order. Colliders
 * know nothing of the chain: Step hands them one point at a time.
 */
#include "engine/anim/spring_bone.h"

#include <algorithm>
#include <cmath>

#include "engine/anim/detail/anim_system.h"
#include "engine/core/game_object.h"
#include "engine/core/transform.h"

namespace engine {

namespace {

constexpr float kStep = 1.f / 60.f;
constexpr int kMaxStepsPerFrame = 8;

void StepSpring(Behaviour& b, float dt) { static_cast<SpringBone&>(b).Simulate(dt); }

// The shortest rotation taking direction a to direction b.
Quaternion FromTo(Vector3 a, Vector3 b) {
    Vector3 na = a.normalized(), nb = b.normalized();
    float d = Vector3::Dot(na, nb);
    if (d >= 1.f - 1e-7f) return Quaternion::identity();
    // Opposite directions have no usable cross product, so any perpendicular axis serves; the
    // second try covers na lying along right().
    if (d <= -1.f + 1e-7f) {
        Vector3 axis = Vector3::Cross(na, Vector3::right());
        if (axis.sqrMagnitude() < 1e-8f) axis = Vector3::Cross(na, Vector3::up());
        return Quaternion::AngleAxis(180.f, axis.normalized());
    }
    Vector3 c = Vector3::Cross(na, nb);
    // With d = cos(angle), s is 2 cos(angle/2), so c / s has length sin(angle/2) and s / 2 is the
    // w part. At 90 degrees: d = 0, s = 1.414, w = 0.707.
    float s = std::sqrt((1 + d) * 2);
    return Quaternion(c.x / s, c.y / s, c.z / s, s * 0.5f).normalized();
}

float MaxScale(const Transform* t) {
    Vector3 s = t->lossyScale();
    return std::max(std::fabs(s.x), std::max(std::fabs(s.y), std::fabs(s.z)));
}

}  // namespace

bool SpringBoneCollider::Collide(Vector3& point, float particleRadius) const {
    const Transform* t = transform();
    if (!t) return false;
    float scale = MaxScale(t);
    float r = radius_ * scale;
    float h = height_ * scale;
    Vector3 c = t->TransformPoint(center_);
    // Nearest point of the shape's core: the centre, or the capsule's segment.
    Vector3 core = c;
    if (h > 2 * r) {
        Vector3 axis = direction_ == Direction::X ? Vector3::right() : direction_ == Direction::Y ? Vector3::up() : Vector3::forward();
        // The height includes both round caps, so r = 0.5 and h = 2 leave a core segment reaching
        // 0.5 either side of the centre.
        Vector3 half = t->TransformDirection(axis) * (h * 0.5f - r);
        Vector3 a = c - half, b = c + half;
        Vector3 ab = b - a;
        float len2 = ab.sqrMagnitude();
        float u = len2 > 0 ? Mathf::Clamp01(Vector3::Dot(point - a, ab) / len2) : 0.f;
        core = a + ab * u;
    }
    Vector3 d = point - core;
    float dist = d.magnitude();
    if (bound_ == Bound::Outside) {
        float limit = r + particleRadius;
        if (dist >= limit) return false;
        Vector3 dir = dist > 1e-6f ? d / dist : Vector3::up();
        point = core + dir * limit;
        return true;
    }
    // Clamped so that a particle larger than the shape is held at the core; past the next test
    // dist is above 0 and can divide.
    float limit = std::max(0.f, r - particleRadius);
    if (dist <= limit) return false;
    point = core + d / dist * limit;
    return true;
}

// Copies the settings but no particles, so the copy builds its own on its first Simulate instead
// of moving the original's bones.
SpringBone::SpringBone(const SpringBone& other)
    : Behaviour(other),
      root_(other.root_),
      damping_(other.damping_),
      elasticity_(other.elasticity_),
      stiffness_(other.stiffness_),
      radius_(other.radius_),
      gravity_(other.gravity_),
      force_(other.force_),
      colliders_(other.colliders_) {}

void SpringBone::setRoot(Transform* root) {
    root_ = root;
    particles_.clear();
    setupRoot_ = nullptr;
}

void SpringBone::AddParticles(Transform* t, int parent) {
    Particle p;
    p.transform = t;
    p.parent = parent;
    p.restLocalPosition = t->localPosition();
    p.restLocalRotation = t->localRotation();
    p.position = p.previous = p.target = t->position();
    // Added before its children, which gives every parent the lower index. The index is passed on,
    // not a reference, because the recursion can reallocate the vector.
    particles_.push_back(p);
    int index = static_cast<int>(particles_.size()) - 1;
    for (Transform* c : t->children()) AddParticles(c, index);
}

void SpringBone::SetupParticles() {
    particles_.clear();
    Transform* r = root_ ? root_.get() : transform();
    setupRoot_ = r;
    pending_ = 0;
    if (r) AddParticles(r, -1);
}

bool SpringBone::ChainIntact() const {
    Transform* r = root_ ? root_.get() : transform();
    if (particles_.empty() || r != setupRoot_) return false;
    for (const auto& p : particles_)
        if (!p.transform) return false;
    return true;
}

void SpringBone::ResetParticles() {
    for (auto& p : particles_)
        if (Transform* t = p.transform.get()) p.position = p.previous = t->position();
}

void SpringBone::Simulate(float deltaTime) {
    if (!ChainIntact()) SetupParticles();
    if (particles_.size() < 2) return;

    // Start from the animated pose; where nothing animated a bone since our
    // last write, from its rest pose.
    for (std::size_t i = 0; i < particles_.size(); ++i) {
        Particle& p = particles_[i];
        Transform* t = p.transform.get();
        // An exact match with what Apply stored means nothing has posed the bone since. Without
        // the reset, last frame's swing would become this frame's target and the chain would not
        // return to rest.
        if (p.written && t->localRotation() == p.writtenLocalRotation && t->localPosition() == p.writtenLocalPosition) {
            t->setLocalRotation(p.restLocalRotation);
            t->setLocalPosition(p.restLocalPosition);
        }
    }
    for (std::size_t i = 0; i < particles_.size(); ++i) {
        Particle& p = particles_[i];
        p.target = p.transform->position();
        // Measured anew each frame, so animated or scaled bone lengths are followed; the parent's
        // target is already fresh because it comes first.
        if (p.parent >= 0) p.restLength = Vector3::Distance(p.target, particles_[static_cast<std::size_t>(p.parent)].target);
    }
    // The root follows the pose rigidly.
    Particle& root = particles_[0];
    root.previous = root.position = root.target;

    pending_ += deltaTime;
    int steps = 0;
    // The small tolerance keeps rounding from delaying a step that is due. At 30 fps a frame runs
    // 2 steps; at 144 fps the first comes on the third frame, and Apply still runs in the frames
    // between.
    while (pending_ >= kStep - 1e-6 && steps < kMaxStepsPerFrame) {
        Step(kStep);
        pending_ -= kStep;
        ++steps;
    }
    // Time beyond the cap is dropped: a 0.5 s hitch is 30 steps, of which 8 run, and the rest does
    // not burden later frames.
    if (steps == kMaxStepsPerFrame) pending_ = 0;
    Apply();
}

void SpringBone::Step(float dt) {
    Vector3 accel = (gravity_ + force_) * (dt * dt);
    for (std::size_t i = 1; i < particles_.size(); ++i) {
        Particle& p = particles_[i];
        const Particle& parent = particles_[static_cast<std::size_t>(p.parent)];
        Vector3 velocity = p.position - p.previous;
        p.previous = p.position;
        p.position += velocity * (1 - damping_) + accel;

        // The animated place of this bone, carried along by its parent's motion.
        Vector3 goal = p.target + (parent.position - parent.target);
        p.position += (goal - p.position) * elasticity_;
        if (stiffness_ > 0) {
            // A 0.2 m bone may stray 0.1 m at stiffness 0.75 and not at all at 1.
            float slack = p.restLength * (1 - stiffness_) * 2;
            Vector3 off = p.position - goal;
            float len = off.magnitude();
            if (len > slack && len > 0) p.position -= off * ((len - slack) / len);
        }
        for (const auto& ref : colliders_) {
            SpringBoneCollider* c = ref.get();
            if (c && c->isActiveAndEnabled()) c->Collide(p.position, radius_);
        }
        // Keep the bone's length.
        Vector3 dir = p.position - parent.position;
        float len = dir.magnitude();
        // Done last so that the length holds whatever the pulls and colliders did; the shift also
        // enters the next step's velocity.
        if (len > 1e-6f) p.position = parent.position + dir * (p.restLength / len);
    }
}

void SpringBone::Apply() {
    // Turn each parent so that its first child points at the child's particle.
    std::vector<bool> turned(particles_.size(), false);
    for (std::size_t i = 1; i < particles_.size(); ++i) {
        Particle& p = particles_[i];
        auto parentIndex = static_cast<std::size_t>(p.parent);
        // One rotation can aim at only one child, so the first in particle order decides and its
        // siblings are carried along. Ancestors have turned by now, so the positions read below
        // include their motion.
        if (turned[parentIndex]) continue;
        turned[parentIndex] = true;
        Transform* pt = particles_[parentIndex].transform.get();
        Transform* ct = p.transform.get();
        Vector3 now = ct->position() - pt->position();
        Vector3 wanted = p.position - pt->position();
        if (now.sqrMagnitude() < 1e-12f || wanted.sqrMagnitude() < 1e-12f) continue;
        pt->setRotation(FromTo(now, wanted) * pt->rotation());
    }
    for (std::size_t i = 0; i < particles_.size(); ++i) {
        Particle& p = particles_[i];
        Transform* t = p.transform.get();
        // Read back from the transform, not computed, because Simulate tests for exact equality
        // next frame.
        p.writtenLocalRotation = t->localRotation();
        p.writtenLocalPosition = t->localPosition();
        p.written = true;
    }
}

void SpringBone::RemapReferences(const CloneMap& map) {
    map.Remap(root_);
    map.Remap(colliders_);
}

void SpringBone::OnEnable() { detail::AnimSystem::Join(detail::AnimGroup::Springs, this, &StepSpring); }

void SpringBone::OnDisable() {
    detail::AnimSystem::Leave(detail::AnimGroup::Springs, this);
    // Motion does not carry over a pause.
    ResetParticles();
}

}  // namespace engine
