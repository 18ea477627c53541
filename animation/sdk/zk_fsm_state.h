#pragma once
// The states of a ZKAnimator: each knows its outgoing transitions (by trigger
// text, by an integer or float condition, and one end transition, each naming
// its target state by text and carrying a fade in seconds) and what it does
// on entry, once per frame while current, and on exit.
//
// - ZKAnimFSMState plays its clip on the animator's shared players and tells
//   the animator (SetEnd) once its clip time is over, every frame after that
//   while it stays current.
// - ZKAudioAnimFSMState also plays a sound on the role's audio source.
// - ZKAnyState only holds transitions that apply whatever state is current.
// States are shared (std::shared_ptr) by the animator and the command layer;
// they hold the animator and the role as weak handles. Main thread only.

#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "animation/sdk/zk_animation_clip.h"
#include "animation/sdk/zk_animation_player.h"
#include "engine/core/object.h"

namespace engine {
class AudioClip;
class AudioSource;
class GameObject;
}  // namespace engine

namespace ZK::Animation {

class ZKAnimator;

// Flags; Greater | Equal means "at least".
enum class CompareValueType : std::int32_t { Equal = 1, NotEqual = 2, Greater = 4, Less = 8 };
constexpr CompareValueType operator|(CompareValueType a, CompareValueType b) {
    return static_cast<CompareValueType>(static_cast<std::int32_t>(a) | static_cast<std::int32_t>(b));
}
constexpr bool HasFlag(CompareValueType set, CompareValueType flag) {
    return (static_cast<std::int32_t>(set) & static_cast<std::int32_t>(flag)) != 0;
}

class IZKFSMState {
public:
    virtual ~IZKFSMState() = default;
    // keys: the first, when present, is the fade duration in seconds; none means 0.
    virtual void OnEnter(std::span<const float> keys) = 0;
    virtual void OnStay() = 0;
    virtual void OnExit() = 0;
    virtual void AddIntCondition(const std::string& targetStateName, std::int32_t value, CompareValueType compare,
                                 float fadeDuration) = 0;
    virtual void AddFloatCondition(const std::string& targetStateName, float value, CompareValueType compare,
                                   float fadeDuration) = 0;
    virtual void AddTrigger(const std::string& targetStateName, const std::string& trigger, float fadeDuration) = 0;
    virtual void AddEndState(const std::string& targetStateName, float fadeDuration) = 0;
    // Each sets its outputs to "" and 0 first.
    virtual bool TryGetTarget(std::int32_t value, std::string& targetStateName, float& fadeDuration) const = 0;
    virtual bool TryGetTarget(float value, std::string& targetStateName, float& fadeDuration) const = 0;
    virtual bool TryGetTarget(const std::string& trigger, std::string& targetStateName, float& fadeDuration) const = 0;
    virtual bool TryGetEndState(std::string& targetStateName, float& fadeDuration) const = 0;
    virtual void ClearCondition(const std::string& targetStateName) = 0;
};

class IZKAnimClipReplacer {
public:
    virtual ~IZKAnimClipReplacer() = default;
    virtual void ReplaceAnimationClip(std::shared_ptr<IZKAnimationClip> clip) = 0;
};

class IZKAudioClipReplacer {
public:
    virtual ~IZKAudioClipReplacer() = default;
    virtual void ReplaceAudioClip(std::shared_ptr<engine::AudioClip> clip) = 0;
};

}  // namespace ZK::Animation

namespace ZK::Animation::FSM {

// At namespace scope: clang 14 cannot generate code for member reads of
// this template when it is nested in the class.
template <class V>
struct FSMTransitionInfo {
    V value;
    float fadeDuration = 0;
};

class ZKAnimFSMStateBase : public IZKFSMState {
public:
    template <class V>
    using TransitionInfo = FSMTransitionInfo<V>;
    template <class V>
    struct CompareStateContainer {
        V value;
        CompareValueType type;
        std::string state;
    };

    // Equal records may stand side by side; the last match wins.
    void AddIntCondition(const std::string& targetStateName, std::int32_t value, CompareValueType compare,
                         float fadeDuration) override;
    void AddFloatCondition(const std::string& targetStateName, float value, CompareValueType compare,
                           float fadeDuration) override;
    // Replaces the trigger's earlier entry.
    void AddTrigger(const std::string& targetStateName, const std::string& trigger, float fadeDuration) override;
    // Replaces the earlier end transition.
    void AddEndState(const std::string& targetStateName, float fadeDuration) override;
    bool TryGetTarget(std::int32_t value, std::string& targetStateName, float& fadeDuration) const override;
    bool TryGetTarget(float value, std::string& targetStateName, float& fadeDuration) const override;
    bool TryGetTarget(const std::string& trigger, std::string& targetStateName, float& fadeDuration) const override;
    bool TryGetEndState(std::string& targetStateName, float& fadeDuration) const override;
    // Drops every transition (trigger, int, float, end) leading to the name.
    void ClearCondition(const std::string& targetStateName) override;

private:
    std::map<std::string, TransitionInfo<std::string>> dicTriggerTransition_;
    std::vector<TransitionInfo<CompareStateContainer<std::int32_t>>> listIntTransition_;
    std::vector<TransitionInfo<CompareStateContainer<float>>> listFloatTransition_;
    std::optional<TransitionInfo<std::string>> endState_;
};

class ZKAnimFSMState : public ZKAnimFSMStateBase, public IZKAnimClipReplacer {
public:
    ZKAnimFSMState(engine::GameObject* root, std::shared_ptr<IZKAnimationClip> clip,
                   std::shared_ptr<Player::PlayerList> players, ZKAnimator* animator);

    // Resets the timer, hands the clip to the matching players, then starts
    // every player of the list (one without a ready clip stops, so entering a
    // body-only state stops the face player).
    void OnEnter(std::span<const float> keys) override;
    // A clip that ends: the timer advances at state speed and the animator's
    // SetEnd runs once it reaches the duration, every frame from then on.
    void OnStay() override;
    void OnExit() override { timer_ = 0; }
    // Players already playing the old clip go on with it until the next entry;
    // the end time follows the new duration at once.
    void ReplaceAnimationClip(std::shared_ptr<IZKAnimationClip> clip) override;

    void setSpeed(float speed) noexcept { speed_ = speed; }
    float speed() const noexcept { return speed_; }
    const std::shared_ptr<IZKAnimationClip>& clip() const noexcept { return clip_; }
    bool hasEnd() const noexcept { return hasEnd_; }
    float timer() const noexcept { return timer_; }
    float duration() const noexcept { return duration_; }

protected:
    void UpdateClipInfo();
    engine::GameObject* root() const { return root_.get(); }

private:
    std::shared_ptr<IZKAnimationClip> clip_;
    engine::Ref<engine::GameObject> root_;
    engine::Ref<ZKAnimator> animater_;
    Player::ZKAnimationPlayerFactory playerFactory_;
    std::shared_ptr<Player::PlayerList> players_;
    bool hasEnd_ = false;
    float timer_ = 0;
    float duration_ = 0;
    float speed_ = 1;
};

// All audio states of a role share the role's audio source (added, not
// playing at start and not looping, when the role has none).
class ZKAudioAnimFSMState final : public ZKAnimFSMState, public IZKAudioClipReplacer {
public:
    ZKAudioAnimFSMState(engine::GameObject* root, std::shared_ptr<IZKAnimationClip> clip,
                        std::shared_ptr<engine::AudioClip> audioClip, std::shared_ptr<Player::PlayerList> players,
                        ZKAnimator* animator);

    // The clip state's entry, then the sound from its start when one is set.
    void OnEnter(std::span<const float> keys) override;
    // Stops the sound only when a sound is set.
    void OnExit() override;
    // Effective at the next entry.
    void ReplaceAudioClip(std::shared_ptr<engine::AudioClip> clip) override { audioClip_ = std::move(clip); }

    engine::AudioSource* audioSource() const { return audioSource_.get(); }
    const std::shared_ptr<engine::AudioClip>& audioClip() const noexcept { return audioClip_; }

private:
    engine::Ref<engine::AudioSource> audioSource_;
    std::shared_ptr<engine::AudioClip> audioClip_;
};

class ZKAnyState final : public ZKAnimFSMStateBase {
public:
    void OnEnter(std::span<const float>) override {}
    void OnStay() override {}
    void OnExit() override {}
};

}  // namespace ZK::Animation::FSM
