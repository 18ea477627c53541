// ZKAnimation: the clip table and its default, playing with no fade, a
// face-only crossfade during a body clip, and a body-and-face group calling
// its completion action once per completing player.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "animation/sdk/zk_animation.h"
#include "animation/sdk/zk_body_animation_player.h"
#include "tests/animation/sdk/player_fixture.h"

namespace stage_test {
namespace {

using namespace ZK::Animation;

class ZKAnimationTest : public SmallRoleFixture {
protected:
    void SetUp() override {
        SmallRoleFixture::SetUp();
        anim_ = role_->AddComponent<ZKAnimation>();
    }
    // A body clip turning A about z to `degrees`.
    static std::shared_ptr<BodyClip> Turn(float degrees, float duration, bool loop) {
        auto c = MakeBody(duration, loop);
        c->Add("A", Rotation(engine::Quaternion::Euler(0, 0, degrees)));
        return c;
    }
    float AngleA() const { return AngleFromIdentity(a_->localRotation()); }
    static void Frames(int n) {
        for (int i = 0; i < n; ++i) engine::Player::Frame();
    }
    ZKAnimation* anim_ = nullptr;
};

TEST_F(ZKAnimationTest, ClipTableAndDefault) {
    using Op = std::function<void(ZKAnimation&)>;
    auto clip = Turn(10, 1, true);
    auto other = Turn(20, 1, true);
    struct Row {
        const char* name;
        std::vector<Op> ops;
        std::string defaultName;
        std::vector<std::string> names;
    };
    const Row rows[] = {
        {"first add sets the default", {[&](auto& a) { a.AddClip("a", clip); }, [&](auto& a) { a.AddClip("b", other); }}, "a", {"a", "b"}},
        {"empty name ignored", {[&](auto& a) { a.AddClip("", clip); }}, "", {}},
        {"same name replaces, keeps its place",
         {[&](auto& a) { a.AddClip("a", clip); }, [&](auto& a) { a.AddClip("b", clip); }, [&](auto& a) { a.AddClip("a", other); }},
         "a",
         {"a", "b"}},
        {"removing the default passes it to the earliest left",
         {[&](auto& a) { a.AddClip("a", clip); }, [&](auto& a) { a.AddClip("c", clip); }, [&](auto& a) { a.AddClip("b", clip); },
          [&](auto& a) { a.RemoveClip("a"); }},
         "c",
         {"c", "b"}},
        {"removing another keeps the default",
         {[&](auto& a) { a.AddClip("a", clip); }, [&](auto& a) { a.AddClip("b", clip); }, [&](auto& a) { a.RemoveClip("b"); }},
         "a",
         {"a"}},
        {"removing the last empties the default", {[&](auto& a) { a.AddClip("a", clip); }, [&](auto& a) { a.RemoveClip("a"); }}, "", {}},
        {"clear", {[&](auto& a) { a.AddClip("a", clip); }, [&](auto& a) { a.ClearClip(); }}, "", {}},
        {"after a clear the next add is the default",
         {[&](auto& a) { a.AddClip("a", clip); }, [&](auto& a) { a.ClearClip(); }, [&](auto& a) { a.AddClip("z", clip); }},
         "z",
         {"z"}},
    };
    for (const Row& r : rows) {
        anim_->ClearClip();
        for (const Op& op : r.ops) op(*anim_);
        EXPECT_EQ(anim_->Default(), r.defaultName) << r.name;
        EXPECT_EQ(anim_->Names(), r.names) << r.name;
    }
    anim_->ClearClip();
    anim_->AddClip("a", clip);
    anim_->AddClip("a", other);
    EXPECT_EQ(anim_->Get("a"), other);
    EXPECT_EQ(anim_->Get("nope"), nullptr);
}

TEST_F(ZKAnimationTest, PlayTheDefaultWithNoFadeAndNothingForUnknownNames) {
    anim_->AddClip("idle", Turn(10, 1, true));
    anim_->AddClip("wave", Turn(90, 1, false));
    anim_->Play("nope", nullptr);
    anim_->CrossFade("", nullptr, 0.5f);
    EXPECT_TRUE(anim_->players().empty());
    anim_->Play(nullptr);
    Frames(1);
    EXPECT_NEAR(AngleA(), 10, 0.1);
    anim_->Play("wave", nullptr);
    Frames(1);
    EXPECT_NEAR(AngleA(), 90, 0.1);  // no fade
    anim_->Pause();
    anim_->CrossFade("idle", nullptr, 0.5f);  // a new play runs again
    Frames(1);
    EXPECT_GT(AngleA(), 12);
}

TEST_F(ZKAnimationTest, FaceOnlyCrossFadeStopsTheBodyWithItsOwnActionsAndFadesTheFaceIn) {
    std::vector<std::string> calls;
    anim_->AddClip("body", Turn(30, 5, false));
    // A face clip played first, so the new one has a record to fade from
    // (the body's play stopped it: that player got no clip).
    anim_->AddClip("face0", MakeFace(5, true, {Const(0), Const(0), Const(0), Const(0)}));
    anim_->AddClip("face", MakeFace(5, true, {Const(0), Const(0), Const(0), Const(100)}));
    anim_->Play("face0", [&] { calls.push_back("face0"); });
    anim_->Play("body", [&] { calls.push_back("body"); });
    Frames(2);
    calls.clear();
    anim_->CrossFade("face", [&] { calls.push_back("face"); }, 0.4f);
    auto* body = Player::ZKAnimationPlayerFactory::FindFirst<Player::ZKBodyAnimationPlayer>(&anim_->players());
    ASSERT_NE(body, nullptr);
    EXPECT_FALSE(body->running());
    // The body's stop ran the action the body was started with, not the new one.
    EXPECT_EQ(calls, (std::vector<std::string>{"body"}));
    Frames(2);  // 0.1 s of a 0.4 s fade
    EXPECT_GT(h_->GetBlendShapeWeight(3), 5);
    EXPECT_LT(h_->GetBlendShapeWeight(3), 95);
    Frames(4);
    EXPECT_NEAR(h_->GetBlendShapeWeight(3), 100, 0.5);
}

TEST_F(ZKAnimationTest, AGroupCallsItsActionOncePerCompletingPlayer) {
    auto group = ZKAnimationClipGroup::Create({Turn(30, 0.3f, false), MakeFace(0.5f, false, {Const(50)})});
    anim_->AddClip("both", group);
    int calls = 0;
    anim_->Play("both", [&] { ++calls; });
    Frames(4);
    EXPECT_EQ(calls, 1);  // the body
    Frames(4);
    EXPECT_EQ(calls, 2);  // then the face
    Frames(4);
    EXPECT_EQ(calls, 2);
}

}  // namespace
}  // namespace stage_test
