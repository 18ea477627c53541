#pragma once
// Animation: the legacy clip player. Holds clips by name, each with its own
// playback state, and poses its object's hierarchy from the playing ones.
//
// Owned by its GameObject. Steps once a frame in the Animation hook (before
// the animators, so an animator wins a property both drive), only while it
// runs (enabled, object active). Paths in its clips start at its own object.
// Weights of the playing states are averaged; their sum below 1 leaves the
// rest of the current pose. Events of a state fire when its time crosses
// them, after the frame's pose is written. Main thread only.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/anim/animation_clip.h"
#include "engine/anim/detail/pose.h"
#include "engine/core/component.h"

namespace engine {

class Animation;

// The playback of one named clip of an Animation. Owned by it; valid until
// its clip is removed or the Animation dies.
class AnimationState {
public:
    const std::string& name() const noexcept { return name_; }
    const std::shared_ptr<AnimationClip>& clip() const noexcept { return clip_; }
    // Seconds since the state started; keeps growing past the length when looping.
    float time() const noexcept { return static_cast<float>(time_); }
    void setTime(float seconds);
    float normalizedTime() const noexcept;
    void setNormalizedTime(float t);
    float speed() const noexcept { return speed_; }
    void setSpeed(float speed) noexcept { speed_ = speed; }
    // 0..1; the player's own fades change it.
    float weight() const noexcept { return weight_; }
    void setWeight(float weight) noexcept { weight_ = weight; }
    float length() const noexcept { return clip_ ? clip_->length() : 0.f; }
    // Default uses the clip's wrap mode.
    WrapMode wrapMode() const noexcept { return wrapMode_; }
    void setWrapMode(WrapMode mode) noexcept { wrapMode_ = mode; }
    // Playing. Enabling a state by hand plays it alongside the others.
    bool enabled() const noexcept { return enabled_; }
    void setEnabled(bool enabled);

private:
    friend class Animation;
    WrapMode EffectiveWrap() const noexcept;

    std::string name_;
    std::shared_ptr<AnimationClip> clip_;
    double time_ = 0;
    float speed_ = 1;
    float weight_ = 1;
    WrapMode wrapMode_ = WrapMode::Default;
    bool enabled_ = false;
    bool fresh_ = true;      // the next step includes events at the start time
    float fadeTarget_ = 1;   // weight a cross-fade moves toward
    float fadeRate_ = 0;     // weight per second; 0: no fade running
    bool stopAtZero_ = false;
};

class Animation final : public Behaviour {
    ENGINE_COMPONENT(Animation)

public:
    Animation() = default;
    // Copies the clips and settings; playback starts afresh.
    Animation(const Animation& other);
    ~Animation() override;

    // The default clip, played by Play() and on Start when playAutomatically.
    const std::shared_ptr<AnimationClip>& clip() const noexcept { return clip_; }
    void setClip(std::shared_ptr<AnimationClip> clip) { clip_ = std::move(clip); }
    bool playAutomatically() const noexcept { return playAutomatically_; }
    void setPlayAutomatically(bool on) noexcept { playAutomatically_ = on; }
    // Applied to states whose own wrap mode is Default.
    WrapMode wrapMode() const noexcept { return wrapMode_; }
    void setWrapMode(WrapMode mode) noexcept { wrapMode_ = mode; }

    // Adds `clip` under `name`, replacing a clip of that name (its state
    // starts afresh). Null clip: logged, nothing added.
    void AddClip(std::shared_ptr<AnimationClip> clip, std::string name);
    void AddClip(std::shared_ptr<AnimationClip> clip) {
        std::string n = clip ? clip->name() : std::string();
        AddClip(std::move(clip), std::move(n));
    }
    void RemoveClip(std::string_view name);
    void RemoveClip(const AnimationClip* clip);  // every state of that clip
    std::shared_ptr<AnimationClip> GetClip(std::string_view name) const;
    int GetClipCount() const noexcept { return static_cast<int>(states_.size()); }
    AnimationState* GetState(std::string_view name) const;
    AnimationState* operator[](std::string_view name) const { return GetState(name); }
    // States in the order their clips were added.
    std::vector<AnimationState*> states() const;

    // Plays the default clip (its state is added under the clip's name when
    // missing). False when there is none.
    bool Play();
    // Stops every other state at once; a state already playing goes on from
    // where it is, a stopped one starts from 0. False (logged) when no clip
    // has that name.
    bool Play(std::string_view name);
    // Fades `name` in over `fadeLength` seconds and the others out (they stop
    // when their weight reaches 0).
    bool CrossFade(std::string_view name, float fadeLength = 0.3f);
    // Stopped states rewind to 0; the pose stays as it is.
    void Stop();
    void Stop(std::string_view name);
    void Rewind();
    void Rewind(std::string_view name);
    bool IsPlaying(std::string_view name) const;
    bool isPlaying() const;

    // Advances the playing states by `deltaTime` seconds, writes the pose and
    // fires crossed events. The frame hook calls it with the frame's delta.
    void Evaluate(float deltaTime);
    // Poses the hierarchy from the playing states at their current times.
    void Sample();

    void Start() override;
    void OnEnable() override;
    void OnDisable() override;

private:
    AnimationState* StateFor(const std::shared_ptr<AnimationClip>& clip, const std::string& name);
    void StopState(AnimationState& s);
    void WritePose();

    std::shared_ptr<AnimationClip> clip_;
    bool playAutomatically_ = true;
    WrapMode wrapMode_ = WrapMode::Default;
    std::vector<std::unique_ptr<AnimationState>> states_;
    detail::PoseBuffer pose_;
    std::vector<detail::FiredEvent> pendingEvents_;
};

}  // namespace engine
