// The dispatcher's animation rows, with the services the stage binds,
// reach the real operations: a fourth field sends "AddBodyAnimation" and
// "OnPlayZKBodyAnimation" to the engine-animator layer; the face rows call
// nothing.

#include <gtest/gtest.h>

#include <functional>

#include "animation/unity_ator_manager.h"
#include "animation/zk_ator_manager.h"
#include "bridge/dispatcher/native_dispatcher.h"
#include "bridge/dispatcher/stage_services.h"
#include "content/init_native_interaction.h"
#include "core/callback_manager.h"
#include "tests/animation/command_fixture.h"

namespace stage_test {
namespace {

using animation::UnityAtorManager;

class DispatcherAnimationRows : public AnimationCommandFixture {
protected:
    void SetUp() override {
        AnimationCommandFixture::SetUp();
        stage::InitNativeInteraction::registerWithHost = [] {};
        stage::BindDispatcherServices();
    }
    void TearDown() override {
        stage::NativeDispatcher::SetServices({});
        stage::InitNativeInteraction::callUnityText = nullptr;
        stage::InitNativeInteraction::callUnityBytes = nullptr;
        stage::InitNativeInteraction::registerWithHost = nullptr;
        AnimationCommandFixture::TearDown();
    }
};

TEST_F(DispatcherAnimationRows, RowsReachTheirOperations) {
    struct Row {
        const char* command;
        const char* params;
        const char* answer;  // what the host hears, or null for nothing
        std::function<bool(DispatcherAnimationRows&)> reached;
    };
    const std::vector<Row> rows = {
        {"AddBodyAnimation", "1#4#AnyState", "AddBodyAnimation",
         [](auto&) { return ZK("1")->IsValid("4#1"); }},
        {"AddBodyAnimation", "1#wave#AnyState#", "AddBodyAnimation",
         [](auto&) { return UnityAtorManager::unityAnimationClipMap.contains("wave"); }},
        {"OnPlayZKBodyAnimation", "1#4", "OnPlayZKBodyAnimation",
         [](auto&) { return !EngineAnimator("1")->enabled() && ZK("1")->CurrentState() == "4#1"; }},
        {"OnPlayZKBodyAnimation", "1#wave#x#y", nullptr,
         [](auto&) { return EngineAnimator("1")->enabled() && StateOn("1", 1) == "body_back"; }},
        {"OnPlayZKBodyAnimation", "1#4#x", "OnPlayZKBodyAnimation",
         [](auto&) { return !EngineAnimator("1")->enabled(); }},
        {"OnPlayUnityAni", "1", "OnPlayUnityAni", [](auto&) { return EngineAnimator("1")->enabled(); }},
        {"AddUnityHandAnimation", "1#hand#AnyState", "AddUnityHandAnimation",
         [](auto&) { return UnityAtorManager::unityAnimationClipMap.contains("hand"); }},
        {"OnPlayUnityHandAnimation", "1#true", nullptr, [](auto&) { return StateOn("1", 3) == "hand_back"; }},
        {"OnLoadAnimationArray", "1#[\"40\"]", "LoadAnimationArrayCompleted", [](auto&) { return true; }},
        {"OnPlayAnimationArray", "1#[\"40\"]", "OnPlayAnimationArray",
         [](auto&) { return UnityAtorManager::playRoleAnimationArray.valid(); }},
        {"OnStopAnimationArray", "1", "OnStopAnimationArray", [](auto&) { return true; }},
        {"AddFaceAnimation", "1#4#AnyState", nullptr, [](auto&) { return true; }},
        {"OnPlayZKFaceAnimation", "1#4", nullptr, [](auto&) { return true; }},
    };
    MakeRole("1");
    for (const Row& r : rows) {
        SCOPED_TRACE(std::string(r.command) + " " + r.params);
        const std::size_t before = host_->Answers().size();
        stage::NativeDispatcher::CallUnity(r.command, r.params);
        engine::Player::RunFrames(3);
        const auto answers = host_->Answers();
        ASSERT_EQ(answers.size(), before + (r.answer ? 1 : 0));
        if (r.answer) EXPECT_EQ(answers.back().first, r.answer);
        EXPECT_TRUE(r.reached(*this));
    }
}

}  // namespace
}  // namespace stage_test
