#pragma once
// Animator: plays a RuntimeAnimatorController's layered state machines on
// its object's hierarchy.
//
// Owned by its GameObject. Steps once a frame in the Animation hook (after
// the legacy players), while it runs and has a controller: every layer
// applies a pending Play / CrossFade, advances its states by the frame's
// delta x speed x the state's speed, then tries its transitions (any-state
// ones first, then the current state's, in order; one at a time, not
// interrupted). Layers blend in order, each over the ones below by its
// weight; properties no playing clip animates keep their values. After the
// pose is written, crossed clip events are delivered to the components of
// the animator's object, then the IK pass calls OnAnimatorIK on its running
// behaviours for every layer marked for IK.
//
// Play / CrossFade / parameters take effect at the next evaluation. Disabling
// the animator freezes the pose; unless keepAnimatorStateOnDisable, its
// states and parameters start afresh when it runs again. Assigning another
// controller starts afresh too (assigning the same one changes nothing).
// Paths in clips start at the animator's object. Main thread only.

#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/anim/animator_controller.h"
#include "engine/anim/avatar.h"
#include "engine/anim/detail/pose.h"
#include "engine/core/component.h"
#include "engine/core/math.h"

namespace engine {

class Transform;

struct AnimatorStateInfo {
    std::string name;          // empty when the layer plays nothing
    float normalizedTime = 0;  // the integer part counts completed loops
    float length = 0;          // seconds of the state's clip
    float speed = 1;
    bool loop = false;
    bool IsName(std::string_view n) const noexcept { return !name.empty() && name == n; }
};

struct AnimatorClipInfo {
    std::shared_ptr<AnimationClip> clip;
    float weight = 0;
};

// Implemented by behaviours on an animator's object that adjust bones after
// the animator has posed them (a look-at, a neck turned by face tracking).
class AnimatorIKReceiver {
public:
    virtual ~AnimatorIKReceiver() = default;
    virtual void OnAnimatorIK(int layerIndex) = 0;
};

class Animator final : public Behaviour {
    ENGINE_COMPONENT(Animator)

public:
    Animator() = default;
    // Copies the controller, avatar and settings; playback starts afresh.
    Animator(const Animator& other);
    ~Animator() override;

    const std::shared_ptr<RuntimeAnimatorController>& runtimeAnimatorController() const noexcept { return controller_; }
    void setRuntimeAnimatorController(std::shared_ptr<RuntimeAnimatorController> controller);
    const std::shared_ptr<Avatar>& avatar() const noexcept { return avatar_; }
    void setAvatar(std::shared_ptr<Avatar> avatar);
    bool isHuman() const noexcept { return avatar_ && avatar_->isHuman(); }

    // Multiplies every state's speed; 0 freezes playback (the pose is still written).
    float speed() const noexcept { return speed_; }
    void setSpeed(float speed) noexcept { speed_ = speed; }
    bool keepAnimatorStateOnDisable() const noexcept { return keepStateOnDisable_; }
    void setKeepAnimatorStateOnDisable(bool keep) noexcept { keepStateOnDisable_ = keep; }

    int layerCount() const;
    std::string GetLayerName(int layer) const;
    int GetLayerIndex(std::string_view name) const;  // -1 when missing
    float GetLayerWeight(int layer) const;
    void SetLayerWeight(int layer, float weight);  // clamped to 0..1

    // Plays `stateName` on `layer` (-1: the first layer that has it) from
    // `normalizedTime` (unset: from the start, or on from the current time
    // when the state is already current). Unknown states log a warning.
    static constexpr float kKeepTime = -std::numeric_limits<float>::infinity();
    void Play(std::string_view stateName, int layer = -1, float normalizedTime = kKeepTime);
    void PlayInFixedTime(std::string_view stateName, int layer = -1, float fixedTime = kKeepTime);
    // Blends from the current state into `stateName` over a duration in
    // units of the current state's length (or in seconds for the fixed form).
    void CrossFade(std::string_view stateName, float normalizedTransitionDuration, int layer = -1,
                   float normalizedTimeOffset = kKeepTime);
    void CrossFadeInFixedTime(std::string_view stateName, float fixedTransitionDuration, int layer = -1,
                              float fixedTimeOffset = 0);
    bool HasState(int layer, std::string_view stateName) const;

    // Parameters. Unknown names, or a name of another type, log a warning and
    // change nothing (getters then give 0 / false).
    void SetFloat(std::string_view name, float value);
    float GetFloat(std::string_view name) const;
    void SetInteger(std::string_view name, int value);
    int GetInteger(std::string_view name) const;
    void SetBool(std::string_view name, bool value);
    bool GetBool(std::string_view name) const;
    // Stays set until a transition whose conditions use it starts.
    void SetTrigger(std::string_view name);
    void ResetTrigger(std::string_view name);
    int parameterCount() const;

    AnimatorStateInfo GetCurrentAnimatorStateInfo(int layer) const;
    AnimatorStateInfo GetNextAnimatorStateInfo(int layer) const;
    bool IsInTransition(int layer) const;
    // The clips playing on the layer with their blend weights: the current
    // state's first, then the next state's during a transition.
    std::vector<AnimatorClipInfo> GetCurrentAnimatorClipInfo(int layer) const;

    // The rig bone mapped to `bone` by the avatar; null when unmapped or missing.
    Transform* GetBoneTransform(HumanBodyBones bone);
    // Inside OnAnimatorIK only: sets the mapped bone's local rotation.
    void SetBoneLocalRotation(HumanBodyBones bone, Quaternion rotation);

    // Steps the animator now by `deltaTime` seconds (the frame hook calls it).
    void Evaluate(float deltaTime);
    // Forget bound clips and bones (after the hierarchy changed).
    void Rebind();

    void OnEnable() override;
    void OnDisable() override;

private:
    struct Playback {
        int state = -1;
        double time = 0;  // seconds of state time, unwrapped
        double prevTime = 0;  // before this frame's step
        bool fresh = true;    // this frame's events include the start time
    };
    struct Pending {
        bool set = false;
        int state = -1;
        float time = kKeepTime;  // seconds of the destination, or kKeepTime
        bool crossFade = false;
        float duration = 0;  // seconds
    };
    struct LayerRuntime {
        Playback current, next;
        bool inTransition = false;
        float transitionDuration = 0;
        float transitionElapsed = 0;
        float weight = 1;
        Pending pending;
    };
    struct ParamValue {
        float f = 0;
        int i = 0;
        bool b = false;
    };

    bool EnsureStarted();
    void ResetRuntime();
    const AnimatorController* Layout() const;
    const AnimatorState* StateAt(int layer, int state) const;
    std::shared_ptr<AnimationClip> ClipOf(const AnimatorState* state) const;
    float LengthOf(const AnimatorState* state) const;
    int ResolveLayer(std::string_view stateName, int layer, int& stateIndex) const;
    void Request(std::string_view what, std::string_view stateName, int layer, float time, bool normalized,
                 bool crossFade, float duration, bool durationNormalized);
    ParamValue* Param(std::string_view name, AnimatorControllerParameterType type, bool warn);
    // The current value, or the controller's default before the first step.
    std::optional<ParamValue> Param(std::string_view name, AnimatorControllerParameterType type) const;
    bool ConditionsHold(const AnimatorStateTransition& t) const;
    bool ExitTimeReached(const AnimatorStateTransition& t, double prevNorm, double norm) const;
    void StartTransition(int layer, const AnimatorStateTransition& t, int destination);
    void StepLayer(int layer, float dt, std::vector<detail::FiredEvent>& events);
    void Advance(int layer, Playback& p, float dt, std::vector<detail::FiredEvent>& events);
    void RunIKPass();
    AnimatorStateInfo InfoOf(int layer, const Playback& p) const;

    std::shared_ptr<RuntimeAnimatorController> controller_;
    std::shared_ptr<Avatar> avatar_;
    float speed_ = 1.f;
    bool keepStateOnDisable_ = false;

    // Runtime.
    bool started_ = false;
    const AnimatorController* startedLayout_ = nullptr;
    std::vector<LayerRuntime> layers_;
    std::vector<ParamValue> params_;
    std::vector<Ref<Transform>> humanBones_;
    bool humanBonesResolved_ = false;
    bool inIKPass_ = false;
    detail::PoseBuffer pose_;
};

}  // namespace engine
