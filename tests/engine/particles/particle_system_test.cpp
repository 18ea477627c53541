#include <gtest/gtest.h>

#include "engine/core/game_object.h"
#include "engine/core/player.h"
#include "engine/core/transform.h"
#include "engine/particles/particle_system.h"
#include "tests/support/player_fixture.h"

using namespace engine;

namespace {

class ParticleState : public stage_test::PlayerFixture {};

TEST_F(ParticleState, PlayStopAndClearReachChildrenOnlyWhenAsked) {
    GameObject* root = GameObject::Create("fx");
    auto* top = root->AddComponent<ParticleSystem>();
    GameObject* child = GameObject::Create("spark");
    child->transform()->SetParent(root->transform(), false);
    child->SetActive(false);  // inactive children count too
    auto* inner = child->AddComponent<ParticleSystem>();
    top->Stop();
    EXPECT_FALSE(top->isPlaying());
    EXPECT_FALSE(inner->isPlaying());

    top->Play(false);
    EXPECT_TRUE(top->isPlaying());
    EXPECT_FALSE(inner->isPlaying());
    top->Play();
    EXPECT_TRUE(inner->isPlaying());
    top->Stop(false);
    EXPECT_FALSE(top->isPlaying());
    EXPECT_TRUE(inner->isPlaying());
}

TEST_F(ParticleState, TimeRunsWithScaledFramesAndWrapsOrEnds) {
    for (bool loop : {true, false}) {
        SCOPED_TRACE(loop);
        GameObject* go = GameObject::Create("fx");
        auto* ps = go->AddComponent<ParticleSystem>();
        ps->main.duration = 0.5f;
        ps->setLoop(loop);
        EXPECT_TRUE(ps->isPlaying());  // play on awake
        Player::RunFrames(18);         // 0.6 s at 1/30
        EXPECT_EQ(ps->isPlaying(), loop);
        EXPECT_NEAR(ps->time(), loop ? 0.1f : 0.5f, 0.02f);
        ps->setTime(9.f);
        EXPECT_FLOAT_EQ(ps->time(), 0.5f);
        DestroyImmediate(go);
    }
}

TEST_F(ParticleState, TrailClearDropsItsPoints) {
    GameObject* go = GameObject::Create("trail");
    auto* trail = go->AddComponent<TrailRenderer>();
    trail->AddPosition({1, 0, 0});
    trail->AddPosition({2, 0, 0});
    EXPECT_EQ(trail->positionCount(), 2);
    trail->Clear();
    EXPECT_EQ(trail->positionCount(), 0);
}

}  // namespace
