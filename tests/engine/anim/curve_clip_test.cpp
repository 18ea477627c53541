// Curves against hand-computed Hermite values, and clips posing a small hierarchy.
#include <cmath>
#include <limits>

#include "engine/anim/animation_clip.h"
#include "engine/anim/animation_curve.h"
#include "tests/engine/anim/anim_fixture.h"

using namespace engine;
using anim_test::AnimFixture;

namespace {

// Tests curves on their own and then clips applied to objects. The curve tests compare Evaluate
// with values worked out by hand and check how keys are inserted, moved and refused. The clip
// tests bind curves by path, component type and property, call SampleAnimation directly, with no
// player component or frame step, and read the resulting transforms. The infinite tangent declared
// here marks a stepped segment, where the left key's value holds until the next key's time.
constexpr float kInf = std::numeric_limits<float>::infinity();

TEST(AnimationCurve, EvaluatesHermiteSegmentsAndWrapModes) {
    struct Case {
        const char* what;
        AnimationCurve curve;
        float time;
        float expected;
    };
    AnimationCurve looping = AnimationCurve::Linear(0, 0, 1, 1);
    looping.setPostWrapMode(WrapMode::Loop);
    AnimationCurve pingPong = AnimationCurve::Linear(0, 0, 1, 1);
    pingPong.setPostWrapMode(WrapMode::PingPong);
    // Value = time - 1 between keys at 1 and 3; the post-wrap mode stays
    // clamped, so only the pre-wrap mode can move a time before the first key.
    const auto before = [](WrapMode pre) {
        AnimationCurve c = AnimationCurve::Linear(1, 0, 3, 2);
        // With keys at 1 and 3 the period is 2 s. Looping from -0.5 adds one period and gives time
        // 1.5, whose value is 0.5.
        c.setPreWrapMode(pre);
        return c;
    };
    // The quarter row is -2/64 + 3/16 = 0.15625, and a straight line would give 0.25, so it tells
    // easing from linear where the middle row cannot. In the ping-pong row 1.25 lies 0.25 past the
    // end and folds back to 0.75.
    const Case cases[] = {
        // Flat tangents: h01(s) = -2s^3 + 3s^2.
        {"flat, middle", AnimationCurve::EaseInOut(0, 0, 1, 1), 0.5f, 0.5f},
        {"flat, quarter", AnimationCurve::EaseInOut(0, 0, 1, 1), 0.25f, 0.15625f},
        // dt 2, out 2, in -1 at s = 0.5: 0.125*2*2 + 0.5*1 + (-0.125)*2*(-1) = 1.25.
        {"sloped tangents", AnimationCurve({Keyframe(0, 0, 0, 2), Keyframe(2, 1, -1, 0)}), 1.f, 1.25f},
        {"linear", AnimationCurve::Linear(0, 0, 2, 4), 0.5f, 1.f},
        {"stepped", AnimationCurve({Keyframe(0, 3, 0, kInf), Keyframe(1, 7, kInf, 0)}), 0.99f, 3.f},
        {"step reaches the next key", AnimationCurve({Keyframe(0, 3, 0, kInf), Keyframe(1, 7, kInf, 0)}), 1.f, 7.f},
        {"holds before the first key", AnimationCurve::Linear(1, 5, 2, 6), -3.f, 5.f},
        {"holds after the last key", AnimationCurve::Linear(1, 5, 2, 6), 9.f, 6.f},
        {"loops after the end", looping, 1.25f, 0.25f},
        {"ping-pongs after the end", pingPong, 1.25f, 0.75f},
        // 0.5 s before the first key: a loop lands 0.5 s before the last key,
        // a ping-pong 0.5 s after the first; the others hold the first value.
        {"loops before the start", before(WrapMode::Loop), 0.5f, 1.5f},
        {"ping-pongs before the start", before(WrapMode::PingPong), 0.5f, 0.5f},
        // 1.5 s before: the loop lands 0.5 s past the first key, the
        // ping-pong 1.5 s past it.
        {"loops 1.5 s before the start", before(WrapMode::Loop), -0.5f, 0.5f},
        {"ping-pongs 1.5 s before the start", before(WrapMode::PingPong), -0.5f, 1.5f},
        {"clamp-forever before the start", before(WrapMode::ClampForever), 0.5f, 0.f},
        {"once before the start", before(WrapMode::Once), 0.5f, 0.f},
        {"default before the start", before(WrapMode::Default), 0.5f, 0.f},
        {"single key everywhere", AnimationCurve({Keyframe(3, 2)}), -10.f, 2.f},
        {"no keys", AnimationCurve(), 1.f, 0.f},
        {"constant", AnimationCurve::Constant(0, 5, 42), 2.5f, 42.f},
    };
    for (const auto& c : cases) EXPECT_NEAR(c.curve.Evaluate(c.time), c.expected, 1e-5f) << c.what;
}

TEST(AnimationCurve, RefusesASecondKeyAtOneTimeAndKeepsKeysSorted) {
    AnimationCurve curve;
    // AddKey returns the index the key has after sorting, or -1 when its time is taken. The key at
    // time 0 therefore also gets index 0 and pushes the key at time 1 up to index 1.
    EXPECT_EQ(curve.AddKey(1, 10), 0);
    EXPECT_EQ(curve.AddKey(0, 5), 0);
    EXPECT_EQ(curve.AddKey(1, 99), -1);
    EXPECT_EQ(curve.AddKey(2, 20), 2);
    ASSERT_EQ(curve.length(), 3);
    // Still 10 and not 99: a refused key leaves the existing one as it was.
    EXPECT_EQ(curve[1].value, 10);
    EXPECT_EQ(curve.MoveKey(0, Keyframe(2, 0)), -1);  // onto another key's time
    // The keys stand at 0, 1 and 2. Moving the first to time 3 carries it past the other two, so
    // it ends at index 2 and the key at time 1 becomes the first. Indices held across a MoveKey
    // may thus point at other keys.
    EXPECT_EQ(curve.MoveKey(0, Keyframe(3, 30)), 2);
    EXPECT_EQ(curve[0].time, 1);
    // Constructing from keys drops the duplicate the same way.
    AnimationCurve built({Keyframe(0, 1), Keyframe(0, 2)});
    ASSERT_EQ(built.length(), 1);
    // The first of two keys at one time wins.
    EXPECT_EQ(built[0].value, 1);
}

class ClipSampling : public AnimFixture {};

TEST_F(ClipSampling, PosesTheHierarchyByPathAndProperty) {
    auto* root = GameObject::Create("root");
    // The z of 7 is a value that no curve drives; it has to come through every sample unchanged.
    auto* a = anim_test::Child(root, "a", {0, 0, 7});
    auto* b = anim_test::Child(a, "b");
    auto clip = std::make_shared<AnimationClip>("pose");
    clip->SetCurve("a", "Transform", "localPosition.x", AnimationCurve::Linear(0, 0, 2, 2));
    // The m_LocalPosition spelling must reach the same property as localPosition; the expected y
    // of 3 comes from this curve alone.
    clip->SetCurve("a", "Transform", "m_LocalPosition.y", AnimationCurve::Constant(0, 2, 3));
    clip->SetCurve("a/b", "Transform", "localEulerAngles.x", AnimationCurve::Constant(0, 2, 0));
    // The three angle curves form one rotation. Yaw runs from 0 to 180 over 2 s, so the sample at
    // 1 s expects 90 degrees.
    clip->SetCurve("a/b", "Transform", "localEulerAngles.y", AnimationCurve::Linear(0, 0, 2, 180));
    clip->SetCurve("a/b", "Transform", "localEulerAngles.z", AnimationCurve::Constant(0, 2, 0));
    clip->SetCurve("", "Transform", "localScale.y", AnimationCurve::Constant(0, 2, 2));
    // The infinite out tangent holds 1 up to the second key, so b is active before 1 s and
    // inactive from exactly 1 s on.
    clip->SetCurve("a/b", "GameObject", "m_IsActive", AnimationCurve({Keyframe(0, 1, 0, kInf), Keyframe(1, 0)}));
    // No object has this path. Sampling must pass over the curve and still apply the others.
    clip->SetCurve("missing/path", "Transform", "localPosition.x", AnimationCurve::Constant(0, 2, 100));
    // The length is the time of the last key among the curves, here 2 s.
    EXPECT_FLOAT_EQ(clip->length(), 2.f);

    struct Case {
        float time;
        Vector3 aPosition;
        float bYaw;
        bool bActive;
    };
    // The sample at 5 s lies past the end and expects the pose of 2 s, since the clip does not
    // loop.
    const Case cases[] = {{0.f, {0, 3, 7}, 0, true}, {1.f, {1, 3, 7}, 90, false}, {5.f, {2, 3, 7}, 180, false}};
    for (const auto& c : cases) {
        clip->SampleAnimation(root, c.time);
        anim_test::ExpectNear(a->transform()->localPosition(), c.aPosition);  // z kept: the clip has no z curve
        // By the last row b is already inactive from the row before, yet its yaw must still reach
        // 180: sampling also writes to inactive objects.
        anim_test::ExpectSameRotation(b->transform()->localRotation(), Quaternion::Euler(0, c.bYaw, 0));
        anim_test::ExpectNear(root->transform()->localScale(), {1, 2, 1});
        EXPECT_EQ(b->activeSelf(), c.bActive) << c.time;
    }
}

TEST_F(ClipSampling, UsesARawQuaternionAsGiven) {
    auto* root = GameObject::Create("root");
    auto clip = std::make_shared<AnimationClip>("raw");
    const float q[4] = {0, 0, 0, 2};  // not unit length on purpose
    const char* names[4] = {"localRotation.x", "localRotation.y", "localRotation.z", "localRotation.w"};
    for (int i = 0; i < 4; ++i) clip->SetCurve("", "Transform", names[i], AnimationCurve::Constant(0, 1, q[i]));
    clip->SampleAnimation(root, 0.5f);
    // Compared exactly, so a sampler that normalized the rotation to w = 1 would fail here.
    EXPECT_EQ(root->transform()->localRotation(), Quaternion(0, 0, 0, 2));
}

TEST_F(ClipSampling, LoopingClipWrapsTimeAndEditsBumpTheVersion) {
    auto* root = GameObject::Create("root");
    auto clip = anim_test::LinearClip("loop", "", "localPosition.x", 0, 1);
    clip->setWrapMode(WrapMode::Loop);
    // The ramp repeats after 1 s, so 2.25 s drops two whole passes and leaves 0.25.
    clip->SampleAnimation(root, 2.25f);
    EXPECT_NEAR(root->transform()->localPosition().x, 0.25f, 1e-5f);
    auto before = clip->version();
    clip->SetCurve("", "Transform", "localPosition.x", AnimationCurve());  // no keys: removed
    EXPECT_TRUE(clip->empty());
    // Only a difference is required, not a step of one, so a holder of the clip can detect an edit
    // by comparing versions.
    EXPECT_NE(clip->version(), before);
}

TEST(AnimationClipEvents, StayInTimeOrder) {
    AnimationClip clip("c");
    clip.AddEvent({0.5f, "b", "", 0, 0});
    // Added second but earlier in time, so it must be inserted in front of the first event, not
    // appended.
    clip.AddEvent({0.1f, "a", "", 0, 0});
    clip.AddEvent({0.5f, "c", "", 0, 0});
    ASSERT_EQ(clip.events().size(), 3u);
    EXPECT_EQ(clip.events()[0].functionName, "a");
    EXPECT_EQ(clip.events()[1].functionName, "b");  // equal times keep their insertion order
    EXPECT_EQ(clip.events()[2].functionName, "c");
    clip.ClearEvents();
    EXPECT_TRUE(clip.events().empty());
}

}  // namespace
