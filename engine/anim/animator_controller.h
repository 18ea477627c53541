#pragma once
// Animator controllers: the state machines an Animator runs.
//
// AnimatorController holds parameters and layers; each layer has a state
// machine of named states (a motion clip and a speed each), a default state,
// transitions out of states and from "any state". AnimatorOverrideController
// wraps another controller and swaps clips by the name of the clip they
// replace, without touching the wrapped one: each role keeps its own
// override over the shared controller. Controllers are assets shared through
// std::shared_ptr; build or edit an AnimatorController before assigning it
// (animators read its layout when it is assigned), while override clips may
// change at any time and take effect at the next evaluation. Main thread only.

#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/anim/animation_clip.h"
#include "engine/core/object.h"

namespace engine {

enum class AnimatorControllerParameterType { Float = 1, Int = 3, Bool = 4, Trigger = 9 };

struct AnimatorControllerParameter {
    std::string name;
    AnimatorControllerParameterType type = AnimatorControllerParameterType::Float;
    float defaultFloat = 0;
    int defaultInt = 0;
    bool defaultBool = false;
};

enum class AnimatorConditionMode { If = 1, IfNot = 2, Greater = 3, Less = 4, Equals = 6, NotEqual = 7 };

// If / IfNot test a bool or trigger; Greater / Less a float or int against
// the threshold; Equals / NotEqual an int.
struct AnimatorCondition {
    AnimatorConditionMode mode = AnimatorConditionMode::If;
    std::string parameter;
    float threshold = 0;
};

struct AnimatorStateTransition {
    // The state it leads to in the same layer; empty: the layer's default
    // state (leaving the machine).
    std::string destinationState;
    std::vector<AnimatorCondition> conditions;  // all must hold
    // With exit time, the transition may start only when the source state's
    // normalised time reaches exitTime (below 1: at that fraction of every loop).
    bool hasExitTime = false;
    float exitTime = 1.f;
    // Duration in seconds when fixed, else in units of the source state's length.
    bool hasFixedDuration = true;
    float duration = 0.25f;
    float offset = 0;  // normalised start time in the destination
    // Any-state transitions only: may restart the state that is playing.
    bool canTransitionToSelf = true;
};

struct AnimatorState {
    std::string name;
    std::shared_ptr<AnimationClip> motion;  // may be null: an empty state
    float speed = 1.f;
    std::vector<AnimatorStateTransition> transitions;  // tried in order
};

struct AnimatorStateMachine {
    std::vector<AnimatorState> states;
    std::string defaultState;  // empty: the first state
    std::vector<AnimatorStateTransition> anyStateTransitions;
    int FindState(std::string_view name) const;
    AnimatorState* GetState(std::string_view name);
    AnimatorState& AddState(std::string name, std::shared_ptr<AnimationClip> motion = nullptr);
};

enum class AnimatorLayerBlendingMode { Override, Additive };

struct AnimatorControllerLayer {
    std::string name;
    float defaultWeight = 1.f;  // layer 0 always weighs 1
    // Additive is read and kept but blends like Override.
    AnimatorLayerBlendingMode blendingMode = AnimatorLayerBlendingMode::Override;
    // The animator's IK pass runs for this layer (OnAnimatorIK with its index).
    bool iKPass = false;
    AnimatorStateMachine stateMachine;
};

class AnimatorController;

// What an Animator plays: a controller, or an override of one.
class RuntimeAnimatorController : public Object, public std::enable_shared_from_this<RuntimeAnimatorController> {
public:
    // Every clip the states use (overrides applied), each once, in layer
    // then state order. The first is the controller's first state clip.
    virtual std::vector<std::shared_ptr<AnimationClip>> animationClips() const = 0;
    // The controller whose layers and parameters are played; null for an
    // override that wraps nothing.
    virtual const AnimatorController* layout() const = 0;
    // The clip a state whose motion is `original` plays.
    virtual std::shared_ptr<AnimationClip> ResolveClip(const std::shared_ptr<AnimationClip>& original) const = 0;

protected:
    using Object::Object;
};

class AnimatorController final : public RuntimeAnimatorController {
public:
    explicit AnimatorController(std::string name = "") : RuntimeAnimatorController(std::move(name)) {}

    std::vector<AnimatorControllerParameter> parameters;
    std::vector<AnimatorControllerLayer> layers;

    AnimatorControllerLayer& AddLayer(std::string name);
    void AddParameter(std::string name, AnimatorControllerParameterType type);
    int FindParameter(std::string_view name) const;  // -1 when missing

    std::vector<std::shared_ptr<AnimationClip>> animationClips() const override;
    const AnimatorController* layout() const override { return this; }
    std::shared_ptr<AnimationClip> ResolveClip(const std::shared_ptr<AnimationClip>& original) const override {
        return original;
    }
};

class AnimatorOverrideController final : public RuntimeAnimatorController {
public:
    explicit AnimatorOverrideController(std::shared_ptr<RuntimeAnimatorController> controller = nullptr,
                                        std::string name = "");

    const std::shared_ptr<RuntimeAnimatorController>& runtimeAnimatorController() const noexcept { return wrapped_; }
    // Refused (logged) when it would make a loop of overrides.
    void setRuntimeAnimatorController(std::shared_ptr<RuntimeAnimatorController> controller);

    // The clip played in place of the wrapped controller's clip of that name
    // (the original when not overridden); null when no clip has that name.
    std::shared_ptr<AnimationClip> operator[](std::string_view originalClipName) const;
    // Plays `clip` wherever the wrapped controller uses the clip named
    // `originalClipName`; null takes the override away. False (logged) when
    // the wrapped controller has no clip of that name.
    bool SetClip(std::string_view originalClipName, std::shared_ptr<AnimationClip> clip);
    int overridesCount() const;
    // (original, override or null) for every clip of the wrapped controller.
    std::vector<std::pair<std::shared_ptr<AnimationClip>, std::shared_ptr<AnimationClip>>> GetOverrides() const;

    std::vector<std::shared_ptr<AnimationClip>> animationClips() const override;
    const AnimatorController* layout() const override { return wrapped_ ? wrapped_->layout() : nullptr; }
    std::shared_ptr<AnimationClip> ResolveClip(const std::shared_ptr<AnimationClip>& original) const override;

private:
    // The wrapped controller's own clips, before any override of this one.
    std::vector<std::shared_ptr<AnimationClip>> OriginalClips() const;

    std::shared_ptr<RuntimeAnimatorController> wrapped_;
    std::vector<std::pair<std::string, std::shared_ptr<AnimationClip>>> overrides_;  // by original name
};

}  // namespace engine
