/*
 * Holds the outgoing transitions of animation states and runs the clip, and optionally the sound,
 * of the state being played. The lookups only report a target name and fade time; changing state
 * is left to the caller. OnEnter starts the players and a timer, OnStay tells the animator when a
 * clip that does not loop has run its length, and the audio state's OnExit silences its source.
 * The player list is shared, so players can outlast a single state's turn.
 */
#include "animation/sdk/zk_fsm_state.h"

#include "animation/sdk/zk_animator.h"
#include "engine/audio/audio_source.h"
#include "engine/core/game_object.h"
#include "engine/core/time.h"

namespace ZK::Animation::FSM {

namespace {

// Flags combine as alternatives: Greater with Equal and a value of 3 accepts 3 and 4 but not 2. A
// type with none of these flags matches nothing.
template <class V>
bool Matches(const ZKAnimFSMStateBase::CompareStateContainer<V>& c, V x) {
    return (HasFlag(c.type, CompareValueType::Equal) && x == c.value) ||
           (HasFlag(c.type, CompareValueType::NotEqual) && x != c.value) ||
           (HasFlag(c.type, CompareValueType::Greater) && x > c.value) ||
           (HasFlag(c.type, CompareValueType::Less) && x < c.value);
}

// Every record is tested, so the last match of the list wins.
template <class V, class List>
bool LastMatch(const List& list, V x, std::string& target, float& fade) {
    target.clear();
    fade = 0;
    bool found = false;
    // Order of adding is priority. With "above 0 to Walk" added before "above 5 to Run", 7 gives
    // Run and 3 gives Walk; added the other way round, 7 would give Walk.
    for (const auto& t : list) {
        if (!Matches(t.value, x)) continue;
        target = t.value.state;
        fade = t.fadeDuration;
        found = true;
    }
    return found;
}

}  // namespace

void ZKAnimFSMStateBase::AddIntCondition(const std::string& target, std::int32_t value, CompareValueType compare,
                                         float fade) {
    listIntTransition_.push_back({{value, compare, target}, fade});
}

void ZKAnimFSMStateBase::AddFloatCondition(const std::string& target, float value, CompareValueType compare,
                                           float fade) {
    listFloatTransition_.push_back({{value, compare, target}, fade});
}

void ZKAnimFSMStateBase::AddTrigger(const std::string& target, const std::string& trigger, float fade) {
    // A trigger leads to one target, so adding the same trigger again replaces the earlier one,
    // unlike the int and float conditions, which pile up.
    dicTriggerTransition_[trigger] = {target, fade};
}

void ZKAnimFSMStateBase::AddEndState(const std::string& target, float fade) { endState_ = {target, fade}; }

bool ZKAnimFSMStateBase::TryGetTarget(std::int32_t value, std::string& target, float& fade) const {
    return LastMatch(listIntTransition_, value, target, fade);
}

bool ZKAnimFSMStateBase::TryGetTarget(float value, std::string& target, float& fade) const {
    return LastMatch(listFloatTransition_, value, target, fade);
}

// The outputs are cleared before the search, so a failed lookup leaves an empty name and a zero
// fade, not values from an earlier call.
bool ZKAnimFSMStateBase::TryGetTarget(const std::string& trigger, std::string& target, float& fade) const {
    target.clear();
    fade = 0;
    auto it = dicTriggerTransition_.find(trigger);
    if (it == dicTriggerTransition_.end()) return false;
    target = it->second.value;
    fade = it->second.fadeDuration;
    return true;
}

bool ZKAnimFSMStateBase::TryGetEndState(std::string& target, float& fade) const {
    target.clear();
    fade = 0;
    if (!endState_) return false;
    target = endState_->value;
    fade = endState_->fadeDuration;
    return true;
}

// Removes every route into the target, whichever kind it is, including the end transition. Routes
// to other states keep their relative order and so their priority.
void ZKAnimFSMStateBase::ClearCondition(const std::string& target) {
    std::erase_if(dicTriggerTransition_, [&](const auto& entry) { return entry.second.value == target; });
    std::erase_if(listIntTransition_, [&](const auto& t) { return t.value.state == target; });
    std::erase_if(listFloatTransition_, [&](const auto& t) { return t.value.state == target; });
    if (endState_ && endState_->value == target) endState_.reset();
}

ZKAnimFSMState::ZKAnimFSMState(engine::GameObject* root, std::shared_ptr<IZKAnimationClip> clip,
                               std::shared_ptr<Player::PlayerList> players, ZKAnimator* animator)
    : clip_(std::move(clip)), root_(root), animater_(animator), players_(std::move(players)) {
    UpdateClipInfo();
}

// Copies the loop flag and length out of the clip, so OnStay works from these copies and not from
// the clip itself.
void ZKAnimFSMState::UpdateClipInfo() {
    if (!clip_) return;
    hasEnd_ = !clip_->Loop();
    duration_ = clip_->Duration();
}

// The players are not touched here; they are given the new clip when OnEnter next runs.
void ZKAnimFSMState::ReplaceAnimationClip(std::shared_ptr<IZKAnimationClip> clip) {
    clip_ = std::move(clip);
    UpdateClipInfo();
}

void ZKAnimFSMState::OnEnter(std::span<const float> keys) {
    timer_ = 0;
    // The first key is the fade time in this state, and no keys means no fade.
    const float fade = keys.empty() ? 0.f : keys.front();
    playerFactory_.SetupPlayer(clip_, players_.get(), root_.get());
    if (!players_) return;
    // By index, each player held for its call: a displaced clip's action may add a player.
    for (std::size_t i = 0; i < players_->size(); ++i) {
        // The copied pointer keeps the player alive even if the list changes during Play, and the
        // size is read again on each pass, so a player added meanwhile is started too.
        const std::shared_ptr<Player::IZKAnimationPlayer> player = (*players_)[i];
        player->setSpeed(speed_);
        player->Play(nullptr, fade);
    }
}

void ZKAnimFSMState::OnStay() {
    if (!hasEnd_) return;
    // This timer is separate from the players' own and is scaled by the same speed they receive on
    // entry: a clip of 2 seconds at speed 2 ends after 1 second.
    timer_ += engine::Time::deltaTime() * speed_;
    if (timer_ >= duration_) {
        if (ZKAnimator* animator = animater_.get()) animator->SetEnd();
    }
}

ZKAudioAnimFSMState::ZKAudioAnimFSMState(engine::GameObject* root, std::shared_ptr<IZKAnimationClip> clip,
                                         std::shared_ptr<engine::AudioClip> audioClip,
                                         std::shared_ptr<Player::PlayerList> players, ZKAnimator* animator)
    : ZKAnimFSMState(root, std::move(clip), std::move(players), animator), audioClip_(std::move(audioClip)) {
    if (!root) return;
    // A source already on the object is reused with its settings as they are; only a newly added
    // one has play on awake and looping turned off. States built on the same object can therefore
    // share one source.
    engine::AudioSource* source = root->GetComponent<engine::AudioSource>();
    if (!source) {
        source = root->AddComponent<engine::AudioSource>();
        source->setPlayOnAwake(false);
        source->setLoop(false);
    }
    audioSource_ = engine::Ref<engine::AudioSource>(source);
}

void ZKAudioAnimFSMState::OnEnter(std::span<const float> keys) {
    ZKAnimFSMState::OnEnter(keys);
    engine::AudioSource* source = audioSource_.get();
    if (!audioClip_ || !source) return;
    source->setClip(audioClip_);
    source->Play();
}

void ZKAudioAnimFSMState::OnExit() {
    ZKAnimFSMState::OnExit();
    engine::AudioSource* source = audioSource_.get();
    // A state with no sound of its own leaves the source alone, so it does not cut off a sound
    // started elsewhere.
    if (!audioClip_ || !source) return;
    source->Stop();
    source->setClip(nullptr);
}

}  // namespace ZK::Animation::FSM
