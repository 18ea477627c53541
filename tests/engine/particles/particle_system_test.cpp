/*
 * Drives particle systems through their public controls and checks playback state, particle
 * counts, positions and drawn pixels. Time advances in two ways: Player::RunFrames moves the whole
 * player, while Advance steps a single system through Simulate in frames of 1/30 s. A new system
 * plays on awake, so tests that need exact settings stop it, set its fields and then call Play.
 * Systems made inside loops are destroyed before the next pass, so that cases do not mix.
 */
#include <gtest/gtest.h>

#include "engine/core/game_object.h"
#include "engine/core/player.h"
#include "engine/core/transform.h"
#include "engine/particles/particle_system.h"
#include "tests/engine/gfx/gfx_fixture.h"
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
    // Starts both systems from a known stopped state, and shows that Stop without an argument
    // reaches the child.
    top->Stop();
    EXPECT_FALSE(top->isPlaying());
    EXPECT_FALSE(inner->isPlaying());

    top->Play(false);
    EXPECT_TRUE(top->isPlaying());
    EXPECT_FALSE(inner->isPlaying());
    // The parent is already playing here, yet the call still has to be passed on to the child.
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
        // After 0.6 s of a 0.5 s duration, a loop has wrapped to 0.1 and a one-shot rests at 0.5.
        // The tolerance of 0.02 is less than one frame (0.033), so being a frame off fails.
        Player::RunFrames(18);         // 0.6 s at 1/30
        EXPECT_EQ(ps->isPlaying(), loop);
        EXPECT_NEAR(ps->time(), loop ? 0.1f : 0.5f, 0.02f);
        // A time beyond the duration is clamped to it, looping or not: 9 becomes 0.5.
        ps->setTime(9.f);
        EXPECT_FLOAT_EQ(ps->time(), 0.5f);
        DestroyImmediate(go);
    }
}

// What one system leaves alive after `seconds` of 1/30 s frames.
struct Simulated {
    int count;
    float furthest;  // metres from the origin
};
// Steps the system by whole frames, then measures it. The 1e-4 slack absorbs rounding in the
// summed t: without it, a sum just below 1 after 30 steps would add a 31st.
Simulated Advance(ParticleSystem& ps, float seconds) {
    for (float t = 0; t < seconds - 1e-4f; t += 1.f / 30) ps.Simulate(1.f / 30);
    float furthest = 0;
    for (const auto& p : ps.particles()) furthest = std::max(furthest, Vector3::Distance(p.position, {}));
    return {ps.particleCount(), furthest};
}

TEST_F(ParticleState, EmissionLifetimeAndCycles) {
    struct Case {
        const char* what;
        float rate, lifetime, duration;
        bool loop;
        int maxParticles;
        float seconds;
        int expected;  // alive at the end (within 1)
    };
    // Expected counts are rate times the time that counts: 30 x 0.5 = 15 when lifetime limits it,
    // 30 x 0.5 = 15 when a one-shot's duration does, and 30 x 2 = 60 for a loop. At 100 per second
    // the cap of 20 is reached well within the second.
    const Case cases[] = {
        {"rate times seconds while all live", 30, 5, 5, true, 1000, 1.f, 30},
        {"only the last lifetime's worth lives", 30, 0.5f, 5, true, 1000, 2.f, 15},
        {"a one-shot stops emitting at its end", 30, 5, 0.5f, false, 1000, 2.f, 15},
        {"a loop goes on emitting past its end", 30, 5, 0.5f, true, 1000, 2.f, 60},
        {"the cap holds", 100, 5, 5, true, 20, 1.f, 20},
        {"no rate, nothing", 0, 5, 5, true, 1000, 1.f, 0},
    };
    for (const Case& c : cases) {
        GameObject* go = GameObject::Create("fx");
        auto* ps = go->AddComponent<ParticleSystem>();
        // The system began playing when it was added, so it is stopped until all the fields are
        // set.
        ps->Stop();
        ps->emission.rateOverTime = c.rate;
        ps->main.startLifetime = c.lifetime;
        ps->main.duration = c.duration;
        ps->main.loop = c.loop;
        ps->main.maxParticles = c.maxParticles;
        ps->Play();
        // The margin of 1 allows for a particle that is born or expires right on a frame boundary.
        EXPECT_NEAR(Advance(*ps, c.seconds).count, c.expected, 1) << c.what;
        DestroyImmediate(go);
    }
}

TEST_F(ParticleState, StopLetsParticlesLiveOutAndClearDropsThem) {
    GameObject* go = GameObject::Create("fx");
    auto* ps = go->AddComponent<ParticleSystem>();
    ps->main.startLifetime = 0.5f;
    // After 0.4 s no particle can have reached its lifetime of 0.5 s, and one more frame brings
    // the oldest to at most about 0.43 s. The count after Stop can therefore be compared exactly.
    Advance(*ps, 0.4f);
    const int emitted = ps->particleCount();
    ASSERT_GT(emitted, 0);
    ps->Stop();
    ps->Simulate(1.f / 30);
    EXPECT_EQ(ps->particleCount(), emitted) << "nothing new, nothing dropped yet";
    // Another 0.5 s takes even the youngest particle past its lifetime.
    Advance(*ps, 0.5f);
    EXPECT_EQ(ps->particleCount(), 0);
    ps->Play();
    Advance(*ps, 0.2f);
    EXPECT_GT(ps->particleCount(), 0);
    ps->Clear();
    EXPECT_EQ(ps->particleCount(), 0);
}

TEST_F(ParticleState, ASeedGivesTheSameRunAndMotionFollowsSpeedAndGravity) {
    // Runs a fresh system for one second and returns a copy of its particles, because the system
    // is destroyed before the lambda returns.
    auto positions = [](std::uint32_t seed, float speed, float gravity, float radius) {
        GameObject* go = GameObject::Create("fx");
        auto* ps = go->AddComponent<ParticleSystem>();
        ps->Stop();
        ps->randomSeed = seed;
        ps->main.startSpeed = speed;
        ps->main.gravityModifier = gravity;
        ps->shape.radius = radius;
        ps->main.startLifetime = 5;
        ps->Play();
        Advance(*ps, 1.f);
        std::vector<ParticleSystem::Particle> out = ps->particles();
        DestroyImmediate(go);
        return out;
    };
    // Two runs share seed 5 and must match exactly, with no tolerance. Seed 6 needs only one
    // particle elsewhere to count as different.
    const auto a = positions(5, 1, 0, 0), b = positions(5, 1, 0, 0), c = positions(6, 1, 0, 0);
    ASSERT_EQ(a.size(), b.size());
    ASSERT_FALSE(a.empty());
    for (std::size_t i = 0; i < a.size(); ++i) EXPECT_EQ(Vector3::Distance(a[i].position, b[i].position), 0.f) << i;
    bool differs = false;
    for (std::size_t i = 0; i < std::min(a.size(), c.size()); ++i)
        differs |= Vector3::Distance(a[i].position, c[i].position) > 1e-4f;
    EXPECT_TRUE(differs) << "another seed, another run";
    // Each particle is its age times 1 m/s out; without speed and radius all stay at the origin.
    for (const auto& p : a) EXPECT_NEAR(Vector3::Distance(p.position, {}), p.age, 1e-3f);
    for (const auto& p : positions(5, 0, 0, 0)) EXPECT_EQ(Vector3::Distance(p.position, {}), 0.f);
    // With no speed, particles stay where they were born, so their distance shows the emission
    // radius alone. The small addition covers float rounding.
    for (const auto& p : positions(5, 0, 0, 0.3f)) EXPECT_LE(Vector3::Distance(p.position, {}), 0.3f + 1e-5f);
    // Gravity: a particle falls about g t² / 2 in its age t.
    const auto oldest = positions(5, 0, 1, 0).front();
    // The particle's own age is used, so it need not be exactly 1 s old. At that age the drop is
    // about 4.9 m, and simple Euler steps of 1/30 s would be off by about 0.16 m, which the
    // tolerance covers.
    EXPECT_NEAR(oldest.position.y, -0.5f * 9.81f * oldest.age * oldest.age, 0.2f);
}

TEST_F(ParticleState, ACopyStartsEmptyAndARunTimeSystemGetsARenderer) {
    GameObject* go = GameObject::Create("fx");
    auto* ps = go->AddComponent<ParticleSystem>();
    EXPECT_NE(go->GetComponent<ParticleSystemRenderer>(), nullptr);
    Advance(*ps, 0.5f);
    ASSERT_GT(ps->particleCount(), 0);
    GameObject* copy = Instantiate(go);
    // Settings are copied with the object, but live particles are not.
    EXPECT_EQ(copy->GetComponent<ParticleSystem>()->particleCount(), 0);
    // The copy brings its renderer along, so starting it must not add another.
    EXPECT_EQ(copy->GetComponents<ParticleSystemRenderer>().size(), 1u);
}

TEST_F(ParticleState, SwitchingOffStopsAndClearsAndOnPlaysAnew) {
    for (bool playOnAwake : {true, false}) {
        SCOPED_TRACE(playOnAwake);
        GameObject* go = GameObject::Create("fx");
        auto* ps = go->AddComponent<ParticleSystem>();
        ps->main.playOnAwake = playOnAwake;
        // An explicit Play gives both cases particles to lose, whatever playOnAwake says.
        ps->Play();
        Player::RunFrames(10);
        ASSERT_GT(ps->particleCount(), 0);
        go->SetActive(false);
        EXPECT_FALSE(ps->isPlaying());
        EXPECT_EQ(ps->particleCount(), 0);
        // Being switched on again follows playOnAwake, not whether the system was playing before
        // it was switched off.
        go->SetActive(true);
        EXPECT_EQ(ps->isPlaying(), playOnAwake);
        if (playOnAwake) EXPECT_FLOAT_EQ(ps->time(), 0.f) << "a new cycle";
        DestroyImmediate(go);
    }
}

class ParticleDrawing : public stage_test::GfxFixture {};

TEST_F(ParticleDrawing, ParticlesShowAsCameraFacingSquaresWhereTheyAre) {
    auto* cam = CameraInto(Target(), Color::black());
    cam->setFieldOfView(60);
    GameObject* go = GameObject::Create("fx");
    go->transform()->setPosition({0, 0, 3});
    go->transform()->setEulerAngles({0, 70, 30});  // the squares face the camera whatever the object's turn
    auto* ps = go->AddComponent<ParticleSystem>();
    // Keeps the system empty for the first render, which serves as the black baseline.
    ps->Stop();
    ps->main.startSpeed = 0;
    ps->main.startSize = 0.5f;
    // A long lifetime keeps particles from expiring between the renders.
    ps->main.startLifetime = 100;
    ps->main.startColor = Color(1, 0.5f, 0, 1);
    ps->emission.rateOverTime = 30;
    cam->Render();
    EXPECT_TRUE(Near(Pixel(cam->targetTexture().get(), 32, 32), {0, 0, 0, 255})) << "nothing before a play";
    ps->Play();
    // At 30 per second, 0.1 s is enough for about three particles. With no start speed, they stay
    // where they were born.
    ps->Simulate(0.1f);
    cam->Render();
    const Color32 centre = Pixel(cam->targetTexture().get(), 32, 32);
    EXPECT_GT(centre.r, 200);
    EXPECT_GT(centre.g, 80);
    EXPECT_LT(centre.b, 10);
    EXPECT_TRUE(Near(Pixel(cam->targetTexture().get(), 2, 2), {0, 0, 0, 255})) << "corner stays background";
    // The particles are still alive, so a black centre now can only come from the disabled
    // renderer.
    go->GetComponent<ParticleSystemRenderer>()->setEnabled(false);
    cam->Render();
    EXPECT_TRUE(Near(Pixel(cam->targetTexture().get(), 32, 32), {0, 0, 0, 255})) << "renderer off";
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
