#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "content/init_native_interaction.h"
#include "core/main_scene.h"
#include "core/utility_tools.h"
#include "devtools/console/test_interface.h"
#include "devtools/panels/role_test_panel.h"
#include "devtools/scenes/development_scenes.h"
#include "engine/core/game_object.h"
#include "engine/core/scene.h"
#include "engine/core/transform.h"
#include "engine/gfx/renderer.h"
#include "host/app/stage_app.h"
#include "stage/scenes/scenes_manager.h"
#include "tests/bridge/recording_host.h"
#include "tests/core/stage_fixture.h"

namespace {

using stage::MainScene;

class DevConsoleSceneTest : public stage_test::StageFixture {
protected:
    void SetUp() override {
        StageFixture::SetUp();
        WritePackageFile("Config.xml", SettingsXml(DefaultConfig()));
        WritePackageFile("Launch.xml", SettingsXml({{"HotFixMode", "0"}, {"HFDllUrl", "http://hf/"}}));
        host_ = stage_test::InstallRecordingHost();
    }
    void TearDown() override {
        MainScene::SetStartScene("");
        StageFixture::TearDown();
    }
    void Start(const std::string& scene) {
        stage::StartStage({.graphics = false, .startScene = scene});
        host_ = stage_test::InstallRecordingHost();
    }
    static std::vector<std::string> RootNames(engine::Scene* scene) {
        std::vector<std::string> names;
        for (engine::GameObject* go : scene->GetRootGameObjects())
            if (go->alive()) names.push_back(go->name());
        return names;
    }
    std::shared_ptr<stage_test::HostRecord> host_;
};

// The development scenes come first, in the table's order (the named order,
// less those not built), then the app's own scenes.
TEST_F(DevConsoleSceneTest, DevelopmentScenesHeadTheBuildList) {
    const std::vector<std::string> order = {"ModelView", "DevConsole", "FaceData", "ConfigPrint", "DevConsole2D"};
    std::vector<std::string> expected;
    for (const auto& d : stage::DevelopmentScenes()) expected.push_back(d.name);
    ASSERT_FALSE(expected.empty());
    // The table keeps the named order.
    std::size_t at = 0;
    for (const std::string& name : expected) {
        auto it = std::find(order.begin() + static_cast<long>(at), order.end(), name);
        ASSERT_NE(it, order.end()) << name << " out of order or unknown";
        at = static_cast<std::size_t>(it - order.begin()) + 1;
    }
    Start("");
    EXPECT_EQ(MainScene::DevelopmentSceneNames(), expected);
    for (std::size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(expected[i]);
        EXPECT_TRUE(engine::SceneManager::HasScene(expected[i]));
    }
    EXPECT_EQ(engine::SceneManager::GetActiveScene()->name(), MainScene::kLaunchScene);
    EXPECT_EQ(engine::SceneManager::GetActiveScene()->buildIndex(), static_cast<int>(expected.size()))
        << "\"Launch\" follows the development scenes";
    engine::Player::RunFrames(2);
    EXPECT_EQ(engine::SceneManager::GetActiveScene()->name(), MainScene::kMainScene) << "no start scene: \"Main\"";
    EXPECT_EQ(engine::GameObject::FindObjectOfType<stage::TestInterface>(), nullptr);
}

TEST_F(DevConsoleSceneTest, DevConsoleIsTheMainSceneWithTheConsoleAndTheRolePanel) {
    Start("DevConsole");
    engine::Player::RunFrames(2);
    engine::Scene* scene = engine::SceneManager::GetActiveScene();
    ASSERT_EQ(scene->name(), "DevConsole");
    const auto roots = RootNames(scene);
    // Every main-scene object but the backdrops' own object, then the canvas.
    for (const std::string& name : MainScene::ObjectNames()) {
        if (name == "ScenesManager" || name == "GameStart_Digital" || name == "InitNativeInteraction") continue;
        EXPECT_NE(std::find(roots.begin(), roots.end(), name), roots.end()) << name;
    }
    EXPECT_EQ(std::find(roots.begin(), roots.end(), "ScenesManager"), roots.end());
    EXPECT_NE(std::find(roots.begin(), roots.end(), "DevConsoleCanvas"), roots.end());

    auto* dispatcher = stage::InitNativeInteraction::Instance();
    ASSERT_NE(dispatcher, nullptr);
    EXPECT_TRUE(dispatcher->IsTest);

    engine::GameObject* control = engine::GameObject::Find("QMBControl");
    ASSERT_NE(control, nullptr);
    auto* console = control->GetComponent<stage::TestInterface>();
    ASSERT_NE(console, nullptr);
    const auto managers = engine::GameObject::FindObjectsOfType<stage::ScenesManager>();
    ASSERT_EQ(managers.size(), 1u);
    EXPECT_EQ(managers[0]->gameObject(), control);
    EXPECT_EQ(stage::ScenesManager::Instance(), managers[0]);
    ASSERT_NE(managers[0]->SkyboxTra.get(), nullptr);
    EXPECT_NE(managers[0]->SkyboxTra->Find("StartBackdrop"), nullptr);

    ASSERT_NE(console->slider.get(), nullptr);
    ASSERT_NE(console->go.get(), nullptr);
    EXPECT_FALSE(console->go->activeSelf());
    EXPECT_NE(console->go->GetComponent<engine::SkinnedMeshRenderer>(), nullptr);

    auto* panel = engine::GameObject::FindObjectOfType<stage::CCTestController>();
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->defaultRoleConfigPath, "Female_configuration");
    EXPECT_EQ(panel->roleConfigPath, "Female_configuration");
    const char* const names[] = {
        "CreatRolePanel", "Panels", "TestPanel", "OtherPanel", "SetUIActiveToggle", "ItemsPanel", "ItemPrefab",
        "ItemTopText", "RoleConfigTipText", "MakeUpConfigTipText", "EmojiConfigTipText", "RecordEmojiJPGText",
        "SetExportRoleConfigToggle", "SetUseRoleConfigToggle", "SetFacialCaptureToggle", "MakeUpToggle",
        "MakeUpConfigToggle", "RoleConfigInputField", "MakeUpConfigInputField", "EmojiConfigInputField",
        "RecordJPGValueInputField", "RecordEmojiJPGRange", "CreatFemaleButton", "RecordEmojiJPGButton",
        "EmojiListButton", "SetEyebrowButton", "SetEyeLashesButton", "SetEyelineButton", "SetEyeMakeupeButton",
        "SetBlushButton", "SetFaceLineButton", "SetLipGlossButton", "RefreshTextrueButton",
        // cloth buttons
        "ChangeHairButton", "ChangeUpClothButton", "ChangeDressButton", "ChangeDownClothButton", "ChangeSocksButton",
        "ChangeShoesButton", "ChangeHatButton", "ChangeHeadWearButton", "ChangeEarLobeButton", "ChangeFaceMaskButton",
        "ChangeNcekButton", "ChangeGlovesButton", "ChangeLeftWristButton", "ChangeRightWristButton",
        "ChangeLeftPalmButton", "ChangeRightPalmButton", "ChangeBackButton",
        // list buttons
        "PlayHandAnimButton", "PlayBodyAnimButton", "PlayCarmeraAnimButton", "Change2DScenesButton",
        "Change3DScenesButton", "ChengeHightLightButton",
        // makeup-record buttons
        "SetEyebrowConfigButton", "SetEyeLashesConfigButton", "SetEyelineConfigButton", "SetEyeMakeupeConfigButton",
        "SetEyeLidConfigButton", "SetPupilMaskConfigButton", "SetWhitesLightConfigButton",
        "SetPupilCorneaSizeConfigButton", "SetBlushConfigButton", "SetFaceLineConfigButton",
        "SetLipGlossConfigButton", "SetFlashPointConfigButton", "SetSkinConfigButton", "SetHairConfigButton"};
    for (const char* name : names) {
        SCOPED_TRACE(name);
        EXPECT_NE(stage::UtilityTools::FindChildRecursion(panel->transform(), name), nullptr);
    }
    // At start the creation panel shows and the test panels wait for a role.
    EXPECT_TRUE(engine::GameObject::Find("CreatRolePanel") != nullptr);
    EXPECT_EQ(engine::GameObject::Find("TestPanel"), nullptr);

    // Test mode: queued commands stay queued; the console's start lines ran.
    dispatcher->AddCallMethod("CallUnity", "SetUserName", "x", std::nullopt);
    engine::Player::RunFrames(2);
    EXPECT_EQ(dispatcher->pendingCommands(), 1u);
}

}  // namespace
