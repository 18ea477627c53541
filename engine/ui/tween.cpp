/*
 * Runs timed changes of object properties and holds the easing curves that shape them. A factory
 * reads the start value at once and wraps the property write in a closure taking an eased
 * fraction; Add stores that closure in a shared list and makes sure the player loop calls Step.
 * Step advances the tweens, applies the fraction, and handles loops, completion and dead targets.
 * Callbacks may start or kill tweens, so the loops walk a copy of the list and rely on each
 * tween's active flag, sweeping finished ones out of the real list afterwards.
 */
#include "engine/ui/tween.h"

#include <algorithm>
#include <cmath>

#include "engine/core/player.h"
#include "engine/core/time.h"
#include "engine/core/transform.h"
#include "engine/ui/canvas.h"
#include "engine/ui/graphic.h"
#include "engine/ui/rect_transform.h"

namespace engine {

namespace {

constexpr float kPi = 3.14159265358979f;

// Four parabolas that reach 1 where the bounces hit: at t = 1 / 2.75 the first gives 7.5625 /
// 7.5625 = 1. The later pieces are shifted to their own low points, 0.75, 0.9375 and 0.984375, and
// the last ends at 0.984375 + 0.015625 = 1.
float BounceOut(float t) {
    const float n = 7.5625f, d = 2.75f;
    if (t < 1 / d) return n * t * t;
    if (t < 2 / d) {
        t -= 1.5f / d;
        return n * t * t + 0.75f;
    }
    if (t < 2.5f / d) {
        t -= 2.25f / d;
        return n * t * t + 0.9375f;
    }
    t -= 2.625f / d;
    return n * t * t + 0.984375f;
}

// Three blinks between start and end: up, down, up.
float Blink(float t) {
    // For t = 0.5 the phase is 1.5, so step is 1 (the downward blink), f is 0.5 and the result
    // 0.5. The min keeps t = 1 in the third blink, where f is 1.
    const float phase = t * 3;
    const int step = std::min(2, static_cast<int>(phase));
    const float f = phase - float(step);
    return step % 2 == 0 ? f : 1 - f;
}

// start + (end - start) * k, but exactly `end` at k == 1: a finished tween
// leaves the value it was asked for, not one rounded off by the arithmetic.
// Only at exactly 1, so eases that overshoot (back, elastic) still do.
float Mix(float start, float end, float k) { return k == 1 ? end : start + (end - start) * k; }
Vector3 Mix(Vector3 start, Vector3 end, float k) {
    return {Mix(start.x, end.x, k), Mix(start.y, end.y, k), Mix(start.z, end.z, k)};
}

struct RunnerState {
    // Shared with the handles callers hold, so a tween swept from here stays valid for whoever
    // still has its handle.
    std::vector<std::shared_ptr<Tween>> tweens;
    int hook = 0;
};

RunnerState& S() {
    static RunnerState s;
    return s;
}

void EnsureHook() {
    RunnerState& s = S();
    // A stored id is not enough: the player may have dropped the hook since, and then a fresh one
    // is needed.
    if (s.hook && Player::HasHook(s.hook)) return;
    // A new player run: tweens of the last one are gone with its objects.
    s.tweens.clear();
    s.hook = Player::AddHook(PlayerHook::Tweens, [] { Tweens::Step(Time::deltaTime()); });
}

}  // namespace

Ease EaseFromCode(int code) { return code >= 0 && code < kEaseCount ? static_cast<Ease>(code) : Ease::Unset; }

float EvaluateEase(Ease ease, float t) {
    // Written as a negated test so that NaN, which fails every comparison, also becomes 0.
    if (!(t > 0)) t = 0;
    if (t > 1) t = 1;
    switch (ease) {
        case Ease::Linear: return t;
        case Ease::InSine: return 1 - std::cos(t * kPi / 2);
        case Ease::OutSine: return std::sin(t * kPi / 2);
        case Ease::InOutSine: return -(std::cos(kPi * t) - 1) / 2;
        case Ease::InQuad: return t * t;
        case Ease::Unset:
        case Ease::OutQuad: return 1 - (1 - t) * (1 - t);
        case Ease::InOutQuad: return t < 0.5f ? 2 * t * t : 1 - std::pow(-2 * t + 2, 2.f) / 2;
        case Ease::InCubic: return t * t * t;
        case Ease::OutCubic: return 1 - std::pow(1 - t, 3.f);
        case Ease::InOutCubic: return t < 0.5f ? 4 * t * t * t : 1 - std::pow(-2 * t + 2, 3.f) / 2;
        case Ease::InQuart: return t * t * t * t;
        case Ease::OutQuart: return 1 - std::pow(1 - t, 4.f);
        case Ease::InOutQuart: return t < 0.5f ? 8 * std::pow(t, 4.f) : 1 - std::pow(-2 * t + 2, 4.f) / 2;
        case Ease::InQuint: return std::pow(t, 5.f);
        case Ease::OutQuint: return 1 - std::pow(1 - t, 5.f);
        case Ease::InOutQuint: return t < 0.5f ? 16 * std::pow(t, 5.f) : 1 - std::pow(-2 * t + 2, 5.f) / 2;
        // The exponential formulas do not reach their ends (2 to the power -10 is about 0.001, not
        // 0), so the end points are returned directly. The elastic cases below pin theirs
        // likewise.
        case Ease::InExpo: return t == 0 ? 0 : std::pow(2.f, 10 * t - 10);
        case Ease::OutExpo: return t == 1 ? 1 : 1 - std::pow(2.f, -10 * t);
        case Ease::InOutExpo:
            if (t == 0 || t == 1) return t;
            return t < 0.5f ? std::pow(2.f, 20 * t - 10) / 2 : (2 - std::pow(2.f, -20 * t + 10)) / 2;
        // The max keeps rounding from handing sqrt a slightly negative number.
        case Ease::InCirc: return 1 - std::sqrt(std::max(0.f, 1 - t * t));
        case Ease::OutCirc: return std::sqrt(std::max(0.f, 1 - (t - 1) * (t - 1)));
        case Ease::InOutCirc:
            return t < 0.5f ? (1 - std::sqrt(std::max(0.f, 1 - 4 * t * t))) / 2
                            : (std::sqrt(std::max(0.f, 1 - std::pow(-2 * t + 2, 2.f))) + 1) / 2;
        case Ease::InElastic: {
            if (t == 0 || t == 1) return t;
            const float c = 2 * kPi / 3;
            return -std::pow(2.f, 10 * t - 10) * std::sin((t * 10 - 10.75f) * c);
        }
        case Ease::OutElastic: {
            if (t == 0 || t == 1) return t;
            const float c = 2 * kPi / 3;
            return std::pow(2.f, -10 * t) * std::sin((t * 10 - 0.75f) * c) + 1;
        }
        case Ease::InOutElastic: {
            if (t == 0 || t == 1) return t;
            const float c = 2 * kPi / 4.5f;
            return t < 0.5f ? -(std::pow(2.f, 20 * t - 10) * std::sin((20 * t - 11.125f) * c)) / 2
                            : std::pow(2.f, -20 * t + 10) * std::sin((20 * t - 11.125f) * c) / 2 + 1;
        }
        // The back eases leave the 0..1 range: at t = 0.5 this gives about -0.088, so the value
        // first moves away from its end.
        case Ease::InBack: {
            const float c1 = 1.70158f, c3 = c1 + 1;
            return c3 * t * t * t - c1 * t * t;
        }
        case Ease::OutBack: {
            const float c1 = 1.70158f, c3 = c1 + 1;
            return 1 + c3 * std::pow(t - 1, 3.f) + c1 * std::pow(t - 1, 2.f);
        }
        case Ease::InOutBack: {
            const float c2 = 1.70158f * 1.525f;
            return t < 0.5f ? (std::pow(2 * t, 2.f) * ((c2 + 1) * 2 * t - c2)) / 2
                            : (std::pow(2 * t - 2, 2.f) * ((c2 + 1) * (t * 2 - 2) + c2) + 2) / 2;
        }
        case Ease::InBounce: return 1 - BounceOut(1 - t);
        case Ease::OutBounce: return BounceOut(t);
        case Ease::InOutBounce: return t < 0.5f ? (1 - BounceOut(1 - 2 * t)) / 2 : (1 + BounceOut(2 * t - 1)) / 2;
        case Ease::Flash: return Blink(t);
        // The blink is weighted by t, so early peaks are low: at t = 1/3 the result is about 0.41,
        // and at t = 1 it is 1.
        case Ease::InFlash: return t * Blink(t) + (1 - t) * t * t;
        case Ease::OutFlash: return 1 - (1 - t) * (1 - Blink(t));
        case Ease::InOutFlash:
            return t < 0.5f ? 0.5f * EvaluateEase(Ease::InFlash, 2 * t) : 0.5f + 0.5f * EvaluateEase(Ease::OutFlash, 2 * t - 1);
    }
    return t;
}

void Tween::Kill(bool complete) {
    if (!active_) return;
    // Cleared before the callbacks run, so a callback that kills this same tween returns at once.
    // The runner's list drops the tween at a later sweep.
    active_ = false;
    bool targetAlive = !hasTarget_ || target_.get();
    if (complete && targetAlive) {
        if (apply_) apply_(1);
        if (onComplete_) {
            // Moved to a local first, so it runs once and stays intact even if the callback sets a
            // new one through the handle.
            auto fn = std::move(onComplete_);
            fn();
        }
    }
}

Tweens::Handle Tweens::Add(Object* target, std::function<void(float)> apply, float duration) {
    // Must come before the push below, because it empties the list when a new player run begins.
    EnsureHook();
    auto t = std::make_shared<Tween>();
    t->target_ = target;
    t->hasTarget_ = target != nullptr;
    t->apply_ = std::move(apply);
    // NaN, infinite and negative durations become 0; such a tween finishes on the next Step, not
    // here.
    t->duration_ = std::isfinite(duration) && duration > 0 ? duration : 0;
    S().tweens.push_back(t);
    return t;
}

void Tweens::Step(float dt) {
    // A copy: callbacks may start or kill tweens.
    auto tweens = S().tweens;
    for (auto& t : tweens) {
        // Tested for each tween as it comes up, since a callback earlier in this pass may have
        // killed it. Tweens added during the pass are not in the copy and first move on the next
        // Step.
        if (!t->active_) continue;
        if (t->hasTarget_ && !t->target_.get()) {
            t->active_ = false;
            continue;
        }
        t->elapsed_ += std::max(0.f, dt);
        if (t->duration_ > 0 && t->elapsed_ < t->duration_) {
            t->apply_(EvaluateEase(t->ease_, t->elapsed_ / t->duration_));
            continue;
        }
        // End of one pass.
        t->apply_(1);
        ++t->completedLoops_;
        // A loop count of 0 behaves like 1, because one pass has already been counted here.
        if (t->loops_ < 0 || t->completedLoops_ < t->loops_) {
            // Time past the end carries into the next pass: with a duration of 1, an elapsed 1.3
            // restarts at 0.3, so loops keep their rhythm at uneven frame rates.
            t->elapsed_ = t->duration_ > 0 ? std::fmod(t->elapsed_ - t->duration_, t->duration_) : 0;
            t->apply_(t->duration_ > 0 ? EvaluateEase(t->ease_, t->elapsed_ / t->duration_) : 0);
            continue;
        }
        t->active_ = false;
        if (t->onComplete_) {
            auto fn = std::move(t->onComplete_);
            fn();
        }
    }
    // Sweeps the real list rather than the copy, which keeps tweens that callbacks have just
    // added.
    std::erase_if(S().tweens, [](const std::shared_ptr<Tween>& t) { return !t->active_; });
}

Tweens::Handle Tweens::To(Object* target, std::function<float()> getter, std::function<void(float)> setter, float end,
                          float duration) {
    // Without a getter the start is 0. With a null target the tween can be stopped through its
    // handle or KillAll, but not through Kill(target).
    float start = getter ? getter() : 0;
    return Add(target, [=](float k) { if (setter) setter(Mix(start, end, k)); }, duration);
}

Tweens::Handle Tweens::LocalMove(Transform* t, Vector3 end, float duration) {
    if (!t) return nullptr;
    Vector3 start = t->localPosition();
    // The closure holds a Ref, not the raw pointer, because the object may be destroyed between
    // steps. A null transform gives a null handle, so callers that chain calls on the result must
    // check it.
    Ref<Transform> ref(t);
    return Add(t, [=](float k) {
        if (Transform* x = ref.get()) x->setLocalPosition(Mix(start, end, k));
    }, duration);
}

Tweens::Handle Tweens::LocalMoveY(Transform* t, float end, float duration) {
    if (!t) return nullptr;
    float start = t->localPosition().y;
    Ref<Transform> ref(t);
    return Add(t, [=](float k) {
        if (Transform* x = ref.get()) {
            // Reads x and z afresh each step, so other code can move those axes while this tween
            // runs.
            Vector3 p = x->localPosition();
            x->setLocalPosition({p.x, Mix(start, end, k), p.z});
        }
    }, duration);
}

Tweens::Handle Tweens::LocalRotate(Transform* t, Vector3 euler, float duration) {
    if (!t) return nullptr;
    Quaternion start = t->localRotation();
    Quaternion end = Quaternion::Euler(euler);
    Ref<Transform> ref(t);
    return Add(t, [=](float k) {
        // From k = 1 upward the end rotation is used as is, so eases that overshoot are held at
        // the end here.
        if (Transform* x = ref.get()) x->setLocalRotation(k >= 1 ? end : Quaternion::Slerp(start, end, k));
    }, duration);
}

Tweens::Handle Tweens::AnchorPos(RectTransform* r, Vector2 end, float duration) {
    if (!r) return nullptr;
    Vector2 start = r->anchoredPosition();
    Ref<RectTransform> ref(r);
    return Add(r, [=](float k) {
        if (RectTransform* x = ref.get()) x->setAnchoredPosition({Mix(start.x, end.x, k), Mix(start.y, end.y, k)});
    }, duration);
}

Tweens::Handle Tweens::Fade(Graphic* g, float alpha, float duration) {
    if (!g) return nullptr;
    float start = g->color().a;
    Ref<Graphic> ref(g);
    return Add(g, [=](float k) {
        if (Graphic* x = ref.get()) {
            // Takes the current colour each step and replaces just its alpha, leaving a concurrent
            // change of red, green or blue in place.
            Color c = x->color();
            c.a = Mix(start, alpha, k);
            x->setColor(c);
        }
    }, duration);
}

Tweens::Handle Tweens::FillAmount(Image* image, float end, float duration) {
    if (!image) return nullptr;
    float start = image->fillAmount();
    Ref<Image> ref(image);
    return Add(image, [=](float k) {
        if (Image* x = ref.get()) x->setFillAmount(Mix(start, end, k));
    }, duration);
}

Tweens::Handle Tweens::Fade(CanvasGroup* group, float alpha, float duration) {
    if (!group) return nullptr;
    float start = group->alpha();
    Ref<CanvasGroup> ref(group);
    return Add(group, [=](float k) {
        if (CanvasGroup* x = ref.get()) x->setAlpha(Mix(start, alpha, k));
    }, duration);
}

int Tweens::Kill(const Object* target, bool complete) {
    if (!target) return 0;
    int n = 0;
    // Walks a copy because completion callbacks may add to or sweep the list. Targets are matched
    // by raw pointer, without asking whether the object is still alive.
    for (auto& t : std::vector<std::shared_ptr<Tween>>(S().tweens))
        if (t->active_ && t->target_.raw() == target) {
            t->Kill(complete);
            ++n;
        }
    std::erase_if(S().tweens, [](const std::shared_ptr<Tween>& t) { return !t->active_; });
    return n;
}

void Tweens::KillAll(bool complete) {
    for (auto& t : std::vector<std::shared_ptr<Tween>>(S().tweens)) t->Kill(complete);
    S().tweens.clear();
}

int Tweens::activeCount() {
    int n = 0;
    // Tests the flag instead of using the list size, since tweens killed through a handle stay
    // listed until the next sweep.
    for (auto& t : S().tweens) n += t->active_ ? 1 : 0;
    return n;
}

}  // namespace engine
