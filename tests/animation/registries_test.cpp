// The animation registries that role creation and deletion fill, the clip
// swaps the dressing drives, and the clip-end event receiver.

#include <gtest/gtest.h>

#include "animation/unity_animator_event.h"
#include "animation/unity_ator_manager.h"
#include "animation/zk_ator_manager.h"
#include "animation/zk_face_manager.h"
#include "core/callback_manager.h"
#include "core/message_manager.h"
#include "content/bundle_manager.h"
#include "content/content_settings.h"
#include "engine/anim/animation_events.h"
#include "engine/anim/animator.h"
#include "tests/support/player_fixture.h"

namespace stage_test {
namespace {

using animation::UnityAtorManager;
using animation::ZKAtorManager;
using engine::AnimationClip;
using engine::GameObject;

// Exercises static, role-keyed tables from registration through clip swaps to removal. Controller
// supplies an animator controller whose optional Body layer holds the two clips that swaps
// replace, and Role puts it on a new object. Registering a role stores its animator and its first
// clip as the default; a swap then installs an override controller for that role and replaces a
// clip by its original name. Callback keys count the answers, which shows whether a swap
// completed. Since the tables outlive a test, the fixture clears them before and after each one.
std::shared_ptr<engine::AnimatorController> Controller(bool withClips) {
    auto c = std::make_shared<engine::AnimatorController>("test");
    c->AddParameter("BodyReturnTrigger", engine::AnimatorControllerParameterType::Trigger);
    auto& base = c->AddLayer("Base Layer");
    base.stateMachine.AddState("Empty");
    if (!withClips) return c;
    auto& body = c->AddLayer("Body");
    body.stateMachine.AddState("Female_stand", std::make_shared<AnimationClip>("Female_stand"));
    body.stateMachine.AddState("body_change_null", std::make_shared<AnimationClip>("body_change_null"));
    body.stateMachine.defaultState = "Female_stand";
    return c;
}

// The managers keep their state in statics, so without the resets a role "1" left by one test
// would block registration in the next, where the first animator wins.
class AnimationRegistries : public PlayerFixture {
protected:
    void SetUp() override {
        PlayerFixture::SetUp();
        Reset();
        // Must follow Reset, which also resets ContentSettings and could undo this hook.
        stage::ContentSettings::bundleOnline = [] { return false; };
    }
    void TearDown() override {
        // The tables are emptied before the base fixture shuts the player down, so they do not
        // hold on to its objects during that step.
        Reset();
        PlayerFixture::TearDown();
    }
    static void Reset() {
        ZKAtorManager::ResetTables();
        UnityAtorManager::ResetTables();
        animation::ZKFaceManager::ResetTables();
        stage::CallBackManager::Reset();
        stage::MessageManager::Reset();
        stage::BundleManager::OnDestroy();
        stage::ContentSettings::Reset();
    }
    // Every call builds its own controller and clips, so two roles have equally named but distinct
    // clips. Passing false gives an animator whose controller has no clip at all.
    static GameObject* Role(bool withClips = true) {
        GameObject* role = GameObject::Create("role");
        role->AddComponent<engine::Animator>()->setRuntimeAnimatorController(Controller(withClips));
        return role;
    }
};

// Two opposite rules apply to a repeated id: the first animator stays registered, but the default
// body clip is taken from the latest call.
TEST_F(AnimationRegistries, CreationEntriesAreKeptOncePerIdAndDeletionDropsThem) {
    GameObject* first = Role();
    GameObject* second = Role();
    ZKAtorManager::AddAnimators("1", first);
    ZKAtorManager::AddAnimators("1", second);
    EXPECT_EQ(ZKAtorManager::Animators.at("1")->gameObject(), first);
    // The refused second registration must not leave a ZKAnimator component behind on its object.
    EXPECT_EQ(second->GetComponent<animation::ZKAnimator>(), nullptr);

    ZKAtorManager::AddUnityAnimators("1", first);
    second->GetComponent<engine::Animator>()->setRuntimeAnimatorController(Controller(true));
    ZKAtorManager::AddUnityAnimators("1", second);
    // The earlier animator stays; the default body clip follows the latest call.
    EXPECT_EQ(ZKAtorManager::UnityAnimators.at("1").get(), first->GetComponent<engine::Animator>());
    // Compares pointers, not names, because both roles' first clips are called "Female_stand". It
    // is the first clip because Controller adds that state before the other one.
    EXPECT_EQ(UnityAtorManager::defaultUnityBodyAnimationClip.at("1"),
              second->GetComponent<engine::Animator>()->runtimeAnimatorController()->animationClips().front());

    // No controller clip, no animator: an error each.
    ZKAtorManager::AddUnityAnimators("2", Role(false));
    // Role "2" has an animator without clips and role "3" has no animator, so each call logs one
    // error, giving the 2 expected below.
    ZKAtorManager::AddUnityAnimators("3", GameObject::Create("bare"));
    EXPECT_EQ(CountLog(engine::LogType::Error), 2);
    EXPECT_FALSE(UnityAtorManager::defaultUnityBodyAnimationClip.contains("2"));

    // A null clip is enough here, since removal goes by role id and drops the whole inner table.
    ZKAtorManager::Role_Animations["1"]["4#1"] = nullptr;
    ZKAtorManager::RemoveRoleAnimationsById("1");
    ZKAtorManager::RemoveAnimatorsById("1");
    ZKAtorManager::RemoveUnityAnimatorsById("1");
    // Removing an id that was never registered must be harmless.
    ZKAtorManager::RemoveUnityAnimatorsById("never");
    EXPECT_TRUE(ZKAtorManager::Animators.empty());
    EXPECT_FALSE(ZKAtorManager::UnityAnimators.contains("1"));
    EXPECT_TRUE(ZKAtorManager::Role_Animations.empty());
    // The remembered default clip survives removal of the role's animator; only ResetTables is
    // seen to clear it here.
    EXPECT_TRUE(UnityAtorManager::defaultUnityBodyAnimationClip.contains("1"));
}

TEST_F(AnimationRegistries, ClipSwapsUseTheRolesOwnOverride) {
    GameObject* role = Role();
    ZKAtorManager::AddUnityAnimators("1", role);
    auto* animator = role->GetComponent<engine::Animator>();
    auto pose = std::make_shared<AnimationClip>("hold_ball");
    // Filling the cache first lets the swap find its clip at once, with no bundle to load.
    UnityAtorManager::unityAnimationClipMap["Animations/Unity/hold_ball"] = pose;

    // The key expects two answers: the swap brings the count from 2 to 1, and the reset from 1 to
    // 0, after which it is no longer pending.
    const std::string key = stage::CallBackManager::instance().addMethod("ChangeCloth", 2);
    UnityAtorManager::AddAndPlayUnityDefaultBodyAnimation("1", "Animations/Unity/hold_ball", "AnyState", key);
    auto over = UnityAtorManager::unityAnimatorOverrideControllerMap.at("1");
    EXPECT_EQ(animator->runtimeAnimatorController(), over);
    // The override is indexed by the original clip's name, so "Female_stand" stays the lookup key
    // even while it yields the replacement.
    EXPECT_EQ((*over)["Female_stand"], pose);
    EXPECT_EQ(stage::CallBackManager::instance().pendingCount(key), 1);

    UnityAtorManager::ResetUnityDefaultBodyAnimation("1", key);
    EXPECT_EQ((*over)["Female_stand"], UnityAtorManager::defaultUnityBodyAnimationClip.at("1"));
    EXPECT_FALSE(stage::CallBackManager::instance().isPending(key));

    // This route fills the "body_change_null" slot and leaves the default stand slot alone. It
    // reuses the role's existing override, so the map still has one entry.
    UnityAtorManager::AddAndPlayUnityBodyAnimation("1", "Animations/Unity/hold_ball");
    EXPECT_EQ((*over)["body_change_null"], pose);
    EXPECT_EQ(UnityAtorManager::unityAnimatorOverrideControllerMap.size(), 1u);
    // A cached clip gets no end event on this route.
    EXPECT_TRUE(pose->events().empty());

    // Roles without an animator, or without a remembered clip, change nothing.
    const int errors = CountLog(engine::LogType::Error);
    // With a count of 1, a single answer would finish the key, so its still being pending proves
    // that neither failed call answered.
    const std::string none = stage::CallBackManager::instance().addMethod("ChangeCloth", 1);
    UnityAtorManager::AddAndPlayUnityDefaultBodyAnimation("2", "Animations/Unity/hold_ball", "AnyState", none);
    UnityAtorManager::ResetUnityDefaultBodyAnimation("2", none);
    EXPECT_TRUE(stage::CallBackManager::instance().isPending(none));
    // One error from each of the two calls, measured against the count taken before them.
    EXPECT_EQ(CountLog(engine::LogType::Error), errors + 2);
    EXPECT_FALSE(UnityAtorManager::unityAnimatorOverrideControllerMap.contains("2"));
}

TEST_F(AnimationRegistries, AMissingClipBundleLogsAndAnswersNothing) {
    ZKAtorManager::AddUnityAnimators("1", Role());
    const std::string key = stage::CallBackManager::instance().addMethod("ChangeCloth", 1);
    UnityAtorManager::AddAndPlayUnityDefaultBodyAnimation("1", "Animations/Unity/none", "AnyState", key);
    UnityAtorManager::AddAndPlayUnityBodyAnimation("1", "Animations/Unity/none");
    // Gives a load that finishes on a later frame time to fail before the results are read.
    engine::Player::RunFrames(3);
    EXPECT_TRUE(LogContains(engine::LogType::Error, "不存在Unity动画资源：Animations/Unity/none"));
    EXPECT_TRUE(stage::CallBackManager::instance().isPending(key));
    // A failed load must leave no entry, not even a null one, or later calls would take it for a
    // cached clip.
    EXPECT_TRUE(UnityAtorManager::unityAnimationClipMap.empty());
}

TEST_F(AnimationRegistries, AnimationEventsBecomeGameEvents) {
    // The listener captures this vector by reference, so events may be sent only while the test
    // body runs. TearDown resets the message manager afterwards.
    std::vector<stage::ArgArray> heard;
    stage::MessageManager::AddListener(stage::MessageDefine::GAMEEVENT_INVOCATION,
                                       {this, "events", stage::Listener1([&](const stage::ArgArray& a) { heard.push_back(a); })});
    GameObject* role = GameObject::Create("role");
    role->AddComponent<animation::UnityAnimatorEvent>();
    engine::AnimationEvent done;
    done.functionName = "OnUnityCompletedAnimation";
    done.stringParameter = "7";
    engine::AnimationEvent shot;
    shot.functionName = "OnEmojiScreenShot";
    // Send returns how many receivers handled the function name, so 1 means the component on the
    // role was found and called exactly once.
    EXPECT_EQ(engine::AnimationEventMethods::Send(*role, done), 1);
    EXPECT_EQ(engine::AnimationEventMethods::Send(*role, shot), 1);
    ASSERT_EQ(heard.size(), 2u);
    EXPECT_EQ(std::get<std::string>(heard[0][0]), "OnUnityCompletedAnimation");
    // A string parameter arrives as a one-element list, here {"7"}, while the event without one
    // arrives as an empty list, not as a list holding an empty string.
    EXPECT_EQ(std::get<std::vector<std::string>>(heard[0][1]), std::vector<std::string>{"7"});
    EXPECT_EQ(std::get<std::string>(heard[1][0]), "OnEmojiScreenShot");
    EXPECT_TRUE(std::get<std::vector<std::string>>(heard[1][1]).empty());
}

}  // namespace
}  // namespace stage_test
