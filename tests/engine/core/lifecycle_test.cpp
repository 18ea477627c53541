/*
 * Pins down when the engine calls components, coroutines, hooks and posted work. Recorder, the
 * routines and the hooks write their names to one shared list, and each test steps the player with
 * Player::Frame and compares what was added. Take empties that list, so tests call it to drop
 * setup noise before the part they measure. The remaining tests check the clock and work posted
 * from other threads.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <thread>

#include "engine/core/game_object.h"
#include "engine/core/mono_behaviour.h"
#include "engine/core/player.h"
#include "engine/core/routine.h"
#include "engine/core/time.h"
#include "engine/core/transform.h"
#include "tests/support/player_fixture.h"

using namespace engine;

namespace {

// Shared by everything that records here. It has no lock, so entries are made on the main thread;
// the thread test uses atomics instead.
std::vector<std::string> calls;

// Writes its tag and the callback's name for each call it gets, which turns call order into a list
// that can be compared.
class Recorder : public MonoBehaviour {
    ENGINE_COMPONENT(Recorder)
public:
    // AddComponent on an active object runs Awake and OnEnable before the caller can change this,
    // so those two are recorded as "r" even when another tag follows.
    std::string tag = "r";
    bool throwInUpdate = false;
    void Awake() override { calls.push_back(tag + ".Awake"); }
    void OnEnable() override { calls.push_back(tag + ".OnEnable"); }
    void Start() override { calls.push_back(tag + ".Start"); }
    void FixedUpdate() override { calls.push_back(tag + ".FixedUpdate"); }
    void Update() override {
        calls.push_back(tag + ".Update");
        // Thrown after the entry is made, so the failing call still shows in the list.
        if (throwInUpdate) throw std::runtime_error("boom");
    }
    void LateUpdate() override { calls.push_back(tag + ".LateUpdate"); }
    void OnGUI() override { calls.push_back(tag + ".OnGUI"); }
    void OnDisable() override { calls.push_back(tag + ".OnDisable"); }
    void OnDestroy() override { calls.push_back(tag + ".OnDestroy"); }
    void OnApplicationQuit() override { calls.push_back(tag + ".OnApplicationQuit"); }
};

class Lifecycle : public stage_test::PlayerFixture {
protected:
    void SetUp() override {
        PlayerFixture::SetUp();
        // Done after the base setup, so entries left by the previous test's teardown are dropped
        // as well.
        calls.clear();
    }
    // One fixed step equals the 1/30 s frame that these tests run at, which gives one FixedUpdate
    // a frame once Start has run.
    void Configure(PlayerSettings& s) override { s.fixedDeltaTime = 1.0 / 30.0; }
};

// Routines that note each resumption.
Routine EveryFrame(std::string tag) {
    for (;;) {
        // The wait comes first, so the tag appears on the first resumption and not while the
        // coroutine is being started. The loop has no end of its own.
        co_await NextFrame{};
        calls.push_back(tag);
    }
}

Routine AtEndOfFrame(std::string tag) {
    for (;;) {
        co_await WaitForEndOfFrame{};
        calls.push_back(tag);
    }
}

// Returns what was recorded since the last call and empties the list, so each expectation covers
// just its own stretch.
std::vector<std::string> Take() {
    auto out = calls;
    calls.clear();
    return out;
}

}  // namespace

TEST_F(Lifecycle, CallbacksRunInTheFrameOrder) {
    GameObject* go = GameObject::Create("go");
    // On an active object Awake and OnEnable run inside AddComponent, while Start waits for the
    // next frame.
    go->AddComponent<Recorder>();
    EXPECT_EQ(Take(), (std::vector<std::string>{"r.Awake", "r.OnEnable"}));
    Player::Frame();
    EXPECT_EQ(Take(), (std::vector<std::string>{"r.Start", "r.Update", "r.LateUpdate", "r.OnGUI"}))
        << "no FixedUpdate before Start";
    Player::Frame();
    EXPECT_EQ(Take(), (std::vector<std::string>{"r.FixedUpdate", "r.Update", "r.LateUpdate", "r.OnGUI"}));
    // The frame after Destroy brings no more updates, just the two closing callbacks, disable
    // before destroy.
    Destroy(go);
    Player::Frame();
    EXPECT_EQ(Take(), (std::vector<std::string>{"r.OnDisable", "r.OnDestroy"}));
}

TEST_F(Lifecycle, HooksRunAtTheirPlaceInTheFrame) {
    auto* recorder = GameObject::Create("go")->AddComponent<Recorder>();
    // Gets Start out of the way, so that the measured frame is an ordinary one with a FixedUpdate.
    Player::Frame();
    recorder->StartCoroutine(EveryFrame("Routine"));
    recorder->StartCoroutine(AtEndOfFrame("EndOfFrameWait"));
    Take();
    for (auto [hook, name] : std::initializer_list<std::pair<PlayerHook, const char*>>{
             {PlayerHook::Input, "Input"},
             {PlayerHook::AsyncCompletions, "Async"},
             {PlayerHook::Tweens, "Tweens"},
             {PlayerHook::Animation, "Animation"},
             {PlayerHook::Constraints, "Constraints"},
             {PlayerHook::Render, "Render"},
             {PlayerHook::GUIBegin, "GUIBegin"},
             {PlayerHook::GUIEnd, "GUIEnd"},
             {PlayerHook::EndOfFrame, "EndOfFrame"},
             {PlayerHook::Present, "Present"}}) {
        std::string n = name;
        Player::AddHook(hook, [n] { calls.push_back(n); });
    }
    Player::Post([] { calls.push_back("Posted"); });
    Player::Frame();
    // Posted work runs before FixedUpdate. Ordinary coroutines resume after Update and the async
    // hook but before LateUpdate, and end-of-frame waits resume after the GUI yet ahead of the
    // EndOfFrame hook. Code that depends on this order breaks if a stage moves.
    std::vector<std::string> expected{"Input",       "Posted",    "r.FixedUpdate", "r.Update",
                                      "Async",       "Routine",   "Tweens",        "Animation",
                                      "Constraints", "r.LateUpdate", "Render",     "GUIBegin",
                                      "r.OnGUI",     "GUIEnd",    "EndOfFrameWait", "EndOfFrame",
                                      "Present"};
    EXPECT_EQ(Take(), expected);
}

TEST_F(Lifecycle, DisabledBehaviourStillWakesButGetsNoFrameCalls) {
    GameObject* go = GameObject::Create("go");
    go->SetActive(false);
    auto* r = go->AddComponent<Recorder>();
    EXPECT_TRUE(Take().empty()) << "no Awake on an inactive object";
    // Disabled before the object was ever active. Activation then wakes the component without
    // enabling it; OnEnable follows at once when the flag is set, and Start comes with the next
    // frame.
    r->setEnabled(false);
    go->SetActive(true);
    EXPECT_EQ(Take(), (std::vector<std::string>{"r.Awake"}));
    Player::Frame();
    EXPECT_TRUE(Take().empty());
    r->setEnabled(true);
    EXPECT_EQ(Take(), (std::vector<std::string>{"r.OnEnable"}));
    Player::Frame();
    EXPECT_EQ(Take().front(), "r.Start");
}

TEST_F(Lifecycle, DeactivatingAParentDisablesTheSubtree) {
    GameObject* parent = GameObject::Create("parent");
    GameObject* child = GameObject::Create("child");
    child->transform()->SetParent(parent->transform());
    child->AddComponent<Recorder>()->tag = "c";
    // Drops the Awake and OnEnable entries, which were made under the default tag.
    Take();
    parent->SetActive(false);
    EXPECT_FALSE(child->activeInHierarchy());
    // The child's own flag is untouched; it is inactive through its parent.
    EXPECT_TRUE(child->activeSelf());
    EXPECT_EQ(Take(), (std::vector<std::string>{"c.OnDisable"}));
    // Coming back repeats OnEnable but not Awake.
    parent->SetActive(true);
    EXPECT_EQ(Take(), (std::vector<std::string>{"c.OnEnable"}));
}

TEST_F(Lifecycle, AnExceptionEndsOnlyThatCallback) {
    GameObject* go = GameObject::Create("go");
    auto* bad = go->AddComponent<Recorder>();
    bad->tag = "bad";
    bad->throwInUpdate = true;
    go->AddComponent<Recorder>()->tag = "good";
    Player::Frame();
    auto got = Take();
    EXPECT_NE(std::find(got.begin(), got.end(), "good.Update"), got.end());
    // The component that threw in Update still gets LateUpdate in the same frame, so an exception
    // does not disable it.
    EXPECT_NE(std::find(got.begin(), got.end(), "bad.LateUpdate"), got.end());
    EXPECT_TRUE(LogContains(LogType::Exception, "boom"));
}

TEST_F(Lifecycle, UpdatesGoInCreationOrderAndNewcomersWaitForTheNextFrame) {
    GameObject* a = GameObject::Create("a");
    a->AddComponent<Recorder>()->tag = "a";
    GameObject* b = GameObject::Create("b");
    b->AddComponent<Recorder>()->tag = "b";
    Player::Frame();
    Take();
    // The first frame, with its Start calls, was thrown away; the order is read from a plain one.
    Player::Frame();
    auto got = Take();
    auto ia = std::find(got.begin(), got.end(), "a.Update");
    auto ib = std::find(got.begin(), got.end(), "b.Update");
    EXPECT_LT(ia, ib);
}

TEST_F(Lifecycle, QuitTellsEveryoneThenTearsDown) {
    GameObject::Create("go")->AddComponent<Recorder>();
    Player::Frame();
    Take();
    // Runs the closing callbacks before it returns, with no further frame needed.
    Player::Shutdown();
    EXPECT_EQ(Take(), (std::vector<std::string>{"r.OnApplicationQuit", "r.OnDisable", "r.OnDestroy"}));
    // The fixture's TearDown shuts down again harmlessly; start a fresh player for it.
    PlayerSettings s;
    Player::Start(s);
}

TEST_F(Lifecycle, TimeAdvancesByTheClockAndTheTimeScale) {
    // Three frames of 1/30 s add up to 0.1 s.
    Player::RunFrames(3);
    EXPECT_NEAR(Time::time(), 0.1f, 1e-5f);
    EXPECT_NEAR(Time::deltaTime(), 1.f / 30.f, 1e-6f);
    EXPECT_EQ(Time::frameCount(), 3);
    // At half scale a frame counts as 1/60 s of game time, while the unscaled delta stays at 1/30.
    // The real time since startup is therefore 4/30 s after four frames, untouched by the scale.
    Time::setTimeScale(0.5f);
    Player::Frame();
    EXPECT_NEAR(Time::deltaTime(), 1.f / 60.f, 1e-6f);
    EXPECT_NEAR(Time::unscaledDeltaTime(), 1.f / 30.f, 1e-6f);
    EXPECT_NEAR(Time::realtimeSinceStartup(), 4.f / 30.f, 1e-5f);
}

TEST_F(Lifecycle, PostedWorkFromOtherThreadsRunsOnTheMainLoop) {
    std::atomic<int> ran{0};
    // Taken on the thread that will call Player::Frame, to compare with the thread the posted work
    // runs on.
    std::thread::id mainId = std::this_thread::get_id();
    std::atomic<bool> onMain{true};
    std::vector<std::thread> threads;
    for (int i = 0; i < 4; ++i)
        threads.emplace_back([&] {
            for (int k = 0; k < 100; ++k)
                Player::Post([&] {
                    if (std::this_thread::get_id() != mainId) onMain = false;
                    ++ran;
                });
        });
    for (auto& t : threads) t.join();
    // Four threads with 100 posts each have finished, and nothing has run yet. The single frame
    // below must run all 400; the posted functions refer to locals of this test, so none may be
    // left for later.
    EXPECT_EQ(ran, 0);
    Player::Frame();
    EXPECT_EQ(ran, 400);
    EXPECT_TRUE(onMain);
}
