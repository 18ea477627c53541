#pragma once
// Clip players: put a clip onto a role frame by frame, crossfading from the
// clip played before, looping or completing, pausable. One body player and
// one face player per player list; the list is shared by a ZKAnimator and
// its states (std::shared_ptr), which start the players; the animator calls
// Update once per frame. Players hold the role's objects as weak handles, so
// a bone or mesh destroyed since is skipped.
//
// Completion actions run after the player's own state has changed (running
// cleared, caches reset, the new record made), so an action may start the
// next clip on the same player. Times are seconds of scaled frame time
// multiplied by the player's speed. Main thread only.

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "animation/sdk/zk_animation_clip.h"
#include "engine/core/time.h"

namespace engine {
class GameObject;
}

namespace ZK::Animation::Player {

class IZKAnimationPlayer {
public:
    virtual ~IZKAnimationPlayer() = default;
    // Multiplies the frame time of both records; 0 freezes them.
    virtual void setSpeed(float speed) = 0;
    // Starts the ready clip, fading over `fadeDuration` seconds of its time
    // from the clip played before; without a ready clip it is Stop.
    virtual void Play(std::function<void()> onCompleted, float fadeDuration) = 0;
    virtual void Pause() = 0;
    virtual void Resume() = 0;
    virtual void Stop() = 0;
    virtual void Update() = 0;
};

using PlayerList = std::vector<std::shared_ptr<IZKAnimationPlayer>>;

template <class T>
class ZKAnimationPlayerBase : public IZKAnimationPlayer {
public:
    // The playback record of one clip.
    struct RunningInfo {
        std::shared_ptr<T> clip;  // null when the ready clip was of another type
        engine::Vector3 rootMotionPositionCache;
        engine::Quaternion rootMotionRotationCache = engine::Quaternion::identity();
        float timer = 0;
        float fadeDuration = 0;  // set when the record is demoted to previous
        std::function<void()> onCompleted;
    };

    void setSpeed(float speed) override { speed_ = speed; }
    float speed() const noexcept { return speed_; }
    bool running() const noexcept { return running_; }
    bool paused() const noexcept { return pause_; }

    // The clip the next Play starts.
    virtual void SetupClip(std::shared_ptr<IZKAnimationClip> clip) { readyClip_ = std::move(clip); }

    void Play(std::function<void()> onCompleted, float fadeDuration) override {
        if (!readyClip_) {
            Stop();
            return;
        }
        // A displaced clip counts as completed.
        std::function<void()> displaced = running_ && curInfo_ ? curInfo_->onCompleted : nullptr;
        if (curInfo_) {
            prevInfo_ = std::move(curInfo_);
            prevInfo_->fadeDuration = fadeDuration;
        }
        curInfo_ = std::make_unique<RunningInfo>();
        curInfo_->clip = std::dynamic_pointer_cast<T>(readyClip_);
        curInfo_->onCompleted = std::move(onCompleted);
        running_ = true;
        pause_ = false;
        readyClip_.reset();
        if (displaced) displaced();
    }

    void Pause() override { pause_ = true; }
    void Resume() override { pause_ = false; }

    // The current record stays, so a later Play fades out from it. During a
    // fade the previous clip's action runs again here, before the current one.
    void Stop() override {
        if (!running_) return;
        running_ = false;
        pause_ = false;
        std::function<void()> previousAction = prevInfo_ ? prevInfo_->onCompleted : nullptr;
        std::function<void()> currentAction = curInfo_ ? curInfo_->onCompleted : nullptr;
        prevInfo_.reset();
        OnPlayCompleted();
        if (previousAction) previousAction();
        if (currentAction) currentAction();
    }

    // Pose, then state step, then timer step: a looping clip samples its end
    // pose in the frame that reaches the end and time 0 in the next.
    void Update() override {
        if (!running_ || pause_ || !curInfo_) return;
        ApplyAnimation();
        if (prevInfo_ && prevInfo_->clip && curInfo_->timer >= prevInfo_->fadeDuration) prevInfo_.reset();
        bool completed = false, looped = false;
        if (curInfo_->clip && curInfo_->timer >= curInfo_->clip->Duration()) {
            if (curInfo_->clip->Loop()) {
                looped = true;
                OnPlayLoop();
            } else {
                completed = true;
                running_ = false;
                pause_ = false;
            }
        }
        const float dt = engine::Time::deltaTime() * speed_;
        if (prevInfo_ && prevInfo_->clip) prevInfo_->timer += dt;
        if (curInfo_->clip) {
            if (looped) curInfo_->timer = 0;
            else curInfo_->timer += dt;
        }
        if (completed) {
            OnPlayCompleted();
            if (auto action = curInfo_->onCompleted) action();
        }
    }

protected:
    virtual void ApplyAnimation() = 0;
    virtual void OnPlayLoop() {}
    virtual void OnPlayCompleted() {}

    // The fade-in weight of the current record, 0 rising towards 1, while a
    // previous record with a fade is still being faded out.
    std::optional<float> FadeWeight() const {
        if (prevInfo_ && curInfo_ && prevInfo_->fadeDuration > 0 && curInfo_->timer < prevInfo_->fadeDuration)
            return curInfo_->timer / prevInfo_->fadeDuration;
        return std::nullopt;
    }

    std::unique_ptr<RunningInfo> prevInfo_;
    std::unique_ptr<RunningInfo> curInfo_;
    bool running_ = false;
    bool pause_ = false;
    float speed_ = 1;
    std::shared_ptr<IZKAnimationClip> readyClip_;
};

// Routes clips to the players of a list, creating each player on first use.
class ZKAnimationPlayerFactory {
public:
    // A body clip goes to the list's first body player, a face clip to its
    // first face player (each appended, made for `role`, when missing); a
    // group routes each member in order; anything else, or no list, nothing.
    void SetupPlayer(const std::shared_ptr<IZKAnimationClip>& clip, PlayerList* players, engine::GameObject* role) const;

    template <class P>
    static P* FindFirst(const PlayerList* players) {
        if (!players) return nullptr;
        for (auto& p : *players)
            if (auto* typed = dynamic_cast<P*>(p.get())) return typed;
        return nullptr;
    }
};

}  // namespace ZK::Animation::Player
