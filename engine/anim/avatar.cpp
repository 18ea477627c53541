/*
 * Converts between humanoid bone values and their names, and holds the list that maps such a bone
 * to a rig bone's name. The free functions share one name table; the Avatar methods share one
 * linearly searched list, in which SetHumanBone keeps at most one entry per bone.
 */
#include "engine/anim/avatar.h"

#include <array>

namespace engine {

namespace {

// Indexed by enum value, so the order must follow HumanBodyBones; a swapped pair would mislead
// both lookups.
constexpr std::array<std::string_view, static_cast<std::size_t>(HumanBodyBones::LastBone)> kNames = {
    "Hips",          "LeftUpperLeg", "RightUpperLeg", "LeftLowerLeg",  "RightLowerLeg", "LeftFoot",
    "RightFoot",     "Spine",        "Chest",         "Neck",          "Head",          "LeftShoulder",
    "RightShoulder", "LeftUpperArm", "RightUpperArm", "LeftLowerArm",  "RightLowerArm", "LeftHand",
    "RightHand",     "LeftToes",     "RightToes",     "LeftEye",       "RightEye",      "Jaw",
    "UpperChest"};

}  // namespace

std::string_view HumanBodyBoneName(HumanBodyBones bone) noexcept {
    auto i = static_cast<std::size_t>(bone);
    return i < kNames.size() ? kNames[i] : std::string_view();
}

std::optional<HumanBodyBones> HumanBodyBoneFromName(std::string_view name) noexcept {
    for (std::size_t i = 0; i < kNames.size(); ++i)
        if (kNames[i] == name) return static_cast<HumanBodyBones>(i);
    return std::nullopt;
}

void Avatar::SetHumanBone(HumanBodyBones bone, std::string boneName) {
    if (bone == HumanBodyBones::LastBone) return;
    for (auto& b : bones_)
        if (b.first == bone) {
            b.second = std::move(boneName);
            return;
        }
    bones_.emplace_back(bone, std::move(boneName));
}

std::string_view Avatar::GetHumanBoneName(HumanBodyBones bone) const noexcept {
    // The returned view points into the stored string, so a later SetHumanBone may leave it
    // dangling.
    for (auto& b : bones_)
        if (b.first == bone) return b.second;
    return {};
}

}  // namespace engine
