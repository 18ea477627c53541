#pragma once
// ZKBodyAnimationPlayer: plays body clips onto a role's skeleton.
//
// Bones are found by name in a map built once at creation over the role's
// object and every transform below it (inactive ones too), depth-first in
// child order, a later transform of a name replacing an earlier one. Entries
// of "%ROOT" move the role's object itself: each frame by the change of the
// root curves since the frame before, turned back by the rotation cached then,
// moved along the object's own axes without its scale. Bones keep their last
// pose when a clip completes or stops. Main thread only.

#include <string>
#include <unordered_map>
#include <vector>

#include "animation/sdk/zk_animation_player.h"
#include "engine/core/object.h"
#include "engine/core/transform.h"

namespace ZK::Animation::Player {

class ZKBodyAnimationPlayer final : public ZKAnimationPlayerBase<ZKBodyAnimationClip> {
public:
    explicit ZKBodyAnimationPlayer(engine::GameObject* role);

protected:
    void ApplyAnimation() override;
    void OnPlayLoop() override { ResetCache(); }
    void OnPlayCompleted() override { ResetCache(); }

private:
    using AnimData = ZKBodyAnimationClip::AnimData;
    using AnimType = ZKBodyAnimationClip::AnimType;

    // Per bone of the current clip: its transform and its entries in the
    // previous clip, resolved once per clip pair instead of once per frame.
    struct BoneLink {
        engine::Ref<engine::Transform> transform;
        const std::vector<AnimData>* previous = nullptr;
        bool isRoot = false;
    };

    void ResetCache();
    void RefreshLinks();
    void ApplyAnimData(BoneLink& link, const AnimData& data, std::optional<float> weight);
    const AnimData* FindPrevAnimCurves(const BoneLink& link, AnimType type) const;

    engine::Ref<engine::Transform> root_;
    std::unordered_map<std::string, engine::Ref<engine::Transform>> skeletonDic_;

    std::vector<BoneLink> links_;
    // Held so that a linked clip's address cannot be reused by another clip.
    std::shared_ptr<ZKBodyAnimationClip> linkedClip_;
    std::shared_ptr<ZKBodyAnimationClip> linkedPrevious_;
    std::size_t linkedBoneCount_ = 0;
    std::size_t linkedPreviousBoneCount_ = 0;
};

}  // namespace ZK::Animation::Player
