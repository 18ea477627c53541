#include <gtest/gtest.h>

#include <thread>

#include "bridge/android_manager.h"
#include "content/bundle_manager.h"
#include "content/package/hot_update_manager.h"
#include "content/init_native_interaction.h"
#include "core/hotfix_helper.h"
#include "core/main_scene.h"
#include "core/message_manager.h"
#include "engine/core/application.h"
#include "engine/core/scene.h"
#include "engine/core/transform.h"
#include "engine/anim/animation.h"
#include "engine/gfx/camera.h"
#include "engine/gfx/lut_filter.h"
#include "engine/gfx/texture.h"
#include "content/launch/game_launch.h"
#include "devtools/console/test_interface.h"
#include "host/app/stage_app.h"
#include "host/app/stage_scene.h"
#include "stage/camera/camera_manager.h"
#include "engine/audio/audio_source.h"
#include "stage/recording/record_manager.h"
#include "tests/bridge/recording_host.h"
#include "tests/core/stage_fixture.h"

namespace {

using stage::MainScene;

class StageAppTest : public stage_test::StageFixture {
protected:
    void SetUp() override {
        StageFixture::SetUp();
        WritePackageFile("Config.xml", SettingsXml(DefaultConfig()));  // bundle mode, no archive
        WriteLaunch("0");
        host_ = stage_test::InstallRecordingHost();
    }

    void WriteLaunch(const char* hotFixMode) {
        WritePackageFile("Launch.xml", SettingsXml({{"HotFixMode", hotFixMode}, {"HFDllUrl", "http://hf/"}}));
    }

    // A cold start of the stage as a host makes it, without a GPU context.
    void Start() {
        stage::StartStage({.graphics = false});
        host_ = stage_test::InstallRecordingHost();
    }
    // A fresh process, as far as the stage can tell.
    void Restart() {
        engine::PlayerSettings settings;
        settings.persistentDataPath = persistentDir().string();
        settings.streamingAssetsPath = packageDir().string();
        settings.dataPath = (tempDir_ / "data").string();
        settings.clock = std::make_shared<engine::SteppedClock>(1.0 / 30.0);
        engine::Player::Shutdown();
        ResetStage();
        engine::Player::Start(settings);
    }

    static std::vector<std::string> RootNames(engine::Scene* scene) {
        std::vector<std::string> names;
        for (engine::GameObject* go : scene->GetRootGameObjects())
            if (go->alive()) names.push_back(go->name());
        return names;
    }

    std::shared_ptr<stage_test::HostRecord> host_;
};

// The facade's UI texture loads must recognise what the graphics layer's
// bundle loaders hand out, and decode loose image files into the same type.
TEST_F(StageAppTest, BundleTexturesAreGraphicsTextures) {
    stage::StartStage();

    engine::Texture2D source(4, 2);
    const auto png = source.EncodeToPNG();
    auto decoded = stage::BundleAssetKinds::decodeImage(png, "watermark");
    ASSERT_NE(decoded, nullptr);
    EXPECT_EQ(decoded->name(), "watermark");
    EXPECT_TRUE(stage::BundleAssetKinds::isTexture(decoded.get()));
    EXPECT_EQ(dynamic_cast<engine::Texture2D*>(decoded.get())->width(), 4);

    EXPECT_EQ(stage::BundleAssetKinds::decodeImage({1, 2, 3}, "junk"), nullptr);
}

TEST_F(StageAppTest, HostsStartThroughTheMainScene) {
    const std::pair<const char*, std::string_view> cases[] = {{"0", MainScene::kMainScene},
                                                              {"1", MainScene::kHotFixScene}};
    for (const auto& [mode, sceneName] : cases) {
        SCOPED_TRACE(mode);
        Restart();
        WriteLaunch(mode);
        Start();
        EXPECT_EQ(engine::SceneManager::GetActiveScene()->name(), MainScene::kLaunchScene);
        EXPECT_EQ(stage::InitNativeInteraction::Instance(), nullptr) << "nothing of the stage beside the scene";
        engine::Player::RunFrames(2);

        engine::Scene* scene = engine::SceneManager::GetActiveScene();
        ASSERT_EQ(scene->name(), sceneName);
        // The rig's creation makes the recording manager's object; the
        // gesture hint and the orbit centre come before the rig.
        EXPECT_EQ(RootNames(scene), (std::vector<std::string>{"WaterMarkCamera", "GestureUIPanel", "QMBControl",
                                                              "Main Camera", "_RecordManager",
                                                              "Directional Light", "ZKFaceObj", "ZKFacePanel",
                                                              "ScenesManager", "LoadMgrDriver",
                                                              "MessageManager", "HotFixHelper", "SubGameManager",
                                                              "HotUpdateManager", "MusicManager", "AndroidManager"}));
        // The rig set the recording manager up with the main camera and
        // "camera0"; the watermark camera waits, switched off, for the passes.
        auto* recorder = stage::RecordManager::GetInstance();
        ASSERT_NE(recorder, nullptr);
        ASSERT_EQ(recorder->recordCameras().size(), 2u);
        EXPECT_EQ(recorder->recordCameras()[0], engine::Camera::main());
        EXPECT_EQ(recorder->recordCameras()[1]->gameObject()->name(), "camera0");
        ASSERT_NE(recorder->waterMarkCamera(), nullptr);
        EXPECT_FALSE(recorder->waterMarkCamera()->gameObject()->activeSelf());
        EXPECT_EQ(recorder->microphoneSource()->gameObject()->name(), "Main Camera");
        // The patch flow's object: offline play unless the run serves its package.
        auto* patch = HotUpdate::HotUpdateManager::instance();
        ASSERT_NE(patch, nullptr);
        EXPECT_EQ(patch->gameObject()->scene(), scene);
        EXPECT_EQ(patch->playMode, 1);
        EXPECT_EQ(patch->defaultPackageName, "DefaultPackage");
        // The launcher's object is kept across loads, its launcher off until "StartApp".
        auto* gameStart = engine::GameObject::Find("GameStart_Digital");
        ASSERT_NE(gameStart, nullptr);
        ASSERT_NE(gameStart->GetComponent<stage::GameLaunch>(), nullptr);
        EXPECT_FALSE(gameStart->GetComponent<stage::GameLaunch>()->enabled());
        EXPECT_EQ(gameStart->GetComponent<stage::GameLaunch>()->MainCamera.get(), engine::GameObject::Find("Main Camera"));
        // The dispatcher's object is made with the scene and kept across loads.
        auto* queue = stage::InitNativeInteraction::Instance();
        ASSERT_NE(queue, nullptr);
        EXPECT_EQ(queue->gameObject()->name(), "InitNativeInteraction");
        EXPECT_EQ(queue->gameObject()->scene(), engine::SceneManager::dontDestroyOnLoadScene());
        // The singletons are the scene's own objects, not ones made on demand.
        EXPECT_EQ(stage::MessageManager::Instance()->gameObject()->scene(), scene);
        EXPECT_EQ(stage::HotFixHelper::Instance()->gameObject()->name(), "HotFixHelper");
        EXPECT_EQ(stage::AndroidManager::Instance()->gameObject()->name(), "AndroidManager");
        ASSERT_NE(engine::Camera::main(), nullptr);
        EXPECT_EQ(engine::Camera::main()->gameObject()->name(), "Main Camera");
        EXPECT_EQ(engine::Light::All().size(), 1u);
        // The camera rig took the main camera over, its parts there first.
        engine::GameObject* rig = engine::Camera::main()->gameObject();
        EXPECT_NE(rig->GetComponent<stage::CameraManager>(), nullptr);
        EXPECT_EQ(stage::CameraManager::Animation.get(), rig->GetComponent<engine::Animation>());
        EXPECT_EQ(stage::CameraManager::skybox.get(), rig->GetComponent<engine::Skybox>());
        EXPECT_EQ(stage::CameraManager::LutFilter(), rig->GetComponent<engine::LutFilter>());
        EXPECT_NE(rig->transform()->Find("camera0"), nullptr);
        EXPECT_EQ(stage::CameraManager::Cameras().size(), 2u);

        EXPECT_TRUE(host_->Answers().empty()) << "the bridge registers at its start step";
        engine::Player::RunFrames(1);
        EXPECT_EQ(host_->PayloadsOf("UnityInitFinish"), (std::vector<std::vector<std::string>>{{"UnityInitFinish", "true"}}))
            << "one registration: the dispatcher's is switched off";
        EXPECT_NE(host_->proxy, nullptr);
        EXPECT_TRUE(stage::AppConst::Initializes) << "the bundle bootstrap ran in the main scene";
    }
}

TEST_F(StageAppTest, DispatcherCallsBeforeTheMainSceneWaitAndKeepTheirOrder) {
    Start();
    std::vector<std::string> ran;
    stage::InitNativeInteraction::callUnityText = [&](const std::string& method, const std::string& params) {
        ran.push_back(method + ":" + params);
    };
    stage::InitNativeInteraction::callUnityBytes = [&](const std::string& method, const std::string&,
                                                       const std::optional<std::vector<std::uint8_t>>& data) {
        ran.push_back(method + ":bytes" + std::to_string(data ? data->size() : 0));
    };
    std::thread host([] {
        stage::AddCallMethod("CallUnity", "A", "1", std::nullopt);
        stage::AddCallMethod("CallUnityBytes", "B", "", std::vector<std::uint8_t>{1, 2, 3});
    });
    host.join();
    engine::Player::RunFrames(2);  // the main scene comes up at the end of this frame
    EXPECT_TRUE(ran.empty());
    ASSERT_NE(stage::InitNativeInteraction::Instance(), nullptr);
    EXPECT_EQ(stage::InitNativeInteraction::Instance()->pendingCommands(), 2u);
    stage::AddCallMethod("CallUnity", "C", "3", std::nullopt);
    engine::Player::RunFrames(1);
    EXPECT_EQ(ran, std::vector<std::string>{"A:1"}) << "one command a frame";
    engine::Player::RunFrames(3);
    EXPECT_EQ(ran, (std::vector<std::string>{"A:1", "B:bytes3", "C:3"}));
    stage::InitNativeInteraction::callUnityText = nullptr;
    stage::InitNativeInteraction::callUnityBytes = nullptr;
}

TEST_F(StageAppTest, ReloadingTheMainSceneKeepsItsOneDispatcher) {
    Start();
    engine::Player::RunFrames(3);
    auto* queue = stage::InitNativeInteraction::Instance();
    ASSERT_NE(queue, nullptr);
    queue->IsTest = true;  // commands stay queued
    stage::AddCallMethod("CallUnity", "Waiting", "", std::nullopt);
    engine::Player::RunFrames(1);
    ASSERT_EQ(queue->pendingCommands(), 1u);

    engine::SceneManager::LoadScene(MainScene::kMainScene);
    engine::Player::RunFrames(1);
    EXPECT_EQ(stage::InitNativeInteraction::Instance(), queue);
    EXPECT_EQ(engine::GameObject::FindObjectsOfType<stage::InitNativeInteraction>().size(), 1u);
    EXPECT_EQ(queue->pendingCommands(), 1u);
    EXPECT_EQ(engine::GameObject::FindObjectsOfType<stage::AndroidManager>().size(), 1u);
    EXPECT_FALSE(LogContains(engine::LogType::Error, "Main scene"));
}

// The camera sees a role standing at the origin whole, on every portrait
// screen: head, feet and hands inside the frame, and the body filling most
// of its height rather than a speck in the middle.
TEST_F(StageAppTest, MainCameraFramesAWholeRoleOnPortraitScreens) {
    const std::pair<int, int> screens[] = {{1080, 1920}, {720, 1280}, {1080, 2400}, {600, 800}};
    // A generous role: hair above a 1.75 m head top, arms a little out.
    const engine::Vector3 points[] = {{0, 1.82f, 0},      {0, 1.82f, -0.12f},  {0, 0, 0},           {-0.18f, 0, -0.15f},
                                      {0.18f, 0, 0.15f},  {-0.38f, 0.85f, 0},  {0.38f, 0.85f, 0},   {-0.25f, 1.4f, -0.1f}};
    for (const auto& [w, h] : screens) {
        SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h));
        engine::Screen::SetResolution(w, h);
        engine::Camera* camera = stage::BuildMainCamera();
        EXPECT_FALSE(camera->orthographic());
        EXPECT_TRUE(camera->isMainCamera());
        const engine::Vector3 forward = camera->transform()->forward();
        EXPECT_NEAR(forward.z, 1, 1e-5f) << "looks along +Z at a role turned to (0, 180, 0)";
        float low = 1, high = 0;
        for (const engine::Vector3& p : points) {
            const engine::Vector3 v = camera->WorldToViewportPoint(p);
            EXPECT_GT(v.z, camera->nearClipPlane());
            EXPECT_GT(v.x, 0.03f);
            EXPECT_LT(v.x, 0.97f);
            EXPECT_GT(v.y, 0.03f);
            EXPECT_LT(v.y, 0.97f);
            low = std::min(low, v.y);
            high = std::max(high, v.y);
        }
        EXPECT_GT(high - low, 0.7f);
        engine::DestroyImmediate(camera->gameObject());
    }
}

}  // namespace

// Every slot of the consoles is bound once the stage has started; the ones
// that reach components report a missing role or component instead of
// failing.
TEST_F(StageAppTest, ConsoleTargetsAreAllBound) {
    Start();
    engine::Player::RunFrames(3);
    auto& t = stage::TestInterface::targets();
#define STAGE_SLOT(name) {#name, static_cast<bool>(t.name)}
    const std::pair<const char*, bool> slots[] = {
        STAGE_SLOT(dispatch), STAGE_SLOT(CreateRole), STAGE_SLOT(DeleteRole), STAGE_SLOT(FindRole),
        STAGE_SLOT(ResetRole), STAGE_SLOT(ChangeCloth), STAGE_SLOT(DestroyClothByType), STAGE_SLOT(SetMakeupFloat),
        STAGE_SLOT(SetMakeupColour), STAGE_SLOT(SetMakeupColourText), STAGE_SLOT(SetMakeupTexture),
        STAGE_SLOT(SetMakeupFlag), STAGE_SLOT(SetPupilInfoTexture), STAGE_SLOT(SetDyeColorValue),
        STAGE_SLOT(SetEyeMakeupeColor), STAGE_SLOT(EyeMakeupeColor), STAGE_SLOT(UpdateBones),
        STAGE_SLOT(SaveBonesDataToJson), STAGE_SLOT(LoadBonseDataFromJson), STAGE_SLOT(FaceBonesToSlider),
        STAGE_SLOT(FindAnimator), STAGE_SLOT(StartRecordAnim), STAGE_SLOT(StopRecordAnim), STAGE_SLOT(PlayFaceAnim),
        STAGE_SLOT(CaptureExpression), STAGE_SLOT(SceneToggleAni), STAGE_SLOT(OnButtonEnvent),
        STAGE_SLOT(AddBodyAnimation), STAGE_SLOT(OnPlayZKBodyAnimation), STAGE_SLOT(OnPlayUnityAni),
        STAGE_SLOT(SetCameraAni), STAGE_SLOT(OnPlayAni), STAGE_SLOT(DeleteCamAni), STAGE_SLOT(PlayPosCamersAnim),
        STAGE_SLOT(SetRotateType), STAGE_SLOT(SetCameralDis), STAGE_SLOT(IsFollow), STAGE_SLOT(StartRecordJPG),
        STAGE_SLOT(StopRecordJPG), STAGE_SLOT(StartRecordGIF), STAGE_SLOT(StopRecordGIF),
        STAGE_SLOT(AddUnityAnimation), STAGE_SLOT(OnPlayUnityAnimation), STAGE_SLOT(AddUnityHandAnimation),
        STAGE_SLOT(OnPlayUnityHandAnimation), STAGE_SLOT(SwitchScene2D), STAGE_SLOT(SwitchScene3D),
        STAGE_SLOT(ToggleAni), STAGE_SLOT(EmojiCreate), STAGE_SLOT(ChangeSubtitle), STAGE_SLOT(EmojiPlay),
    };
#undef STAGE_SLOT
    for (const auto& [name, bound] : slots) EXPECT_TRUE(bound) << name;

    // No role "9", no component on a bare object.
    EXPECT_EQ(t.FindRole("9"), nullptr);
    EXPECT_EQ(t.FindAnimator("9"), nullptr);
    EXPECT_FALSE(t.UpdateBones("9", "鼻尖_宽度", 0.5f));
    EXPECT_FALSE(t.SetEyeMakeupeColor("9", engine::Color(1, 0, 0, 1)));
    EXPECT_FALSE(t.EyeMakeupeColor("9", true).has_value());
    EXPECT_FALSE(t.EyeMakeupeColor("9", false).has_value());
    auto* bare = engine::GameObject::Create("Bare");
    EXPECT_FALSE(t.SceneToggleAni(bare, true, false, "1", ""));
    EXPECT_FALSE(t.OnButtonEnvent(bare, "1", false));
    // The recorder's stop with none running just answers (no key: nobody).
    t.StopRecordAnim("");
    EXPECT_FALSE(LogContains(engine::LogType::Error, "not part of this build"));
}
