#include "devtools/scenes/dev_console_scene.h"

#include <string>
#include <utility>
#include <vector>

#include "content/init_native_interaction.h"
#include "core/main_scene.h"
#include "devtools/console/command_board.h"
#include "devtools/console/test_interface.h"
#include "devtools/panels/emoji_test_panel.h"
#include "devtools/panels/role_test_panel.h"
#if DEVTOOLS_HAS_MAKEUP_MIRROR
#include "devtools/panels/makeup_mirror_editor.h"
#endif
#include "devtools/scenes/ui_kit.h"
#include "core/number_text.h"
#include "engine/anim/animation_events.h"
#include "engine/core/debug.h"
#include "engine/core/game_object.h"
#include "engine/core/transform.h"
#include "engine/gfx/renderer.h"
#include "engine/ui/canvas.h"
#include "engine/ui/layout.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/text.h"
#include "engine/ui/widgets.h"
#include "stage/scenes/scenes_manager.h"

namespace stage {

namespace {

using devui::AddButton;
using devui::AddField;
using devui::AddText;
using devui::AddToggle;
using devui::Node;

constexpr float kRow = 62;     // button pitch
constexpr float kButtonH = 56;

struct Named {
    const char* name;
    const char* label;
};

// The cloth buttons, top to bottom (the panel gives each its slot).
const Named kClothButtons[] = {
    {"ChangeHairButton", "头发"},         {"ChangeUpClothButton", "上身"},    {"ChangeDressButton", "连衣裙"},
    {"ChangeDownClothButton", "下身"},    {"ChangeSocksButton", "袜子"},      {"ChangeShoesButton", "鞋子"},
    {"ChangeHatButton", "帽子"},          {"ChangeHeadWearButton", "头饰"},   {"ChangeEarLobeButton", "耳环"},
    {"ChangeFaceMaskButton", "面部"},     {"ChangeNcekButton", "颈部"},       {"ChangeGlovesButton", "手套"},
    {"ChangeLeftWristButton", "左手腕"},  {"ChangeRightWristButton", "右手腕"}, {"ChangeLeftPalmButton", "左手心"},
    {"ChangeRightPalmButton", "右手心"},  {"ChangeBackButton", "背后装饰"},
};

const Named kListButtons[] = {
    {"PlayHandAnimButton", "手部姿势"},   {"PlayBodyAnimButton", "身体动画"}, {"PlayCarmeraAnimButton", "相机动画"},
    {"Change2DScenesButton", "2D场景"},   {"Change3DScenesButton", "3D场景"}, {"ChengeHightLightButton", "涟漪"},
    {"EmojiListButton", "表情包"},
};

const Named kMakeUpConfigButtons[] = {
    {"SetEyebrowConfigButton", "眉毛"},      {"SetEyeLashesConfigButton", "睫毛"},
    {"SetEyelineConfigButton", "眼线"},      {"SetEyeMakeupeConfigButton", "眼影"},
    {"SetEyeLidConfigButton", "眼皮"},       {"SetPupilMaskConfigButton", "瞳孔"},
    {"SetWhitesLightConfigButton", "眼白"},  {"SetPupilCorneaSizeConfigButton", "瞳孔大小"},
    {"SetBlushConfigButton", "腮红"},        {"SetFaceLineConfigButton", "脸线"},
    {"SetLipGlossConfigButton", "唇彩"},     {"SetFlashPointConfigButton", "闪点"},
    {"SetSkinConfigButton", "皮肤"},         {"SetHairConfigButton", "头发颜色"},
};

// Found by the panel and given no action.
const Named kIdleButtons[] = {
    {"SetEyebrowButton", "眉"},     {"SetEyeLashesButton", "睫"}, {"SetEyelineButton", "线"},
    {"SetEyeMakeupeButton", "影"},  {"SetBlushButton", "腮"},     {"SetFaceLineButton", "脸"},
    {"SetLipGlossButton", "唇"},    {"RefreshTextrueButton", "刷新"},
};

void BuildCreationPanel(engine::Transform* panel) {
    // The left half of the top: the command board sits to its right.
    auto* create = Node(panel, "CreatRolePanel", {20, 20, 500, 180});
    AddButton(create, "CreatFemaleButton", "创建角色", {0, 0, 240, 56});
    AddToggle(create, "SetExportRoleConfigToggle", "模板配置", {256, 0, 244, 56});
    AddToggle(create, "SetUseRoleConfigToggle", "使用配置", {0, 62, 240, 56});
    AddText(create, "RoleConfigTipText", "", {256, 62, 244, 56});
    AddField(create, "RoleConfigInputField", "角色配置", {0, 124, 500, 56});
}

void BuildClothPanel(engine::Transform* panel) {
    auto* cloth = Node(panel, "Panels", {20, 200, 170, kRow * 17});
    float y = 0;
    for (const Named& b : kClothButtons) {
        AddButton(cloth, b.name, b.label, {0, y, 170, kButtonH});
        y += kRow;
    }
}

// The list buttons, the list's header and its items (a grid the panel's
// queue fills), and the item template (a button with a text, kept off).
void BuildListPanel(engine::Transform* panel) {
    auto* test = Node(panel, "TestPanel", {560, 200, 500, 1060});
    float y = 0;
    for (const Named& b : kListButtons) {
        AddButton(test, b.name, b.label, {330, y, 170, kButtonH});
        y += kRow;
    }
    AddText(test, "ItemTopText", "", {0, 0, 320, 50});
    // Two columns: the 32 highlights fit above the lower panel.
    auto* items = Node(test, "ItemsPanel", {0, 56, 320, 1000});
    auto* grid = items->gameObject()->AddComponent<engine::GridLayoutGroup>();
    grid->cellSize = {157, 40};
    grid->spacing = {6, 6};
    grid->constraint = engine::GridConstraint::FixedColumnCount;
    grid->constraintCount = 2;
    auto* templ = AddButton(test, "ItemPrefab", "", {0, 0, 157, 40});
    if (auto* label = templ->GetComponentInChildren<engine::Text>()) label->setFontSize(17);
    templ->gameObject()->SetActive(false);
}

void BuildOtherPanel(engine::Transform* panel) {
    auto* other = Node(panel, "OtherPanel", {20, 1280, 1040, 620});
    // The makeup record: its field, its tip and the group buttons.
    AddField(other, "MakeUpConfigInputField", "妆容配置", {0, 0, 400, 56});
    AddText(other, "MakeUpConfigTipText", "", {410, 0, 300, 56});
    int i = 0;
    for (const Named& b : kMakeUpConfigButtons) {
        AddButton(other, b.name, b.label, {static_cast<float>(i % 7) * 148, 64 + static_cast<float>(i / 7) * kRow, 140,
                                           kButtonH});
        ++i;
    }
    i = 0;
    for (const Named& b : kIdleButtons) {
        AddButton(other, b.name, b.label, {static_cast<float>(i) * 100, 192, 92, 48});
        ++i;
    }
    AddToggle(other, "MakeUpToggle", "妆容镜头", {0, 252, 250, 56});
    AddToggle(other, "MakeUpConfigToggle", "配置镜头", {262, 252, 250, 56});
    AddToggle(other, "SetFacialCaptureToggle", "面部捕捉", {524, 252, 250, 56});
    // The sticker record.
    AddField(other, "EmojiConfigInputField", "表情包配置", {0, 320, 400, 56});
    AddText(other, "EmojiConfigTipText", "", {410, 320, 630, 56});
    // The JPG sequence: sizes, the start/stop button and the recorded rectangle.
    AddField(other, "RecordJPGValueInputField", "1080#1080#1080#1080", {0, 388, 400, 56});
    auto* record = Node(other, "RecordEmojiJPGButton", {410, 388, 260, 56});
    record->gameObject()->AddComponent<engine::Button>();
    auto* caption = AddText(record, "RecordEmojiJPGText", "开始录制序列帧", {0, 0, 260, 56});
    caption->setAlignment(engine::TextAnchor::MiddleCenter);
    AddText(other, "RecordEmojiJPGRange", "", {680, 388, 108, 108}, 18);
}

// The panel's operations it does not wire itself, as stored listeners reach
// them (by name, the argument as text).
void RegisterPanelMethods() {
    engine::AnimationEventMethods::RegisterMethod(
        "StartRoleRotate", typeid(CCTestController), [](engine::Component& c, const engine::AnimationEvent& e) {
            auto* panel = dynamic_cast<CCTestController*>(&c);
            if (!panel) return false;
            const auto speed = ParseDouble(e.stringParameter);
            if (!speed) {
                engine::Debug::LogError("StartRoleRotate: \"" + e.stringParameter + "\" is not a number of degrees");
                return true;
            }
            panel->StartRoleRotate(static_cast<float>(*speed));
            return true;
        });
    engine::AnimationEventMethods::Register<CCTestController>("OverRoleRotate", &CCTestController::OverRoleRotate);
    // The live makeup mirror on the panel's role (its editor then shows).
    engine::AnimationEventMethods::RegisterMethod(
        "M_ChangeMakeUp", typeid(CCTestController), [](engine::Component& c, const engine::AnimationEvent&) {
            auto* panel = dynamic_cast<CCTestController*>(&c);
            if (!panel) return false;
            if (!panel->M_ChangeMakeUp()) engine::Debug::LogError("M_ChangeMakeUp: no role " + panel->roleID);
            return true;
        });
}

// Buttons whose stored listeners call the panel's unwired operations.
void BuildStoredListenerButtons(engine::Transform* parent, engine::GameObject* panel) {
    auto* rotate = AddButton(parent, "StartRoleRotateButton", "旋转角色", {460, 1210, 110, 56});
    rotate->persistentCalls.push_back({panel, "StartRoleRotate", "2"});
    auto* stop = AddButton(parent, "OverRoleRotateButton", "停止旋转", {580, 1210, 110, 56});
    stop->persistentCalls.push_back({panel, "OverRoleRotate", ""});
    auto* mirror = AddButton(parent, "M_ChangeMakeUpButton", "妆容镜像", {700, 1210, 140, 56});
    mirror->persistentCalls.push_back({panel, "M_ChangeMakeUp", ""});
}

}  // namespace

engine::Transform* BuildRoleTestPanelControls(engine::Transform* parent) {
    auto* root = devui::Fill(parent, "RoleTestPanel");
    // Off while the controls are made: the panel finds them when it is enabled.
    root->gameObject()->SetActive(false);
    BuildCreationPanel(root);
    BuildClothPanel(root);
    BuildListPanel(root);
    BuildOtherPanel(root);
    AddToggle(root, "SetUIActiveToggle", "显示界面", {200, 1210, 250, 56}, true);
    // The panel to come sits on `root`: the stored listeners name it.
    RegisterPanelMethods();
    BuildStoredListenerButtons(root, root->gameObject());
    return root;
}

engine::GameObject* BuildRoleTestPanel(engine::Transform* parent) {
    auto* root = BuildRoleTestPanelControls(parent);
    auto* panel = root->gameObject()->AddComponent<CCTestController>();
    panel->defaultRoleConfigPath = "Female_configuration";
    root->gameObject()->SetActive(true);
    return root->gameObject();
}

engine::GameObject* BuildEmojiTestPanel(engine::Transform* parent) {
    // A sibling of the role panel, not a child: each panel finds its
    // "ItemPrefab" and "ItemsPanel" under its own transform.
    // Between the cloth buttons and the role panel's list.
    auto* root = Node(parent, "EmojiTestPanel", {200, 200, 350, 920});
    root->gameObject()->SetActive(false);
    AddField(root, "InputFieldName", "表情包配置", {0, 0, 350, 56});
    AddButton(root, "EmojiCreat", "表情包", {0, 62, 170, 56});
    AddText(root, "warn", "", {0, 124, 350, 44}, 20);
    auto* items = Node(root, "ItemsPanel", {0, 176, 350, 740});
    auto* grid = items->gameObject()->AddComponent<engine::GridLayoutGroup>();
    grid->cellSize = {171, 40};
    grid->spacing = {8, 6};
    grid->constraint = engine::GridConstraint::FixedColumnCount;
    grid->constraintCount = 2;
    auto* templ = AddButton(root, "ItemPrefab", "", {0, 0, 171, 40});
    templ->gameObject()->SetActive(false);
    root->gameObject()->AddComponent<EmojiTestController>();
    root->gameObject()->SetActive(true);
    return root->gameObject();
}

void BuildDevConsoleScene() {
    BuildDevConsoleWith([](engine::Transform* root) {
        engine::GameObject* panel = BuildRoleTestPanel(root);
        BuildEmojiTestPanel(root);
        return panel;
    });
}

void BuildDevConsoleWith(const std::function<engine::GameObject*(engine::Transform*)>& buildPanel) {
    // The main scene, with the backdrops' manager on "QMBControl" beside the
    // console instead of on an object of its own.
    MainScene::BuildReplacing({{"ScenesManager", [] {
                                    engine::GameObject* control = engine::GameObject::Find("QMBControl");
                                    if (!control) control = engine::GameObject::Create("QMBControl");
                                    control->AddComponent<TestInterface>();
                                    ScenesManager::BuildOn(control);
                                }}});
    if (InitNativeInteraction* dispatcher = InitNativeInteraction::Instance()) dispatcher->IsTest = true;
    else engine::Debug::LogError("DevConsole: no InitNativeInteraction in the scene");

    auto* canvas = devui::AddCanvas("DevConsoleCanvas", 20);
    engine::Transform* root = canvas->transform();
    buildPanel(root);

    engine::GameObject* control = engine::GameObject::Find("QMBControl");
    auto* console = control ? control->GetComponent<TestInterface>() : nullptr;
    if (!console) {
        engine::Debug::LogError("DevConsole: no TestInterface on \"QMBControl\"");
        return;
    }
    // The console's nose-width slider and the object its highlight button shows.
    console->slider = devui::AddSlider(root, "Slider", {200, 1140, 480, 48}, 0, 1);
    auto* shown = engine::GameObject::Create("go");
    shown->AddComponent<engine::SkinnedMeshRenderer>()->setEnabled(false);
    shown->SetActive(false);
    console->go = shown;
    // The immediate-mode board over the console's operations.
    control->AddComponent<CommandBoard>();
#if DEVTOOLS_HAS_MAKEUP_MIRROR
    // The mirror's editor, shown while a mirror is enabled.
    control->AddComponent<MakeupMirrorEditor>();
#endif
}

}  // namespace stage
