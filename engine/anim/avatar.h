#pragma once
// Avatar: the humanoid bone map of a rig, by bone name.
//
// An animator with a human avatar finds its humanoid bones (neck, chest,
// spine...) by searching its own object's hierarchy for the mapped names,
// depth-first, self first; the IK pass sets their local rotations. An asset
// shared through std::shared_ptr by every copy of a template. Main thread.

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/core/object.h"

namespace engine {

enum class HumanBodyBones {
    Hips,
    LeftUpperLeg,
    RightUpperLeg,
    LeftLowerLeg,
    RightLowerLeg,
    LeftFoot,
    RightFoot,
    Spine,
    Chest,
    Neck,
    Head,
    LeftShoulder,
    RightShoulder,
    LeftUpperArm,
    RightUpperArm,
    LeftLowerArm,
    RightLowerArm,
    LeftHand,
    RightHand,
    LeftToes,
    RightToes,
    LeftEye,
    RightEye,
    Jaw,
    UpperChest,
    LastBone
};

// "Neck", "Spine", "UpperChest"...; empty for LastBone.
std::string_view HumanBodyBoneName(HumanBodyBones bone) noexcept;
std::optional<HumanBodyBones> HumanBodyBoneFromName(std::string_view name) noexcept;

class Avatar final : public Object, public std::enable_shared_from_this<Avatar> {
public:
    explicit Avatar(std::string name = "") : Object(std::move(name)) {}

    // Human when at least one humanoid bone is mapped.
    bool isHuman() const noexcept { return !bones_.empty(); }
    bool isValid() const noexcept { return true; }

    // Maps `bone` to the rig bone named `boneName` (replacing an earlier one).
    void SetHumanBone(HumanBodyBones bone, std::string boneName);
    // The mapped bone name, or empty.
    std::string_view GetHumanBoneName(HumanBodyBones bone) const noexcept;
    const std::vector<std::pair<HumanBodyBones, std::string>>& humanBones() const noexcept { return bones_; }

private:
    std::vector<std::pair<HumanBodyBones, std::string>> bones_;
};

}  // namespace engine
