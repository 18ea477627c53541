/*
 * Evaluates each curve of the current face clip, mixes in the previous clip's curve of the same
 * index during a fade, and writes the weight to the collected meshes.
 */
#include "animation/sdk/zk_face_animation_player.h"

#include "engine/core/game_object.h"

namespace ZK::Animation::Player {

ZKFaceAnimationPlayer::ZKFaceAnimationPlayer(engine::GameObject* role) {
    if (!role) return;
    for (engine::SkinnedMeshRenderer* r : role->GetComponentsInChildren<engine::SkinnedMeshRenderer>(true))
        if (r->sharedMesh() && r->blendShapeCount() > 0) renderers_.emplace_back(r);
}

void ZKFaceAnimationPlayer::ApplyAnimation() {
    const ZKFaceAnimationClip* clip = curInfo_->clip.get();
    if (!clip) return;
    const float t = curInfo_->timer;
    const ZKFaceAnimationClip* previous = prevInfo_ ? prevInfo_->clip.get() : nullptr;
    // The fade length comes from the previous clip's info but is measured on the current clip's
    // timer. Requiring it to be above zero also protects the division below.
    const bool fading = previous && prevInfo_->fadeDuration > 0 && t < prevInfo_->fadeDuration;
    const float b = fading ? t / prevInfo_->fadeDuration : 1.f;
    for (int i = 0; i < clip->Count(); ++i) {
        float weight = (*clip)[i]->Evaluate(t);
        // With a fade of 0.5 and t = 0.125, b is 0.25, so a current 80 and a previous 40 give 20 +
        // 30 = 50. Curves the previous clip lacks take their full weight at once.
        if (fading && previous->Count() > i) weight = weight * b + (*previous)[i]->Evaluate(prevInfo_->timer) * (1 - b);
        ApplyBlendShape(i, weight);
    }
}

void ZKFaceAnimationPlayer::ApplyBlendShape(int index, float weight) {
    for (auto& ref : renderers_) {
        engine::SkinnedMeshRenderer* r = ref.get();
        // Unchanged weights are not written, so an unchanged face is not deformed again.
        if (r && r->blendShapeCount() > index && r->GetBlendShapeWeight(index) != weight)
            r->SetBlendShapeWeight(index, weight);
    }
}

void ZKFaceAnimationPlayer::OnPlayCompleted() {
    for (auto& ref : renderers_)
        if (engine::SkinnedMeshRenderer* r = ref.get())
            for (int i = 0; i < r->blendShapeCount(); ++i)
                if (r->GetBlendShapeWeight(i) != 0) r->SetBlendShapeWeight(i, 0);
}

}  // namespace ZK::Animation::Player
