#pragma once
// Position and rotation constraints: an object follows the weighted average
// of its sources' world positions or rotations.
//
// Owned by their GameObject; step once a frame in the Constraints hook
// (after animation and IK, before LateUpdate) while they run and
// constraintActive is set. Sources are kept in order; a source whose
// transform is gone counts as weight 0. With no usable source the object
// goes back to its rest value. `weight` (0..1) blends from the rest value to
// the constrained one. Main thread only.

#include <vector>

#include "engine/core/component.h"
#include "engine/core/math.h"

namespace engine {

class Transform;

struct ConstraintSource {
    Ref<Transform> sourceTransform;
    float weight = 1.f;  // 0..1
};

// Sources, weight and active flag shared by both constraints.
class Constraint : public Behaviour {
public:
    bool constraintActive() const noexcept { return active_; }
    void setConstraintActive(bool active) noexcept { active_ = active; }
    float weight() const noexcept { return weight_; }
    void setWeight(float weight) noexcept { weight_ = Mathf::Clamp01(weight); }

    int sourceCount() const noexcept { return static_cast<int>(sources_.size()); }
    // Out of range: an empty source.
    ConstraintSource GetSource(int index) const;
    void SetSource(int index, ConstraintSource source);  // out of range: nothing
    int AddSource(ConstraintSource source);              // its index
    void RemoveSource(int index);
    void GetSources(std::vector<ConstraintSource>& out) const { out = sources_; }
    const std::vector<ConstraintSource>& sources() const noexcept { return sources_; }
    void SetSources(std::vector<ConstraintSource> sources) { sources_ = std::move(sources); }

    // Applies the constraint now (the frame hook calls it).
    virtual void Evaluate() = 0;

    void RemapReferences(const CloneMap& map) override;
    void OnEnable() override;
    void OnDisable() override;

protected:
    Constraint() = default;
    Constraint(const Constraint& other) = default;

    std::vector<ConstraintSource> sources_;
    bool active_ = false;
    float weight_ = 1.f;
};

class PositionConstraint final : public Constraint {
    ENGINE_COMPONENT(PositionConstraint)

public:
    PositionConstraint() = default;
    PositionConstraint(const PositionConstraint& other) = default;

    // Local position used with no source (and blended from by weight).
    Vector3 translationAtRest() const noexcept { return atRest_; }
    void setTranslationAtRest(Vector3 v) noexcept { atRest_ = v; }
    // Added to the averaged source position, in world space.
    Vector3 translationOffset() const noexcept { return offset_; }
    void setTranslationOffset(Vector3 v) noexcept { offset_ = v; }

    void Evaluate() override;

private:
    Vector3 atRest_;
    Vector3 offset_;
};

class RotationConstraint final : public Constraint {
    ENGINE_COMPONENT(RotationConstraint)

public:
    RotationConstraint() = default;
    RotationConstraint(const RotationConstraint& other) = default;

    // Local Euler angles (degrees) used with no source.
    Vector3 rotationAtRest() const noexcept { return atRest_; }
    void setRotationAtRest(Vector3 degrees) noexcept { atRest_ = degrees; }
    // Applied after the averaged source rotation (degrees).
    Vector3 rotationOffset() const noexcept { return offset_; }
    void setRotationOffset(Vector3 degrees) noexcept { offset_ = degrees; }

    void Evaluate() override;

private:
    Vector3 atRest_;
    Vector3 offset_;
};

}  // namespace engine
