// The estimator's landmark path on a real portrait, read through the image
// sequence source as a camera would deliver it.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "animation/face_capture/pelmora_tables.h"
#include "tests/estimator/portrait_frames.h"

namespace stage_test {
namespace {

using ZEKA::PelmoraEntries;

// Indices into the 59-float estimate. Tests assert on these few positions and on the return code,
// and the pupil angles lie after the blendshape weights.
constexpr int kPitch = 0, kYaw = 1, kRoll = 2;
// The three head angles come first, so a blendshape index is offset by 3: kJawOpen, 17, is read at
// raw[20].
constexpr int W(int blendshape) { return 3 + blendshape; }
constexpr int kBlinkLeft = 0, kBlinkRight = 7, kJawOpen = 17;
constexpr int kLeftPupilH = 56, kRightPupilH = 58;
// Expected as the return value when no face is found. A successful call returns 0.
constexpr int kNoFace = 0x201;

// Each test gets its own model folder and one single-threaded context, ctx_. Further contexts come
// from Context() on the same folder, which therefore has to exist before the first call. contexts_
// owns them all, ctx_ included, so a test never deletes one itself.
class PhotoEstimatorTest : public ::testing::Test {
protected:
    void SetUp() override {
        portrait_ = Portrait();
        // The skip leaves SetUp here, with e_ still null and no folder, and gtest still runs
        // TearDown afterwards.
        if (!portrait_) GTEST_SKIP() << STAGE_ASTRONAUT_PNG << " missing: run scripts/setup";
        ZEKA::PelmoraLibrary::Reset();
        // The path is set before entries() is first called, so that the table is taken from this
        // library; bound() then confirms it.
        ZEKA::PelmoraLibrary::path() = STAGE_PELMORA_LIBRARY;
        e_ = &ZEKA::Pelmora_MNN::entries();
        ASSERT_TRUE(e_->bound());
        folder_ = std::make_unique<PredictorFolder>("photo-estimator");
        ctx_ = Context(false);
        ASSERT_TRUE(ctx_);
    }
    void TearDown() override {
        // After a skipped SetUp there is nothing to undo, and portrait_ is the sign of that.
        if (!portrait_) return;
        // Deleting goes through the library's own table, so it has to come before the Reset.
        for (void* c : contexts_) e_->deleteExpressionEstimator(c);
        ZEKA::PelmoraLibrary::Reset();
    }
    // A context on the shape predictor, deleted with the test.
    void* Context(bool multiThread) {
        void* c = e_->createExpressionEstimator();
        // A context that fails to initialise is deleted here and never listed, so contexts_ holds
        // only initialised ones and TearDown deletes each of them once.
        if (e_->initExpressionEstimator(c, 1, folder_->path().c_str(), multiThread, 1) != 0) {
            e_->deleteExpressionEstimator(c);
            return nullptr;
        }
        contexts_.push_back(c);
        return c;
    }
    int Estimate(const engine::CameraFrame& f, std::vector<float>& raw, int flip = 0, int rotate = 0) {
        return EstimateOn(ctx_, f, raw, flip, rotate);
    }
    int EstimateOn(void* c, const engine::CameraFrame& f, std::vector<float>& raw, int flip = 0, int rotate = 0) {
        // -999 lies far outside what the tests accept as an angle, so a position the estimator
        // left unwritten shows up in the absolute and near comparisons.
        raw.assign(59, -999.f);
        return e_->getExpressionFromByte(c, f.rgba.data(), f.width, f.height, 640, raw.data(), 0, 2, flip, rotate, 1);
    }
    const engine::CameraFrame* portrait_ = nullptr;
    const PelmoraEntries* e_ = nullptr;
    void* ctx_ = nullptr;
    std::vector<void*> contexts_;
    std::unique_ptr<PredictorFolder> folder_;
};

// The limits are loose on purpose of the portrait: they show a plausible frontal pose and low
// blink and jaw weights, not exact values.
TEST_F(PhotoEstimatorTest, OneFrontalFaceWithOpenEyes) {
    std::vector<float> raw, box(4, -1.f);
    raw.assign(59, -999.f);
    ASSERT_EQ(e_->getExpressionBboxFromByte(ctx_, portrait_->rgba.data(), portrait_->width, portrait_->height, 640,
                                            raw.data(), box.data(), 0, 2, 0, 0, 1),
              0);
    // The generic face's nose sits deeper than this subject's: pitch reads
    // low until calibrated.
    EXPECT_LT(std::abs(raw[kPitch]), 30.f);
    EXPECT_LT(std::abs(raw[kYaw]), 15.f);
    EXPECT_LT(std::abs(raw[kRoll]), 10.f);
    EXPECT_LT(raw[W(kBlinkLeft)], 30.f);
    EXPECT_LT(raw[W(kBlinkRight)], 30.f);
    EXPECT_LT(raw[W(kJawOpen)], 50.f);
    // The face sits in the upper middle of the portrait.
    EXPECT_GT(box[2], 60.f);
    EXPECT_LT(box[2], portrait_->width / 2.f);
    EXPECT_GT(box[0], 0.f);
    // box[0] is the left edge and box[2] the width, so their sum is the right edge, which has to
    // stay inside the picture.
    EXPECT_LT(box[0] + box[2], static_cast<float>(portrait_->width));
    for (float v : raw) EXPECT_TRUE(std::isfinite(v));
}

// Roll is compared with the level portrait's own reading, so the subject's natural tilt drops out.
// If level reads 2 and the turn is -10, the new roll has to be within 3 of -8.
TEST_F(PhotoEstimatorTest, RollFollowsInPlaneTurns) {
    std::vector<float> level;
    ASSERT_EQ(Estimate(*portrait_, level), 0);
    for (double turn : {-15.0, -10.0, -5.0, 5.0, 10.0, 15.0}) {
        std::vector<float> raw;
        ASSERT_EQ(Estimate(Turn(*portrait_, turn), raw), 0) << turn;
        EXPECT_NEAR(raw[kRoll] - level[kRoll], turn, 3.0) << turn;
        // Yaw is read off the fitted face's forward axis, which the pitch
        // bias of the generic face tilts: it drifts a little with the turn.
        EXPECT_NEAR(raw[kYaw], level[kYaw], 10.0) << turn;
    }
}

// Mirroring a picture tilted by 8 gives the same picture as mirroring the upright one and tilting
// it by -8. The picture itself is mirrored and the flip code stays 0. Each side's blink is
// compared with the other side's, and the horizontal pupil angles also change sign.
TEST_F(PhotoEstimatorTest, MirroringFlipsYawAndRollAndSwapsTheSides) {
    std::vector<float> plain, mirrored;
    const engine::CameraFrame tilted = Turn(*portrait_, 8);
    ASSERT_EQ(Estimate(tilted, plain), 0);
    ASSERT_EQ(Estimate(Turn(*portrait_, -8, true), mirrored), 0);
    EXPECT_NEAR(mirrored[kYaw], -plain[kYaw], 3.f);
    EXPECT_NEAR(mirrored[kRoll], -plain[kRoll], 2.f);
    EXPECT_NEAR(mirrored[kPitch], plain[kPitch], 3.f);
    // Guards the roll comparison above: with both rolls near 0, the sign change would pass without
    // showing anything.
    EXPECT_GT(plain[kRoll], 4.f);
    EXPECT_NEAR(mirrored[W(kBlinkLeft)], plain[W(kBlinkRight)], 10.f);
    EXPECT_NEAR(mirrored[W(kBlinkRight)], plain[W(kBlinkLeft)], 10.f);
    EXPECT_NEAR(mirrored[kLeftPupilH], -plain[kRightPupilH], 6.f);
    EXPECT_NEAR(mirrored[kRightPupilH], -plain[kLeftPupilH], 6.f);
}

// Every picture is turned by quarter turns and handed over with the codes that undo them, so all
// 59 values must match the upright reading. All cases share ctx_, so an earlier orientation must
// not leak into a later one either.
TEST_F(PhotoEstimatorTest, EachOrientationCodeGivesTheSameEstimate) {
    std::vector<float> reference;
    ASSERT_EQ(Estimate(*portrait_, reference), 0);
    struct Case {
        int turns, flip, rotate;
    };
    // Turns and rotate add up to four quarters, as in 1 + 3 or 2 + 2. In the second case flip 3
    // alone undoes the half turn, and the last case repeats the reference call.
    const Case cases[] = {{1, 0, 3}, {2, 3, 0}, {2, 0, 2}, {3, 0, 1}, {0, 0, 0}};
    for (const auto& c : cases) {
        std::vector<float> raw;
        ASSERT_EQ(Estimate(QuarterTurns(*portrait_, c.turns), raw, c.flip, c.rotate), 0) << c.flip << "," << c.rotate;
        for (int i = 0; i < 59; ++i)
            EXPECT_NEAR(raw[i], reference[i], 1e-3f) << "position " << i << " codes " << c.flip << "," << c.rotate;
    }
}

TEST_F(PhotoEstimatorTest, NoFaceGivesTheNoFaceCode) {
    struct Case {
        const char* what;
        engine::CameraFrame frame;
    };
    // A copy keeps the portrait's size, so only the content differs from a frame that succeeds.
    engine::CameraFrame grey = *portrait_;
    std::fill(grey.rgba.begin(), grey.rgba.end(), std::uint8_t{128});
    // The upside-down portrait goes in with flip and rotate 0. The orientation test reads the same
    // picture successfully once the codes say how it is turned.
    const Case cases[] = {
        {"plain grey", grey},
        {"upside down", QuarterTurns(*portrait_, 2)},
    };
    for (const auto& c : cases) {
        std::vector<float> raw;
        EXPECT_EQ(Estimate(c.frame, raw), kNoFace) << c.what;
    }
}

TEST_F(PhotoEstimatorTest, CalibrationZeroesThePoseAndCancelUndoesIt) {
    const engine::CameraFrame tilted = Turn(*portrait_, 10);
    std::vector<float> before, after, undone;
    ASSERT_EQ(Estimate(tilted, before), 0);
    // Calibrates on the very frame estimated next, which is why the values after it must be almost
    // exactly 0 rather than merely smaller.
    ASSERT_EQ(e_->normalizeFaceFromByte(ctx_, tilted.rgba.data(), tilted.width, tilted.height, 2, 0, 0, 1, 1), 0);
    ASSERT_EQ(Estimate(tilted, after), 0);
    for (int i : {kPitch, kYaw, kRoll}) EXPECT_NEAR(after[i], 0.f, 0.01f) << i;
    EXPECT_NEAR(after[W(kBlinkLeft)], 0.f, 0.01f);
    EXPECT_NEAR(after[W(kJawOpen)], 0.f, 0.01f);
    EXPECT_NEAR(after[kLeftPupilH], 0.f, 0.01f);
    ASSERT_EQ(e_->cancelNormalizeFace(ctx_), 0);
    ASSERT_EQ(Estimate(tilted, undone), 0);
    // Cancelling has to bring back the uncalibrated roll, which the tilt by 10 keeps well away
    // from the calibrated 0.
    EXPECT_NEAR(undone[kRoll], before[kRoll], 0.01f);
}

// A face followed over a few frames, then a frame without it: the no-face
// code, never the followed face, on one thread and with detection beside
// the caller; the face back reads as a fresh context reads it.
TEST_F(PhotoEstimatorTest, NoFaceAfterAFollowedFaceGivesTheNoFaceCode) {
    const engine::CameraFrame& p = *portrait_;
    std::vector<float> raw(59), box(4);
    ASSERT_EQ(e_->getExpressionBboxFromByte(ctx_, p.rgba.data(), p.width, p.height, 640, raw.data(), box.data(), 0,
                                            2, 0, 0, 1),
              0);
    // The reference comes from a context that has seen no other frame, so the last comparison
    // shows whether a followed face left anything behind.
    std::vector<float> cold;
    ASSERT_EQ(EstimateOn(Context(false), p, cold), 0);
    // Top edge and height of the face. With a top of 40 and a height of 100 the picture moves up
    // by 160, which puts the box's lower edge 20 pixels above the frame.
    const int by = static_cast<int>(box[1]), bh = static_cast<int>(box[3]);
    engine::CameraFrame grey = p;
    std::fill(grey.rgba.begin(), grey.rgba.end(), std::uint8_t{128});
    struct Case {
        const char* what;
        engine::CameraFrame frame;
    };
    const Case cases[] = {
        {"plain grey", grey},
        {"the face moved out over the top", Turn(p, 0, false, 0, -(by + bh + 20))},
        {"upside down", QuarterTurns(p, 2)},
    };
    for (bool multiThread : {false, true}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(testing::Message() << c.what << (multiThread ? ", two threads" : ", one thread"));
            std::vector<float> fresh;
            // Shows first that the frame holds no face a new context would find, so a success
            // further down could only come from following the old one.
            ASSERT_EQ(EstimateOn(Context(false), c.frame, fresh), kNoFace) << "a fresh context finds a face";
            // A new context for each case keeps one case's tracking out of the next. None is
            // deleted before TearDown.
            void* ctx = Context(multiThread);
            ASSERT_TRUE(ctx);
            // Four frames, each shifted one pixel further, give the context a moving face to
            // follow.
            for (int k = 0; k < 4; ++k) ASSERT_EQ(EstimateOn(ctx, Turn(p, 0, false, k, 0), raw), 0) << k;
            EXPECT_EQ(EstimateOn(ctx, c.frame, raw), kNoFace);
            // The first miss must not make the context fall back to the old face on the next call.
            EXPECT_EQ(EstimateOn(ctx, c.frame, raw), kNoFace) << "a second time";
            ASSERT_EQ(EstimateOn(ctx, p, raw), 0);
            for (int i = 0; i < 59; ++i) EXPECT_NEAR(raw[i], cold[i], 1e-3f) << "position " << i;
        }
    }
}

}  // namespace
}  // namespace stage_test
