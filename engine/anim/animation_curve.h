#pragma once
// AnimationCurve: a float over time from keyframes, evaluated piecewise as
// cubic Hermite segments.
//
// A key holds its time (seconds), value and the slopes arriving at it
// (`inTangent`) and leaving it (`outTangent`), in value units per second. An
// infinite tangent on either side of a segment makes it a step: the segment
// holds its first key's value. Keys stay sorted by time; a key at a time that
// already has one is refused. Outside the keys the wrap modes decide: the
// default holds the end values. A value type, cheap to copy; any thread.

#include <vector>

namespace engine {

// How a clip or curve treats time outside [0, length] (or outside its keys).
// Default means "whatever the owner says" (a clip: Once; a state: its clip).
enum class WrapMode { Default = 0, Once = 1, Loop = 2, PingPong = 4, ClampForever = 8 };

struct Keyframe {
    float time = 0;
    float value = 0;
    float inTangent = 0;
    float outTangent = 0;
    constexpr Keyframe() = default;
    constexpr Keyframe(float t, float v) : time(t), value(v) {}
    constexpr Keyframe(float t, float v, float in, float out) : time(t), value(v), inTangent(in), outTangent(out) {}
    constexpr bool operator==(const Keyframe&) const = default;
};

class AnimationCurve {
public:
    AnimationCurve() = default;
    // Keys in any order; a second key at one time is dropped.
    explicit AnimationCurve(std::vector<Keyframe> keys);

    // Flat tangents at both ends; a single key when the times are equal.
    static AnimationCurve Constant(float timeStart, float timeEnd, float value);
    // A straight line: both tangents are the segment's slope.
    static AnimationCurve Linear(float timeStart, float valueStart, float timeEnd, float valueEnd);
    // Flat tangents at both keys: eases in and out.
    static AnimationCurve EaseInOut(float timeStart, float valueStart, float timeEnd, float valueEnd);

    // Index of the new key, or -1 (nothing changed) when a key already sits at
    // that time. AddKey(time, value) gives flat tangents.
    int AddKey(const Keyframe& key);
    int AddKey(float time, float value) { return AddKey(Keyframe(time, value)); }
    // Replaces key `index` (re-sorted); the new index, or -1 when out of range
    // or when another key has the new time.
    int MoveKey(int index, const Keyframe& key);
    void RemoveKey(int index);  // out of range: nothing
    void ClearKeys() { keys_.clear(); }

    const std::vector<Keyframe>& keys() const noexcept { return keys_; }
    void setKeys(std::vector<Keyframe> keys);
    int length() const noexcept { return static_cast<int>(keys_.size()); }
    const Keyframe& operator[](int index) const { return keys_[static_cast<std::size_t>(index)]; }

    WrapMode preWrapMode() const noexcept { return preWrap_; }
    void setPreWrapMode(WrapMode m) noexcept { preWrap_ = m; }
    WrapMode postWrapMode() const noexcept { return postWrap_; }
    void setPostWrapMode(WrapMode m) noexcept { postWrap_ = m; }

    // No keys: 0. One key: its value everywhere.
    float Evaluate(float time) const noexcept;

    // Time of the first and last key (0 when empty).
    float firstTime() const noexcept { return keys_.empty() ? 0.f : keys_.front().time; }
    float lastTime() const noexcept { return keys_.empty() ? 0.f : keys_.back().time; }

    bool operator==(const AnimationCurve&) const = default;

private:
    float EvaluateInside(float time) const noexcept;

    std::vector<Keyframe> keys_;
    WrapMode preWrap_ = WrapMode::ClampForever;
    WrapMode postWrap_ = WrapMode::ClampForever;
};

}  // namespace engine
