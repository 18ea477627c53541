// The model-viewing and record-printing scenes started as the stage starts
// them (stage-player --scene): "ModelView" at build index 0 with its overlay
// kept when it opens "DevConsole" (index 1) and still counting frames there,
// and "ConfigPrint" with its printer; both with the dispatcher in test mode.
#include <gtest/gtest.h>

#include <string>

#include "content/init_native_interaction.h"
#include "core/main_scene.h"
#include "devtools/console/test_interface.h"
#include "devtools/overlay/frame_rate_overlay.h"
#include "devtools/panels/config_print.h"
#include "engine/core/game_object.h"
#include "engine/core/player.h"
#include "engine/core/scene.h"
#include "engine/ui/text.h"
#include "host/app/stage_app.h"
#include "tests/bridge/recording_host.h"
#include "tests/core/stage_fixture.h"

namespace {

using stage::MainScene;

// Starts the stage directly in a named development scene, runs a few frames and inspects the
// objects found there. Both tests go through Start, which relies on the settings files SetUp has
// written. The overlay is reached through a static instance that outlives a single test, so it is
// cleared on both sides of each one. The first test also changes scene, to show that the same
// overlay object survives the load and keeps working.
class DevScenesStartTest : public stage_test::StageFixture {
protected:
    void SetUp() override {
        StageFixture::SetUp();
        WritePackageFile("Config.xml", SettingsXml(DefaultConfig()));
        WritePackageFile("Launch.xml", SettingsXml({{"HotFixMode", "0"}, {"HFDllUrl", "http://hf/"}}));
        // With the handle emptied here, a non-null instance after Start must come from this run.
        stage::Test::instance = nullptr;
    }
    void TearDown() override {
        MainScene::SetStartScene("");
        stage::Test::instance = nullptr;
        StageFixture::TearDown();
    }
    void Start(const std::string& scene) {
        stage::StartStage({.graphics = false, .startScene = scene});
        host_ = stage_test::InstallRecordingHost();
        engine::Player::RunFrames(3);
    }
    std::shared_ptr<stage_test::HostRecord> host_;
};

TEST_F(DevScenesStartTest, ModelViewOpensTheConsoleAndItsOverlayStays) {
    Start("ModelView");
    engine::Scene* scene = engine::SceneManager::GetActiveScene();
    ASSERT_EQ(scene->name(), "ModelView");
    // The index is checked along with the name because the two scenes have fixed places in the
    // build order, 0 here and 1 after the change.
    EXPECT_EQ(scene->buildIndex(), 0);
    ASSERT_NE(stage::InitNativeInteraction::Instance(), nullptr);
    EXPECT_TRUE(stage::InitNativeInteraction::Instance()->IsTest);
    // The raw pointer is kept so that the object can be compared by identity after the scene
    // change.
    stage::Test* overlay = stage::Test::instance.get();
    ASSERT_NE(overlay, nullptr);
    ASSERT_NE(overlay->Text.get(), nullptr);

    overlay->ChangeScenes();
    engine::Player::RunFrames(3);
    // Fetched again, since the earlier pointer refers to the scene that was active before the
    // change.
    scene = engine::SceneManager::GetActiveScene();
    EXPECT_EQ(scene->name(), "DevConsole");
    EXPECT_EQ(scene->buildIndex(), 1);
    EXPECT_NE(engine::GameObject::FindObjectOfType<stage::TestInterface>(), nullptr);
    // Equal pointers mean the overlay was carried over; a new one made by the second scene would
    // differ. This is asserted before the old pointer is used again.
    ASSERT_EQ(stage::Test::instance.get(), overlay);
    // Blanking the text discards whatever was written in the first scene, so the "FPS:" found
    // below must have been written during the next six frames.
    overlay->Text->setText("");
    engine::Player::RunFrames(6);
    // Searching backwards from position 0 can match only at the start, so this is a prefix test:
    // "FPS:30" gives 0, while "x FPS:30" gives npos.
    EXPECT_EQ(overlay->Text->text().rfind("FPS:", 0), 0u);
}

TEST_F(DevScenesStartTest, ConfigPrintStartsWithItsPrinter) {
    Start("ConfigPrint");
    EXPECT_EQ(engine::SceneManager::GetActiveScene()->name(), "ConfigPrint");
    auto* printer = engine::GameObject::FindObjectOfType<stage::ConfigPrint>();
    ASSERT_NE(printer, nullptr);
    EXPECT_NE(printer->ConfigPanel.get(), nullptr);
    EXPECT_NE(printer->ReadConfigButton.get(), nullptr);
    ASSERT_NE(stage::InitNativeInteraction::Instance(), nullptr);
    EXPECT_TRUE(stage::InitNativeInteraction::Instance()->IsTest);
}

}  // namespace
