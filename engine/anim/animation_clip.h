#pragma once
// AnimationClip: named curves bound to properties of a hierarchy, plus
// animation events.
//
// A curve is bound by (relative path, component type name, property): the
// path goes from the animated object down ("" is the object itself, "a/b"
// its child a's child b, direct children at each step), the type is a
// component's ENGINE_COMPONENT name. Properties understood here:
//   Transform   "localPosition.x|y|z"   (also "m_LocalPosition.x" ...)
//               "localRotation.x|y|z|w" (quaternion, used as given)
//               "localEulerAngles.x|y|z" (degrees; also "localEulerAnglesRaw.x")
//               "localScale.x|y|z"
//   GameObject  "m_IsActive"            (active when the value is above 0.5)
//   anything else through AnimationBindings (animation_bindings.h), e.g.
//   SkinnedMeshRenderer "blendShape.NAME" (weight 0..100) and Camera
//   "field of view" (degrees).
// Components of a vector a clip leaves out keep the target's current value.
//
// A clip is an asset shared through std::shared_ptr (bundles, caches and
// override controllers hold the same clip); it is edited on the main thread,
// and players pick up edits at their next evaluation. Times are seconds.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/anim/animation_curve.h"
#include "engine/core/object.h"

namespace engine {

class GameObject;

// Fired when playback crosses `time`; delivered by `functionName` to the
// components of the animated object (animation_events.h).
struct AnimationEvent {
    float time = 0;  // seconds from the clip's start
    std::string functionName;
    std::string stringParameter;
    float floatParameter = 0;
    int intParameter = 0;
    bool operator==(const AnimationEvent&) const = default;
};

struct CurveBinding {
    std::string path;
    std::string type;  // component type name, "Transform" or "GameObject"
    std::string propertyName;
    bool operator==(const CurveBinding&) const = default;
};

struct ClipCurve {
    CurveBinding binding;
    AnimationCurve curve;
};

namespace detail {
struct ClipTrack;
}

class AnimationClip final : public Object, public std::enable_shared_from_this<AnimationClip> {
public:
    explicit AnimationClip(std::string name = "");
    AnimationClip(const AnimationClip& other);
    ~AnimationClip() override;

    // Seconds: the last key time over all curves (0 for a clip without keys).
    float length() const noexcept;
    float frameRate() const noexcept { return frameRate_; }
    void setFrameRate(float fps) noexcept { frameRate_ = fps > 0 ? fps : frameRate_; }
    // Once (the default) holds the last frame; Loop and PingPong repeat.
    WrapMode wrapMode() const noexcept { return wrapMode_; }
    void setWrapMode(WrapMode mode) noexcept { wrapMode_ = mode; }
    bool isLooping() const noexcept { return wrapMode_ == WrapMode::Loop || wrapMode_ == WrapMode::PingPong; }
    // Marks a clip made for the legacy Animation component. Stored and kept
    // through the formats; neither player refuses a clip for it.
    bool legacy() const noexcept { return legacy_; }
    void setLegacy(bool legacy) noexcept { legacy_ = legacy; }

    // Adds or replaces the curve of that binding; a curve without keys
    // removes the binding.
    void SetCurve(std::string relativePath, std::string_view type, std::string propertyName, AnimationCurve curve);
    template <class T>
    void SetCurve(std::string relativePath, std::string propertyName, AnimationCurve curve) {
        SetCurve(std::move(relativePath), T::kTypeName, std::move(propertyName), std::move(curve));
    }
    const AnimationCurve* GetCurve(std::string_view relativePath, std::string_view type, std::string_view propertyName) const;
    void ClearCurves();
    const std::vector<ClipCurve>& curves() const noexcept { return curves_; }
    bool empty() const noexcept { return curves_.empty(); }

    // Kept in time order (stable for equal times).
    const std::vector<AnimationEvent>& events() const noexcept { return events_; }
    void setEvents(std::vector<AnimationEvent> events);
    void AddEvent(AnimationEvent event);
    void ClearEvents() { events_.clear(); }

    // Poses `root` (and what the curves bind below it) at `time` seconds,
    // wrapped by the clip's wrap mode; fires no events.
    void SampleAnimation(GameObject* root, float time) const;

    // Changes whenever the curves change; unique across clips, so players can
    // tell a stale binding from a fresh one.
    std::uint64_t version() const noexcept { return version_; }
    // The curves grouped per animated property (internal to the players).
    const std::vector<detail::ClipTrack>& tracks() const;

private:
    void Touch();

    std::vector<ClipCurve> curves_;
    std::vector<AnimationEvent> events_;
    float frameRate_ = 60.f;
    WrapMode wrapMode_ = WrapMode::Once;
    bool legacy_ = false;
    std::uint64_t version_ = 0;
    mutable std::uint64_t tracksVersion_ = 0;
    mutable std::vector<detail::ClipTrack> tracks_;
};

// Time within the clip for an unwrapped play time, by wrap mode (Default and
// Once clamp to [0, length]).
float WrapClipTime(double time, float length, WrapMode mode) noexcept;

}  // namespace engine
