/*
 * Turns the stored neck and spine rotations into bone overrides during the IK pass; the pass does
 * nothing while no animator has been found.
 */
#include "animation/ik_controller.h"

#include "engine/core/game_object.h"

namespace animation {

void IKController::Start() { animator = gameObject()->GetComponent<engine::Animator>(); }

void IKController::OnAnimatorIK(int layerIndex) {
    (void)layerIndex;
    if (!animator) return;
    animator->SetBoneLocalRotation(engine::HumanBodyBones::Neck, quaternion);
    animator->SetBoneLocalRotation(engine::HumanBodyBones::Spine, quaternion_spine);
}

}  // namespace animation
