#pragma once
// The clips of the compact animation format: a body clip (bone name ->
// position and rotation curves, with the pseudo-bone "%ROOT" carrying the
// role's own movement), a face clip (curve i -> blendshape weight i, in the
// engine's weight unit, not scaled) and a group of clips played together.
//
// Curves are the engine's AnimationCurve; the loader gives every key flat
// tangents. Times in seconds. Clips are shared (std::shared_ptr) between the
// states and players that use them; main thread only.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/anim/animation_curve.h"
#include "engine/core/math.h"

namespace ZK::Animation {

class IZKAnimationClip {
public:
    virtual ~IZKAnimationClip() = default;
    // Seconds.
    virtual float Duration() const = 0;
    virtual bool Loop() const = 0;
};

class ZKBodyAnimationClip final : public IZKAnimationClip {
public:
    // The pseudo-bone whose entries move the role as a whole.
    static constexpr std::string_view ROOT_NAME = "%ROOT";

    // What an entry drives. EulerAngles (degrees) comes only from clips built
    // in code; the loader makes Position and Rotation entries.
    enum class AnimType : std::int32_t { Position = 0, EulerAngles = 1, Rotation = 2 };

    // Position and EulerAngles: 3 curves (x, y, z); Rotation: 4 (x, y, z, w).
    struct AnimData {
        AnimType animType = AnimType::Position;
        std::vector<engine::AnimationCurve> curves;
    };

    // Appends to the bone's list (created on first use); an empty name is ignored.
    void Add(const std::string& boneName, AnimData data);
    // A copy of the bone's entries, or nothing.
    std::optional<std::vector<AnimData>> operator[](const std::string& boneName) const;
    // The bone's entries without a copy, or null (for the players).
    const std::vector<AnimData>* Find(std::string_view boneName) const;
    // Every bone in first-insertion order.
    void ForEach(const std::function<void(const std::string&, const std::vector<AnimData>&)>& action) const;
    std::size_t BoneCount() const noexcept { return order_.size(); }
    // Bone i in first-insertion order (for the players' per-clip caches).
    const std::string& BoneName(std::size_t i) const { return order_[i].name; }
    const std::vector<AnimData>& BoneEntries(std::size_t i) const { return order_[i].entries; }

    // The stored duration when above 0, else CaculateDurationFromCurve.
    float Duration() const override;
    void setDuration(float seconds) noexcept { duration_ = seconds; }
    float GetDuration() const { return Duration(); }
    bool Loop() const override { return loop_; }
    void setLoop(bool loop) noexcept { loop_ = loop; }

    // The first curve of the first Position entry holding a curve, bones in
    // first-insertion order; null when there is none.
    const engine::AnimationCurve* FindFirstPositionCurve() const;
    // Time of that curve's last key; 0 without one.
    float CaculateDurationFromCurve() const;

private:
    struct Bone {
        std::string name;
        std::vector<AnimData> entries;
    };
    std::vector<Bone> order_;
    std::unordered_map<std::string, std::size_t> index_;
    float duration_ = 0;
    bool loop_ = false;
};

class ZKFaceAnimationClip final : public IZKAnimationClip {
public:
    void Add(engine::AnimationCurve curve) { curves_.push_back(std::move(curve)); }
    int Count() const noexcept { return static_cast<int>(curves_.size()); }
    // Null outside 0..Count()-1.
    const engine::AnimationCurve* operator[](int index) const;
    void ForeEach(const std::function<void(int, const engine::AnimationCurve&)>& action) const;

    float Duration() const override;
    void setDuration(float seconds) noexcept { duration_ = seconds; }
    float GetDuration() const { return Duration(); }
    bool Loop() const override { return loop_; }
    void setLoop(bool loop) noexcept { loop_ = loop; }

    // Time of the last key of curve 0; 0 without curves or keys.
    float CaculateDurationFromCurve() const;

private:
    std::vector<engine::AnimationCurve> curves_;
    float duration_ = 0;
    bool loop_ = false;
};

// Clips played together (a body and a face clip of one state). The duration
// is fixed at creation: the longest member that does not loop.
class ZKAnimationClipGroup final : public IZKAnimationClip {
public:
    // Null members are left out.
    explicit ZKAnimationClipGroup(std::vector<std::shared_ptr<IZKAnimationClip>> clips);
    static std::shared_ptr<ZKAnimationClipGroup> Create(std::vector<std::shared_ptr<IZKAnimationClip>> clips);

    int Count() const noexcept { return static_cast<int>(group_.size()); }
    void ForEach(const std::function<void(const std::shared_ptr<IZKAnimationClip>&)>& action) const;

    float Duration() const override { return duration_; }
    // Read afresh every time: true when every member loops (an empty group too).
    bool Loop() const override { return GetLoop(); }
    void UpdateDuration();
    bool GetLoop() const;

private:
    float duration_ = 0;
    std::vector<std::shared_ptr<IZKAnimationClip>> group_;
};

// The two sampling helpers of the players.
class ZKAnimationClipExtends {
public:
    ZKAnimationClipExtends() = delete;
    // Zero, then (curve 0, 1, 2) at `time`; false unless exactly 3 curves.
    static bool TrySampleVector3(const std::vector<engine::AnimationCurve>* curves, float time, engine::Vector3& out);
    // Identity, then (x, y, z, w) = curves 0..3 at `time`, not normalised;
    // false unless exactly 4 curves.
    static bool TrySampleQuaternion(const std::vector<engine::AnimationCurve>* curves, float time,
                                    engine::Quaternion& out);
};

}  // namespace ZK::Animation
