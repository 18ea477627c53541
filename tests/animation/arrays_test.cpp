// Animation arrays on a stepped clock (1/30 s a frame): the load reports,
// the play timeline across compact and engine entries, stops, and one
// array play at a time across roles.

#include <gtest/gtest.h>

#include "animation/unity_ator_manager.h"
#include "animation/zk_ator_manager.h"
#include "core/callback_manager.h"
#include "engine/core/time.h"
#include "tests/animation/command_fixture.h"

namespace stage_test {
namespace {

using animation::UnityAtorManager;
using animation::ZKAtorManager;

class AnimationArrays : public AnimationCommandFixture {
protected:
    // Frames run until `name` is heard (-1 when not within `maxFrames`).
    int FramesUntil(const std::string& name, std::size_t count = 1, int maxFrames = 150) {
        for (int i = 0; i <= maxFrames; ++i) {
            if (Count(name) >= count) return i;
            engine::Player::Frame();
        }
        return -1;
    }
};

TEST_F(AnimationArrays, LoadReports) {
    struct Case {
        const char* entries;
        const char* report;  // "True", "False", or null for no report
        bool atOnce;         // within the command's handling
    };
    const Case cases[] = {
        {R"(["40","sub/50"])", "True", true},   // bodies only
        {R"(["wave1"])", "True", false},        // an uncached engine clip
        {R"([])", "True", true},                // empty
        {R"(["40","empty1","4x"])", "False", false},  // a bundle without a clip, an unknown type
        {R"(["","40"])", "False", true},        // an empty entry is of unknown type
        {R"(["missing0","40"])", "True", true},  // a missing file still counts as loaded
        {R"(["40",4])", nullptr, true},         // not all texts
        {R"(not json)", nullptr, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entries);
        Restart();
        MakeRole("1");
        const std::string key = Key("OnLoadAnimationArray");
        UnityAtorManager::OnLoadAnimationArray("1", c.entries, key);
        EXPECT_EQ(Count("LoadAnimationArrayCompleted"), c.report && c.atOnce ? 1u : 0u);
        engine::Player::RunFrames(5);
        if (!c.report) {
            EXPECT_EQ(Count("LoadAnimationArrayCompleted"), 0u);
            EXPECT_TRUE(LogContains(engine::LogType::Error, "not a JSON array of texts"));
        } else {
            EXPECT_EQ(Heard("LoadAnimationArrayCompleted"),
                      (std::vector<std::vector<std::string>>{{"LoadAnimationArrayCompleted", c.report}}));
        }
        EXPECT_TRUE(stage::CallBackManager::instance().isPending(key)) << "the command's own key is never answered";
    }
}

TEST_F(AnimationArrays, AnUncachedClipReportsAtTheFirstCheckAfterItArrives) {
    MakeRole("1");
    UnityAtorManager::OnLoadAnimationArray("1", R"(["40","wave1"])", "");
    int frames = 0;
    while (!UnityAtorManager::unityAnimationClipMap.contains("wave") && frames < 30) {
        engine::Player::Frame();
        ++frames;
        if (!UnityAtorManager::unityAnimationClipMap.contains("wave"))
            EXPECT_EQ(Count("LoadAnimationArrayCompleted"), 0u);
    }
    ASSERT_TRUE(UnityAtorManager::unityAnimationClipMap.contains("wave"));
    EXPECT_LE(FramesUntil("LoadAnimationArrayCompleted"), 1);
    EXPECT_TRUE(ZK("1")->IsValid("4#1")) << "the body entry's state was added";
}

TEST_F(AnimationArrays, PlayTimeline) {
    MakeRole("1");
    engine::Animator* animator = EngineAnimator("1");
    UnityAtorManager::OnLoadAnimationArray("1", R"(["wave1"])", "");
    ASSERT_GE(FramesUntil("LoadAnimationArrayCompleted"), 0);
    ZKAtorManager::AddBodyAnimation("1", "4", "AnyState", "");

    UnityAtorManager::OnPlayAnimationArray("1", R"(["40","wave1"])", Key("OnPlayAnimationArray"));
    EXPECT_EQ(Count("OnPlayAnimationArray"), 1u) << "answered at once";
    const float start = engine::Time::time();
    // The body entry: 1 s with the engine animator off.
    EXPECT_FALSE(animator->enabled());
    EXPECT_EQ(ZK("1")->CurrentState(), "4#1");
    engine::Player::RunFrames(29);
    EXPECT_FALSE(animator->enabled());
    // Then the engine entry with the animator on and both triggers fired.
    ASSERT_TRUE(RunUntil([&] { return animator->enabled(); }, 3));
    engine::Player::RunFrames(1);
    EXPECT_EQ(StateOn("1", 1), "body_back");
    EXPECT_EQ(StateOn("1", 3), "hand_back");
    EXPECT_EQ(animator->speed(), 1.f);
    // The report: the first frame after body duration plus clip length.
    ASSERT_GE(FramesUntil("PlayAnimationArrayCompleted"), 0);
    const float elapsed = engine::Time::time() - start;
    EXPECT_GE(elapsed, 2.f - 1e-4f);
    EXPECT_LT(elapsed, 2.f + 1.5f / 30);
    EXPECT_EQ(Heard("PlayAnimationArrayCompleted"),
              (std::vector<std::vector<std::string>>{{"PlayAnimationArrayCompleted", "True"}}));
}

// Entries whose clip cannot be found, and unknown types, are skipped
// without a wait; a body entry still fires its trigger.
TEST_F(AnimationArrays, MissingClipsAndUnknownTypesAreSkippedAtPlay) {
    MakeRole("1");
    engine::Animator* animator = EngineAnimator("1");
    ZKAtorManager::AddBodyAnimation("1", "missing", "AnyState", "");
    UnityAtorManager::OnPlayAnimationArray("1", R"(["missing0","pose1","4x",""])", "");
    EXPECT_FALSE(animator->enabled()) << "the missing body entry stopped the engine animator";
    EXPECT_EQ(ZK("1")->CurrentState(), "missing#1");
    EXPECT_EQ(Count("PlayAnimationArrayCompleted"), 1u) << "nothing waited";
    EXPECT_TRUE(LogContains(engine::LogType::Error, "未知的动作类型：4x"));
    EXPECT_TRUE(LogContains(engine::LogType::Warning, "pose is not loaded"));
}

TEST_F(AnimationArrays, StopsBeforeAnyPlayAndAfterOne) {
    MakeRole("1");
    engine::Animator* animator = EngineAnimator("1");
    const std::string early = Key("OnStopAnimationArray");
    UnityAtorManager::OnStopAnimationArray("1", early);
    EXPECT_TRUE(stage::CallBackManager::instance().isPending(early)) << "silent before the first play ever";

    ZKAtorManager::AddBodyAnimation("1", "sub/5", "AnyState", "");
    UnityAtorManager::OnPlayAnimationArray("1", R"(["sub/50"])", "");
    ASSERT_GE(FramesUntil("PlayAnimationArrayCompleted"), 0);
    // After the play ended: body and hands reset, answered True; the
    // animator is neither enabled nor sped up, the compact state stays.
    UnityAtorManager::OnPlayUnityAnimation("1", "false", "");
    animator->setEnabled(false);
    UnityAtorManager::OnStopAnimationArray("1", Key("OnStopAnimationArray"));
    EXPECT_EQ(Heard("OnStopAnimationArray"), (std::vector<std::vector<std::string>>{{"OnStopAnimationArray", "True"}}));
    EXPECT_FALSE(animator->enabled());
    EXPECT_EQ(ZK("1")->CurrentState(), "sub/5#1");
    animator->setEnabled(true);
    engine::Player::RunFrames(1);
    EXPECT_EQ(StateOn("1", 1), "Female_stand");
    EXPECT_EQ(StateOn("1", 3), "hand_Idle");

    // A stop mid-play ends the routine: no completion report follows.
    UnityAtorManager::OnPlayAnimationArray("1", R"(["40"])", "");
    engine::Player::RunFrames(5);
    UnityAtorManager::OnStopAnimationArray("1", "");
    engine::Player::RunFrames(60);
    EXPECT_EQ(Count("PlayAnimationArrayCompleted"), 1u);
}

// One array play in the whole stage: role 2's play stops role 1's where it
// is and resets role 2's body and hands before it starts.
TEST_F(AnimationArrays, ASecondRolesPlayStopsTheFirst) {
    MakeRole("1");
    MakeRole("2");
    UnityAtorManager::OnLoadAnimationArray("1", R"(["wave1"])", "");
    ASSERT_GE(FramesUntil("LoadAnimationArrayCompleted"), 0);
    UnityAtorManager::OnPlayAnimationArray("1", R"(["40","wave1"])", "");
    engine::Player::RunFrames(10);
    // Role 2 somewhere else on both layers.
    UnityAtorManager::OnPlayUnityAnimation("2", "false", "");
    engine::Player::RunFrames(1);
    ASSERT_EQ(StateOn("2", 1), "body_change_null");

    UnityAtorManager::OnPlayAnimationArray("2", R"(["pose1"])", "");  // not cached: nothing to wait for
    engine::Player::RunFrames(1);
    EXPECT_EQ(StateOn("2", 1), "Female_stand");
    EXPECT_EQ(StateOn("2", 3), "hand_Idle");
    engine::Player::RunFrames(60);
    EXPECT_FALSE(EngineAnimator("1")->enabled()) << "role 1's engine entry never came";
    EXPECT_EQ(Count("PlayAnimationArrayCompleted"), 1u) << "only role 2's array completed";
}

}  // namespace
}  // namespace stage_test
