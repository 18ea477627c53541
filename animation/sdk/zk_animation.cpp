/*
 * Keeps a list of named clips and turns each play request into calls on a list of players. Both
 * Play overloads go through CrossFade, which looks the name up and hands the clip to PlayClip;
 * that sets up the players first and then starts them. Pause, Resume, Stop and Update walk the
 * same player list without reading the clips, so editing the clip list does not by itself stop a
 * player.
 */
#include "animation/sdk/zk_animation.h"

#include <algorithm>

namespace ZK::Animation {

// The clip pointers are copied, so both components share the same clip objects.
ZKAnimation::ZKAnimation(const ZKAnimation& other)
    : engine::MonoBehaviour(other), default_(other.default_), clips_(other.clips_) {}

void ZKAnimation::AddClip(const std::string& name, std::shared_ptr<IZKAnimationClip> clip) {
    if (name.empty()) return;
    if (clips_.empty()) default_ = name;
    for (auto& [key, value] : clips_) {
        if (key == name) {
            // Replaced in place, so the name keeps its position in the order and the default stays
            // as it was.
            value = std::move(clip);
            return;
        }
    }
    clips_.emplace_back(name, std::move(clip));
}

void ZKAnimation::RemoveClip(const std::string& name) {
    std::erase_if(clips_, [&](const auto& e) { return e.first == name; });
    // The erase has to come first, or FindFirstName could return the name just removed. With a and
    // b registered and a the default, removing a makes b the default.
    if (name == default_) default_ = FindFirstName();
}

void ZKAnimation::ClearClip() {
    clips_.clear();
    default_.clear();
}

std::shared_ptr<IZKAnimationClip> ZKAnimation::Get(const std::string& name) const {
    for (const auto& [key, value] : clips_)
        if (key == name) return value;
    return nullptr;
}

std::vector<std::string> ZKAnimation::Names() const {
    std::vector<std::string> out;
    for (const auto& e : clips_) out.push_back(e.first);
    return out;
}

std::string ZKAnimation::FindFirstName() const { return clips_.empty() ? std::string() : clips_.front().first; }

void ZKAnimation::Play(std::function<void()> onCompleted) {
    const std::string name = default_;
    CrossFade(name, std::move(onCompleted), 0);
}

void ZKAnimation::Play(const std::string& name, std::function<void()> onCompleted) {
    CrossFade(name, std::move(onCompleted), 0);
}

void ZKAnimation::CrossFade(const std::string& name, std::function<void()> onCompleted, float fadeDuration) {
    if (name.empty()) return;
    auto it = std::find_if(clips_.begin(), clips_.end(), [&](const auto& e) { return e.first == name; });
    if (it == clips_.end()) return;
    // Held: a completion action may remove the clip.
    const auto clip = it->second;
    PlayClip(clip, std::move(onCompleted), fadeDuration);
}

// The size is read again on each turn, so a player added during the pass gets the call in that
// same pass.
template <class Fn>
void ZKAnimation::EachPlayer(Fn&& fn) {
    // By index, each player held for its call: an action may start a clip that adds a player.
    for (std::size_t i = 0; i < curPlayers_.size(); ++i) {
        const std::shared_ptr<Player::IZKAnimationPlayer> player = curPlayers_[i];
        fn(*player);
    }
}

void ZKAnimation::PlayClip(const std::shared_ptr<IZKAnimationClip>& clip, std::function<void()> onCompleted,
                           float fadeDuration) {
    factory_.SetupPlayer(clip, &curPlayers_, gameObject());
    // Each player gets the action from the same variable; moving it would leave nothing for the
    // second player.
    EachPlayer([&](Player::IZKAnimationPlayer& p) { p.Play(onCompleted, fadeDuration); });
}

void ZKAnimation::Pause() {
    EachPlayer([](Player::IZKAnimationPlayer& p) { p.Pause(); });
}
void ZKAnimation::Resume() {
    EachPlayer([](Player::IZKAnimationPlayer& p) { p.Resume(); });
}
void ZKAnimation::Stop() {
    EachPlayer([](Player::IZKAnimationPlayer& p) { p.Stop(); });
}
void ZKAnimation::Update() {
    EachPlayer([](Player::IZKAnimationPlayer& p) { p.Update(); });
}

}  // namespace ZK::Animation
