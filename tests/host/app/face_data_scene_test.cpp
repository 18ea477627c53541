// The "FaceData" development scene as the stage starts it: the canvas object
// with its components, every control under "Panels", the face sliders, the
// camera rig and the dispatcher in test mode.
#include <gtest/gtest.h>

#include <string>

#include "content/init_native_interaction.h"
#include "core/main_scene.h"
#include "core/utility_tools.h"
#include "devtools/face_data/test_canvas_controler.h"
#include "devtools/face_data/test_change_clothes.h"
#include "devtools/face_data/test_face_art.h"
#include "engine/core/game_object.h"
#include "engine/core/scene.h"
#include "engine/core/transform.h"
#include "engine/gfx/camera.h"
#include "host/app/stage_app.h"
#include "tests/bridge/recording_host.h"
#include "tests/core/stage_fixture.h"

namespace {

using stage::MainScene;

// Starts the stage without graphics in the "FaceData" scene and checks the object graph that two
// frames leave behind. The fixture writes both settings files before the stage starts, because
// startup has to find them in the package. The single test then walks from the dispatcher to the
// canvas object, down into its panels and sliders, and finally to the cameras. Pointers used by
// later steps are checked with ASSERT, which ends the test before a null is dereferenced, while
// independent facts use EXPECT so that one run reports several failures.
class FaceDataSceneTest : public stage_test::StageFixture {
protected:
    void SetUp() override {
        StageFixture::SetUp();
        WritePackageFile("Config.xml", SettingsXml(DefaultConfig()));
        WritePackageFile("Launch.xml", SettingsXml({{"HotFixMode", "0"}, {"HFDllUrl", "http://hf/"}}));
        host_ = stage_test::InstallRecordingHost();
    }
    void TearDown() override {
        // The start scene is set through a static call and so is not tied to this fixture;
        // emptying it keeps "FaceData" from being the start scene of a later test.
        MainScene::SetStartScene("");
        StageFixture::TearDown();
    }
    std::shared_ptr<stage_test::HostRecord> host_;
};

TEST_F(FaceDataSceneTest, TheCanvasItsControlsTheSlidersAndTheRig) {
    stage::StartStage({.graphics = false, .startScene = "FaceData"});
    // Installed again after the start, so host_ refers to the record made last and not to the one
    // from SetUp.
    host_ = stage_test::InstallRecordingHost();
    // The active scene is read only after these frames, since loading is completed by the frame
    // loop and not by the start call.
    engine::Player::RunFrames(2);
    ASSERT_EQ(engine::SceneManager::GetActiveScene()->name(), "FaceData");

    auto* dispatcher = stage::InitNativeInteraction::Instance();
    ASSERT_NE(dispatcher, nullptr);
    EXPECT_TRUE(dispatcher->IsTest);

    auto* canvas = engine::GameObject::FindObjectOfType<stage::Test_CanvasControler>();
    ASSERT_NE(canvas, nullptr);
    engine::GameObject* object = canvas->gameObject();
    // GetComponent looks at this one object, so the components must sit beside the canvas
    // controller; one placed on a child would fail here.
    EXPECT_NE(object->GetComponent<stage::Test_RoleInfo>(), nullptr);
    EXPECT_NE(object->GetComponent<stage::Test_RoleInfoLogic>(), nullptr);
    EXPECT_NE(object->GetComponent<stage::Test_ChangeClothes>(), nullptr);
    auto* tool = object->GetComponent<stage::Test_ScreenShot>();
    ASSERT_NE(tool, nullptr);
    EXPECT_EQ(tool->LoadDataPath, "ChangeFaceScreenShot_0.json");
    auto* female = object->GetComponent<stage::Test_FemaleClothes>();
    ASSERT_NE(female, nullptr);
    EXPECT_FALSE(female->Hair_Names.empty());
    EXPECT_NE(object->GetComponent<stage::Test_MaleClothes>(), nullptr);

    // Every object the canvas finds by name is below "Panels".
    engine::Transform* panels = stage::UtilityTools::FindChildRecursion(object->transform(), "Panels");
    ASSERT_NE(panels, nullptr);
    // The recursive search accepts any depth, so the parent is compared as well to pin "Panels"
    // directly under the canvas.
    EXPECT_EQ(panels->parent(), object->transform());
    // The search starts at "Panels", so a control elsewhere on the canvas counts as missing.
    // Nesting below it is free, and the streamed name tells which entry failed.
    for (const char* name :
         {"CreatRolePanel", "GetRoleInfoPanel", "FeatureMenuPanel", "ScreenShotPanel", "ChangeClothesPanel",
          "ChangeFaceScrollView", "CreatMaleButton", "CreatFemaleButton", "GetRoleInfoButton", "PlayAnimationButton",
          "ChangeCameraButton", "OpenOrCloseScreenShotPanelButton", "OpenOrCloseChangeClothesPanelButton",
          "OpenOrCloseChangeFaceScrollViewButton", "StartChangeFaceAndScreenShotAndSaveFaceButton",
          "StartLoadFaceDataAndChangeFaceAndScreenShotButton", "LoadOneFaceJsonButton", "LoadLastFaceJsonButton",
          "LoadNextFaceJsonButton", "CloseOneFaceControlButton", "AmendJsonButton", "DeleteJsonByPngButton",
          "ChangeClothesItemPrefab", "ChangeClothesPanelContent", "OpenOrCloseScreenShotPanelText",
          "OpenOrCloseChangeClothesPanelText", "OpenOrCloseChangeFaceScrollViewText"})
        EXPECT_NE(stage::UtilityTools::FindChildRecursion(panels, name), nullptr) << name;
    EXPECT_EQ(canvas->m_AllCameras.size(), 3u);
    // activeSelf reads the panel's own flag and says nothing about whether its parents are active.
    EXPECT_TRUE(canvas->CreatRolePanel->activeSelf());

    // The face sliders: one per face group at least, and the eye toggle.
    engine::Transform* view = stage::UtilityTools::FindChildRecursion(panels, "ChangeFaceScrollView");
    auto* art = view->gameObject()->GetComponent<stage::Test_FaceArt>();
    ASSERT_NE(art, nullptr);
    ASSERT_NE(art->_SliderPar.get(), nullptr);
    // A lower bound: 16 children pass and so do 20, but 15 fail.
    EXPECT_GE(art->_SliderPar->childCount(), 16);
    EXPECT_NE(art->Stoggle.get(), nullptr);

    engine::GameObject* rig = engine::GameObject::Find("CameraController");
    ASSERT_NE(rig, nullptr);
    // The exact count is asserted first because the loop below fetches children 0, 1 and 2 by
    // index.
    ASSERT_EQ(rig->transform()->childCount(), 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_NE(rig->transform()->GetChild(i)->gameObject()->GetComponent<engine::Camera>(), nullptr);
    engine::GameObject* main = engine::GameObject::Find("Main Camera");
    ASSERT_NE(main, nullptr);
    // The object must still exist with its Camera component; it is the component that is switched
    // off.
    EXPECT_FALSE(main->GetComponent<engine::Camera>()->enabled());
}

}  // namespace
