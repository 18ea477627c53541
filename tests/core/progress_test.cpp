// Progress tasks: means, and when pollers report and end.

#include <gtest/gtest.h>

#include "core/hotfix_helper.h"
#include "core/progress_manager.h"
#include "tests/core/stage_fixture.h"

namespace stage_test {
namespace {

using stage::ProgressManager;

// The manager and its pollers live outside the fixture, and time moves only when frames are
// stepped. Tests start a poller on task "T", step a known number of frames and count the reports
// that came in.
class ProgressTest : public StageFixture {
protected:
    ProgressManager& pm() { return ProgressManager::Instance(); }

    // Starts "T" with the given children and polls it every 0.5 s.
    void StartPolling(std::vector<float> values, std::vector<float>* reports) {
        // Makes all three children whatever the number of values; those without a value stay at 0
        // and still count in the mean.
        pm().CreateTask("T", {"a", "b", "c"});
        const char* names[] = {"a", "b", "c"};
        for (std::size_t i = 0; i < values.size(); ++i) pm().UpdateTaskProgress("T", names[i], values[i]);
        // The state has to be set before CheckTask, because a poller that finds its task not
        // started ends with an error and reports nothing.
        pm().SetTaskState("T", true);
        // The poller keeps the pointer and writes through it for as long as it runs, so the vector
        // has to outlive it.
        pm().CheckTask("T", [reports](float m) { reports->push_back(m); }, 0.5f);
    }
    // One second of stepped frames (30 at 1/30 s).
    void RunSeconds(float s) { engine::Player::RunFrames(static_cast<int>(s * 30 + 0.5f)); }
};

// The end is a mean of exactly 1, not single children being full. 1.5, 1 and 0 give 2.5 / 3 and go
// on; 1.5, 0.5 and 1 give 3 / 3 and end.
TEST_F(ProgressTest, PollerReportsTheMeanUntilItIsExactlyOne) {
    struct Case {
        const char* name;
        std::vector<float> values;
        float mean;
        bool ends;
    } cases[] = {
        {"two of three done", {1, 1, 0}, 0.6666667f, false},
        {"all done", {1, 1, 1}, 1.f, true},
        {"over-full child counts as given", {1.5f, 1, 0}, 2.5f / 3.f, false},
        {"over-full mean of one still ends", {1.5f, 0.5f, 1}, 1.f, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<float> reports;
        StartPolling(c.values, &reports);
        ASSERT_EQ(reports.size(), 1u) << "first report is made inside CheckTask";
        RunSeconds(2.0f);
        EXPECT_FLOAT_EQ(reports.back(), c.mean);
        if (c.ends) {
            // The first report already says 1, so the poller ends there and the two seconds add
            // nothing.
            EXPECT_EQ(reports.size(), 1u);
        } else {
            // One report comes at once and one about every half second after it, nearly five in
            // two seconds. Asking for four leaves room for rounding of the frame times.
            EXPECT_GE(reports.size(), 4u);
        }
        EXPECT_EQ(pm().poller("T").isDone(), c.ends);
        // An unfinished poller would go on writing into reports, which ends with this pass, so it
        // is stopped first.
        pm().StopTask("T");
    }
}

TEST_F(ProgressTest, PollerOfATaskNotStartedEndsWithAnError) {
    std::vector<float> reports;
    pm().CreateTask("T", {"a"});
    // SetTaskState was left out on purpose: the task exists but has not been started.
    pm().CheckTask("T", [&](float m) { reports.push_back(m); }, 0.5f);
    EXPECT_TRUE(reports.empty());
    EXPECT_TRUE(LogContains(engine::LogType::Error, "任务未开始：T"));
}

TEST_F(ProgressTest, RecreatedTaskIsSeenByTheRunningPoller) {
    std::vector<float> reports;
    StartPolling({1, 1, 0}, &reports);
    pm().CreateTask("T", {"a", "b", "c"});
    // Just past one interval, so the running poller has reported again. It looks the task up by
    // name each time and finds the new one with every child back at 0.
    RunSeconds(0.6f);
    EXPECT_FLOAT_EQ(reports.back(), 0.f);
}

// The manager remembers one poller per task. The second CheckTask takes that place without ending
// the first, so StopTask reaches the second alone.
TEST_F(ProgressTest, SecondPollerReplacesTheRegistrationOnly) {
    std::vector<float> first, second;
    StartPolling({0, 0, 0}, &first);
    pm().CheckTask("T", [&](float m) { second.push_back(m); }, 0.5f);
    pm().StopTask("T");
    RunSeconds(1.1f);
    // This is the report made inside CheckTask; the poller was stopped before its first wait was
    // over.
    EXPECT_EQ(second.size(), 1u);
    // The reports fall at 0, 0.5 and 1 second, all within the 1.1 seconds stepped.
    EXPECT_GE(first.size(), 3u) << "the first poller keeps going";
}

TEST_F(ProgressTest, PollersEndWithTheirHost) {
    std::vector<float> reports;
    StartPolling({0, 0, 0}, &reports);
    // The pollers run as routines on this object, so they stop with it, and the report made at the
    // start remains the only one.
    engine::Destroy(stage::HotFixHelper::Instance()->gameObject());
    RunSeconds(1.1f);
    EXPECT_EQ(reports.size(), 1u);
}

// Both routine hosts share a wait named for one second that lasts none:
// a routine awaiting it resumes at the very next frame.
TEST_F(ProgressTest, SharedWaitOfTheRoutineHostsResumesAtTheNextFrame) {
    // A generic lambda, as the two hosts are different types that offer the same two methods.
    auto check = [](auto* host) {
        engine::WaitForSeconds wait = host->waitForOneSecond();
        EXPECT_EQ(wait.seconds, 0.f);
        int steps = 0;
        // Takes the wait and the counter as parameters, which a coroutine keeps in its own frame.
        // Captures would stay in the lambda object and depend on its lifetime.
        auto routine = [](engine::WaitForSeconds w, int* n) -> engine::Routine {
            ++*n;
            co_await w;
            ++*n;
        };
        auto handle = host->StartCoroutine(routine(wait, &steps));
        // StartCoroutine runs the routine up to its first wait before it returns.
        EXPECT_EQ(steps, 1);
        engine::Player::RunFrames(1);
        EXPECT_EQ(steps, 2);
        EXPECT_TRUE(handle.isDone());
    };
    {
        SCOPED_TRACE("HotFixHelper");
        check(stage::HotFixHelper::Instance());
    }
    {
        SCOPED_TRACE("IEnumeratorHelper");
        check(stage::IEnumeratorHelper::Instance());
    }
}

TEST_F(ProgressTest, MisuseIsLoggedAndAnsweredWithMinusOne) {
    struct Case {
        const char* name;
        // The calls run in the loop and not while the table is built, so each case creates its
        // tasks just before its own check.
        std::function<float()> call;
        float result;
        const char* error;
    } cases[] = {
        {"unknown task", [&] { return pm().GetProgress("nope"); }, -1, "不存在的任务名：nope"},
        {"task without children", [&] { pm().CreateTask("empty"); return pm().GetProgress("empty"); }, -1, "任务数为0：empty"},
        {"unknown child", [&] { pm().CreateTask("T", {"a"}); return pm().GetProgressFormId("T", "z"); }, -1, "不存在的任务Id：T:z"},
        {"empty task list", [&] { return pm().GetProgress(std::vector<std::string>{}); }, -1, "总任务数为0"},
        {"state of unknown task", [&] { return pm().GetTaskState("ghost") ? 1.f : 0.f; }, 0, "未创建的任务:ghost"},
        {"mean over tasks with an unknown one", [&] {
             // An unknown task counts as -1 in the mean: the finished one gives 1, so the result
             // is (1 - 1) / 2 = 0, and the log is the sign that something was wrong.
             pm().CreateTask("one", {"x"});
             pm().UpdateTaskProgress("one", "x", 1);
             return pm().GetProgress(std::vector<std::string>{"one", "missing"});
         }, 0, "不存在的任务名：missing"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FLOAT_EQ(c.call(), c.result);
        EXPECT_TRUE(LogContains(engine::LogType::Error, c.error));
    }
}

// An update is never lost: an unknown task or child is logged as an error and then added with the
// value given.
TEST_F(ProgressTest, UpdatingUnknownTasksAndChildrenAddsThem) {
    pm().UpdateTaskProgress("new", "x", 0.25f);
    EXPECT_TRUE(LogContains(engine::LogType::Error, "不存在的任务名：new"));
    EXPECT_FLOAT_EQ(pm().GetProgressFormId("new", "x"), 0.25f);
    pm().UpdateTaskProgress("new", "y", 0.75f);
    EXPECT_TRUE(LogContains(engine::LogType::Error, "不存在的任务Id：new:y"));
    // The mean of both children, (0.25 + 0.75) / 2.
    EXPECT_FLOAT_EQ(pm().GetProgress("new"), 0.5f);
    // Closing a check that is not running is harmless and leaves a plain message, not an error.
    pm().CloseCheck("new");
    EXPECT_TRUE(LogContains(engine::LogType::Log, "未在检测的任务：new"));
}

}  // namespace
}  // namespace stage_test
