/*
 * Runs the states of an animator controller on one game object: it advances a playback position
 * per layer, follows transitions, blends the sampled clips into a pose, then fires clip events and
 * the IK callbacks. Joined while enabled, it is stepped through Evaluate, which steps each layer
 * before the pose is built and written. Runtime state lives in two arrays that run parallel to the
 * controller's layers and parameters, so EnsureStarted must succeed before they are indexed; it
 * rebuilds both when the layout pointer changes. Play and cross-fade calls only leave a pending
 * request on a layer, which takes effect at its next step. Queries do not start the animator and
 * fall back to controller defaults or empty results.
 */
#include "engine/anim/animator.h"

#include <algorithm>
#include <cmath>
#include <exception>

#include "engine/anim/detail/anim_system.h"
#include "engine/core/debug.h"
#include "engine/core/game_object.h"
#include "engine/core/transform.h"

namespace engine {

namespace {

using PT = AnimatorControllerParameterType;

// Depth first, with a parent tested before its children, so of several objects with the same name
// the first one on that walk wins. Either the transform's or the game object's name may match.
Transform* FindDeep(Transform* t, std::string_view name) {
    if (t->name() == name || t->gameObject()->name() == name) return t;
    for (Transform* c : t->children())
        if (Transform* found = FindDeep(c, name)) return found;
    return nullptr;
}

// Only Loop and PingPong repeat when sampled; each other mode, Default and ClampForever included,
// is sampled as Once.
WrapMode SampleWrap(const AnimationClip& clip) {
    if (clip.wrapMode() == WrapMode::Loop || clip.wrapMode() == WrapMode::PingPong) return clip.wrapMode();
    return WrapMode::Once;
}

// The downcast holds because OnEnable registers this function together with an Animator.
void StepAnimator(Behaviour& b, float dt) { static_cast<Animator&>(b).Evaluate(dt); }

}  // namespace

// Copies the setup and shares the controller and avatar. Play positions, parameter values, the
// pose and resolved bones are left out, since they belong to the other object's run and hierarchy.
Animator::Animator(const Animator& other)
    : Behaviour(other),
      controller_(other.controller_),
      avatar_(other.avatar_),
      speed_(other.speed_),
      keepStateOnDisable_(other.keepStateOnDisable_) {}

Animator::~Animator() = default;

void Animator::setRuntimeAnimatorController(std::shared_ptr<RuntimeAnimatorController> controller) {
    // Assigning the controller already in use changes nothing, so current states and parameters
    // survive it.
    if (controller == controller_) return;
    controller_ = std::move(controller);
    // Clearing the flag defers the rebuild to the next EnsureStarted, which sizes both arrays for
    // the new layout.
    started_ = false;
    layers_.clear();
    params_.clear();
    pose_.Clear();
}

void Animator::setAvatar(std::shared_ptr<Avatar> avatar) {
    avatar_ = std::move(avatar);
    // Cached transforms were looked up through the previous avatar's bone names, so they are
    // dropped and found again on demand.
    humanBones_.clear();
    humanBonesResolved_ = false;
}

const AnimatorController* Animator::Layout() const { return controller_ ? controller_->layout() : nullptr; }

// Puts each layer in its default state at time 0 and each parameter at its default. layers_ and
// params_ get the same order and size as the layout's lists, which the rest of the class relies on
// when it uses one index for both.
void Animator::ResetRuntime() {
    const AnimatorController* layout = Layout();
    startedLayout_ = layout;
    started_ = layout != nullptr;
    layers_.clear();
    params_.clear();
    if (!layout) return;
    layers_.resize(layout->layers.size());
    for (std::size_t i = 0; i < layers_.size(); ++i) {
        const auto& machine = layout->layers[i].stateMachine;
        int def = machine.defaultState.empty() ? -1 : machine.FindState(machine.defaultState);
        // A missing or unknown default state falls back to the first state; -1 remains only for a
        // layer with no states, and such a layer is skipped when stepping and posing.
        if (def < 0 && !machine.states.empty()) def = 0;
        layers_[i].current = Playback{def, 0, 0, true};
        // The base layer has full weight whatever its stored default says.
        layers_[i].weight = i == 0 ? 1.f : std::clamp(layout->layers[i].defaultWeight, 0.f, 1.f);
    }
    params_.resize(layout->parameters.size());
    for (std::size_t i = 0; i < params_.size(); ++i) {
        const auto& p = layout->parameters[i];
        params_[i].f = p.defaultFloat;
        params_[i].i = p.defaultInt;
        // A trigger starts unset even if the controller gives it a default.
        params_[i].b = p.type == PT::Trigger ? false : p.defaultBool;
    }
}

// Returns false when there is no layout to play. Comparing layouts also restarts the animator when
// the same controller object begins to return a different layout, since old indices would no
// longer fit.
bool Animator::EnsureStarted() {
    const AnimatorController* layout = Layout();
    if (!layout) return false;
    if (!started_ || startedLayout_ != layout) ResetRuntime();
    return true;
}

// Looks in the layout the runtime was built from, not the controller's present one, so indices
// stored in layers_ match. Any index out of range, including the -1 of an empty layer, gives null.
const AnimatorState* Animator::StateAt(int layer, int state) const {
    const AnimatorController* layout = startedLayout_;
    if (!layout || layer < 0 || layer >= static_cast<int>(layout->layers.size())) return nullptr;
    const auto& states = layout->layers[static_cast<std::size_t>(layer)].stateMachine.states;
    if (state < 0 || state >= static_cast<int>(states.size())) return nullptr;
    return &states[static_cast<std::size_t>(state)];
}

std::shared_ptr<AnimationClip> Animator::ClipOf(const AnimatorState* state) const {
    if (!state || !state->motion || !controller_) return nullptr;
    return controller_->ResolveClip(state->motion);
}

float Animator::LengthOf(const AnimatorState* state) const {
    // An empty state, or one whose clip has no length, counts as one second
    // for normalised time and exit times.
    auto clip = ClipOf(state);
    float len = clip ? clip->length() : 0.f;
    // Never zero or negative, so callers can divide by it.
    return len > 0 ? len : 1.f;
}

int Animator::layerCount() const {
    const AnimatorController* layout = Layout();
    return layout ? static_cast<int>(layout->layers.size()) : 0;
}

std::string Animator::GetLayerName(int layer) const {
    const AnimatorController* layout = Layout();
    if (!layout || layer < 0 || layer >= static_cast<int>(layout->layers.size())) return {};
    return layout->layers[static_cast<std::size_t>(layer)].name;
}

int Animator::GetLayerIndex(std::string_view name) const {
    const AnimatorController* layout = Layout();
    if (!layout) return -1;
    for (std::size_t i = 0; i < layout->layers.size(); ++i)
        if (layout->layers[i].name == name) return static_cast<int>(i);
    return -1;
}

float Animator::GetLayerWeight(int layer) const {
    if (layer == 0) return 1.f;
    // Once started, the runtime weight counts; before that the clamped default is reported, the
    // same value ResetRuntime would set.
    if (started_ && layer > 0 && layer < static_cast<int>(layers_.size())) return layers_[static_cast<std::size_t>(layer)].weight;
    const AnimatorController* layout = Layout();
    if (!layout || layer < 0 || layer >= static_cast<int>(layout->layers.size())) return 0.f;
    return std::clamp(layout->layers[static_cast<std::size_t>(layer)].defaultWeight, 0.f, 1.f);
}

void Animator::SetLayerWeight(int layer, float weight) {
    // Layer 0 is refused, which keeps the base layer at the weight of 1 that GetLayerWeight
    // reports.
    if (!EnsureStarted() || layer <= 0 || layer >= static_cast<int>(layers_.size())) return;
    layers_[static_cast<std::size_t>(layer)].weight = std::clamp(weight, 0.f, 1.f);
}

// A negative layer searches all layers in order and takes the first that has the state; otherwise
// only the given layer is tried. stateIndex is meaningful only when the result is not -1.
int Animator::ResolveLayer(std::string_view stateName, int layer, int& stateIndex) const {
    const AnimatorController* layout = Layout();
    if (!layout) return -1;
    int n = static_cast<int>(layout->layers.size());
    for (int l = layer < 0 ? 0 : layer; l < n; ++l) {
        stateIndex = layout->layers[static_cast<std::size_t>(l)].stateMachine.FindState(stateName);
        if (stateIndex >= 0) return l;
        if (layer >= 0) break;
    }
    return -1;
}

bool Animator::HasState(int layer, std::string_view stateName) const {
    int s = -1;
    // The second test is needed for layer -1: a failed search also returns -1 and would otherwise
    // compare equal.
    return ResolveLayer(stateName, layer, s) == layer && layer >= 0;
}

// Shared path of the Play and CrossFade calls. It checks the target and converts times to seconds,
// but does not touch the current playback; StepLayer applies the request. Each layer holds one
// request, so a later call before the next step replaces the earlier one.
void Animator::Request(std::string_view what, std::string_view stateName, int layer, float time, bool normalized,
                       bool crossFade, float duration, bool durationNormalized) {
    if (!EnsureStarted()) {
        Debug::LogWarning(std::string("Animator.") + std::string(what) + ": '" + gameObject()->name() +
                          "' is not playing an AnimatorController");
        return;
    }
    int state = -1;
    int l = ResolveLayer(stateName, layer, state);
    if (l < 0) {
        Debug::LogWarning(std::string("Animator.") + std::string(what) + ": state '" + std::string(stateName) +
                          "' could not be found on layer " + std::to_string(layer));
        return;
    }
    LayerRuntime& lr = layers_[static_cast<std::size_t>(l)];
    Pending p;
    p.set = true;
    p.state = state;
    const AnimatorState* dest = StateAt(l, state);
    // A normalised time is a fraction of the destination: 0.5 on a 2 second clip becomes 1 second.
    // A non-finite time is not stored, and StepLayer decides where to start.
    if (std::isfinite(time)) p.time = normalized ? time * LengthOf(dest) : time;
    p.crossFade = crossFade;
    if (crossFade) {
        const AnimatorState* from = StateAt(l, lr.current.state);
        // A normalised fade is measured against the state being left, so 0.25 from a 2 second
        // state lasts 0.5 seconds. The destination's length stands in when the layer has no
        // current state.
        p.duration = durationNormalized ? duration * LengthOf(from ? from : dest) : duration;
    }
    lr.pending = p;
}

void Animator::Play(std::string_view stateName, int layer, float normalizedTime) {
    Request("Play", stateName, layer, normalizedTime, true, false, 0, false);
}

void Animator::PlayInFixedTime(std::string_view stateName, int layer, float fixedTime) {
    Request("PlayInFixedTime", stateName, layer, fixedTime, false, false, 0, false);
}

void Animator::CrossFade(std::string_view stateName, float normalizedTransitionDuration, int layer,
                         float normalizedTimeOffset) {
    Request("CrossFade", stateName, layer, normalizedTimeOffset, true, true, normalizedTransitionDuration, true);
}

void Animator::CrossFadeInFixedTime(std::string_view stateName, float fixedTransitionDuration, int layer,
                                    float fixedTimeOffset) {
    Request("CrossFadeInFixedTime", stateName, layer, fixedTimeOffset, false, true, fixedTransitionDuration, false);
}

// Write access for the setters; it starts the animator if needed, so values set before the first
// step are kept. The type must match exactly. The pointer goes into params_ and must not be held
// past a restart or a controller change.
Animator::ParamValue* Animator::Param(std::string_view name, AnimatorControllerParameterType type, bool warn) {
    if (!EnsureStarted()) {
        if (warn) Debug::LogWarning("Animator '" + (gameObject() ? gameObject()->name() : std::string()) +
                                    "' has no controller: parameter '" + std::string(name) + "' ignored");
        return nullptr;
    }
    int i = startedLayout_->FindParameter(name);
    if (i < 0 || startedLayout_->parameters[static_cast<std::size_t>(i)].type != type) {
        if (warn) Debug::LogWarning("Parameter '" + std::string(name) + "' does not exist.");
        return nullptr;
    }
    return &params_[static_cast<std::size_t>(i)];
}

// Read access that leaves the animator unstarted. Until the runtime matches the present layout, it
// answers with the defaults that ResetRuntime would load.
std::optional<Animator::ParamValue> Animator::Param(std::string_view name, AnimatorControllerParameterType type) const {
    const AnimatorController* layout = Layout();
    if (!layout) return std::nullopt;
    int i = layout->FindParameter(name);
    if (i < 0 || layout->parameters[static_cast<std::size_t>(i)].type != type) return std::nullopt;
    if (started_ && startedLayout_ == layout) return params_[static_cast<std::size_t>(i)];
    const auto& p = layout->parameters[static_cast<std::size_t>(i)];
    return ParamValue{p.defaultFloat, p.defaultInt, type == PT::Trigger ? false : p.defaultBool};
}

void Animator::SetFloat(std::string_view name, float value) {
    if (auto* p = Param(name, PT::Float, true)) p->f = value;
}
float Animator::GetFloat(std::string_view name) const {
    auto p = Param(name, PT::Float);
    return p ? p->f : 0.f;
}
void Animator::SetInteger(std::string_view name, int value) {
    if (auto* p = Param(name, PT::Int, true)) p->i = value;
}
int Animator::GetInteger(std::string_view name) const {
    auto p = Param(name, PT::Int);
    return p ? p->i : 0;
}
void Animator::SetBool(std::string_view name, bool value) {
    if (auto* p = Param(name, PT::Bool, true)) p->b = value;
}
bool Animator::GetBool(std::string_view name) const {
    if (auto p = Param(name, PT::Bool)) return p->b;
    // A name that is no Bool parameter is tried as a trigger, so a trigger that is set but not yet
    // consumed reads as true.
    auto t = Param(name, PT::Trigger);
    return t && t->b;
}
void Animator::SetTrigger(std::string_view name) {
    // Stays set until a transition with a condition on it starts, or ResetTrigger clears it.
    if (auto* p = Param(name, PT::Trigger, true)) p->b = true;
}
void Animator::ResetTrigger(std::string_view name) {
    if (auto* p = Param(name, PT::Trigger, true)) p->b = false;
}
int Animator::parameterCount() const {
    const AnimatorController* layout = Layout();
    return layout ? static_cast<int>(layout->parameters.size()) : 0;
}

// All conditions must hold, so an empty list is true. An unknown parameter, or a mode that does
// not fit the parameter's type, makes the whole test false.
bool Animator::ConditionsHold(const AnimatorStateTransition& t) const {
    for (const auto& c : t.conditions) {
        int i = startedLayout_->FindParameter(c.parameter);
        if (i < 0) return false;
        const auto& def = startedLayout_->parameters[static_cast<std::size_t>(i)];
        const ParamValue& v = params_[static_cast<std::size_t>(i)];
        float number = def.type == PT::Float ? v.f : static_cast<float>(v.i);
        bool ok = false;
        switch (c.mode) {
            case AnimatorConditionMode::If: ok = (def.type == PT::Bool || def.type == PT::Trigger) && v.b; break;
            case AnimatorConditionMode::IfNot: ok = (def.type == PT::Bool || def.type == PT::Trigger) && !v.b; break;
            case AnimatorConditionMode::Greater:
                ok = (def.type == PT::Float || def.type == PT::Int) && number > c.threshold;
                break;
            case AnimatorConditionMode::Less:
                ok = (def.type == PT::Float || def.type == PT::Int) && number < c.threshold;
                break;
            case AnimatorConditionMode::Equals:
                // Equality is for Int parameters only; the float threshold is rounded to the
                // nearest integer first, so 2.6 compares as 3.
                ok = def.type == PT::Int && v.i == static_cast<int>(std::lround(c.threshold));
                break;
            case AnimatorConditionMode::NotEqual:
                ok = def.type == PT::Int && v.i != static_cast<int>(std::lround(c.threshold));
                break;
        }
        if (!ok) return false;
    }
    return true;
}

// Times are in units of the state's length and keep growing over loops, so 2.5 means halfway
// through the third pass.
bool Animator::ExitTimeReached(const AnimatorStateTransition& t, double prevNorm, double norm) const {
    double e = t.exitTime;
    // From 1 upwards the test stays true once passed, so a transition whose conditions come true
    // later can still start.
    if (e >= 1) return norm >= e;
    // Below 1: at that fraction of every loop.
    return std::floor(norm - e) > std::floor(prevNorm - e);
}

void Animator::StartTransition(int layer, const AnimatorStateTransition& t, int destination) {
    LayerRuntime& lr = layers_[static_cast<std::size_t>(layer)];
    for (const auto& c : t.conditions) {
        int i = startedLayout_->FindParameter(c.parameter);
        // Each trigger named in the conditions is consumed here, when the transition starts, so
        // one SetTrigger does not start it again on a later step. Bool, Int and Float values are
        // left as they are.
        if (i >= 0 && startedLayout_->parameters[static_cast<std::size_t>(i)].type == PT::Trigger)
            params_[static_cast<std::size_t>(i)].b = false;
    }
    const AnimatorState* from = StateAt(layer, lr.current.state);
    const AnimatorState* dest = StateAt(layer, destination);
    float duration = t.hasFixedDuration ? t.duration : t.duration * LengthOf(from);
    // The offset is a fraction of the destination's length: 0.25 into a 2 second state starts at
    // 0.5 seconds.
    double start = static_cast<double>(t.offset) * LengthOf(dest);
    Playback p{destination, start, start, true};
    // Without a duration the switch is immediate. This also keeps a zero duration out of the blend
    // division in Evaluate.
    if (duration <= 0) {
        lr.current = p;
        lr.inTransition = false;
        return;
    }
    lr.next = p;
    lr.inTransition = true;
    lr.transitionDuration = duration;
    lr.transitionElapsed = 0;
}

// Moves one playback on and gathers the events in the span it covered. Time is not wrapped here:
// the growing value is what exit times and event collection work from, and Evaluate wraps it for
// sampling.
void Animator::Advance(int layer, Playback& p, float dt, std::vector<detail::FiredEvent>& events) {
    const AnimatorState* s = StateAt(layer, p.state);
    if (!s) return;
    p.prevTime = p.time;
    p.time += static_cast<double>(dt) * s->speed;
    auto clip = ClipOf(s);
    if (clip) detail::CollectEvents(clip, p.prevTime, p.time, p.fresh, clip->isLooping(), events);
    // CollectEvents sees the flag set only on the first step after a state is entered.
    p.fresh = false;
}

// The order is: pending request, time, running fade, then new transitions. A transition found here
// therefore first advances its destination in the next step.
void Animator::StepLayer(int layer, float dt, std::vector<detail::FiredEvent>& events) {
    LayerRuntime& lr = layers_[static_cast<std::size_t>(layer)];
    if (lr.pending.set) {
        Pending p = lr.pending;
        // Cleared as it is taken, so a request is applied once.
        lr.pending = Pending{};
        bool keep = !std::isfinite(p.time);
        if (!p.crossFade || lr.current.state < 0 || p.duration <= 0) {
            // Without a given time, playing the state that is already current carries on from its
            // present time, while another state starts at 0.
            double t = keep ? (lr.current.state == p.state ? lr.current.time : 0.0) : p.time;
            lr.current = Playback{p.state, t, t, true};
            lr.inTransition = false;
        } else {
            double t = keep ? 0.0 : p.time;
            // A cross-fade requested during a fade replaces its destination and restarts the
            // elapsed time; the state being left stays current.
            lr.next = Playback{p.state, t, t, true};
            lr.inTransition = true;
            lr.transitionDuration = p.duration;
            lr.transitionElapsed = 0;
        }
    }
    if (lr.current.state < 0) return;
    float stateDt = dt * speed_;
    Advance(layer, lr.current, stateDt, events);
    if (lr.inTransition) {
        Advance(layer, lr.next, stateDt, events);
        // The fade runs on the animator's speed but not on the speed of either state.
        lr.transitionElapsed += stateDt;
        if (lr.transitionElapsed >= lr.transitionDuration) {
            // The destination keeps the time it reached during the fade, so it goes on without a
            // jump.
            lr.current = lr.next;
            lr.inTransition = false;
        }
        // No transition is tested while a fade runs, nor in the step that ends it; until then only
        // a pending request can redirect the layer.
        return;
    }
    const AnimatorController* layout = startedLayout_;
    const auto& machine = layout->layers[static_cast<std::size_t>(layer)].stateMachine;
    const AnimatorState* cur = StateAt(layer, lr.current.state);
    double len = LengthOf(cur);
    double prevNorm = lr.current.prevTime / len, norm = lr.current.time / len;
    auto destinationOf = [&](const AnimatorStateTransition& t) {
        if (t.destinationState.empty()) {
            // An empty destination means the default state, with the same fallback to the first
            // state as in ResetRuntime. An unknown destination name yields a negative index, and
            // its transition is skipped.
            int d = machine.defaultState.empty() ? 0 : machine.FindState(machine.defaultState);
            return d < 0 ? 0 : d;
        }
        return machine.FindState(t.destinationState);
    };
    auto ready = [&](const AnimatorStateTransition& t) {
        return (!t.hasExitTime || ExitTimeReached(t, prevNorm, norm)) && ConditionsHold(t);
    };
    // Any-state transitions come before the state's own, and within each list the first ready one
    // wins, so list order is priority.
    for (const auto& t : machine.anyStateTransitions) {
        int dest = destinationOf(t);
        // Without canTransitionToSelf, a condition that stays true would otherwise restart the
        // current state again and again.
        if (dest < 0 || (dest == lr.current.state && !t.canTransitionToSelf)) continue;
        if (ready(t)) {
            StartTransition(layer, t, dest);
            return;
        }
    }
    for (const auto& t : cur->transitions) {
        int dest = destinationOf(t);
        if (dest < 0) continue;
        if (ready(t)) {
            StartTransition(layer, t, dest);
            return;
        }
    }
}

// One frame of animation. Events are gathered while stepping and delivered only after the pose is
// written, so handlers see this frame's pose and cannot change layers_ while the loops above walk
// it.
void Animator::Evaluate(float deltaTime) {
    if (!gameObject() || !EnsureStarted()) return;
    std::vector<detail::FiredEvent> events;
    int n = static_cast<int>(layers_.size());
    for (int l = 0; l < n; ++l) StepLayer(l, deltaTime, events);

    pose_.SetRoot(gameObject());
    pose_.BeginFrame();
    for (int l = 0; l < n; ++l) {
        const LayerRuntime& lr = layers_[static_cast<std::size_t>(l)];
        if (lr.current.state < 0) continue;
        pose_.BeginLayer();
        // Share of the destination state: 0.1 seconds into a 0.25 second fade gives 0.4, leaving
        // 0.6 for the state being left. inTransition is set only after durations of zero or less
        // are ruled out.
        float blend = lr.inTransition ? std::clamp(lr.transitionElapsed / lr.transitionDuration, 0.f, 1.f) : 0.f;
        auto sample = [&](const Playback& p, float w) {
            auto clip = ClipOf(StateAt(l, p.state));
            // A state without a clip contributes nothing, and neither does a side with no weight.
            if (!clip || w <= 0) return;
            pose_.Accumulate(std::shared_ptr<const AnimationClip>(clip), WrapClipTime(p.time, clip->length(), SampleWrap(*clip)), w);
        };
        sample(lr.current, 1.f - blend);
        if (lr.inTransition) sample(lr.next, blend);
        pose_.EndLayer(l == 0 ? 1.f : lr.weight);
    }
    pose_.Write();

    GameObject* target = gameObject();
    // Event handlers may destroy the object or this component, so both are held through Ref and
    // self is tested before any member is used again.
    Ref<GameObject> life(target);
    Ref<Animator> self(this);
    detail::DispatchEvents(target, life, events);
    // IK runs after the pose is written, so rotations set in the callback override the clip's
    // values.
    if (self && self->isActiveAndEnabled()) RunIKPass();
}

// Calls OnAnimatorIK on the object's enabled receivers, once for each layer that has its IK pass
// on, with the layer index.
void Animator::RunIKPass() {
    const AnimatorController* layout = startedLayout_;
    if (!layout) return;
    Ref<Animator> self(this);
    GameObject* go = gameObject();
    for (std::size_t l = 0; l < layout->layers.size(); ++l) {
        if (!layout->layers[l].iKPass) continue;
        // Receivers are collected before the first call, because a callback may add or remove
        // components while the list would be walked. Those destroyed meanwhile read as null and
        // are skipped.
        std::vector<Ref<Behaviour>> receivers;
        for (std::size_t i = 0; i < go->componentCount(); ++i)
            if (auto* b = dynamic_cast<Behaviour*>(go->componentAt(i)); b && dynamic_cast<AnimatorIKReceiver*>(b))
                receivers.emplace_back(b);
        for (auto& r : receivers) {
            Behaviour* b = r.get();
            if (!b || !b->isActiveAndEnabled()) continue;
            inIKPass_ = true;
            try {
                dynamic_cast<AnimatorIKReceiver*>(b)->OnAnimatorIK(static_cast<int>(l));
            } catch (const std::exception& e) {
                Debug::LogException(std::string("OnAnimatorIK: ") + e.what());
            } catch (...) {
                Debug::LogException("OnAnimatorIK: unknown exception");
            }
            // The callback may have destroyed this animator, so this test must come before the
            // write to inIKPass_.
            if (!self) return;
            inIKPass_ = false;
        }
        // A callback that swaps the controller clears started_, and a restart after that changes
        // startedLayout_. Either ends the pass, since the layout being walked is no longer the one
        // in play.
        if (!self || !self->started_ || startedLayout_ != layout) return;
    }
}

// Finds bones on first request and caches them by enum value; LastBone is the size of the table
// and not a valid bone. Returns null without an avatar, or when the avatar names no such bone or
// the hierarchy lacks it.
Transform* Animator::GetBoneTransform(HumanBodyBones bone) {
    if (!avatar_ || bone == HumanBodyBones::LastBone || !gameObject()) return nullptr;
    auto index = static_cast<std::size_t>(bone);
    if (!humanBonesResolved_) {
        humanBones_.assign(static_cast<std::size_t>(HumanBodyBones::LastBone), nullptr);
        humanBonesResolved_ = true;
    }
    // A failed search is not remembered, so a bone added to the hierarchy later is found by a
    // later call, at the cost of a full walk each time until then.
    if (!humanBones_[index]) {
        std::string_view name = avatar_->GetHumanBoneName(bone);
        if (!name.empty()) humanBones_[index] = FindDeep(transform(), name);
    }
    return humanBones_[index].get();
}

void Animator::SetBoneLocalRotation(HumanBodyBones bone, Quaternion rotation) {
    // Outside the callback the rotation is dropped with a warning; the flag is set only around
    // OnAnimatorIK in RunIKPass.
    if (!inIKPass_) {
        Debug::LogWarning("Animator.SetBoneLocalRotation is only honoured inside OnAnimatorIK");
        return;
    }
    if (Transform* t = GetBoneTransform(bone)) t->setLocalRotation(rotation);
}

AnimatorStateInfo Animator::InfoOf(int layer, const Playback& p) const {
    AnimatorStateInfo info;
    const AnimatorState* s = StateAt(layer, p.state);
    if (!s) return info;
    auto clip = ClipOf(s);
    info.name = s->name;
    info.length = clip ? clip->length() : 0.f;
    // Not wrapped: 3 seconds into a 2 second clip gives 1.5, whose whole part counts finished
    // loops.
    info.normalizedTime = static_cast<float>(p.time / LengthOf(s));
    info.speed = s->speed;
    info.loop = clip && clip->isLooping();
    return info;
}

AnimatorStateInfo Animator::GetCurrentAnimatorStateInfo(int layer) const {
    // After a controller change the old layer data no longer fits, so an empty info is returned
    // until the animator restarts.
    if (!started_ || startedLayout_ != Layout() || layer < 0 || layer >= static_cast<int>(layers_.size())) return {};
    return InfoOf(layer, layers_[static_cast<std::size_t>(layer)].current);
}

AnimatorStateInfo Animator::GetNextAnimatorStateInfo(int layer) const {
    if (!started_ || startedLayout_ != Layout() || layer < 0 || layer >= static_cast<int>(layers_.size())) return {};
    const LayerRuntime& lr = layers_[static_cast<std::size_t>(layer)];
    return lr.inTransition ? InfoOf(layer, lr.next) : AnimatorStateInfo{};
}

bool Animator::IsInTransition(int layer) const {
    if (!started_ || layer < 0 || layer >= static_cast<int>(layers_.size())) return false;
    return layers_[static_cast<std::size_t>(layer)].inTransition;
}

// During a fade the two weights add up to 1 if both states have clips. They are shares within the
// layer; the layer's own weight is not included.
std::vector<AnimatorClipInfo> Animator::GetCurrentAnimatorClipInfo(int layer) const {
    std::vector<AnimatorClipInfo> out;
    if (!started_ || startedLayout_ != Layout() || layer < 0 || layer >= static_cast<int>(layers_.size())) return out;
    const LayerRuntime& lr = layers_[static_cast<std::size_t>(layer)];
    float blend = lr.inTransition ? std::clamp(lr.transitionElapsed / lr.transitionDuration, 0.f, 1.f) : 0.f;
    if (auto clip = ClipOf(StateAt(layer, lr.current.state))) out.push_back({clip, 1.f - blend});
    if (lr.inTransition)
        if (auto clip = ClipOf(StateAt(layer, lr.next.state))) out.push_back({clip, blend});
    return out;
}

// Drops what was tied to the object's hierarchy, so bones are looked up afresh. Current states,
// parameters and pending requests are kept.
void Animator::Rebind() {
    pose_.Clear();
    humanBones_.clear();
    humanBonesResolved_ = false;
}

void Animator::OnEnable() { detail::AnimSystem::Join(detail::AnimGroup::Animators, this, &StepAnimator); }

void Animator::OnDisable() {
    detail::AnimSystem::Leave(detail::AnimGroup::Animators, this);
    // Unless the state is to be kept, the next start begins again from default states and
    // parameter values; requests still pending go with the layers.
    if (!keepStateOnDisable_) {
        started_ = false;
        layers_.clear();
        params_.clear();
    }
}

}  // namespace engine
