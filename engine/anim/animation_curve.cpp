/*
 * Stores keyframes sorted by time and interpolates a value between them. AddKey is where keys
 * enter: setKeys, MoveKey and the constructor that takes keys all go through it, and it keeps
 * times finite, rising and distinct. Evaluate settles times outside the keys, folding them back in
 * for the repeating modes, and leaves the rest to EvaluateInside, which relies on that order for
 * its search and for dividing by the segment's length.
 */
#include "engine/anim/animation_curve.h"

#include <algorithm>
#include <cmath>

namespace engine {

namespace {

bool SameTime(float a, float b) { return a == b; }

// Time folded into [start, end] for the repeating wrap modes.
float Fold(float t, float start, float end, WrapMode mode) {
    // With keys from 1 to 3, time 4.5 is 1.75 spans in: Loop keeps 0.75 and gives 2.5, PingPong
    // turns back to 0.25 and gives 1.5. A whole number of spans folds to the start under Loop.
    float span = end - start;
    if (span <= 0) return start;
    float u = (t - start) / span;
    if (mode == WrapMode::Loop) {
        u -= std::floor(u);
        return start + u * span;
    }
    // PingPong
    float cycle = std::fmod(std::fabs(u), 2.f);
    float v = cycle <= 1.f ? cycle : 2.f - cycle;
    return start + v * span;
}

}  // namespace

AnimationCurve::AnimationCurve(std::vector<Keyframe> keys) { setKeys(std::move(keys)); }

void AnimationCurve::setKeys(std::vector<Keyframe> keys) {
    keys_.clear();
    keys_.reserve(keys.size());
    for (const auto& k : keys) AddKey(k);
}

AnimationCurve AnimationCurve::Constant(float timeStart, float timeEnd, float value) {
    return AnimationCurve({Keyframe(timeStart, value), Keyframe(timeEnd, value)});
}

AnimationCurve AnimationCurve::Linear(float timeStart, float valueStart, float timeEnd, float valueEnd) {
    // Equal times would divide by zero below, so the start value alone is kept.
    if (timeStart == timeEnd) return AnimationCurve({Keyframe(timeStart, valueStart)});
    float slope = (valueEnd - valueStart) / (timeEnd - timeStart);
    return AnimationCurve({Keyframe(timeStart, valueStart, 0, slope), Keyframe(timeEnd, valueEnd, slope, 0)});
}

AnimationCurve AnimationCurve::EaseInOut(float timeStart, float valueStart, float timeEnd, float valueEnd) {
    if (timeStart == timeEnd) return AnimationCurve({Keyframe(timeStart, valueStart)});
    return AnimationCurve({Keyframe(timeStart, valueStart), Keyframe(timeEnd, valueEnd)});
}

int AnimationCurve::AddKey(const Keyframe& key) {
    // A NaN time would break the ordering that the binary searches need.
    if (!std::isfinite(key.time)) return -1;
    auto it = std::lower_bound(keys_.begin(), keys_.end(), key.time,
                               [](const Keyframe& k, float t) { return k.time < t; });
    if (it != keys_.end() && SameTime(it->time, key.time)) return -1;
    it = keys_.insert(it, key);
    return static_cast<int>(it - keys_.begin());
}

int AnimationCurve::MoveKey(int index, const Keyframe& key) {
    if (index < 0 || index >= length()) return -1;
    // A clash is looked for before the erase, so a move onto a taken time changes nothing.
    for (int i = 0; i < length(); ++i)
        if (i != index && SameTime(keys_[static_cast<std::size_t>(i)].time, key.time)) return -1;
    keys_.erase(keys_.begin() + index);
    return AddKey(key);
}

void AnimationCurve::RemoveKey(int index) {
    if (index < 0 || index >= length()) return;
    keys_.erase(keys_.begin() + index);
}

float AnimationCurve::Evaluate(float time) const noexcept {
    if (keys_.empty()) return 0.f;
    if (keys_.size() == 1) return keys_.front().value;
    float start = keys_.front().time, end = keys_.back().time;
    if (time < start) {
        if (preWrap_ == WrapMode::Loop || preWrap_ == WrapMode::PingPong) return EvaluateInside(Fold(time, start, end, preWrap_));
        return keys_.front().value;
    }
    if (time > end) {
        if (postWrap_ == WrapMode::Loop || postWrap_ == WrapMode::PingPong) return EvaluateInside(Fold(time, start, end, postWrap_));
        return keys_.back().value;
    }
    return EvaluateInside(time);
}

float AnimationCurve::EvaluateInside(float time) const noexcept {
    // First key whose time is greater than `time`: the segment ends there.
    auto hi = std::upper_bound(keys_.begin(), keys_.end(), time, [](float t, const Keyframe& k) { return t < k.time; });
    if (hi == keys_.begin()) return keys_.front().value;
    if (hi == keys_.end()) return keys_.back().value;
    const Keyframe& a = *(hi - 1);
    const Keyframe& b = *hi;
    float dt = b.time - a.time;
    // Checked before the blend, where an infinite slope would spoil the result.
    if (!std::isfinite(a.outTangent) || !std::isfinite(b.inTangent)) return a.value;
    float s = (time - a.time) / dt;
    float s2 = s * s, s3 = s2 * s;
    float h00 = 2 * s3 - 3 * s2 + 1;
    float h10 = s3 - 2 * s2 + s;
    float h01 = -2 * s3 + 3 * s2;
    float h11 = s3 - s2;
    // Slopes are per second while s runs from 0 to 1, hence the factor dt. A line from 0 to 10
    // over 2 seconds has slope 5; at s = 0.25 the terms are 0, 1.40625, 1.5625 and -0.46875, which
    // add up to 2.5.
    return h00 * a.value + h10 * dt * a.outTangent + h01 * b.value + h11 * dt * b.inTangent;
}

}  // namespace engine
