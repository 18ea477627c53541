#pragma once
// Our stored forms of clips, controllers and avatars: JSON, UTF-8.
//
// Clip ("AnimationClip"):
//   {"name": "wave", "frameRate": 60, "wrapMode": "Once", "legacy": false,
//    "curves": [{"path": "Bip001/Bip001 Neck", "type": "Transform",
//                "property": "localEulerAngles.y",
//                "preWrapMode": "ClampForever", "postWrapMode": "ClampForever",
//                "keys": [[time, value], [time, value, inTangent, outTangent]]}],
//    "events": [{"time": 1.5, "functionName": "OnEnd", "stringParameter": "",
//                "floatParameter": 0, "intParameter": 0}]}
//   Wrap modes: "Default", "Once", "Loop", "PingPong", "ClampForever".
//   Tangents may be "inf" or "-inf" (stepped segments).
// Controller ("AnimatorController"):
//   {"name": "role", "parameters": [{"name": "BodyReturnTrigger", "type": "Trigger", "default": 0}],
//    "clips": [clip, ...],                      // optional: clips kept inside the controller
//    "layers": [{"name": "Body", "weight": 1, "blending": "Override", "ikPass": false,
//                "defaultState": "Female_stand",
//                "states": [{"name": "Female_stand", "clip": "Female_stand", "speed": 1,
//                            "transitions": [transition, ...]}],
//                "anyState": [transition, ...]}]}
//   transition: {"to": "state" (empty or absent: the default state),
//                "conditions": [{"mode": "If", "parameter": "T", "threshold": 0}],
//                "hasExitTime": false, "exitTime": 1, "hasFixedDuration": true,
//                "duration": 0.25, "offset": 0, "canTransitionToSelf": true}
//   Parameter types "Float", "Int", "Bool", "Trigger"; condition modes "If",
//   "IfNot", "Greater", "Less", "Equals", "NotEqual". A state's "clip" is the
//   name of one of "clips", or {"bundle": "...", "asset": "..."} handed to
//   the caller's resolver (bundle empty: the bundle being read).
// Avatar ("Avatar"): {"name": "role", "humanBones": {"Neck": "Bip001 Neck", "Spine": "Bip001 Spine"}}
//
// Readers refuse the whole input with a message naming the fault (a bad
// value, an unknown state or parameter, two keys at one time); they never
// hand out half an asset. Any thread (no engine state is touched).

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/anim/animation_clip.h"
#include "engine/anim/animator_controller.h"
#include "engine/anim/avatar.h"

namespace engine {

class AnimationFormats {
public:
    static constexpr const char* kClipType = "AnimationClip";
    static constexpr const char* kControllerType = "AnimatorController";
    static constexpr const char* kAvatarType = "Avatar";

    // The clip a controller names outside itself; null when it cannot be found.
    using ClipResolver = std::function<std::shared_ptr<AnimationClip>(const std::string& bundle, const std::string& asset)>;

    static std::shared_ptr<AnimationClip> ReadClip(std::span<const std::uint8_t> bytes, std::string* error);
    static std::shared_ptr<AnimationClip> ClipFromJson(const nlohmann::json& value, std::string* error);
    static nlohmann::json ClipToJson(const AnimationClip& clip);
    static std::vector<std::uint8_t> WriteClip(const AnimationClip& clip);

    static std::shared_ptr<AnimatorController> ReadController(std::span<const std::uint8_t> bytes,
                                                              const ClipResolver& resolver, std::string* error);
    static std::shared_ptr<AnimatorController> ControllerFromJson(const nlohmann::json& value,
                                                                  const ClipResolver& resolver, std::string* error);
    // With embedClips, every state clip is written into "clips" and named by
    // its name; otherwise states name their clips as {"asset": clip name}.
    static nlohmann::json ControllerToJson(const AnimatorController& controller, bool embedClips = true);
    static std::vector<std::uint8_t> WriteController(const AnimatorController& controller, bool embedClips = true);

    static std::shared_ptr<Avatar> AvatarFromJson(const nlohmann::json& value, std::string* error);
    static nlohmann::json AvatarToJson(const Avatar& avatar);
};

}  // namespace engine
