// The clip players frame by frame on a small role: crossfades (weight,
// sources, spherical blends), loops sampling the end pose once and then
// time 0, completion and its actions, stop during a fade, speed and pause,
// root motion through the rotation caches, the face end, and the factory.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "animation/sdk/zk_animation_player.h"
#include "animation/sdk/zk_body_animation_player.h"
#include "animation/sdk/zk_face_animation_player.h"
#include "tests/animation/sdk/player_fixture.h"

namespace stage_test {
namespace {

using namespace ZK::Animation;
using namespace ZK::Animation::Player;
using engine::Quaternion;
using engine::Vector3;

class PlayerTest : public SmallRoleFixture {
protected:
    // One frame of the loop, then one update of each player given.
    void Step(std::initializer_list<IZKAnimationPlayer*> players) {
        engine::Player::Frame();
        for (auto* p : players) p->Update();
    }
};

// Fade 0.5 s while a clip plays: the old clip's action runs at once; for 0.5 s
// of the new clip's time bones, rotations and blendshapes blend from the old
// clip (still advancing) to the new one; then the old record is dropped.
TEST_F(PlayerTest, CrossfadeBlendsFromTheStillRunningClip) {
    ZKBodyAnimationPlayer body(role_);
    ZKFaceAnimationPlayer face(role_);
    auto p = MakeBody(5, true);
    p->Add("A", Position(Sampled(2, 0.1f, [](float t) { return 10 + 10 * t; })));
    p->Add("B", Rotation(Quaternion::identity()));
    auto q = MakeBody(5, true);
    q->Add("A", Position(Const(20)));
    q->Add("B", Rotation(Quaternion::Euler(0, 90, 0)));
    auto pf = MakeFace(5, true, {Const(100), Const(40)});
    auto qf = MakeFace(5, true, {Const(0)});

    std::vector<std::string> actions;
    body.SetupClip(p);
    body.Play([&] { actions.push_back("P"); }, 0);
    face.SetupClip(pf);
    face.Play(nullptr, 0);
    for (int i = 0; i < 3; ++i) Step({&body, &face});
    EXPECT_FLOAT_EQ(a_->localPosition().x, 10 + 10 * 0.2f);

    body.SetupClip(q);
    body.Play([&] { actions.push_back("Q"); }, 0.5f);
    face.SetupClip(qf);
    face.Play(nullptr, 0.5f);
    EXPECT_EQ(actions, std::vector<std::string>{"P"}) << "the displaced clip counts as completed";

    // Row per frame: the new clip's time t and the old clip's time pt.
    for (int row = 0; row < 7; ++row) {
        SCOPED_TRACE(row);
        Step({&body, &face});
        const float t = 0.1f * row, pt = 0.3f + 0.1f * row;
        const float w = t < 0.5f ? t / 0.5f : 1.f;
        const float pp = 10 + 10 * pt;
        EXPECT_NEAR(a_->localPosition().x, pp + (20 - pp) * w, 1e-3f);
        EXPECT_NEAR(AngleFromIdentity(b_->localRotation()), 90 * w, 0.05f);
        EXPECT_NEAR(h_->GetBlendShapeWeight(0), 100 * (1 - w), 1e-3f);
        // Blendshape 1: the new clip has no curve 1, so the old clip's last value stays.
        EXPECT_NEAR(h_->GetBlendShapeWeight(1), 40, 1e-3f);
    }
    EXPECT_EQ(actions, std::vector<std::string>{"P"});
}

// Play after completion: the completed clip becomes the previous record and
// the new one fades in from its end pose; its action ran once, at the end.
TEST_F(PlayerTest, PlayAfterCompletionFadesFromTheEndPose) {
    ZKBodyAnimationPlayer body(role_);
    auto p = MakeBody(0.2f, false);
    p->Add("A", Position(Sampled(0.2f, 0.1f, [](float t) { return 100 * t; })));
    auto q = MakeBody(1, true);
    q->Add("A", Position(Const(0)));
    int completions = 0;
    body.SetupClip(p);
    body.Play([&] { ++completions; }, 0);
    const float expected[] = {0, 10, 20};
    for (float x : expected) {
        EXPECT_TRUE(body.running());
        Step({&body});
        EXPECT_NEAR(a_->localPosition().x, x, 1e-3f);
    }
    EXPECT_FALSE(body.running());
    EXPECT_EQ(completions, 1);
    Step({&body});
    EXPECT_NEAR(a_->localPosition().x, 20, 1e-3f) << "a completed body clip leaves the pose";

    body.SetupClip(q);
    body.Play(nullptr, 0.4f);
    EXPECT_EQ(completions, 1) << "a completed clip is not completed again";
    const float fading[] = {20, 15, 10, 5, 0, 0};
    for (float x : fading) {
        Step({&body});
        EXPECT_NEAR(a_->localPosition().x, x, 1e-3f);
    }
}

// A looping clip of 1 s at 0.3 s per frame samples 0, 0.3, 0.6, 0.9, 1.2 (its
// end pose), then exactly 0 again: the time beyond the end is dropped.
class LoopTest : public PlayerTest {
protected:
    double Step() const override { return 0.3; }
};

TEST_F(LoopTest, LoopSamplesTheEndPoseOnceThenRestartsAtZero) {
    ZKBodyAnimationPlayer body(role_);
    auto clip = MakeBody(1, true);
    clip->Add("A", Position(Curve({{0, 0}, {0.3f, 3}, {0.6f, 6}, {0.9f, 9}, {1.f, 10}})));
    body.SetupClip(clip);
    int completions = 0;
    body.Play([&] { ++completions; }, 0);
    const float expected[] = {0, 3, 6, 9, 10, 0, 3, 6, 9, 10, 0};
    for (std::size_t row = 0; row < std::size(expected); ++row) {
        PlayerTest::Step({&body});
        EXPECT_NEAR(a_->localPosition().x, expected[row], 1e-3f) << "row " << row;
    }
    EXPECT_TRUE(body.running());
    EXPECT_EQ(completions, 0);
}

// Speed multiplies the clip's and the fade's time; 0 freezes both while the
// pose is still applied; a paused player poses nothing and never ends.
TEST_F(PlayerTest, SpeedAndPauseScaleOrFreezeTime) {
    ZKBodyAnimationPlayer body(role_);
    auto clip = MakeBody(1, false);
    clip->Add("A", Position(Sampled(1, 0.1f, [](float t) { return 10 * t; })));
    struct Row {
        const char* what;
        float speed;
        bool pause;
        std::vector<float> x;  // pose after each frame
        bool runningAfter;
    };
    const Row rows[] = {
        {"speed 2: the 1 s clip ends after 0.5 s", 2, false, {0, 2, 4, 6, 8, 10}, false},
        {"speed 0.5", 0.5f, false, {0, 0.5f, 1, 1.5f}, true},
        {"speed 0: frozen, the pose applied each frame", 0, false, {0, 0, 0}, true},
        {"paused: nothing posed", 1, true, {-7, -7, -7}, true},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        body.SetupClip(clip);
        body.setSpeed(r.speed);
        body.Play(nullptr, 0);
        if (r.pause) body.Pause();
        for (float x : r.x) {
            a_->setLocalPosition({-7, 0, 0});  // whatever moved it last, the player sets it again
            Step({&body});
            EXPECT_NEAR(a_->localPosition().x, x, 1e-3f);
        }
        EXPECT_EQ(body.running(), r.runningAfter);
    }
    // Resume goes on where the pause left off; Play on a paused player runs it.
    body.Resume();
    Step({&body});
    EXPECT_NEAR(a_->localPosition().x, 0, 1e-3f);
    body.Pause();
    body.SetupClip(clip);
    body.setSpeed(1);
    body.Play(nullptr, 0);
    EXPECT_FALSE(body.paused());

    // At speed 2 a 0.4 s fade takes 0.2 s of real time.
    auto still = MakeBody(5, true);
    still->Add("A", Position(Const(50)));
    body.SetupClip(still);
    body.Play(nullptr, 0);
    Step({&body});
    auto zero = MakeBody(5, true);
    zero->Add("A", Position(Const(0)));
    body.SetupClip(zero);
    body.setSpeed(2);
    body.Play(nullptr, 0.4f);
    const float fading[] = {50, 25, 0};
    for (float x : fading) {
        Step({&body});
        EXPECT_NEAR(a_->localPosition().x, x, 1e-3f);
    }
}

// Stop during a fade: the previous clip's action again, then the current
// one's; a face stop zeroes every blendshape of the collected meshes.
TEST_F(PlayerTest, StopDuringAFadeRunsTheActionsInOrder) {
    ZKFaceAnimationPlayer face(role_);
    std::vector<std::string> actions;
    face.SetupClip(MakeFace(5, true, {Const(30)}));
    face.Play([&] { actions.push_back("P"); }, 0);
    Step({&face});
    face.SetupClip(MakeFace(5, true, {Const(60)}));
    face.Play([&] { actions.push_back("Q"); }, 0.5f);
    Step({&face});
    h_->SetBlendShapeWeight(3, 70);
    face.Stop();
    EXPECT_EQ(actions, (std::vector<std::string>{"P", "P", "Q"}));
    for (int i = 0; i < 4; ++i) EXPECT_EQ(h_->GetBlendShapeWeight(i), 0) << i;
    face.Stop();
    EXPECT_EQ(actions.size(), 3u) << "a second Stop does nothing";
    // Play without a ready clip is Stop; it starts nothing.
    face.Play([&] { actions.push_back("none"); }, 0);
    EXPECT_FALSE(face.running());
    EXPECT_EQ(actions.size(), 3u);
}

// The face end sets every blendshape of every collected mesh to 0, also those
// the clip does not animate; a curve beyond a mesh's count changes only the
// meshes that have it; an inactive mesh is collected, a mesh without
// blendshapes is not.
TEST_F(PlayerTest, FaceEndZeroesEveryBlendshape) {
    ZKFaceAnimationPlayer face(role_);
    EXPECT_EQ(face.rendererCount(), 2u);
    face.SetupClip(MakeFace(0.2f, false, {Const(10), Const(20), Const(30)}));
    face.Play(nullptr, 0);
    h_->SetBlendShapeWeight(3, 90);
    Step({&face});
    EXPECT_EQ(h_->GetBlendShapeWeight(2), 30);
    EXPECT_EQ(g_->GetBlendShapeWeight(1), 20);
    EXPECT_EQ(g_->blendShapeCount(), 2);
    EXPECT_EQ(h_->GetBlendShapeWeight(3), 90);
    Step({&face});
    Step({&face});
    EXPECT_FALSE(face.running());
    for (int i = 0; i < 4; ++i) EXPECT_EQ(h_->GetBlendShapeWeight(i), 0) << i;
    for (int i = 0; i < 2; ++i) EXPECT_EQ(g_->GetBlendShapeWeight(i), 0) << i;

    // A mesh destroyed since (a changed cloth) is skipped.
    engine::DestroyImmediate(g_);
    g_ = nullptr;
    face.SetupClip(MakeFace(0.1f, false, {Const(10), Const(20)}));
    face.Play(nullptr, 0);
    Step({&face});
    EXPECT_EQ(h_->GetBlendShapeWeight(1), 20);
    Step({&face});
    EXPECT_FALSE(face.running());
}

// "%ROOT": a frame's translation is turned back by the rotation cached the
// frame before and moved along the role's own axes without its scale, so a
// turning role keeps to the clip's path; after a loop the first root position
// is applied again, from the origin.
TEST_F(PlayerTest, RootMotionFollowsTheRotationCaches) {
    ZKBodyAnimationPlayer body(role_);
    role_->transform()->setLocalScale({2, 2, 2});
    auto clip = MakeBody(0.3f, true);
    clip->Add("%ROOT", Position(Const(0), Const(0), Curve({{0, 1}, {0.1f, 1.1f}, {0.2f, 1.2f}, {0.3f, 1.3f}})));
    clip->Add("%ROOT", {BodyClip::AnimType::Rotation,
                        {Const(0), Curve({{0, 0}, {0.1f, std::sqrt(0.5f)}}), Const(0),
                         Curve({{0, 1}, {0.1f, std::sqrt(0.5f)}})}});
    body.SetupClip(clip);
    body.Play(nullptr, 0);
    struct Row {
        float x, z;  // world position after the frame
        float yaw;   // role's turn about y, degrees
    };
    const Row rows[] = {
        {0, 1.0f, 0},   // t 0: the first root position, from the origin
        {0, 1.1f, 90},  // t 0.1: moved, then turned
        {0, 1.2f, 90},  // t 0.2: the step turned back by the cached 90 degrees, then along the role's axes
        {0, 1.3f, 90},  // t 0.3: end pose; the loop resets the caches
        {1, 1.3f, 90},  // t 0: the first position again, now along the turned role's forward
    };
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        SCOPED_TRACE(i);
        Step({&body});
        const Vector3 p = role_->transform()->position();
        EXPECT_NEAR(p.x, rows[i].x, 1e-4f);
        EXPECT_NEAR(p.z, rows[i].z, 1e-4f);
        EXPECT_NEAR(AngleFromIdentity(role_->transform()->rotation()), rows[i].yaw, 0.05f);
    }
}

// Nothing in a clip puts NaN into a transform: zero root deltas and a zero
// quaternion, also while fading; destroyed bones are skipped.
TEST_F(PlayerTest, DegenerateInputNeverGivesNaNAndDeadBonesAreSkipped) {
    ZKBodyAnimationPlayer body(role_);
    auto zero = MakeBody(1, true);
    zero->Add("%ROOT", Position(Const(0)));
    zero->Add("%ROOT", Rotation({0, 0, 0, 0}));
    zero->Add("B", Rotation({0, 0, 0, 0}));
    zero->Add("C", Position(Const(0)));
    zero->Add("A", Position(Const(3)));
    body.SetupClip(zero);
    body.Play(nullptr, 0);
    Step({&body});
    body.SetupClip(zero);
    body.Play(nullptr, 0.3f);
    engine::DestroyImmediate(c_->gameObject());
    c_ = nullptr;
    for (int i = 0; i < 4; ++i) Step({&body});
    auto finite = [](Vector3 v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); };
    auto finiteQ = [](Quaternion q) {
        return std::isfinite(q.x) && std::isfinite(q.y) && std::isfinite(q.z) && std::isfinite(q.w);
    };
    EXPECT_TRUE(finite(role_->transform()->position()));
    EXPECT_TRUE(finiteQ(role_->transform()->rotation()));
    EXPECT_TRUE(finiteQ(b_->localRotation()));
    EXPECT_EQ(a_->localPosition().x, 3);
}

// The factory hands each clip to the list's player of its kind, creating it
// once; a group routes every member (the later of two body clips is ready).
TEST_F(PlayerTest, FactoryRoutesClipsToOnePlayerOfEachKind) {
    PlayerList players;
    ZKAnimationPlayerFactory factory;
    auto first = MakeBody(1, true);
    first->Add("A", Position(Const(1)));
    auto second = MakeBody(1, true);
    second->Add("A", Position(Const(2)));
    factory.SetupPlayer(nullptr, &players, role_);
    factory.SetupPlayer(first, nullptr, role_);
    EXPECT_TRUE(players.empty());
    factory.SetupPlayer(ZKAnimationClipGroup::Create({first, MakeFace(1, true, {Const(5)}), second}), &players, role_);
    ASSERT_EQ(players.size(), 2u);
    factory.SetupPlayer(first, &players, role_);
    factory.SetupPlayer(second, &players, role_);
    EXPECT_EQ(players.size(), 2u);
    auto* body = ZKAnimationPlayerFactory::FindFirst<ZKBodyAnimationPlayer>(&players);
    ASSERT_TRUE(body);
    EXPECT_TRUE(ZKAnimationPlayerFactory::FindFirst<ZKFaceAnimationPlayer>(&players));
    EXPECT_FALSE(ZKAnimationPlayerFactory::FindFirst<ZKBodyAnimationPlayer>(nullptr));
    for (auto& p : players) p->Play(nullptr, 0);
    Step({players[0].get(), players[1].get()});
    EXPECT_EQ(a_->localPosition().x, 2);
    EXPECT_EQ(h_->GetBlendShapeWeight(0), 5) << "the group's face member went to the face player";

    // The skeleton map: inactive bones are driven; of two bones of one name the later (depth-first) wins;
    // bones added after creation are not driven.
    engine::Transform* early = Child(a_, "dup");
    engine::Transform* late = Child(h_->transform(), "dup");
    ZKBodyAnimationPlayer fresh(role_);
    Child(role_->transform(), "added");
    auto clip = MakeBody(1, true);
    clip->Add("C", Position(Const(4)));
    clip->Add("dup", Position(Const(6)));
    clip->Add("added", Position(Const(8)));
    clip->Add("missing", Position(Const(8)));
    fresh.SetupClip(clip);
    fresh.Play(nullptr, 0);
    Step({&fresh});
    EXPECT_EQ(c_->localPosition().x, 4);
    EXPECT_EQ(late->localPosition().x, 6);
    EXPECT_EQ(early->localPosition().x, 0);
    EXPECT_EQ(role_->transform()->Find("added")->localPosition().x, 0);
}

}  // namespace
}  // namespace stage_test
