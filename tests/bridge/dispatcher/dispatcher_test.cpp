// The built-in dispatcher against recording services: every row of the text
// and byte tables, the value form, and the commands that must end with an
// error and no call.

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <functional>
#include <set>
#include <string>
#include <type_traits>
#include <vector>

#include "core/callback_manager.h"
#include "bridge/dispatcher/command_fields.h"
#include "bridge/dispatcher/native_dispatcher.h"
#include "core/app_const.h"
#include "engine/core/application.h"
#include "records/record_codec.h"
#include "records/role_info.pb.h"
#include "tests/support/player_fixture.h"

namespace {

using stage::CommandBytes;
using stage::NativeDispatcher;

// These overloads have to stand above Record. Its body calls Describe on strings, numbers and
// types from other namespaces, and argument-dependent lookup does not search this namespace for
// them, so an overload declared further down would not be found.
std::string Describe(const std::string& s) { return s; }
// fmt prints the shortest text that reads back to the same float, so 0.25f becomes "0.25" and the
// expectations can repeat the number as it was sent. std::to_string would give "0.250000".
std::string Describe(float v) { return fmt::format("{}", v); }
std::string Describe(std::int32_t v) { return std::to_string(v); }
// Without this overload a bool would be promoted to int and show up as 1 or 0 in the recorded
// calls.
std::string Describe(bool v) { return v ? "true" : "false"; }
// The slot is printed as its number, sign included, so -201 gives "slot-201" whether or not the
// enum has a name for it.
std::string Describe(avatar::ClothType t) { return "slot" + std::to_string(static_cast<int>(t)); }
std::string Describe(engine::Rect r) { return fmt::format("rect({},{},{},{})", r.x, r.y, r.width, r.height); }
// An absent value prints as "none", which keeps it apart from a present but empty string, which
// prints as nothing.
std::string Describe(const std::optional<std::string>& s) { return s ? *s : "none"; }
// Only the length is recorded, so an expectation such as "bytes3" checks that three bytes arrived
// and not which ones.
std::string Describe(const CommandBytes& b) { return "bytes" + std::to_string(b.size()); }
// Printing the role id shows that the service received a decoded message; a service that takes the
// raw bytes is recorded as "bytesN" instead.
std::string Describe(const Tutorial::RoleInfoPB& r) { return "record(" + r.roleid() + ")"; }

// Fills a slot with a lambda that records "Name(arg|arg|...)".
template <class R, class... A>
void Record(std::vector<std::string>* calls, const char* name, std::function<R(A...)>& slot, R result = R{}) {
    // The lambda keeps the bare pointers to the list and to the name, so both must outlive the
    // slot. The answer is held by copy and handed out on each call. Unless the caller gives one,
    // it is R{}, which is false for a bool slot.
    slot = [calls, name, result](A... args) -> R {
        std::string text = std::string(name) + "(";
        // The comma fold runs from left to right, so the flag puts a "|" before every argument but
        // the first. The arguments "r1" and 0.25f become "r1|0.25".
        bool first = true;
        ((text += (first ? "" : "|") + Describe(args), first = false), ...);
        calls->push_back(text + ")");
        if constexpr (!std::is_void_v<R>) return result;
    };
}
// A function parameter cannot have type void, so for a slot returning void the overload above
// drops out during deduction and this one is chosen. It differs only in having no answer to give.
template <class... A>
void Record(std::vector<std::string>* calls, const char* name, std::function<void(A...)>& slot) {
    slot = [calls, name](A... args) {
        std::string text = std::string(name) + "(";
        bool first = true;
        ((text += (first ? "" : "|") + Describe(args), first = false), ...);
        calls->push_back(text + ")");
    };
}

// R and A are deduced from each slot's declared type, so a changed service signature still
// compiles here as long as Describe covers its arguments; the changed text then shows up in the
// expectations. The list must outlive the returned services, since each slot keeps the pointer.
stage::DispatcherServices RecordingServices(std::vector<std::string>* c) {
    stage::DispatcherServices s;
    auto& r = s.roles;
    Record(c, "DeleteRole", r.DeleteRole);
    Record(c, "ResetRoleRotation", r.ResetRoleRotation);
    Record(c, "SetUserName", r.SetUserName);
    Record(c, "ResetRole", r.ResetRole);
    // True here is what the byte table expects back from CreateRole. With no services set, the
    // same command answers false.
    Record(c, "CreateRole", r.CreateRole, true);
    Record(c, "SetInitClothOfRole", r.SetInitClothOfRole);
    // This answer becomes the single byte 1 that the value form returns for FindRoleWithID.
    Record(c, "HasRole", r.HasRole, true);
    auto& cl = s.clothes;
    Record(c, "ChangeCloth", cl.ChangeCloth);
    Record(c, "DestroyClothByType", cl.DestroyClothByType);
    Record(c, "SetClothDynamicBone", cl.SetClothDynamicBone);
    Record(c, "ChangeCloth_hand", cl.ChangeCloth_hand);
    auto& sc = s.sculpt;
    Record(c, "UpdateBones", sc.UpdateBones);
    Record(c, "FaceBonesToSlider", sc.FaceBonesToSlider);
    Record(c, "LoadBonseDataFromJson", sc.LoadBonseDataFromJson);
    Record(c, "SaveBonesDataToJson", sc.SaveBonesDataToJson);
    Record(c, "ScreenShot", sc.ScreenShot);
    auto& m = s.makeup;
    Record(c, "SetFloat", m.SetFloat);
    Record(c, "SetColorText", m.SetColorText);
    Record(c, "SetColorRecord", m.SetColorRecord);
    Record(c, "SetTexture", m.SetTexture);
    Record(c, "SetFlag", m.SetFlag);
    Record(c, "SetPupilInfoTexture", m.SetPupilInfoTexture);
    auto& a = s.animation;
    Record(c, "AddBodyAnimation", a.AddBodyAnimation);
    Record(c, "OnPlayZKBodyAnimation", a.OnPlayZKBodyAnimation);
    Record(c, "OnPlayUnityAni", a.OnPlayUnityAni);
    Record(c, "AddUnityAnimation", a.AddUnityAnimation);
    Record(c, "OnPlayUnityAnimation", a.OnPlayUnityAnimation);
    Record(c, "AddUnityHandAnimation", a.AddUnityHandAnimation);
    Record(c, "OnPlayUnityHandAnimation", a.OnPlayUnityHandAnimation);
    Record(c, "OnLoadAnimationArray", a.OnLoadAnimationArray);
    Record(c, "OnPlayAnimationArray", a.OnPlayAnimationArray);
    Record(c, "OnStopAnimationArray", a.OnStopAnimationArray);
    Record(c, "AddClip", a.AddClip);
    // Two distinct bytes, so the value form test can tell that the clip data comes back unchanged.
    Record(c, "GetAnimationClipData", a.GetAnimationClipData, CommandBytes{7, 8});
    auto& cam = s.camera;
    Record(c, "SetCameraMode", cam.SetCameraMode);
    Record(c, "SetCameraAni", cam.SetCameraAni);
    Record(c, "OnPlayAni", cam.OnPlayAni);
    Record(c, "DeleteCamAni", cam.DeleteCamAni);
    Record(c, "SetCameralDis", cam.SetCameralDis);
    Record(c, "SetFollowPoint", cam.SetFollowPoint);
    Record(c, "SetRotateType", cam.SetRotateType);
    Record(c, "PlayPosCamersAnim", cam.PlayPosCamersAnim);
    Record(c, "ActiveHightLight", cam.ActiveHightLight);
    Record(c, "StartRecordGIF", cam.StartRecordGIF);
    Record(c, "StopRecordGIF", cam.StopRecordGIF);
    Record(c, "StartRecordVideo", cam.StartRecordVideo);
    Record(c, "StopRecordVideo", cam.StopRecordVideo);
    Record(c, "PlayCameraLine", cam.PlayCameraLine);
    Record(c, "StopCameraLine", cam.StopCameraLine);
    Record(c, "LoadCameraLine", cam.LoadCameraLine);
    Record(c, "LutFunctionLookup", cam.LutFunctionLookup);
    Record(c, "LutFunctionBlend", cam.LutFunctionBlend);
    Record(c, "LutFunctionNone", cam.LutFunctionNone);
    Record(c, "ScreenShotPNG", cam.ScreenShotPNG);
    auto& sn = s.scenes;
    // The two scene switches give opposite answers on purpose of contrast: the text rows expect
    // the key to stay pending after either one.
    Record(c, "SwitchScene2D", sn.SwitchScene2D, false);
    Record(c, "SwitchScene3D", sn.SwitchScene3D, true);
    Record(c, "SetRolePos", sn.SetRolePos);
    Record(c, "ToggleAni", sn.ToggleAni);
    Record(c, "SwitchCamera", sn.SwitchCamera);
    auto& e = s.emoji;
    // The byte row for EmojiCreate expects false although this slot answers true, which pins down
    // that the service's answer is not what the command returns.
    Record(c, "EmojiCreate", e.EmojiCreate, true);
    Record(c, "EmojiPlay", e.EmojiPlay);
    Record(c, "EmojiClose", e.EmojiClose);
    Record(c, "SetEmojiLoop", e.SetEmojiLoop);
    Record(c, "ChangeSubtitle", e.ChangeSubtitle);
    Record(c, "ReadyEmojiMp4Video", e.ReadyEmojiMp4Video);
    Record(c, "ReadyEmojiRecordGif", e.ReadyEmojiRecordGif);
    Record(c, "ReadyEmojiScreenShot", e.ReadyEmojiScreenShot);
    // The recorded name is the slot's, not the command's: the command GenerateEffect is expected
    // as "GenerateEffectFunc(...)". The same goes for rows such as SetHightLight, recorded as
    // ActiveHightLight.
    Record(c, "GenerateEffectFunc", s.effects.GenerateEffectFunc);
    Record(c, "CloseEffectFunc", s.effects.CloseEffectFunc);
    Record(c, "TestMethod", s.debug.TestMethod);
    return s;
}

// Replaces the dispatcher's services and the source of key numbers, both shared by the whole
// process, so that each command leaves a readable trace in calls and a key that can be predicted.
class DispatcherTest : public stage_test::PlayerFixture {
protected:
    void SetUp() override {
        PlayerFixture::SetUp();
        stage::CallBackManager::Reset();
        // Key numbers count up instead of being random, and the requested range is ignored. The
        // first command of a test gets 20001, and because the increment comes first, lastNumber is
        // the number of the newest key.
        stage::CallBackManager::instance().setRandomSource([this](int, int) { return ++lastNumber; });
        // The services point into this fixture's calls, so TearDown has to replace them before the
        // fixture is destroyed.
        NativeDispatcher::SetServices(RecordingServices(&calls));
        // The ScreenShotPNG rows depend on this size: a scale of 0.5 gives 540 by 1170.
        engine::Screen::SetResolution(1080, 2340);
        // The flag is shared by the whole process and one test switches it off, so its value is
        // kept here and put back in TearDown. The text row for SetClothDynamicBone expects a call
        // and so needs the flag to be on as found.
        debugMode = stage::AppConst::DebugMode;
    }
    void TearDown() override {
        stage::AppConst::DebugMode = debugMode;
        // Drops the slots that hold a pointer to calls while that list still exists.
        NativeDispatcher::SetServices({});
        stage::CallBackManager::Reset();
        PlayerFixture::TearDown();
    }
    // "$key" in an expectation stands for the key the command registered.
    std::vector<std::string> Expect(const std::string& name, std::vector<std::string> calls) const {
        // Uses the newest number, so this must be called after the command has run and before
        // another one draws a number. After a first DeleteRole, "DeleteRole(r1|$key)" turns into
        // "DeleteRole(r1|DeleteRole_20001)".
        const std::string key = name + "_" + std::to_string(lastNumber);
        for (auto& c : calls)
            for (std::size_t at; (at = c.find("$key")) != std::string::npos;) c.replace(at, 4, key);
        return calls;
    }
    // Valid only for the name passed to the latest command, since an older key has a lower number.
    std::string LastKey(const std::string& name) const { return name + "_" + std::to_string(lastNumber); }

    // Grows across commands; the table tests clear it before each row so that one row's calls
    // cannot satisfy the next.
    std::vector<std::string> calls;
    // The value form test compares this with its starting value to show that no key was requested.
    int lastNumber = 20000;
    bool debugMode = true;
};

// One command and the exact calls it should cause, in order. An empty list means the command is
// known but reaches no service.
struct TextCase {
    std::string name;
    std::string params;
    std::vector<std::string> calls;
};

std::vector<TextCase> TextCases() {
    std::vector<TextCase> cases;
    // These commands share the SetFloat slot and pass their own name as its first argument, which
    // is how the service tells them apart. SetPupilSize with "r1#0.25" gives
    // "SetFloat(SetPupilSize|r1|0.25|$key)".
    for (const char* n :
         {"SetEyebrowInfoAlpha", "SetFacelinerInfoAlpha", "SetFacelinerInfoPositionX", "SetFacelinerInfoPositionY",
          "SetFacelinerInfoSize", "SetFacelinerInfoRotation", "SetEyelinerInfoAlpha", "SetEyeMakeupInfoAlpha",
          "SetPupilSize", "SetCorneaSize", "SetWhitesLight", "SetBlushInfoAlpha", "SetLipGlossInfoAlpha",
          "SetLipGlossWettability", "SetLipGlossLacque", "SetFlashPointDensity", "SetFlashPointLight",
          "SetFlashPointSize", "SetSkinLight", "SetPermStrength", "SetPermFrequency", "SetDyeStrength",
          "SetFadeOffset", "SetHairSaturability", "SetRegion"})
        cases.push_back({n, "r1#0.25", {std::string("SetFloat(") + n + "|r1|0.25|$key)"}});
    // The colour travels on as text, without being parsed by the dispatcher. SetSkinColor belongs
    // to this list but not to the byte commands, where the same name is expected to do nothing.
    for (const char* n : {"SetEyebrowInfoColor", "SetFacelinerInfoColor", "SetEyelinerInfoColor",
                          "SetEyeMakeupInfoColor", "SetPupilInfoColor", "SetBlushInfoColor", "SetLipGlossInfoColor",
                          "SetDyeColor", "SetFadeColor", "SetHairColor", "SetSkinColor"})
        cases.push_back({n, "r1#FF0000", {std::string("SetColorText(") + n + "|r1|FF0000|$key)"}});
    // SetDyeRegion goes the texture way, while SetRegion above takes a number.
    for (const char* n : {"SetEyebrowInfoTexture", "SetFaceLineInfoTexture", "SetEyelinerInfoTexture",
                          "SetEyeMakeupInfoTexture", "SetEyeLidInfoTexture", "SetEyeLidBumpTexture",
                          "SetEyeLashesInfoTexture", "SetBlushInfoTexture", "SetLipGlossInfoTexture", "SetDyeRegion"})
        cases.push_back({n, "r1#tex_01", {std::string("SetTexture(") + n + "|r1|tex_01|$key)"}});
    cases.push_back({"SetEyeMakeupInfoColorOri", "r1#true", {"SetFlag(SetEyeMakeupInfoColorOri|r1|true|$key)"}});
    // Only the lower case word counts as true; "True" is read as false and not refused.
    cases.push_back({"SetFlashPoint", "r1#True", {"SetFlag(SetFlashPoint|r1|false|$key)"}});
    cases.push_back({"SetPupilInfoTexture", "r1#diff#mask", {"SetPupilInfoTexture(r1|diff|mask|$key)"}});
    // An empty field in the middle is passed on as an empty string. Only a missing field is an
    // error, as the failure table shows for "r1#diff".
    cases.push_back({"SetPupilInfoTexture", "r1##mask", {"SetPupilInfoTexture(r1||mask|$key)"}});

    // Several rows fix a parsing rule. In "r1# 226 #up##" the blanks around the number are
    // dropped, the fourth field is an empty path and the fifth is ignored. "+21" is read as 21.
    // Words such as "maybe" or "TRUE" pass unread where the service takes text. For ScreenShotPNG,
    // 0.333 of 1080 by 2340 is 359.64 by 779.22, and the fractions are cut off.
    std::vector<TextCase> rest = {
        // Roles, clothes, sculpting.
        {"DeleteRole", "r1", {"DeleteRole(r1|$key)"}},
        {"DeleteRole", "", {"DeleteRole(|$key)"}},
        {"ResetRoleRotation", "r1#extra", {"ResetRoleRotation(r1|$key)"}},
        {"SetUserName", "名字", {"SetUserName(名字|$key)"}},
        {"ChangeCloth", "r1#202#dress_01#Anim/a", {"ChangeCloth(r1|slot202|dress_01|Anim/a|$key)"}},
        {"ChangeCloth", "r1# 226 #up##", {"ChangeCloth(r1|slot226|up||$key)"}},
        {"DestroyClothByType", "r1#-201", {"DestroyClothByType(r1|slot-201|$key)"}},
        {"SetClothDynamicBone", "r1#true", {"SetClothDynamicBone(r1|true|$key)"}},
        {"UpdateBones", "r1#Nose#0.75", {"UpdateBones(r1|Nose|0.75|$key)"}},
        {"FaceBoneToSlider", "r1#face/a.json", {"FaceBonesToSlider(r1|face/a.json|$key)"}},
        {"ZkFaceBoneToSlider", "r1#face/a.json", {"FaceBonesToSlider(r1|face/a.json|$key)"}},
        {"LoadBonseDataFromJson", "r1#face/a.json", {"LoadBonseDataFromJson(r1|face/a.json|$key)"}},
        {"SaveBonesDataToJson", "r1#face/a.json", {"SaveBonesDataToJson(r1|face/a.json|$key)"}},
        {"ScreenShot", "ignored#shot.png", {"ScreenShot(shot.png|$key)"}},
        // Animation: a fourth field picks the engine-clip route and is not read.
        {"AddBodyAnimation", "r1#walk#AnyState", {"AddBodyAnimation(r1|walk|AnyState|$key)"}},
        {"AddBodyAnimation", "r1#walk#AnyState#x", {"AddUnityAnimation(r1|walk|AnyState|$key)"}},
        {"OnPlayZKBodyAnimation", "r1#walk", {"OnPlayZKBodyAnimation(r1|walk|$key)"}},
        {"OnPlayZKBodyAnimation", "r1#walk#a#b", {"OnPlayUnityAnimation(r1|walk|$key)"}},
        {"OnPlayUnityAni", "r1", {"OnPlayUnityAni(r1|$key)"}},
        {"AddUnityHandAnimation", "r1#wave#prev", {"AddUnityHandAnimation(r1|wave|prev|$key)"}},
        {"OnPlayUnityHandAnimation", "r1#true", {"OnPlayUnityHandAnimation(r1|true|$key)"}},
        {"OnLoadAnimationArray", "r1#[\"a0\"]", {"OnLoadAnimationArray(r1|[\"a0\"]|$key)"}},
        {"OnPlayAnimationArray", "r1#[\"a0\"]", {"OnPlayAnimationArray(r1|[\"a0\"]|$key)"}},
        {"OnStopAnimationArray", "r1", {"OnStopAnimationArray(r1|$key)"}},
        {"AddFaceAnimation", "r1#x", {}},
        {"OnPlayZKFaceAnimation", "", {}},
        // Camera, filter, recording.
        {"SetCameraMode", "r1#abc", {"SetCameraMode(r1|abc|$key)"}},
        {"SetCameraAni", "pan", {"SetCameraAni(pan|$key)"}},
        {"OnPlayAni", "pan# 2.5 ", {"OnPlayAni(pan|2.5|$key)"}},
        {"DeleteCamAni", "pan", {"DeleteCamAni(pan|$key)"}},
        {"SetCameralFollow", "r1#True", {"SetCameralDis(r1|false|$key)"}},
        {"SetCameralFollow", "r1#true", {"SetCameralDis(r1|true|$key)"}},
        {"SetFollowPoint", "", {"SetFollowPoint(|$key)"}},
        {"SetCameraOrRoleRotate", "r1#maybe", {"SetRotateType(r1|maybe|$key)"}},
        {"PlayPosCamersAnim", "r1#+21#true", {"PlayPosCamersAnim(r1|21|true|$key)"}},
        {"SetHightLight", "r1#on", {"ActiveHightLight(r1|on|$key)"}},
        {"StartRecordGIF", "480#640#0.1#2", {"StartRecordGIF(480|640|0.1|2|$key)"}},
        {"StopRecordGIF", "", {"StopRecordGIF($key)"}},
        {"StartRecordVideo", "TRUE#720#1280", {"StartRecordVideo(TRUE|720|1280|$key)"}},
        {"StopRecordVideo", "", {"StopRecordVideo($key)"}},
        {"StopCameraLine", "", {"StopCameraLine($key)"}},
        {"LutFunctionLookup", "warm", {"LutFunctionLookup(warm|$key)"}},
        {"LutFunctionBlend", "-0.5", {"LutFunctionBlend(-0.5|$key)"}},
        {"LutFunctionNone", "", {"LutFunctionNone($key)"}},
        {"ScreenShotPNG", "0.5", {"ScreenShotPNG(540|1170|rect(0,0,540,1170)|$key)"}},
        {"ScreenShotPNG", "0.333", {"ScreenShotPNG(359|779|rect(0,0,359,779)|$key)"}},
        // Backdrops and face capture.
        {"SwitchScene2D", "r1#Scene2D#sky", {"SwitchScene2D(r1|Scene2D|sky|$key)"}},
        {"SwitchScene3D", "r1#Scene3D#room", {"SwitchScene3D(r1|Scene3D|room|$key)"}},
        {"SetRolePos", "r1#room#x", {"SetRolePos(r1|room|x|$key)"}},
        {"CaptureExpression", "r1#true#false", {"ToggleAni(true|false|r1|$key)"}},
        {"SwitchCamera", "r1#true", {"SwitchCamera(r1|true|$key)"}},
        // Stickers and effects.
        {"EmojiPlay", "", {"EmojiPlay($key)"}},
        {"EmojiClose", "", {"EmojiClose($key)"}},
        {"SetEmojiLoop", "yes", {"SetEmojiLoop(yes|$key)"}},
        {"ChangeSubtitle", "null", {"ChangeSubtitle(null|$key)"}},
        {"ReadyEmojiMp4Video", "false#720#1280#1#2#3#4", {"ReadyEmojiMp4Video(false|720|1280|rect(1,2,3,4)|$key)"}},
        {"ReadyEmojiRecordGif", "320#240#0.5#1.5#100#200", {"ReadyEmojiRecordGif(320|240|rect(0.5,1.5,100,200)|$key)"}},
        {"ReadyEmojiScreenShot", "1080#2340#500#600#0.5", {"ReadyEmojiScreenShot(1080|2340|500|600|0.5|$key)"}},
        {"GenerateEffect", "sparkle", {"GenerateEffectFunc(sparkle|$key)"}},
        {"CloseEffect", "", {"CloseEffectFunc(|$key)"}},
        // Other.
        {"SetLogShow", "true", {}},
    };
    cases.insert(cases.end(), rest.begin(), rest.end());
    return cases;
}

// Works in two directions: each row is checked against its calls, and the names seen are checked
// against the dispatcher's own list, so a command added to the table without a row here fails the
// test.
TEST_F(DispatcherTest, EveryTextRowParsesItsFieldsAndCallsItsOperation) {
    std::set<std::string> covered;
    for (const TextCase& c : TextCases()) {
        calls.clear();
        NativeDispatcher::CallUnity(c.name, c.params);
        // The whole list is compared, so an additional call, a missing one or a different order
        // fails the row.
        EXPECT_EQ(calls, Expect(c.name, c.calls)) << c.name << " \"" << c.params << "\"";
        // Every key waits for its operation's answer.
        EXPECT_TRUE(stage::CallBackManager::instance().isPending(LastKey(c.name))) << c.name;
        // A set, because commands such as AddBodyAnimation have more than one row.
        covered.insert(c.name);
    }
    // Its expected text contains the data path known only at run time, and its call carries no
    // key, so it does not fit the table.
    covered.insert("TestMethod");  // below
    const auto names = NativeDispatcher::TextCommandNames();
    // The count is checked apart from the names because turning them into a set would hide a name
    // listed twice.
    EXPECT_EQ(names.size(), 105u);
    EXPECT_EQ(covered, std::set<std::string>(names.begin(), names.end()));
    // Covers the rows without calls too: AddFaceAnimation, OnPlayZKFaceAnimation and SetLogShow
    // are accepted quietly, not reported as errors.
    EXPECT_EQ(CountLog(engine::LogType::Error), 0);
}

TEST_F(DispatcherTest, PupilTextureKeyWaitsForTwoReports) {
    NativeDispatcher::CallUnity("SetPupilInfoTexture", "r1#diff#mask");
    // The command carries two textures, diffuse and mask fields in one text, and its key counts an
    // answer for each. The single texture command below is the contrast.
    EXPECT_EQ(stage::CallBackManager::instance().pendingCount(LastKey("SetPupilInfoTexture")), 2);
    NativeDispatcher::CallUnity("SetEyebrowInfoTexture", "r1#brow");
    EXPECT_EQ(stage::CallBackManager::instance().pendingCount(LastKey("SetEyebrowInfoTexture")), 1);
}

TEST_F(DispatcherTest, TestMethodPassesTheWholeTextAsAPath) {
    NativeDispatcher::CallUnity("TestMethod", "a#b");
    // The "#" survives in the file name, so the parameter text is not split for this command.
    EXPECT_EQ(calls, std::vector<std::string>{"TestMethod(" + engine::Application::persistentDataPath() + "/a#b.dat)"});
}

TEST_F(DispatcherTest, ClothPhysicsSwitchRunsOnlyInDebugMode) {
    // Changed after SetUp has saved the flag, so TearDown restores it. The key is still
    // registered, which means the switched off command leaves it waiting.
    stage::AppConst::DebugMode = false;
    NativeDispatcher::CallUnity("SetClothDynamicBone", "r1#true");
    EXPECT_TRUE(calls.empty());
    EXPECT_TRUE(stage::CallBackManager::instance().isPending(LastKey("SetClothDynamicBone")));
}

TEST_F(DispatcherTest, UnknownNamesRegisterAKeyAndDoNothing) {
    // Names are matched with regard to case, so "deleterole" is not DeleteRole. The empty name
    // still draws a number and, as the third command here, gets the key "_20003".
    for (const char* name : {"NoSuchCommand", "deleterole", ""}) {
        NativeDispatcher::CallUnity(name, "r1");
        EXPECT_TRUE(stage::CallBackManager::instance().isPending(LastKey(name))) << name;
    }
    EXPECT_TRUE(calls.empty());
}

// Holds no expectation, since every row must end alike: no call, one more error and a pending key.
struct FailureCase {
    std::string name;
    std::string params;
};

TEST_F(DispatcherTest, UnreadableFieldsEndTheCommandWithAnErrorAndNoCall) {
    // Rows fail for one of three reasons: too few fields, text that is not a number, or a number
    // that does not fit. "r1#" has its second field, but an empty one, and an empty number is
    // refused. "1e30" is a readable float; it fails once it is multiplied by the screen size.
    const std::vector<FailureCase> cases = {
        {"SetEyebrowInfoAlpha", "r1"},            // value missing
        {"SetEyebrowInfoAlpha", "r1#"},           // empty number
        {"SetEyebrowInfoAlpha", "r1#0.5x"},       // trailing text
        {"SetEyebrowInfoAlpha", "r1#1.2.3"},
        {"SetEyebrowInfoColor", "r1"},
        {"SetEyebrowInfoTexture", "r1"},
        {"SetFlashPoint", "r1"},
        {"SetPupilInfoTexture", "r1#diff"},       // mask missing
        {"ChangeCloth", "r1#202#dress"},          // animation path missing
        {"ChangeCloth", "r1#Hair#dress#a"},       // slot is not a number
        {"ChangeCloth", "r1#2147483648#dress#a"}, // beyond 32 bits
        {"DestroyClothByType", "r1#20.5"},
        {"UpdateBones", "r1#Nose"},
        {"UpdateBones", "r1#Nose#big"},
        {"ScreenShot", "only"},
        {"AddBodyAnimation", "r1#walk"},
        {"OnPlayZKBodyAnimation", "r1"},
        {"OnPlayAni", "pan#long"},
        {"PlayPosCamersAnim", "r1#1.5#true"},
        {"StartRecordGIF", "480#640#0.1"},
        {"StartRecordVideo", "true#720"},
        {"LutFunctionBlend", ""},
        {"ScreenShotPNG", "half"},
        {"ScreenShotPNG", "1e30"},                // scaled size beyond 32 bits
        {"SwitchScene2D", "r1#Scene2D"},
        {"CaptureExpression", "r1#true"},
        {"ReadyEmojiMp4Video", "false#720#1280#1#2#3"},
        {"ReadyEmojiRecordGif", "320#240#0.5#1.5#100#wide"},
        {"ReadyEmojiScreenShot", "1080#2340#500#600"},
        {"SetClothDynamicBone", "r1"},
    };
    for (const FailureCase& c : cases) {
        calls.clear();
        // The log gathers errors over the whole loop, so the count is taken before each command.
        // The check below then asks for exactly one more, not for at least one.
        const int errors = CountLog(engine::LogType::Error);
        NativeDispatcher::CallUnity(c.name, c.params);
        EXPECT_TRUE(calls.empty()) << c.name << " \"" << c.params << "\"";
        EXPECT_EQ(CountLog(engine::LogType::Error), errors + 1) << c.name << " \"" << c.params << "\"";
        // The key is registered even though the fields cannot be read, so a caller sees no answer
        // for it.
        EXPECT_TRUE(stage::CallBackManager::instance().isPending(LastKey(c.name))) << c.name;
    }
}

// data tells an absent payload (nullopt) from an empty one, and result is what CallUnity returns.
// An empty calls list marks a name that has no byte form.
struct ByteCase {
    std::string name;
    std::string params;
    std::optional<CommandBytes> data;
    bool result;
    std::vector<std::string> calls;
};

TEST_F(DispatcherTest, EveryByteRowParsesItsFieldsAndAnswersItsResult) {
    Tutorial::RoleInfoPB record;
    record.set_roleid("r1");
    const CommandBytes recordBytes = records::Encode(record);
    // Taken from the encoded record, so the expectations hold whatever length the encoding has.
    const std::string recordSize = std::to_string(recordBytes.size());
    std::vector<ByteCase> cases;
    for (const char* n : {"SetEyebrowInfoColor", "SetFacelinerInfoColor", "SetEyelinerInfoColor",
                          "SetEyeMakeupInfoColor", "SetPupilInfoColor", "SetBlushInfoColor", "SetLipGlossInfoColor",
                          "SetDyeColor", "SetFadeColor", "SetHairColor"})
        cases.push_back({n, "r1", CommandBytes{1, 2, 3}, true, {std::string("SetColorRecord(") + n + "|r1|bytes3|$key)"}});
    // In ResetRole the word "null" becomes an absent path, while the text command ChangeSubtitle
    // passes the same word on. A missing payload reaches LoadCameraLine as zero bytes. False does
    // not mean failure here: SetInitClothOfRole and PlayCameraLine make their call and still
    // answer false.
    std::vector<ByteCase> rest = {
        {"AddClip", "", CommandBytes{9}, true, {"AddClip(bytes1|$key)"}},
        {"ResetRole", "r1#null", recordBytes, true, {"ResetRole(r1|none|bytes" + recordSize + "|$key)"}},
        {"ResetRole", "r1#face/a.json", recordBytes, true, {"ResetRole(r1|face/a.json|bytes" + recordSize + "|$key)"}},
        {"CreateRole", "r1#Role#female", recordBytes, true,
         {"CreateRole(r1|Role|female|bytes" + recordSize + "|$key)"}},
        {"SetInitClothOfRole", "r1", recordBytes, false, {"SetInitClothOfRole(r1|bytes" + recordSize + "|$key)"}},
        {"EmojiCreate", "r1#happy#jump", CommandBytes{1}, false, {"EmojiCreate(r1|happy|jump|bytes1|$key)"}},
        {"ChangeCloth_hand", "r1#216#fan#Anim/b", recordBytes, false,
         {"ChangeCloth_hand(r1|slot216|fan|record(r1)|Anim/b|$key)"}},
        {"PlayCameraLine", "r1", CommandBytes{4, 5}, false, {"PlayCameraLine(r1|bytes2|$key)"}},
        {"LoadCameraLine", "", std::nullopt, false, {"LoadCameraLine(bytes0|$key)"}},
        {"SetSkinColor", "r1", CommandBytes{1}, false, {}},
        {"SetPupilInfoTexture", "r1#a#b", CommandBytes{1}, false, {}},
        {"", "r1", CommandBytes{1}, false, {}},
    };
    cases.insert(cases.end(), rest.begin(), rest.end());
    std::set<std::string> covered;
    for (const ByteCase& c : cases) {
        calls.clear();
        // The call is made inside the first check, so it has run and drawn its number by the time
        // Expect and LastKey read it below.
        EXPECT_EQ(NativeDispatcher::CallUnity(c.name, c.params, c.data), c.result) << c.name;
        EXPECT_EQ(calls, Expect(c.name, c.calls)) << c.name;
        EXPECT_TRUE(stage::CallBackManager::instance().isPending(LastKey(c.name))) << c.name;
        // Rows without calls are left out because their names, SetSkinColor for one, are not in
        // the byte table and would break the comparison below.
        if (!c.calls.empty()) covered.insert(c.name);
    }
    const auto names = NativeDispatcher::ByteCommandNames();
    // Ten colour commands and eight others. As with the text table, the size would expose a name
    // listed twice.
    EXPECT_EQ(names.size(), 18u);
    EXPECT_EQ(covered, std::set<std::string>(names.begin(), names.end()));
}

TEST_F(DispatcherTest, ByteRowsWithUnreadableFieldsCallNothing) {
    // The first ChangeCloth_hand row fails on its slot, "hand", and the second has readable
    // fields, so its error comes from the record alone. The remaining rows are one field short.
    const std::vector<ByteCase> cases = {
        {"ResetRole", "r1", CommandBytes{}, false, {}},
        {"CreateRole", "r1#Role", CommandBytes{}, false, {}},
        {"ChangeCloth_hand", "r1#hand#fan#a", CommandBytes{}, false, {}},
        {"ChangeCloth_hand", "r1#216#fan#a", CommandBytes{0x0a, 0x05, 'r'}, false, {}},  // truncated record
        {"EmojiCreate", "r1#happy", CommandBytes{}, false, {}},
    };
    for (const ByteCase& c : cases) {
        calls.clear();
        const int errors = CountLog(engine::LogType::Error);
        EXPECT_FALSE(NativeDispatcher::CallUnity(c.name, c.params, c.data)) << c.name;
        EXPECT_TRUE(calls.empty()) << c.name;
        EXPECT_EQ(CountLog(engine::LogType::Error), errors + 1) << c.name << " " << c.params;
    }
}

TEST_F(DispatcherTest, ValueFormAnswersWithoutAKey) {
    // A role that exists is answered with one byte holding 1. One that does not exist gives no
    // value at all, as the last check shows, not a byte holding 0.
    EXPECT_EQ(NativeDispatcher::CallUnityGetValue("FindRoleWithID", "r1"), CommandBytes{1});
    EXPECT_EQ(NativeDispatcher::CallUnityGetValue("GetAnimationClipData", "r1#smile"), (CommandBytes{7, 8}));
    // DeleteRole is a text command only, so the value form returns nothing and, as the next check
    // shows, does not run it.
    EXPECT_EQ(NativeDispatcher::CallUnityGetValue("DeleteRole", "r1"), std::nullopt);
    EXPECT_EQ(calls, (std::vector<std::string>{"HasRole(r1)", "GetAnimationClipData(r1|smile)"}));
    EXPECT_EQ(lastNumber, 20000);  // no key was drawn

    // services() hands out the live set by reference, so replacing one slot takes effect on the
    // next command and leaves the other recorders in place.
    auto& roles = NativeDispatcher::services().roles;
    roles.HasRole = [](const std::string& id) { return id == "known"; };
    EXPECT_EQ(NativeDispatcher::CallUnityGetValue("FindRoleWithID", "unknown"), std::nullopt);
}

TEST_F(DispatcherTest, OperationsNotBuiltAreLoggedAndLeaveTheKeyPending) {
    // Takes out the recorders, leaving each slot empty. An empty slot leads to a warning and a
    // harmless default, false or no value, and is not counted as an error.
    NativeDispatcher::SetServices({});
    NativeDispatcher::CallUnity("DeleteRole", "r1");
    EXPECT_TRUE(LogContains(engine::LogType::Warning, "DeleteRole: the role registry is not part of this build"));
    EXPECT_TRUE(stage::CallBackManager::instance().isPending(LastKey("DeleteRole")));
    EXPECT_FALSE(NativeDispatcher::CallUnity("CreateRole", "r1#Role#female", CommandBytes{}));
    EXPECT_EQ(NativeDispatcher::CallUnityGetValue("FindRoleWithID", "r1"), std::nullopt);
    EXPECT_EQ(CountLog(engine::LogType::Error), 0);
}

// nullopt stands for text that must be refused.
struct NumberCase {
    const char* text;
    std::optional<float> value;
};

// The number of fields is always one more than the number of separators. Empty text therefore
// gives one empty field, which is why DeleteRole with no parameters is called with an empty id.
TEST(CommandFieldsTest, SplittingKeepsEveryEmptyField) {
    EXPECT_EQ(stage::SplitFields(""), std::vector<std::string>{""});
    EXPECT_EQ(stage::SplitFields("a##b#"), (std::vector<std::string>{"a", "", "b", ""}));
    EXPECT_EQ(stage::SplitFields("#"), (std::vector<std::string>{"", ""}));
}

TEST(CommandFieldsTest, NumbersFollowTheFixedCulture) {
    // Surrounding blanks, a leading sign, an exponent and commas between digits are accepted. A
    // comma in front, a blank inside, an unfinished exponent and hexadecimal are refused.
    const NumberCase floats[] = {
        {"0.5", 0.5f},   {" -2.25\t", -2.25f}, {"+3", 3.f},      {"1,000.5", 1000.5f}, {"1e3", 1000.f},
        {".5", 0.5f},    {"5.", 5.f},          {"1e", std::nullopt}, {"", std::nullopt}, {"0x10", std::nullopt},
        {",5", std::nullopt}, {"1 2", std::nullopt}, {"- 1", std::nullopt},
    };
    for (const auto& c : floats) EXPECT_EQ(stage::ParseCommandFloat(c.text), c.value) << c.text;
    // A float that is too large becomes infinity and is not refused, unlike an integer out of
    // range.
    EXPECT_TRUE(std::isinf(*stage::ParseCommandFloat("1e39")));
    // NaN is not equal to itself, so it cannot be a row in the table above.
    EXPECT_TRUE(std::isnan(*stage::ParseCommandFloat("NaN")));

    struct IntCase {
        const char* text;
        std::optional<std::int32_t> value;
    };
    // Integers are stricter than floats: "1,000" and "1.0" are both refused. The lowest value is
    // written as a subtraction because the literal 2147483648 does not fit a 32-bit int before the
    // minus sign is applied.
    const IntCase ints[] = {
        {"42", 42},           {" -7 ", -7},          {"+8", 8},
        {"2147483647", 2147483647}, {"-2147483648", -2147483647 - 1}, {"2147483648", std::nullopt},
        {"1.0", std::nullopt}, {"", std::nullopt},   {"1,000", std::nullopt},
    };
    for (const auto& c : ints) EXPECT_EQ(stage::ParseCommandInt(c.text), c.value) << c.text;
}

}  // namespace
