#pragma once
// IKController: on every 3D role, overrides the neck and spine rotation in
// the animator's IK pass for face capture. The registry adds it disabled
// (or reuses the template's); face capture enables it and writes both
// rotations. It needs a humanoid avatar on the role's animator with the
// neck and spine mapped. Owned by the role object. Main thread only.

#include "engine/anim/animator.h"
#include "engine/core/math.h"
#include "engine/core/mono_behaviour.h"

namespace animation {

class IKController : public engine::MonoBehaviour, public engine::AnimatorIKReceiver {
    ENGINE_COMPONENT(IKController)

public:
    IKController() = default;
    IKController(const IKController& other)
        : engine::MonoBehaviour(other), quaternion(other.quaternion), quaternion_spine(other.quaternion_spine) {}

    // The engine animator of the object, taken when the component starts.
    engine::Ref<engine::Animator> animator;
    static constexpr float kNeckRestRoll = -20.f, kSpineRestRoll = 15.f;
    // Local rotations written in each IK pass: the humanoid neck and spine.
    engine::Quaternion quaternion = engine::Quaternion::Euler({0, 0, kNeckRestRoll});
    engine::Quaternion quaternion_spine = engine::Quaternion::Euler({0, 0, kSpineRestRoll});

    // What face capture writes into `quaternion` or `quaternion_spine`: the
    // x, y and z of `current` (the bone's rotation) eased by `t` toward the
    // estimate's scaled turn, the roll measured back from the rest roll.
    static engine::Quaternion FollowTarget(const engine::Quaternion& current, float x, float y, float z, float t,
                                           float restRoll) {
        using engine::Mathf::Lerp;
        return engine::Quaternion::Euler(Lerp(current.x, x, t), Lerp(current.y, y, t), restRoll - Lerp(current.z, z, t));
    }

    void Start() override;
    void OnAnimatorIK(int layerIndex) override;
};

}  // namespace animation
