#pragma once
// ZKAnimation: plays named compact clips on its own scene object without a
// state machine. Clips are registered by name (the first one registered
// becomes the default); playing a name hands the clip to the component's
// players (at most one body and one face player, made on first use) and
// starts every one of them with the same fade and completion action, so a
// body-and-face group calls the action once per player that completes. A
// player that got no clip stops, calling the actions its records were
// started with. While enabled, its frame step updates the players. Main
// thread only.

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "animation/sdk/zk_animation_clip.h"
#include "animation/sdk/zk_animation_player.h"
#include "engine/core/mono_behaviour.h"

namespace ZK::Animation {

class ZKAnimation : public engine::MonoBehaviour {
    ENGINE_COMPONENT(ZKAnimation)

public:
    ZKAnimation() = default;
    // A copy takes the clips and the default; players are made anew.
    ZKAnimation(const ZKAnimation& other);

    const std::string& Default() const noexcept { return default_; }
    // Nothing for an empty name; the first registered becomes the default; a
    // name registered again takes the new clip.
    void AddClip(const std::string& name, std::shared_ptr<IZKAnimationClip> clip);
    // The default passes to the first remaining name (or "") when removed.
    void RemoveClip(const std::string& name);
    void ClearClip();
    std::shared_ptr<IZKAnimationClip> Get(const std::string& name) const;
    // Names in the order they were first registered.
    std::vector<std::string> Names() const;

    void Play(std::function<void()> onCompleted);
    void Play(const std::string& name, std::function<void()> onCompleted);
    // Nothing for an empty or unregistered name.
    void CrossFade(const std::string& name, std::function<void()> onCompleted, float fadeDuration);
    void PlayClip(const std::shared_ptr<IZKAnimationClip>& clip, std::function<void()> onCompleted, float fadeDuration);
    void Pause();
    void Resume();
    void Stop();

    const Player::PlayerList& players() const noexcept { return curPlayers_; }

    void Update() override;

private:
    std::string FindFirstName() const;
    template <class Fn>
    void EachPlayer(Fn&& fn);

    std::string default_;
    std::vector<std::pair<std::string, std::shared_ptr<IZKAnimationClip>>> clips_;
    Player::ZKAnimationPlayerFactory factory_;
    Player::PlayerList curPlayers_;
};

}  // namespace ZK::Animation
