/*
 * Takes the launcher through its life: set-up when the component is added, a wake-up that runs the
 * patch flow, loads the module and binds its managers, and the per-frame driving that begins once
 * it is switched on. The recording module and the object cache seam write into one list, record_,
 * with entries such as "1:CameraMgr.OnUpdate", where the number is the generation of the script
 * domain. Tests clear that list right before the stretch they measure and then compare its order
 * or count its entries by suffix. The usual order is module file, MakeLauncher, WakeUp,
 * SwitchOnLauncher.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/app_const.h"
#include "core/bridge_seams.h"
#include "core/message_manager.h"
#include "engine/core/input.h"
#include "engine/core/time.h"
#include "engine/core/transform.h"
#include "engine/ui/graphic.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/text.h"
#include "tests/content/script_host/script_host_fixture.h"

namespace stage_test {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using stage::GameLaunch;

// A native manager in the list: driven through its own operations.
class NativeManager final : public stage::Manager {
public:
    // Public so a test can zero them and measure a single frame.
    int updates = 0, lates = 0, fixeds = 0;
    void OnUpdate() override { ++updates; }
    void OnLateUpdate() override { ++lates; }
    void OnFixedUpdate() override { ++fixeds; }
};

// Starts a test with valid settings files and with the object cache replaced by a recorder; a test
// that needs a bad file or a module writes it before making the launcher or waking it.
class LauncherTest : public ScriptHostFixture {
protected:
    void SetUp() override {
        ScriptHostFixture::SetUp();
        WritePackageFile("Launch.xml", SettingsXml({{"HotFixMode", "0"}, {"HFDllUrl", ""}}));
        WritePackageFile("Config.xml", SettingsXml(DefaultConfig()));
        GameLaunch::InstallSeams();
        // Set after InstallSeams, so nothing installed there can replace the recorder. A null root
        // is written as "-", which makes a failed lookup visible in the entry.
        stage::LauncherSeams::initObjectCache = [this](engine::Transform* recycle, engine::Transform* scene) {
            record_.push_back(std::string("cache ") + (recycle ? recycle->gameObject()->name() : "-") + " " +
                              (scene ? scene->gameObject()->name() : "-"));
        };
    }

    // "GameStart_Digital" as the Main scene holds it: the launcher disabled,
    // its two roots below it and the objects its fields name.
    GameLaunch* MakeLauncher() {
        auto* go = engine::GameObject::Create("GameStart_Digital");
        // The roots have to exist before the component is added: set-up runs inside AddComponent
        // and passes them to the object cache.
        for (const char* child : {"RecyclePoolTrs", "SceneTrs"})
            engine::GameObject::Create(child)->transform()->SetParent(go->transform(), false);
        auto* camera = engine::GameObject::Create("Main Camera");
        auto* launcher = go->AddComponent<GameLaunch>();
        launcher->setEnabled(false);
        // Assigned after set-up has already run. It is first needed at binding, where CameraMgr is
        // put on this object.
        launcher->MainCamera = camera;
        return launcher;
    }

    // Wake-up to completion: patch flow, 2 s, module, binding, gmain.
    void WakeUp() {
        // Counted beforehand so the wait ends at a new entry point call, even when an earlier
        // wake-up has left one in the list. The limit of 200 frames is well over the 2 s delay. A
        // failed assertion leaves only this helper; the calling test goes on.
        const int gmains = CountGmains();
        engine::Player::Frame();
        stage::BridgeSeams::launcherInitFunc();
        ASSERT_TRUE(FramesUntil([&] { return CountGmains() > gmains; }, 200));
    }
    // Counts over all generations: "1:gmain" and "2:gmain" together give 2.
    int CountGmains() const {
        int n = 0;
        for (auto& r : record_) n += r.ends_with(":gmain");
        return n;
    }
    // Keeps the recorded order, so the front and back of the result show who ran first and last.
    std::vector<std::string> Entries(const std::string& suffix) const {
        std::vector<std::string> out;
        for (auto& r : record_)
            if (r.ends_with(suffix)) out.push_back(r);
        return out;
    }
};

// A launcher is made per case, and the number of completed steps tells where set-up stopped: 0 for
// a missing or unreadable Launch.xml, 2 for a Config.xml without a needed entry. The later
// effects, namely the object cache, the UI manager and the message listeners, must then be absent.
TEST_F(LauncherTest, SetUpRunsInOrderAndStopsAtABadSettingsFile) {
    const struct {
        const char* name;
        // A marker and not the file's content: "ok" writes HotFixMode 0, any other text writes a
        // value that is no number.
        const char* launchXml;  // nullptr: missing
        std::map<std::string, std::string> config;
        int steps;
    } cases[] = {
        {"all good", "ok", DefaultConfig(), 6},
        {"Launch.xml missing", nullptr, DefaultConfig(), 0},
        {"HotFixMode does not parse", "bad", DefaultConfig(), 0},
        {"Config.xml lacks GameVesion",
         "ok",
         {{"DebugMode", "1"}, {"BundleMode", "1"}, {"BundleOnline", "0"}, {"GameFrameRate", "30"}},
         2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one test body, so listeners and the UI manager of the previous case
        // would otherwise be counted in this one.
        stage::MessageManager::Reset();
        stage::UIManager::Reset();
        record_.clear();
        // SetUp has written a valid file, and the previous case may have too; the "missing" case
        // needs it gone.
        std::filesystem::remove(packageDir() / "Launch.xml");
        if (c.launchXml)
            WritePackageFile("Launch.xml", SettingsXml({{"HotFixMode", std::string(c.launchXml) == "ok" ? "0" : "x"},
                                                        {"HFDllUrl", "http://example.invalid/"}}));
        WritePackageFile("Config.xml", SettingsXml(c.config));
        GameLaunch* launcher = MakeLauncher();
        EXPECT_EQ(launcher->setupSteps(), c.steps);
        const bool complete = c.steps == 6;
        EXPECT_EQ(!record_.empty(), complete);  // the object cache
        if (complete) {
            EXPECT_THAT(record_, ElementsAre("cache RecyclePoolTrs SceneTrs"));
            EXPECT_EQ(stage::AppConst::HFDllUrl, "http://example.invalid/");
        }
        EXPECT_EQ(stage::UIManager::Existing() != nullptr && stage::UIManager::Existing()->initialised(), complete);
        // Exactly one listener when complete, so a double registration fails as well.
        EXPECT_EQ(stage::MessageManager::listenerCount(stage::MessageDefine::INTERFACE_INVOCATION), complete ? 1u : 0u);
        EXPECT_EQ(stage::MessageManager::listenerCount(stage::MessageDefine::GAMEEVENT_INVOCATION), complete ? 1u : 0u);
        engine::DestroyImmediate(launcher->gameObject());
        GameLaunch::Reset();
    }
}

TEST_F(LauncherTest, WakeUpBindsTheElevenManagersInOrderThenCallsTheEntryPoint) {
    std::vector<std::string> patchSteps;
    stage::LauncherSeams::patchInit = [&] { patchSteps.push_back("init@" + std::to_string(engine::Time::time())); };
    // The launcher goes on only when the callback is called. Calling it at once stands for a patch
    // flow with nothing to wait for.
    stage::LauncherSeams::patchStart = [&](std::function<void()> done) {
        patchSteps.push_back("start@" + std::to_string(engine::Time::time()));
        done();
    };
    WritePackageFile("HotFix_Project.dll", Module(RecordingModule()));
    GameLaunch* launcher = MakeLauncher();
    // Drops the object cache entry that set-up has just recorded; the list below starts at the
    // module's registration.
    record_.clear();
    WakeUp();
    ASSERT_EQ(patchSteps.size(), 2u);
    // The patch flow starts two seconds after its set-up.
    const float init = std::stof(patchSteps[0].substr(5)), start = std::stof(patchSteps[1].substr(6));
    // The cuts of 5 and 6 characters remove "init@" and "start@". The tolerance of 0.05 s leaves
    // room for one frame of 1/30 s.
    EXPECT_NEAR(start - init, 2.f, 0.05f);

    std::vector<std::string> expected{"1:registered"};
    // Builds the full expected order: a manager gets Awake, Start and OnShow before the next one
    // is touched, and the entry point comes after the last. CameraMgr wakes on the camera, three
    // managers wake on no object, and the rest on the launcher's own.
    for (auto& name : GameLaunch::ManagerNames()) {
        const std::string on = name == "CameraMgr" ? "Main Camera" : "GameStart_Digital";
        expected.push_back("1:" + name + ".Awake@" + (name == "EmojiMgr" || name == "ZKFaceMgr" || name == "DynamicVideoMgr"
                                                          ? std::string("none")
                                                          : on));
        expected.push_back("1:" + name + ".Start");
        expected.push_back("1:" + name + ".OnShow");
    }
    expected.push_back("1:gmain");
    EXPECT_THAT(record_, ElementsAreArray(expected));
    EXPECT_EQ(launcher->m_ManagerList.size(), 11u);
    EXPECT_EQ(launcher->m_ManagerList[0]->HotFixClassName, "HotFix_Project.CameraMgr");
    EXPECT_TRUE(launcher->m_ManagerList[0]->IsHotFix);
}

TEST_F(LauncherTest, StepsRunOnlyOnceStartAppSwitchedTheLauncherOn) {
    WritePackageFile("HotFix_Project.dll", Module(RecordingModule()));
    GameLaunch* launcher = MakeLauncher();
    // Put in before the wake-up, so it sits ahead of the eleven module managers, which are added
    // behind it.
    auto native = std::make_shared<NativeManager>();
    launcher->m_ManagerList.push_back(native);
    WakeUp();
    record_.clear();
    Frames(3);
    EXPECT_TRUE(Entries(".OnUpdate").empty());
    EXPECT_EQ(native->updates, 0);

    stage::SwitchOnLauncher();  // the host's "StartApp"
    EXPECT_TRUE(launcher->enabled());
    engine::Player::Frame();  // its start; fixed steps come from the next frame
    record_.clear();
    // Cleared after the starting frame, so the counts below belong to one ordinary frame.
    native->updates = native->lates = native->fixeds = 0;
    engine::Player::Frame();
    const auto updates = Entries(".OnUpdate");
    ASSERT_EQ(updates.size(), 11u);
    EXPECT_EQ(updates.front(), "1:CameraMgr.OnUpdate");
    EXPECT_EQ(updates.back(), "1:TheaterMgr.OnUpdate");
    EXPECT_EQ(Entries(".OnLateUpdate").size(), 11u);
    // A frame may hold more than one fixed step, so only a lower bound is known here.
    EXPECT_GE(Entries(".OnFixedUpdate").size(), 11u);
    EXPECT_EQ(native->updates, 1);
    EXPECT_EQ(native->lates, 1);
    // The native manager supplies the number of fixed steps: two steps, for example, must give 2 *
    // 11 = 22 module entries.
    EXPECT_EQ(static_cast<std::size_t>(native->fixeds) * 11, Entries(".OnFixedUpdate").size());
}

// A repeated wake-up adds to the manager list and does not replace it, so both sets are updated in
// every frame, the older one first.
TEST_F(LauncherTest, ASecondWakeUpBindsASecondSetAndBothAreDriven) {
    WritePackageFile("HotFix_Project.dll", Module(RecordingModule()));
    GameLaunch* launcher = MakeLauncher();
    WakeUp();
    stage::SwitchOnLauncher();
    // The key A while enabled starts the wake-up again.
    engine::InputDriver::TapKey(engine::KeyCode::A);
    // Waits for the total of 2, since the first wake-up has already left one call in the list.
    ASSERT_TRUE(FramesUntil([&] { return CountGmains() == 2; }, 200));
    EXPECT_EQ(launcher->m_ManagerList.size(), 22u);
    record_.clear();
    engine::Player::Frame();
    const auto updates = Entries(".OnUpdate");
    ASSERT_EQ(updates.size(), 22u);
    // Each set in its own domain: the first keeps generation 1.
    EXPECT_EQ(updates[0], "1:CameraMgr.OnUpdate");
    // Index 11 is the first entry of the second set, right behind the eleven of the first.
    EXPECT_EQ(updates[11], "2:CameraMgr.OnUpdate");
    // The first domain is no longer the host's, yet its managers still run.
    EXPECT_NE(launcher->m_ManagerList[0].get(), launcher->m_ManagerList[11].get());
}

TEST_F(LauncherTest, AManagerTheModuleLacksLeavesAnEmptyEntryAndTheRestRun) {
    // Builds the module without this one class.
    WritePackageFile("HotFix_Project.dll", Module(RecordingModule("FaceMgr")));
    GameLaunch* launcher = MakeLauncher();
    WakeUp();
    ASSERT_EQ(launcher->m_ManagerList.size(), 11u);
    // The slot stays in the list as null, so the other managers keep their positions. Whatever
    // walks the list has to skip it, as the ten updates below show.
    EXPECT_EQ(launcher->m_ManagerList[5], nullptr);
    EXPECT_TRUE(LogContains(engine::LogType::Error, "no class HotFix_Project.FaceMgr"));
    stage::SwitchOnLauncher();
    record_.clear();
    engine::Player::Frame();
    EXPECT_EQ(Entries(".OnUpdate").size(), 10u);
}

TEST_F(LauncherTest, AFailedPatchFlowBindsNothing) {
    // Never calls its callback, which is how the launcher learns of success.
    stage::LauncherSeams::patchStart = [](std::function<void()>) {};  // reports its failure itself
    WritePackageFile("HotFix_Project.dll", Module(RecordingModule()));
    GameLaunch* launcher = MakeLauncher();
    record_.clear();
    stage::BridgeSeams::launcherInitFunc();
    // 90 frames are 3 s, past the 2 s delay, so the patch flow has had its turn and still nothing
    // was bound.
    Frames(90);
    EXPECT_TRUE(record_.empty());
    EXPECT_TRUE(launcher->m_ManagerList.empty());
    // Without managers the per-frame step drives the UI manager alone.
    stage::SwitchOnLauncher();
    Frames(2);
    EXPECT_TRUE(record_.empty());
}

TEST_F(LauncherTest, TheCommonConfirmNeedsItsBuiltInResource) {
    MakeLauncher();
    // Counted after the launcher and camera are made, so the comparison shows that the failed call
    // left no half-built dialog behind.
    const auto before = engine::GameObject::AllSceneObjects().size();
    GameLaunch::OpenCommonConfirm("title", "text", [] {}, [] {});
    EXPECT_TRUE(LogContains(engine::LogType::Error, "no built-in resource CommonConfirm"));
    EXPECT_EQ(engine::GameObject::AllSceneObjects().size(), before);
}

// The loading screen advances one step a frame: each step's text, then its
// fill amount; the bundle table loads at the second step only. A missing
// text or an image destroyed on the way leaves the rest running.
TEST_F(LauncherTest, StartGameShowsOneLoadingStepAFrame) {
    GameLaunch* launcher = MakeLauncher();
    int tableLoads = 0;
    stage::LauncherSeams::loadAssetBundleConfig = [&] { ++tableLoads; };
    auto make = [](const char* name) {
        auto* go = engine::GameObject::Create(name);
        // A plain object has no rectangle; it is converted before the image or text is added to
        // it.
        engine::RectTransform::ConvertInPlace(go);
        return go;
    };
    auto* image = make("bar")->AddComponent<engine::Image>();
    // A start value other than 0, so that the first step's reset to 0 can be seen.
    image->setFillAmount(0.5f);
    auto* text = make("label")->AddComponent<engine::Text>();
    text->setText("准备中");

    const struct {
        const char* text;
        float fill;
        int tableLoads;
    } frames[] = {
        {"准备中", 0, 0},  // the first step, inside the start: the text stays
        {"加载本地数据...", 0.1f, 1},
        {"加载dll...", 0.2f, 1},
        {"加载数据表...", 0.6f, 1},
        {"加载配置文件...", 0.9f, 1},
        {"初始化场景...", 1, 1},
    };
    // The coroutine runs up to its first wait inside this call, which is why row 0 is checked
    // before any frame.
    engine::RoutineHandle handle = launcher->StartCoroutine(launcher->StartGame(image, text));
    for (std::size_t i = 0; i < std::size(frames); ++i) {
        SCOPED_TRACE("frame " + std::to_string(i));
        if (i > 0) engine::Player::Frame();
        EXPECT_EQ(text->text(), frames[i].text);
        EXPECT_FLOAT_EQ(image->fillAmount(), frames[i].fill);
        EXPECT_EQ(tableLoads, frames[i].tableLoads);
        // Finished exactly at the sixth row: the last step sets its values and ends without
        // waiting for another frame.
        EXPECT_EQ(handle.isDone(), i + 1 == std::size(frames));
    }
    // One frame more than needed, to show that nothing runs after the end.
    engine::Player::Frame();
    EXPECT_EQ(text->text(), "初始化场景...");
    EXPECT_EQ(tableLoads, 1);

    // No text, and the image gone after the second step.
    tableLoads = 0;
    handle = launcher->StartCoroutine(launcher->StartGame(image, nullptr));
    engine::Player::Frame();
    EXPECT_FLOAT_EQ(image->fillAmount(), 0.1f);
    engine::DestroyImmediate(image->gameObject());
    // Four steps remain after the second, so five frames leave one to spare.
    for (int i = 0; i < 5; ++i) engine::Player::Frame();
    EXPECT_TRUE(handle.isDone());
    EXPECT_EQ(tableLoads, 1);
    // Left over from the first run: the second was given no text to write to.
    EXPECT_EQ(text->text(), "初始化场景...");
}

}  // namespace
}  // namespace stage_test
