// The landmark path from landmarks on: a generic 3D face (68 points, in
// millimetres) posed, projected through the estimator's pinhole camera and
// read back. Head angles come back within 2 degrees; eye and mouth openings
// give their blink and jaw weights, on the right side; mirrored landmarks
// flip yaw and roll and swap the sides; calibration and gains move the
// weights as they should.

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "estimate.h"
#include "landmark_analysis.h"
#include "landmark_weights.h"
#include "pelmora.h"

namespace {

using pelmora::Baseline;
using pelmora::Gains;
using pelmora::LandmarkGeometry;
using pelmora::Landmarks;

constexpr double kPi = 3.14159265358979323846;
constexpr int kPitch = 0, kYaw = 1, kRoll = 2;
constexpr int W(int blendshape) { return 3 + blendshape; }
constexpr int kBlinkLeft = W(pelmora::eyeBlinkLeft), kBlinkRight = W(pelmora::eyeBlinkRight);
constexpr int kJaw = W(pelmora::jawOpen);
constexpr int kMouthLeft = W(pelmora::mouthLeft), kMouthRight = W(pelmora::mouthRight);
constexpr int kLeftPupilH = 56, kRightPupilH = 58;

struct P3 {
    double x, y, z;
};

// What the face does besides turning: half the lid gap of each eye (as
// seen: [0] picture-left, [1] picture-right), the inner lips' gap and the
// mouth's sideways shift, in millimetres.
struct Expression {
    double lid[2] = {4, 4};
    double lipGap = 0;
    double mouthShift = 0;
};

// A generic adult face, camera axes (x to the picture's right, y down, z
// away from the camera), nose tip at the origin; the six points the head fit
// uses sit where the estimator's own model has them. An open eye's aspect
// ratio is about 0.28 and a closed mouth's inner gap 0, as the neutral face.
std::array<P3, 68> Face(const Expression& e) {
    std::array<P3, 68> f{};
    // Jaw line from the picture-left ear to the chin (8), then mirrored.
    const P3 jaw[9] = {{-70, -30, 75}, {-69, -15, 72}, {-67, 0, 68}, {-63, 15, 62}, {-57, 30, 55},
                       {-48, 42, 45},  {-36, 52, 32},  {-19, 60, 20}, {0, 63.6, 12.5}};
    for (int i = 0; i < 9; ++i) {
        f[i] = jaw[i];
        f[16 - i] = {-jaw[i].x, jaw[i].y, jaw[i].z};
    }
    // Brows, picture-left outer to inner (17..21), mirrored (22..26).
    const P3 brow[5] = {{-52, -50, 33}, {-44, -55, 26}, {-34, -57, 22}, {-24, -56, 20}, {-14, -53, 19}};
    for (int i = 0; i < 5; ++i) {
        f[17 + i] = brow[i];
        f[26 - i] = {-brow[i].x, brow[i].y, brow[i].z};
    }
    // Nose bridge (27..30) and nostrils (31..35).
    f[27] = {0, -33, 18}, f[28] = {0, -22, 12}, f[29] = {0, -11, 6}, f[30] = {0, 0, 0};
    f[31] = {-14, 8, 12}, f[32] = {-7, 10, 8}, f[33] = {0, 11, 6}, f[34] = {7, 10, 8}, f[35] = {14, 8, 12};
    // Eyes: 36 outer corner, 37 and 38 upper lid, 39 inner corner, 40 and 41
    // lower lid; 42..47 the mirror image from the inner corner.
    const double left = e.lid[0], right = e.lid[1];
    f[36] = {-43.3, -32.7, 26}, f[37] = {-35, -32.7 - left, 23}, f[38] = {-23, -32.7 - left, 22};
    f[39] = {-15, -32.7, 24}, f[40] = {-23, -32.7 + left, 22}, f[41] = {-35, -32.7 + left, 23};
    f[42] = {15, -32.7, 24}, f[43] = {23, -32.7 - right, 22}, f[44] = {35, -32.7 - right, 23};
    f[45] = {43.3, -32.7, 26}, f[46] = {35, -32.7 + right, 23}, f[47] = {23, -32.7 + right, 22};
    // Outer lips from the picture-left corner over the top (48..54) and back
    // under (55..59); inner lips from the left inner corner (60..67). The
    // lower lip drops with the gap.
    const double g = e.lipGap, s = e.mouthShift;
    f[48] = {-28.9, 28.9, 24.1}, f[49] = {-19, 25, 16}, f[50] = {-8, 24, 12}, f[51] = {0, 24, 11};
    f[52] = {8, 24, 12}, f[53] = {19, 25, 16}, f[54] = {28.9, 28.9, 24.1};
    f[55] = {19, 32.5 + g, 17}, f[56] = {8, 33.5 + g, 13}, f[57] = {0, 33.8 + g, 12};
    f[58] = {-8, 33.5 + g, 13}, f[59] = {-19, 32.5 + g, 17};
    f[60] = {-24, 28.9, 20}, f[61] = {-10, 28.9, 13}, f[62] = {0, 28.9, 12}, f[63] = {10, 28.9, 13};
    f[64] = {24, 28.9, 20}, f[65] = {10, 28.9 + g, 13}, f[66] = {0, 28.9 + g, 12}, f[67] = {-10, 28.9 + g, 13};
    for (int i = 48; i < 68; ++i) f[i].x += s;
    return f;
}

struct Pose {
    double pitch = 0, yaw = 0, roll = 0;  // degrees, as the estimator reports them
};

// Yaw about the vertical, then pitch, then roll about the face's forward
// axis; signs as the estimator's: yaw towards the picture's right, pitch up,
// roll counter-clockwise as seen.
P3 Turn(const Pose& pose, P3 p) {
    const double a = -pose.yaw * kPi / 180, b = -pose.pitch * kPi / 180, c = -pose.roll * kPi / 180;
    P3 q{std::cos(c) * p.x - std::sin(c) * p.y, std::sin(c) * p.x + std::cos(c) * p.y, p.z};
    q = {q.x, std::cos(b) * q.y - std::sin(b) * q.z, std::sin(b) * q.y + std::cos(b) * q.z};
    return {std::cos(a) * q.x + std::sin(a) * q.z, q.y, -std::sin(a) * q.x + std::cos(a) * q.z};
}

// The posed face `distance` mm in front of a camera whose focal length is
// the picture's width, shifted by (dx, dy) mm, with a small fixed jitter of
// at most `jitter` pixels as a predictor's placement would have.
Landmarks Project(const std::array<P3, 68>& face, const Pose& pose, int w, int h, double distance = 600,
                  double dx = 0, double dy = 0, double jitter = 0.3) {
    Landmarks out;
    for (int i = 0; i < 68; ++i) {
        const P3 q = Turn(pose, face[i]);
        const double z = q.z + distance;
        const double jx = jitter * std::sin(i * 12.9898), jy = jitter * std::cos(i * 78.233);
        out[i] = {w * (q.x + dx) / z + w / 2.0 + jx, w * (q.y + dy) / z + h / 2.0 + jy};
    }
    return out;
}

// The predictor's index of each point's mirror image.
int MirrorIndex(int i) {
    if (i <= 16) return 16 - i;
    if (i <= 26) return 43 - i;
    if (i <= 30) return i;
    if (i <= 35) return 66 - i;
    static const int eyes[12] = {45, 44, 43, 42, 47, 46, 39, 38, 37, 36, 41, 40};
    if (i <= 47) return eyes[i - 36];
    if (i <= 54) return 102 - i;
    if (i <= 59) return 114 - i;
    if (i <= 64) return 124 - i;
    return 132 - i;
}

// The landmarks of the picture mirrored left to right.
Landmarks Mirror(const Landmarks& in, int w) {
    Landmarks out;
    for (int i = 0; i < 68; ++i) out[MirrorIndex(i)] = {w - in[i].x, in[i].y};
    return out;
}

std::vector<float> Estimate(const LandmarkGeometry& g, const Baseline& b = {}, const Gains& gain = {}) {
    std::vector<float> out(PELMORA_ESTIMATE_SIZE);
    pelmora::EstimateLandmarks(b, gain, g, false, out.data());
    return out;
}

LandmarkGeometry Measure(const Landmarks& l, int w, int h, const std::uint8_t* gray = nullptr) {
    auto g = pelmora::MeasureLandmarks(l, w, h, gray);
    EXPECT_TRUE(g.has_value());
    return g.value_or(LandmarkGeometry{});
}

TEST(LandmarkFixture, ProjectedPosesComeBackWithinTwoDegrees) {
    struct Case {
        Pose pose;
        int w, h;
        double distance, dx, dy;
    };
    const std::vector<Case> cases{
        {{0, 0, 0}, 640, 480, 600, 0, 0},
        {{12, 0, 0}, 640, 480, 600, 0, 0},
        {{-18, 0, 0}, 640, 480, 600, 0, 0},
        {{0, 25, 0}, 640, 480, 600, 0, 0},
        {{0, -35, 0}, 480, 640, 500, 0, 0},
        {{0, 0, 15}, 640, 480, 600, 0, 0},
        {{0, 0, -25}, 480, 640, 600, 0, 0},
        // Turns on more than one axis, off the optical axis, other shapes.
        {{10, 30, 20}, 640, 480, 600, 0, 0},
        {{-12, -25, 10}, 1280, 720, 900, 120, -60},
        {{15, -20, -20}, 480, 640, 450, -40, 80},
        {{-20, 35, -15}, 640, 360, 700, 60, 30},
        {{8, 10, 30}, 720, 1280, 550, 0, -100},
    };
    const Expression neutral;
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "pitch " << c.pose.pitch << " yaw " << c.pose.yaw << " roll "
                                        << c.pose.roll << " in " << c.w << "x" << c.h);
        const auto g = Measure(Project(Face(neutral), c.pose, c.w, c.h, c.distance, c.dx, c.dy), c.w, c.h);
        EXPECT_NEAR(g.pitch, c.pose.pitch, 2);
        EXPECT_NEAR(g.yaw, c.pose.yaw, 2);
        EXPECT_NEAR(g.roll, c.pose.roll, 2);
        // The estimate reports the same angles against the built-in neutral face.
        const auto out = Estimate(g);
        EXPECT_FLOAT_EQ(out[kPitch], g.pitch);
        EXPECT_FLOAT_EQ(out[kYaw], g.yaw);
        EXPECT_FLOAT_EQ(out[kRoll], g.roll);
    }
}

TEST(LandmarkFixture, EyeAndMouthOpeningsGiveBlinkAndJawWeights) {
    struct Case {
        const char* name;
        Expression e;
        Pose pose;
        float blinkLeft[2], blinkRight[2], jaw[2];  // [low, high] of the subject's left, right eye, the jaw
    };
    // Picture-right is the subject's left.
    const std::vector<Case> cases{
        {"open, closed mouth", {{4, 4}, 0}, {}, {0, 3}, {0, 3}, {0, 1}},
        {"both half shut", {{2.2, 2.2}, 0}, {}, {55, 80}, {55, 80}, {0, 1}},
        {"both shut", {{0.3, 0.3}, 0}, {}, {95, 100}, {95, 100}, {0, 1}},
        {"subject's left eye shut", {{4, 0.3}, 0}, {}, {95, 100}, {0, 3}, {0, 1}},
        {"subject's right eye shut", {{0.3, 4}, 0}, {}, {0, 3}, {95, 100}, {0, 1}},
        {"mouth a little open", {{4, 4}, 0.2 * 48}, {}, {0, 3}, {0, 3}, {18, 32}},
        {"mouth half open", {{4, 4}, 0.35 * 48}, {}, {0, 3}, {0, 3}, {42, 58}},
        {"mouth wide open", {{4, 4}, 0.8 * 48}, {}, {0, 3}, {0, 3}, {99, 100}},
        // A turned head keeps open eyes open and shut ones shut.
        {"turned, open", {{4, 4}, 0}, {10, 25, -10}, {0, 10}, {0, 10}, {0, 1}},
        {"turned, shut, mouth open", {{0.3, 0.3}, 0.35 * 48}, {-10, -20, 10}, {90, 100}, {90, 100}, {35, 62}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto out = Estimate(Measure(Project(Face(c.e), c.pose, 640, 480), 640, 480));
        EXPECT_GE(out[kBlinkLeft], c.blinkLeft[0]);
        EXPECT_LE(out[kBlinkLeft], c.blinkLeft[1]);
        EXPECT_GE(out[kBlinkRight], c.blinkRight[0]);
        EXPECT_LE(out[kBlinkRight], c.blinkRight[1]);
        EXPECT_GE(out[kJaw], c.jaw[0]);
        EXPECT_LE(out[kJaw], c.jaw[1]);
    }
}

TEST(LandmarkFixture, MirroredLandmarksFlipYawAndRollAndSwapTheSides) {
    struct Case {
        Pose pose;
        Expression e;
        int w, h;
    };
    const std::vector<Case> cases{
        {{5, 20, 12}, {{4, 0.5}, 0.3 * 48, 4}, 640, 480},
        {{-10, -15, -8}, {{1.5, 4}, 0.1 * 48, -5}, 480, 640},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pose.yaw);
        const auto seen = Project(Face(c.e), c.pose, c.w, c.h);
        const auto a = Estimate(Measure(seen, c.w, c.h));
        const auto m = Estimate(Measure(Mirror(seen, c.w), c.w, c.h));
        EXPECT_NEAR(m[kPitch], a[kPitch], 0.5);
        EXPECT_NEAR(m[kYaw], -a[kYaw], 0.5);
        EXPECT_NEAR(m[kRoll], -a[kRoll], 0.5);
        EXPECT_GT(std::abs(a[kBlinkLeft] - a[kBlinkRight]), 20) << "the case must tell the eyes apart";
        EXPECT_NEAR(m[kBlinkLeft], a[kBlinkRight], 1);
        EXPECT_NEAR(m[kBlinkRight], a[kBlinkLeft], 1);
        EXPECT_NEAR(m[kJaw], a[kJaw], 1);
        EXPECT_GT(a[kMouthLeft] + a[kMouthRight], 10) << "the case must shift the mouth";
        EXPECT_NEAR(m[kMouthLeft], a[kMouthRight], 1);
        EXPECT_NEAR(m[kMouthRight], a[kMouthLeft], 1);
    }
}

TEST(LandmarkFixture, MouthTowardsThePicturesRightIsTheSubjectsLeft) {
    const auto out = Estimate(Measure(Project(Face({{4, 4}, 0, 6}), {}, 640, 480), 640, 480));
    EXPECT_GT(out[kMouthLeft], 30);
    EXPECT_EQ(out[kMouthRight], 0);
}

TEST(LandmarkFixture, CalibrationAndGainsMoveTheWeights) {
    const int w = 640, h = 480;
    auto measure = [&](const Expression& e, const Pose& pose = {}) { return Measure(Project(Face(e), pose, w, h), w, h); };
    // A subject whose open eyes are narrow and whose lips rest apart.
    const Expression rest{{2.8, 2.8}, 0.12 * 48};
    const auto restGeometry = measure(rest, {4, 12, -3});

    struct Case {
        const char* name;
        bool calibrated, pose;
        Gains gain;
        Expression e;
        float blink[2], jaw[2];  // the subject's left eye, the jaw
        bool poseZero;
    };
    const std::vector<Case> cases{
        {"uncalibrated: narrow eyes read half shut", false, false, {}, rest, {30, 55}, {8, 15}, false},
        {"calibrated: the rest face reads neutral", true, false, {}, rest, {0, 1}, {0, 1}, false},
        {"calibrated with the pose", true, true, {}, rest, {0, 1}, {0, 1}, true},
        {"calibrated: eyes half of rest", true, false, {}, {{1.4, 1.4}, 0.12 * 48}, {70, 85}, {0, 1}, false},
        {"calibrated: mouth opens from rest", true, false, {}, {{2.8, 2.8}, 0.42 * 48}, {0, 1}, {45, 55}, false},
        {"blink gain 1.5, mouth gain 0.5", true, false, {1, 1, 0.5f, 1.5f, 1}, {{1.4, 1.4}, 0.42 * 48}, {99, 100},
         {20, 30}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Baseline b = c.calibrated ? pelmora::LandmarkBaseline(restGeometry, c.pose, false) : Baseline{};
        const auto out = Estimate(measure(c.e, {4, 12, -3}), b, c.gain);
        EXPECT_GE(out[kBlinkLeft], c.blink[0]);
        EXPECT_LE(out[kBlinkLeft], c.blink[1]);
        EXPECT_GE(out[kJaw], c.jaw[0]);
        EXPECT_LE(out[kJaw], c.jaw[1]);
        if (c.poseZero) {
            EXPECT_NEAR(out[kYaw], 0, 0.5);
            EXPECT_NEAR(out[kPitch], 0, 0.5);
        } else {
            EXPECT_NEAR(out[kYaw], 12, 2);
            EXPECT_NEAR(out[kPitch], 4, 2);
        }
    }
}

// A dark pupil, larger than a third of the eye, drawn inside each projected
// eye and shifted along the picture's x axis, on a light grey picture.
TEST(LandmarkFixture, PupilsFollowTheDarkCentreOfEachEye) {
    const int w = 640, h = 480;
    for (double shift : {-6.0, 0.0, 6.0}) {
        SCOPED_TRACE(shift);
        const auto l = Project(Face({{5, 5}, 0}), {}, w, h, 600, 0, 0, 0);
        std::vector<std::uint8_t> gray(static_cast<std::size_t>(w) * h, 200);
        for (int first : {36, 42}) {
            double cx = 0, cy = 0;
            for (int i = first; i < first + 6; ++i) cx += l[i].x / 6, cy += l[i].y / 6;
            cx += shift;
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x)
                    if (std::hypot(x + 0.5 - cx, y + 0.5 - cy) < 5) gray[static_cast<std::size_t>(y) * w + x] = 20;
        }
        const auto out = Estimate(Measure(l, w, h, gray.data()));
        // The subject's left is positive: towards the picture's right.
        for (int channel : {kLeftPupilH, kRightPupilH}) {
            if (shift > 0) {
                EXPECT_GT(out[channel], 3) << channel;
            } else if (shift < 0) {
                EXPECT_LT(out[channel], -3) << channel;
            } else {
                EXPECT_NEAR(out[channel], 0, 3) << channel;
            }
        }
    }
    // Without the picture the pupils stay centred.
    const auto none = Estimate(Measure(Project(Face({}), {}, w, h), w, h));
    EXPECT_EQ(none[kLeftPupilH], 0);
    EXPECT_EQ(none[kRightPupilH], 0);
}

}  // namespace
