// The script module's tweens through `ActionManager.Instance`, driven from a
// small Lua fixture module, and the named legacy clip players of
// `AnimationManager`.

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>

#include "animation/action_manager.h"
#include "animation/animation_manager.h"
#include "animation/script_bindings.h"
#include "engine/anim/animation.h"
#include "engine/anim/animation_clip.h"
#include "engine/core/game_object.h"
#include "engine/core/transform.h"
#include "engine/script/script_bindings.h"
#include "engine/script/script_component.h"
#include "engine/script/script_domain.h"
#include "engine/ui/canvas.h"
#include "engine/ui/graphic.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/tween.h"
#include "tests/support/player_fixture.h"

namespace stage_test {
namespace {

using animation::ActionManager;
using engine::script::ScriptBindings;
using engine::script::ScriptDomain;

// Completion actions count into `done[name]`; `fail` raises inside one.
constexpr const char* kModule = R"(
    done = {}
    function count(name) return function() done[name] = (done[name] or 0) + 1 end end
    function fail() error("completion failed on purpose") end
    function find(name) return GameObject.Find(name) end
    function rect(name) return find(name).transform end
    A = ActionManager.Instance
)";

// Gives each test a fresh script domain with the module's helpers loaded and the managers reset.
// Tests start tweens through Lua, move time by hand with Tweens::Step, and read the result from
// the C++ objects or from the Lua table `done`.
class ActionManagerTest : public PlayerFixture {
protected:
    // The managers and bindings are shared by the whole process, so they are reset before anything
    // is registered. The module chunk comes last because it needs the domain and takes
    // ActionManager.Instance as soon as it runs.
    void SetUp() override {
        PlayerFixture::SetUp();
        ActionManager::Reset();
        animation::AnimationManager::Reset();
        ScriptBindings::Reset();
        engine::script::RegisterEngineBindings();
        animation::RegisterAnimationScriptBindings();
        domain_.emplace();  // after the bindings: a domain takes those made before it
        Run(kModule);
    }
    // Running tweens can still hold Lua completion functions, so they are killed before the domain
    // that owns those functions goes away. The bindings follow once no domain is left to use them.
    void TearDown() override {
        engine::Tweens::KillAll();
        domain_.reset();
        ScriptBindings::Reset();
        ActionManager::Reset();
        animation::AnimationManager::Reset();
        PlayerFixture::TearDown();
    }
    // A failed assertion here leaves this helper but not the calling test, which runs on. Globals
    // set by one chunk stay for the next, since both run in the same domain.
    void Run(const std::string& source) {
        std::string error;
        ASSERT_TRUE(domain_->RunChunk("fixture.lua", source, &error)) << error;
    }
    // The counterpart of Run for chunks that must raise: it returns the error text, which stays
    // empty if the chunk ran through.
    std::string RunFailing(const std::string& source) {
        std::string error;
        EXPECT_FALSE(domain_->RunChunk("fixture.lua", source, &error)) << source;
        return error;
    }
    // The count goes through the Lua global `n`, and a name that has not completed reads as 0. The
    // name is pasted between single quotes, so it must not contain one.
    int Done(const std::string& name) {
        Run("n = done['" + name + "'] or 0");
        return static_cast<int>(std::get<std::int64_t>(domain_->Global("n")));
    }
    // A rect under a plain parent (anchor reference at its origin), an image
    // and a canvas group on it.
    engine::RectTransform* MakeRect(const std::string& name, engine::Vector2 at = {}) {
        // The object's transform is turned into a rect first, and that same rect is what Lua's
        // `rect(name)` finds. The tests count on the image and the group starting at alpha 1 and
        // on a fill amount of 1.
        auto* go = engine::GameObject::Create(name);
        auto* r = engine::RectTransform::ConvertInPlace(go);
        r->setAnchoredPosition(at);
        go->AddComponent<engine::Image>();
        go->AddComponent<engine::CanvasGroup>();
        return r;
    }
    // Takes the heading from the forward vector, so the result lies between -180 and 180: a
    // rotation of 350 reads as -10.
    static float Yaw(const engine::Transform* t) {
        const engine::Vector3 f = t->forward();
        return std::atan2(f.x, f.z) * 180.f / 3.14159265f;
    }
    // Brings a difference of angles to its nearest equal within half a turn, so 358 becomes -2.
    static float Wrap180(float degrees) { return std::remainder(degrees, 360.f); }

    // Optional, so that the domain can be made after the bindings are registered and dropped
    // before they are reset.
    std::optional<ScriptDomain> domain_;
};

// Follows the turn step by step, because the end rotation alone would look the same after a long
// way round.
TEST_F(ActionManagerTest, RotationsTakeTheShortWayAndCompleteOnce) {
    struct Case {
        const char* name;
        float startYaw;
        engine::Vector3 euler;
        float duration;
        float wantTurn;  // signed degrees about y, summed along the way
    };
    // The wanted turn is the end minus the start, brought within half a turn: 350 - 10 = 340 gives
    // -20, 720 - 0 gives 0, -90 - 180 = -270 gives 90, and 170 + 170 = 340 gives -20.
    const Case cases[] = {
        {"10 to 350 turns back through 0", 10, {0, 350, 0}, 2.f, -20},
        {"two full turns from rest stay put", 0, {0, 720, 0}, 0.5f, 0},
        {"180 to -90 goes up through 270", 180, {0, -90, 0}, 1.5f, 90},
        {"-170 to 170 crosses 180", -170, {0, 170, 0}, 0.7f, -20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto* go = engine::GameObject::Create(c.name);
        go->transform()->setLocalEulerAngles({0, c.startYaw, 0});
        Run("A:DOLocalRotate(find('" + std::string(c.name) + "').transform, Vector3(" + std::to_string(c.euler.x) + ", " +
            std::to_string(c.euler.y) + ", " + std::to_string(c.euler.z) + "), " + std::to_string(c.duration) +
            ", count('" + c.name + "'))");
        float turned = 0, last = Yaw(go->transform()), biggest = 0;
        // Fifty steps of a fortieth run to 1.25 times the duration. The last ten fall after the
        // end, where the rotation must hold and the completion must not be called again.
        for (int i = 0; i < 50; ++i) {
            engine::Tweens::Step(c.duration / 40);
            const float now = Yaw(go->transform());
            // Wrapping each step keeps the sum right where the yaw jumps: from -179 to 179 is a
            // difference of 358 but counts as -2. This needs steps below half a turn, and the
            // largest here is 90 / 40 = 2.25 degrees.
            turned += Wrap180(now - last);
            biggest = std::max(biggest, std::abs(turned));
            last = now;
        }
        EXPECT_NEAR(turned, c.wantTurn, 0.05f);
        EXPECT_LE(biggest, std::abs(c.wantTurn) + 0.05f) << "never further than the short way";
        // Angle compares the rotations themselves, so an end given as 350 matches one reached as
        // -10.
        EXPECT_LT(engine::Quaternion::Angle(go->transform()->localRotation(), engine::Quaternion::Euler(c.euler)), 0.01f);
        EXPECT_EQ(Done(c.name), 1);
    }
}

TEST_F(ActionManagerTest, TheLoopFlagRestartsForEverUntilKilled) {
    struct Case {
        const char* call;
        bool loops;
    };
    // The flag set, the flag cleared and the flag left out; the last two must behave alike.
    const Case cases[] = {
        {"A:DOLocalRotate(t, Vector3(0, 90, 0), 0.8, true, count(key))", true},
        {"A:DOLocalRotate(t, Vector3(0, 90, 0), 0.8, false, count(key))", false},
        {"A:DOLocalRotate(t, Vector3(0, 90, 0), 0.8, count(key))", false},
    };
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.call);
        const std::string key = "loop" + std::to_string(index++);
        auto* go = engine::GameObject::Create(key);
        // `key` and `t` are set in the same chunk before the call text uses them, and `count(key)`
        // takes the name at that moment, so a later row cannot redirect an earlier completion.
        Run("key = '" + key + "'; t = find(key).transform; " + c.call);
        engine::Tweens::Step(0.6f);
        // The turn is linear: 0.6 / 0.8 of 90 degrees is 67.5.
        EXPECT_NEAR(Yaw(go->transform()), 67.5f, 0.05f);
        engine::Tweens::Step(0.4f);  // 0.2 s into a second pass, or finished
        // After 1.0 s a looping turn is 0.2 s into its second pass, which gives 0.2 / 0.8 * 90 =
        // 22.5. Without the loop it rests at 90.
        EXPECT_NEAR(Yaw(go->transform()), c.loops ? 22.5f : 90.f, 0.05f) << "a repeat starts from the start rotation";
        // Steps of 0.25 s do not divide the 0.8 s pass evenly, so passes end inside a step and the
        // time left over has to carry into the next one. A loop passes its end many times here
        // without calling its completion.
        for (int i = 0; i < 40; ++i) engine::Tweens::Step(0.25f);
        EXPECT_EQ(Done(key), c.loops ? 0 : 1);
        if (!c.loops) continue;
        engine::Tweens::Step(0.1f);  // 10.3 s: 0.7 s into a pass
        const float before = Yaw(go->transform());
        // 0.7 / 0.8 of 90 degrees is 78.75, which holds only if no time was lost at the restarts.
        EXPECT_NEAR(before, 78.75f, 0.05f);
        Run("A:DOKill(t)");
        engine::Tweens::Step(0.3f);
        // Compared exactly: a kill without completing must not write to the rotation at all.
        EXPECT_EQ(Yaw(go->transform()), before) << "killed where it was";
        EXPECT_EQ(Done(key), 0);
    }
}

TEST_F(ActionManagerTest, KillsStopATargetsTweensWithOrWithoutCompleting) {
    // `rectStops` and `imageStops` say whose tweens the kill reaches, the other two whether they
    // jump to their end. The rect and its image share an object but are separate targets.
    struct Case {
        const char* kill;
        bool rectStops, rectCompletes, imageStops, imageAtEnd;
    };
    const Case cases[] = {
        {"A:DOKill(r)", true, false, false, false},
        {"A:DOKill(r, false)", true, false, false, false},
        {"A:DOKill(r, true)", true, true, false, false},
        {"A:DOKill(find(name):GetComponent('Image'), true)", false, false, true, true},
        {"A:DOKill(find(name):GetComponent('Image'), false)", false, false, true, false},
    };
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kill);
        const std::string name = "kill" + std::to_string(index++);
        engine::RectTransform* r = MakeRect(name, {1, 2});
        auto* image = r->gameObject()->GetComponent<engine::Image>();
        // Starts four tweens of 2 s: three on the rect, each with its own completion, and a fade
        // on the image that has none.
        Run("name = '" + name + "'; r = rect(name)\n"
            "A:DOAnchorPos(r, Vector2(11, -8), 2, count(name .. 'pos'), 1)\n"
            "A:DOLocalRotate(r, Vector3(0, 0, 60), 2, count(name .. 'turn'))\n"
            "A:DOLocalMoveY(r, 30, 2, count(name .. 'y'))\n"
            "A:DOFade(find(name):GetComponent('Image'), 0, 2)");
        // Half way, so a value left where it was differs from both its start and its end.
        engine::Tweens::Step(1.f);
        const engine::Vector2 midPos = r->anchoredPosition();
        const float midAlpha = image->color().a;
        Run(c.kill);
        if (c.rectStops && c.rectCompletes) {
            // Every tween of the rect at its end; the later y move wins over the anchored y.
            EXPECT_EQ(r->anchoredPosition().x, 11.f);
            EXPECT_EQ(r->localPosition().y, 30.f);
            EXPECT_NEAR(r->localEulerAngles().z, 60.f, 0.01f);
        } else if (c.rectStops) {
            EXPECT_EQ(r->anchoredPosition(), midPos);
        }
        // Checked before time moves again: a completing kill writes the end value at once, and a
        // kill of the rect leaves the fade untouched.
        EXPECT_EQ(image->color().a, c.imageAtEnd ? 0.f : midAlpha);
        // This brings the total to 3 s, past the 2 s end, so tweens that survived the kill finish
        // by themselves.
        engine::Tweens::Step(2.f);
        const int rectDone = Done(name + "pos") + Done(name + "turn") + Done(name + "y");
        // Three completions come either from the completing kill or from the natural end, and none
        // after a plain stop. A completion run at the kill and again now would push the sum above
        // 3.
        EXPECT_EQ(rectDone, c.rectStops ? (c.rectCompletes ? 3 : 0) : 3);
        if (c.rectStops && !c.rectCompletes) EXPECT_EQ(r->anchoredPosition(), midPos) << "stopped where they were";
        // The alpha stays half way only if the fade was stopped without completing. In the other
        // rows it reaches 0, through the kill or by running out.
        EXPECT_EQ(image->color().a, c.imageStops && !c.imageAtEnd ? midAlpha : 0.f);
    }
}

TEST_F(ActionManagerTest, EaseCodesReachTheRunnerAndStrayOnesEaseAsTheDefault) {
    // A quarter of the way through a 2 s slide, for every code and two strays.
    for (int code = -1; code <= engine::kEaseCount; ++code) {
        SCOPED_TRACE(code);
        const std::string name = "ease" + std::to_string(code + 1);
        engine::RectTransform* r = MakeRect(name, {-4, 6});
        Run("A:DOAnchorPos(rect('" + name + "'), Vector2(16, -14), 2, nil, " + std::to_string(code) + ")");
        engine::Tweens::Step(0.5f);
        const bool stray = code < 0 || code >= engine::kEaseCount;
        // At 0.5 s of 2 s the time fraction is 0.25, and a stray code must give the same curve as
        // Ease::Unset. Both axes travel 20 units, x upwards from -4 and y downwards from 6.
        const float k = engine::EvaluateEase(stray ? engine::Ease::Unset : static_cast<engine::Ease>(code), 0.25f);
        EXPECT_NEAR(r->anchoredPosition().x, -4 + 20 * k, 1e-4f);
        EXPECT_NEAR(r->anchoredPosition().y, 6 - 20 * k, 1e-4f);
        // The warning must come for a stray and stay away for a valid code. The space after the
        // number keeps a short code from matching the start of a longer one.
        EXPECT_EQ(LogContains(engine::LogType::Warning, "ease code " + std::to_string(code) + " "), stray);
    }
    // Code 0 is the default ease, not linear: at half time of a 0.8 s slide,
    // and fades and fill amounts ease the same.
    engine::RectTransform* zero = MakeRect("zero");
    engine::RectTransform* linear = MakeRect("linear");
    auto* image = zero->gameObject()->GetComponent<engine::Image>();
    auto* group = linear->gameObject()->GetComponent<engine::CanvasGroup>();
    Run("A:DOAnchorPos(rect('zero'), Vector2(8, 0), 0.8, nil, 0)\n"
        "A:DOAnchorPos(rect('linear'), Vector2(8, 0), 0.8, nil, 1)\n"
        "A:DOFade(find('zero'):GetComponent('Image'), 0.2, 0.8)\n"
        "A:DOFillAmount(find('zero'):GetComponent('Image'), 0.6, 0.8)\n"
        "A:DOFade(find('linear'):GetComponent('CanvasGroup'), 0.6, 0.8)");
    engine::Tweens::Step(0.4f);
    // The default ease is at 0.75 at half time, so 8 * 0.75 = 6, while the linear slide beside it
    // is at 8 * 0.5 = 4.
    EXPECT_NEAR(zero->anchoredPosition().x, 6.f, 1e-4f);
    EXPECT_NEAR(linear->anchoredPosition().x, 4.f, 1e-4f);
    // The fade covers 1 - 0.2 = 0.8 and is three quarters through, which leaves 0.4. The fill
    // amount and the group each cover 0.4 and stand at 0.7.
    EXPECT_NEAR(image->color().a, 1 - 0.8f * 0.75f, 1e-4f);
    EXPECT_NEAR(image->fillAmount(), 1 - 0.4f * 0.75f, 1e-4f);
    EXPECT_NEAR(group->alpha(), 1 - 0.4f * 0.75f, 1e-4f) << "the canvas group form fades the group";
    EXPECT_EQ(linear->gameObject()->GetComponent<engine::Image>()->color().a, 1.f) << "not the image beside it";
}

// No call here names an ease, so the curve seen is the one the operation picks itself.
TEST_F(ActionManagerTest, EachOperationMovesWithItsOwnEase) {
    struct Case {
        const char* call;  // on `t`, the transform of object `name`, 0 -> 12 over 1.6 s
        engine::Ease ease;
        // Brings the moved value to the common range of 0 to 12. Fades and fills run from 1 down
        // to 0, so they are turned round as 12 * (1 - value).
        std::function<float(engine::GameObject*)> read;
    };
    const Case cases[] = {
        {"A:DOLocalMove(t, Vector3(12, 0, 0), 1.6, nil)", engine::Ease::InOutCubic,
         [](engine::GameObject* g) { return g->transform()->localPosition().x; }},
        {"A:DOLocalMoveY(t, 12, 1.6, nil)", engine::Ease::Linear,
         [](engine::GameObject* g) { return g->transform()->localPosition().y; }},
        {"A:DOLocalRotate(t, Vector3(0, 12, 0), 1.6, nil)", engine::Ease::Linear,
         [](engine::GameObject* g) { return Yaw(g->transform()); }},
        {"A:DOLocalRotate(t, Vector3(0, 12, 0), 1.6, true, nil)", engine::Ease::Linear,
         [](engine::GameObject* g) { return Yaw(g->transform()); }},
        {"A:DOFillAmount(t.gameObject:GetComponent('Image'), 0, 1.6)", engine::Ease::Unset,
         [](engine::GameObject* g) { return 12 * (1 - g->GetComponent<engine::Image>()->fillAmount()); }},
        {"A:DOFade(t.gameObject:GetComponent('Image'), 0, 1.6)", engine::Ease::Unset,
         [](engine::GameObject* g) { return 12 * (1 - g->GetComponent<engine::Image>()->color().a); }},
        {"A:DOFade(t.gameObject:GetComponent('CanvasGroup'), 0, 1.6)", engine::Ease::Unset,
         [](engine::GameObject* g) { return 12 * (1 - g->GetComponent<engine::CanvasGroup>()->alpha()); }},
    };
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.call);
        const std::string name = "own" + std::to_string(index++);
        engine::GameObject* go = MakeRect(name)->gameObject();
        Run("t = rect('" + name + "'); " + c.call);
        // The samples lie at 0.25, 0.5 and 0.75 of the duration. InOutCubic and linear both give 6
        // at the middle, but at the first quarter they give 0.75 and 3, so the outer samples tell
        // them apart. The looping call has not restarted by 1.2 s.
        for (float t : {0.4f, 0.8f, 1.2f}) {
            engine::Tweens::Step(0.4f);
            EXPECT_NEAR(c.read(go), 12 * engine::EvaluateEase(c.ease, t / 1.6f), 2e-3f) << t;
        }
    }
}

TEST_F(ActionManagerTest, MovesLandExactlyOnTheirEnds) {
    // Starts from which start + (end - start) * 1 rounds off the end.
    engine::RectTransform* r = MakeRect("slide", {2.9f, 7.3f});
    auto* mover = engine::GameObject::Create("mover");
    mover->transform()->setLocalPosition({7.3f, 1.1f, 4.45f});
    auto* lift = engine::GameObject::Create("lift");
    lift->transform()->setLocalPosition({0, 7.3f, 0});
    Run("A:DOAnchorPos(rect('slide'), Vector2(10.4, -3.7), 0.4, count('slide'), 27)\n"
        "A:DOLocalMove(find('mover').transform, Vector3(-3.7, -3.7, -3.7), 1.3, count('mover'))\n"
        "A:DOLocalMoveY(find('lift').transform, -3.7, 0.9, count('lift'))");
    // Fifty steps of 1/30 s make about 1.67 s, past the longest of the three durations, 1.3 s.
    for (int i = 0; i < 50; ++i) engine::Tweens::Step(1.f / 30);
    // Exact comparison on purpose of the rule under test: the last step has to store the given end
    // and not a computed one that is merely close.
    EXPECT_EQ(r->anchoredPosition(), engine::Vector2(10.4f, -3.7f));
    EXPECT_EQ(mover->transform()->localPosition(), engine::Vector3(-3.7f, -3.7f, -3.7f));
    EXPECT_EQ(lift->transform()->localPosition().y, -3.7f);
    EXPECT_EQ(Done("slide") + Done("mover") + Done("lift"), 3);
}

TEST_F(ActionManagerTest, AFailingCompletionEndsOnlyItself) {
    engine::GameObject::Create("first");
    engine::GameObject::Create("second");
    // Both tweens end within the same step and the failing one is started first, so the second
    // count shows that the error does not cut the step short.
    Run("A:DOLocalMoveY(find('first').transform, 1, 0.5, fail)\n"
        "A:DOLocalMoveY(find('second').transform, 1, 0.5, count('second'))");
    engine::Tweens::Step(1.f);
    EXPECT_TRUE(LogContains(engine::LogType::Error, "completion failed on purpose"));
    EXPECT_EQ(Done("second"), 1);
    // The failed tween must leave the runner as well, or it would still be counted as active.
    EXPECT_EQ(engine::Tweens::activeCount(), 0);
    Run("A:DOLocalMoveY(find('second').transform, 2, 0.5, count('second'))");
    engine::Tweens::Step(1.f);
    EXPECT_EQ(Done("second"), 2) << "the runner goes on after a failed action";
}

TEST_F(ActionManagerTest, MissingTargetsStartNothingAndDeadOnesEndUncompleted) {
    const char* calls[] = {
        "A:DOLocalRotate(nil, Vector3(0, 1, 0), 0.1, count('x'))",
        "A:DOLocalRotate(nil, Vector3(0, 1, 0), 0.1, true, count('x'))",
        "A:DOLocalMove(nil, Vector3(0, 1, 0), 0.1, count('x'))",
        "A:DOLocalMoveY(nil, 1, 0.1, count('x'))",
        "A:DOAnchorPos(nil, Vector2(1, 1), 0.1, count('x'), 1)",
        "A:DOFade(nil, 0, 0.1)",
        "A:DOFillAmount(nil, 0, 0.1)",
        "A:DOKill(nil)",
        "A:DOKill(nil, true)",
    };
    for (const char* call : calls) {
        SCOPED_TRACE(call);
        // The count is taken anew for each call, since the text searched for below could also come
        // from an earlier row.
        const int errors = CountLog(engine::LogType::Error);
        // Run expects the chunk to succeed, so a nil target must be logged and must not raise a
        // script error.
        Run(call);
        EXPECT_EQ(CountLog(engine::LogType::Error), errors + 1);
        EXPECT_TRUE(LogContains(engine::LogType::Error, ": no target"));
    }
    EXPECT_EQ(engine::Tweens::activeCount(), 0);
    engine::Tweens::Step(1.f);
    EXPECT_EQ(Done("x"), 0);

    // Targets of the wrong kind are script errors at the call.
    for (const char* call : {"A:DOFade(find('w').transform, 0, 1)", "A:DOKill('w')", "A:DOLocalMove(find('w'), Vector3(0, 0, 0), 1, nil)"}) {
        // The object has to exist before the chunk runs, so that `find('w')` gives something and
        // the error comes from the kind of target and not from indexing nil.
        engine::GameObject::Create("w");
        EXPECT_NE(RunFailing(call), "") << call;
    }

    // A target destroyed while its tween runs ends the tween without its action.
    auto* doomed = engine::GameObject::Create("doomed");
    // The second tween loops and would not end by itself, so an active count of 0 further down
    // shows that the lost target ended it.
    Run("A:DOLocalMove(find('doomed').transform, Vector3(5, 5, 5), 1, count('doomed'))\n"
        "A:DOLocalRotate(find('doomed').transform, Vector3(0, 90, 0), 1, true, count('doomed'))");
    engine::Tweens::Step(0.5f);
    engine::Destroy(doomed);
    engine::Player::RunFrames(3);
    // Well past the 1 s duration, so a tween that had outlived its target would have completed by
    // now.
    engine::Tweens::Step(2.f);
    EXPECT_EQ(Done("doomed"), 0);
    EXPECT_EQ(engine::Tweens::activeCount(), 0);
}

TEST_F(ActionManagerTest, TheSingletonIsFoundOrMadeOnce) {
    // SetUp's module already took the instance as `A`; asking again must give the same object.
    Run("same = ActionManager.Instance == A");
    EXPECT_TRUE(std::get<bool>(domain_->Global("same")));
    // Asserted rather than expected, because the next check goes through the pointer.
    ASSERT_NE(engine::GameObject::Find("_ActionManager"), nullptr);
    EXPECT_EQ(engine::GameObject::Find("_ActionManager")->GetComponent<ActionManager>(), ActionManager::Existing());
}

// An engine object of another type, for the row that passes something other than a clip to
// AddAnimationClip.
struct NotAClip final : engine::Object {
    NotAClip() : engine::Object("not a clip") {}
};

// One table over the named players: each row acts on what the rows before
// it left.
TEST_F(ActionManagerTest, NamedClipPlayersKeepTheirRules) {
    auto& manager = *animation::AnimationManager::Instance();
    auto* a = engine::GameObject::Create("a")->AddComponent<engine::Animation>();
    auto* b = engine::GameObject::Create("b")->AddComponent<engine::Animation>();
    auto* other = engine::GameObject::Create("other")->AddComponent<engine::Animation>();
    auto wave = std::make_shared<engine::AnimationClip>("wave");
    // Looping, so the clip cannot run out by itself while the rows count on it still playing.
    wave->setWrapMode(engine::WrapMode::Loop);
    engine::AnimationCurve curve;
    curve.AddKey(0, 0);
    curve.AddKey(2, 1);
    wave->SetCurve<engine::Transform>("", "m_LocalPosition.x", curve);
    a->setClip(wave);
    // Keeps the player still until the row that calls Play, so that this call is what starts the
    // clip.
    a->setPlayAutomatically(false);

    // `act` runs first, then the log is checked, then `holds` is asked about the state left
    // behind. With a null message `type` plays no part, since neither errors nor warnings may
    // appear.
    struct Row {
        const char* what;
        std::function<void()> act;
        engine::LogType type;
        const char* message;  // nullptr: nothing logged
        std::function<bool()> holds;
    };
    // The order carries meaning: the clip is refused while it plays and removed after Stop, and
    // "b" can be registered again once Play has dropped its dead entry. The pointer `b` is not
    // used after the row that destroys its object; later rows look it up through the dictionary.
    const Row rows[] = {
        {"register a", [&] { manager.AddAnimation("a", a); }, engine::LogType::Error, nullptr,
         [&] { return manager.animationDic.at("a").get() == a; }},
        {"a again keeps the first", [&] { manager.AddAnimation("a", other); }, engine::LogType::Error, "动画字典已存在a",
         [&] { return manager.animationDic.at("a").get() == a; }},
        {"forget an unknown name", [&] { manager.RemoveAnimation("zz"); }, engine::LogType::Error, "动画字典不存在zz",
         [&] { return manager.animationDic.size() == 1; }},
        {"add a clip", [&] { manager.AddAnimationClip("a", wave, "wave"); }, engine::LogType::Error, nullptr,
         [&] { return a->GetClip("wave") == wave; }},
        {"an object that is no clip passes none",
         [&] { manager.AddAnimationClip("a", std::make_shared<NotAClip>(), "x"); },
         engine::LogType::Error, "no clip given", [&] { return a->GetClip("x") == nullptr; }},
        {"a clip as any object is passed on",
         [&] { manager.AddAnimationClip("a", std::static_pointer_cast<engine::Object>(wave), "wave2"); },
         engine::LogType::Error, nullptr, [&] { return a->GetClip("wave2") == wave; }},
        {"a clip for an unknown name", [&] { manager.AddAnimationClip("zz", wave, "w"); }, engine::LogType::Error,
         "动画字典不存在zz", [] { return true; }},
        {"remove a missing clip", [&] { manager.RemoveAnimationClip("a", "nope"); }, engine::LogType::Warning,
         "没有该动画或者该动画正在播放： nope", [&] { return a->GetClipCount() == 2; }},
        {"play the default", [&] { manager.Play("a"); }, engine::LogType::Error, nullptr,
         [&] { return a->IsPlaying("wave"); }},
        {"a playing clip stays", [&] { manager.RemoveAnimationClip("a", "wave"); }, engine::LogType::Warning,
         "没有该动画或者该动画正在播放： wave", [&] { return a->GetClip("wave") != nullptr; }},
        {"stop every clip", [&] { manager.Stop("a"); }, engine::LogType::Error, nullptr,
         [&] { return !a->isPlaying(); }},
        {"a stopped clip goes", [&] { manager.RemoveAnimationClip("a", "wave"); }, engine::LogType::Warning, nullptr,
         [&] { return a->GetClip("wave") == nullptr && a->GetClip("wave2") == wave; }},
        {"register b", [&] { manager.AddAnimation("b", b); }, engine::LogType::Error, nullptr,
         [&] { return manager.animationDic.size() == 2; }},
        {"b's player destroyed", [&] { engine::Destroy(b->gameObject()); engine::Player::RunFrames(1); },
         engine::LogType::Error, nullptr, [&] { return manager.animationDic.size() == 2; }},
        {"a taken name stays taken though its player is gone", [&] { manager.AddAnimation("b", other); },
         engine::LogType::Error, "动画字典已存在b", [&] { return manager.animationDic.at("b").get() == nullptr; }},
        {"playing a gone player drops its name", [&] { manager.Play("b"); }, engine::LogType::Error,
         "动画字典不存在b", [&] { return !manager.animationDic.contains("b"); }},
        {"the name is free again", [&] { manager.AddAnimation("b", other); }, engine::LogType::Error, nullptr,
         [&] { return manager.animationDic.at("b").get() == other; }},
        {"stop an unknown name", [&] { manager.Stop("zz"); }, engine::LogType::Error, "动画字典不存在zz",
         [] { return true; }},
        {"clear", [&] { manager.ClearAnimation(); }, engine::LogType::Error, nullptr,
         [&] { return manager.animationDic.empty(); }},
        {"play after clear", [&] { manager.Play("a"); }, engine::LogType::Error, "动画字典不存在a",
         [&] { return !a->isPlaying(); }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // Marks where this row's messages begin, so those of earlier rows do not count.
        const std::size_t before = Log().size();
        row.act();
        const auto log = Log();
        std::string logged;
        // Gathers errors and warnings alike, so a quiet row fails on either and the failure shows
        // what was logged. Other log types are left out.
        for (std::size_t i = before; i < log.size(); ++i)
            if (log[i].type == engine::LogType::Error || log[i].type == engine::LogType::Warning)
                logged += log[i].message + "\n";
        if (row.message) {
            bool found = false;
            // Type and text must match in the same entry; the text may be part of a longer
            // message.
            for (std::size_t i = before; i < log.size(); ++i)
                found |= log[i].type == row.type && log[i].message.find(row.message) != std::string::npos;
            EXPECT_TRUE(found) << logged;
        } else {
            EXPECT_EQ(logged, "");
        }
        EXPECT_TRUE(row.holds());
    }
}

}  // namespace
}  // namespace stage_test
