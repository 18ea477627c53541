// "DevConsole2D" as stage-player --scene builds it: the DevConsole scene with
// the 2D role test panel, whose buttons reach the 2D managers through the
// consoles' slots the stage binds.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "avatar/roles2d/spine_managers.h"
#include "content/init_native_interaction.h"
#include "core/main_scene.h"
#include "core/utility_tools.h"
#include "devtools/console/test_interface.h"
#include "devtools/panels/role_test_panel_2d.h"
#include "engine/core/game_object.h"
#include "engine/core/scene.h"
#include "engine/core/transform.h"
#include "engine/ui/widgets.h"
#include "host/app/stage_app.h"
#include "tests/bridge/recording_host.h"
#include "tests/core/stage_fixture.h"

namespace {

using stage::MainScene;

class DevConsole2DSceneTest : public stage_test::StageFixture {
protected:
    // The package files and the cleared tables come before StartStage, so the stage starts on
    // them. Two frames then run, and each test begins with the scene already loaded.
    void SetUp() override {
        StageFixture::SetUp();
        WritePackageFile("Config.xml", SettingsXml(DefaultConfig()));
        WritePackageFile("Launch.xml", SettingsXml({{"HotFixMode", "0"}, {"HFDllUrl", "http://hf/"}}));
        avatar::ResetTables();
        stage::StartStage({.graphics = false, .startScene = "DevConsole2D"});
        host_ = stage_test::InstallRecordingHost();
        engine::Player::RunFrames(2);
    }
    void TearDown() override {
        avatar::ResetTables();
        // The start scene is set on MainScene itself, not on the fixture, so it is cleared here to
        // keep it from reaching a later test.
        MainScene::SetStartScene("");
        StageFixture::TearDown();
    }
    // Looked up afresh on each call, so no pointer is kept across frames; null when the scene has
    // no 2D panel.
    stage::CCTestController_2D* Panel() { return engine::GameObject::FindObjectOfType<stage::CCTestController_2D>(); }
    // Fires the button's onClick directly, without a pointer or the event system. An ASSERT here
    // leaves Click alone: the calling test records the failure but goes on.
    void Click(const char* name) {
        auto* t = stage::UtilityTools::FindChildRecursion(Panel()->transform(), name);
        ASSERT_NE(t, nullptr) << name;
        auto* button = t->gameObject()->GetComponent<engine::Button>();
        ASSERT_NE(button, nullptr) << name;
        button->onClick.Invoke();
    }
    std::shared_ptr<stage_test::HostRecord> host_;
};

TEST_F(DevConsole2DSceneTest, TheSceneCarriesTheTwoDPanelWithItsButtons) {
    ASSERT_EQ(engine::SceneManager::GetActiveScene()->name(), "DevConsole2D");
    ASSERT_TRUE(stage::InitNativeInteraction::Instance());
    EXPECT_TRUE(stage::InitNativeInteraction::Instance()->IsTest);
    EXPECT_NE(engine::GameObject::Find("DevConsoleCanvas"), nullptr);
    // The search is by the role panel's type, so a plain role panel left beside the 2D one would
    // make the count two.
    const auto panels = engine::GameObject::FindObjectsOfType<stage::CCTestController>();
    ASSERT_EQ(panels.size(), 1u) << "the 2D panel replaces the role panel";
    auto* panel = Panel();
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->roleConfigPath, "Female_configuration");
    for (const char* name : {"ChangeClothButton", "StopAnimButton", "CreatFemaleButton", "ChangeHairButton",
                             "EmojiListButton", "ItemsPanel", "ItemPrefab", "StartRoleRotateButton",
                             "OverRoleRotateButton"}) {
        SCOPED_TRACE(name);
        EXPECT_NE(stage::UtilityTools::FindChildRecursion(panel->transform(), name), nullptr);
    }
    EXPECT_TRUE(engine::GameObject::Find("CreatRolePanel") != nullptr);
    // Find passes over inactive objects, so null here means hidden, not absent: the same name is
    // found once the creation button is clicked.
    EXPECT_EQ(engine::GameObject::Find("TestPanel"), nullptr) << "the test panels wait for a role";
}

// The fixture package has no 2D role bundle: the creation reaches the 2D role
// manager, whose load fails and answers the panel's key false; the animation
// buttons reach the animation manager, which has no role "1".
TEST_F(DevConsole2DSceneTest, ButtonsReachTheTwoDManagers) {
    // No frame runs between the click and the next two checks: the role ID is set and the test
    // panel shown within the click itself, before the load has given its answer.
    Click("CreatFemaleButton");
    EXPECT_EQ(Panel()->roleID, "1");
    EXPECT_NE(engine::GameObject::Find("TestPanel"), nullptr);
    // The failure may take some frames to come back, so this waits up to 30 and stops at the first
    // answer. The size check below then fails cleanly if none came.
    for (int i = 0; i < 30 && host_->PayloadsOf("CreateRole").empty(); ++i) engine::Player::RunFrames(1);
    const auto answers = host_->PayloadsOf("CreateRole");
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0].at(1), "False");
    // A failed load must leave no half-made role behind in the dictionary.
    EXPECT_TRUE(avatar::SpineRoleManager::spineRoleDic.empty());

    Click("ChangeClothButton");
    EXPECT_TRUE(LogContains(engine::LogType::Log, "PlayAnimFunc1a_0"));
    Click("StopAnimButton");
    // The raw string keeps the quotes of the name array unescaped; the text has to match what the
    // manager logs, spaces included.
    EXPECT_TRUE(LogContains(engine::LogType::Log,
                            R"(OnLoadSpineAnimArrayFunc:1   ["a_01_idle1","a_02_idle2","a_03_stop"])"));
}

}  // namespace
