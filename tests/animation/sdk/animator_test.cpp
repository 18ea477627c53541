// States and ZKAnimator: the transition tables (int, float with NaN,
// triggers, end, clearing), clip states' entry and end timing, and the
// animator's turns: AnyState first, self-triggers, end chains and the end
// event (once per frame while a state stays ended), removal, defaults, a
// handler that unsubscribes itself, and audio states.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "animation/sdk/zk_animator.h"
#include "animation/sdk/zk_body_animation_player.h"
#include "animation/sdk/zk_face_animation_player.h"
#include "animation/sdk/zk_fsm_state.h"
#include "engine/audio/audio_mixer.h"
#include "engine/audio/audio_source.h"
#include "tests/animation/sdk/player_fixture.h"

namespace stage_test {
namespace {

using namespace ZK::Animation;
using namespace ZK::Animation::FSM;
using CV = CompareValueType;

// A state that writes what happens to it into a shared log.
class SpyState final : public ZKAnimFSMStateBase {
public:
    SpyState(std::string name, std::vector<std::string>& log) : name_(std::move(name)), log_(log) {}
    void OnEnter(std::span<const float> keys) override {
        log_.push_back("enter " + name_ + (keys.empty() ? "" : " " + std::to_string(keys[0]).substr(0, 3)));
    }
    void OnStay() override { log_.push_back("stay " + name_); }
    void OnExit() override { log_.push_back("exit " + name_); }

private:
    std::string name_;
    std::vector<std::string>& log_;
};

TEST(TransitionTest, ConditionsTakeTheLastMatch) {
    ZKAnyState s;
    s.AddIntCondition("A", 3, CV::Equal, 0.1f);
    s.AddIntCondition("B", 3, CV::Greater | CV::Equal, 0.2f);
    s.AddIntCondition("C", 0, static_cast<CV>(0), 0.3f);  // no flag: never matches
    s.AddIntCondition("D", -1, CV::Less, 0.4f);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    s.AddFloatCondition("E", 0.5f, CV::Equal, 0.1f);
    s.AddFloatCondition("F", 0.5f, CV::NotEqual, 0.2f);
    s.AddFloatCondition("G", 0.5f, CV::Greater, 0.3f);
    s.AddFloatCondition("H", 0.5f, CV::Less, 0.4f);
    struct IntCase {
        std::int32_t x;
        const char* target;  // "" for no match
        float fade;
    };
    const IntCase ints[] = {{3, "B", 0.2f}, {2, "", 0}, {4, "B", 0.2f}, {-5, "D", 0.4f}, {0, "", 0}};
    for (const IntCase& c : ints) {
        std::string target = "stale";
        float fade = 9;
        EXPECT_EQ(s.TryGetTarget(c.x, target, fade), *c.target != 0) << c.x;
        EXPECT_EQ(target, c.target) << c.x;
        EXPECT_EQ(fade, c.fade) << c.x;
    }
    struct FloatCase {
        float x;
        const char* target;
    };
    const FloatCase floats[] = {{0.5f, "E"}, {0.7f, "G"}, {0.25f, "H"}, {nan, "F"}, {0.5000001f, "G"}};
    for (const FloatCase& c : floats) {
        std::string target;
        float fade = 0;
        EXPECT_TRUE(s.TryGetTarget(c.x, target, fade)) << c.x;
        EXPECT_EQ(target, c.target) << c.x << " (NotEqual matches NaN, the others do not; equality is exact)";
    }
}

TEST(TransitionTest, TriggersReplaceAndClearingKeepsTheRest) {
    ZKAnyState s;
    s.AddTrigger("A", "go", 0.1f);
    s.AddTrigger("B", "go", 0.7f);
    std::string target;
    float fade = 0;
    ASSERT_TRUE(s.TryGetTarget(std::string("go"), target, fade));
    EXPECT_EQ(target, "B");
    EXPECT_EQ(fade, 0.7f);
    EXPECT_FALSE(s.TryGetTarget(std::string("Go"), target, fade)) << "case-sensitive";
    EXPECT_EQ(target, "");

    s.AddTrigger("walk", "w", 0);
    s.AddTrigger("run", "r", 0);
    s.AddIntCondition("walk", 1, CV::Equal, 0);
    s.AddIntCondition("run", 1, CV::Equal, 0.3f);
    s.AddIntCondition("run", 1, CV::Greater | CV::Equal, 0.4f);
    s.AddFloatCondition("walk", 1, CV::Equal, 0);
    s.AddEndState("walk", 0.5f);
    s.ClearCondition("walk");
    EXPECT_FALSE(s.TryGetTarget(std::string("w"), target, fade));
    EXPECT_TRUE(s.TryGetTarget(std::string("r"), target, fade));
    EXPECT_TRUE(s.TryGetTarget(1, target, fade));
    EXPECT_EQ(target, "run");
    EXPECT_EQ(fade, 0.4f) << "the two transitions to run stay, in order";
    EXPECT_FALSE(s.TryGetTarget(1.f, target, fade));
    EXPECT_FALSE(s.TryGetEndState(target, fade));
    s.AddEndState("run", 0.5f);
    s.AddEndState("B", 0.25f);
    ASSERT_TRUE(s.TryGetEndState(target, fade));
    EXPECT_EQ(target, "B");
    EXPECT_EQ(fade, 0.25f);
}

class AnimatorTest : public SmallRoleFixture {
protected:
    void SetUp() override {
        SmallRoleFixture::SetUp();
        animator_ = role_->AddComponent<ZKAnimator>();
        animator_->OnStateEndEvent.Add(this, [this](const std::string& name) { ended_.push_back(name); });
    }
    std::shared_ptr<SpyState> Spy(const std::string& name) {
        auto s = std::make_shared<SpyState>(name, log_);
        animator_->AddState(name, s, false);
        return s;
    }
    // A non-looping body clip moving A's x from 0 to 10 over `duration`.
    static std::shared_ptr<BodyClip> Ending(float duration, float from = 0, float to = 10) {
        auto c = MakeBody(duration, false);
        c->Add("A", Position(Curve({{0, from}, {duration, to}})));
        return c;
    }
    std::vector<std::string> TakeLog() { return std::exchange(log_, {}); }

    ZKAnimator* animator_ = nullptr;
    std::vector<std::string> log_;
    std::vector<std::string> ended_;
};

TEST_F(AnimatorTest, TriggersAskTheAnyStateFirst) {
    auto a = Spy("A");
    Spy("B");
    Spy("C");
    a->AddTrigger("C", "t", 0.25f);
    animator_->AnyState()->AddTrigger("B", "t", 0.5f);
    animator_->SetTrigger("t");
    EXPECT_EQ(TakeLog(), std::vector<std::string>{"enter B 0.5"}) << "no current state: the AnyState alone";
    EXPECT_EQ(animator_->CurrentState(), "B");

    animator_->TurnState("B", "A", {});
    TakeLog();
    animator_->SetTrigger("t");
    EXPECT_EQ(TakeLog(), (std::vector<std::string>{"exit A", "enter B 0.5"})) << "the AnyState wins over A";

    // Current state's own transitions when the AnyState has none; int and float the same way.
    animator_->TurnState("B", "A", {});
    TakeLog();
    a->AddIntCondition("C", 2, CV::Greater, 0.1f);
    a->AddFloatCondition("C", 2, CV::Less, 0.2f);
    animator_->SetInt(1);
    EXPECT_TRUE(TakeLog().empty());
    animator_->SetInt(3);
    EXPECT_EQ(TakeLog(), (std::vector<std::string>{"exit A", "enter C 0.1"}));
    animator_->TurnState("C", "A", {});
    TakeLog();
    animator_->SetFloat(1.5f);
    EXPECT_EQ(TakeLog(), (std::vector<std::string>{"exit A", "enter C 0.2"}));

    // A match whose target is not registered changes nothing; so does an unknown trigger.
    animator_->AnyState()->AddTrigger("nowhere", "lost", 0);
    animator_->SetTrigger("lost");
    animator_->SetTrigger("unknown");
    EXPECT_TRUE(TakeLog().empty());
    EXPECT_EQ(animator_->CurrentState(), "C");
}

// The animator's frame: players first, then the current state; an end turn
// shows on the players in the next frame. A chain A -> B raises the end event
// once, with A's name, after the turn.
TEST_F(AnimatorTest, EndChainTurnsAndRaisesTheEventOnce) {
    auto a = animator_->CreateState(Ending(0.3f), 1);
    auto b = animator_->CreateState(Ending(1, 50, 50), 1);
    animator_->AddState("A", a, false);
    animator_->AddState("B", b, false);
    a->AddEndState("B", 0.2f);
    animator_->AnyState()->AddTrigger("A", "A", 0);
    animator_->OnStateEndEvent.Add([this](const std::string&) {
        ended_.push_back("current " + animator_->CurrentState());
    });
    animator_->SetTrigger("A");
    struct Row {
        float x;  // A's x after the frame
        std::vector<std::string> ended;
    };
    const Row rows[] = {
        {0, {}},
        {10 * (3 * 1.f / 9 - 2 * 1.f / 27), {}},
        {10 * (3 * 4.f / 9 - 2 * 8.f / 27), {"A", "current B"}},  // the state's timer reaches 0.3 first
        {10, {}},  // B's players start, weight 0: A's pose, its clip still advancing (now at its end)
        {30, {}},  // weight 0.5 between A's end pose 10 and B's 50
        {50, {}},
    };
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        SCOPED_TRACE(i);
        ended_.clear();
        engine::Player::Frame();
        EXPECT_NEAR(a_->localPosition().x, rows[i].x, 1e-3f);
        EXPECT_EQ(ended_, rows[i].ended);
    }
    EXPECT_EQ(animator_->CurrentState(), "B");
}

// A non-looping state without an end transition raises the event in the
// frame its time is over and in every later frame until something turns away;
// at speed 0.5 a 2 s clip takes 4 s (an exact binary step keeps the count exact).
class EndTimingTest : public AnimatorTest {
protected:
    double Step() const override { return 0.125; }
};

TEST_F(EndTimingTest, AnEndedStateWithoutEndTransitionRaisesEveryFrame) {
    auto s = animator_->CreateState(Ending(2), 0.5f);
    animator_->AddState("S", s, true);
    animator_->AddState("Other", animator_->CreateState(MakeBody(1, true), 1), false);
    animator_->AnyState()->AddTrigger("Other", "away", 0);
    int firstFrame = -1;
    for (int frame = 1; frame <= 35; ++frame) {
        const std::size_t before = ended_.size();
        engine::Player::Frame();
        if (ended_.size() > before && firstFrame < 0) firstFrame = frame;
        if (firstFrame > 0) EXPECT_EQ(ended_.size() - before, 1u) << frame;
    }
    EXPECT_EQ(firstFrame, 32) << "4 s of frame time at 0.125 s a frame";
    EXPECT_EQ(ended_, std::vector<std::string>(4, "S"));
    animator_->SetTrigger("away");
    engine::Player::Frame();
    engine::Player::Frame();
    EXPECT_EQ(ended_.size(), 4u);
    // A looping clip, or no clip, never ends by itself.
    auto* other = dynamic_cast<ZKAnimFSMState*>(animator_->GetState("Other"));
    ASSERT_TRUE(other);
    EXPECT_FALSE(other->hasEnd());
    EXPECT_FALSE(dynamic_cast<ZKAnimFSMState*>(animator_->CreateState(nullptr, 1).get())->hasEnd());
}

// A self-trigger exits and re-enters the state; the players fade from the
// running clip into its restart.
TEST_F(AnimatorTest, SelfTriggerRestartsWithAFade) {
    auto s = animator_->CreateState(Ending(1), 1);
    animator_->AddState("S", s, false);
    animator_->AnyState()->AddTrigger("S", "S", 0.5f);
    animator_->SetTrigger("S");
    for (int i = 0; i < 6; ++i) engine::Player::Frame();
    const float running = a_->localPosition().x;  // clip time 0.5
    EXPECT_NEAR(running, 5, 1e-3f);
    animator_->SetTrigger("S");
    engine::Player::Frame();
    EXPECT_NEAR(a_->localPosition().x, 10 * (3 * 0.36f - 2 * 0.216f), 1e-3f) << "weight 0: the old clip, now at 0.6";
    engine::Player::Frame();
    const float oldX = 10 * (3 * 0.49f - 2 * 0.343f), newX = 10 * (3 * 0.01f - 2 * 0.001f);
    EXPECT_NEAR(a_->localPosition().x, oldX + (newX - oldX) * 0.2f, 1e-3f);
}

TEST_F(AnimatorTest, RemovingTheCurrentStateEndsItFirst) {
    auto a = Spy("A");
    Spy("B");
    auto c = Spy("C");
    a->AddEndState("B", 0.5f);
    c->AddTrigger("A", "toA", 0);
    c->AddTrigger("B", "toB", 0);
    animator_->AnyState()->AddTrigger("A", "anyA", 0);
    animator_->TurnState("", "A", {});
    animator_->AddState("C", c, true);  // default while A is current: entered, A gets no exit
    EXPECT_EQ(TakeLog(), (std::vector<std::string>{"enter A", "enter C"}));
    EXPECT_EQ(animator_->CurrentState(), "C");
    EXPECT_EQ(animator_->DefaultState(), "C");

    animator_->TurnState("C", "A", {});
    TakeLog();
    animator_->RemoveState(animator_->CurrentState());  // the name changes under the call: A is removed, not B
    EXPECT_EQ(TakeLog(), (std::vector<std::string>{"exit A", "enter B 0.5"}));
    EXPECT_EQ(ended_, std::vector<std::string>{"A"});
    EXPECT_EQ(animator_->CurrentState(), "") << "no state is current after the removal";
    EXPECT_FALSE(animator_->IsValid("A"));
    EXPECT_TRUE(animator_->IsValid("B"));
    std::string target;
    float fade;
    EXPECT_FALSE(c->TryGetTarget(std::string("toA"), target, fade)) << "transitions to A are gone";
    EXPECT_TRUE(c->TryGetTarget(std::string("toB"), target, fade));
    EXPECT_TRUE(animator_->AnyState()->TryGetTarget(std::string("anyA"), target, fade)) << "the AnyState keeps its";

    // Removing the default empties it; TurnDefault then finds nothing.
    animator_->RemoveState("C");
    EXPECT_EQ(animator_->DefaultState(), "");
    animator_->TurnDefault();
    EXPECT_EQ(TakeLog(), std::vector<std::string>{});
    // A missing name or state adds nothing; a name is replaced.
    animator_->AddState("", std::make_shared<SpyState>("x", log_), false);
    animator_->AddState("x", nullptr, false);
    EXPECT_EQ(animator_->stateCount(), 1u);
    Spy("B");
    EXPECT_EQ(animator_->stateCount(), 1u);
    // ClearState exits the current one and forgets every state.
    animator_->TurnState("", "B", {});
    TakeLog();
    animator_->ClearState();
    EXPECT_EQ(TakeLog(), std::vector<std::string>{"exit B"});
    EXPECT_EQ(animator_->stateCount(), 0u);
    EXPECT_EQ(animator_->CurrentState(), "");
}

// A handler that unsubscribes itself runs once; one subscribed twice runs twice.
TEST_F(AnimatorTest, HandlersMayUnsubscribeThemselves) {
    auto s = animator_->CreateState(Ending(0.1f), 1);
    animator_->AddState("S", s, true);
    int once = 0, twice = 0;
    int key = 0;
    animator_->OnStateEndEvent.Add(&key, [&](const std::string&) {
        ++once;
        animator_->OnStateEndEvent.Remove(&key);
    });
    int other = 0;
    auto counter = [&](const std::string&) { ++twice; };
    animator_->OnStateEndEvent.Add(&other, counter);
    animator_->OnStateEndEvent.Add(&other, counter);
    for (int i = 0; i < 4; ++i) engine::Player::Frame();
    EXPECT_EQ(once, 1);
    EXPECT_EQ(twice, 2 * 4) << "twice a frame, every frame from the end (the first frame reaches 0.1 s)";
    EXPECT_FALSE(animator_->OnStateEndEvent.Remove(&key)) << "removing what is not there is ignored";
}

// Entering a body-only state stops the face player (zeroing the face), and a
// replaced clip counts for the end time at once.
TEST_F(AnimatorTest, EntryStartsEveryPlayerAndReplacedClipsTakeEffect) {
    auto faceState = animator_->CreateState(MakeFace(5, true, {Const(80)}), 1);
    auto bodyState = animator_->CreateState(MakeBody(5, true), 1);
    animator_->AddState("F", faceState, true);
    animator_->AddState("Bd", bodyState, false);
    animator_->AnyState()->AddTrigger("Bd", "body", 0);
    engine::Player::Frame();
    EXPECT_EQ(h_->GetBlendShapeWeight(0), 80);
    animator_->SetTrigger("body");
    EXPECT_EQ(h_->GetBlendShapeWeight(0), 0);
    EXPECT_EQ(animator_->players().size(), 2u);

    animator_->ReplaceClip("Bd", Ending(0.2f), nullptr);
    animator_->ReplaceClip("missing", Ending(0.2f), nullptr);
    auto* st = dynamic_cast<ZKAnimFSMState*>(animator_->GetState("Bd"));
    EXPECT_TRUE(st->hasEnd());
    EXPECT_FLOAT_EQ(st->duration(), 0.2f);
    for (int i = 0; i < 2; ++i) engine::Player::Frame();
    EXPECT_EQ(ended_, std::vector<std::string>{"Bd"});
}

// Audio states: the sound plays from its start on entry and stops on exit;
// with the sound replaced by none, the exit leaves it playing.
TEST_F(AnimatorTest, AudioStatesPlayTheirSound) {
    engine::AudioMixer::Install();
    auto sound = engine::AudioClip::Create("beep", 22050, 1, 22050);
    auto s = animator_->CreateState(MakeBody(5, true), sound, 1);
    auto silent = animator_->CreateState(MakeBody(5, true), nullptr, 1);
    animator_->AddState("S", s, false);
    animator_->AddState("T", silent, false);
    auto* source = role_->GetComponent<engine::AudioSource>();
    ASSERT_TRUE(source);
    EXPECT_FALSE(source->playOnAwake());
    EXPECT_FALSE(source->loop());
    EXPECT_EQ(role_->GetComponents<engine::AudioSource>().size(), 1u) << "the role's states share one source";
    animator_->TurnState("", "S", {});
    EXPECT_TRUE(source->isPlaying());
    for (int i = 0; i < 3; ++i) engine::Player::Frame();
    EXPECT_NEAR(source->time(), 0.3f, 1e-4f) << "the mixer advances it by the clock's time";
    animator_->TurnState("S", "T", {});
    EXPECT_FALSE(source->isPlaying());
    EXPECT_EQ(source->clip(), nullptr);
    animator_->TurnState("T", "S", {});
    EXPECT_TRUE(source->isPlaying());
    EXPECT_EQ(source->time(), 0) << "from the start";
    engine::Player::Frame();
    animator_->ReplaceClip("S", MakeBody(5, true), nullptr);
    animator_->TurnState("S", "T", {});
    EXPECT_TRUE(source->isPlaying()) << "S has no sound now, so its exit stops nothing";
    engine::AudioMixer::Reset();
}

TEST_F(AnimatorTest, TheAnyStateDoesNothingOnItsOwn) {
    ZKAnyState any;
    any.OnEnter({});
    any.OnStay();
    any.OnExit();
    engine::Player::Frame();
    EXPECT_EQ(animator_->CurrentState(), "");
    EXPECT_TRUE(animator_->players().empty());
}

}  // namespace
}  // namespace stage_test
