/*
 * Runs host commands by name through two tables, one for plain text commands and one for commands
 * with a byte payload. Each CallUnity form splits the parameters, takes a callback key and bundles
 * both into a Command; the table row then reads its typed fields and calls a function slot in the
 * shared DispatcherServices. A row that meets a bad field throws FieldError, which the entry point
 * logs. CallUnityGetValue works without table or key and answers through its return value. The
 * services have to be set before the first command, and ConnectToCommandQueue points the command
 * queue's hooks here.
 */
#include "bridge/dispatcher/native_dispatcher.h"

#include <cmath>
#include <functional>
#include <limits>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "core/callback_manager.h"
#include "bridge/dispatcher/command_fields.h"
#include "content/init_native_interaction.h"
#include "core/app_const.h"
#include "engine/core/application.h"
#include "engine/core/debug.h"
#include "records/record_codec.h"
#include "records/role_info.pb.h"

namespace stage {

namespace {

// Subsystem names for the "not part of this build" warning.
constexpr std::string_view kRoles = "the role registry";
constexpr std::string_view kClothes = "dressing";
constexpr std::string_view kSculpt = "sculpting";
constexpr std::string_view kMakeup = "the makeup API";
constexpr std::string_view kAnimation = "animation";
constexpr std::string_view kCamera = "the camera rig";
// Used for "ScreenShotPNG", whose slot sits in the camera group although the warning names the
// recorder.
constexpr std::string_view kScreenShot = "the screenshot recorder";
constexpr std::string_view kScenes = "the backdrops";
constexpr std::string_view kEmoji = "the emoji stickers";
constexpr std::string_view kEffects = "the effects";

// Gives Command::data something to refer to when a call has no payload. It lives as long as the
// program, so the reference cannot dangle.
const CommandBytes kNoBytes;

// One command in flight, made of references to the entry point's arguments and locals. It is valid
// only until that call returns, so a row or slot that needs a value later has to copy it.
struct Command {
    const std::string& name;
    const std::string& parameters;
    const CommandFields& f;
    const Key& key;
    const CommandBytes& data;
    const DispatcherServices& s;
};

void NotBuilt(std::string_view subsystem, const std::string& command) {
    engine::Debug::LogWarning(command + ": " + std::string(subsystem) +
                              " is not part of this build; the command is not answered");
}

// Calls the slot, or logs the warning when it is empty. The arguments are evaluated before the
// slot is tested, so a bad field is reported first: "SetCameraMode" with only "r1" logs the
// missing field 1 even if no camera slot is set.
template <class Slot, class... Args>
void Call(const Slot& slot, std::string_view subsystem, const Command& c, Args&&... args) {
    if (!slot) return NotBuilt(subsystem, c.name);
    slot(std::forward<Args>(args)...);
}

// As Call, for slots that return a bool. An empty slot gives false, which the caller cannot tell
// from a slot that returned false; only the log shows the difference.
template <class Slot, class... Args>
bool CallResult(const Slot& slot, std::string_view subsystem, const Command& c, Args&&... args) {
    if (!slot) {
        NotBuilt(subsystem, c.name);
        return false;
    }
    return slot(std::forward<Args>(args)...);
}

// The host sends the cloth type as a decimal number. A type given by name does not parse and ends
// the command as a FieldError.
avatar::ClothType Slot(const CommandFields& f, std::size_t i) { return static_cast<avatar::ClothType>(f.Int(i)); }

// A screen dimension times the scale, truncated toward zero.
std::int32_t ScaledSize(int screen, float scale) {
    // A height of 1081 at scale 1.5 gives 1621.5, which the cast cuts to 1621. The range is tested
    // first because casting NaN, infinity or a float outside the int range is undefined. The upper
    // bound is written as 2147483648 because the largest int has no exact float form.
    const float v = static_cast<float>(screen) * scale;
    if (!std::isfinite(v) || v >= 2147483648.f || v <= -2147483649.f)
        throw FieldError("the scaled screen size is out of range");
    return static_cast<std::int32_t>(v);
}

using TextRow = std::function<void(const Command&)>;
using ByteRow = std::function<bool(const Command&)>;

// The names in these lists serve twice: as the table key the host's command must match exactly,
// and as the operation name passed to the makeup slot. A setter with the same field layout needs
// only a new entry in the matching list, plus support for that name in the slot.
const char* const kMakeupFloat[] = {
    "SetEyebrowInfoAlpha",   "SetFacelinerInfoAlpha", "SetFacelinerInfoPositionX", "SetFacelinerInfoPositionY",
    "SetFacelinerInfoSize",  "SetFacelinerInfoRotation", "SetEyelinerInfoAlpha",   "SetEyeMakeupInfoAlpha",
    "SetPupilSize",          "SetCorneaSize",         "SetWhitesLight",            "SetBlushInfoAlpha",
    "SetLipGlossInfoAlpha",  "SetLipGlossWettability", "SetLipGlossLacque",        "SetFlashPointDensity",
    "SetFlashPointLight",    "SetFlashPointSize",     "SetSkinLight",              "SetPermStrength",
    "SetPermFrequency",      "SetDyeStrength",        "SetFadeOffset",             "SetHairSaturability",
    "SetRegion"};
const char* const kMakeupColour[] = {"SetEyebrowInfoColor", "SetFacelinerInfoColor", "SetEyelinerInfoColor",
                                     "SetEyeMakeupInfoColor", "SetPupilInfoColor",   "SetBlushInfoColor",
                                     "SetLipGlossInfoColor", "SetDyeColor",          "SetFadeColor",
                                     "SetHairColor",         "SetSkinColor"};
const char* const kMakeupTexture[] = {"SetEyebrowInfoTexture",   "SetFaceLineInfoTexture", "SetEyelinerInfoTexture",
                                      "SetEyeMakeupInfoTexture", "SetEyeLidInfoTexture",   "SetEyeLidBumpTexture",
                                      "SetEyeLashesInfoTexture", "SetBlushInfoTexture",    "SetLipGlossInfoTexture",
                                      "SetDyeRegion"};
// The value of these commands is read with Bool, so "true" switches on and other text, "True" and
// "1" included, means off without an error.
const char* const kMakeupFlag[] = {"SetEyeMakeupInfoColorOri", "SetFlashPoint"};
// The colour setters with a colour-record byte form ("SetSkinColor" has none).
const char* const kMakeupColourRecord[] = {"SetEyebrowInfoColor",  "SetFacelinerInfoColor", "SetEyelinerInfoColor",
                                           "SetEyeMakeupInfoColor", "SetPupilInfoColor",    "SetBlushInfoColor",
                                           "SetLipGlossInfoColor", "SetDyeColor",          "SetFadeColor",
                                           "SetHairColor"};

// Builds the rows for commands without a payload. The rows capture nothing and take all they need
// from the Command, so the table can be built once and kept. Many rows store fields in locals
// before the call because C++ leaves the evaluation order of function arguments open; reading them
// in separate statements makes the lowest bad field the one that is reported.
std::unordered_map<std::string, TextRow> BuildTextTable() {
    std::unordered_map<std::string, TextRow> t;
    // For commands that are known but have no action in the table. The row reads no fields, so no
    // parameter text can make it fail, and the name still appears in TextCommandNames.
    const auto nothing = [](const Command&) {};

    // Makeup: (role id, value, key) to the setter of the same name.
    for (const char* n : kMakeupFloat)
        t[n] = [](const Command& c) { Call(c.s.makeup.SetFloat, kMakeup, c, c.name, c.f.Text(0), c.f.Float(1), c.key); };
    // One lambda serves the whole list; c.name tells the slot which setter is meant. The colour is
    // passed on as text, so its format is not checked here.
    for (const char* n : kMakeupColour)
        t[n] = [](const Command& c) {
            Call(c.s.makeup.SetColorText, kMakeup, c, c.name, c.f.Text(0), c.f.Text(1), c.key);
        };
    for (const char* n : kMakeupTexture)
        t[n] = [](const Command& c) { Call(c.s.makeup.SetTexture, kMakeup, c, c.name, c.f.Text(0), c.f.Text(1), c.key); };
    for (const char* n : kMakeupFlag)
        t[n] = [](const Command& c) { Call(c.s.makeup.SetFlag, kMakeup, c, c.name, c.f.Text(0), c.f.Bool(1), c.key); };
    t["SetPupilInfoTexture"] = [](const Command& c) {
        // All three fields are read before the reference count changes, so a command with a
        // missing field leaves the key's count as addMethod set it.
        const std::string &roleId = c.f.Text(0), &diff = c.f.Text(1), &mask = c.f.Text(2);
        // Two loads report through this key; the host hears the second.
        CallBackManager::instance().setMethodRefCount(c.key, 2);
        Call(c.s.makeup.SetPupilInfoTexture, kMakeup, c, roleId, diff, mask, c.key);
    };

    // Roles, clothes and sculpting.
    t["DeleteRole"] = [](const Command& c) { Call(c.s.roles.DeleteRole, kRoles, c, c.f.Text(0), c.key); };
    t["ResetRoleRotation"] = [](const Command& c) { Call(c.s.roles.ResetRoleRotation, kRoles, c, c.f.Text(0), c.key); };
    t["SetUserName"] = [](const Command& c) { Call(c.s.roles.SetUserName, kRoles, c, c.f.Text(0), c.key); };
    t["ChangeCloth"] = [](const Command& c) {
        const std::string& roleId = c.f.Text(0);
        // The type is parsed before the call, so with "r1#x" the log names field 1 as no integer
        // and does not mention the missing fields 2 and 3.
        const avatar::ClothType type = Slot(c.f, 1);
        Call(c.s.clothes.ChangeCloth, kClothes, c, roleId, type, c.f.Text(2), c.f.Text(3), c.key);
    };
    t["DestroyClothByType"] = [](const Command& c) {
        Call(c.s.clothes.DestroyClothByType, kClothes, c, c.f.Text(0), Slot(c.f, 1), c.key);
    };
    t["SetClothDynamicBone"] = nothing;  // runs after the table, in debug mode only
    t["UpdateBones"] = [](const Command& c) {
        Call(c.s.sculpt.UpdateBones, kSculpt, c, c.f.Text(0), c.f.Text(1), c.f.Float(2), c.key);
    };
    t["FaceBoneToSlider"] = [](const Command& c) {
        Call(c.s.sculpt.FaceBonesToSlider, kSculpt, c, c.f.Text(0), c.f.Text(1), c.key);
    };
    // Copies the row stored just above, so this line has to stay below it; earlier, operator[]
    // would create an empty function and copy that. Both names reach the same slot, and a warning
    // still shows the name the host used.
    t["ZkFaceBoneToSlider"] = t["FaceBoneToSlider"];
    t["LoadBonseDataFromJson"] = [](const Command& c) {
        Call(c.s.sculpt.LoadBonseDataFromJson, kSculpt, c, c.f.Text(0), c.f.Text(1), c.key);
    };
    t["SaveBonesDataToJson"] = [](const Command& c) {
        Call(c.s.sculpt.SaveBonesDataToJson, kSculpt, c, c.f.Text(0), c.f.Text(1), c.key);
    };
    // The file name is the second field and the first is not read: "r1#shot" passes "shot", while
    // "shot" alone fails because field 1 is missing.
    t["ScreenShot"] = [](const Command& c) { Call(c.s.sculpt.ScreenShot, kSculpt, c, c.f.Text(1), c.key); };

    // Animation. The engine-clip route is chosen by a fourth field.
    t["AddBodyAnimation"] = [](const Command& c) {
        const std::string &roleId = c.f.Text(0), &animPath = c.f.Text(1), &previous = c.f.Text(2);
        // The content of the fourth field does not matter, only that it exists. "r1#walk#idle" has
        // three fields and takes the compact-clip route; "r1#walk#idle#" has an empty fourth one
        // and takes the engine route.
        if (c.f.count() > 3)
            Call(c.s.animation.AddUnityAnimation, kAnimation, c, roleId, animPath, previous, c.key);
        else
            Call(c.s.animation.AddBodyAnimation, kAnimation, c, roleId, animPath, previous, c.key);
    };
    t["OnPlayZKBodyAnimation"] = [](const Command& c) {
        const std::string &roleId = c.f.Text(0), &condition = c.f.Text(1);
        // Uses the same four-field test as "AddBodyAnimation", so the host must choose the same
        // route when adding and when playing. Only the first two fields are read; the others just
        // count.
        if (c.f.count() > 3)
            Call(c.s.animation.OnPlayUnityAnimation, kAnimation, c, roleId, condition, c.key);
        else
            Call(c.s.animation.OnPlayZKBodyAnimation, kAnimation, c, roleId, condition, c.key);
    };
    t["OnPlayUnityAni"] = [](const Command& c) { Call(c.s.animation.OnPlayUnityAni, kAnimation, c, c.f.Text(0), c.key); };
    t["AddUnityHandAnimation"] = [](const Command& c) {
        Call(c.s.animation.AddUnityHandAnimation, kAnimation, c, c.f.Text(0), c.f.Text(1), c.f.Text(2), c.key);
    };
    t["OnPlayUnityHandAnimation"] = [](const Command& c) {
        Call(c.s.animation.OnPlayUnityHandAnimation, kAnimation, c, c.f.Text(0), c.f.Text(1), c.key);
    };
    t["OnLoadAnimationArray"] = [](const Command& c) {
        Call(c.s.animation.OnLoadAnimationArray, kAnimation, c, c.f.Text(0), c.f.Text(1), c.key);
    };
    t["OnPlayAnimationArray"] = [](const Command& c) {
        Call(c.s.animation.OnPlayAnimationArray, kAnimation, c, c.f.Text(0), c.f.Text(1), c.key);
    };
    t["OnStopAnimationArray"] = [](const Command& c) {
        Call(c.s.animation.OnStopAnimationArray, kAnimation, c, c.f.Text(0), c.key);
    };
    t["AddFaceAnimation"] = nothing;
    t["OnPlayZKFaceAnimation"] = nothing;

    // Camera, filter and recording.
    t["SetCameraMode"] = [](const Command& c) {
        Call(c.s.camera.SetCameraMode, kCamera, c, c.f.Text(0), c.f.Text(1), c.key);
    };
    t["SetCameraAni"] = [](const Command& c) { Call(c.s.camera.SetCameraAni, kCamera, c, c.f.Text(0), c.key); };
    t["OnPlayAni"] = [](const Command& c) { Call(c.s.camera.OnPlayAni, kCamera, c, c.f.Text(0), c.f.Float(1), c.key); };
    t["DeleteCamAni"] = [](const Command& c) { Call(c.s.camera.DeleteCamAni, kCamera, c, c.f.Text(0), c.key); };
    // The command and its slot have different names here, as in "SetCameraOrRoleRotate" and
    // "SetHightLight" below. The log shows the command's name, so search for that one when tracing
    // a message.
    t["SetCameralFollow"] = [](const Command& c) {
        Call(c.s.camera.SetCameralDis, kCamera, c, c.f.Text(0), c.f.Bool(1), c.key);
    };
    t["SetFollowPoint"] = [](const Command& c) { Call(c.s.camera.SetFollowPoint, kCamera, c, c.f.Text(0), c.key); };
    t["SetCameraOrRoleRotate"] = [](const Command& c) {
        Call(c.s.camera.SetRotateType, kCamera, c, c.f.Text(0), c.f.Text(1), c.key);
    };
    t["PlayPosCamersAnim"] = [](const Command& c) {
        const std::string& id = c.f.Text(0);
        // The preset must be an integer, whereas the on/off field after it is passed on as text
        // for the slot to interpret.
        const std::int32_t preset = c.f.Int(1);
        Call(c.s.camera.PlayPosCamersAnim, kCamera, c, id, preset, c.f.Text(2), c.key);
    };
    t["SetHightLight"] = [](const Command& c) {
        Call(c.s.camera.ActiveHightLight, kCamera, c, c.f.Text(0), c.f.Text(1), c.key);
    };
    t["StartRecordGIF"] = [](const Command& c) {
        // Declarators in one declaration are initialised from left to right, so the width is
        // checked before the height.
        const std::int32_t w = c.f.Int(0), h = c.f.Int(1);
        const float frameDuration = c.f.Float(2);
        Call(c.s.camera.StartRecordGIF, kCamera, c, w, h, frameDuration, c.f.Int(3), c.key);
    };
    t["StopRecordGIF"] = [](const Command& c) { Call(c.s.camera.StopRecordGIF, kCamera, c, c.key); };
    t["StartRecordVideo"] = [](const Command& c) {
        const std::string& micMute = c.f.Text(0);
        const std::int32_t w = c.f.Int(1), h = c.f.Int(2);
        Call(c.s.camera.StartRecordVideo, kCamera, c, micMute, w, h, c.key);
    };
    t["StopRecordVideo"] = [](const Command& c) { Call(c.s.camera.StopRecordVideo, kCamera, c, c.key); };
    t["StopCameraLine"] = [](const Command& c) { Call(c.s.camera.StopCameraLine, kCamera, c, c.key); };
    t["LutFunctionLookup"] = [](const Command& c) {
        Call(c.s.camera.LutFunctionLookup, kCamera, c, c.f.Text(0), c.key);
    };
    t["LutFunctionBlend"] = [](const Command& c) {
        Call(c.s.camera.LutFunctionBlend, kCamera, c, c.f.Float(0), c.key);
    };
    t["LutFunctionNone"] = [](const Command& c) { Call(c.s.camera.LutFunctionNone, kCamera, c, c.key); };
    t["ScreenShotPNG"] = [](const Command& c) {
        // One scale for both sides; the crop is the whole image.
        const float scale = c.f.Float(0);
        // At a scale of 0.5, a 1080 by 1920 screen gives a 540 by 960 image. A result outside the
        // int range throws FieldError, so the command is logged as not run, like one with a bad
        // field.
        const std::int32_t w = ScaledSize(engine::Screen::width(), scale);
        const std::int32_t h = ScaledSize(engine::Screen::height(), scale);
        const engine::Rect rect{0, 0, static_cast<float>(w), static_cast<float>(h)};
        Call(c.s.camera.ScreenShotPNG, kScreenShot, c, w, h, rect, c.key);
    };

    // Backdrops and face capture.
    t["SwitchScene2D"] = [](const Command& c) {
        const std::string &roleId = c.f.Text(0), &fileName = c.f.Text(1), &abName = c.f.Text(2);
        // The slot's bool is dropped because the text form has no return value; the host learns
        // the outcome only through the key.
        CallResult(c.s.scenes.SwitchScene2D, kScenes, c, roleId, fileName, abName, c.key);
    };
    t["SwitchScene3D"] = [](const Command& c) {
        const std::string &roleId = c.f.Text(0), &fileName = c.f.Text(1), &abName = c.f.Text(2);
        CallResult(c.s.scenes.SwitchScene3D, kScenes, c, roleId, fileName, abName, c.key);
    };
    t["SetRolePos"] = [](const Command& c) {
        Call(c.s.scenes.SetRolePos, kScenes, c, c.f.Text(0), c.f.Text(1), c.f.Text(2), c.key);
    };
    t["CaptureExpression"] = [](const Command& c) {
        const std::string& id = c.f.Text(0);
        // The two flags come after the id in the text but before it in the slot's parameters. Both
        // flags are bools, so swapping them would still compile.
        const bool toggle = c.f.Bool(1), neckRoll = c.f.Bool(2);
        Call(c.s.scenes.ToggleAni, kScenes, c, toggle, neckRoll, id, c.key);
    };
    t["SwitchCamera"] = [](const Command& c) {
        Call(c.s.scenes.SwitchCamera, kScenes, c, c.f.Text(0), c.f.Bool(1), c.key);
    };

    // Stickers.
    t["EmojiPlay"] = [](const Command& c) { Call(c.s.emoji.EmojiPlay, kEmoji, c, c.key); };
    t["EmojiClose"] = [](const Command& c) { Call(c.s.emoji.EmojiClose, kEmoji, c, c.key); };
    t["SetEmojiLoop"] = [](const Command& c) { Call(c.s.emoji.SetEmojiLoop, kEmoji, c, c.f.Text(0), c.key); };
    t["ChangeSubtitle"] = [](const Command& c) { Call(c.s.emoji.ChangeSubtitle, kEmoji, c, c.f.Text(0), c.key); };
    t["ReadyEmojiMp4Video"] = [](const Command& c) {
        const std::string& micMute = c.f.Text(0);
        const std::int32_t w = c.f.Int(1), h = c.f.Int(2);
        // The crop fields are whole numbers here, so "10.5" fails, while "ReadyEmojiRecordGif"
        // reads its crop as floats. Braced initialisation evaluates from left to right, so fields
        // 3 to 6 are checked in order.
        const engine::Rect rect{static_cast<float>(c.f.Int(3)), static_cast<float>(c.f.Int(4)),
                                static_cast<float>(c.f.Int(5)), static_cast<float>(c.f.Int(6))};
        Call(c.s.emoji.ReadyEmojiMp4Video, kEmoji, c, micMute, w, h, rect, c.key);
    };
    t["ReadyEmojiRecordGif"] = [](const Command& c) {
        const std::int32_t w = c.f.Int(0), h = c.f.Int(1);
        const engine::Rect rect{c.f.Float(2), c.f.Float(3), c.f.Float(4), c.f.Float(5)};
        Call(c.s.emoji.ReadyEmojiRecordGif, kEmoji, c, w, h, rect, c.key);
    };
    t["ReadyEmojiScreenShot"] = [](const Command& c) {
        // The screen size is read as integers, the shot size and scale as floats; all five fields
        // are required.
        const std::int32_t sw = c.f.Int(0), sh = c.f.Int(1);
        const float shotW = c.f.Float(2), shotH = c.f.Float(3), scale = c.f.Float(4);
        Call(c.s.emoji.ReadyEmojiScreenShot, kEmoji, c, sw, sh, shotW, shotH, scale, c.key);
    };

    // Effects.
    t["GenerateEffect"] = [](const Command& c) {
        Call(c.s.effects.GenerateEffectFunc, kEffects, c, c.f.Text(0), c.key);
    };
    t["CloseEffect"] = [](const Command& c) { Call(c.s.effects.CloseEffectFunc, kEffects, c, c.f.Text(0), c.key); };

    // Other.
    t["SetLogShow"] = nothing;
    // Uses c.parameters and not the split fields, so "a#b" becomes the file name "a#b.dat" under
    // the persistent data path. The slot is tested directly because an empty one is meant to do
    // nothing, without the warning that Call would log.
    t["TestMethod"] = [](const Command& c) {
        // The whole text, '#' and all.
        if (c.s.debug.TestMethod) c.s.debug.TestMethod(engine::Application::persistentDataPath() + "/" + c.parameters + ".dat");
    };
    return t;
}

// Builds the rows for commands with a payload. Each row also decides the bool the host gets back:
// some return a fixed value whatever the slot does, and "CreateRole" returns the slot's own
// result. A fixed value therefore says nothing about success, which is reported through the key.
std::unordered_map<std::string, ByteRow> BuildByteTable() {
    std::unordered_map<std::string, ByteRow> t;
    for (const char* n : kMakeupColourRecord)
        t[n] = [](const Command& c) {
            Call(c.s.makeup.SetColorRecord, kMakeup, c, c.name, c.f.Text(0), c.data, c.key);
            return true;
        };
    // Reads no fields; the payload alone describes the clip, so the parameter text may be empty.
    t["AddClip"] = [](const Command& c) {
        Call(c.s.animation.AddClip, kAnimation, c, c.data, c.key);
        return true;
    };
    t["ResetRole"] = [](const Command& c) {
        const std::string& roleId = c.f.Text(0);
        const std::string& bones = c.f.Text(1);
        // Only the exact text "null" means that there is no path. An empty field, as in "r1#", is
        // passed on as an empty path, which the slot can tell apart from none.
        const std::optional<std::string> boneParaPath = bones == "null" ? std::nullopt : std::optional(bones);
        Call(c.s.roles.ResetRole, kRoles, c, roleId, boneParaPath, c.data, c.key);
        return true;
    };
    t["CreateRole"] = [](const Command& c) {
        const std::string &roleId = c.f.Text(0), &fileName = c.f.Text(1), &abName = c.f.Text(2);
        // The slot's answer is passed through, so false can mean a refusal, an empty slot or,
        // through the catch in CallUnity, a bad field.
        return CallResult(c.s.roles.CreateRole, kRoles, c, roleId, fileName, abName, c.data, c.key);
    };
    t["SetInitClothOfRole"] = [](const Command& c) {
        Call(c.s.roles.SetInitClothOfRole, kRoles, c, c.f.Text(0), c.data, c.key);
        return false;
    };
    t["EmojiCreate"] = [](const Command& c) {
        const std::string &roleId = c.f.Text(0), &path = c.f.Text(1), &name = c.f.Text(2);
        // The slot's result is dropped and the command answers false in any case, unlike
        // "CreateRole".
        CallResult(c.s.emoji.EmojiCreate, kEmoji, c, roleId, path, name, c.data, c.key);
        return false;
    };
    t["ChangeCloth_hand"] = [](const Command& c) {
        const std::string& roleId = c.f.Text(0);
        const avatar::ClothType type = Slot(c.f, 1);
        const std::string &clothName = c.f.Text(2), &animationPath = c.f.Text(3);
        Tutorial::RoleInfoPB record;
        // The payload is parsed after the text fields, so a bad field is reported before a bad
        // record. A parse failure becomes a FieldError because that is the type the entry points
        // catch; a ParseError would leave CallUnity and reach its caller.
        try {
            record = records::Parse<Tutorial::RoleInfoPB>(c.data);
        } catch (const records::ParseError& e) {
            throw FieldError(std::string("the appearance record does not parse: ") + e.what());
        }
        Call(c.s.clothes.ChangeCloth_hand, kClothes, c, roleId, type, clothName, record, animationPath, c.key);
        return false;
    };
    t["PlayCameraLine"] = [](const Command& c) {
        Call(c.s.camera.PlayCameraLine, kCamera, c, c.f.Text(0), c.data, c.key);
        return false;
    };
    t["LoadCameraLine"] = [](const Command& c) {
        Call(c.s.camera.LoadCameraLine, kCamera, c, c.data, c.key);
        return false;
    };
    return t;
}

// Built on first use and kept for the rest of the run. Later calls return the same table, so the
// references and iterators taken from it stay valid.
const std::unordered_map<std::string, TextRow>& TextTable() {
    static const auto table = BuildTextTable();
    return table;
}
const std::unordered_map<std::string, ByteRow>& ByteTable() {
    static const auto table = BuildByteTable();
    return table;
}

// Logs the parameter text unsplit next to the reason, so the field index in the message can be
// checked against what the host sent.
void LogFieldError(const std::string& name, const std::string& parameters, const FieldError& e) {
    engine::Debug::LogError("command " + name + " \"" + parameters + "\" not run: " + e.what());
}

// The one set of slots shared by the entry points. As a function-local static it exists from the
// first call, even if another file's static initialiser asks for it.
DispatcherServices& Services() {
    static DispatcherServices services;
    return services;
}

}  // namespace

DispatcherServices& NativeDispatcher::services() noexcept { return Services(); }
// Replaces the whole set: a slot left empty in the argument becomes empty here, even if it was set
// before. It must not run from inside a command, since the running row calls through a reference
// to these same slots.
void NativeDispatcher::SetServices(DispatcherServices s) { Services() = std::move(s); }

void NativeDispatcher::CallUnity(const std::string& methodName, const std::string& parameters) {
    const CommandFields fields(parameters);
    // The key is taken before the table is searched, so an unknown or empty command name has
    // registered one too.
    const Key key = CallBackManager::instance().addMethod(methodName, 1);
    const Command c{methodName, parameters, fields, key, kNoBytes, Services()};
    try {
        if (!methodName.empty()) {
            const auto& table = TextTable();
            // An unknown name is skipped without a log entry.
            if (auto it = table.find(methodName); it != table.end()) it->second(c);
        }
        // Cloth physics switching is a development aid: debug builds only.
        if (!methodName.empty() && AppConst::DebugMode && methodName == "SetClothDynamicBone")
            Call(c.s.clothes.SetClothDynamicBone, kClothes, c, fields.Text(0), fields.Text(1), key);
    } catch (const FieldError& e) {
        // Only field errors stop here. An exception of another type thrown by a slot goes on to
        // the caller.
        LogFieldError(methodName, parameters, e);
    }
}

bool NativeDispatcher::CallUnity(const std::string& methodName, const std::string& paramaters,
                                 const std::optional<std::vector<std::uint8_t>>& data) {
    // The text is split and the key taken before the name is checked, the same order as in the
    // text form.
    const CommandFields fields(paramaters);
    const Key key = CallBackManager::instance().addMethod(methodName, 1);
    if (methodName.empty()) return false;
    const auto& table = ByteTable();
    const auto it = table.find(methodName);
    // False also stands for an unknown command. The byte table is the only one searched, so a
    // text-only command such as "DeleteRole" ends here when sent with a payload.
    if (it == table.end()) return false;
    // Both sides of the conditional are lvalues of the same type, so the Command refers to the
    // caller's bytes without copying them. An absent payload looks the same to a row as an empty
    // one.
    const Command c{methodName, paramaters, fields, key, data ? *data : kNoBytes, Services()};
    try {
        return it->second(c);
    } catch (const FieldError& e) {
        LogFieldError(methodName, paramaters, e);
        return false;
    }
}

std::optional<std::vector<std::uint8_t>> NativeDispatcher::CallUnityGetValue(const std::string& methodName,
                                                                              const std::string& paramaters) {
    const CommandFields fields(paramaters);
    // Outside the try block, but it cannot throw a FieldError: splitting yields at least one field
    // even for empty text.
    engine::Debug::Log(fields.Text(0));
    // The value form registers no callback, since its answer is the return value. The key is there
    // only to fill the Command.
    const Key noKey;
    const Command c{methodName, paramaters, fields, noKey, kNoBytes, Services()};
    try {
        if (methodName == "FindRoleWithID") {
            // A role that exists is reported as a single byte of value 1. An unknown role and an
            // empty slot both give no value.
            if (CallResult(c.s.roles.HasRole, kRoles, c, fields.Text(0))) return std::vector<std::uint8_t>{1};
            return std::nullopt;
        }
        if (methodName == "GetAnimationClipData") {
            // Both fields are read before the slot is tested, keeping the order of Call: field
            // errors first, then the warning.
            const std::string &roleId = fields.Text(0), &anim = fields.Text(1);
            // Tested by hand because Call returns nothing and CallResult only a bool, whereas this
            // slot returns the clip's bytes.
            if (!c.s.animation.GetAnimationClipData) {
                NotBuilt(kAnimation, methodName);
                return std::nullopt;
            }
            return c.s.animation.GetAnimationClipData(roleId, anim);
        }
    } catch (const FieldError& e) {
        LogFieldError(methodName, paramaters, e);
    }
    // Reached by unknown names and after a logged field error, so the caller sees no value in both
    // cases.
    return std::nullopt;
}

// Assigns both hooks of the command queue, replacing what they held before. Until this has run,
// the queue does not reach this dispatcher.
void NativeDispatcher::ConnectToCommandQueue() {
    InitNativeInteraction::callUnityText = [](const std::string& method, const std::string& params) {
        CallUnity(method, params);
    };
    InitNativeInteraction::callUnityBytes = [](const std::string& method, const std::string& params,
                                               const std::optional<std::vector<std::uint8_t>>& data) {
        // The third argument selects the overload with a payload. Its bool is dropped here, so
        // queued commands can answer only through their key.
        CallUnity(method, params, data);
    };
}

// The names come in the hash table's order, which is unspecified; sort them before comparing or
// showing them.
std::vector<std::string> NativeDispatcher::TextCommandNames() {
    std::vector<std::string> out;
    for (const auto& [name, row] : TextTable()) out.push_back(name);
    return out;
}

// Some names, such as "SetHairColor", are in both lists, because the text and byte forms have
// separate rows.
std::vector<std::string> NativeDispatcher::ByteCommandNames() {
    std::vector<std::string> out;
    for (const auto& [name, row] : ByteTable()) out.push_back(name);
    return out;
}

}  // namespace stage
