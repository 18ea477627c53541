// The landmark path's frame reader on the real portrait: a face found once
// is followed from its last landmarks, and what it reads stays what a fresh
// look at the same frame reads; a face that leaves, jumps or turns with the
// camera is looked for afresh, never followed onto nothing. Also the grey
// conversion every look starts from, against the skin-patch path's upright
// picture.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "face_analysis.h"
#include "landmark_analysis.h"
#include "landmark_tracker.h"
#include "tests/estimator/portrait_frames.h"

namespace stage_test {
namespace {

using pelmora::LandmarkGeometry;
using pelmora::LandmarkModel;
using pelmora::LandmarkSource;
using pelmora::LandmarkTracker;

const char* Name(LandmarkSource s) {
    switch (s) {
        case LandmarkSource::None: return "none";
        case LandmarkSource::Followed: return "followed";
        case LandmarkSource::DetectedNear: return "detected near";
        case LandmarkSource::DetectedWhole: return "detected in the whole frame";
    }
    return "?";
}

// How far one frame's reading may stray from a fresh look at it: the
// detector's box moves in steps of its 8-pixel cells and scales, so fresh
// looks at neighbouring frames of a drifting head already differ by up to
// about 4 degrees and 0.05 of an eye's opening; a followed box moves with
// the face and lands between them.
constexpr double kFrameAngle = 3.5, kFrameMeasure = 0.07;
// Over a clip the two agree closely: a followed face has no lean of its own.
constexpr double kClipAngle = 1.0, kClipMeasure = 0.02;

// Angles in degrees; the eye, mouth and brow measures in eye-corner spans.
void ExpectClose(const LandmarkGeometry& a, const LandmarkGeometry& b, double angle, double measure) {
    EXPECT_NEAR(a.pitch, b.pitch, angle);
    EXPECT_NEAR(a.yaw, b.yaw, angle);
    EXPECT_NEAR(a.roll, b.roll, angle);
    for (int s = 0; s < 2; ++s) {
        EXPECT_NEAR(a.eyeAspect[s], b.eyeAspect[s], measure) << "eye " << s;
        EXPECT_NEAR(a.browGap[s], b.browGap[s], measure) << "brow " << s;
    }
    EXPECT_NEAR(a.mouthOpen, b.mouthOpen, measure);
    EXPECT_NEAR(a.mouthLift, b.mouthLift, measure);
    EXPECT_NEAR(a.mouthShift, b.mouthShift, measure);
}

class TrackerTest : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override {
        portrait_ = Portrait();
        if (!portrait_) GTEST_SKIP() << STAGE_ASTRONAUT_PNG << " missing: run scripts/setup";
        model_ = LandmarkModel::Load(STAGE_SHAPE_PREDICTOR);
        ASSERT_TRUE(model_);
        tracker_ = std::make_unique<LandmarkTracker>(model_);
    }
    // Whether the periodic look runs beside the caller.
    bool background() const { return GetParam(); }
    std::optional<LandmarkGeometry> Read(const engine::CameraFrame& f, int flip = 0, int rotate = 0) {
        return tracker_->Read(f.rgba.data(), f.width, f.height, flip, rotate, 1, true, background());
    }
    // What a fresh look at the frame reads.
    std::optional<LandmarkGeometry> Cold(const engine::CameraFrame& f, int flip = 0, int rotate = 0) {
        LandmarkTracker fresh(model_);
        return fresh.Read(f.rgba.data(), f.width, f.height, flip, rotate, 1, false, false);
    }
    LandmarkSource source() const { return tracker_->lastSource(); }

    const engine::CameraFrame* portrait_ = nullptr;
    std::shared_ptr<LandmarkModel> model_;
    std::unique_ptr<LandmarkTracker> tracker_;
};

TEST_P(TrackerTest, AStillFaceIsFollowedAndReadsExactlyAsFound) {
    const auto first = Read(*portrait_);
    ASSERT_TRUE(first);
    EXPECT_EQ(source(), LandmarkSource::DetectedWhole);
    for (int k = 0; k < 4; ++k) {
        const auto again = Read(*portrait_);
        ASSERT_TRUE(again) << k;
        EXPECT_EQ(source(), LandmarkSource::Followed) << k;
        ExpectClose(*again, *first, 0, 0);
        EXPECT_EQ(again->boxX, first->boxX);
        EXPECT_EQ(again->boxW, first->boxW);
    }
}

// A head drifting a pixel or two and turning a little each frame, as before
// a camera: most frames are followed, and each reads what a fresh look at
// it reads, within a predictor's jitter.
TEST_P(TrackerTest, SlightMovesAreFollowedAndReadLikeFreshLooks) {
    int followed = 0;
    const int frames = 16;
    // Summed differences from the fresh looks: pitch, yaw, roll, then the
    // eyes' openings and the mouth's.
    double sum[6] = {};
    for (int k = 0; k < frames; ++k) {
        SCOPED_TRACE(k);
        const engine::CameraFrame f = Turn(*portrait_, 0.4 * k - 3, false, 1.5 * k - 12, 0.7 * k - 5);
        const auto cold = Cold(f);
        ASSERT_TRUE(cold);
        const auto seen = Read(f);
        ASSERT_TRUE(seen) << Name(source());
        followed += source() == LandmarkSource::Followed;
        ExpectClose(*seen, *cold, kFrameAngle, kFrameMeasure);
        EXPECT_NEAR(seen->boxX + seen->boxW / 2, cold->boxX + cold->boxW / 2, cold->boxW * 0.15f);
        const double d[6] = {seen->pitch - cold->pitch, seen->yaw - cold->yaw, seen->roll - cold->roll,
                             seen->eyeAspect[0] - cold->eyeAspect[0], seen->eyeAspect[1] - cold->eyeAspect[1],
                             seen->mouthOpen - cold->mouthOpen};
        for (int i = 0; i < 6; ++i) sum[i] += d[i];
    }
    for (int i = 0; i < 6; ++i) EXPECT_NEAR(sum[i] / frames, 0, i < 3 ? kClipAngle : kClipMeasure) << "measure " << i;
    // The first frame is found in the whole frame; every eighth one is looked
    // for near the face (on the caller's thread unless beside it).
    EXPECT_GE(followed, frames - 4);
}

// A cut in the clip: the next frame shows the face elsewhere, mirrored,
// turned, or not at all. It reads what a fresh look reads.
TEST_P(TrackerTest, ACutReadsAsAFreshLook) {
    const engine::CameraFrame& p = *portrait_;
    const auto found = Cold(p);
    ASSERT_TRUE(found);
    const int bx = static_cast<int>(found->boxX), by = static_cast<int>(found->boxY);
    const int bw = static_cast<int>(found->boxW), bh = static_cast<int>(found->boxH);
    engine::CameraFrame grey = p;
    std::fill(grey.rgba.begin(), grey.rgba.end(), std::uint8_t{128});
    struct Case {
        const char* what;
        engine::CameraFrame frame;
        int face;  // 1 a face, 0 none, -1 as a fresh look finds
    };
    const Case cases[] = {
        {"the face jumps left and down", Turn(p, 0, false, -140, 60), 1},
        {"mirrored", Turn(p, 0, true), 1},
        {"turned 20 degrees", Turn(p, 20), 1},
        {"turned -20 degrees and moved", Turn(p, -20, false, 30, 20), 1},
        {"plain grey", grey, 0},
        // The detector can take a fold of the suit below for a face.
        {"the face painted out", PaintGrey(p, bx - bw / 3, by - bh / 3, bw * 5 / 3, bh * 5 / 3), -1},
        {"upside down", QuarterTurns(p, 2), 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        tracker_ = std::make_unique<LandmarkTracker>(model_);
        for (int k = 0; k < 3; ++k) ASSERT_TRUE(Read(Turn(p, 0, false, k, 0)));
        const auto cold = Cold(c.frame);
        if (c.face >= 0) {
            ASSERT_EQ(static_cast<bool>(cold), c.face == 1);
        }
        const auto seen = Read(c.frame);
        ASSERT_EQ(static_cast<bool>(seen), static_cast<bool>(cold)) << Name(source());
        if (!cold) {
            EXPECT_EQ(source(), LandmarkSource::None);
            continue;
        }
        ExpectClose(*seen, *cold, kFrameAngle, kFrameMeasure);
        EXPECT_NEAR(seen->boxX, cold->boxX, cold->boxW * 0.15f);
        EXPECT_NEAR(seen->boxY, cold->boxY, cold->boxH * 0.15f);
    }
}

// The face slides out of the picture to the right, a tenth of it a frame:
// while it is answered the box stays on it, and once it has gone no face is
// read.
TEST_P(TrackerTest, AFaceLeavingThePictureIsNotFollowedOntoNothing) {
    const engine::CameraFrame& p = *portrait_;
    const auto found = Read(p);
    ASSERT_TRUE(found);
    const float centre = found->boxX + found->boxW / 2;
    bool lost = false;
    for (int dx = 24; found->boxX + dx < p.width + 24; dx += 24) {
        SCOPED_TRACE(dx);
        const auto seen = Read(Turn(p, 0, false, dx, 0));
        if (!seen) {
            lost = true;
            EXPECT_EQ(source(), LandmarkSource::None);
            continue;
        }
        EXPECT_FALSE(lost) << "a face found again after it left";
        EXPECT_NEAR(seen->boxX + seen->boxW / 2, centre + dx, found->boxW * 0.25f) << Name(source());
        EXPECT_LT(found->boxX + dx, p.width) << "the face is out of the picture";
    }
    EXPECT_TRUE(lost);
}

// The phone turns mid-clip: the same picture now arrives a quarter turned
// with the codes that undo it. It is looked for afresh and then followed.
TEST_P(TrackerTest, AnOrientationChangeLooksAfresh) {
    const engine::CameraFrame& p = *portrait_;
    for (int k = 0; k < 3; ++k) ASSERT_TRUE(Read(Turn(p, 0, false, k, 0)));
    const engine::CameraFrame sideways = QuarterTurns(Turn(p, 0, false, 2, 0), 1);
    const auto cold = Cold(sideways, 0, 3);
    ASSERT_TRUE(cold);
    const auto seen = Read(sideways, 0, 3);
    ASSERT_TRUE(seen);
    EXPECT_EQ(source(), LandmarkSource::DetectedWhole);
    ExpectClose(*seen, *cold, 0, 0);
    ASSERT_TRUE(Read(sideways, 0, 3));
    EXPECT_EQ(source(), LandmarkSource::Followed);
}

// A look that is not allowed to follow scans the whole frame even with a
// face followed (calibration takes its frame this way).
TEST_P(TrackerTest, AFreshLookIgnoresTheFollowedFace) {
    const engine::CameraFrame& p = *portrait_;
    ASSERT_TRUE(Read(p));
    const engine::CameraFrame moved = Turn(p, 3, false, 4, 2);
    const auto fresh = tracker_->Read(moved.rgba.data(), moved.width, moved.height, 0, 0, 1, false, background());
    ASSERT_TRUE(fresh);
    EXPECT_EQ(source(), LandmarkSource::DetectedWhole);
    ExpectClose(*fresh, *Cold(moved), 0, 0);
}

INSTANTIATE_TEST_SUITE_P(Threads, TrackerTest, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "LookBeside" : "OneThread"; });

// The grey upright picture, in one pass, against the skin-patch path's
// upright RGBA picture turned grey: every flip and rotate code, sampling
// steps, odd and non-square sizes, and a part of the picture only.
TEST(UprightGrey, MatchesTheUprightPictureForEveryCode) {
    struct Size {
        int w, h;
    };
    for (Size size : {Size{7, 5}, Size{6, 9}, Size{10, 3}}) {
        std::vector<std::uint8_t> frame(static_cast<std::size_t>(size.w) * size.h * 4);
        for (std::size_t i = 0; i < frame.size(); ++i) frame[i] = static_cast<std::uint8_t>((i * 37 + i / 7) % 251);
        for (int step : {1, 2, 3})
            for (int flip = 0; flip < 4; ++flip)
                for (int rotate = 0; rotate < 4; ++rotate) {
                    SCOPED_TRACE(testing::Message() << size.w << "x" << size.h << " step " << step << " codes "
                                                    << flip << "," << rotate);
                    const pelmora::Picture up = pelmora::Upright(frame.data(), size.w, size.h, flip, rotate, step);
                    int w = 0, h = 0;
                    pelmora::UprightSize(size.w, size.h, rotate, step, w, h);
                    ASSERT_EQ(w, up.width);
                    ASSERT_EQ(h, up.height);
                    const long stride = w + 3;  // rows wider than the picture
                    std::vector<std::uint8_t> whole(static_cast<std::size_t>(stride) * h, 0xEE);
                    pelmora::UprightGrey(frame.data(), size.w, size.h, flip, rotate, step, whole.data(), stride, 0, 0,
                                         w, h);
                    // A part reaching past the picture's edge.
                    std::vector<std::uint8_t> part(whole.size(), 0xEE);
                    const int x0 = 1, y0 = 1, x1 = w + 4, y1 = h - 1;
                    pelmora::UprightGrey(frame.data(), size.w, size.h, flip, rotate, step, part.data(), stride, x0, y0,
                                         x1, y1);
                    for (int y = 0; y < h; ++y)
                        for (int x = 0; x < stride; ++x) {
                            const std::uint8_t got = whole[static_cast<std::size_t>(y) * stride + x];
                            const std::uint8_t gotPart = part[static_cast<std::size_t>(y) * stride + x];
                            if (x >= w) {
                                ASSERT_EQ(got, 0xEE) << "written past the row at " << x << "," << y;
                                ASSERT_EQ(gotPart, 0xEE) << "written past the row at " << x << "," << y;
                                continue;
                            }
                            const std::uint8_t* q = &up.rgba[(static_cast<std::size_t>(y) * w + x) * 4];
                            const auto want = static_cast<std::uint8_t>((299 * q[0] + 587 * q[1] + 114 * q[2]) / 1000);
                            ASSERT_EQ(got, want) << x << "," << y;
                            const bool inPart = x >= x0 && y >= y0 && y < y1;
                            ASSERT_EQ(gotPart, inPart ? want : 0xEE) << "part at " << x << "," << y;
                        }
                }
    }
}

}  // namespace
}  // namespace stage_test
