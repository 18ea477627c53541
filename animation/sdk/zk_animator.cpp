/*
 * Runs a state machine over named states: a trigger, a number or the end of a clip is looked up as
 * a transition, and a match ends in TurnState, which exits the old state, moves the current name
 * and enters the new one. States are looked up by name at each use and held by shared pointer
 * across callbacks, because those may change the map. States created here share one player list,
 * which Update steps before the current state.
 */
#include "animation/sdk/zk_animator.h"

#include "engine/audio/audio_clip.h"

namespace ZK::Animation {

ZKAnimator::ZKAnimator()
    : players_(std::make_shared<Player::PlayerList>()), anyState_(std::make_shared<FSM::ZKAnyState>()) {}

// Sharing the source's list would have both animators step the same players every frame.
ZKAnimator::ZKAnimator(const ZKAnimator& other)
    : engine::MonoBehaviour(other),
      controller_(other.controller_),
      players_(std::make_shared<Player::PlayerList>()),
      anyState_(std::make_shared<FSM::ZKAnyState>()) {}

ZKAnimator::~ZKAnimator() = default;

std::shared_ptr<IZKFSMState> ZKAnimator::CreateState(std::shared_ptr<IZKAnimationClip> clip, float speed) {
    auto state = std::make_shared<FSM::ZKAnimFSMState>(gameObject(), std::move(clip), players_, this);
    state->setSpeed(speed);
    return state;
}

std::shared_ptr<IZKFSMState> ZKAnimator::CreateState(std::shared_ptr<IZKAnimationClip> clip,
                                                     std::shared_ptr<engine::AudioClip> audioClip, float speed) {
    auto state =
        std::make_shared<FSM::ZKAudioAnimFSMState>(gameObject(), std::move(clip), std::move(audioClip), players_, this);
    state->setSpeed(speed);
    return state;
}

void ZKAnimator::AddState(const std::string& name, std::shared_ptr<IZKFSMState> state, bool isDefault) {
    if (name.empty() || !state) return;
    // Registered before it is entered, so code run by the entry can already find the name.
    dicState_[name] = state;
    if (isDefault) {
        curStateName_ = name;
        defaultState_ = name;
        state->OnEnter({});
    }
}

void ZKAnimator::RemoveState(const std::string& nameGiven) {
    // A copy: the caller may pass CurrentState(), which the end turn changes.
    const std::string name = nameGiven;
    if (!name.empty() && name == curStateName_) {
        SetEnd();
        // The end turn may have made another state current; the name is cleared either way.
        curStateName_.clear();
    }
    if (!name.empty() && name == defaultState_) defaultState_.clear();
    // A copy: nothing here may change the map, but a state's own clean-up could.
    const auto states = dicState_;
    for (auto& [key, state] : states) state->ClearCondition(name);
    dicState_.erase(name);
}

void ZKAnimator::ClearState() {
    // The exit comes first, while the name and the map still resolve.
    if (auto current = Resolve(curStateName_)) current->OnExit();
    curStateName_.clear();
    defaultState_.clear();
    dicState_.clear();
}

void ZKAnimator::Reload() {
    ClearState();
    LoadController();
}

std::shared_ptr<IZKFSMState> ZKAnimator::Resolve(const std::string& name) const {
    if (name.empty()) return nullptr;
    auto it = dicState_.find(name);
    return it == dicState_.end() ? nullptr : it->second;
}

IZKFSMState* ZKAnimator::GetState(const std::string& name) const { return Resolve(name).get(); }

bool ZKAnimator::IsValid(const std::string& name) const { return Resolve(name) != nullptr; }

void ZKAnimator::TurnState(const std::string& oldName, const std::string& newName, std::span<const float> keys) {
    // Held: an exit or entry may unregister the state it runs on.
    auto next = Resolve(newName);
    // An unknown target leaves the current state running, since nothing has been exited yet. Equal
    // names exit and re-enter the same state.
    if (!next) return;
    const std::string target = newName;  // the caller's text may be a member about to change
    if (auto previous = Resolve(oldName)) previous->OnExit();
    // Set before the entry, so a further turn made inside OnEnter is not overwritten afterwards.
    curStateName_ = target;
    next->OnEnter(keys);
}

void ZKAnimator::TurnDefault() {
    const std::string current = curStateName_;
    TurnState(current, defaultState_, {});
}

template <class V>
void ZKAnimator::TurnOnMatch(const V& value) {
    std::string target;
    float fade = 0;
    // A match in the AnyState ends the search: if its target is not registered, no turn is made
    // and the current state's transitions are not tried.
    bool found = anyState_->TryGetTarget(value, target, fade);
    if (!found) {
        if (auto current = Resolve(curStateName_)) found = current->TryGetTarget(value, target, fade);
    }
    if (!found) return;
    const std::string current = curStateName_;
    const float keys[] = {fade};
    TurnState(current, target, keys);
}

void ZKAnimator::SetTrigger(const std::string& trigger) { TurnOnMatch(trigger); }
void ZKAnimator::SetInt(std::int32_t value) { TurnOnMatch(value); }
void ZKAnimator::SetFloat(float value) { TurnOnMatch(value); }

void ZKAnimator::SetEnd() {
    auto current = Resolve(curStateName_);
    if (!current) return;
    // Copied before the turn changes the member: going from A to B, handlers are told A while
    // CurrentState() already gives B.
    const std::string ended = curStateName_;
    std::string target;
    float fade = 0;
    if (current->TryGetEndState(target, fade)) {
        const float keys[] = {fade};
        TurnState(ended, target, keys);
    }
    if (!OnStateEndEvent.empty()) OnStateEndEvent.Invoke(ended);
}

void ZKAnimator::ReplaceClip(const std::string& name, std::shared_ptr<IZKAnimationClip> clip,
                             std::shared_ptr<engine::AudioClip> audioClip) {
    auto state = Resolve(name);
    if (!state) return;
    if (auto* clips = dynamic_cast<IZKAnimClipReplacer*>(state.get())) {
        clips->ReplaceAnimationClip(std::move(clip));
        if (auto* sounds = dynamic_cast<IZKAudioClipReplacer*>(state.get())) sounds->ReplaceAudioClip(std::move(audioClip));
    }
}

void ZKAnimator::Update() {
    // By index, each player held for its call: a completion action may add a player.
    for (std::size_t i = 0; i < players_->size(); ++i) {
        // The size is read again each round, so a player added by an action is updated in this
        // same frame.
        const std::shared_ptr<Player::IZKAnimationPlayer> player = (*players_)[i];
        player->Update();
    }
    // Looked up after the players, so when a completion action turns the state, the new one gets
    // OnStay.
    if (auto current = Resolve(curStateName_)) current->OnStay();
}

}  // namespace ZK::Animation
