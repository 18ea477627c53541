#pragma once
// The operations the built-in dispatcher calls, grouped by the subsystem that
// owns them. Each group is a struct of function slots that the stage sets
// once at start (host/app), before the first command runs; tests set
// recording lambdas.
//
// A slot left empty stands for an operation whose subsystem is not part of
// this build: the dispatcher logs a warning naming the subsystem and the
// command, and the command's callback key stays unanswered. Every slot that
// takes a key answers through it itself (CallBackManager), as its owner
// specifies; the dispatcher only parses and calls.
//
// Main thread only, like the dispatcher.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "records/role_types.h"
#include "engine/core/math.h"

namespace Tutorial {
class RoleInfoPB;
}

namespace stage {

using CommandBytes = std::vector<std::uint8_t>;
using Key = std::string;  // a callback key from CallBackManager::addMethod
using Text = std::string;

// Role registry and user data.
struct RoleServices {
    std::function<void(const Text& id, const Key&)> DeleteRole;
    std::function<void(const Text& id, const Key&)> ResetRoleRotation;
    std::function<void(const Text& value, const Key&)> SetUserName;
    // boneParaPath: none when the host sent "null". data: an appearance record.
    std::function<void(const Text& roleId, const std::optional<Text>& boneParaPath, const CommandBytes& data, const Key&)>
        ResetRole;
    // Returns the byte form's answer.
    std::function<bool(const Text& roleId, const Text& fileName, const Text& abName, const CommandBytes& data, const Key&)>
        CreateRole;
    std::function<void(const Text& roleId, const CommandBytes& data, const Key&)> SetInitClothOfRole;
    // Whether the registry holds a role under id (the value form).
    std::function<bool(const Text& id)> HasRole;
};

// Dressing by cloth slot.
struct ClothesServices {
    // A plain change: no makeup initialisation, no appearance record.
    std::function<void(const Text& roleId, avatar::ClothType type, const Text& clothName, const Text& animationPath,
                       const Key&)>
        ChangeCloth;
    std::function<void(const Text& id, avatar::ClothType type, const Key&)> DestroyClothByType;
    std::function<void(const Text& roleId, const Text& enabled, const Key&)> SetClothDynamicBone;
    std::function<void(const Text& roleId, avatar::ClothType type, const Text& clothName,
                       const Tutorial::RoleInfoPB& record, const Text& animationPath, const Key&)>
        ChangeCloth_hand;
};

// Sculpting and bone-value files. The sculpt-controller rows report an
// unknown role themselves (error in the log, no answer).
struct SculptServices {
    std::function<void(const Text& roleId, const Text& part, float res, const Key&)> UpdateBones;
    std::function<void(const Text& roleId, const Text& jsonPath, const Key&)> FaceBonesToSlider;
    std::function<void(const Text& roleId, const Text& jsonPath, const Key&)> LoadBonseDataFromJson;
    std::function<void(const Text& roleId, const Text& jsonPath, const Key&)> SaveBonesDataToJson;
    std::function<void(const Text& fileName, const Key&)> ScreenShot;
};

// The makeup command API, by operation name (the command's own name).
struct MakeupServices {
    std::function<void(const Text& op, const Text& roleId, float value, const Key&)> SetFloat;
    std::function<void(const Text& op, const Text& roleId, const Text& htmlColour, const Key&)> SetColorText;
    std::function<void(const Text& op, const Text& roleId, const CommandBytes& colourRecord, const Key&)>
        SetColorRecord;
    std::function<void(const Text& op, const Text& roleId, const Text& abName, const Key&)> SetTexture;
    std::function<void(const Text& op, const Text& roleId, bool value, const Key&)> SetFlag;
    std::function<void(const Text& roleId, const Text& diffAbName, const Text& maskAbName, const Key&)>
        SetPupilInfoTexture;
};

// Body and hand animation (the compact-clip machine and the engine animator)
// and face keyframes.
struct AnimationServices {
    std::function<void(const Text& roleId, const Text& animPath, const Text& previousName, const Key&)> AddBodyAnimation;
    std::function<void(const Text& roleId, const Text& animCondition, const Key&)> OnPlayZKBodyAnimation;
    std::function<void(const Text& roleId, const Key&)> OnPlayUnityAni;
    std::function<void(const Text& roleId, const Text& animPath, const Text& previousName, const Key&)>
        AddUnityAnimation;
    std::function<void(const Text& roleId, const Text& animCondition, const Key&)> OnPlayUnityAnimation;
    std::function<void(const Text& roleId, const Text& animPath, const Text& previousName, const Key&)>
        AddUnityHandAnimation;
    std::function<void(const Text& roleId, const Text& animCondition, const Key&)> OnPlayUnityHandAnimation;
    std::function<void(const Text& roleId, const Text& animInfoArray, const Key&)> OnLoadAnimationArray;
    std::function<void(const Text& roleId, const Text& animInfoArray, const Key&)> OnPlayAnimationArray;
    std::function<void(const Text& roleId, const Key&)> OnStopAnimationArray;
    std::function<void(const CommandBytes& keyFrames, const Key&)> AddClip;
    // The stored face keyframe record, serialised (the value form: no key).
    std::function<CommandBytes(const Text& roleId, const Text& anim)> GetAnimationClipData;
};

// Camera rig, colour filter and recording.
struct CameraServices {
    std::function<void(const Text& roleId, const Text& mode, const Key&)> SetCameraMode;
    std::function<void(const Text& anim, const Key&)> SetCameraAni;
    std::function<void(const Text& anim, float leng, const Key&)> OnPlayAni;
    std::function<void(const Text& anim, const Key&)> DeleteCamAni;
    std::function<void(const Text& roleId, bool isfollow, const Key&)> SetCameralDis;
    std::function<void(const Text& target, const Key&)> SetFollowPoint;
    std::function<void(const Text& roleId, const Text& rotatetype, const Key&)> SetRotateType;
    std::function<void(const Text& id, std::int32_t t, const Text& isOn, const Key&)> PlayPosCamersAnim;
    std::function<void(const Text& id, const Text& isOn, const Key&)> ActiveHightLight;
    std::function<void(std::int32_t videoWidth, std::int32_t videoHeight, float frameDuration, std::int32_t frameSkip,
                       const Key&)>
        StartRecordGIF;
    std::function<void(const Key&)> StopRecordGIF;
    std::function<void(const Text& micMute, std::int32_t videoWidth, std::int32_t videoHeight, const Key&)>
        StartRecordVideo;
    std::function<void(const Key&)> StopRecordVideo;
    std::function<void(const Text& roleId, const CommandBytes& data, const Key&)> PlayCameraLine;
    std::function<void(const Key&)> StopCameraLine;
    std::function<void(const CommandBytes& data, const Key&)> LoadCameraLine;
    std::function<void(const Text& lookUpTextureName, const Key&)> LutFunctionLookup;
    std::function<void(float lookUpBlendValue, const Key&)> LutFunctionBlend;
    std::function<void(const Key&)> LutFunctionNone;
    // Pixels; rect is the crop within the image.
    std::function<void(std::int32_t imageWidth, std::int32_t imageHeight, engine::Rect rect, const Key&)> ScreenShotPNG;
};

// Backdrops and the face-capture view.
struct SceneServices {
    std::function<bool(const Text& roleId, const Text& fileName, const Text& abName, const Key&)> SwitchScene2D;
    std::function<bool(const Text& roleId, const Text& fileName, const Text& abName, const Key&)> SwitchScene3D;
    std::function<void(const Text& id, const Text& scene, const Text& pos, const Key&)> SetRolePos;
    std::function<void(bool toggle, bool toggleNeckRoll, const Text& id, const Key&)> ToggleAni;
    std::function<void(const Text& id, bool isFont, const Key&)> SwitchCamera;
};

// Emoji stickers.
struct EmojiServices {
    std::function<bool(const Text& roleId, const Text& emojiPath, const Text& emojiName, const CommandBytes& data,
                       const Key&)>
        EmojiCreate;
    std::function<void(const Key&)> EmojiPlay;
    std::function<void(const Key&)> EmojiClose;
    std::function<void(const Text& loop, const Key&)> SetEmojiLoop;
    std::function<void(const Text& text, const Key&)> ChangeSubtitle;
    std::function<void(const Text& micMute, std::int32_t videoWidth, std::int32_t videoHeight, engine::Rect rect,
                       const Key&)>
        ReadyEmojiMp4Video;
    std::function<void(std::int32_t imageWidth, std::int32_t imageHeight, engine::Rect rect, const Key&)>
        ReadyEmojiRecordGif;
    std::function<void(std::int32_t screenWidth, std::int32_t screenHeight, float shotWidth, float shotHeight,
                       float shotScale, const Key&)>
        ReadyEmojiScreenShot;
};

// Pooled particle effects.
struct EffectServices {
    std::function<void(const Text& effectName, const Key&)> GenerateEffectFunc;
    std::function<void(const Text& effectName, const Key&)> CloseEffectFunc;
};

// The debug sink of "TestMethod"; empty does nothing, as the sink itself.
struct DebugServices {
    std::function<void(const Text& path)> TestMethod;
};

struct DispatcherServices {
    RoleServices roles;
    ClothesServices clothes;
    SculptServices sculpt;
    MakeupServices makeup;
    AnimationServices animation;
    CameraServices camera;
    SceneServices scenes;
    EmojiServices emoji;
    EffectServices effects;
    DebugServices debug;
};

}  // namespace stage
