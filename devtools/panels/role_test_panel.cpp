/*
 * Binds the role test panel's controls to the calls in TestInterface::targets(). Each enable runs
 * Init, which attaches handlers by object name and brings up the creation panel; creating a role
 * sets roleID and swaps in the test panels. List buttons read a content folder and pass its file
 * names, with an action, to the shared list, which makes the clickable items. Makeup buttons read
 * a record file and push its fields through a table of setters. Handlers read roleID when they
 * run, so those that pass it follow a creation. A target may be unset, so it is tested before it
 * is called.
 */
#include "devtools/panels/role_test_panel.h"

#include <charconv>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "content/asset_path_utility.h"
#include "content/init_native_interaction.h"
#include "core/app_const.h"
#include "core/callback_manager.h"
#include "core/files/config_manager.h"
#include "core/utility_tools.h"
#include "devtools/console/test_interface.h"
#include "devtools/panels/makeup_mirror.h"
#include "records/custom_color.pb.h"
#include "records/protobuf_helper.h"
#include "engine/core/application.h"
#include "engine/core/debug.h"
#include "engine/core/game_object.h"
#include "engine/core/transform.h"
#include "engine/ui/event_system.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/text.h"

namespace stage {

namespace fs = std::filesystem;

namespace {

// Switched as a group by ShowTestPanels: hidden by Init, shown after a creation.
const char* const kTestPanels[] = {"Panels", "TestPanel", "SetUIActiveToggle", "OtherPanel"};

// Cuts at every separator and keeps empty pieces, so the piece count is always the separator count
// plus one: "720#360" gives {"720", "360"}, "720#" gives {"720", ""} and an empty string gives one
// empty piece. Callers rely on this to tell a missing field from an empty one.
std::vector<std::string> Split(const std::string& s, char sep) {
    std::vector<std::string> out;
    std::string::size_type from = 0;
    for (;;) {
        const auto at = s.find(sep, from);
        out.push_back(s.substr(from, at == std::string::npos ? std::string::npos : at - from));
        if (at == std::string::npos) return out;
        from = at + 1;
    }
}

// Accepts the text only if the whole of it is one decimal int. from_chars stops at the first
// character it can't use, so the end test is what turns down "12a"; a leading space or plus sign,
// an empty text and a value too large for int give nothing as well. "-5" reads as -5.
std::optional<int> ReadInt(const std::string& s) {
    int v = 0;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (ec != std::errc{} || end != s.data() + s.size() || s.empty()) return std::nullopt;
    return v;
}

// One row of the clothing table. The label becomes the heading above the list, and the type picks
// both the folder to list and the slot passed to ChangeCloth.
struct ClothButton {
    const char* button;
    const char* label;
    avatar::ClothType type;
};

// Init wires one button per row, so a new clothing kind needs a row here and a button of that name
// under the panel. The button names must match the scene objects letter for letter, odd spellings
// included.
const ClothButton kClothButtons[] = {
    {"ChangeHairButton", "头发", avatar::ClothType::Hair},
    {"ChangeUpClothButton", "上身", avatar::ClothType::UpCloth},
    {"ChangeDressButton", "连衣裙", avatar::ClothType::Dress},
    {"ChangeDownClothButton", "下身", avatar::ClothType::DownCloth},
    {"ChangeSocksButton", "袜子", avatar::ClothType::Socks},
    {"ChangeShoesButton", "鞋子", avatar::ClothType::Shoes},
    {"ChangeHatButton", "帽子", avatar::ClothType::Hat},
    {"ChangeHeadWearButton", "头饰", avatar::ClothType::OrnHead},
    {"ChangeEarLobeButton", "耳环", avatar::ClothType::OrnEar},
    {"ChangeFaceMaskButton", "面部", avatar::ClothType::OrnMianJu},
    {"ChangeNcekButton", "颈部", avatar::ClothType::OrnBoZi},
    {"ChangeGlovesButton", "手套", avatar::ClothType::Gloves},
    {"ChangeLeftWristButton", "左手腕", avatar::ClothType::LeftShouWan},
    {"ChangeRightWristButton", "右手腕", avatar::ClothType::RightShouWan},
    {"ChangeLeftPalmButton", "左手心", avatar::ClothType::LeftShouXin},
    {"ChangeRightPalmButton", "右手心", avatar::ClothType::RightShouXin},
    {"ChangeBackButton", "背后装饰", avatar::ClothType::OrnBack},
};

using Record = Tutorial::RoleInfoPB;
using Step = std::function<void(const Record&, const std::string& id)>;

// One makeup setter fed from one record field, by the value's shape.
Step Float(const char* op, float (Record::*field)() const) {
    // op is kept as a bare pointer for as long as the step lives, so it must be a string literal,
    // as in the table below. The getter is kept as a member pointer and is called on whichever
    // record the click has read.
    return [op, field](const Record& r, const std::string& id) {
        auto& T = TestInterface::targets();
        if (T.SetMakeupFloat) T.SetMakeupFloat(op, id, (r.*field)(), "");
    };
}
Step Flag(const char* op, bool (Record::*field)() const) {
    return [op, field](const Record& r, const std::string& id) {
        auto& T = TestInterface::targets();
        if (T.SetMakeupFlag) T.SetMakeupFlag(op, id, (r.*field)(), "");
    };
}
Step Texture(const char* op, const std::string& (Record::*field)() const) {
    return [op, field](const Record& r, const std::string& id) {
        auto& T = TestInterface::targets();
        if (T.SetMakeupTexture) T.SetMakeupTexture(op, id, (r.*field)(), "");
    };
}
Step Colour(const char* op, bool (Record::*has)() const, const Tutorial::CustomColor& (Record::*field)() const) {
    return [op, has, field](const Record& r, const std::string& id) {
        auto& T = TestInterface::targets();
        // An absent colour goes on as null, which CustomColorToByte turns into a default record,
        // so the setter is still called and gets bytes in either case.
        const Tutorial::CustomColor* c = (r.*has)() ? &(r.*field)() : nullptr;
        if (T.SetMakeupColour) T.SetMakeupColour(op, id, CCTestController::CustomColorToByte(c), "");
    };
}

// Pastes the field name into both getters: STAGE_COLOUR("SetHairColor", haircolor) becomes
// Colour("SetHairColor", &Record::has_haircolor, &Record::haircolor). Only message fields have the
// has_ getter this needs in every protobuf syntax.
#define STAGE_COLOUR(op, Field) Colour(op, &Record::has_##Field, &Record::Field)

// One button and the setters that a click on it runs, first to last, on a single record.
struct MakeUpButton {
    const char* button;
    std::vector<Step> steps;
};

// Each makeup-record button and its setters, in the order they are called.
const std::vector<MakeUpButton>& MakeUpButtons() {
    // Built on the first call and kept until the program ends. WireMakeUpButtons stores references
    // to the entries in its handlers, so the vector must stay static and must not change after it
    // is built.
    static const std::vector<MakeUpButton> buttons{
        {"SetEyebrowConfigButton",
         {Float("SetEyebrowInfoAlpha", &Record::eyebrowalpha), STAGE_COLOUR("SetEyebrowInfoColor", eyebrowcolor),
          Texture("SetEyebrowInfoTexture", &Record::ebrowtexture)}},
        {"SetEyeLashesConfigButton", {Texture("SetEyeLashesInfoTexture", &Record::eyelashestexture)}},
        {"SetEyelineConfigButton",
         {Texture("SetEyelinerInfoTexture", &Record::eyelinertexture),
          Float("SetEyelinerInfoAlpha", &Record::eyelinealpha), STAGE_COLOUR("SetEyelinerInfoColor", eyelinercolor)}},
        {"SetEyeMakeupeConfigButton",
         {Texture("SetEyeMakeupInfoTexture", &Record::eyemakeupetexture),
          Float("SetEyeMakeupInfoAlpha", &Record::eyemakeupealpha),
          Flag("SetEyeMakeupInfoColorOri", &Record::isorieyemekeupcolor),
          STAGE_COLOUR("SetEyeMakeupInfoColor", eyemakeupecolor)}},
        {"SetEyeLidConfigButton",
         {Texture("SetEyeLidInfoTexture", &Record::eyelidtexture),
          Texture("SetEyeLidBumpTexture", &Record::eyelidbumptexture)}},
        {"SetPupilMaskConfigButton",
         {[](const Record& r, const std::string& id) {
              // The pupil setter takes the texture and its mask in one call, which the one-field
              // Texture helper can't express.
              auto& T = TestInterface::targets();
              if (T.SetPupilInfoTexture) T.SetPupilInfoTexture(id, r.pupiltexture(), r.pupilmasktexture(), "");
          },
          STAGE_COLOUR("SetPupilInfoColor", pupilecolor)}},
        {"SetWhitesLightConfigButton", {Float("SetWhitesLight", &Record::whiteslight)}},
        {"SetPupilCorneaSizeConfigButton",
         {Float("SetPupilSize", &Record::pupilsize), Float("SetCorneaSize", &Record::corneasize)}},
        {"SetBlushConfigButton",
         {Texture("SetBlushInfoTexture", &Record::blushtexture), Float("SetBlushInfoAlpha", &Record::blushalpha),
          STAGE_COLOUR("SetBlushInfoColor", blushcolor)}},
        {"SetFaceLineConfigButton",
         {Texture("SetFaceLineInfoTexture", &Record::facelinetexture),
          Float("SetFacelinerInfoAlpha", &Record::facelineralpha),
          STAGE_COLOUR("SetFacelinerInfoColor", facelinercolor),
          Float("SetFacelinerInfoPositionX", &Record::facelinex), Float("SetFacelinerInfoPositionY", &Record::faceliney),
          Float("SetFacelinerInfoRotation", &Record::faceliner), Float("SetFacelinerInfoSize", &Record::facelines)}},
        {"SetLipGlossConfigButton",
         {Texture("SetLipGlossInfoTexture", &Record::lipglosstexture),
          Float("SetLipGlossInfoAlpha", &Record::lipglossalpha), STAGE_COLOUR("SetLipGlossInfoColor", lipglosscolor),
          Float("SetLipGlossWettability", &Record::lipglosswettability),
          Float("SetLipGlossLacque", &Record::lipglosslacque)}},
        {"SetFlashPointConfigButton",
         {Flag("SetFlashPoint", &Record::isflashpoint), Float("SetFlashPointDensity", &Record::flashpointdensity),
          Float("SetFlashPointLight", &Record::flashpointlight), Float("SetFlashPointSize", &Record::flashpointsize)}},
        {"SetSkinConfigButton",
         {[](const Record& r, const std::string& id) {
              // The skin colour is kept as hexadecimal text.
              auto& T = TestInterface::targets();
              if (T.SetMakeupColourText) T.SetMakeupColourText("SetSkinColor", id, r.skintexture(), "");
          },
          Float("SetSkinLight", &Record::skinlight)}},
        {"SetHairConfigButton",
         {Float("SetPermStrength", &Record::permstrength), Float("SetPermFrequency", &Record::permfrequency),
          Float("SetDyeStrength", &Record::dyestrength), STAGE_COLOUR("SetDyeColor", dyecolor),
          Texture("SetDyeRegion", &Record::dyeregiontexture), Float("SetFadeOffset", &Record::fadeoffset),
          STAGE_COLOUR("SetFadeColor", fadecolor), STAGE_COLOUR("SetHairColor", haircolor)}},
    };
    return buttons;
}

#undef STAGE_COLOUR

}  // namespace

std::vector<std::uint8_t> CCTestController::CustomColorToByte(const Tutorial::CustomColor* color) {
    // No colour: a new record, all four channels 0.
    return records::ProtobufHelper::Serialize1(color ? *color : Tutorial::CustomColor{});
}

// Builds the path from the typed name, so "look1" reads <data>/Editor/look1.config. A file that
// can't be opened is reported in the panel's tip text, one that doesn't parse in the log; both
// return nothing, and the caller then applies no setter at all.
std::optional<Tutorial::RoleInfoPB> CCTestController::ReadMakeUpConfig() {
    const std::string path = engine::Application::dataPath() + "/Editor/" + makeUpConfigPath + ".config";
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        SetText("MakeUpConfigTipText", "未找到配置文件!!!");
        return std::nullopt;
    }
    // The extra parentheses around the first iterator matter: without them the line would declare
    // a function instead of a vector.
    std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    try {
        return records::ProtobufHelper::DeSerializeRoleInfoPB(bytes);
    } catch (const std::exception& e) {
        engine::Debug::LogError(Prefix() + "the makeup record " + path + " does not parse: " + e.what());
        return std::nullopt;
    }
}

// The file is read again on every click, so an edited record takes effect without re-enabling the
// panel. One click parses it once and runs all its steps on that same record, with roleID as it is
// at that moment.
void CCTestController::WireMakeUpButtons() {
    for (const auto& b : MakeUpButtons())
        OnClick(b.button, [this, &b] {
            const auto record = ReadMakeUpConfig();
            if (!record) return;
            for (const auto& step : b.steps) step(*record, roleID);
        });
}

// The flag marks the component as added, so later calls return the kept reference and never add a
// second mirror to the role. Without a role the flag stays unset and the next call tries again.
CCTestChangeMakeUp* CCTestController::M_ChangeMakeUp() {
    if (!changeMakeUpRead_) {
        auto& T = TestInterface::targets();
        auto* role = T.FindRole ? T.FindRole(roleID) : nullptr;
        if (!role) return nullptr;
        m_ChangeMakeUp = role->AddComponent<CCTestChangeMakeUp>();
        changeMakeUpRead_ = true;
    }
    return m_ChangeMakeUp.get();
}

avatar::makeup* CCTestController::M_makeup() {
    if (!makeupRead_) {
        auto& T = TestInterface::targets();
        auto* role = T.FindRole ? T.FindRole(roleID) : nullptr;
        if (!role) return nullptr;
        // The result is kept even when the role has no such component: makeupRead_ is set either
        // way, so a null answer is final for this panel. This is why the flag exists beside the
        // reference.
        m_makeup = role->GetComponent<avatar::makeup>();
        makeupRead_ = true;
    }
    return m_makeup.get();
}

// The creation panel and the test panels are opposites: exactly one side is meant to be visible. A
// panel that isn't found is skipped without a message.
void CCTestController::ShowTestPanels(bool created) {
    if (auto* p = Find("CreatRolePanel")) p->SetActive(!created);
    for (const char* name : kTestPanels)
        if (auto* p = Find(name)) p->SetActive(created);
}

void CCTestController::OnEnable() {
    Init();
    roleConfigPath = defaultRoleConfigPath;
    // Written without notifying, because roleConfigPath already holds this value and the edit
    // handler wired by Init has nothing to add. A name typed before the panel was disabled is
    // replaced by the default here.
    if (auto* f = FindComponent<engine::InputField>("RoleConfigInputField")) f->SetTextWithoutNotify(roleConfigPath);
}

// T is itself a reference, so the handlers that capture it by reference are bound to the object
// behind targets(), not to a local of Init. They test the function on each run, so a target set
// after the wiring is still used.
void CCTestController::Init() {
    auto& T = TestInterface::targets();
    OnClick("CreatFemaleButton", [this] { OnCreatFemaleButtonClick(); });
    OnToggle("SetExportRoleConfigToggle", [this](bool on) { isExportRoleConfig = on; });
    OnToggle("SetUseRoleConfigToggle", [this](bool on) { useConfigCreat = on; });
    OnEdit("RoleConfigInputField", [this](const std::string& t) { roleConfigPath = t; });
    OnEdit("MakeUpConfigInputField", [this](const std::string& t) { makeUpConfigPath = t; });
    OnEdit("RecordJPGValueInputField", [this](const std::string& t) { ChangeRecordEmojiJPGRange(t); });
    OnClick("RecordEmojiJPGButton", [this] {
        if (jpgRecording_)
            StopRecordEmojiJPG();
        else
            StartRecordEmojiJPG();
    });
    OnToggle("SetFacialCaptureToggle", [this, &T](bool on) {
        if (T.ToggleAni) T.ToggleAni(on, true, roleID, "");
    });
    // Both toggles share one handler: switching either on sends 0 to PlayPosCamersAnim, switching
    // it off sends 11.
    for (const char* toggle : {"MakeUpToggle", "MakeUpConfigToggle"})
        OnToggle(toggle, [this, &T](bool on) {
            if (T.PlayPosCamersAnim) T.PlayPosCamersAnim(roleID, on ? 0 : 11, "false", "");
        });

    // The row is captured by value; its strings are literals, so the copied pointers stay good.
    for (const auto& c : kClothButtons)
        OnClick(c.button, [this, c] { CCTestChangeClothOnclick(c.label, c.type); });

    // Hand and body clips share one folder and are told apart by "hand" in the file name. The
    // match is case-sensitive, so "wave_hand" is listed here while "Wave_Hand" lands in the body
    // list. A missing folder skips the filter and reaches the list as nothing, which logs it.
    OnClick("PlayHandAnimButton", [this, &T] {
        SetText("ItemTopText", "手部姿势列表");
        auto names = GetAssetFileName("Animations/Unity");
        if (names) std::erase_if(*names, [](const std::string& n) { return n.find("hand") == std::string::npos; });
        CCTestButtonClick(names, [this, &T](const std::string& n) {
            // Only the add call names the clip, so it has to come before the play call.
            if (T.AddUnityHandAnimation) T.AddUnityHandAnimation(roleID, n, "AnyState", "");
            if (T.OnPlayUnityHandAnimation) T.OnPlayUnityHandAnimation(roleID, "", "");
        });
    });
    OnClick("PlayBodyAnimButton", [this, &T] {
        SetText("ItemTopText", "Unity动画列表");
        auto names = GetAssetFileName("Animations/Unity");
        // The exact complement of the hand filter, so each clip in the folder appears in one of
        // the two lists and in no more than one.
        if (names) std::erase_if(*names, [](const std::string& n) { return n.find("hand") != std::string::npos; });
        CCTestButtonClick(names, [this, &T](const std::string& n) {
            if (T.AddUnityAnimation) T.AddUnityAnimation(roleID, n, "AnyState", "");
            if (T.OnPlayUnityAnimation) T.OnPlayUnityAnimation(roleID, "", "");
        });
    });
    OnClick("PlayCarmeraAnimButton", [this, &T] {
        SetText("ItemTopText", "相机动画列表");
        CCTestButtonClick(GetAssetFileName("Animations/Camera"), [&T](const std::string& n) {
            if (T.SetCameraAni) T.SetCameraAni(n, "");
            if (T.OnPlayAni) T.OnPlayAni(n, 5.0f, "");
        });
    });
    OnClick("Change2DScenesButton", [this, &T] {
        SetText("ItemTopText", "2D场景列表");
        CCTestButtonClick(GetAssetFileName("Texture/scenes_2D"), [this, &T](const std::string& n) {
            if (T.SwitchScene2D) T.SwitchScene2D(roleID, "Texture/scenes_2D", n, "");
        });
    });
    OnClick("Change3DScenesButton", [this, &T] {
        SetText("ItemTopText", "3D场景列表");
        CCTestButtonClick(GetAssetFileName("Texture/scenes_3D"), [this, &T](const std::string& n) {
            if (T.SwitchScene3D) T.SwitchScene3D(roleID, "Texture/scenes_3D", n, "");
        });
    });
    // The items here are the numbers "0" to "31", made in code rather than read from a folder.
    OnClick("ChengeHightLightButton", [this, &T] {
        if (T.PlayPosCamersAnim) T.PlayPosCamersAnim(roleID, 3, "true", "");
        SetText("ItemTopText", "涟漪选择");
        std::vector<std::string> names;
        for (int i = 0; i < 32; ++i) names.push_back(std::to_string(i));
        // Highlights act on role "1" whatever the panel's role is.
        CCTestButtonClick(names, [&T](const std::string& n) {
            // stoi can't throw here, since n is one of the numerals built above.
            if (T.SetMakeupFloat) T.SetMakeupFloat("SetRegion", "1", static_cast<float>(std::stoi(n)), "");
        });
    });

    OnClick("EmojiListButton", [this, &T] {
        SetText("ItemTopText", "表情包列表");
        // "播放" first, then the stickers, all filed under this button.
        CCTestButtonClick(std::vector<std::string>{"播放"}, [&T](const std::string&) {
            if (T.EmojiPlay) T.EmojiPlay();
        });
        // Adds to the list begun just above. Items are made later by the queue, so at this point
        // no entry exists for the button and the second call queues its names too. On a later
        // click the entry exists, and both calls merely show the same items again.
        CCTestButtonClick(GetAssetFileName("Emoji"), [this, &T](const std::string& n) {
            // The default applies until the config field has been edited. The file is opened on
            // each sticker click, so its current content is what gets sent.
            if (emojiConfigPath.empty()) emojiConfigPath = engine::Application::dataPath() + "/Editor/EmojiInfo1.config";
            std::ifstream in(emojiConfigPath, std::ios::binary);
            if (!in) {
                SetText("EmojiConfigTipText", "未找到配置文件!!!");
                return;
            }
            std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            if (T.EmojiCreate) T.EmojiCreate(roleID, "", n, bytes);
        });
    });
    // Runs on each change of the text. Typing "Emoji2" ends with <data>/Editor/Emoji2.config, and
    // clearing the field goes back to EmojiInfo1.config.
    OnEdit("EmojiConfigInputField", [this](const std::string& text) {
        emojiConfigEditorPath = text;
        const std::string editor = engine::Application::dataPath() + "/Editor/";
        if (text.empty()) {
            emojiConfigPath = editor + "EmojiInfo1.config";
            SetText("EmojiConfigTipText", "配置文件请放在Editor文件夹下");
            return;
        }
        // The path is kept even if no such file exists yet; a sticker click checks again when it
        // opens the file.
        emojiConfigPath = editor + text + ".config";
        if (!fs::exists(emojiConfigPath)) {
            SetText("EmojiConfigTipText", "未找到配置文件!!!");
            engine::Debug::Log("错误文件路径：" + emojiConfigPath);
        }
    });

    WireMakeUpButtons();
    // Every enable starts at the creation step again, even if a role was created before the panel
    // was disabled.
    ShowTestPanels(false);
}

// The export toggle wins over the named record, and the default creation runs only with both off.
// Each failed check returns before ShowTestPanels, so the creation panel stays up for another try.
void CCTestController::OnCreatFemaleButtonClick() {
    const std::string editor = engine::Application::dataPath() + "/Editor/";
    if (isExportRoleConfig) {
        const std::string record = "templete24600";
        if (!fs::exists(editor + record + ".config")) {
            engine::Debug::LogError("未找到配置：" + editor + record + ".config");
            return;
        }
        CreateFromRecord(record, "FemaleRoleConfig");
    } else if (useConfigCreat) {
        // The file is checked here because CreateFromRecord does no check of its own.
        if (!fs::exists(editor + roleConfigPath + ".config")) {
            SetText("RoleConfigTipText", "未找到配置文件!!!");
            return;
        }
        CreateFromRecord(roleConfigPath, "femaleRole");
    } else if (!CreateDefaultRole()) {
        return;
    }
    ShowTestPanels(true);
}

// The 2D panel overrides this step. A false result tells the click handler to leave the creation
// panel showing.
bool CCTestController::CreateDefaultRole() {
    const std::string record = "Female_configuration";
    const std::string path = engine::Application::dataPath() + "/Editor/" + record + ".config";
    if (!fs::exists(path)) {
        engine::Debug::LogError("未找到配置：" + path);
        return false;
    }
    CreateFromRecord(record, "femaleRole");
    return true;
}

// Sets roleID to "1" whichever record is used; the handlers wired earlier see it because they read
// the member when they run. The record name selects the data, while the bundle name goes to the
// target unchanged.
void CCTestController::CreateFromRecord(const std::string& record, const std::string& bundle) {
    auto& T = TestInterface::targets();
    roleID = "1";
    const std::string key = CallBackManager::instance().addMethod("CreateRole", 1);
    const auto bytes = ConfigManager::ReadConfig("1", record);
    if (T.CreateRole)
        T.CreateRole("1", "model", bundle, bytes, key);
    else
        engine::Debug::LogWarning("CCTestController: no target for CreateRole");
}

// A type without a folder leaves names empty, which ShowList reports unless the button's list was
// already built. The item's handler keeps the type but looks up roleID and the target when it is
// clicked.
void CCTestController::CCTestChangeClothOnclick(const std::string& typeName, avatar::ClothType type) {
    SetText("ItemTopText", typeName);
    const auto folder = AssetPathUtiity::GetAssetPath_Cloth(type);
    std::optional<std::vector<std::string>> names;
    if (folder) names = GetAssetFileName(*folder);
    CCTestButtonClick(names, [this, type](const std::string& n) {
        auto& T = TestInterface::targets();
        if (T.ChangeCloth) T.ChangeCloth(roleID, type, n, "", "");
    });
}

std::optional<std::vector<std::string>> CCTestController::GetAssetFileName(const std::string& path) {
    return ListFolder(path, true);
}

void CCTestController::CCTestButtonClick(const std::optional<std::vector<std::string>>& names, NameAction action) {
    ShowList(names, std::move(action));
}

// The text holds four integers split by '#': the first two go to the target as they are, the last
// two become the width and height of a rectangle at the origin. "1080#1080#720#360" passes 1080,
// 1080 and the rectangle {0, 0, 720, 360}. An empty or missing input field uses the default above.
void CCTestController::StartRecordEmojiJPG() {
    std::string text = "1080#1080#1080#1080";
    if (auto* f = FindComponent<engine::InputField>("RecordJPGValueInputField"); f && !f->text().empty())
        text = f->text();
    const auto fields = Split(text, '#');
    // Fields after the fourth are ignored here, whereas ChangeRecordEmojiJPGRange wants exactly
    // four.
    if (fields.size() < 4) {
        engine::Debug::LogError("CCTestController: JPG sizes need four integers, got \"" + text + "\"");
        return;
    }
    int v[4];
    // All four must parse before anything starts, so a bad text leaves the target uncalled and the
    // button still in its start state.
    for (int i = 0; i < 4; ++i) {
        const auto n = ReadInt(fields[i]);
        if (!n) {
            engine::Debug::LogError("CCTestController: JPG sizes need four integers, got \"" + text + "\"");
            return;
        }
        v[i] = *n;
    }
    auto& T = TestInterface::targets();
    if (T.StartRecordJPG)
        T.StartRecordJPG(v[0], v[1], engine::Rect{0, 0, float(v[2]), float(v[3])}, 0, "");
    SetText("RecordEmojiJPGText", "停止录制序列帧");
    // From here the same button stops the recording, as its handler chooses by this flag.
    jpgRecording_ = true;
}

void CCTestController::StopRecordEmojiJPG() {
    auto& T = TestInterface::targets();
    if (T.StopRecordJPG) T.StopRecordJPG("");
    SetText("RecordEmojiJPGText", "开始录制序列帧");
    jpgRecording_ = false;
}

// Runs on every keystroke, so half-typed text is normal and is ignored without a log. With
// "1080#1080#720#" the fourth field is still empty and the frame keeps its size; adding "3"
// resizes it to 720 by 3, and going on to "360" makes it 720 by 360.
void CCTestController::ChangeRecordEmojiJPGRange(const std::string& parameters) {
    const auto fields = Split(parameters, '#');
    if (fields.size() != 4 || fields[2].empty() || fields[3].empty()) return;
    // Only the last two fields set the preview size; the first two aren't read here.
    const auto w = ReadInt(fields[2]), h = ReadInt(fields[3]);
    if (!w || !h) return;
    if (auto* go = Find("RecordEmojiJPGRange"))
        if (auto* rt = go->GetComponent<engine::RectTransform>()) rt->setSizeDelta({float(*w), float(*h)});
}

// The role is looked up anew each frame, so a role replaced under the same id is turned too. While
// none is found the rotate flag stays set, and turning begins once one appears.
void CCTestController::Update() {
    if (!isRoleRotate) return;
    auto& T = TestInterface::targets();
    auto* role = T.FindRole ? T.FindRole(roleID) : nullptr;
    if (!role) return;
    // Degrees per frame, unscaled: the turn rate follows the frame rate.
    role->transform()->Rotate(engine::Vector3{0, roleRotateSpeed, 0}, engine::Space::Self);
}

}  // namespace stage
