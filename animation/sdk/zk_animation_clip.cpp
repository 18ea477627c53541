/*
 * Holds the curves of body and face clips and answers lookups by bone or index, durations and
 * looping. A body clip keeps its bones in a list and finds them through a map from name to list
 * position, so the two must grow together. Without a positive stored duration, body and face clips
 * take it from the last key of one chosen curve. A group derives its duration and looping from its
 * members, and the sampling helpers evaluate a set of curves at one time.
 */
#include "animation/sdk/zk_animation_clip.h"

namespace ZK::Animation {

void ZKBodyAnimationClip::Add(const std::string& boneName, AnimData data) {
    if (boneName.empty()) return;
    // The current list size is the position the new bone is about to get, so the push below must
    // follow before anything else changes the list. A known name keeps its position: a second Add
    // for the first bone appends to the entries at 0.
    auto [it, added] = index_.try_emplace(boneName, order_.size());
    if (added) order_.push_back({boneName, {}});
    order_[it->second].entries.push_back(std::move(data));
}

std::optional<std::vector<ZKBodyAnimationClip::AnimData>> ZKBodyAnimationClip::operator[](
    const std::string& boneName) const {
    if (auto* entries = Find(boneName)) return *entries;
    return std::nullopt;
}

// The pointer leads into order_, so adding a new bone may move the storage and leave it dangling.
const std::vector<ZKBodyAnimationClip::AnimData>* ZKBodyAnimationClip::Find(std::string_view boneName) const {
    auto it = index_.find(std::string(boneName));
    return it == index_.end() ? nullptr : &order_[it->second].entries;
}

void ZKBodyAnimationClip::ForEach(
    const std::function<void(const std::string&, const std::vector<AnimData>&)>& action) const {
    if (!action) return;
    for (const Bone& b : order_) action(b.name, b.entries);
}

float ZKBodyAnimationClip::Duration() const { return duration_ > 0 ? duration_ : CaculateDurationFromCurve(); }

const engine::AnimationCurve* ZKBodyAnimationClip::FindFirstPositionCurve() const {
    for (const Bone& b : order_)
        for (const AnimData& d : b.entries)
            if (d.animType == AnimType::Position && !d.curves.empty()) return &d.curves.front();
    return nullptr;
}

float ZKBodyAnimationClip::CaculateDurationFromCurve() const {
    const engine::AnimationCurve* c = FindFirstPositionCurve();
    return c && c->length() > 0 ? c->lastTime() : 0.f;
}

const engine::AnimationCurve* ZKFaceAnimationClip::operator[](int index) const {
    if (index < 0 || index >= Count()) return nullptr;
    return &curves_[static_cast<std::size_t>(index)];
}

void ZKFaceAnimationClip::ForeEach(const std::function<void(int, const engine::AnimationCurve&)>& action) const {
    if (!action) return;
    for (int i = 0; i < Count(); ++i) action(i, curves_[static_cast<std::size_t>(i)]);
}

float ZKFaceAnimationClip::Duration() const { return duration_ > 0 ? duration_ : CaculateDurationFromCurve(); }

float ZKFaceAnimationClip::CaculateDurationFromCurve() const {
    if (curves_.empty() || curves_.front().length() == 0) return 0.f;
    return curves_.front().lastTime();
}

ZKAnimationClipGroup::ZKAnimationClipGroup(std::vector<std::shared_ptr<IZKAnimationClip>> clips) {
    for (auto& c : clips)
        if (c) group_.push_back(std::move(c));
    UpdateDuration();
}

std::shared_ptr<ZKAnimationClipGroup> ZKAnimationClipGroup::Create(std::vector<std::shared_ptr<IZKAnimationClip>> clips) {
    return std::make_shared<ZKAnimationClipGroup>(std::move(clips));
}

void ZKAnimationClipGroup::ForEach(const std::function<void(const std::shared_ptr<IZKAnimationClip>&)>& action) const {
    if (!action) return;
    for (auto& c : group_) action(c);
}

// Looping members are skipped: a 2 s body clip that does not loop and a 3 s looping face clip give
// 2, and a group of looping clips gives 0. The result is stored, so a member changed later needs
// another call here, while GetLoop sees the change at once.
void ZKAnimationClipGroup::UpdateDuration() {
    duration_ = 0;
    for (auto& c : group_)
        if (!c->Loop() && c->Duration() > duration_) duration_ = c->Duration();
}

bool ZKAnimationClipGroup::GetLoop() const {
    for (auto& c : group_)
        if (!c->Loop()) return false;
    return true;
}

bool ZKAnimationClipExtends::TrySampleVector3(const std::vector<engine::AnimationCurve>* curves, float time,
                                              engine::Vector3& out) {
    // Written before the check, so a failed call overwrites the caller's value as well.
    out = engine::Vector3::zero();
    if (!curves || curves->size() != 3) return false;
    out = {(*curves)[0].Evaluate(time), (*curves)[1].Evaluate(time), (*curves)[2].Evaluate(time)};
    return true;
}

bool ZKAnimationClipExtends::TrySampleQuaternion(const std::vector<engine::AnimationCurve>* curves, float time,
                                                 engine::Quaternion& out) {
    out = engine::Quaternion::identity();
    if (!curves || curves->size() != 4) return false;
    out = {(*curves)[0].Evaluate(time), (*curves)[1].Evaluate(time), (*curves)[2].Evaluate(time),
           (*curves)[3].Evaluate(time)};
    return true;
}

}  // namespace ZK::Animation
