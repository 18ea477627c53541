#pragma once
// Tweens: values moved smoothly to a target over a time.
//
// Tweens advance on the frame's Tweens step by scaled time; the runner
// hooks itself into the loop when the first tween of a player run starts.
// A tween takes its start value when it is made, and at each step sets
// start + (end - start) * ease(elapsed / duration). On reaching the end it
// sets the end value, then either restarts from the start value (loops left,
// or -1 for ever) or completes: its completion callback runs once and it is
// gone. A tween whose target object died stops silently. Kill(target)
// stops every tween of a target where it is, or (complete = true) sets each
// to its end value and runs its completion callback.
//
// Ease codes are fixed numbers (scripts pass them): 0 unset (the runner's
// default, out-quad), 1 linear, then in / out / in-out triples for sine,
// quad, cubic, quart, quint, expo, circ, elastic, back and bounce (2..31),
// then flash, in-flash, out-flash, in-out flash (32..35): the value blinks
// between start and end three times, in-flash with blinks growing toward
// the end, out-flash shrinking, in-out both halves. Main thread only.

#include <functional>
#include <memory>
#include <vector>

#include "engine/core/math.h"
#include "engine/core/object.h"

namespace engine {

class CanvasGroup;
class Graphic;
class Image;
class RectTransform;
class Transform;

enum class Ease {
    Unset, Linear,
    InSine, OutSine, InOutSine,
    InQuad, OutQuad, InOutQuad,
    InCubic, OutCubic, InOutCubic,
    InQuart, OutQuart, InOutQuart,
    InQuint, OutQuint, InOutQuint,
    InExpo, OutExpo, InOutExpo,
    InCirc, OutCirc, InOutCirc,
    InElastic, OutElastic, InOutElastic,
    InBack, OutBack, InOutBack,
    InBounce, OutBounce, InOutBounce,
    Flash, InFlash, OutFlash, InOutFlash,
};
inline constexpr int kEaseCount = 36;

// Eased fraction for t in 0..1 (t outside is clamped). Unknown codes ease
// as Unset.
float EvaluateEase(Ease ease, float t);
Ease EaseFromCode(int code);

class Tween {
public:
    Tween& SetEase(Ease e) noexcept {
        ease_ = e;
        return *this;
    }
    // Repeats (restarting from the start value) `loops` times in all; -1 for ever.
    Tween& SetLoops(int loops) noexcept {
        loops_ = loops;
        return *this;
    }
    Tween& OnComplete(std::function<void()> fn) {
        onComplete_ = std::move(fn);
        return *this;
    }
    // Stops it; with `complete`, sets the end value and runs the callback first.
    void Kill(bool complete = false);
    bool active() const noexcept { return active_; }
    const Object* target() const noexcept { return target_.raw(); }
    float duration() const noexcept { return duration_; }
    float elapsed() const noexcept { return elapsed_; }
    int completedLoops() const noexcept { return completedLoops_; }

private:
    friend class Tweens;
    Ref<Object> target_;
    std::function<void(float)> apply_;  // eased fraction -> target
    std::function<void()> onComplete_;
    Ease ease_ = Ease::Unset;
    float duration_ = 0, elapsed_ = 0;
    int loops_ = 1, completedLoops_ = 0;
    bool active_ = true;
    bool hasTarget_ = false;
};

class Tweens {
public:
    using Handle = std::shared_ptr<Tween>;

    // Any float through a getter and a setter; `target` (may be null) is
    // what Kill finds it by and what keeps it alive.
    static Handle To(Object* target, std::function<float()> getter, std::function<void(float)> setter, float end,
                     float duration);
    static Handle LocalMove(Transform* t, Vector3 end, float duration);
    static Handle LocalMoveY(Transform* t, float end, float duration);
    // The shortest way to `euler` (degrees), never more than a full turn.
    static Handle LocalRotate(Transform* t, Vector3 euler, float duration);
    static Handle AnchorPos(RectTransform* r, Vector2 end, float duration);
    static Handle Fade(Graphic* g, float alpha, float duration);
    static Handle FillAmount(Image* image, float end, float duration);
    static Handle Fade(CanvasGroup* group, float alpha, float duration);

    // Stops every tween of `target`; returns how many.
    static int Kill(const Object* target, bool complete = false);
    static void KillAll(bool complete = false);
    static int activeCount();
    // One step by `dt` seconds (what the loop's step runs with the frame's delta).
    static void Step(float dt);

private:
    static Handle Add(Object* target, std::function<void(float)> apply, float duration);
};

}  // namespace engine
