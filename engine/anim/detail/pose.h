#pragma once
// Pose accumulation shared by SampleAnimation, the legacy player and the
// animator. Internal.
//
// A PoseBuffer owns the channels (one per animated property of one target)
// that the clips bound through it write. A frame goes:
//   BeginFrame; for each layer: BeginLayer, Accumulate(clip, time, weight)...,
//   EndLayer(layerWeight); Write.
// Within a layer, samples are averaged by weight; a layer moves each channel
// it animates from the value below it (the lower layers, or the target's
// current value) toward that average by layerWeight x the summed weight
// (at most 1). Channels no clip touches this frame are left alone.

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/anim/animation_bindings.h"
#include "engine/anim/detail/clip_track.h"
#include "engine/core/math.h"
#include "engine/core/object.h"

namespace engine {
class AnimationClip;
class GameObject;
class Transform;
}  // namespace engine

namespace engine::detail {

enum class ChannelKind { Position, Rotation, Scale, Active, Float };

struct Channel {
    ChannelKind kind = ChannelKind::Float;
    Transform* transform = nullptr;
    GameObject* object = nullptr;
    FloatBinding binding;
    std::shared_ptr<Liveness> life;
    // Per frame.
    bool touched = false;
    bool inLayer = false;
    int contributions = 0;
    float layerWeight = 0;
    Vector4 value;  // the value below the current layer, then the result
    Vector4 acc;
};

struct BoundTrack {
    int track = 0;
    int channel = 0;
};

struct BoundClip {
    std::weak_ptr<const AnimationClip> clip;
    std::uint64_t version = 0;
    std::vector<BoundTrack> tracks;
};

class PoseBuffer {
public:
    explicit PoseBuffer(GameObject* root = nullptr) : root_(root) {}
    void SetRoot(GameObject* root);
    // Forget every binding (targets moved, clips changed).
    void Clear();

    void BeginFrame();
    void BeginLayer();
    // `clip` must be the one `holder` points at (the binding cache keys on it).
    void Accumulate(const std::shared_ptr<const AnimationClip>& clip, float clipTime, float weight);
    void Accumulate(const AnimationClip& clip, float clipTime, float weight);  // uncached (one-off sampling)
    void EndLayer(float layerWeight);
    void Write();

    std::size_t channelCount() const noexcept { return channels_.size(); }

private:
    const BoundClip& Bind(const std::shared_ptr<const AnimationClip>& clip);
    void BindInto(const AnimationClip& clip, std::vector<BoundTrack>& out);
    int ChannelFor(const ClipTrack& track);
    void Touch(Channel& c, int index);
    void AccumulateTracks(const AnimationClip& clip, const std::vector<BoundTrack>& tracks, float clipTime, float weight);

    GameObject* root_ = nullptr;
    std::vector<Channel> channels_;
    std::unordered_map<std::string, int> channelIndex_;
    std::unordered_map<const AnimationClip*, BoundClip> bound_;
    std::vector<int> frameTouched_;
    std::vector<int> layerTouched_;
    std::vector<BoundTrack> scratch_;
};

// Events with unwrapped play times in (from, to] ([from, to] when
// `includeFrom`), in time order; a looping clip repeats its events every
// length seconds.
struct FiredEvent {
    std::shared_ptr<const AnimationClip> clip;
    std::size_t index;
    double at;
};
void CollectEvents(const std::shared_ptr<const AnimationClip>& clip, double from, double to, bool includeFrom, bool loop,
                   std::vector<FiredEvent>& out);
// Delivers collected events to `target`'s components, in the order given.
void DispatchEvents(GameObject* target, const Ref<GameObject>& life, std::vector<FiredEvent>& events);

}  // namespace engine::detail
