// The engine-animator command layer on a test role: the return-trigger
// conditions of both plays, the clip routes and what each leaves in the
// cache and on the clip, the clip-end event on the bus, the face reset, and
// the two animators sharing bones.

#include <gtest/gtest.h>

#include <functional>

#include "animation/mobile_zk.h"
#include "animation/unity_ator_manager.h"
#include "animation/zk_ator_manager.h"
#include "content/bundle_manager.h"
#include "core/callback_manager.h"
#include "engine/assets/asset_bundle.h"
#include "engine/core/time.h"
#include "engine/core/transform.h"
#include "tests/animation/command_fixture.h"

namespace stage_test {
namespace {

using animation::UnityAtorManager;
using animation::ZKAtorManager;
using ClipPtr = std::shared_ptr<engine::AnimationClip>;

class UnityCommands : public AnimationCommandFixture {
protected:
    // The clip-end events a clip carries, as the role ids they pass.
    static std::vector<std::string> EndEvents(const ClipPtr& clip) {
        std::vector<std::string> ids;
        for (const auto& e : clip->events())
            if (e.functionName == "OnUnityCompletedAnimation") ids.push_back(e.stringParameter);
        return ids;
    }
    static ClipPtr Overridden(const std::string& id, const char* original) {
        auto it = UnityAtorManager::unityAnimatorOverrideControllerMap.find(id);
        return it == UnityAtorManager::unityAnimatorOverrideControllerMap.end() ? nullptr : (*it->second)[original];
    }
    static bool Swapped(const std::string& id, const char* original) {
        const ClipPtr clip = Overridden(id, original);
        return clip && clip->name() != original;
    }
};

TEST_F(UnityCommands, ReturnTriggerConditionsOfBothPlays) {
    struct Case {
        const char* condition;
        bool bodyPlayFires;  // OnPlayUnityAnimation: both triggers
        bool handPlayFires;  // OnPlayUnityHandAnimation: the hand trigger
    };
    const Case cases[] = {
        {"false", false, false}, {"", true, false}, {"true", true, true}, {"True", true, false}, {"x", true, false},
    };
    MakeRole("1");
    engine::Animator* animator = EngineAnimator("1");
    for (const Case& c : cases) {
        animator->setSpeed(0);
        animator->setEnabled(false);
        UnityAtorManager::OnPlayUnityAnimation("1", c.condition, Key("OnPlayZKBodyAnimation"));
        EXPECT_TRUE(animator->enabled()) << c.condition;
        EXPECT_EQ(animator->speed(), 1.f) << c.condition;
        engine::Player::RunFrames(1);
        EXPECT_EQ(StateOn("1", 1), c.bodyPlayFires ? "body_back" : "body_change_null") << c.condition;
        EXPECT_EQ(StateOn("1", 3), c.bodyPlayFires ? "hand_back" : "hand_change_null") << c.condition;

        animator->Play("Female_stand", 1, 0);
        animator->setSpeed(0);
        animator->setEnabled(false);
        UnityAtorManager::OnPlayUnityHandAnimation("1", c.condition, Key("OnPlayUnityHandAnimation"));
        EXPECT_TRUE(animator->enabled()) << c.condition;
        engine::Player::RunFrames(1);
        EXPECT_EQ(StateOn("1", 3), c.handPlayFires ? "hand_back" : "hand_change_null") << c.condition;
        EXPECT_EQ(StateOn("1", 1), "Female_stand") << c.condition;
    }
    EXPECT_TRUE(host_->Answers().empty()) << "plays answer nothing";
}

// Each route: where its clip comes from and what it leaves behind.
TEST_F(UnityCommands, ClipRoutes) {
    struct Route {
        const char* name;
        std::function<void(const std::string& key)> call;
        std::string cacheKey;
        bool endEvent;        // a newly cached clip gets the clip-end event
        const char* answers;  // the command name answered, or null
        std::vector<const char*> swapped;
    };
    const std::vector<Route> routes = {
        {"AddUnityAnimation", [](const std::string& k) { UnityAtorManager::AddUnityAnimation("1", "wave", "prev", k); },
         "wave", true, "AddBodyAnimation", {"body_change_null", "hand_change_null"}},
        {"AddUnityHandAnimation",
         [](const std::string& k) { UnityAtorManager::AddUnityHandAnimation("1", "wave", "prev", k); }, "wave", false,
         "AddUnityHandAnimation", {"hand_change_null"}},
        {"AddUnityBodyAnimation",
         [](const std::string& k) { UnityAtorManager::AddUnityBodyAnimation("1", "wave", "prev", k); }, "wave", false,
         "AddUnityBodyAnimation", {"body_change_null"}},
        {"AddAndPlayUnityAnimation",
         [](const std::string&) { UnityAtorManager::AddAndPlayUnityAnimation("1", "Animations/Unity/wave"); },
         "Animations/Unity/wave", true, nullptr, {"body_change_null", "hand_change_null"}},
        {"AddAndPlayUnityBodyAnimation",
         [](const std::string&) { UnityAtorManager::AddAndPlayUnityBodyAnimation("1", "Animations/Unity/wave"); },
         "Animations/Unity/wave", true, nullptr, {"body_change_null"}},
        {"AddAndPlayUnityDefaultBodyAnimation",
         [](const std::string& k) {
             UnityAtorManager::AddAndPlayUnityDefaultBodyAnimation("1", "Animations/Unity/wave", "AnyState", k);
         },
         "Animations/Unity/wave", false, "ChangeCloth", {"Female_stand"}},
        {"LoadUnityAnimation",
         [](const std::string& k) { UnityAtorManager::LoadUnityAnimation("1", "wave", nullptr, k); }, "wave", true,
         "OnLoadAnimationArray", {}},
    };
    for (const Route& r : routes) {
        for (const bool cachedBefore : {false, true}) {
            SCOPED_TRACE(std::string(r.name) + (cachedBefore ? " (cached before)" : " (uncached)"));
            Restart();
            MakeRole("1");
            ClipPtr earlier;
            if (cachedBefore) {
                // In the cache with an event of another role: a hit adds none.
                earlier = std::make_shared<engine::AnimationClip>("cached");
                earlier->SetCurve("Bip001", "Transform", "localEulerAngles.z", engine::AnimationCurve::Linear(0, 0, 1, 10));
                earlier->AddEvent({1.f, "OnUnityCompletedAnimation", "9"});
                UnityAtorManager::unityAnimationClipMap[r.cacheKey] = earlier;
            }
            const std::string key = r.answers ? Key(r.answers) : "";
            r.call(key);
            if (!cachedBefore) {
                EXPECT_TRUE(UnityAtorManager::unityAnimationClipMap.empty()) << "the load reports in a later frame";
                engine::Player::RunFrames(3);
            }
            ASSERT_EQ(UnityAtorManager::unityAnimationClipMap.size(), 1u);
            const ClipPtr clip = UnityAtorManager::unityAnimationClipMap.begin()->second;
            EXPECT_EQ(UnityAtorManager::unityAnimationClipMap.begin()->first, r.cacheKey);
            if (cachedBefore) {
                EXPECT_EQ(clip, earlier);
                EXPECT_EQ(EndEvents(clip), std::vector<std::string>{"9"});
            } else {
                EXPECT_EQ(EndEvents(clip), r.endEvent ? std::vector<std::string>{"1"} : std::vector<std::string>{});
                if (r.endEvent) EXPECT_FLOAT_EQ(clip->events().front().time, clip->length());
            }
            EXPECT_EQ(Count(r.answers ? r.answers : "none"), r.answers ? 1u : 0u);
            for (const char* original : {"body_change_null", "hand_change_null", "Female_stand"}) {
                const bool expected = std::find_if(r.swapped.begin(), r.swapped.end(), [&](const char* s) {
                                          return std::string(s) == original;
                                      }) != r.swapped.end();
                EXPECT_EQ(expected ? Overridden("1", original) : nullptr, expected ? clip : nullptr) << original;
                if (!expected) EXPECT_FALSE(Swapped("1", original)) << original;
            }
        }
    }
}

// Two requests for one uncached path: one cache entry, one event carrying
// the first role; both answered. A later role swaps from the cache at once
// and the event still carries the first role's id.
TEST_F(UnityCommands, TwoLoadsOfOneUncachedPath) {
    MakeRole("1");
    MakeRole("2");
    MakeRole("3");
    UnityAtorManager::AddUnityAnimation("1", "wave", "AnyState", Key("AddBodyAnimation"));
    UnityAtorManager::AddUnityAnimation("2", "wave", "AnyState", Key("AddBodyAnimation"));
    engine::Player::RunFrames(3);
    EXPECT_EQ(Count("AddBodyAnimation"), 2u);
    ASSERT_EQ(UnityAtorManager::unityAnimationClipMap.size(), 1u);
    const ClipPtr clip = UnityAtorManager::unityAnimationClipMap.at("wave");
    EXPECT_EQ(EndEvents(clip), std::vector<std::string>{"1"});
    EXPECT_EQ(Overridden("2", "body_change_null"), clip);

    UnityAtorManager::AddUnityAnimation("3", "wave", "AnyState", Key("AddBodyAnimation"));
    EXPECT_EQ(Count("AddBodyAnimation"), 3u) << "a cache hit answers within the call";
    EXPECT_EQ(EndEvents(clip), std::vector<std::string>{"1"});

    // The same clip cached under another key by an event route: cleared and
    // given that call's role; a hand clip keeps carrying none.
    UnityAtorManager::unityAnimationClipMap.erase("wave");
    UnityAtorManager::AddAndPlayUnityAnimation("3", "Animations/Unity/wave");
    engine::Player::RunFrames(3);
    EXPECT_EQ(EndEvents(UnityAtorManager::unityAnimationClipMap.at("Animations/Unity/wave")), std::vector<std::string>{"3"});
    UnityAtorManager::AddUnityHandAnimation("1", "hand", "", "");
    engine::Player::RunFrames(3);
    UnityAtorManager::OnPlayUnityAnimation("1", "", "");
    UnityAtorManager::AddUnityAnimation("1", "hand", "", "");
    EXPECT_TRUE(EndEvents(UnityAtorManager::unityAnimationClipMap.at("hand")).empty());
}

TEST_F(UnityCommands, StickerClipsKeepTheirOwnEvents) {
    MakeRole("1");
    auto sticker = std::make_shared<engine::AnimationClip>("sticker_01");
    sticker->SetCurve("Bip001", "Transform", "localEulerAngles.z", engine::AnimationCurve::Linear(0, 0, 2, 10));
    sticker->AddEvent({0.5f, "OnEmojiScreenShot", ""});
    UnityAtorManager::AddEmojiBodyUnityAnimation("1", sticker);
    ASSERT_EQ(sticker->events().size(), 2u);
    EXPECT_EQ(sticker->events()[0].functionName, "OnEmojiScreenShot");
    EXPECT_EQ(EndEvents(sticker), std::vector<std::string>{"1"});
    EXPECT_EQ(Overridden("1", "body_change_null"), sticker);
    EXPECT_EQ(Overridden("1", "hand_change_null"), sticker);

    // Another clip of the same name: the cached one is used, nothing added.
    auto other = std::make_shared<engine::AnimationClip>("sticker_01");
    UnityAtorManager::AddEmojiBodyUnityAnimation("1", other);
    EXPECT_EQ(Overridden("1", "body_change_null"), sticker);
    EXPECT_TRUE(other->events().empty());
    UnityAtorManager::AddEmojiBodyUnityAnimation("1", nullptr);
    EXPECT_EQ(UnityAtorManager::unityAnimationClipMap.size(), 1u);
    EXPECT_TRUE(host_->Answers().empty());
}

// The event reaches the bus in the frame playback crosses the clip's end,
// with the caching role's id, through the role's UnityAnimatorEvent: once
// for each layer playing the clip (it sits in both placeholders).
TEST_F(UnityCommands, ClipEndEventReachesTheBusInTheFrameTheEndIsCrossed) {
    MakeRole("1");
    UnityAtorManager::AddUnityAnimation("1", "wave", "AnyState", "");
    engine::Player::RunFrames(3);
    // "false": no return trigger, so the placeholder plays on to its end.
    UnityAtorManager::OnPlayUnityAnimation("1", "false", "");
    int crossed = -1, heard = -1;
    for (int frame = 0; frame < 60 && heard < 0; ++frame) {
        const float before = EngineAnimator("1")->GetCurrentAnimatorStateInfo(1).normalizedTime;
        engine::Player::Frame();
        const auto info = EngineAnimator("1")->GetCurrentAnimatorStateInfo(1);
        if (crossed < 0 && info.name == "body_change_null" && before < 1 && info.normalizedTime >= 1) crossed = frame;
        if (!events_.empty()) heard = frame;
    }
    ASSERT_GE(crossed, 25);
    EXPECT_EQ(heard, crossed);
    engine::Player::RunFrames(10);
    ASSERT_EQ(events_.size(), 2u) << "the body and the hand layer, in that one frame only";
    for (const auto& [name, args] : events_) {
        EXPECT_EQ(name, "OnUnityCompletedAnimation");
        EXPECT_EQ(args, std::vector<std::string>{"1"});
    }
    EXPECT_TRUE(host_->Answers().empty()) << "the host hears nothing at the end of an engine play";
}

TEST_F(UnityCommands, FaceResetWithCaptureOffAndOn) {
    for (const bool capture : {false, true}) {
        SCOPED_TRACE(capture ? "capture on" : "capture off");
        Restart();
        engine::GameObject* role = MakeRole("1");
        animation::Mobile_ZK::aniOn = capture;
        engine::Player::RunFrames(1);
        UnityAtorManager::OnPlayUnityAnimation("1", "", "");
        engine::Player::RunFrames(1);
        for (int i = 0; i < 64; ++i) EXPECT_EQ(Head(role)->GetBlendShapeWeight(i), capture ? 40.f : 0.f) << i;
        EXPECT_EQ(StateOn("1", 2), capture ? "face_idle" : "stand_face");
    }
    // A role without the head, or unknown: nothing.
    engine::GameObject* bare = MakeRole("2");
    engine::DestroyImmediate(bare->transform()->Find("H")->gameObject());
    UnityAtorManager::InitFaceBlendShape("2");
    UnityAtorManager::InitFaceBlendShape("nobody");
}

// The compact clips play in the update phase, the engine animator after
// them: where both run, the engine animator's pose is what stays.
TEST_F(UnityCommands, TheEngineAnimatorWinsOnSharedBones) {
    engine::GameObject* role = MakeRole("1");
    UnityAtorManager::AddUnityAnimation("1", "pose", "AnyState", "");
    engine::Player::RunFrames(3);
    ZKAtorManager::AddBodyAnimation("1", "4", "AnyState", "");
    ZKAtorManager::OnPlayZKBodyAnimation("1", "4", "");
    engine::Player::RunFrames(20);
    EXPECT_LT(engine::Quaternion::Angle(Bone(role)->localRotation(), engine::Quaternion::Euler(30, 0, 0)), 2.f);
    // The engine play starts the animator again; the compact state goes on.
    UnityAtorManager::OnPlayUnityAnimation("1", "false", "");
    engine::Player::RunFrames(5);
    EXPECT_EQ(ZK("1")->CurrentState(), "4#1");
    EXPECT_LT(engine::Quaternion::Angle(Bone(role)->localRotation(), engine::Quaternion::Euler(0, 0, 90)), 0.01f);
}

TEST_F(UnityCommands, FailuresAnswerNothing) {
    MakeRole("1");
    // A bundle without a clip: the log, nothing swapped, the key pending.
    const std::string add = Key("AddBodyAnimation");
    UnityAtorManager::AddUnityAnimation("1", "empty", "AnyState", add);
    int completions = 0, failures = 0;
    UnityAtorManager::LoadUnityAnimation("1", "empty", [&](bool) { ++completions; }, "", [&] { ++failures; });
    engine::Player::RunFrames(3);
    EXPECT_TRUE(stage::CallBackManager::instance().isPending(add));
    EXPECT_TRUE(LogContains(engine::LogType::Error, "不存在Unity动画资源：empty"));
    EXPECT_EQ(completions, 0);
    EXPECT_EQ(failures, 1);
    EXPECT_TRUE(UnityAtorManager::unityAnimationClipMap.empty());
    EXPECT_FALSE(UnityAtorManager::unityAnimatorOverrideControllerMap.contains("1"));

    // Roles without an engine animator: an error each, no answer, no load.
    const int errors = CountLog(engine::LogType::Error);
    const std::vector<std::function<void()>> calls = {
        [] { UnityAtorManager::AddUnityAnimation("9", "wave", "", Key("AddBodyAnimation")); },
        [] { UnityAtorManager::AddUnityHandAnimation("9", "wave", "", Key("AddUnityHandAnimation")); },
        [] { UnityAtorManager::OnPlayUnityAnimation("9", "", ""); },
        [] { UnityAtorManager::OnPlayUnityHandAnimation("9", "true", ""); },
        [] { UnityAtorManager::AddAndPlayUnityAnimation("9", "Animations/Unity/wave"); },
    };
    for (const auto& call : calls) call();
    engine::Player::RunFrames(3);
    EXPECT_EQ(CountLog(engine::LogType::Error), errors + static_cast<int>(calls.size()));
    EXPECT_TRUE(host_->Answers().empty());
    EXPECT_TRUE(UnityAtorManager::unityAnimationClipMap.empty());

    // A path that leaves the bundle folder is refused by the bundle facade.
    const std::string hostile = Key("AddBodyAnimation");
    UnityAtorManager::AddUnityAnimation("1", "../../outside", "AnyState", hostile);
    engine::Player::RunFrames(3);
    EXPECT_TRUE(stage::CallBackManager::instance().isPending(hostile));
}

// The cache holds its own reference: releasing every bundle frees no
// cached clip, and it still plays and ends with its event.
TEST_F(UnityCommands, CachedClipsOutliveTheirBundles) {
    MakeRole("1");
    UnityAtorManager::AddUnityAnimation("1", "wave", "AnyState", "");
    engine::Player::RunFrames(3);
    ASSERT_TRUE(UnityAtorManager::unityAnimationClipMap.contains("wave"));
    stage::BundleManager::Instance().UnloadAllBundle();
    engine::AssetBundle::UnloadUnusedAssets();
    engine::Player::RunFrames(3);
    const ClipPtr clip = UnityAtorManager::unityAnimationClipMap.at("wave");
    EXPECT_FLOAT_EQ(clip->length(), 1.f);
    UnityAtorManager::AddUnityAnimation("1", "wave", "AnyState", "");
    UnityAtorManager::OnPlayUnityAnimation("1", "false", "");
    ASSERT_TRUE(RunUntil([&] { return !events_.empty(); }, 45));
    EXPECT_EQ(events_.front().second, std::vector<std::string>{"1"});
}

TEST_F(UnityCommands, ARoleCreatedAgainReusesItsOverrideController) {
    engine::GameObject* role = MakeRole("1");
    UnityAtorManager::AddUnityAnimation("1", "wave", "", "");
    engine::Player::RunFrames(3);
    const auto over = UnityAtorManager::unityAnimatorOverrideControllerMap.at("1");
    ZKAtorManager::RemoveUnityAnimatorsById("1");
    ZKAtorManager::RemoveAnimatorsById("1");
    engine::DestroyImmediate(role);
    MakeRole("1");
    UnityAtorManager::AddUnityAnimation("1", "wave", "", "");
    EXPECT_EQ(UnityAtorManager::unityAnimatorOverrideControllerMap.at("1"), over);
    EXPECT_EQ(EngineAnimator("1")->runtimeAnimatorController(), over);
}

}  // namespace
}  // namespace stage_test
