// Effects by name: the first load answers a frame later, idle instances are
// reused oldest first, copies are made when all play, failures answer false
// and try again, and instances follow, scale and end as the component says.

#include <gtest/gtest.h>

#include <functional>

#include "engine/core/game_object.h"
#include "engine/core/transform.h"
#include "stage/effects/game_effect_manager.h"
#include "tests/stage/effects/effect_fixture.h"

namespace stage_test {
namespace {

using stage::GameEffect;
using stage::GameEffectManager;

class Effects : public EffectFixture {
public:
    static GameEffectManager* M() { return GameEffectManager::Instance(); }
    void Generate(const std::string& name) { M()->GenerateEffectFunc(name, Key("GenerateEffect")); }
    void Close(const std::string& name) { M()->CloseEffectFunc(name, Key("CloseEffect")); }
    static std::vector<bool> Playing(const std::string& name) {
        std::vector<bool> out;
        for (GameEffect* e : M()->Instances(name)) out.push_back(e->gameObject()->activeSelf());
        return out;
    }
    // Generate, then frames until the answer (at most 10).
    void Loaded(const std::string& name) {
        const std::size_t before = Flags("GenerateEffect").size();
        Generate(name);
        for (int i = 0; i < 10 && Flags("GenerateEffect").size() == before; ++i) engine::Player::RunFrames(1);
    }
};

TEST_F(Effects, FirstLoadAnswersAFrameLaterAndLaterOnesAtOnce) {
    Generate("sparkle");
    EXPECT_TRUE(Flags("GenerateEffect").empty()) << "the instantiation queue makes the instance in a later frame";
    engine::Player::RunFrames(3);
    ASSERT_EQ(Flags("GenerateEffect"), (std::vector<std::string>{"True"}));
    auto instances = M()->Instances("sparkle");
    ASSERT_EQ(instances.size(), 1u);
    GameEffect* first = instances[0];
    EXPECT_TRUE(first->gameObject()->activeSelf());
    EXPECT_EQ(first->transform()->position(), engine::Vector3(0, 0, 0));
    EXPECT_EQ(first->transform()->localScale(), engine::Vector3(1, 1, 1));
    ASSERT_TRUE(first->ps.get());
    EXPECT_TRUE(first->ps->isPlaying());
    EXPECT_TRUE(first->ps->loop());

    // While it plays a second request copies it, at once.
    Generate("sparkle");
    EXPECT_EQ(Flags("GenerateEffect").size(), 2u);
    EXPECT_EQ(Playing("sparkle"), (std::vector<bool>{true, true}));
    EXPECT_EQ(M()->Instances("sparkle")[0], first) << "the bundle instance stays first";

    // A looping host effect outlives its duration until closed.
    engine::Player::RunFrames(90);
    EXPECT_EQ(Playing("sparkle"), (std::vector<bool>{true, true}));
}

TEST_F(Effects, TheOldestIdleInstanceIsReused) {
    Loaded("sparkle");
    Generate("sparkle");
    Generate("sparkle");
    auto all = M()->Instances("sparkle");
    ASSERT_EQ(all.size(), 3u);
    all[2]->Die();
    all[1]->Die();
    Generate("sparkle");
    EXPECT_EQ(Playing("sparkle"), (std::vector<bool>{true, true, false}));
    Generate("sparkle");
    Generate("sparkle");
    EXPECT_EQ(Playing("sparkle"), (std::vector<bool>{true, true, true, true})) << "pools grow, never shrink";
}

TEST_F(Effects, LoadsThatGiveNoInstanceAnswerFalseAndAreTriedAgain) {
    struct Case {
        const char* name;
        bool logsMissing;  // "缺少特效资源：" + name
    };
    const std::vector<Case> cases = {
        {"nothing_here", true},
        {"text", true},
        {"../../escape", true},
        {"/abs/path", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (int attempt = 0; attempt < 2; ++attempt) {
            const std::size_t before = Flags("GenerateEffect").size();
            Generate(c.name);
            engine::Player::RunFrames(3);
            ASSERT_EQ(Flags("GenerateEffect").size(), before + 1);
            EXPECT_EQ(Flags("GenerateEffect").back(), "False");
            EXPECT_TRUE(M()->Instances(c.name).empty());
            EXPECT_EQ(M()->effectPool.count(c.name), 0u) << "no list is made, so the next request loads again";
        }
        int missing = 0;
        for (const auto& r : Log()) missing += r.message == std::string("缺少特效资源：") + c.name;
        EXPECT_EQ(missing, c.logsMissing ? 2 : 0);
    }
}

TEST_F(Effects, CloseAnswersAndSwitchesOff) {
    struct Step {
        const char* close;     // name to close
        const char* expected;  // answer
        std::function<void(Effects&)> before;
        std::vector<bool> sparkle, burst;  // playing after the close
    };
    const std::vector<Step> steps = {
        {"", "True", nullptr, {}, {}},             // nothing loaded yet
        {"never_loaded", "False", nullptr, {}, {}},
        {"sparkle", "False", [](Effects& t) { t.Generate("sparkle"); }, {}, {}},  // during its first load
        {"burst", "True", [](Effects& t) {
             engine::Player::RunFrames(3);
             t.Loaded("burst");
             t.Generate("sparkle");
         }, {true, true}, {false}},
        {"", "True", [](Effects& t) { t.Generate("burst"); }, {false, false}, {false}},
    };
    for (std::size_t i = 0; i < steps.size(); ++i) {
        SCOPED_TRACE("step " + std::to_string(i));
        const Step& s = steps[i];
        if (s.before) s.before(*this);
        const std::size_t before = Flags("CloseEffect").size();
        Close(s.close);
        ASSERT_EQ(Flags("CloseEffect").size(), before + 1);
        EXPECT_EQ(Flags("CloseEffect").back(), s.expected);
        EXPECT_EQ(Playing("sparkle"), s.sparkle);
        EXPECT_EQ(Playing("burst"), s.burst);
    }
    // The load that a close met still ended in a playing effect, closed since.
    EXPECT_EQ(Flags("GenerateEffect").front(), "True");
}

TEST_F(Effects, FollowersOneShotsAndEmptyRoots) {
    Loaded("burst");
    Loaded("bare");
    engine::GameObject* target = engine::GameObject::Create("target");
    target->transform()->setPosition({1, 2, 3});

    // A follower sits on its object from its next step and never ends by itself.
    GameEffect* follower = M()->AddEffect("burst", target, {9, 9, 9}, 1);
    ASSERT_TRUE(follower);
    follower->ps->setLoop(false);
    engine::Player::RunFrames(1);
    EXPECT_EQ(follower->transform()->position(), engine::Vector3(1, 2, 3));
    target->transform()->setPosition({-1, 0, 4});
    engine::Player::RunFrames(60);
    EXPECT_TRUE(follower->gameObject()->activeSelf());
    EXPECT_EQ(follower->transform()->position(), engine::Vector3(-1, 0, 4));

    // Once its object is gone it stays put and ends as a free one-shot.
    engine::Destroy(target);
    engine::Player::RunFrames(1);
    follower->Play(1, false);
    engine::Player::RunFrames(20);
    EXPECT_TRUE(follower->gameObject()->activeSelf());
    EXPECT_EQ(follower->transform()->position(), engine::Vector3(-1, 0, 4));
    engine::Player::RunFrames(15);  // past the 1 s duration
    EXPECT_FALSE(follower->gameObject()->activeSelf());

    // A free looping effect of the same system keeps on.
    GameEffect* looping = M()->AddWorldEffect("burst", {0, 1, 0}, 1);
    engine::Player::RunFrames(45);
    EXPECT_TRUE(looping->gameObject()->activeSelf());

    // A root without a particle system plays empty, looping or not, until closed.
    GameEffect* bare = M()->Instances("bare")[0];
    EXPECT_FALSE(bare->ps.get());
    bare->Play(1, false);
    engine::Player::RunFrames(200);
    EXPECT_TRUE(bare->gameObject()->activeSelf());
}

TEST_F(Effects, ScaleCompoundsWithDepth) {
    Loaded("sparkle");
    GameEffect* e = M()->AddWorldEffect("sparkle", {0, 0, 0}, 2);
    engine::Transform* ring = e->transform()->GetChild(0);
    engine::Transform* dust = ring->GetChild(0);
    for (engine::Transform* t : {e->transform(), ring, dust}) EXPECT_EQ(t->localScale(), engine::Vector3(2, 2, 2));
    EXPECT_EQ(e->transform()->lossyScale(), engine::Vector3(2, 2, 2));
    EXPECT_EQ(ring->lossyScale(), engine::Vector3(4, 4, 4));
    EXPECT_EQ(dust->lossyScale(), engine::Vector3(8, 8, 8));
    EXPECT_TRUE(ring->GetComponent<engine::ParticleSystem>()->isPlaying()) << "children play with the root";
}

TEST_F(Effects, DestroyedInstancesDropOut) {
    Loaded("sparkle");
    Generate("sparkle");
    Generate("sparkle");
    auto all = M()->Instances("sparkle");
    ASSERT_EQ(all.size(), 3u);
    engine::Destroy(all[1]->gameObject());
    engine::Player::RunFrames(1);
    EXPECT_EQ(M()->Instances("sparkle").size(), 2u);

    // Without the bundle instance copies cannot be made: the name loads again.
    engine::Destroy(all[0]->gameObject());
    engine::Player::RunFrames(1);
    const std::size_t before = Flags("GenerateEffect").size();
    Generate("sparkle");
    EXPECT_EQ(Flags("GenerateEffect").size(), before) << "answered once the new instance arrives";
    engine::Player::RunFrames(3);
    EXPECT_EQ(Flags("GenerateEffect").back(), "True");
    EXPECT_EQ(Playing("sparkle"), (std::vector<bool>{true}));
    EXPECT_FALSE(all[2]->gameObject()->activeSelf()) << "the orphaned copy was switched off";
}

}  // namespace
}  // namespace stage_test
