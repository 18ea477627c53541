// The estimator's landmark path on a real portrait, read through the image
// sequence source as a camera would deliver it.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <unistd.h>
#include <vector>

#include "animation/face_capture/pelmora_tables.h"
#include "engine/device/camera_frame_source.h"
#include "engine/io/storage.h"

namespace stage_test {
namespace {

namespace fs = std::filesystem;
using ZEKA::PelmoraEntries;

constexpr int kPitch = 0, kYaw = 1, kRoll = 2;
constexpr int W(int blendshape) { return 3 + blendshape; }
constexpr int kBlinkLeft = 0, kBlinkRight = 7, kJawOpen = 17;
constexpr int kLeftPupilH = 56, kRightPupilH = 58;
constexpr int kNoFace = 0x201;

// The portrait turned counter-clockwise as seen by `degrees` about its centre
// (bilinear, grey outside), optionally mirrored first.
engine::CameraFrame Turn(const engine::CameraFrame& in, double degrees, bool mirror = false) {
    engine::CameraFrame out = in;
    const double a = degrees * 3.14159265358979 / 180, ca = std::cos(a), sa = std::sin(a);
    const double cx = (in.width - 1) / 2.0, cy = (in.height - 1) / 2.0;
    auto at = [&](int x, int y, int ch) -> double {
        if (x < 0 || y < 0 || x >= in.width || y >= in.height) return 128;
        if (mirror) x = in.width - 1 - x;
        return in.rgba[(static_cast<std::size_t>(y) * in.width + x) * 4 + ch];
    };
    // Rows run bottom first, so (x, row) is a y-up frame: a positive angle
    // there turns counter-clockwise as seen.
    for (int y = 0; y < in.height; ++y)
        for (int x = 0; x < in.width; ++x) {
            const double dx = x - cx, dy = y - cy;
            const double sx = ca * dx + sa * dy + cx, sy = -sa * dx + ca * dy + cy;
            const int x0 = static_cast<int>(std::floor(sx)), y0 = static_cast<int>(std::floor(sy));
            const double fx = sx - x0, fy = sy - y0;
            for (int ch = 0; ch < 4; ++ch) {
                const double v = at(x0, y0, ch) * (1 - fx) * (1 - fy) + at(x0 + 1, y0, ch) * fx * (1 - fy) +
                                 at(x0, y0 + 1, ch) * (1 - fx) * fy + at(x0 + 1, y0 + 1, ch) * fx * fy;
                out.rgba[(static_cast<std::size_t>(y) * in.width + x) * 4 + ch] =
                    static_cast<std::uint8_t>(std::lround(v));
            }
        }
    return out;
}

// A quarter turn clockwise, `turns` times (the sensor's view of an upright
// picture that the rotate codes undo).
engine::CameraFrame QuarterTurns(const engine::CameraFrame& up, int turns) {
    engine::CameraFrame out = up;
    for (int t = 0; t < turns; ++t) {
        engine::CameraFrame next;
        next.width = out.height;
        next.height = out.width;
        next.rgba.resize(out.rgba.size());
        for (int y = 0; y < next.height; ++y)
            for (int x = 0; x < next.width; ++x) {
                const int sx = y, sy = out.height - 1 - x;
                std::memcpy(&next.rgba[((next.height - 1 - y) * next.width + x) * 4],
                            &out.rgba[((out.height - 1 - sy) * out.width + sx) * 4], 4);
            }
        out = std::move(next);
    }
    return out;
}

class PhotoEstimatorTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        if (!fs::exists(STAGE_ASTRONAUT_PNG)) return;
        std::string error;
        auto source = engine::OpenImageSequence({STAGE_ASTRONAUT_PNG}, 1.0 / 30, &error);
        ASSERT_TRUE(source) << error;
        const engine::CameraFrame* f = source->FrameAt(0);
        ASSERT_TRUE(f && f->valid());
        portrait_ = new engine::CameraFrame(*f);
    }
    static void TearDownTestSuite() {
        delete portrait_;
        portrait_ = nullptr;
    }
    void SetUp() override {
        if (!portrait_) GTEST_SKIP() << STAGE_ASTRONAUT_PNG << " missing: run scripts/setup";
        ZEKA::PelmoraLibrary::Reset();
        ZEKA::PelmoraLibrary::path() = STAGE_PELMORA_LIBRARY;
        e_ = &ZEKA::Pelmora_MNN::entries();
        ASSERT_TRUE(e_->bound());
        // A model folder whose landmark model is the shape predictor.
        folder_ = fs::temp_directory_path() / ("photo-estimator-" + std::to_string(::getpid()));
        fs::create_directories(folder_);
        engine::File::WriteAllText((folder_ / "config_v3.0.0.txt").string(),
                                   "landmark_model = shape_predictor_68_face_landmarks.dat\n");
        fs::remove(folder_ / "shape_predictor_68_face_landmarks.dat");
        fs::create_symlink(STAGE_SHAPE_PREDICTOR, folder_ / "shape_predictor_68_face_landmarks.dat");
        ctx_ = e_->createExpressionEstimator();
        ASSERT_EQ(e_->initExpressionEstimator(ctx_, 1, folder_.c_str(), 0, 1), 0);
    }
    void TearDown() override {
        if (!portrait_) return;
        e_->deleteExpressionEstimator(ctx_);
        ZEKA::PelmoraLibrary::Reset();
        fs::remove_all(folder_);
    }
    int Estimate(const engine::CameraFrame& f, std::vector<float>& raw, int flip = 0, int rotate = 0) {
        raw.assign(59, -999.f);
        return e_->getExpressionFromByte(ctx_, f.rgba.data(), f.width, f.height, 640, raw.data(), 0, 2, flip, rotate, 1);
    }
    static engine::CameraFrame* portrait_;
    const PelmoraEntries* e_ = nullptr;
    void* ctx_ = nullptr;
    fs::path folder_;
};
engine::CameraFrame* PhotoEstimatorTest::portrait_ = nullptr;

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
    EXPECT_LT(box[0] + box[2], static_cast<float>(portrait_->width));
    for (float v : raw) EXPECT_TRUE(std::isfinite(v));
}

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

TEST_F(PhotoEstimatorTest, MirroringFlipsYawAndRollAndSwapsTheSides) {
    std::vector<float> plain, mirrored;
    const engine::CameraFrame tilted = Turn(*portrait_, 8);
    ASSERT_EQ(Estimate(tilted, plain), 0);
    ASSERT_EQ(Estimate(Turn(*portrait_, -8, true), mirrored), 0);
    EXPECT_NEAR(mirrored[kYaw], -plain[kYaw], 3.f);
    EXPECT_NEAR(mirrored[kRoll], -plain[kRoll], 2.f);
    EXPECT_NEAR(mirrored[kPitch], plain[kPitch], 3.f);
    EXPECT_GT(plain[kRoll], 4.f);
    EXPECT_NEAR(mirrored[W(kBlinkLeft)], plain[W(kBlinkRight)], 10.f);
    EXPECT_NEAR(mirrored[W(kBlinkRight)], plain[W(kBlinkLeft)], 10.f);
    EXPECT_NEAR(mirrored[kLeftPupilH], -plain[kRightPupilH], 6.f);
    EXPECT_NEAR(mirrored[kRightPupilH], -plain[kLeftPupilH], 6.f);
}

TEST_F(PhotoEstimatorTest, EachOrientationCodeGivesTheSameEstimate) {
    std::vector<float> reference;
    ASSERT_EQ(Estimate(*portrait_, reference), 0);
    struct Case {
        int turns, flip, rotate;
    };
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
    engine::CameraFrame grey = *portrait_;
    std::fill(grey.rgba.begin(), grey.rgba.end(), std::uint8_t{128});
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
    ASSERT_EQ(e_->normalizeFaceFromByte(ctx_, tilted.rgba.data(), tilted.width, tilted.height, 2, 0, 0, 1, 1), 0);
    ASSERT_EQ(Estimate(tilted, after), 0);
    for (int i : {kPitch, kYaw, kRoll}) EXPECT_NEAR(after[i], 0.f, 0.01f) << i;
    EXPECT_NEAR(after[W(kBlinkLeft)], 0.f, 0.01f);
    EXPECT_NEAR(after[W(kJawOpen)], 0.f, 0.01f);
    EXPECT_NEAR(after[kLeftPupilH], 0.f, 0.01f);
    ASSERT_EQ(e_->cancelNormalizeFace(ctx_), 0);
    ASSERT_EQ(Estimate(tilted, undone), 0);
    EXPECT_NEAR(undone[kRoll], before[kRoll], 0.01f);
}

}  // namespace
}  // namespace stage_test
