/*
 * Moves or turns an object towards the weighted average of its sources. Enabling a constraint
 * joins it to the animation driver's Constraints group, whose step calls Evaluate while the active
 * flag is set. Evaluate works in world space: it averages the usable sources, adds the offset, and
 * blends from the rest value by the constraint's own weight.
 */
#include "engine/anim/constraints.h"

#include "engine/anim/detail/anim_system.h"
#include "engine/core/game_object.h"
#include "engine/core/transform.h"

namespace engine {

namespace {

void StepConstraint(Behaviour& b, float) {
    auto& c = static_cast<Constraint&>(b);
    // An inactive constraint stays joined but writes nothing, so the object keeps its last pose
    // instead of returning to rest.
    if (c.constraintActive()) c.Evaluate();
}

// World value for a local one, through the parent.
Vector3 WorldPointFromLocal(const Transform* t, Vector3 local) {
    return t->parent() ? t->parent()->TransformPoint(local) : local;
}
Quaternion WorldRotationFromLocal(const Transform* t, Quaternion local) {
    return t->parent() ? t->parent()->rotation() * local : local;
}

}  // namespace

ConstraintSource Constraint::GetSource(int index) const {
    if (index < 0 || index >= sourceCount()) return {};
    return sources_[static_cast<std::size_t>(index)];
}

void Constraint::SetSource(int index, ConstraintSource source) {
    if (index < 0 || index >= sourceCount()) return;
    source.weight = Mathf::Clamp01(source.weight);
    sources_[static_cast<std::size_t>(index)] = std::move(source);
}

int Constraint::AddSource(ConstraintSource source) {
    source.weight = Mathf::Clamp01(source.weight);
    sources_.push_back(std::move(source));
    return sourceCount() - 1;
}

void Constraint::RemoveSource(int index) {
    if (index < 0 || index >= sourceCount()) return;
    // Later sources move down one place, so indices held for them go stale.
    sources_.erase(sources_.begin() + index);
}

void Constraint::RemapReferences(const CloneMap& map) {
    for (auto& s : sources_) map.Remap(s.sourceTransform);
}

void Constraint::OnEnable() { detail::AnimSystem::Join(detail::AnimGroup::Constraints, this, &StepConstraint); }
void Constraint::OnDisable() { detail::AnimSystem::Leave(detail::AnimGroup::Constraints, this); }

void PositionConstraint::Evaluate() {
    Transform* self = transform();
    if (!self) return;
    Vector3 sum;
    float total = 0;
    for (const auto& s : sources_) {
        Transform* t = s.sourceTransform.get();
        if (!t || s.weight <= 0) continue;
        sum += t->position() * s.weight;
        total += s.weight;
    }
    // Rest comes from the stored local value, not the current position, so a partial weight does
    // not creep towards the target frame after frame.
    Vector3 rest = WorldPointFromLocal(self, atRest_);
    // Dividing by the total means the weights need not add up to 1: sources at x = 0 (weight 1)
    // and x = 3 (weight 0.5) give 1.5 / 1.5 = 1.
    Vector3 target = total > 0 ? sum / total + offset_ : rest;
    self->setPosition(Vector3::LerpUnclamped(rest, target, weight_));
}

void RotationConstraint::Evaluate() {
    Transform* self = transform();
    if (!self) return;
    Vector4 sum;
    float total = 0;
    bool first = true;
    Quaternion ref;
    for (const auto& s : sources_) {
        Transform* t = s.sourceTransform.get();
        if (!t || s.weight <= 0) continue;
        Quaternion q = t->rotation();
        if (first) {
            ref = q;
            first = false;
        } else if (Quaternion::Dot(ref, q) < 0) {
            q = {-q.x, -q.y, -q.z, -q.w};
        }
        sum = {sum.x + q.x * s.weight, sum.y + q.y * s.weight, sum.z + q.z * s.weight, sum.w + q.w * s.weight};
        total += s.weight;
    }
    Quaternion rest = WorldRotationFromLocal(self, Quaternion::Euler(atRest_));
    Quaternion target = rest;
    // The weighted sum is not unit length, hence the normalising. The offset multiplies on the
    // right, so it turns about the averaged rotation's own axes.
    if (total > 0) target = Quaternion(sum.x, sum.y, sum.z, sum.w).normalized() * Quaternion::Euler(offset_);
    self->setRotation(Quaternion::Slerp(rest, target, weight_));
}

}  // namespace engine
