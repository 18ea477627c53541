/*
 * Samples the current body clip and writes the result to named bones or, for root entries, turns
 * it into movement of the role itself. ApplyAnimation first brings links_ into step with the
 * current and previous clips, then passes each entry to ApplyAnimData. Bones receive absolute
 * local poses, while the root receives differences from cached samples, so the caches must advance
 * with the sampling and restart when a clip loops or completes.
 */
#include "animation/sdk/zk_body_animation_player.h"

#include <functional>

#include "engine/core/game_object.h"

namespace ZK::Animation::Player {

namespace {

void CollectTransforms(engine::Transform* t, std::unordered_map<std::string, engine::Ref<engine::Transform>>& out) {
    out[t->gameObject()->name()] = engine::Ref<engine::Transform>(t);
    for (engine::Transform* child : t->children()) CollectTransforms(child, out);
}

}  // namespace

ZKBodyAnimationPlayer::ZKBodyAnimationPlayer(engine::GameObject* role) {
    if (!role) return;
    root_ = engine::Ref<engine::Transform>(role->transform());
    CollectTransforms(role->transform(), skeletonDic_);
}

void ZKBodyAnimationPlayer::ResetCache() {
    if (!curInfo_) return;
    curInfo_->rootMotionPositionCache = engine::Vector3::zero();
    curInfo_->rootMotionRotationCache = engine::Quaternion::identity();
}

// Needs a current clip that is not null, which ApplyAnimation checks first. The bone counts are
// compared as well as the pointers, so a clip that gains or loses bones in place is linked again.
void ZKBodyAnimationPlayer::RefreshLinks() {
    const std::shared_ptr<ZKBodyAnimationClip>& clip = curInfo_->clip;
    std::shared_ptr<ZKBodyAnimationClip> previous = prevInfo_ ? prevInfo_->clip : nullptr;
    const std::size_t count = clip->BoneCount();
    const std::size_t previousCount = previous ? previous->BoneCount() : 0;
    if (clip == linkedClip_ && previous == linkedPrevious_ && count == linkedBoneCount_ &&
        previousCount == linkedPreviousBoneCount_)
        return;
    // When only the previous clip changed, the transforms found by name stay valid and just the
    // blend sources are looked up again.
    const bool sameClip = clip == linkedClip_ && count == linkedBoneCount_;
    links_.resize(count);
    for (std::size_t i = 0; i < count; ++i) {
        const std::string& name = clip->BoneName(i);
        BoneLink& link = links_[i];
        if (!sameClip) {
            link.isRoot = name == ZKBodyAnimationClip::ROOT_NAME;
            auto it = skeletonDic_.find(name);
            link.transform = it == skeletonDic_.end() ? engine::Ref<engine::Transform>() : it->second;
        }
        link.previous = previous ? previous->Find(name) : nullptr;
    }
    linkedClip_ = clip;
    linkedPrevious_ = std::move(previous);
    linkedBoneCount_ = count;
    linkedPreviousBoneCount_ = previousCount;
}

// Null means there is nothing to blend from, and the current sample then applies at full strength.
// The kinds must match exactly, so a Rotation entry does not blend with an Euler one.
const ZKBodyAnimationPlayer::AnimData* ZKBodyAnimationPlayer::FindPrevAnimCurves(const BoneLink& link,
                                                                               AnimType type) const {
    if (!link.previous) return nullptr;
    for (const AnimData& d : *link.previous)
        if (d.animType == type) return &d;
    return nullptr;
}

void ZKBodyAnimationPlayer::ApplyAnimation() {
    const ZKBodyAnimationClip* clip = curInfo_->clip.get();
    if (!clip) return;
    RefreshLinks();
    const std::optional<float> w = FadeWeight();
    for (std::size_t i = 0; i < links_.size(); ++i)
        for (const AnimData& data : clip->BoneEntries(i)) ApplyAnimData(links_[i], data, w);
}

void ZKBodyAnimationPlayer::ApplyAnimData(BoneLink& link, const AnimData& data, std::optional<float> w) {
    using engine::Quaternion;
    using engine::Vector3;
    const float t = curInfo_->timer;
    // The blend source: the same kind of entry of the same bone in the previous clip.
    const AnimData* source = w && prevInfo_ ? FindPrevAnimCurves(link, data.animType) : nullptr;
    const float pt = prevInfo_ ? prevInfo_->timer : 0.f;

    if (data.animType == AnimType::Position) {
        Vector3 p;
        if (!ZKAnimationClipExtends::TrySampleVector3(&data.curves, t, p)) return;
        Vector3 pp;
        const bool blend = source && ZKAnimationClipExtends::TrySampleVector3(&source->curves, pt, pp);
        if (link.isRoot) {
            engine::Transform* root = root_.get();
            // Uses both caches before they are overwritten. With a cached position of z = 1, a
            // sample of z = 1.5 and a cached half turn about y, the step of 0.5 becomes -0.5 along
            // the role's own z.
            Vector3 delta = Quaternion::Inverse(curInfo_->rootMotionRotationCache) * (p - curInfo_->rootMotionPositionCache);
            curInfo_->rootMotionPositionCache = p;
            if (blend) {
                const Vector3 previousDelta =
                    Quaternion::Inverse(prevInfo_->rootMotionRotationCache) * (pp - prevInfo_->rootMotionPositionCache);
                // The previous clip's cache moves on too, so its next delta covers one step and
                // not the whole fade so far.
                prevInfo_->rootMotionPositionCache = pp;
                delta = Vector3::Slerp(previousDelta, delta, *w);
            }
            if (root) root->Translate(delta, engine::Space::Self);
            return;
        }
        if (blend) p = Vector3::Slerp(pp, p, *w);
        if (engine::Transform* bone = link.transform.get()) bone->setLocalPosition(p);
        return;
    }

    // Rotation and Euler entries: both end as a quaternion.
    auto sample = [](const AnimData& d, float time, Quaternion& q) {
        if (d.animType == AnimType::Rotation) return ZKAnimationClipExtends::TrySampleQuaternion(&d.curves, time, q);
        Vector3 e;
        if (!ZKAnimationClipExtends::TrySampleVector3(&d.curves, time, e)) return false;
        q = Quaternion::Euler(e);
        return true;
    };
    Quaternion q;
    if (!sample(data, t, q)) return;
    Quaternion pq;
    const bool blend = source && sample(*source, pt, pq);
    if (link.isRoot) {
        engine::Transform* root = root_.get();
        // Only the change is applied, which keeps the heading the role already had: a cached yaw
        // of 10 degrees and a sample of 15 turn a role facing 90 to 95.
        Quaternion delta = q * Quaternion::Inverse(curInfo_->rootMotionRotationCache);
        curInfo_->rootMotionRotationCache = q;
        if (blend) {
            const Quaternion previousDelta = pq * Quaternion::Inverse(prevInfo_->rootMotionRotationCache);
            prevInfo_->rootMotionRotationCache = pq;
            delta = Quaternion::Slerp(previousDelta, delta, *w);
        }
        if (root) root->setLocalRotation(root->localRotation() * delta);
        return;
    }
    // The weight runs from the previous pose at 0 to the current one at 1.
    if (blend) q = Quaternion::Slerp(pq, q, *w);
    if (engine::Transform* bone = link.transform.get()) bone->setLocalRotation(q);
}

}  // namespace ZK::Animation::Player
