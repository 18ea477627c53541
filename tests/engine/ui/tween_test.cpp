/*
 * Checks the easing curves on their own and then the tweens that use them. A tween belongs to a
 * target, is kept in a list shared by the whole program and moves on either with the player's
 * frames or by a direct call to Step, which lets most tests choose exact times. Setters and
 * callbacks capture local variables by reference, so those have to outlive the tween's last step.
 * Loops usually run longer than the tweens need, which also shows that nothing moves or completes
 * again after the end.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "engine/core/game_object.h"
#include "engine/core/transform.h"
#include "engine/ui/canvas.h"
#include "engine/ui/graphic.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/tween.h"
#include "tests/support/player_fixture.h"

using namespace engine;

namespace stage_test {
namespace {

class TweenTest : public PlayerFixture {};

// Tweens rely on every curve running from 0 to 1. The tolerance is tight enough to catch a bare
// exponential, which gives 2^-10, about 0.00098, at time 0. Times outside the range are clamped,
// and even a NaN has to give a finite value.
TEST(EaseTest, EveryCodeStartsAtZeroAndEndsAtOne) {
    for (int code = 0; code < kEaseCount; ++code) {
        SCOPED_TRACE(code);
        Ease e = EaseFromCode(code);
        EXPECT_EQ(static_cast<int>(e), code);
        EXPECT_NEAR(EvaluateEase(e, 0), 0, 1e-4f);
        EXPECT_NEAR(EvaluateEase(e, 1), 1, 1e-4f);
        EXPECT_NEAR(EvaluateEase(e, -3), 0, 1e-4f) << "clamped below";
        EXPECT_NEAR(EvaluateEase(e, 7), 1, 1e-4f) << "clamped above";
        EXPECT_TRUE(std::isfinite(EvaluateEase(e, std::nanf(""))));
    }
    // Codes outside the known range fall back to the default curve instead of being cast to a
    // value the enum does not have.
    EXPECT_EQ(EaseFromCode(36), Ease::Unset);
    EXPECT_EQ(EaseFromCode(-1), Ease::Unset);
}

TEST(EaseTest, CurvesHaveTheirShapes) {
    struct Case {
        Ease ease;
        float t, want;
    };
    // The values follow from the usual formulas. InOutQuad at 0.75 is 1 - 2 * 0.25^2 = 0.875,
    // InCirc at 0.6 is 1 - sqrt(1 - 0.36) = 0.2, and InBounce at 0.5 is 1 - 0.765625, the mirror
    // image of OutBounce.
    const Case cases[] = {
        {Ease::Unset, 0.5f, 0.75f},  // the default is out-quad
        {Ease::Linear, 0.3f, 0.3f},
        {Ease::InSine, 0.5f, 1 - std::cos(3.14159265f / 4)},
        {Ease::OutSine, 0.5f, std::sin(3.14159265f / 4)},
        {Ease::InOutSine, 0.25f, 0.1464466f},
        {Ease::InQuad, 0.5f, 0.25f},
        {Ease::InOutQuad, 0.75f, 0.875f},
        {Ease::InCubic, 0.5f, 0.125f},
        {Ease::OutCubic, 0.5f, 0.875f},
        {Ease::InOutCubic, 0.25f, 0.0625f},
        {Ease::InQuart, 0.5f, 0.0625f},
        {Ease::OutQuart, 0.5f, 0.9375f},
        {Ease::InOutQuart, 0.75f, 0.96875f},
        {Ease::InQuint, 0.5f, 0.03125f},
        {Ease::OutQuint, 0.5f, 0.96875f},
        {Ease::InOutQuint, 0.25f, 0.015625f},
        {Ease::InExpo, 0.5f, 0.03125f},
        {Ease::OutExpo, 0.5f, 0.96875f},
        {Ease::InOutExpo, 0.5f, 0.5f},
        {Ease::InCirc, 0.6f, 0.2f},
        {Ease::OutCirc, 0.4f, 0.8f},
        {Ease::InOutCirc, 0.5f, 0.5f},
        {Ease::InBounce, 0.5f, 0.234375f},
        {Ease::OutBounce, 0.5f, 0.765625f},
        {Ease::InOutBounce, 0.5f, 0.5f},
        {Ease::Flash, 1.f / 3, 1.f},  // first blink at full
        {Ease::Flash, 2.f / 3, 0.f},  // back at the start
        {Ease::InOutFlash, 0.5f, 0.5f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.ease));
        EXPECT_NEAR(EvaluateEase(c.ease, c.t), c.want, 1e-4f);
    }
    // Overshooting families leave 0..1 on their way.
    EXPECT_LT(EvaluateEase(Ease::InBack, 0.2f), 0);
    EXPECT_GT(EvaluateEase(Ease::OutBack, 0.8f), 1);
    EXPECT_LT(EvaluateEase(Ease::InElastic, 0.9f) , 0);
    EXPECT_GT(EvaluateEase(Ease::OutElastic, 0.1f), 1);
    // Flash variants: in-flash blinks grow, out-flash blinks shrink.
    EXPECT_LT(EvaluateEase(Ease::InFlash, 1.f / 3), EvaluateEase(Ease::OutFlash, 1.f / 3));
}

// The only test here whose tween is moved through to its end by the player's frames. Half of the 1
// s has passed at the first check, and the tolerances are just over one frame's movement: 3 / 30 =
// 0.1 on x and 6 / 30 = 0.2 on y.
TEST_F(TweenTest, TweensRunOnTheFrameLoopAndCompleteOnce) {
    auto* go = GameObject::Create("mover");
    int completed = 0;
    Tweens::LocalMove(go->transform(), {3, 6, -9}, 1.f)->SetEase(Ease::Linear).OnComplete([&] { ++completed; });
    Player::RunFrames(16);  // the first frame has no delta, then 15 x 1/30 s
    Vector3 p = go->transform()->localPosition();
    EXPECT_NEAR(p.x, 1.5f, 0.11f);
    EXPECT_NEAR(p.y, 3.f, 0.21f);
    Player::RunFrames(30);
    p = go->transform()->localPosition();
    // Compared exactly, since the last update has to land on the end value. Half a second of extra
    // frames would also expose a second complete.
    EXPECT_EQ(p.x, 3.f);
    EXPECT_EQ(p.z, -9.f);
    EXPECT_EQ(completed, 1);
    EXPECT_EQ(Tweens::activeCount(), 0);
}

TEST_F(TweenTest, TargetsMoveToTheirEnds) {
    auto* canvas = GameObject::Create("canvas");
    RectTransform::ConvertInPlace(canvas);
    canvas->AddComponent<Canvas>();
    auto* imgGo = GameObject::Create("img");
    RectTransform* rt = RectTransform::ConvertInPlace(imgGo);
    rt->SetParent(canvas->transform(), false);
    auto* img = imgGo->AddComponent<Image>();
    auto* group = canvas->AddComponent<CanvasGroup>();
    auto* other = GameObject::Create("other");
    float value = 2;

    Tweens::LocalMoveY(imgGo->transform(), 40, 0.5f);
    // Drives the same object as the local move above. It was started later and so writes later in
    // each step, which is why 12 and not 40 is left at the end.
    Tweens::AnchorPos(rt, {-7, 12}, 0.5f)->SetEase(EaseFromCode(29));
    Tweens::Fade(img, 0.25f, 0.5f);
    Tweens::FillAmount(img, 0.4f, 0.5f);
    Tweens::Fade(group, 0.1f, 0.5f);
    // This form has no property of its own: it reads the start through the first function and
    // writes through the second, here from 2 to -4.
    Tweens::To(other, [&] { return value; }, [&](float v) { value = v; }, -4, 0.5f);
    // Twenty steps of 0.05 s make 1 s, twice the duration, so rounding in the summed time cannot
    // leave a tween just short of its end.
    for (int i = 0; i < 20; ++i) Tweens::Step(0.05f);
    EXPECT_EQ(rt->anchoredPosition().x, -7.f);
    EXPECT_EQ(rt->anchoredPosition().y, 12.f) << "anchored position set last wins over the local y";
    EXPECT_FLOAT_EQ(img->color().a, 0.25f);
    EXPECT_FLOAT_EQ(img->fillAmount(), 0.4f);
    EXPECT_FLOAT_EQ(group->alpha(), 0.1f);
    EXPECT_FLOAT_EQ(value, -4.f);
}

TEST_F(TweenTest, FinishedTweensSetExactlyTheirEndValues) {
    // From these starts, start + (end - start) * 1 rounds off the end in float.
    auto* go = GameObject::Create("exact");
    RectTransform* rt = RectTransform::ConvertInPlace(go);
    rt->setLocalPosition({7.3f, 1.1f, 4.45f});
    auto* lift = GameObject::Create("lift");
    lift->transform()->setLocalPosition({0, 7.3f, 0});
    auto* slide = GameObject::Create("slide");
    RectTransform* srt = RectTransform::ConvertInPlace(slide);
    srt->setAnchoredPosition({2.9f, 7.3f});
    auto* img = slide->AddComponent<Image>();
    img->setFillAmount(0.3f);
    float value = 7.3f;
    Tweens::LocalMove(go->transform(), {-3.7f, -3.7f, -3.7f}, 0.7f);
    Tweens::LocalMoveY(lift->transform(), -3.7f, 0.3f)->SetEase(Ease::OutBounce);
    Tweens::AnchorPos(srt, {10.4f, -3.7f}, 0.9f)->SetEase(Ease::OutBack);
    // A null target means there is no object to watch. It is not taken for a destroyed one, so the
    // tween runs to its end.
    Tweens::To(nullptr, [&] { return value; }, [&](float v) { value = v; }, -3.7f, 1.1f)->SetEase(Ease::InOutElastic);
    Tweens::FillAmount(img, 0.7f, 0.5f);
    // Forty steps are about 1.33 s, enough for the longest tween at 1.1 s. The checks below are
    // exact, also for the curves that overshoot or bounce on their way.
    for (int i = 0; i < 40; ++i) Tweens::Step(1.f / 30);
    EXPECT_EQ(go->transform()->localPosition(), Vector3(-3.7f, -3.7f, -3.7f));
    EXPECT_EQ(lift->transform()->localPosition().y, -3.7f);
    EXPECT_EQ(srt->anchoredPosition(), Vector2(10.4f, -3.7f));
    EXPECT_EQ(value, -3.7f);
    EXPECT_EQ(img->fillAmount(), 0.7f);
}

// Turning from 0 to 350 is the same as turning to -10, so half way is -5.
TEST_F(TweenTest, RotationTakesTheShortestWayAndLoopsRestart) {
    auto* go = GameObject::Create("spinner");
    int completed = 0;
    auto t = Tweens::LocalRotate(go->transform(), {0, 350, 0}, 1.f);
    t->SetEase(Ease::Linear).OnComplete([&] { ++completed; });
    Tweens::Step(0.5f);
    // Half way the short way round is -5 degrees, not 175.
    Vector3 fwd = go->transform()->forward();
    EXPECT_NEAR(std::atan2(fwd.x, fwd.z) * 180 / 3.14159265f, -5, 0.1f);
    Tweens::Step(0.5f);
    EXPECT_EQ(completed, 1);

    auto* loopGo = GameObject::Create("loop");
    auto loop = Tweens::LocalMoveY(loopGo->transform(), 10, 1.f);
    loop->SetEase(Ease::Linear).SetLoops(-1).OnComplete([&] { ++completed; });
    Tweens::Step(0.75f);
    EXPECT_NEAR(loopGo->transform()->localPosition().y, 7.5f, 1e-4f);
    // The time is now 1.25 s. The 0.25 s beyond the first loop count towards the second, which
    // gives 10 * 0.25 = 2.5.
    Tweens::Step(0.5f);
    EXPECT_NEAR(loopGo->transform()->localPosition().y, 2.5f, 1e-4f) << "restarted from the start value";
    for (int i = 0; i < 50; ++i) Tweens::Step(0.3f);
    EXPECT_EQ(completed, 1) << "a looping tween never completes";
    EXPECT_TRUE(loop->active());
    // The total is 1.25 + 50 * 0.3 = 16.25 s, or 16 loops; the bound of 15 leaves room for
    // rounding.
    EXPECT_GE(loop->completedLoops(), 15);

    auto* thrice = GameObject::Create("thrice");
    auto three = Tweens::LocalMoveY(thrice->transform(), 1, 0.1f);
    // With a limited number of loops, the callback comes once after the third and not after each.
    // The counter goes from 1 to 2 although ten steps are made, and the endless loop above still
    // adds nothing.
    three->SetLoops(3).OnComplete([&] { ++completed; });
    for (int i = 0; i < 10; ++i) Tweens::Step(0.1f);
    EXPECT_EQ(three->completedLoops(), 3);
    EXPECT_EQ(completed, 2);
}

// Killing acts on all tweens of a target, here one that ends and one that loops for ever, and
// returns how many there were. Half way both stand at 5: without completing the value stays there,
// and with completing it jumps to 10 and the callback runs once.
TEST_F(TweenTest, KillStopsWhereItIsOrCompletes) {
    struct Case {
        const char* name;
        bool complete;
        float wantY;
        int wantCompleted;
    };
    const Case cases[] = {{"without completing", false, 5, 0}, {"completing", true, 10, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto* go = GameObject::Create("k");
        auto* bystander = GameObject::Create("b");
        int completed = 0, bystanderDone = 0;
        Tweens::LocalMoveY(go->transform(), 10, 1)->SetEase(Ease::Linear).OnComplete([&] { ++completed; });
        Tweens::LocalMoveY(go->transform(), 10, 1)->SetEase(Ease::Linear).SetLoops(-1);
        // Has another target, so the kill must pass it by; it finishes during the later step of 2
        // s.
        Tweens::LocalMoveY(bystander->transform(), 10, 1)->OnComplete([&] { ++bystanderDone; });
        Tweens::Step(0.5f);
        EXPECT_EQ(Tweens::Kill(go->transform(), c.complete), 2);
        EXPECT_NEAR(go->transform()->localPosition().y, c.wantY, 1e-4f);
        Tweens::Step(2);
        EXPECT_NEAR(go->transform()->localPosition().y, c.wantY, 1e-4f);
        EXPECT_EQ(completed, c.wantCompleted);
        EXPECT_EQ(bystanderDone, 1) << "other targets keep running";
    }
    // A dead target's tween stops without its callback.
    auto* doomed = GameObject::Create("doomed");
    int called = 0;
    Tweens::LocalMoveY(doomed->transform(), 3, 1)->OnComplete([&] { ++called; });
    Destroy(doomed);
    // A frame is run so that Destroy can take effect before the tween moves on. The step of 2 s
    // would otherwise finish the 1 s tween and call its callback.
    Player::Frame();
    Tweens::Step(2);
    EXPECT_EQ(called, 0);
    EXPECT_EQ(Tweens::activeCount(), 0);
}

}  // namespace
}  // namespace stage_test
