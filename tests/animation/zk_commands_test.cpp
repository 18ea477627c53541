// The compact-clip command layer on a test role: adds from Base64 body-clip
// files, plays, the hand-back to the engine animator, the state-end reports
// and their subscriptions, and the paths it refuses.

#include <gtest/gtest.h>

#include <filesystem>

#include "animation/unity_ator_manager.h"
#include "animation/zk_ator_manager.h"
#include "engine/core/application.h"
#include "engine/core/transform.h"
#include "engine/io/storage.h"
#include "tests/animation/command_fixture.h"

namespace stage_test {
namespace {

using animation::UnityAtorManager;
using animation::ZKAtorManager;

class ZKCommands : public AnimationCommandFixture {};

// One run through the layer's main road and its edge cases, in the order a
// host would meet them.
TEST_F(ZKCommands, ScriptedRunThroughAddsPlaysAndReports) {
    engine::GameObject* role = MakeRole("1");
    engine::Animator* engineAnimator = EngineAnimator("1");

    // Add and play: answered, the engine animator stops, the machine turns.
    ZKAtorManager::AddBodyAnimation("1", "4", "AnyState", Key("AddBodyAnimation"));
    EXPECT_EQ(Heard("AddBodyAnimation"), (std::vector<std::vector<std::string>>{{"AddBodyAnimation", "True"}}));
    ASSERT_TRUE(ZK("1")->IsValid("4#1"));
    EXPECT_EQ(ZKAtorManager::Role_Animations.at("1").count("4#1"), 1u);
    ZKAtorManager::OnPlayZKBodyAnimation("1", "4", Key("OnPlayZKBodyAnimation"));
    EXPECT_EQ(Count("OnPlayZKBodyAnimation"), 1u);
    EXPECT_FALSE(engineAnimator->enabled());
    EXPECT_EQ(engineAnimator->speed(), 0.f);
    EXPECT_EQ(ZK("1")->CurrentState(), "4#1");
    engine::Player::RunFrames(20);  // past the 0.5 s crossfade
    EXPECT_LT(engine::Quaternion::Angle(Bone(role)->localRotation(), engine::Quaternion::Euler(30, 0, 0)), 2.f)
        << "the compact clip poses the bone while the engine animator is off";

    // The clip ends: one report with the state's name, then silence, though
    // the state goes on raising its end every frame.
    ASSERT_TRUE(RunUntil([&] { return Count("OnStateEndCallback") > 0; }));
    engine::Player::RunFrames(20);
    EXPECT_EQ(Heard("OnStateEndCallback"), (std::vector<std::vector<std::string>>{{"OnStateEndCallback", "True", "4#1"}}));

    // An unknown previous name: False and the log, but state and trigger work.
    ZKAtorManager::AddBodyAnimation("1", "sub/5", "5#1", Key("AddBodyAnimation"));
    EXPECT_EQ(Heard("AddBodyAnimation").back(), (std::vector<std::string>{"AddBodyAnimation", "False"}));
    EXPECT_TRUE(LogContains(engine::LogType::Error, "5#1动画不存在"));
    ZKAtorManager::OnPlayZKBodyAnimation("1", "sub/5", "");
    EXPECT_EQ(ZK("1")->CurrentState(), "sub/5#1");
    // That add's subscription reports the next end, whichever state ends.
    ASSERT_TRUE(RunUntil([&] { return Count("OnStateEndCallback") > 1; }));
    EXPECT_EQ(Heard("OnStateEndCallback").back().back(), "sub/5#1");

    // A full previous name (as the script module passes): the chain is made,
    // and a second add of one path is the state that chains.
    ZKAtorManager::AddBodyAnimation("1", "4", "AnyState", "");
    ZKAtorManager::AddBodyAnimation("1", "sub/5", "4#1", Key("AddBodyAnimation"));
    EXPECT_EQ(Heard("AddBodyAnimation").back(), (std::vector<std::string>{"AddBodyAnimation", "True"}));
    EXPECT_EQ(ZKAtorManager::Role_Animations.at("1").at("4#1").get(), ZK("1")->GetState("4#1"));
    ZKAtorManager::OnPlayZKBodyAnimation("1", "4", "");
    // Two adds since the last report: one report per add at the next end.
    const std::size_t before = Count("OnStateEndCallback");
    ASSERT_TRUE(RunUntil([&] { return ZK("1")->CurrentState() == "sub/5#1"; }));
    EXPECT_EQ(Count("OnStateEndCallback"), before + 2);
    EXPECT_EQ(Heard("OnStateEndCallback").back().back(), "4#1");

    // A missing file: the log, a state without clip, True with "AnyState".
    ZKAtorManager::AddBodyAnimation("1", "missing", "AnyState", Key("AddBodyAnimation"));
    EXPECT_EQ(Heard("AddBodyAnimation").back(), (std::vector<std::string>{"AddBodyAnimation", "True"}));
    EXPECT_TRUE(LogContains(engine::LogType::Error, "人物动画文件缺失！！"));
    EXPECT_TRUE(ZK("1")->IsValid("missing#1"));

    // A path never added: the engine animator stops all the same, the
    // machine stays, the answer is True.
    engineAnimator->setEnabled(true);
    const std::string current = ZK("1")->CurrentState();
    ZKAtorManager::OnPlayZKBodyAnimation("1", "never", Key("OnPlayZKBodyAnimation"));
    EXPECT_FALSE(engineAnimator->enabled());
    EXPECT_EQ(ZK("1")->CurrentState(), current);
    EXPECT_EQ(Heard("OnPlayZKBodyAnimation").back(), (std::vector<std::string>{"OnPlayZKBodyAnimation", "True"}));

    // "OnPlayUnityAni" mid-state: the engine animator takes the body from
    // "Female_stand", the compact state plays on, its one pending report lapses.
    ZKAtorManager::AddBodyAnimation("1", "4", "AnyState", "");  // two pending: this and "missing"
    ZKAtorManager::OnPlayUnityAni("1", "");
    ZKAtorManager::OnPlayZKBodyAnimation("1", "4", "");
    engine::Player::RunFrames(3);
    ZKAtorManager::OnPlayUnityAni("1", Key("OnPlayUnityAni"));
    EXPECT_EQ(Count("OnPlayUnityAni"), 1u);
    EXPECT_TRUE(engineAnimator->enabled());
    EXPECT_EQ(engineAnimator->speed(), 1.f);
    const std::size_t reports = Count("OnStateEndCallback");
    engine::Player::RunFrames(1);
    EXPECT_EQ(StateOn("1", 1), "Female_stand");
    engine::Player::RunFrames(45);
    EXPECT_EQ(ZK("1")->CurrentState(), "4#1") << "the compact state is left alone";
    EXPECT_EQ(Count("OnStateEndCallback"), reports) << "no report once the subscriptions were given up";

    // Re-creation under the same id: a fresh ZKAnimator and the default
    // body clip recorded again.
    ZKAtorManager::RemoveRoleAnimationsById("1");
    ZKAtorManager::RemoveAnimatorsById("1");
    ZKAtorManager::RemoveUnityAnimatorsById("1");
    UnityAtorManager::defaultUnityBodyAnimationClip.clear();
    engine::Destroy(role);
    engine::Player::RunFrames(1);
    MakeRole("1");
    EXPECT_EQ(ZK("1")->stateCount(), 0u);
    EXPECT_FALSE(ZKAtorManager::Role_Animations.contains("1"));
    EXPECT_EQ(UnityAtorManager::defaultUnityBodyAnimationClip.at("1")->name(), "Female_stand");
}

TEST_F(ZKCommands, ArrayLoadsCompleteWithTrueAndRolesWithoutAnimatorsAnswerNothing) {
    MakeRole("1");
    int calls = 0;
    bool result = false;
    for (const char* path : {"4", "missing", "bad"}) {
        ZKAtorManager::LoadBodyAnimation("1", path, [&](bool ok) { ++calls, result = ok; }, "nope", "");
        EXPECT_TRUE(result) << path;
    }
    EXPECT_EQ(calls, 3);

    const std::string add = Key("AddBodyAnimation"), play = Key("OnPlayZKBodyAnimation"), back = Key("OnPlayUnityAni");
    const int errors = CountLog(engine::LogType::Error);
    ZKAtorManager::AddBodyAnimation("9", "4", "AnyState", add);
    ZKAtorManager::OnPlayZKBodyAnimation("9", "4", play);
    ZKAtorManager::OnPlayUnityAni("9", back);
    EXPECT_EQ(CountLog(engine::LogType::Error), errors + 3);
    EXPECT_TRUE(host_->Answers().empty());
    EXPECT_FALSE(ZKAtorManager::Role_Animations.contains("9"));
}

// A state name without '#', or of a role no longer registered: the host is
// answered and no subscription is touched.
TEST_F(ZKCommands, StateEndReportsForForeignNames) {
    MakeRole("1");
    ZKAtorManager::AddBodyAnimation("1", "4", "AnyState", "");
    ASSERT_EQ(ZK("1")->OnStateEndEvent.count(), 1u);
    for (const char* name : {"custom", "4#gone", ""}) ZKAtorManager::OnStateEndCallback(name);
    EXPECT_EQ(Heard("OnStateEndCallback"), (std::vector<std::vector<std::string>>{
                                               {"OnStateEndCallback", "True", "custom"},
                                               {"OnStateEndCallback", "True", "4#gone"}}));
    EXPECT_EQ(ZK("1")->OnStateEndEvent.count(), 1u);
}

// Files the add reads: subfolders are fine; a path that leaves persistent
// storage is refused with an error and counts as missing, even when the
// file it names exists; malformed files count as missing.
TEST_F(ZKCommands, BodyClipPaths) {
    const auto outside = std::filesystem::path(engine::Application::persistentDataPath()).parent_path();
    std::filesystem::copy_file(engine::Application::persistentDataPath() + "/4.txt", outside / "outside.txt");
    const std::string absolute = (outside / "outside").string();
    // Links inside storage that lead out: to a file and to a folder.
    const std::string root = engine::Application::persistentDataPath();
    std::filesystem::create_symlink(outside / "outside.txt", root + "/linked.txt");
    std::filesystem::create_directory_symlink(outside, root + "/out");
    struct Case {
        std::string path;
        bool clip;
        const char* log;  // error expected, or null for none
    };
    const Case cases[] = {
        {"4", true, nullptr},
        {"sub/5", true, nullptr},
        {"", false, nullptr},
        {"../outside", false, "refused"},
        {"sub/../../outside", false, "refused"},
        {absolute, false, "refused"},
        {"sub\\5", false, "refused"},
        {"C:/outside", false, "refused"},
        {"linked", false, "refused"},
        {"out/outside", false, "refused"},
        {"bad", false, "is not Base64"},
        {"junk", false, "holds no body clip"},
        {"nothing/here", false, "人物动画文件缺失！！"},
    };
    for (const Case& c : cases) {
        const int errors = CountLog(engine::LogType::Error);
        EXPECT_EQ(ZKAtorManager::GetZKClip(c.path) != nullptr, c.clip) << c.path;
        if (c.log) {
            EXPECT_GT(CountLog(engine::LogType::Error), errors) << c.path;
            EXPECT_TRUE(LogContains(engine::LogType::Error, c.log)) << c.path;
        } else {
            EXPECT_EQ(CountLog(engine::LogType::Error), errors) << c.path;
        }
    }
    // Through the command: a refused path still gives a state (without clip)
    // and answers as a missing file does.
    MakeRole("1");
    ZKAtorManager::AddBodyAnimation("1", "../outside", "AnyState", Key("AddBodyAnimation"));
    EXPECT_EQ(Heard("AddBodyAnimation").back(), (std::vector<std::string>{"AddBodyAnimation", "True"}));
}

TEST_F(ZKCommands, ScriptForwardsReachTheSdk) {
    engine::GameObject* role = MakeRole("1");
    animation::ZKAnimatorMap own;
    ZKAtorManager::AddZKAnimatorToDic(own, "a", role);
    ZKAtorManager::AddZKAnimatorToDic(own, "a", role);
    ASSERT_TRUE(own.at("a"));
    EXPECT_NE(own.at("a").get(), ZK("1")) << "a map of the caller's own gets a new animator";
    auto* animator = own.at("a").get();
    auto state = ZKAtorManager::CreateState(animator, ZKAtorManager::GetZKClip("4"));
    ZKAtorManager::AddState(animator, "s", state);
    EXPECT_EQ(animator->GetState("s"), state.get());
    EXPECT_TRUE(animator->CurrentState().empty()) << "not as default";
    animator->AnyState()->AddTrigger("s", "go", 0);
    ZKAtorManager::SetTrigger(animator, "go");
    EXPECT_EQ(animator->CurrentState(), "s");
    ZKAtorManager::ReplaceClip(animator, "s", ZKAtorManager::GetZKClip("sub/5"));
    ZKAtorManager::ReplaceBodyAnim("1", "none", "4");  // no such state: nothing
    // Null animators are ignored.
    ZKAtorManager::AddState(nullptr, "s", state);
    ZKAtorManager::SetTrigger(nullptr, "go");
    EXPECT_EQ(ZKAtorManager::CreateState(nullptr, nullptr), nullptr);
}

}  // namespace
}  // namespace stage_test
