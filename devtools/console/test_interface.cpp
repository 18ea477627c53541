/*
 * Turns the console's buttons into calls on the host, by two routes. Some methods build a
 * '#'-separated text and send it through `CallUnity`, which passes known names to the `dispatch`
 * slot and registers others as pending callbacks. The rest call typed slots of one shared
 * `ConsoleTargets` table, which has to be filled through `targets()` beforehand; an empty slot
 * costs a log line, not a crash. Two pairs depend on order: `CreateFeMale` keeps the record that
 * `ResetRole` applies again, and `OnPlayFaceAni` keeps the controller that `OnStopFaceAni` wraps.
 */
#include "devtools/console/test_interface.h"

#include <algorithm>
#include <cstdio>
#include <charconv>
#include <fstream>
#include <iterator>

#include "core/app_const.h"
#include "core/callback_manager.h"
#include "engine/anim/animator.h"
#include "engine/anim/animator_controller.h"
#include "engine/core/application.h"
#include "engine/core/debug.h"
#include "engine/core/game_object.h"
#include "engine/core/time.h"
#include "engine/core/transform.h"
#include "engine/gfx/renderer.h"
#include "engine/ui/widgets.h"
#include "records/role_setting.h"
#include "records/custom_color.pb.h"
#include "records/protobuf_helper.h"

namespace stage {

namespace {

// Shared by every `TestInterface`, so replacing a slot changes what all consoles call.
ConsoleTargets g_targets;

// Shortest text that reads back as the same float: "5", "0.5", "-33.8".
std::string FloatText(float v) {
    // `to_chars` ignores the locale and writes no terminator, hence the string is built from the
    // range. The shortest form of a float fits easily in 32 characters.
    char buf[32];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
    return ec == std::errc{} ? std::string(buf, end) : std::string("0");
}

Tutorial::CustomColor Colour(float r, float g, float b, float a) {
    Tutorial::CustomColor c;
    c.set_r(r);
    c.set_g(g);
    c.set_b(b);
    c.set_a(a);
    return c;
}

// Runs a slot, or logs which operation has none.
template <class Slot, class... Args>
void Call(const Slot& slot, const char* what, Args&&... args) {
    // Calling an empty `std::function` would throw, so this check comes first. A slot's result is
    // dropped here; methods that need it test their slot themselves.
    if (!slot) {
        engine::Debug::LogWarning(std::string("TestInterface: no target for ") + what);
        return;
    }
    slot(std::forward<Args>(args)...);
}

// The engine's colour text: "RGBA(0.820, 0.165, 0.420, 0.000)".
std::string ColourText(const engine::Color& c) {
    // `snprintf` cuts an overlong text at the buffer's end and still terminates it.
    char buf[96];
    std::snprintf(buf, sizeof buf, "RGBA(%.3f, %.3f, %.3f, %.3f)", c.r, c.g, c.b, c.a);
    return buf;
}

}  // namespace

// The reference is writable and stays valid after `Reset`, which assigns a fresh table to the same
// object.
ConsoleTargets& TestInterface::targets() noexcept { return g_targets; }
void TestInterface::Reset() { g_targets = ConsoleTargets{}; }

// The names `CallUnity` may pass to `dispatch`, matched exactly and case-sensitively. A new
// command has to be listed here, or its text never reaches the host table.
const std::vector<std::string>& TestInterface::CommandNames() {
    static const std::vector<std::string> names{
        "AddBodyAnimation",     "OnPlayZKBodyAnimation", "AddUnityHandAnimation", "OnPlayUnityHandAnimation",
        "SwitchScene3D",        "SwitchScene2D",         "SetHightLight",         "SetRegion",
        "SetCameraAni",         "OnPlayAni",             "ReadyEmojiMp4Video",    "ReadyEmojiRecordGif",
        "ReadyEmojiScreenShot", "StartRecordVideo",      "StopRecordVideo",       "SetPermStrength",
        "SetPermFrequency",     "SetDyeStrength",        "SetDyeRegion",          "SetUserName",
    };
    return names;
}

// On the dispatch route nothing is registered here, since the table does that itself and a second
// registration would double the key. On the other route `parameters` are not used.
void TestInterface::CallUnity(const std::string& methodName, const std::string& parameters) {
    const auto& names = CommandNames();
    if (std::find(names.begin(), names.end(), methodName) != names.end() && g_targets.dispatch) {
        // The host table registers the key first, then parses and calls.
        g_targets.dispatch(methodName, parameters);
        return;
    }
    // "SwitchForeground", unknown names, or no table: the key is registered
    // and stays pending, as the host table does for a name it ignores.
    CallBackManager::instance().addMethod(methodName, 1);
    // A listed name gets this far only when `dispatch` is empty. Unlisted names end up pending
    // without a warning.
    if (std::find(names.begin(), names.end(), methodName) != names.end())
        engine::Debug::LogWarning("TestInterface: no command table for " + methodName);
}

// --- Buttons with a built text ----------------------------------------------

void TestInterface::TestAddUnityBodyAnimation(const std::string& ani) {
    // With "4" this sends "1#4#body#AnyState#CallBack#null". The argument is joined without
    // escaping, so a '#' inside it would add a field and shift those behind it.
    CallUnity("AddBodyAnimation", "1#" + ani + "#body#AnyState#CallBack#null");
}
void TestInterface::TestAddZKBodyAnimation(const std::string& ani) {
    // The same command as above in a three-field form: "4" gives "1#4#AnyState".
    CallUnity("AddBodyAnimation", "1#" + ani + "#AnyState");
}
void TestInterface::TestAddUnityHandAnimation(const std::string& ani) {
    CallUnity("AddUnityHandAnimation", "1#" + ani + "#body#AnyState#CallBack#null");
}
void TestInterface::TestOnPlayUnityBodyAnimation(const std::string& animCondition) {
    CallUnity("OnPlayZKBodyAnimation", "1#" + animCondition + "#AnyState#CallBack#null");
}
void TestInterface::TestOnPlayZKBodyAnimation(const std::string& ani) {
    CallUnity("OnPlayZKBodyAnimation", "1#" + ani + "#AnyState");
}
void TestInterface::TestOnPlayUnityHandAnimation(const std::string& animCondition) {
    CallUnity("OnPlayUnityHandAnimation", "1#" + animCondition + "#AnyState#CallBack#null");
}
void TestInterface::TestSwitchScene3D(const std::string& spr) {
    // The folder is fixed, so the argument is just the scene's name: "park" gives
    // "1#Texture/scenes_3D#park#CallBack#null".
    CallUnity("SwitchScene3D", "1#Texture/scenes_3D#" + spr + "#CallBack#null");
}
void TestInterface::TestSwitchScene2D(const std::string& spr) {
    CallUnity("SwitchScene2D", "1#Texture/scenes_2D#" + spr + "#CallBack#null");
}
void TestInterface::TestSetHightLight(const std::string& hightLightType) {
    CallUnity("SetHightLight", "1#" + hightLightType + "#CallBack#null");
}
// `FloatText` keeps whole numbers short: 5 gives "1#5#CallBack#null", where `std::to_string` would
// give "5.000000".
void TestInterface::TestSetRegion(float index) { CallUnity("SetRegion", "1#" + FloatText(index) + "#CallBack#null"); }
void TestInterface::TestAddCamAni(const std::string& ani) { CallUnity("SetCameraAni", ani + "#CallBack"); }
// The clip leads here, with no "1#" before it: "Cam_Full_Down#5#CallBack".
void TestInterface::TestOnPlayCamAni(const std::string& ani) { CallUnity("OnPlayAni", ani + "#5#CallBack"); }
void TestInterface::TestReadyEmojiMp4Video() { CallUnity("ReadyEmojiMp4Video", "false#1080#1080#0#0#1080#1080"); }
void TestInterface::TestReadyEmojiRecordGif() { CallUnity("ReadyEmojiRecordGif", "1080#1080#0#0#1080#1080"); }
void TestInterface::TestEmojiScreenShot() { CallUnity("ReadyEmojiScreenShot", "1080#1920#1080#1080#1"); }
void TestInterface::TestStartRecordVideo() { CallUnity("StartRecordVideo", "false#1080#1920"); }
void TestInterface::TestStopRecordVideo() { CallUnity("StopRecordVideo", ""); }
void TestInterface::TestSetPermStrength(float value) { CallUnity("SetPermStrength", "1#" + FloatText(value)); }
void TestInterface::TestSetPermFrequency(float value) { CallUnity("SetPermFrequency", "1#" + FloatText(value)); }
void TestInterface::TestSetDyeStrength(float value) { CallUnity("SetDyeStrength", "1#" + FloatText(value)); }
void TestInterface::TestSetDyeRegion(const std::string& str) { CallUnity("SetDyeRegion", "1#" + str); }
// The whole text is the value, without a leading "1#" as in the dye and perm commands.
void TestInterface::TestSetUserName(const std::string& value) { CallUnity("SetUserName", value); }
// This name is not in `CommandNames()`, so the call only registers a pending key and `cmd` goes no
// further.
void TestInterface::TestSwitchForeground(const std::string& cmd) { CallUnity("SwitchForeground", cmd); }

// --- The female preset --------------------------------------------------------

void TestInterface::SetFemalePresetFace(Tutorial::RoleInfoPB& r) {
    // Fills only the face fields; id, model type, hair and clothes are left to the caller. The
    // colours are bytes divided by 255: the eye makeup's 0.549, 0.157, 0.235 is 140, 40, 60.
    // Values such as the lip gloss alpha of 1.3 are stored as they are, without clamping to 1.
    r.set_ebrowtexture("Texture/Eyebrow/female_Eyebrow_0002.tga");
    r.set_eyelinertexture("Texture/Eyeline/Female_eyeliner_0002.tga");
    *r.mutable_eyelinercolor() = Colour(0.019607844f, 0, 0.011764706f, 0);
    r.set_eyelinealpha(1);
    r.set_eyemakeupetexture("Texture/EyeMakeupe/female_EyeMakeupe_0003.tga");
    r.set_eyemakeupealpha(1);
    r.set_isorieyemekeupcolor(false);
    *r.mutable_eyemakeupecolor() = Colour(0.54901963f, 0.15686275f, 0.23529412f, 0);
    r.set_eyelidtexture("Texture/EyeLid/female_eyelidD_0001.tga");
    r.set_eyelidbumptexture("Texture/EyeLid/Female_eyelidN_0001.tga");
    r.set_eyelashestexture("Texture/EyeLashes/Female_eyelash_Diffuse001.tga");
    r.set_pupiltexture("Texture/Pupil/Female_Pupil_Diffuse.png");
    r.set_pupilmasktexture("Texture/Pupil/Female_PupilMask_01.tga");
    *r.mutable_pupilecolor() = Colour(1, 0.627451f, 0.6313726f, 0);
    r.set_isflashpoint(true);
    r.set_flashpointsize(22.87f);
    r.set_flashpointlight(4);
    r.set_flashpointdensity(-33.8f);
    r.set_lipglossalpha(1.3f);
    *r.mutable_lipglosscolor() = Colour(1, 0, 0.25490198f, 0);
    r.set_lipglosstexture("Texture/LipGloss/Female_LipGloss_001.tga");
    r.set_lipglosslacque(1.75f);
}

Tutorial::RoleInfoPB TestInterface::FemalePreset(const std::string& roleId) {
    // The mode decides how hair, upper garment and shoes are named: a bare bundle name, or a
    // prefab path under "Model/". The face textures use the same paths in both modes.
    const bool bundle = AppConst::BundleMode;
    Tutorial::RoleInfoPB r;
    r.set_roleid(roleId);
    r.set_modeltype(Tutorial::Female);
    SetFemalePresetFace(r);
    r.set_hair(bundle ? "female_toufa_0005" : "Model/Female/toufa/Female_toufa_0005.prefab");
    r.set_upcloth(bundle ? "female_gufengfenti_shangzhuang_jxf_0042"
                         : "Model/Female/shangshen/Female_shangyi_XFT_0001.prefab");
    r.set_shoes(bundle ? "female_gaogenxie_0002" : "Model/Female/xie/Female_gaogenxie_0002.prefab");
    return r;
}

// --- Buttons that call the managers -----------------------------------------

void TestInterface::CreateFeMale(const std::string& roleId) {
    const auto record = FemalePreset(roleId);
    // The buffer gets the record's exact serialized length before the writer is handed it, so the
    // record must not change between these two lines.
    std::vector<std::uint8_t> bytes(record.ByteSizeLong());
    records::ProtobufHelper::WriteToRoleInfoPB(record, bytes);
    // Kept for `ResetRole`, whether or not a `CreateRole` slot is set. Each later creation
    // replaces it.
    resetData = bytes;
    // Registered before the slot runs, so the key already exists if the host answers during the
    // call.
    const std::string key = CallBackManager::instance().addMethod("CreateRole", 1);
    const std::string bundle = AppConst::BundleMode ? "femaleRole" : "model/femaleRole.prefab";
    Call(g_targets.CreateRole, "CreateRole", roleId, std::string("model"), bundle, bytes, key);
}

void TestInterface::CreateMale() {
    // The record carries just an id and a model type. `resetData` is left alone, so a later
    // `ResetRole` still applies the female record.
    Tutorial::RoleInfoPB r;
    r.set_roleid("2");
    r.set_modeltype(Tutorial::Male);
    std::vector<std::uint8_t> bytes(r.ByteSizeLong());
    records::ProtobufHelper::WriteToRoleInfoPB(r, bytes);
    Call(g_targets.CreateRole, "CreateRole", std::string("2"), std::string("Model"), std::string("Male"), bytes,
         std::string());
}

// Aims at role "1" whatever `id` holds; many of the buttons below do the same.
void TestInterface::DeleteFeMale() { Call(g_targets.DeleteRole, "DeleteRole", std::string("1"), std::string()); }

void TestInterface::ResetRole() {
    // Before any creation there is no record to apply again: nothing to do.
    if (resetData.empty()) {
        engine::Debug::LogError("TestInterface: ResetRole before CreateFeMale, no record to apply");
        return;
    }
    // Reached only with a kept record. The role comes from the member `id`, which may differ from
    // the id given to `CreateFeMale`.
    const std::string key = CallBackManager::instance().addMethod("ResetRole", 1);
    Call(g_targets.ResetRole, "ResetRole", id, std::optional<std::string>{}, resetData, key);
}

void TestInterface::ChangeCloth() {
    // Dresses the role in `id`, unlike `TestSetDressUpCloth`, which is tied to role "1". The empty
    // last text means that no callback key is passed.
    Call(g_targets.ChangeCloth, "ChangeCloth", id, avatar::ClothType::UpCloth,
         std::string("Female_shangyi_FGJXTL_1004"), std::string(), std::string());
}
void TestInterface::ChangeHair() {
    // Hair goes through the same slot as clothes; the `ClothType` tells them apart.
    Call(g_targets.ChangeCloth, "ChangeCloth", id, avatar::ClothType::Hair, std::string("Female_toufa_0002"),
         std::string(), std::string());
}
void TestInterface::TestSetDressUpCloth() {
    // Two requests in a row on one role, a dress and then an upper garment, so the host has to
    // sort out the second against the first.
    Call(g_targets.ChangeCloth, "ChangeCloth", std::string("1"), avatar::ClothType::Dress,
         std::string("Female_lianyiqun_XF_0002"), std::string(), std::string());
    Call(g_targets.ChangeCloth, "ChangeCloth", std::string("1"), avatar::ClothType::UpCloth,
         std::string("Female_shangyi_GXF_0006"), std::string(), std::string());
}
void TestInterface::DestroyClothByType() {
    Call(g_targets.DestroyClothByType, "DestroyClothByType", std::string("1"), avatar::ClothType::OrnBack,
         std::string());
}

void TestInterface::TestSetFadeOffset(float value) {
    // One slot serves several float properties. The first "SetFadeOffset" is only for the log; the
    // second is the argument that tells the slot which property to set.
    Call(g_targets.SetMakeupFloat, "SetFadeOffset", std::string("SetFadeOffset"), std::string("1"), value,
         std::string());
}
void TestInterface::TestSetSkinLight(float value) {
    Call(g_targets.SetMakeupFloat, "SetSkinLight", std::string("SetSkinLight"), std::string("1"), value,
         std::string());
}
void TestInterface::TestSetHairColor() {
    // The colour travels as a serialized `CustomColor` message, here opaque blue, while
    // `TestSetDyeColor` hands over an `engine::Color` directly.
    Call(g_targets.SetMakeupColour, "SetHairColor", std::string("SetHairColor"), std::string("1"),
         records::ProtobufHelper::Serialize1(Colour(0, 0, 1, 1)), std::string());
}
void TestInterface::TestSetFadeColor() {
    Call(g_targets.SetMakeupColour, "SetFadeColor", std::string("SetFadeColor"), std::string("1"),
         records::ProtobufHelper::Serialize1(Colour(1, 0, 0, 1)), std::string());
}

void TestInterface::TestSetDyeColor() {
    Call(g_targets.SetDyeColorValue, "SetDyeColor", std::string("1"), engine::Color(1, 0, 0, 1), std::string());
}

void TestInterface::Slider() {
    // Quiet when the role does not exist or no `FindRole` slot is set, so moving the slider before
    // a creation logs nothing.
    if (!(g_targets.FindRole && g_targets.FindRole(id))) return;
    auto* s = slider.get();
    if (!s) {
        engine::Debug::LogError("TestInterface: Slider has no slider set");
        return;
    }
    // Tested by hand instead of through `Call`, because the result is needed to report a role
    // without a sculpt controller.
    if (!g_targets.UpdateBones) {
        engine::Debug::LogWarning("TestInterface: no target for UpdateBones");
        return;
    }
    // The text is the key of the bone setting (nose tip, width) and has to match the host's key
    // character for character.
    if (!g_targets.UpdateBones(id, "鼻尖_宽度", s->value()))
        engine::Debug::LogError("TestInterface: role " + id + " has no sculpt controller");
}

// Writes an eye makeup colour and reads it back by two ways, so the log shows whether both hold
// the same value.
void TestInterface::SetColor() {
    const engine::Color colour(0.81960785f, 0.16470589f, 0.41960785f, 0);
    // Both slots are needed before anything is written; otherwise a colour could be set that
    // cannot be read back.
    if (!g_targets.SetEyeMakeupeColor || !g_targets.EyeMakeupeColor) {
        engine::Debug::LogWarning("TestInterface: no target for SetColor");
        return;
    }
    if (!g_targets.SetEyeMakeupeColor(id, colour)) {
        engine::Debug::LogError("TestInterface: role " + id + " has no makeup entry");
        return;
    }
    // The flag picks the source: false reads the role's component, true the table of makeup
    // entries. Either may have none and is then logged as "null"; a matching pair both show
    // "RGBA(0.820, 0.165, 0.420, 0.000)".
    const auto fromComponent = g_targets.EyeMakeupeColor(id, false);
    const auto fromTable = g_targets.EyeMakeupeColor(id, true);
    engine::Debug::Log("GetComponent<makeup>(    " + (fromComponent ? ColourText(*fromComponent) : std::string("null")));
    engine::Debug::Log("makeups[id]  " + (fromTable ? ColourText(*fromTable) : std::string("null")));
}

void TestInterface::WriteInfo() {
    // Uses the same role and file name as `ReadInfo`, so the two buttons form a save and load
    // pair.
    Call(g_targets.SaveBonesDataToJson, "SaveBonesDataToJson", std::string("1"), std::string("1.json"), std::string());
}
void TestInterface::ReadInfo() {
    Call(g_targets.LoadBonseDataFromJson, "LoadBonseDataFromJson", std::string("1"), std::string("1.json"),
         std::string());
}
void TestInterface::TestZkFaceBonesToSlider() {
    Call(g_targets.FaceBonesToSlider, "FaceBonesToSlider", std::string("1"), std::string("test.json"), std::string());
}

void TestInterface::OnPlayFaceAni() {
    // A missing slot and a missing animator both end as null and give the same message.
    auto* animator = g_targets.FindAnimator ? g_targets.FindAnimator("1") : nullptr;
    if (!animator) {
        engine::Debug::LogError("TestInterface: OnPlayFaceAni: role 1 has no animator");
        return;
    }
    // Kept once and not refreshed. After `OnStopFaceAni` the animator holds the override, and
    // taking that as the original would leave no way back to the moving face.
    if (!runtimeAnimatorController) runtimeAnimatorController = animator->runtimeAnimatorController();
    animator->setRuntimeAnimatorController(runtimeAnimatorController);
}

void TestInterface::OnStopFaceAni() {
    // Only a controller kept by OnPlayFaceAni can be wrapped.
    if (!runtimeAnimatorController) {
        engine::Debug::LogError("TestInterface: OnStopFaceAni before OnPlayFaceAni, no face controller kept");
        return;
    }
    auto* animator = g_targets.FindAnimator ? g_targets.FindAnimator("1") : nullptr;
    if (!animator) {
        engine::Debug::LogError("TestInterface: OnStopFaceAni: role 1 has no animator");
        return;
    }
    // The clip the default face state plays (states' clips are named like
    // them; that name is the fallback).
    std::string clipName = avatar::RoleSetting::DefaultFaceCondition;
    // Without a layout, or without a matching state that has a motion, the fallback name stays.
    // The loops do not stop at a hit, so with several matches the last layer's state decides.
    if (const auto* layout = runtimeAnimatorController->layout())
        for (const auto& layer : layout->layers)
            for (const auto& state : layer.stateMachine.states)
                if (state.name == avatar::RoleSetting::DefaultFaceCondition && state.motion)
                    clipName = state.motion->name();
    // Wraps the kept controller, not the animator's current one, so pressing stop twice does not
    // nest one override in another.
    auto still = std::make_shared<engine::AnimatorOverrideController>(runtimeAnimatorController);
    // Replaces that one clip by a newly made, empty one. The other clips keep playing, and
    // `OnPlayFaceAni` undoes this by setting the kept controller again.
    still->SetClip(clipName, std::make_shared<engine::AnimationClip>());
    animator->setRuntimeAnimatorController(still);
}

void TestInterface::StartRecordAnim() {
    Call(g_targets.StartRecordAnim, "StartRecordAnim", std::string("1"), std::string("1"), std::string());
}
void TestInterface::StopRecordAnim() { Call(g_targets.StopRecordAnim, "StopRecordAnim", std::string()); }
void TestInterface::StartFaceAni() {
    Call(g_targets.PlayFaceAnim, "PlayFaceAnim", std::string("1"), std::string("1"), std::string());
}

void TestInterface::StartExpression() {
    // Object, slot and result are checked in turn, so each cause of failure gets its own log line.
    auto* host = engine::GameObject::Find("QMBControl");
    if (!host) {
        engine::Debug::LogError("TestInterface: StartExpression: no scene object \"QMBControl\"");
        return;
    }
    if (!g_targets.SceneToggleAni) {
        engine::Debug::LogWarning("TestInterface: no target for ToggleAni");
        return;
    }
    if (!g_targets.SceneToggleAni(host, true, false, "1", ""))
        engine::Debug::LogError("TestInterface: StartExpression: \"QMBControl\" has no ScenesManager");
}

void TestInterface::OnButtonEnvent() {
    // Only while the face-capture view is up.
    auto* view = engine::GameObject::Find("Arf(Clone)");
    if (!view) return;
    if (!g_targets.OnButtonEnvent) {
        engine::Debug::LogWarning("TestInterface: no target for OnButtonEnvent");
        return;
    }
    if (!g_targets.OnButtonEnvent(view, "1", false))
        engine::Debug::LogError("TestInterface: OnButtonEnvent: \"Arf(Clone)\" has no face-capture view");
}

void TestInterface::TestHightLight() {
    auto* object = go.get();
    if (!object) {
        engine::Debug::LogError("TestInterface: TestHightLight has no object set");
        return;
    }
    // The object is activated first, since an enabled renderer on an inactive object would not
    // draw. It stays active even when no skinned mesh renderer is found.
    object->SetActive(true);
    if (auto* skin = object->GetComponent<engine::SkinnedMeshRenderer>())
        skin->setEnabled(true);
    else
        engine::Debug::LogError("TestInterface: TestHightLight: \"" + object->name() + "\" has no skinned mesh renderer");
}

void TestInterface::StartBodyAni() {
    // The clip is added before it is played, and both calls must name the same one: "4" here, "3"
    // in `ChangeBodyAni`.
    Call(g_targets.AddBodyAnimation, "AddBodyAnimation", std::string("1"), std::string("4"), std::string("AnyState"),
         std::string());
    Call(g_targets.OnPlayZKBodyAnimation, "OnPlayZKBodyAnimation", std::string("1"), std::string("4"), std::string());
}
void TestInterface::ChangeBodyAni() {
    Call(g_targets.AddBodyAnimation, "AddBodyAnimation", std::string("1"), std::string("3"), std::string("AnyState"),
         std::string());
    Call(g_targets.OnPlayZKBodyAnimation, "OnPlayZKBodyAnimation", std::string("1"), std::string("3"), std::string());
}
void TestInterface::OnPlayUnityAni() {
    Call(g_targets.OnPlayUnityAni, "OnPlayUnityAni", std::string("1"), std::string());
}

void TestInterface::PlayPosCamersAnim() {
    Call(g_targets.PlayPosCamersAnim, "PlayPosCamersAnim", std::string("1"), 3, std::string("true"), std::string());
}
void TestInterface::OnPlayAndAddCamAni() {
    // Sets the same clip that `OnPlayCamAni` plays; changing the name in one place only would play
    // a clip that was not set here.
    Call(g_targets.SetCameraAni, "SetCameraAni", std::string("Cam_Full_Down"), std::string());
    OnPlayCamAni();
}
void TestInterface::OnPlayCamAni() {
    // The typed counterpart of `TestOnPlayCamAni`, which sends the same 5 as text.
    Call(g_targets.OnPlayAni, "OnPlayAni", std::string("Cam_Full_Down"), 5.0f, std::string());
}
void TestInterface::DeleteCamAni() {
    Call(g_targets.DeleteCamAni, "DeleteCamAni", std::string("Cam_Full_Down"), std::string());
}
void TestInterface::TestCameraM() {
    // This slot takes its switch as the text "true" or "false", while `SetCameralDis` below takes
    // a real bool.
    Call(g_targets.SetRotateType, "SetRotateType", std::string("1"), std::string("true"), std::string());
}
void TestInterface::TestCameraC() {
    Call(g_targets.SetRotateType, "SetRotateType", std::string("1"), std::string("false"), std::string());
}
void TestInterface::FlowCamera() {
    Call(g_targets.SetCameralDis, "SetCameralDis", std::string("1"), true, std::string());
}
void TestInterface::NoFlowCamera() {
    Call(g_targets.SetCameralDis, "SetCameralDis", std::string("1"), false, std::string());
}
void TestInterface::TestOpenFlowCamera(bool isflow) {
    // The log line after this reports the requested state and is written even when the slot is
    // empty.
    Call(g_targets.SetCameralDis, "SetCameralDis", std::string("1"), isflow, std::string());
    engine::Debug::Log(std::string(isflow ? "开启相机跟随=" : "关闭相机跟随=") + (isflow ? "True" : "False"));
}
void TestInterface::TestSetBonePos(float) {
    if (!(g_targets.IsFollow && g_targets.IsFollow())) engine::Debug::Log("请开启相机跟随!");
}

// Splits the text at '#': "Emoji_1#EmojiInfo1" gives the sticker "Emoji_1" and the record file
// "EmojiInfo1".
void TestInterface::TestEmojiCreate(const std::string& parameters) {
    const auto hash = parameters.find('#');
    if (hash == std::string::npos) {
        engine::Debug::LogError("TestInterface: TestEmojiCreate needs \"sticker#record\", got \"" + parameters + "\"");
        return;
    }
    const std::string name = parameters.substr(0, hash);
    std::string file = parameters.substr(hash + 1);
    // Drops further fields, so "EmojiInfo1#x" becomes "EmojiInfo1". Without a second '#', `find`
    // returns `npos` and `substr` keeps the whole text.
    file = file.substr(0, file.find('#'));
    const std::string path = engine::Application::dataPath() + "/Editor/" + file + ".config";
    // Binary mode keeps the record's bytes as they are; text mode could translate line ends on
    // some platforms.
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        engine::Debug::LogError("TestInterface: no sticker record at " + path);
        return;
    }
    // Stream buffer iterators copy every byte, whitespace included. The extra parentheses around
    // the first argument stop the line from being parsed as a function declaration. An empty file
    // gives an empty vector and is still passed on.
    std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    Call(g_targets.EmojiCreate, "EmojiCreate", std::string("1"), std::string(), name, bytes);
}
void TestInterface::TestChangeText(const std::string& text) { Call(g_targets.ChangeSubtitle, "ChangeSubtitle", text); }
void TestInterface::TestEmojiPlay() { Call(g_targets.EmojiPlay, "EmojiPlay"); }

void TestInterface::StartRecord() {
    Call(g_targets.StartRecordGIF, "StartRecordGIF", 1920, 1080, 0.5f, 5, std::string());
}
void TestInterface::StopRecord() { Call(g_targets.StopRecordGIF, "StopRecordGIF", std::string()); }
void TestInterface::TestStartRecordJPG() {
    // A square as wide as the screen, from the screen's origin corner.
    const int w = engine::Screen::width();
    Call(g_targets.StartRecordJPG, "StartRecordJPG", w, w,
         engine::Rect{0, 0, static_cast<float>(w), static_cast<float>(w)}, 0, std::string());
}
void TestInterface::TestStopRecordJPG() { Call(g_targets.StopRecordJPG, "StopRecordJPG", std::string()); }

// --- Engine steps ---------------------------------------------------------------

void TestInterface::Start() {
    engine::Debug::Log("Screen.width:    " + std::to_string(engine::Screen::width()));
    engine::Debug::Log("Screen.height:    " + std::to_string(engine::Screen::height()));
}

void TestInterface::Update() {
    // The role is looked up by name on each frame while `isMove` is set, so one created or deleted
    // meanwhile is handled. Scaling by `deltaTime` makes the speed 4 units a second at any frame
    // rate: a frame of 0.02 s moves it by 0.08.
    if (!isMove) return;
    if (auto* role = engine::GameObject::Find("FemaleRole(Clone)"))
        role->transform()->Translate(engine::Vector3{4.0f * engine::Time::deltaTime(), 0, 0});
}

}  // namespace stage
