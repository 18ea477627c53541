/*
 * Plays named clips on a game object. Play, CrossFade and Stop only change the states' flags,
 * times and fade settings; the pose follows when AnimSystem steps the enabled component through
 * Evaluate, or when Sample is called. Evaluate advances fades and times, collects clip events,
 * writes the blended pose, stops finished states and dispatches the events last. The player owns
 * its states, so a state pointer it hands out lasts only until that state is removed or replaced.
 */
#include "engine/anim/animation.h"

#include <algorithm>
#include <cmath>

#include "engine/anim/detail/anim_system.h"
#include "engine/core/debug.h"
#include "engine/core/game_object.h"

namespace engine {

// The flag tells event collection that the playhead was placed here, not advanced to it.
void AnimationState::setTime(float seconds) {
    time_ = seconds;
    fresh_ = true;
}

// Counts passes and is not wrapped: 5 seconds into a 2 second clip gives 2.5. An empty length
// gives 0 instead of dividing by zero.
float AnimationState::normalizedTime() const noexcept {
    float len = length();
    return len > 0 ? static_cast<float>(time_ / len) : 0.f;
}

void AnimationState::setNormalizedTime(float t) { setTime(t * length()); }

// Only a change from off to on marks the time as fresh. Unlike Play, this keeps the current time
// and weight.
void AnimationState::setEnabled(bool enabled) {
    if (enabled && !enabled_) fresh_ = true;
    enabled_ = enabled;
}

// The state's own mode wins, then the clip's, then Once. The player's mode takes part only through
// AddClip, which copies it into each new state.
WrapMode AnimationState::EffectiveWrap() const noexcept {
    if (wrapMode_ != WrapMode::Default) return wrapMode_;
    if (clip_ && clip_->wrapMode() != WrapMode::Default) return clip_->wrapMode();
    return WrapMode::Once;
}

// Copies the setup but no playback: time, weight, enabled flag, fades and pending events are left
// out. The clips themselves are shared.
Animation::Animation(const Animation& other)
    : Behaviour(other), clip_(other.clip_), playAutomatically_(other.playAutomatically_), wrapMode_(other.wrapMode_) {
    for (const auto& s : other.states_) {
        auto copy = std::make_unique<AnimationState>();
        copy->name_ = s->name_;
        copy->clip_ = s->clip_;
        copy->speed_ = s->speed_;
        copy->wrapMode_ = s->wrapMode_;
        states_.push_back(std::move(copy));
    }
}

Animation::~Animation() = default;

void Animation::AddClip(std::shared_ptr<AnimationClip> clip, std::string name) {
    if (!clip) {
        Debug::LogError("Animation.AddClip: no clip given for '" + name + "'");
        return;
    }
    auto state = std::make_unique<AnimationState>();
    state->name_ = name;
    state->clip_ = std::move(clip);
    state->wrapMode_ = wrapMode_;
    for (auto& s : states_)
        if (s->name_ == name) {
            // Replacing keeps the position in the list but destroys the old state with its
            // playback, so pointers to it become invalid.
            s = std::move(state);
            return;
        }
    states_.push_back(std::move(state));
}

void Animation::RemoveClip(std::string_view name) {
    std::erase_if(states_, [&](const std::unique_ptr<AnimationState>& s) { return s->name_ == name; });
}

// May remove several states, as one clip can be added under different names.
void Animation::RemoveClip(const AnimationClip* clip) {
    std::erase_if(states_, [&](const std::unique_ptr<AnimationState>& s) { return s->clip_.get() == clip; });
}

std::shared_ptr<AnimationClip> Animation::GetClip(std::string_view name) const {
    AnimationState* s = GetState(name);
    return s ? s->clip_ : nullptr;
}

AnimationState* Animation::GetState(std::string_view name) const {
    for (auto& s : states_)
        if (s->name_ == name) return s.get();
    return nullptr;
}

std::vector<AnimationState*> Animation::states() const {
    std::vector<AnimationState*> out;
    for (auto& s : states_) out.push_back(s.get());
    return out;
}

// A state already under this name is used even if it holds another clip.
AnimationState* Animation::StateFor(const std::shared_ptr<AnimationClip>& clip, const std::string& name) {
    if (AnimationState* s = GetState(name)) return s;
    AddClip(clip, name);
    return GetState(name);
}

bool Animation::Play() {
    if (!clip_) return false;
    StateFor(clip_, clip_->name());
    return Play(clip_->name());
}

// Leaves the weight as it is; Play and CrossFade set it when they start a stopped state.
void Animation::StopState(AnimationState& s) {
    s.enabled_ = false;
    s.time_ = 0;
    s.fresh_ = true;
    s.fadeRate_ = 0;
    s.stopAtZero_ = false;
}

// Stops the other states at once. A target already running carries on from its present time and is
// not restarted, but takes full weight and drops its fade.
bool Animation::Play(std::string_view name) {
    AnimationState* target = GetState(name);
    if (!target) {
        Debug::LogWarning("The animation state " + std::string(name) + " could not be played because it couldn't be found!");
        return false;
    }
    for (auto& s : states_)
        if (s.get() != target) StopState(*s);
    if (!target->enabled_) {
        target->time_ = 0;
        target->fresh_ = true;
        target->enabled_ = true;
    }
    target->weight_ = 1;
    target->fadeRate_ = 0;
    target->stopAtZero_ = false;
    return true;
}

// Fades run at a fixed rate, not a fixed duration: a length of 0.5 gives 2 per second, so a state
// at weight 0.6 reaches 1 after 0.2 seconds. A target already running keeps its time and weight.
bool Animation::CrossFade(std::string_view name, float fadeLength) {
    AnimationState* target = GetState(name);
    if (!target) {
        Debug::LogWarning("The animation state " + std::string(name) + " could not be played because it couldn't be found!");
        return false;
    }
    if (fadeLength <= 0) return Play(name);
    if (!target->enabled_) {
        target->time_ = 0;
        target->fresh_ = true;
        target->enabled_ = true;
        target->weight_ = 0;
    }
    target->fadeTarget_ = 1;
    target->fadeRate_ = 1.f / fadeLength;
    // The target may itself have been fading out; without this it could still be stopped at zero
    // weight.
    target->stopAtZero_ = false;
    for (auto& s : states_) {
        if (s.get() == target || !s->enabled_) continue;
        s->fadeTarget_ = 0;
        s->fadeRate_ = 1.f / fadeLength;
        s->stopAtZero_ = true;
    }
    return true;
}

void Animation::Stop() {
    for (auto& s : states_) StopState(*s);
}

void Animation::Stop(std::string_view name) {
    if (AnimationState* s = GetState(name)) StopState(*s);
}

void Animation::Rewind() {
    for (auto& s : states_) s->setTime(0);
}

void Animation::Rewind(std::string_view name) {
    if (AnimationState* s = GetState(name)) s->setTime(0);
}

bool Animation::IsPlaying(std::string_view name) const {
    AnimationState* s = GetState(name);
    return s && s->enabled_;
}

bool Animation::isPlaying() const {
    return std::any_of(states_.begin(), states_.end(), [](const auto& s) { return s->enabled_; });
}

void Animation::WritePose() {
    pose_.SetRoot(gameObject());
    pose_.BeginFrame();
    pose_.BeginLayer();
    for (auto& s : states_) {
        if (!s->enabled_ || !s->clip_) continue;
        float len = s->clip_->length();
        // State times run on unwrapped; looping or clamping is applied only here, for sampling.
        pose_.Accumulate(std::shared_ptr<const AnimationClip>(s->clip_), WrapClipTime(s->time_, len, s->EffectiveWrap()),
                         s->weight_);
    }
    pose_.EndLayer(1.f);
    pose_.Write();
}

// Applies the current times and weights without advancing them or firing events.
void Animation::Sample() { WritePose(); }

void Animation::Evaluate(float deltaTime) {
    if (!gameObject()) return;
    bool any = false;
    for (auto& s : states_) {
        if (!s->enabled_) continue;
        any = true;
        if (s->fadeRate_ > 0) {
            float step = s->fadeRate_ * deltaTime;
            // Clamping lands exactly on the target, which the equality test below relies on to end
            // the fade: 0.9 plus a step of 0.25 becomes 1.
            if (s->weight_ < s->fadeTarget_) s->weight_ = std::min(s->fadeTarget_, s->weight_ + step);
            else s->weight_ = std::max(s->fadeTarget_, s->weight_ - step);
            if (s->weight_ == s->fadeTarget_) s->fadeRate_ = 0;
        }
        double from = s->time_;
        s->time_ += static_cast<double>(deltaTime) * s->speed_;
        WrapMode wrap = s->EffectiveWrap();
        bool loop = wrap == WrapMode::Loop || wrap == WrapMode::PingPong;
        // A state that has just faded out completely fires no more events; one at zero weight for
        // other reasons still does.
        if (s->weight_ > 0 || !s->stopAtZero_)
            detail::CollectEvents(s->clip_, from, s->time_, s->fresh_, loop, pendingEvents_);
        s->fresh_ = false;
    }
    if (!any) return;
    WritePose();
    // Stopping resets the time to 0, so it has to follow WritePose; otherwise a finished clip's
    // last step would never reach the pose.
    for (auto& s : states_) {
        if (!s->enabled_) continue;
        if (s->stopAtZero_ && s->weight_ <= 0) StopState(*s);
        else if (s->EffectiveWrap() == WrapMode::Once && s->time_ >= s->length()) StopState(*s);
    }
    // Locals: a receiver may destroy this player.
    GameObject* target = gameObject();
    Ref<GameObject> life(target);
    std::vector<detail::FiredEvent> events = std::move(pendingEvents_);
    // A moved-from vector has no guaranteed content, so it is emptied explicitly before receivers
    // run.
    pendingEvents_.clear();
    detail::DispatchEvents(target, life, events);
}

namespace {
// The cast holds because OnEnable registers this function together with an Animation.
void StepAnimation(Behaviour& b, float dt) { static_cast<Animation&>(b).Evaluate(dt); }
}  // namespace

void Animation::Start() {
    if (playAutomatically_ && clip_) Play();
}

// Leaving the group only halts stepping; the states keep their times and resume when the component
// is enabled again.
void Animation::OnEnable() { detail::AnimSystem::Join(detail::AnimGroup::Legacy, this, &StepAnimation); }
void Animation::OnDisable() { detail::AnimSystem::Leave(detail::AnimGroup::Legacy, this); }

}  // namespace engine
