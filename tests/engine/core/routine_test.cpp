/*
 * Checks how coroutines started on a component are scheduled, nested, awaited and ended. The small
 * routines at the top record what they do into variables passed by reference, and each test starts
 * them, steps the player frame by frame and reads the record. A routine runs up to its first
 * suspension inside StartCoroutine, and later steps happen only while frames run. Since routines
 * keep references to test locals, those locals must outlive every frame that can resume them.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "engine/core/game_object.h"
#include "engine/core/mono_behaviour.h"
#include "engine/core/player.h"
#include "engine/core/time.h"
#include "tests/support/player_fixture.h"

using namespace engine;

namespace {

// Has no behaviour of its own; the tests only need a component that can start routines and be
// disabled or destroyed.
class Host : public MonoBehaviour {
    ENGINE_COMPONENT(Host)
};

class Routines : public stage_test::PlayerFixture {
protected:
    void SetUp() override {
        PlayerFixture::SetUp();
        host = GameObject::Create("host")->AddComponent<Host>();
    }
    Host* host = nullptr;
};

// Records the frame number at each resume, so the test can tell in which frame every step ran.
Routine Steps(std::vector<int>& out) {
    out.push_back(Time::frameCount());
    co_await NextFrame{};
    out.push_back(Time::frameCount());
    co_await WaitForSeconds{0};
    out.push_back(Time::frameCount());
}

Routine SecondsThenFlag(float seconds, bool& flag) {
    co_await WaitForSeconds{seconds};
    flag = true;
}

Routine Until(std::function<bool()> pred, int& resumedAt) {
    co_await WaitUntil{std::move(pred)};
    resumedAt = Time::frameCount();
}

Routine Child(std::vector<std::string>& log) {
    log.push_back("child start");
    co_await NextFrame{};
    co_await NextFrame{};
    log.push_back("child end");
}

Routine Parent(std::vector<std::string>& log) {
    log.push_back("parent start");
    co_await Child(log);
    log.push_back("parent after child");
}

Routine Quick(std::vector<std::string>& log) {
    log.push_back("quick");
    co_return;
}

Routine ParentOfQuick(std::vector<std::string>& log) {
    co_await Quick(log);
    log.push_back("parent went straight on");
}

// Never finishes by itself, so a tick count that stops growing proves that something else ended
// it. The first tick happens at the start, before any frame.
Routine Forever(int& ticks) {
    for (;;) {
        ++ticks;
        co_await NextFrame{};
    }
}

Routine Throws() {
    co_await NextFrame{};
    throw std::runtime_error("routine failed");
}

Routine EndOfFrame(std::vector<std::string>& log) {
    co_await WaitForEndOfFrame{};
    log.push_back("end of frame");
}

class LateLogger : public MonoBehaviour {
    ENGINE_COMPONENT(LateLogger)
public:
    std::vector<std::string>* log = nullptr;
    // Does not check log for null, so the pointer must be set before the first frame runs.
    void LateUpdate() override { log->push_back("late update"); }
};

}  // namespace

TEST_F(Routines, FirstStepRunsInsideStartAndLaterStepsEachFrame) {
    std::vector<int> frames;
    RoutineHandle h = host->StartCoroutine(Steps(frames));
    EXPECT_EQ(frames, (std::vector<int>{0}));
    EXPECT_FALSE(h.isDone());
    Player::Frame();
    Player::Frame();
    EXPECT_EQ(frames, (std::vector<int>{0, 1, 2})) << "a zero-second wait means the next frame";
    EXPECT_TRUE(h.isDone());
}

TEST_F(Routines, SecondsFollowScaledTime) {
    bool done = false;
    host->StartCoroutine(SecondsThenFlag(0.5f, done));
    // Frames advance 1/30 s, so half a second is up on the 15th frame and not before.
    Player::RunFrames(14);  // 14/30 s
    EXPECT_FALSE(done);
    Player::Frame();  // 15/30 s
    EXPECT_TRUE(done);

    bool paused = false;
    Time::setTimeScale(0);
    host->StartCoroutine(SecondsThenFlag(0.1f, paused));
    // Ten frames are a third of a second of real stepping, well over the 0.1 s asked for, but with
    // a time scale of 0 none of it counts towards the wait.
    Player::RunFrames(10);
    EXPECT_FALSE(paused);
}

TEST_F(Routines, WaitUntilIsTestedFromTheNextFrame) {
    int resumedAt = -1;
    int calls = 0;
    host->StartCoroutine(Until([&] { return ++calls >= 3; }, resumedAt));
    EXPECT_EQ(calls, 0);
    // The predicate is called once a frame in frames 1, 2 and 3 and turns true on the third call.
    // Calls staying at 3 after five frames shows it is not tested again once the wait is over.
    Player::RunFrames(5);
    EXPECT_EQ(resumedAt, 3);
    EXPECT_EQ(calls, 3);
}

TEST_F(Routines, AwaitingARoutineRunsItNestedOrGoesStraightOn) {
    std::vector<std::string> log;
    RoutineHandle h = host->StartCoroutine(Parent(log));
    EXPECT_EQ(log, (std::vector<std::string>{"parent start", "child start"}));
    Player::RunFrames(2);
    EXPECT_EQ(log.back(), "child end");
    EXPECT_FALSE(h.isDone());
    // The nested child ends in frame 2, but its parent resumes only in the next frame.
    Player::Frame();
    EXPECT_EQ(log.back(), "parent after child");
    EXPECT_TRUE(h.isDone());

    log.clear();
    // Quick finishes without suspending, so the parent does not suspend either and both log lines
    // exist before any frame runs.
    host->StartCoroutine(ParentOfQuick(log));
    EXPECT_EQ(log, (std::vector<std::string>{"quick", "parent went straight on"}));
}

TEST_F(Routines, WaitingForAHandle) {
    std::vector<std::string> log;
    RoutineHandle child = host->StartCoroutine(Child(log));
    // The handle is taken by value and so lives in the coroutine's own frame, while the log is a
    // reference to the test's local.
    auto waiter = [](RoutineHandle h, std::vector<std::string>& l) -> Routine {
        co_await h;
        l.push_back("waiter resumed");
    };
    host->StartCoroutine(waiter(child, log));
    Player::Frame();
    EXPECT_EQ(log, (std::vector<std::string>{"child start"}));
    Player::Frame();
    // The waiter comes later in start order, so it resumes in the pass where the child ends.
    EXPECT_EQ(log, (std::vector<std::string>{"child start", "child end", "waiter resumed"}));
}

TEST_F(Routines, EndReasons) {
    struct Case {
        const char* why;
        std::function<void(Host*, RoutineHandle)> end;
    } cases[] = {
        {"stopped by handle", [](Host* h, RoutineHandle r) { h->StopCoroutine(r); }},
        {"stop all", [](Host* h, RoutineHandle) { h->StopAllCoroutines(); }},
        {"owner destroyed", [](Host* h, RoutineHandle) { Destroy(h); }},
        {"object deactivated", [](Host* h, RoutineHandle) { h->gameObject()->SetActive(false); }},
        {"object destroyed", [](Host* h, RoutineHandle) { Destroy(h->gameObject()); }},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.why);
        // Each case gets its own object, because several of them destroy or deactivate it and the
        // shared host is still needed after the loop.
        Host* owner = GameObject::Create(c.why)->AddComponent<Host>();
        int ticks = 0;
        RoutineHandle h = owner->StartCoroutine(Forever(ticks));
        Player::Frame();
        EXPECT_EQ(ticks, 2);
        c.end(owner, h);
        // Ticks are 1 at the start and 2 after one frame. They must stay at 2 here, so even a
        // destroy that is still pending lets no further step run.
        Player::RunFrames(3);
        EXPECT_EQ(ticks, 2);
        EXPECT_TRUE(h.isDone());
    }
    // Disabling the behaviour does not stop its routines.
    int ticks = 0;
    host->StartCoroutine(Forever(ticks));
    host->setEnabled(false);
    Player::RunFrames(2);
    EXPECT_EQ(ticks, 3);
    host->StopCoroutine(RoutineHandle{999999});  // foreign handle: harmless
}

TEST_F(Routines, AnEscapingExceptionIsLoggedAndEndsTheRoutine) {
    RoutineHandle h = host->StartCoroutine(Throws());
    // Throws suspends once, so the exception leaves the routine during this frame and not inside
    // StartCoroutine.
    Player::Frame();
    EXPECT_TRUE(h.isDone());
    EXPECT_TRUE(LogContains(LogType::Exception, "routine failed"));
    int ticks = 0;
    host->StartCoroutine(Forever(ticks));
    Player::Frame();
    EXPECT_EQ(ticks, 2) << "the loop goes on";
}

TEST_F(Routines, StartIsRefusedOnAnInactiveObject) {
    host->gameObject()->SetActive(false);
    int ticks = 0;
    // Refusal comes before the first step: ticks stays 0 and the handle returned is invalid.
    RoutineHandle h = host->StartCoroutine(Forever(ticks));
    EXPECT_FALSE(h.valid());
    EXPECT_EQ(ticks, 0);
    EXPECT_TRUE(LogContains(LogType::Error, "not active"));
}

TEST_F(Routines, EndOfFrameWaitsResumeAfterLateUpdate) {
    std::vector<std::string> log;
    host->gameObject()->AddComponent<LateLogger>()->log = &log;
    Player::Frame();
    // Drops the line logged by the warm-up frame, so the comparison covers a single frame.
    log.clear();
    host->StartCoroutine(EndOfFrame(log));
    Player::Frame();
    EXPECT_EQ(log, (std::vector<std::string>{"late update", "end of frame"}));
}
