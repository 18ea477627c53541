// The message bus and the host calls that feed it.

#include <gtest/gtest.h>

#include <thread>

#include "bridge/android_manager.h"
#include "bridge/host_interface.h"
#include "core/message_manager.h"
#include "core/bootstrap.h"
#include "core/main_scene.h"
#include "core/progress_manager.h"
#include "engine/core/time.h"
#include "tests/bridge/recording_host.h"
#include "tests/core/stage_fixture.h"

namespace stage_test {
namespace {

using stage::ArgArray;
using stage::MessageDefine;
using stage::MessageManager;

// What the script module's command entry received.
struct Delivered {
    // One recorded delivery to the subscribed listener. Items of the argument array that are
    // neither a string nor bytes leave no trace here.
    std::string className, funcName;
    std::vector<std::string> texts;  // the text items of the argument array
    std::size_t bytes = 0;           // length of a byte item, when present
    bool hasBytes = false;
    // The frame in which the listener ran, which lets a test check the spacing between deliveries.
    int frame = 0;
};

class BusTest : public StageFixture {
protected:
    // Replaces the launcher calls with recorders, so a test sees that the bridge asked for them
    // without starting a real launcher. The listener is added here because a command with no
    // listeners is dropped instead of queued.
    void SetUp() override {
        StageFixture::SetUp();
        host_ = InstallRecordingHost();
        MessageManager::Instance();
        Subscribe(this, "InvokeHotFixFunc");
        stage::BridgeSeams::switchOnLauncher = [this](engine::GameObject& go) { launcherOn_.push_back(go.name()); };
        stage::BridgeSeams::launcherInitFunc = [this] { ++initFuncs_; };
    }

    // Adds a listener that stores what it receives. The bus identifies a listener by owner and
    // name but does not merge duplicates, so calling this twice with the same pair records each
    // command twice.
    void Subscribe(const void* owner, const std::string& name) {
        MessageManager::AddListener(MessageDefine::INTERFACE_INVOCATION,
                                    {owner, name, stage::Listener3([this](const std::string& c, const std::string& f, const ArgArray& args) {
                                         Delivered d{c, f, {}, 0, false, engine::Time::frameCount()};
                                         // An argument is a variant, and get_if returns null for
                                         // other types, so an item is simply passed over when it
                                         // matches neither check.
                                         for (auto& a : args) {
                                             if (auto* s = std::get_if<std::string>(&a)) d.texts.push_back(*s);
                                             if (auto* b = std::get_if<stage::Bytes>(&a)) {
                                                 d.bytes = b->size();
                                                 d.hasBytes = true;
                                             }
                                         }
                                         delivered_.push_back(d);
                                     })});
    }

    // The first text item of a delivery is the command name. A delivery without text items shows
    // up as an empty string, so the count stays right.
    std::vector<std::string> DeliveredNames() {
        std::vector<std::string> out;
        for (auto& d : delivered_) out.push_back(d.texts.empty() ? "" : d.texts[0]);
        return out;
    }

    std::shared_ptr<HostRecord> host_;
    std::vector<Delivered> delivered_;
    std::vector<std::string> launcherOn_;
    int initFuncs_ = 0;
};

// While AppConst::Initializes is false, commands pile up and frames leave them alone. Once it is
// true, one command goes out per frame, oldest first.
TEST_F(BusTest, QueuedCommandsWaitForTheGateThenLeaveOnePerFrameInOrder) {
    for (const char* name : {"A", "B", "C"}) stage::CallUnity(name, std::string("p") + name);
    engine::Player::RunFrames(5);
    EXPECT_TRUE(delivered_.empty());
    EXPECT_EQ(MessageManager::queuedCount(), 3u);

    stage::AppConst::Initializes = true;
    engine::Player::RunFrames(2);
    EXPECT_EQ(DeliveredNames(), (std::vector<std::string>{"A", "B"}));
    // C needs just the first of these two frames. The second would reveal a command delivered
    // twice.
    engine::Player::RunFrames(2);
    ASSERT_EQ(delivered_.size(), 3u);
    EXPECT_EQ(delivered_[1].frame + 1, delivered_[2].frame);
    EXPECT_EQ(delivered_[0].className, "HotFix_Project.InterfaceMgr");
    EXPECT_EQ(delivered_[0].funcName, "InvokeFunc");
    EXPECT_EQ(delivered_[0].texts, (std::vector<std::string>{"A", "pA"}));
    EXPECT_TRUE(LogContains(engine::LogType::Log, "方法名：InvokeHotFixFunc"));
    EXPECT_TRUE(LogContains(engine::LogType::Log, "接口方法调用：A参数：pA"));
}

// StartApp switches on the launcher object and does not go to the script module, whether or not it
// comes with bytes.
TEST_F(BusTest, StartAppIsCaughtInBothForms) {
    engine::GameObject::Create("GameStart_Digital");
    // The gate is opened so that a StartApp wrongly put in the queue would be delivered within the
    // three frames and break the empty check below.
    stage::AppConst::Initializes = true;
    stage::CallUnity("StartApp", "");
    std::vector<std::uint8_t> data{1, 2};
    EXPECT_TRUE(stage::CallUnity("StartApp", "x", data));
    engine::Player::RunFrames(3);
    EXPECT_EQ(launcherOn_, (std::vector<std::string>{"GameStart_Digital", "GameStart_Digital"}));
    EXPECT_TRUE(delivered_.empty());
}

// The byte form has no special treatment for WakeUpUnity. It reaches the script module as text
// plus bytes, and neither the launcher nor the progress task is started.
TEST_F(BusTest, WakeUpUnityInTheByteFormIsQueuedLikeAnyCommand) {
    stage::AppConst::Initializes = true;
    std::vector<std::uint8_t> data{7, 7, 7};
    EXPECT_TRUE(stage::CallUnity("WakeUpUnity", "p", data));
    engine::Player::RunFrames(2);
    ASSERT_EQ(delivered_.size(), 1u);
    EXPECT_EQ(delivered_[0].texts, (std::vector<std::string>{"WakeUpUnity", "p"}));
    EXPECT_TRUE(delivered_[0].hasBytes);
    EXPECT_EQ(delivered_[0].bytes, 3u);
    EXPECT_EQ(initFuncs_, 0);
    EXPECT_FALSE(stage::ProgressManager::Instance().HasTask("WakeUpUnity"));
    EXPECT_TRUE(LogContains(engine::LogType::Log, "接口2方法调用：WakeUpUnity参数：pdata长度：3"));
}

// The text form is handled by the bridge itself. It starts a progress task, calls the launcher's
// init function and reports progress to the host, beginning with 0 on the first frame.
TEST_F(BusTest, WakeUpUnityInTheTextFormReportsProgressAndWakesTheLauncher) {
    stage::CallUnity("WakeUpUnity", "ignored");
    EXPECT_TRUE(host_->Answers().empty()) << "the work runs on the main loop";
    engine::Player::RunFrames(1);
    EXPECT_EQ(initFuncs_, 1);
    auto reports = host_->PayloadsOf("WakeUpUnityProgress");
    ASSERT_EQ(reports.size(), 1u) << "the first report goes out at once";
    EXPECT_EQ(reports[0], (std::vector<std::string>{"WakeUpUnityProgress", "True", "0"}));

    auto& progress = stage::ProgressManager::Instance();
    // Completing one step moves the overall value to a third. The report shows it with seven
    // significant digits, as "0.3333333".
    progress.UpdateTaskProgress("WakeUpUnity", "UIPackage", 1);
    engine::Player::RunFrames(16);  // just over 0.5 s
    reports = host_->PayloadsOf("WakeUpUnityProgress");
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ(reports[1][2], "0.3333333");

    // A second wake-up resets the task and starts a second poller.
    stage::CallUnity("WakeUpUnity", "");
    engine::Player::RunFrames(1);
    EXPECT_EQ(initFuncs_, 2);
    // The earlier third is gone, so a repeated wake-up starts counting again instead of
    // continuing.
    EXPECT_FLOAT_EQ(progress.GetProgress("WakeUpUnity"), 0.f);
    EXPECT_TRUE(delivered_.empty());
}

TEST_F(BusTest, CommandWithoutListenersIsDropped) {
    MessageManager::RemoveAllListener();
    stage::AppConst::Initializes = true;
    stage::CallUnity("Lost", "");
    // Checked without running a frame: the command is discarded in the call itself, not held for a
    // listener that might be added later.
    EXPECT_EQ(MessageManager::queuedCount(), 0u);
}

// Duplicates are kept as separate entries, and RemoveListener takes out one entry per call, so two
// additions need two removals.
TEST_F(BusTest, ListenerAddedTwiceRunsTwiceAndRemovalTakesTheFirst) {
    Subscribe(this, "InvokeHotFixFunc");
    stage::AppConst::Initializes = true;
    stage::CallUnity("Twice", "");
    engine::Player::RunFrames(1);
    EXPECT_EQ(delivered_.size(), 2u);

    MessageManager::RemoveListener(MessageDefine::INTERFACE_INVOCATION, this, "InvokeHotFixFunc");
    EXPECT_EQ(MessageManager::listenerCount(MessageDefine::INTERFACE_INVOCATION), 1u);
    MessageManager::RemoveListener(MessageDefine::INTERFACE_INVOCATION, this, "InvokeHotFixFunc");
    EXPECT_EQ(MessageManager::listenerCount(MessageDefine::INTERFACE_INVOCATION), 0u);
    // Removing under a key that was not registered has to pass without an exception.
    MessageManager::RemoveListener("unknown key", this, "x");
}

// A throwing listener is logged, and the command it failed on is not put back. The next frame goes
// on with the next command, so "One" appears once and "Two" still arrives.
TEST_F(BusTest, FailingListenerEndsThatFramesHandOutOnly) {
    // Added after the fixture's recorder, which therefore runs first and sees a command before
    // this listener throws.
    MessageManager::AddListener(MessageDefine::INTERFACE_INVOCATION,
                                {this, "Thrower", stage::Listener3([](const std::string&, const std::string&, const ArgArray&) {
                                     throw std::runtime_error("module failed");
                                 })});
    stage::AppConst::Initializes = true;
    stage::CallUnity("One", "");
    stage::CallUnity("Two", "");
    engine::Player::RunFrames(2);
    EXPECT_EQ(DeliveredNames(), (std::vector<std::string>{"One", "Two"}));
    EXPECT_TRUE(LogContains(engine::LogType::Error, "module failed"));
    EXPECT_EQ(MessageManager::queuedCount(), 0u);
}

// Dispatch bypasses the queue: no frame runs here and the gate is not opened. The argument count
// picks the listeners, so the call with an array reaches the Listener1 and the bare call reaches
// the Listener0.
TEST_F(BusTest, GameEventsAreDispatchedAtOnceToMatchingListeners) {
    std::vector<std::string> events;
    int bare = 0;
    MessageManager::AddListener(MessageDefine::GAMEEVENT_INVOCATION,
                                {this, "InvokeGameEventFunc", stage::Listener1([&](const ArgArray& args) {
                                     events.push_back(std::get<std::string>(args.at(0)));
                                 })});
    MessageManager::AddListener(MessageDefine::GAMEEVENT_INVOCATION, {this, "Bare", stage::Listener0([&] { ++bare; })});
    MessageManager::Dispatch(MessageDefine::GAMEEVENT_INVOCATION,
                             ArgArray{std::string("SpineFaceTraker"), std::vector<std::string>{"1", "3", "4"}});
    MessageManager::Dispatch(MessageDefine::GAMEEVENT_INVOCATION);
    EXPECT_EQ(events, std::vector<std::string>{"SpineFaceTraker"});
    EXPECT_EQ(bare, 1);
}

// Commands may be sent from threads other than the main one. How the two streams interleave is
// left open, but within one thread the sending order must hold.
TEST_F(BusTest, CommandsFromTwoThreadsKeepEachThreadsOrder) {
    stage::AppConst::Initializes = true;
    auto sender = [](const char* prefix) {
        for (int i = 0; i < 50; ++i) stage::CallUnity(std::string(prefix) + std::to_string(i), "");
    };
    // Both threads are joined before frames run, so 100 commands are waiting and 100 frames at one
    // per frame deliver them all.
    std::thread a(sender, "a"), b(sender, "b");
    a.join();
    b.join();
    engine::Player::RunFrames(100);
    ASSERT_EQ(delivered_.size(), 100u);
    int nextA = 0, nextB = 0;
    for (auto& name : DeliveredNames()) {
        // A counter per sender: "a17" must be the eighteenth name starting with "a", wherever the
        // "b" names fall between.
        int& next = name[0] == 'a' ? nextA : nextB;
        EXPECT_EQ(std::stoi(name.substr(1)), next++);
    }
}

// Adding the component and running a frame registers with the host, which receives a proxy for its
// later calls and a first report that start-up is done.
TEST_F(BusTest, RegistrationHandsTheHostAProxyAndReportsInitFinish) {
    engine::GameObject::Create("Bridge")->AddComponent<stage::AndroidManager>();
    engine::Player::RunFrames(1);
    // Must stop the test on failure, because the proxy is dereferenced below.
    ASSERT_NE(host_->proxy, nullptr);
    EXPECT_EQ(host_->Answers().front(),
              (std::pair<std::string, std::vector<std::string>>{"UnityInitFinish", {"UnityInitFinish", "true"}}));
    EXPECT_EQ(host_->made, 1) << "registration and its report go to one host object";
    stage::CallBackManager::instance().callBack("Anything", true);
    EXPECT_EQ(host_->made, 2) << "every answer makes a new one";
    EXPECT_FALSE(host_->proxy->CallUnityGetValue("GetRoleInfo", "1"));
    EXPECT_TRUE(host_->proxy->CallUnity("Cmd", "p", std::vector<std::uint8_t>{}));
    // One queued command means that the value request before it put nothing in the queue, and that
    // an empty byte array does not stop a command from being queued.
    EXPECT_EQ(MessageManager::queuedCount(), 1u);
}

// Runs the real bootstrap instead of setting the gate by hand. A command sent before the first
// frame has to wait in the queue and come out once the bootstrap has opened the gate.
TEST_F(BusTest, BootedStageRegistersThenDeliversOnceTheGateOpens) {
    WritePackageFile("Config.xml", SettingsXml(DefaultConfig()));  // bundle mode, no archive
    // The bundle bootstrap and the bridge, as the main scene makes them.
    stage::MainScene::Reset();
    stage::MainScene::Add("SubGameManager",
                          [] { engine::GameObject::Create("SubGameManager")->AddComponent<stage::SubGameManager>(); });
    stage::MainScene::Add("AndroidManager",
                          [] { engine::GameObject::Create("AndroidManager")->AddComponent<stage::AndroidManager>(); });
    stage::MainScene::Build();
    stage::CallUnity("Early", "");
    engine::Player::RunFrames(1);
    ASSERT_FALSE(host_->Answers().empty());
    EXPECT_EQ(host_->Answers().front().first, "UnityInitFinish");
    EXPECT_TRUE(delivered_.empty()) << "the gate opens a frame after the bootstrap starts";
    engine::Player::RunFrames(2);
    EXPECT_TRUE(stage::AppConst::Initializes);
    EXPECT_EQ(DeliveredNames(), std::vector<std::string>{"Early"});
}

// With no host factory, registration ends in a logged error and no exception reaches the caller.
TEST_F(BusTest, RegistrationWithoutAHostIsLogged) {
    stage::AndroidLink::SetHostFactory(nullptr);
    stage::AndroidManager::RegisterWithHost();
    EXPECT_TRUE(LogContains(engine::LogType::Error, "Registration with the host failed"));
}

}  // namespace
}  // namespace stage_test
