/*
 * Pins the numeric conventions of the math library against fixed values: angles in degrees, a
 * left-handed frame, and Euler rotations applied Z, then X, then Y. Table-driven tests build a
 * rotation, compare it through ExpectQuat or ExpectVec, and in one case read the angles back and
 * rebuild it. The remaining tests fix the edge behaviour of interpolation, rounding, colours, ray
 * casts and matrix inversion. The tests share no state, so their order does not matter.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "engine/core/math.h"

using namespace engine;

namespace {

// Compares rotations rather than raw components: a negative dot product means the signs are
// opposed, so actual is negated first. For example (0,0,0,1) against (0,0,0,-1) has a dot of -1
// and still passes.
void ExpectQuat(Quaternion expected, Quaternion actual, float tol = 1e-5f) {
    // q and -q are the same rotation.
    float sign = Quaternion::Dot(expected, actual) < 0 ? -1.f : 1.f;
    EXPECT_NEAR(expected.x, actual.x * sign, tol);
    EXPECT_NEAR(expected.y, actual.y * sign, tol);
    EXPECT_NEAR(expected.z, actual.z * sign, tol);
    EXPECT_NEAR(expected.w, actual.w * sign, tol);
}

void ExpectVec(Vector3 expected, Vector3 actual, float tol = 1e-4f) {
    EXPECT_NEAR(expected.x, actual.x, tol);
    EXPECT_NEAR(expected.y, actual.y, tol);
    EXPECT_NEAR(expected.z, actual.z, tol);
}

}  // namespace

// Components come from half angles: yaw 90 gives y = sin 45 = 0.707107, and pitch -30 gives x =
// sin(-15) = -0.258819. Only the rows with several nonzero angles would notice a changed
// multiplication order.
TEST(Math, EulerBuildsWorkedQuaternions) {
    struct Case {
        Vector3 euler;
        Quaternion expected;
    } cases[] = {
        {{0, 90, 0}, {0, 0.707107f, 0, 0.707107f}},
        {{90, 0, 0}, {0.707107f, 0, 0, 0.707107f}},
        {{0, 0, 90}, {0, 0, 0.707107f, 0.707107f}},
        {{30, 45, 60}, {0.391904f, 0.200562f, 0.360423f, 0.822363f}},
        {{10, 200, 350}, {0.100582f, -0.976008f, 0.070428f, 0.179810f}},
        {{-30, 0, 0}, {-0.258819f, 0, 0, 0.965926f}},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.euler.x << "," << c.euler.y << "," << c.euler.z);
        ExpectQuat(c.expected, Quaternion::Euler(c.euler));
    }
}

TEST(Math, LeftHandedAxesTurnTheWayTheStageExpects) {
    // Yaw 90 turns forward to the right; pitch 90 looks down; roll 90 turns right to up.
    ExpectVec(Vector3::right(), Quaternion::Euler(0, 90, 0) * Vector3::forward());
    ExpectVec(Vector3::down(), Quaternion::Euler(90, 0, 0) * Vector3::forward());
    ExpectVec(Vector3::up(), Quaternion::Euler(0, 0, 90) * Vector3::right());
    // Z is applied first, then X, then Y.
    Quaternion composed = Quaternion::AngleAxis(45, Vector3::up()) * Quaternion::AngleAxis(30, Vector3::right()) *
                          Quaternion::AngleAxis(60, Vector3::forward());
    ExpectQuat(composed, Quaternion::Euler(30, 45, 60));
}

TEST(Math, EulerReadBackIsInRangeAndRoundTrips) {
    struct Case {
        Vector3 written;
        Vector3 readBack;
    } cases[] = {
        {{30, 45, 60}, {30, 45, 60}},
        {{0, 0, 0}, {0, 0, 0}},
        {{-30, 0, 0}, {330, 0, 0}},
        {{0, 200, 0}, {0, 200, 0}},
        {{0, -90, 0}, {0, 270, 0}},
        {{360, 720, -360}, {0, 0, 0}},
        // Past 90 degrees of pitch the same rotation reads back the other way round.
        {{100, 0, 0}, {80, 180, 180}},
        // Gimbal lock: roll folds into yaw.
        {{90, 30, 20}, {90, 10, 0}},
    };
    // In the gimbal row, pitch 90 makes yaw and roll turn about one axis, so only their difference
    // counts: 30 - 20 = 10 goes to yaw and roll reads 0.
    for (auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.written.x << "," << c.written.y << "," << c.written.z);
        Vector3 e = Quaternion::Euler(c.written).eulerAngles();
        for (int i = 0; i < 3; ++i) {
            EXPECT_GE(e[i], 0.f);
            EXPECT_LT(e[i], 360.f);
        }
        ExpectVec(c.readBack, e, 2e-3f);
        // Whatever is read back builds the same rotation again.
        ExpectQuat(Quaternion::Euler(c.written), Quaternion::Euler(e), 1e-4f);
    }
}

TEST(Math, RawQuaternionsAreNotNormalised) {
    Quaternion q(0, 0, 0, 2);
    Quaternion copy = q;
    EXPECT_EQ(copy.w, 2.f);
    ExpectQuat(Quaternion::identity(), Quaternion::Inverse(Quaternion::Euler(10, 20, 30)) * Quaternion::Euler(10, 20, 30));
}

TEST(Math, SlerpTakesTheShorterArcAndClamps) {
    Quaternion a = Quaternion::Euler(0, 10, 0);
    Quaternion b = Quaternion::Euler(0, 350, 0);
    // The angles 10 and 350 are 20 degrees apart through 0, so halfway is 0; going the long way
    // round would give 180.
    ExpectQuat(Quaternion::Euler(0, 0, 0), Quaternion::Slerp(a, b, 0.5f));
    ExpectQuat(b, Quaternion::Slerp(a, b, 2.f));
    ExpectQuat(a, Quaternion::Slerp(a, b, -1.f));
}

TEST(Math, VectorSlerpTurnsAndScales) {
    // Direction and length are blended separately: halfway between +Z and +X is 45 degrees, and
    // halfway between lengths 1 and 2 is 1.5.
    ExpectVec({0.707107f * 1.5f, 0, 0.707107f * 1.5f}, Vector3::Slerp({0, 0, 1}, {2, 0, 0}, 0.5f));
    // Opposite vectors leave the turning plane undefined, so only the length and the absence of
    // NaN are checked, not the direction.
    Vector3 opposite = Vector3::Slerp({1, 0, 0}, {-1, 0, 0}, 0.5f);
    EXPECT_NEAR(opposite.magnitude(), 1.f, 1e-4f);
    EXPECT_FALSE(std::isnan(opposite.x));
    // A zero vector has no direction to turn from; the expected result equals a plain lerp.
    ExpectVec({0, 0, 0.5f}, Vector3::Slerp({0, 0, 0}, {0, 0, 1}, 0.5f));
}

TEST(Math, LerpClampsT) {
    EXPECT_FLOAT_EQ(Mathf::Lerp(0, 10, 1.5f), 10);
    EXPECT_FLOAT_EQ(Mathf::Lerp(0, 10, -1), 0);
    ExpectVec({1, 1, 1}, Vector3::Lerp({0, 0, 0}, {1, 1, 1}, 3));
}

TEST(Math, RoundHalfToEvenReportsOverflowAndNaN) {
    struct Case {
        double in;
        bool ok;
        int out;
    } cases[] = {
        {0.5, true, 0}, {1.5, true, 2}, {2.5, true, 2}, {-0.5, true, 0}, {-1.5, true, -2},
        {2147483647.0, true, 2147483647}, {2147483648.0, false, 0}, {-2147483649.0, false, 0},
        {std::numeric_limits<double>::quiet_NaN(), false, 0},
    };
    for (auto& c : cases) {
        int out = 0;
        // The range check is at the int limits: 2147483647 converts, one more is refused. After a
        // refusal the value of out is left unchecked.
        EXPECT_EQ(c.ok, Mathf::TryRoundToInt(c.in, out)) << c.in;
        if (c.ok) {
            EXPECT_EQ(c.out, out) << c.in;
        }
    }
}

TEST(Math, ColourEqualityAndHsv) {
    EXPECT_TRUE(Color(0.5f, 0.5f, 0.5f, 1) == Color(0.5f, 0.5f, 0.500001f, 1));
    EXPECT_FALSE(Color(0.5f, 0.5f, 0.5f, 1) == Color(0.5f, 0.5f, 0.51f, 1));
    float h, s, v;
    Color::RGBToHSV({1, 0, 0, 1}, h, s, v);
    EXPECT_FLOAT_EQ(h, 0);
    EXPECT_FLOAT_EQ(s, 1);
    EXPECT_FLOAT_EQ(v, 1);
    // Hue runs from 0 to 1 rather than in degrees, so 2/3 is 240 degrees, pure blue.
    Color back = Color::HSVToRGB(2.f / 3.f, 1, 1);
    EXPECT_TRUE(back == Color(0, 0, 1, 1));
    // No clamping: values above 1 pass through.
    Color::RGBToHSV({2, 2, 2, 1}, h, s, v);
    EXPECT_FLOAT_EQ(v, 2);
}

TEST(Math, RayHitsPlaneOrReportsMiss) {
    Plane ground(Vector3::up(), Vector3::zero());
    float enter = 0;
    EXPECT_TRUE(ground.Raycast({{0, 5, 0}, {0, -1, 0}}, enter));
    EXPECT_FLOAT_EQ(enter, 5);
    // A ray parallel to the plane and one pointing away from it both count as misses.
    EXPECT_FALSE(ground.Raycast({{0, 5, 0}, {1, 0, 0}}, enter));
    EXPECT_FALSE(ground.Raycast({{0, 5, 0}, {0, 1, 0}}, enter));
}

TEST(Math, MatrixInverseUndoesTrs) {
    Matrix4x4 m = Matrix4x4::TRS({1, 2, 3}, Quaternion::Euler(10, 20, 30), {2, 3, 4});
    ExpectVec({5, 6, 7}, m.inverse().MultiplyPoint(m.MultiplyPoint({5, 6, 7})));
}
