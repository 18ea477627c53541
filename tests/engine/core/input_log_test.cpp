/*
 * Checks how input, log messages and events reach the code that listens for them. Input set
 * through InputDriver is read back through Input after Player::Frame has taken it in, so the tests
 * alternate between driving and stepping. The log test compares a main-thread subscription with
 * the fixture's own record of messages. The Event tests need no player and look at handler order
 * and at changes to the list, both between and during calls.
 */
#include <gtest/gtest.h>

#include <thread>

#include "engine/core/debug.h"
#include "engine/core/event.h"
#include "engine/core/input.h"
#include "engine/core/player.h"
#include "tests/support/player_fixture.h"

using namespace engine;

namespace {
class InputAndLog : public stage_test::PlayerFixture {};
}  // namespace

TEST_F(InputAndLog, KeyGoesDownForOneFrame) {
    InputDriver::PressKey(KeyCode::A);
    Player::Frame();
    EXPECT_TRUE(Input::GetKeyDown(KeyCode::A));
    EXPECT_TRUE(Input::GetKey(KeyCode::A));
    // Nothing is driven between the two frames: the key stays held, but its down edge has passed.
    Player::Frame();
    EXPECT_FALSE(Input::GetKeyDown(KeyCode::A));
    EXPECT_TRUE(Input::GetKey(KeyCode::A));
    // Release and tap land in the same frame. The key counts as newly pressed again, and since a
    // tap includes its own release, the frame after finds it up.
    InputDriver::ReleaseKey(KeyCode::A);
    InputDriver::TapKey(KeyCode::A);
    Player::Frame();
    EXPECT_TRUE(Input::GetKeyDown(KeyCode::A));
    Player::Frame();
    EXPECT_FALSE(Input::GetKey(KeyCode::A));
}

TEST_F(InputAndLog, TouchPhasesFollowTheFingers) {
    // Each step lists all fingers on the screen; one missing from the list has been lifted. In the
    // fourth step finger 0 is gone, so finger 1 comes first with a delta of 60 - 50 = 10 and the
    // ended touch follows it. Ended touches last one frame, as the final empty step shows.
    struct Step {
        std::vector<std::pair<int, Vector2>> fingers;
        std::vector<TouchPhase> phases;
        Vector2 firstDelta;
    } steps[] = {
        {{{0, {10, 10}}}, {TouchPhase::Began}, {}},
        {{{0, {15, 10}}, {1, {50, 50}}}, {TouchPhase::Moved, TouchPhase::Began}, {5, 0}},
        {{{0, {15, 10}}, {1, {50, 50}}}, {TouchPhase::Stationary, TouchPhase::Stationary}, {}},
        {{{1, {50, 60}}}, {TouchPhase::Moved, TouchPhase::Ended}, {0, 10}},
        {{}, {TouchPhase::Ended}, {}},
        {{}, {}, {}},
    };
    int i = 0;
    for (auto& s : steps) {
        SCOPED_TRACE(i++);
        InputDriver::SetFingers(s.fingers);
        Player::Frame();
        // Stops the test on a wrong count, since the loop below reads touches by index.
        ASSERT_EQ(Input::touchCount(), static_cast<int>(s.phases.size()));
        for (std::size_t k = 0; k < s.phases.size(); ++k) EXPECT_EQ(Input::GetTouch(static_cast<int>(k)).phase, s.phases[k]);
        if (!s.phases.empty()) {
            EXPECT_EQ(Input::GetTouch(0).deltaPosition, s.firstDelta);
        }
    }
    InputDriver::SetFingers({{0, {1, 1}}, {1, {2, 2}}});
    Input::setMultiTouchEnabled(false);
    Player::Frame();
    EXPECT_EQ(Input::touchCount(), 1);
}

TEST_F(InputAndLog, LogSwitchAndSubscriptions) {
    std::vector<std::string> mainSeen;
    // The fixture's address is the key for Remove. The handler refers to a local vector, so it has
    // to be removed before the test returns.
    Debug::logMessageReceived().Add(this, [&](const std::string& m, const std::string&, LogType) { mainSeen.push_back(m); });
    Debug::Log("你好，世界");
    // Joined before the checks, so the worker's message has been logged by the time they run.
    std::thread([] { Debug::LogWarning("from a worker"); }).join();
    EXPECT_EQ(mainSeen, (std::vector<std::string>{"你好，世界"})) << "main-thread subscription sees main-thread messages only";
    EXPECT_TRUE(LogContains(LogType::Log, "你好，世界")) << "kept byte for byte";
    EXPECT_TRUE(LogContains(LogType::Warning, "from a worker"));

    Debug::setLogEnabled(false);
    Debug::LogError("silenced");
    Debug::setLogEnabled(true);
    EXPECT_FALSE(LogContains(LogType::Error, "silenced"));
    Debug::logMessageReceived().Remove(this);
}

TEST(Event, DuplicatesRunTwiceAndRemoveTakesTheFirst) {
    Event<int> e;
    std::vector<std::string> seen;
    // The variables serve as keys by address; their values are never used. Two handlers share
    // keyA, and Remove takes the earlier one, so "A" keeps its place after "b".
    int keyA = 0, keyB = 0;
    e.Add(&keyA, [&](int v) { seen.push_back("a" + std::to_string(v)); });
    e.Add(&keyB, [&](int v) { seen.push_back("b" + std::to_string(v)); });
    e.Add(&keyA, [&](int v) { seen.push_back("A" + std::to_string(v)); });
    e.Invoke(1);
    EXPECT_EQ(seen, (std::vector<std::string>{"a1", "b1", "A1"}));
    seen.clear();
    EXPECT_TRUE(e.Remove(&keyA));
    e.Invoke(2);
    EXPECT_EQ(seen, (std::vector<std::string>{"b2", "A2"}));

    // Changing the list while raising: removed handlers are skipped, added ones wait.
    Event<> f;
    std::vector<std::string> order;
    int k1 = 0, k2 = 0;
    // While the list is being called, this handler removes the one after it and adds another.
    // Neither may run in the same Invoke, which leaves "first" alone.
    f.Add(&k1, [&] {
        order.push_back("first");
        f.Remove(&k2);
        f.Add([&] { order.push_back("late"); });
    });
    f.Add(&k2, [&] { order.push_back("second"); });
    f.Invoke();
    EXPECT_EQ(order, (std::vector<std::string>{"first"}));
}
