#pragma once
// ZKFaceAnimationPlayer: plays face clips onto the blendshapes of a role.
//
// The meshes are collected once at creation: every skinned mesh below the
// role's object (inactive ones too, in child order) whose mesh has at least
// one blendshape. Curve i sets blendshape i on every collected mesh that has
// one, in the engine's weight unit. A clip that ends or is stopped sets every
// blendshape of those meshes to 0. Main thread only.

#include <vector>

#include "animation/sdk/zk_animation_player.h"
#include "engine/core/object.h"
#include "engine/gfx/renderer.h"

namespace ZK::Animation::Player {

class ZKFaceAnimationPlayer final : public ZKAnimationPlayerBase<ZKFaceAnimationClip> {
public:
    explicit ZKFaceAnimationPlayer(engine::GameObject* role);

    std::size_t rendererCount() const noexcept { return renderers_.size(); }

protected:
    void ApplyAnimation() override;
    void OnPlayCompleted() override;

private:
    void ApplyBlendShape(int index, float weight);

    std::vector<engine::Ref<engine::SkinnedMeshRenderer>> renderers_;
};

}  // namespace ZK::Animation::Player
