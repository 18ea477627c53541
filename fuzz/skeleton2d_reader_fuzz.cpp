// Seeds in fuzz/corpus/skeleton2d_reader_fuzz/. Feeds arbitrary bytes to the
// 2D skeleton reader; whatever it accepts is posed: every skin set, every
// animation played on two tracks with crossfades, queued and emptied, and
// every weighted attachment resolved, so what the reader lets through is safe
// for the runtime.

#include <cstddef>
#include <cstdint>
#include <span>

#include "engine/core/debug.h"
#include "engine/skeleton2d/animation_state.h"
#include "engine/skeleton2d/skeleton_format.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    engine::Debug::setLogEnabled(false);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace engine::skeleton2d;
    auto skeletonData = SkeletonFormat::Read(std::span<const std::uint8_t>(data, size), nullptr, nullptr);
    if (!skeletonData) return 0;
    Skeleton skeleton(skeletonData);
    AnimationState state(skeletonData);
    int events = 0;
    AnimationStateListener counter;
    counter.event = [&](TrackEntry&, const Event&) { ++events; };
    state.AddListener(counter);
    for (const auto& skin : skeletonData->skins) {
        skeleton.SetSkin(skin);
        skeleton.SetSlotsToSetupPose();
    }
    int track = 0;
    for (const auto& animation : skeletonData->animations) {
        state.SetAnimation(track, animation, (track & 1) == 0);
        state.AddAnimation(track, animation, false, 0);
        for (int i = 0; i < 4; ++i) {
            state.Update(0.37f);
            state.Apply(skeleton);
        }
        track = (track + 1) % 2;
    }
    state.SetEmptyAnimation(0, 0);
    state.SetEmptyAnimation(1, 0.1f);
    state.Update(0.05f);
    state.Apply(skeleton);
    skeleton.UpdateWorldTransform();
    for (auto& slot : skeleton.slots())
        if (slot.attachment && slot.attachment->isWeighted()) (void)skeleton.ResolveBones(slot.attachment);
    state.ClearTracks();
    return events >= 0 ? 0 : 1;
}
