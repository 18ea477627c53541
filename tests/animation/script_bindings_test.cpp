// The compact-clip layer as the script module reaches it: a module builds
// states on an animator of its own, chains them, hears their ends, and
// drives a role's animator through the command layer; it records a face
// and hands the record back.

#include <gtest/gtest.h>

#include "animation/create_face_animation_tool.h"
#include "animation/script_bindings.h"
#include "animation/zk_face_manager.h"
#include "engine/anim/animation.h"
#include "animation/zk_ator_manager.h"
#include <fmt/format.h>

#include "engine/core/application.h"
#include "engine/core/base64.h"
#include "engine/core/transform.h"
#include "engine/io/storage.h"
#include "records/record_codec.h"
#include "engine/script/script_bindings.h"
#include "engine/script/script_component.h"
#include "engine/script/script_domain.h"
#include "tests/animation/command_fixture.h"

namespace stage_test {
namespace {

using engine::script::ScriptBindings;
using engine::script::ScriptDomain;

// Exercises the animation layer as Lua modules use it: small chunks run in a script domain, call
// the bound managers, loaders and animators, and leave their results in Lua globals. The C++ side
// then advances frames or fixed steps and compares those globals with the engine objects. The
// fixture installs the bindings before a test and resets them afterwards, and its helpers hand a
// module the raw bytes of a compact clip and run a chunk, failing with the script's own error
// text.
class AnimationScriptBindings : public AnimationCommandFixture {
protected:
    void SetUp() override {
        AnimationCommandFixture::SetUp();
        // The bindings are global state, so registration starts from an empty set; the engine
        // bindings are needed too, because the chunks call GameObject.Find.
        ScriptBindings::Reset();
        engine::script::RegisterEngineBindings();
        animation::RegisterAnimationScriptBindings();
        animation::RegisterAnimationScriptBindings();  // idempotent
    }
    void TearDown() override {
        ScriptBindings::Reset();
        AnimationCommandFixture::TearDown();
    }
    // Sets the module global `blob` to the bytes of the body clip "4" (1 s).
    void SetBlob(ScriptDomain& d) {
        // The clip file holds Base64 text, so it is decoded first; the module receives the raw
        // bytes. A failed ASSERT leaves only this helper, and the calling test carries on.
        const auto text = engine::File::ReadAllText(engine::Application::persistentDataPath() + "/4.txt");
        ASSERT_TRUE(text);
        const auto bytes = engine::Base64::Decode(*text);
        ASSERT_TRUE(bytes);
        std::string literal = "blob = \"";
        // Each byte becomes a fixed two-digit hex escape, so a quote, backslash, newline or zero
        // byte cannot end or alter the Lua literal: 34 becomes \x22 and 10 becomes \x0a.
        for (std::uint8_t b : *bytes) literal += fmt::format("\\x{:02x}", b);
        Run(d, literal + "\"");
    }
    void Run(ScriptDomain& d, const std::string& source) {
        std::string error;
        ASSERT_TRUE(d.RunChunk("anim.lua", source, &error)) << error;
    }
};

TEST_F(AnimationScriptBindings, AModuleBuildsChainsAndHearsStates) {
    MakeRole("1");
    engine::GameObject* own = engine::GameObject::Create("own");
    // Chunks run in the same domain share its globals, which is how blob, ended and handler
    // outlive the chunk that set them; locals end with their chunk.
    ScriptDomain d;
    SetBlob(d);
    Run(d, R"(
        ended = {}
        map = {}
        local go = GameObject.Find("own")
        map["a"] = map["a"] or ZKAtorManager.AddZKAnimatorToDic("a", go)
        local animator = map["a"]
        local clip = ZKAnimationClipLoader.LoadZKBodyCompressClip(blob)
        first = ZKAtorManager.CreateState(animator, clip)
        ZKAtorManager.AddState(animator, "first", first)
        ZKAtorManager.AddState(animator, "second", ZKAtorManager.CreateState(animator, clip))
        first:AddEndState("second", 0)
        animator.AnyState:AddTrigger("first", "go", 0)
        handler = function(name) ended[#ended + 1] = name; animator:RemoveOnStateEndEvent(handler) end
        animator:AddOnStateEndEvent(handler)
        ZKAtorManager.SetTrigger(animator, "go")
        current = animator.CurrentState
        -- The command layer, with the full name of an earlier add.
        ZKAtorManager.AddBodyAnimation("1", "4", "AnyState", "")
        ZKAtorManager.AddBodyAnimation("1", "sub/5", "4#1", "")
        ZKAtorManager.OnPlayZKBodyAnimation("1", "4", "")
    )");
    // The chunk read CurrentState right after SetTrigger with no frame in between, so the turn has
    // to happen inside the trigger call.
    EXPECT_EQ(std::get<std::string>(d.Global("current")), "first");
    ASSERT_NE(own->GetComponent<animation::ZKAnimator>(), nullptr);
    // The clip ends: the chain turns to "second" and the handler hears
    // "first" once, then lets go.
    auto* ownAnimator = own->GetComponent<animation::ZKAnimator>();
    ASSERT_TRUE(RunUntil([&] { return ownAnimator->CurrentState() == "second"; }, 60));
    // "second" has no end transition, and an ended state of that kind can raise the event again
    // each frame. These extra frames would add entries to ended if the handler had stayed
    // subscribed.
    engine::Player::RunFrames(40);
    Run(d, "count = #ended; firstEnded = ended[1]");
    EXPECT_EQ(std::get<std::int64_t>(d.Global("count")), 1);
    EXPECT_EQ(std::get<std::string>(d.Global("firstEnded")), "first");
    EXPECT_EQ(ZK("1")->CurrentState(), "sub/5#1") << "the role's 4#1 ended and its chain from the module's add followed";
}

TEST_F(AnimationScriptBindings, ClipsFromBytesPlayOnTheModulesStates) {
    engine::GameObject* own = engine::GameObject::Create("own");
    // The clip addresses its bone by name, so the bare object gets a child called Bip001 whose
    // rotation can be checked after playback.
    engine::GameObject::Create("Bip001")->transform()->SetParent(own->transform(), false);
    // The module holds the body clip's bytes as a Lua string.
    ScriptDomain d;
    SetBlob(d);
    Run(d, R"(
        local clip = ZKAnimationClipLoader.LoadZKBodyCompressClip(blob)
        duration = clip:Duration()
        broken = ZKAnimationClipLoader.LoadZKBodyCompressClip("short") == nil
        local animator = ZKAtorManager.AddZKAnimatorToDic("own", GameObject.Find("own"))
        ZKAtorManager.AddState(animator, "s", ZKAtorManager.CreateState(animator, clip))
        animator.AnyState:AddTrigger("s", "s", 0)
        ZKAtorManager.SetTrigger(animator, "s")
        ZKAtorManager.ReplaceClip(animator, "s", clip)
    )");
    EXPECT_FLOAT_EQ(static_cast<float>(std::get<double>(d.Global("duration"))), 1.f);
    EXPECT_TRUE(std::get<bool>(d.Global("broken")));
    engine::Player::RunFrames(5);
    EXPECT_LT(engine::Quaternion::Angle(own->transform()->Find("Bip001")->localRotation(),
                                        engine::Quaternion::Euler(30, 0, 0)),
              2.f);
    // A wrong kind of argument is a script error, not a crash.
    std::string error;
    EXPECT_FALSE(d.RunChunk("bad.lua", "ZKAtorManager.CreateState(nil, 5)", &error));
    EXPECT_FALSE(error.empty());
}

// The module records a role's face, reads the finished record as a Lua
// string, imports it again and plays the clip.
TEST_F(AnimationScriptBindings, AModuleRecordsAndReplaysAFace) {
    using animation::CreateFaceAnimationTool;
    // Recorder state is static and shared between tests, so it is cleared here and again at the
    // end.
    CreateFaceAnimationTool::ResetClassState();
    engine::GameObject* role = MakeRole("1");
    auto* player = role->AddComponent<engine::Animation>();
    // The recorder finds the face through this table, keyed by the same role id that the script
    // passes.
    animation::ZKFaceManager::skins["1"] = engine::Ref<engine::SkinnedMeshRenderer>(Head(role));
    auto* tool = engine::GameObject::Create("ZKFaceObj")->AddComponent<CreateFaceAnimationTool>();
    ScriptDomain d;
    Run(d, R"(
        CreateFaceAnimationTool.StartRecordAnim("1", "rec", "")
        recording = CreateFaceAnimationTool.isSave
    )");
    // Fixed steps are called by hand, so the number of recorded steps does not depend on frame
    // timing.
    tool->FixedUpdate();
    tool->FixedUpdate();
    Run(d, R"(
        CreateFaceAnimationTool.StopRecordAnim("")
        stopped = not CreateFaceAnimationTool.isSave
    )");
    // StopRecordAnim clears isSave at once, but the clip is finished by the next fixed step, so
    // this call must come before the record is read.
    tool->FixedUpdate();
    // With the recorded clip gone from the player, the "rec" found later can only come from
    // AddClip importing the bytes.
    player->RemoveClip("rec");
    Run(d, R"(
        local bytes = CreateFaceAnimationTool.GetAnimationClipData("1", "rec", "")
        size = #bytes
        none = #CreateFaceAnimationTool.GetAnimationClipData("1", "other", "")
        CreateFaceAnimationTool.AddClip(bytes, "")
        CreateFaceAnimationTool.PlayFaceAnim("1", "rec", "")
    )");
    EXPECT_TRUE(std::get<bool>(d.Global("recording")));
    EXPECT_TRUE(std::get<bool>(d.Global("stopped")));
    // Comparing the Lua length with a fresh encoding of the stored record shows that the binary
    // data reached the script uncut, zero bytes included.
    EXPECT_EQ(static_cast<std::size_t>(std::get<std::int64_t>(d.Global("size"))),
              records::Encode(CreateFaceAnimationTool::AnimationClipDatas.at(0)).size());
    // An unknown clip name yields an empty string rather than nil; taking the length of nil would
    // have failed the chunk.
    EXPECT_EQ(std::get<std::int64_t>(d.Global("none")), 0);
    ASSERT_TRUE(player->GetClip("rec"));
    EXPECT_EQ(player->GetClip("rec")->curves().size(), 64u);
    EXPECT_TRUE(player->IsPlaying("rec"));
    CreateFaceAnimationTool::ResetClassState();
    animation::ZKFaceManager::ResetTables();
}

}  // namespace
}  // namespace stage_test
