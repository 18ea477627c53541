/*
 * Checks the DevConsole scene and its place among the app's scenes: the command board against the
 * host's command queue, the order of the build list, the objects and stored listeners of the
 * scene, and the emoji panel beside the role panel. Tests call Start themselves, with a scene name
 * or "" for the usual path, and run a few frames before they look for scene objects. The services
 * and managers are shared by the whole process, so the routing test restarts the player between
 * its two runs and compares what each run recorded.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "bridge/dispatcher/native_dispatcher.h"
#include "content/init_native_interaction.h"
#include "core/app_const.h"
#include "core/callback_manager.h"
#include "devtools/console/command_board.h"
#include "engine/ui/ui_driver.h"
#include "engine/ui/widgets.h"
#include "host/app/stage_scene.h"
#include "core/main_scene.h"
#include "core/utility_tools.h"
#include "devtools/console/test_interface.h"
#include "devtools/panels/emoji_test_panel.h"
#include "devtools/panels/role_test_panel.h"
#include "devtools/scenes/development_scenes.h"
#include "engine/core/game_object.h"
#include "engine/core/scene.h"
#include "engine/core/transform.h"
#include "engine/gfx/renderer.h"
#include "engine/ui/event_system.h"
#include "host/app/stage_app.h"
#include "stage/scenes/scenes_manager.h"
#include "tests/bridge/recording_host.h"
#include "tests/core/stage_fixture.h"

namespace {

using stage::MainScene;

// SetUp stops short of starting the stage, so a test can first put files in place, as the emoji
// test does, and then choose its scene through Start.
class DevConsoleSceneTest : public stage_test::StageFixture {
protected:
    void SetUp() override {
        StageFixture::SetUp();
        WritePackageFile("Config.xml", SettingsXml(DefaultConfig()));
        WritePackageFile("Launch.xml", SettingsXml({{"HotFixMode", "0"}, {"HFDllUrl", "http://hf/"}}));
        host_ = stage_test::InstallRecordingHost();
    }
    void TearDown() override {
        // The start scene is held by MainScene, not by the fixture, so a name left here could
        // steer the next test's start.
        MainScene::SetStartScene("");
        StageFixture::TearDown();
    }
    void Start(const std::string& scene) {
        stage::StartStage({.graphics = false, .startScene = scene});
        // The recorder is installed again once the stage has started, and host_ is replaced. Read
        // answers through host_ after Start, not through a pointer kept from before it.
        host_ = stage_test::InstallRecordingHost();
    }
    // The scene's list can hold objects that are no longer alive, so those are left out. Duplicate
    // names are kept.
    static std::vector<std::string> RootNames(engine::Scene* scene) {
        std::vector<std::string> names;
        for (engine::GameObject* go : scene->GetRootGameObjects())
            if (go->alive()) names.push_back(go->name());
        return names;
    }
    // A fresh process, as far as the stage can tell.
    void Restart() {
        // The paths are the fixture's own, so the second run reads the same package and persistent
        // files as the first. The player is shut down before the stage is reset and started again
        // after it; the caller still has to call Start to load a scene.
        engine::PlayerSettings settings;
        settings.persistentDataPath = persistentDir().string();
        settings.streamingAssetsPath = packageDir().string();
        settings.dataPath = (tempDir_ / "data").string();
        // A new clock with a step of 1/30, so that the second run does not carry on from the time
        // the first one reached.
        settings.clock = std::make_shared<engine::SteppedClock>(1.0 / 30.0);
        engine::Player::Shutdown();
        ResetStage();
        engine::Player::Start(settings);
    }
    std::shared_ptr<stage_test::HostRecord> host_;
};

// What the command table's services received, each with the base name of
// its key; every call answers under its key, as the real services do.
struct ServiceLog {
    // One text a call, in order of arrival, such as "ZK.AddBody(1,4,AnyState) AddBodyAnimation".
    // Two logs are compared whole, so a changed order counts as a difference too.
    std::vector<std::string> calls;
    // The handlers hold a pointer to this log, so it must stay alive and in place for as long as
    // commands can reach them. SetServices takes the filled table at the end, so a later Install
    // from another log takes over the recording.
    void Install() {
        stage::DispatcherServices s;
        // Answers go out under the full key, while the log keeps its base name alone. The pending
        // callback is found by the full key, and the log stays readable without the part that
        // makes each key distinct.
        auto answer = [](const std::string& key) { stage::CallBackManager::instance().callBack(key, true); };
        // Builds a handler for a slot that takes three texts and a key. The slot name and answer
        // are captured by value because the handler runs long after Install has returned.
        auto rec3 = [this, answer](std::string slot) {
            return [this, slot, answer](const std::string& a, const std::string& b, const std::string& c,
                                        const std::string& k) {
                calls.push_back(slot + "(" + a + "," + b + "," + c + ") " + stage::CallBackManager::BaseName(k));
                answer(k);
            };
        };
        // The same for slots with two texts and a key, so playing and highlighting calls are
        // logged in the same form.
        auto rec2 = [this, answer](std::string slot) {
            return [this, slot, answer](const std::string& a, const std::string& b, const std::string& k) {
                calls.push_back(slot + "(" + a + "," + b + ") " + stage::CallBackManager::BaseName(k));
                answer(k);
            };
        };
        s.animation.AddBodyAnimation = rec3("ZK.AddBody");
        s.animation.AddUnityAnimation = rec3("Unity.AddBody");
        s.animation.AddUnityHandAnimation = rec3("Unity.AddHand");
        s.animation.OnPlayZKBodyAnimation = rec2("ZK.Play");
        s.animation.OnPlayUnityAnimation = rec2("Unity.Play");
        s.animation.OnPlayUnityHandAnimation = rec2("Unity.PlayHand");
        s.camera.ActiveHightLight = rec2("HightLight");
        s.camera.SetCameraAni = [this, answer](const std::string& a, const std::string& k) {
            calls.push_back("SetCameraAni(" + a + ") " + stage::CallBackManager::BaseName(k));
            answer(k);
        };
        s.camera.OnPlayAni = [this, answer](const std::string& a, float l, const std::string& k) {
            // The number is cut to an int so that 5.0 is logged as "5" and not as "5.000000"; a
            // fraction would be lost.
            calls.push_back("OnPlayAni(" + a + "," + std::to_string(static_cast<int>(l)) + ") " +
                            stage::CallBackManager::BaseName(k));
            answer(k);
        };
        s.roles.SetUserName = [this, answer](const std::string& v, const std::string& k) {
            calls.push_back("SetUserName(" + v + ") " + stage::CallBackManager::BaseName(k));
            answer(k);
        };
        stage::NativeDispatcher::SetServices(s);
    }
};

// One row gives the same command twice: operation and argument for the board, method and hostText
// for the queue. With an empty operation the board takes method and hostText too, typed into its
// free line.
struct Route {
    const char* operation;  // the board's button ("" for the free line)
    const char* argument;
    const char* method;     // the host command the same text is
    const char* hostText;
};

// The board's buttons and its free line reach the command table as the
// host's own queued text does (test mode off), with the same calls, keys and
// answers; names the table does not route leave their key pending and call
// nothing, either way.
TEST_F(DevConsoleSceneTest, TheBoardRoutesAsTheHostQueue) {
    // The board gets just the part a user types, and its operation must supply the rest: "4" in
    // the first row has to arrive as 1, 4, AnyState. The first two rows share a method name but
    // must land in different services. The two unrouted names stand last, so an index into the
    // recorded calls is also the index of its row.
    const Route routes[] = {
        {"TestAddZKBodyAnimation", "4", "AddBodyAnimation", "1#4#AnyState"},
        {"TestAddUnityBodyAnimation", "4", "AddBodyAnimation", "1#4#body#AnyState#CallBack#null"},
        {"TestAddUnityHandAnimation", "hand_1", "AddUnityHandAnimation", "1#hand_1#body#AnyState#CallBack#null"},
        {"TestOnPlayZKBodyAnimation", "3", "OnPlayZKBodyAnimation", "1#3#AnyState"},
        {"TestOnPlayUnityBodyAnimation", "walk", "OnPlayZKBodyAnimation", "1#walk#AnyState#CallBack#null"},
        {"TestOnPlayUnityHandAnimation", "wave", "OnPlayUnityHandAnimation", "1#wave#AnyState#CallBack#null"},
        {"TestSetHightLight", "5", "SetHightLight", "1#5#CallBack#null"},
        {"TestAddCamAni", "Cam_Full_Down", "SetCameraAni", "Cam_Full_Down#CallBack"},
        {"TestOnPlayCamAni", "Cam_Full_Down", "OnPlayAni", "Cam_Full_Down#5#CallBack"},
        {"TestSetUserName", "小明 爱拍照", "SetUserName", "小明 爱拍照"},
        {"", "", "SetUserName", "Mia#2"},
        {"TestSwitchForeground", "1", "SwitchForeground", "1"},
        {"", "", "NoSuchCommand", "a#b"},
    };
    // Each call installs a new counter that gives 1, 2, 3 and so on, whatever range is asked for.
    // Both runs thus draw the same numbers for their keys, as long as they draw equally often, and
    // their answers can be compared.
    auto pinKeys = [] {
        stage::CallBackManager::instance().setRandomSource([n = 0](int, int) mutable { return ++n; });
    };

    // From the board in the console scene.
    Start("DevConsole");
    engine::Player::RunFrames(3);
    auto* board = engine::GameObject::FindObjectOfType<stage::CommandBoard>();
    ASSERT_NE(board, nullptr);
    // Every row on screen at once: a small font on a tall board.
    board->fontSize = 10;
    board->windowRect = {0, 0, 1080, 1920};
    // Frames have to run after the resize so that the rows are laid out at their new places before
    // the driver looks for them.
    engine::Player::RunFrames(2);
    ServiceLog fromBoard;
    fromBoard.Install();
    // Pinned right before the first command, so that numbers drawn during the start do not shift
    // the keys of this run against the other.
    pinKeys();
    // Marks how many answers the start itself produced; they are cut off below, since the two
    // scenes need not start alike.
    const auto boardBefore = host_->Answers().size();
    std::string error;
    for (const Route& r : routes) {
        SCOPED_TRACE(r.method);
        // A named operation gets its argument set directly and its button clicked. The free line
        // is typed into instead, method first and then parameters, so its text fields are tested
        // as well.
        if (*r.operation) {
            board->arguments[r.operation] = r.argument;
            ASSERT_TRUE(engine::UIDriver::Click(std::string("gui:") + r.operation, &error)) << error;
        } else {
            ASSERT_TRUE(engine::UIDriver::Type("gui:CallUnity.method", r.method, &error)) << error;
            ASSERT_TRUE(engine::UIDriver::Type("gui:CallUnity.parameters", r.hostText, &error)) << error;
            ASSERT_TRUE(engine::UIDriver::Click("gui:CallUnity", &error)) << error;
            // Cleared so that the next free-line row starts from empty fields.
            board->method.clear();
            board->parameters.clear();
        }
        // A frame between rows lets the click take effect before the next row changes the board.
        engine::Player::RunFrames(1);
    }
    auto boardAnswers = host_->Answers();
    boardAnswers.erase(boardAnswers.begin(), boardAnswers.begin() + static_cast<long>(boardBefore));

    // The same texts as the host's queued commands in the main scene.
    Restart();
    Start("");
    engine::Player::RunFrames(3);
    // With test mode on, queued commands would stay in the queue and the second log would be
    // empty.
    ASSERT_FALSE(stage::InitNativeInteraction::Instance()->IsTest);
    ServiceLog fromQueue;
    fromQueue.Install();
    pinKeys();
    const auto before = host_->Answers().size();
    for (const Route& r : routes) {
        stage::AddCallMethod("CallUnity", r.method, r.hostText, std::nullopt);
        // Frames run after each command, so it is handled before the next is queued and the log
        // keeps the order of the rows.
        engine::Player::RunFrames(2);
    }
    auto queueAnswers = host_->Answers();
    queueAnswers.erase(queueAnswers.begin(), queueAnswers.begin() + static_cast<long>(before));

    EXPECT_EQ(fromBoard.calls, fromQueue.calls);
    // Thirteen rows less the two unrouted ones make eleven calls. This is an ASSERT because the
    // checks below index up to 10.
    ASSERT_EQ(fromBoard.calls.size(), std::size(routes) - 2) << "the two unrouted names call nothing";
    EXPECT_EQ(fromBoard.calls[0], "ZK.AddBody(1,4,AnyState) AddBodyAnimation");
    EXPECT_EQ(fromBoard.calls[1], "Unity.AddBody(1,4,body) AddBodyAnimation");
    EXPECT_EQ(fromBoard.calls[9], "SetUserName(小明 爱拍照) SetUserName");
    EXPECT_EQ(fromBoard.calls[10], "SetUserName(Mia) SetUserName") << "the free line's text is split at '#' by the table";
    // Names and payloads must both match, in order; this relies on the pinned keys.
    EXPECT_EQ(boardAnswers, queueAnswers);
    ASSERT_EQ(boardAnswers.size(), fromBoard.calls.size()) << "one answer a call, none for the unrouted names";
    for (const auto& [name, payload] : boardAnswers) {
        EXPECT_NE(name, "SwitchForeground");
        EXPECT_NE(name, "NoSuchCommand");
    }
}

// The development scenes come first, in the table's order (the named order,
// less those not built), then the app's own scenes.
TEST_F(DevConsoleSceneTest, DevelopmentScenesHeadTheBuildList) {
    // The full order; a build may lack some of these scenes, so the table is checked as a
    // subsequence of this list and not for equality.
    const std::vector<std::string> order = {"ModelView", "DevConsole", "FaceData", "ConfigPrint", "DevConsole2D"};
    std::vector<std::string> expected;
    for (const auto& d : stage::DevelopmentScenes()) expected.push_back(d.name);
    ASSERT_FALSE(expected.empty());
    // The table keeps the named order.
    std::size_t at = 0;
    for (const std::string& name : expected) {
        // The search starts just past the last match. After "DevConsole" at index 1, at is 2, so a
        // later "ModelView" or a second "DevConsole" is not found and fails.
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
    // Checked before any frame has run, while the launch scene is still the active one.
    EXPECT_EQ(engine::SceneManager::GetActiveScene()->name(), MainScene::kLaunchScene);
    // Build indices count from zero, so the scene after n development scenes has index n: with all
    // five built, that is 5.
    EXPECT_EQ(engine::SceneManager::GetActiveScene()->buildIndex(), static_cast<int>(expected.size()))
        << "\"Launch\" follows the development scenes";
    // These frames carry the stage from the launch scene to the main one, so they must come after
    // the launch checks above.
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
        // "ScenesManager" is checked to be absent just below, and the dispatcher is reached
        // through its Instance() further on.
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
    // There must be exactly one manager, and it sits on the console's own object. A second one
    // would leave it open which of them Instance() returns.
    ASSERT_EQ(managers.size(), 1u);
    EXPECT_EQ(managers[0]->gameObject(), control);
    EXPECT_EQ(stage::ScenesManager::Instance(), managers[0]);
    ASSERT_NE(managers[0]->SkyboxTra.get(), nullptr);
    EXPECT_NE(managers[0]->SkyboxTra->Find("StartBackdrop"), nullptr);

    ASSERT_NE(console->slider.get(), nullptr);
    ASSERT_NE(console->go.get(), nullptr);
    // The object starts hidden but must already carry its skinned renderer, so the test asks for
    // the component while it is inactive.
    EXPECT_FALSE(console->go->activeSelf());
    EXPECT_NE(console->go->GetComponent<engine::SkinnedMeshRenderer>(), nullptr);

    auto* panel = engine::GameObject::FindObjectOfType<stage::CCTestController>();
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->defaultRoleConfigPath, "Female_configuration");
    EXPECT_EQ(panel->roleConfigPath, "Female_configuration");
    // These texts are lookup keys and have to be spelled as the scene spells them; change one side
    // alone and the lookup gives null.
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
        // This search also reaches inactive children: "TestPanel" is found here, although Find
        // gives null for it a few lines on.
        EXPECT_NE(stage::UtilityTools::FindChildRecursion(panel->transform(), name), nullptr);
    }
    // At start the creation panel shows and the test panels wait for a role.
    EXPECT_TRUE(engine::GameObject::Find("CreatRolePanel") != nullptr);
    EXPECT_EQ(engine::GameObject::Find("TestPanel"), nullptr);

    // The buttons with stored listeners reach the panel's unwired
    // operations (what a click runs after the button's code listeners).
    auto runStored = [](const char* button) {
        auto* b = engine::GameObject::Find(button)->GetComponent<engine::Button>();
        ASSERT_EQ(b->persistentCalls.size(), 1u);
        for (const auto& call : b->persistentCalls)
            engine::PersistentCall::invoker(*call.target.get(), call.method, call.argument);
    };
    // The two buttons are a pair: the first sets the flag and a speed of 2, the second must undo
    // both, so the order of the two runs matters.
    runStored("StartRoleRotateButton");
    EXPECT_TRUE(panel->isRoleRotate);
    EXPECT_EQ(panel->roleRotateSpeed, 2);
    runStored("OverRoleRotateButton");
    EXPECT_FALSE(panel->isRoleRotate);
    EXPECT_EQ(panel->roleRotateSpeed, 0);

    // Test mode: queued commands stay queued; the console's start lines ran.
    dispatcher->AddCallMethod("CallUnity", "SetUserName", "x", std::nullopt);
    engine::Player::RunFrames(2);
    EXPECT_EQ(dispatcher->pendingCommands(), 1u);
}

// The emoji panel sits beside the role panel, each finding its own list
// controls, and lists the bundle folder's stickers under its own items.
TEST_F(DevConsoleSceneTest, DevConsoleHasTheEmojiPanelBesideTheRolePanel) {
    const auto stickers = persistentDir() / "BundleAssets" / "emoji";
    std::filesystem::create_directories(stickers);
    // Two files go in but one item is expected: "newemojibase" must not be listed, and
    // "emoji_wave" must lose its ".prefab.data" ending. They are written before Start, so the
    // folder is complete by the time the panel reads it.
    for (const char* f : {"emoji_wave.prefab.data", "newemojibase.prefab.data"}) std::ofstream(stickers / f) << "x";
    Start("DevConsole");
    engine::Player::RunFrames(2);
    auto* emoji = engine::GameObject::FindObjectOfType<stage::EmojiTestController>();
    auto* role = engine::GameObject::FindObjectOfType<stage::CCTestController>();
    ASSERT_NE(emoji, nullptr);
    ASSERT_NE(role, nullptr);
    for (const char* name : {"InputFieldName", "EmojiCreat", "warn", "ItemPrefab", "ItemsPanel"}) {
        SCOPED_TRACE(name);
        auto* mine = stage::UtilityTools::FindChildRecursion(emoji->transform(), name);
        ASSERT_NE(mine, nullptr);
        // Both panels may use the same names, so a lookup from the wrong root could hand one panel
        // the other's controls. The check passes when the role panel has its own object of that
        // name or none.
        EXPECT_EQ(stage::UtilityTools::FindChildRecursion(role->transform(), name) == mine, false);
    }
    ASSERT_NE(emoji->EmojiCreatButton1.get(), nullptr);
    ASSERT_NE(emoji->Warn.get(), nullptr);

    // Switched on before the click, since the click is what makes the panel list the folder.
    stage::AppConst::BundleMode = true;
    ASSERT_NE(engine::EventSystem::current(), nullptr);
    // Invoke() does not select the button as a pointer click would, so it is selected by hand
    // first.
    engine::EventSystem::current()->SetSelectedGameObject(emoji->EmojiCreatButton1->gameObject());
    emoji->EmojiCreatButton1->onClick.Invoke();
    engine::Player::RunFrames(3);
    // Indexing with a missing key gives an empty list, so a panel that listed nothing fails on the
    // size check below instead of crashing.
    const auto& items = emoji->PanelDic["EmojiCreat"];
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0]->name(), "emoji_wave");
    EXPECT_EQ(items[0]->transform()->parent(),
              stage::UtilityTools::FindChildRecursion(emoji->transform(), "ItemsPanel"));

    // The packaged record, addressed as on the phone, read from the package.
    WritePackageFile("EmojiInfo1.config", "packaged");
    std::vector<std::string> created;
    // Takes the place of the real creation and notes the id, the name and the bytes as text. It
    // writes to the local list by reference, so it must not be called once this test has ended.
    stage::TestInterface::targets().EmojiCreate = [&](auto& id, auto&, auto& name, auto& bytes) {
        created.push_back(id + " " + name + " " + std::string(bytes.begin(), bytes.end()));
    };
    items[0]->GetComponent<engine::Button>()->onClick.Invoke();
    // The read finishes in real time, not in frame time, so each round sleeps 5 ms and then runs a
    // frame to let the result be taken up. 400 rounds put the limit at about two seconds plus the
    // frames' own time.
    for (int i = 0; i < 400 && emoji->pendingReads() > 0; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        engine::Player::RunFrames(1);
    }
    // Comparing the whole list shows that one click creates one sticker, and that its bytes are
    // those of the file written above.
    EXPECT_EQ(created, (std::vector<std::string>{"1 emoji_wave packaged"}));
}

}  // namespace
