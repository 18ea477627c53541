// The dispatcher's animation rows, with the services the stage binds,
// reach the real operations: a fourth field sends "AddBodyAnimation" and
// "OnPlayZKBodyAnimation" to the engine-animator layer; the face rows call
// nothing; the face keyframe rows reach the recorder.

#include <gtest/gtest.h>

#include <functional>

#include "animation/create_face_animation_tool.h"
#include "animation/unity_ator_manager.h"
#include "animation/zk_face_manager.h"
#include "animation/zk_ator_manager.h"
#include "bridge/dispatcher/native_dispatcher.h"
#include "bridge/dispatcher/stage_services.h"
#include "content/init_native_interaction.h"
#include "core/callback_manager.h"
#include "engine/anim/animation.h"
#include "records/key_frames.pb.h"
#include "records/record_codec.h"
#include "tests/animation/command_fixture.h"

namespace stage_test {
namespace {

using animation::UnityAtorManager;

// Runs commands through NativeDispatcher with the stage's own services bound, instead of calling
// the managers directly as the other animation tests do.
class DispatcherAnimationRows : public AnimationCommandFixture {
protected:
    void SetUp() override {
        AnimationCommandFixture::SetUp();
        // The empty function is in place before the services are bound, so binding does not
        // register with a real host.
        stage::InitNativeInteraction::registerWithHost = [] {};
        stage::BindDispatcherServices();
    }
    // Services and callbacks are static, so they are cleared here for the next test. This happens
    // before the base class empties the tables that the services work on.
    void TearDown() override {
        stage::NativeDispatcher::SetServices({});
        stage::InitNativeInteraction::callUnityText = nullptr;
        stage::InitNativeInteraction::callUnityBytes = nullptr;
        stage::InitNativeInteraction::registerWithHost = nullptr;
        AnimationCommandFixture::TearDown();
    }
};

// The rows share one role and run in order without a restart, so later rows build on earlier ones:
// playing "4" needs the state added by the first row, and playing "wave" needs the clip loaded by
// the second. Fields are split at '#', and an empty fourth field counts: "1#wave#AnyState#" goes
// to the engine layer, while "1#4#x" has three fields and stays with the compact animator.
TEST_F(DispatcherAnimationRows, RowsReachTheirOperations) {
    struct Row {
        const char* command;
        const char* params;
        const char* answer;  // what the host hears, or null for nothing
        // Looks for the effect of the command after the frames have run. Rows whose lambda just
        // returns true are judged by their answer alone.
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
        // Counting from here catches an extra answer as well as a missing one. The array "40"
        // lasts 30 frames and only three run before the next row stops it, so its completion
        // report does not disturb the count.
        const std::size_t before = host_->Answers().size();
        stage::NativeDispatcher::CallUnity(r.command, r.params);
        // Gives bundle loads time to finish and fired triggers time to change the layer's state.
        engine::Player::RunFrames(3);
        const auto answers = host_->Answers();
        // Fatal on purpose: the next line reads the last answer, which has to exist and belong to
        // this row.
        ASSERT_EQ(answers.size(), before + (r.answer ? 1 : 0));
        if (r.answer) EXPECT_EQ(answers.back().first, r.answer);
        EXPECT_TRUE(r.reached(*this));
    }
}

// "AddClip" (byte form: true whatever happens, "AddClip" heard once the clip
// is added) and "GetAnimationClipData" (value form: the finished record).
TEST_F(DispatcherAnimationRows, FaceKeyframeRowsReachTheRecorder) {
    using animation::CreateFaceAnimationTool;
    // The fixture's ResetAll does not cover the recorder's static state or the face manager's
    // tables, so this test resets them itself, here and at its end.
    CreateFaceAnimationTool::ResetClassState();
    engine::GameObject* role = MakeRole("1");
    auto* player = role->AddComponent<engine::Animation>();
    // MakeRole does not fill this table, so the head is registered by hand for the recorder to
    // find.
    animation::ZKFaceManager::skins["1"] = engine::Ref<engine::SkinnedMeshRenderer>(Head(role));

    Tutorial::CustomKeyFrames record;
    record.set_roleid("1");
    record.set_animationname("smile");
    for (int k = 0; k < 3; ++k)
        for (int i = 0; i < 64; ++i) {
            // A keyframe is added when its first weight is reached, so mutable_keyframedatas(k) is
            // valid for the rest. Weights differ by frame and by shape: k = 2, i = 9 gives 20 + 2
            // = 22.
            if (i == 0) record.add_keyframedatas()->set_key(k);
            record.mutable_keyframedatas(k)->add_bsvalue(static_cast<float>(k * 10 + i % 7));
        }
    const auto bytes = records::Encode(record);
    struct Row {
        const char* name;
        std::vector<std::uint8_t> data;
        std::size_t heard;
    };
    const std::vector<Row> rows = {{"a record", bytes, 1}, {"unparsable bytes", {0x2A, 0x09}, 0}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        // Taken anew for each row, because the host keeps the answers of the rows before it.
        const std::size_t before = Count("AddClip");
        EXPECT_TRUE(stage::NativeDispatcher::CallUnity("AddClip", "ignored#text", r.data));
        engine::Player::RunFrames(1);
        EXPECT_EQ(Count("AddClip"), before + r.heard);
    }
    ASSERT_TRUE(player->GetClip("smile"));
    // One curve for each of the 64 blendshapes; the three keyframes become keys on a curve, not
    // further curves.
    EXPECT_EQ(player->GetClip("smile")->curves().size(), 64u);

    CreateFaceAnimationTool::StartRecordAnim("1", "rec", "");
    CreateFaceAnimationTool::StopRecordAnim("");
    auto* tool = engine::GameObject::Create("ZKFaceObj")->AddComponent<CreateFaceAnimationTool>();
    // Called by hand, so the test does not depend on when the player's fixed step falls. The at(0)
    // below throws if no record has been stored by then.
    tool->FixedUpdate();
    const auto stored = records::Encode(CreateFaceAnimationTool::AnimationClipDatas.at(0));
    // The value form returns the same bytes as encoding the stored record. The request names role
    // and clip, and an unknown clip name gives an empty result rather than another clip's data.
    EXPECT_EQ(stage::NativeDispatcher::CallUnityGetValue("GetAnimationClipData", "1#rec"), stored);
    EXPECT_EQ(stage::NativeDispatcher::CallUnityGetValue("GetAnimationClipData", "1#other"), std::vector<std::uint8_t>{});
    CreateFaceAnimationTool::ResetClassState();
    animation::ZKFaceManager::ResetTables();
}

}  // namespace
}  // namespace stage_test
