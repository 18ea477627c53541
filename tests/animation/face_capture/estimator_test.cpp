// The estimator library on drawn faces and on bad arguments, through the
// same entry table the stage binds.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <unistd.h>
#include <vector>

#include "animation/face_capture/pelmora_tables.h"
#include "estimator/pelmora.h"
#include "tests/estimator/quarter_turns.h"
#include "tools/capture-view/drawn_face.h"
#include "tests/support/player_fixture.h"

namespace stage_test {
namespace {

using ZEKA::PelmoraEntries;

// Raw estimate positions.
constexpr int kPitch = 0, kYaw = 1, kRoll = 2;
// The first three raw positions hold the head pose, so a blendshape's weight sits three further
// on: W(kJawOpen) is 3 + 17, raw position 20.
constexpr int W(int blendshape) { return 3 + blendshape; }
constexpr int kBlinkLeft = 0, kBlinkRight = 7, kJawOpen = 17;
// These two are raw positions already and index the estimate directly. Passing them through W()
// would read three places too far, and 3 + 58 = 61 is past the end of the 59 values.
constexpr int kLeftPupilH = 56, kRightPupilH = 58;

// Gives each test its own initialised context and a freshly bound entry table. The tests draw a
// face with known pose and openings, pass it through Estimate() and compare the raw positions with
// what was drawn.
class EstimatorTest : public ::testing::Test {
protected:
    // The library path is set before the entry table is asked for. A failed ASSERT here keeps
    // gtest from running the test body, so no test works with an unbound table or an uninitialised
    // context.
    void SetUp() override {
        ZEKA::PelmoraLibrary::Reset();
        ZEKA::PelmoraLibrary::path() = STAGE_PELMORA_LIBRARY;
        e_ = &ZEKA::Pelmora_MNN::entries();
        ASSERT_TRUE(e_->bound());
        ctx_ = e_->createExpressionEstimator();
        // With 0 as its second argument the call succeeds with a null folder. With 1 there the
        // same null folder gives PELMORA_E_MODEL, as the context test further down expects.
        ASSERT_EQ(e_->initExpressionEstimator(ctx_, 0, nullptr, 1, 1), 0);
    }
    void TearDown() override {
        // The context is deleted through the entry table, so this has to come before the library
        // is reset.
        e_->deleteExpressionEstimator(ctx_);
        ZEKA::PelmoraLibrary::Reset();
    }
    // The estimate of one upright frame, unsmoothed.
    int Estimate(const engine::CameraFrame& f, std::vector<float>& raw, int flip = 0, int rotate = 0) {
        // assign() sizes the vector whatever it held before, and -999 lies far outside every
        // expected result. A position the library leaves unwritten then fails its comparison
        // instead of passing as a believable 0.
        raw.assign(59, -999.f);
        // The 0 after the output pointer turns smoothing off, so an estimate does not lean on the
        // frames before it and tests can compare single pictures. The library's code is returned
        // unchanged, and callers assert 0 before they read raw.
        return e_->getExpressionFromByte(ctx_, f.rgba.data(), f.width, f.height, 640, raw.data(), 0, 2, flip, rotate, 1);
    }
    const PelmoraEntries* e_ = nullptr;
    void* ctx_ = nullptr;
};

// Draws a face at a known pose and expects the same angles back. The frame sizes cover landscape,
// portrait and square, so an error tied to the aspect ratio shows up as a wrong angle.
TEST_F(EstimatorTest, ProjectedPosesComeBackWithinTwoDegrees) {
    struct Case {
        int width, height;
        float pitch, yaw, roll;
    };
    const Case cases[] = {
        {640, 480, 0, 0, 0},    {480, 640, 0, 20, 0},  {640, 480, 0, -25, 0}, {640, 480, 15, 0, 0},
        {360, 640, -12, 0, 0},  {640, 480, 0, 0, 15},  {640, 480, 0, 0, -15}, {500, 500, 8, -10, 10},
        {1280, 720, -5, 15, -8},
    };
    for (const auto& c : cases) {
        FacePose pose;
        pose.pitch = c.pitch, pose.yaw = c.yaw, pose.roll = c.roll;
        std::vector<float> raw;
        // A failed estimate ends the whole test, because the comparisons below would only read the
        // -999 filler. A wrong angle lets the remaining cases run.
        ASSERT_EQ(Estimate(DrawFace(c.width, c.height, pose), raw), 0) << c.width << "x" << c.height;
        EXPECT_NEAR(raw[kPitch], c.pitch, 2.f) << c.width << "x" << c.height << " pitch " << c.pitch;
        // The tolerance is absolute, in degrees: a drawn yaw of 20 passes from 18 to 22.
        EXPECT_NEAR(raw[kYaw], c.yaw, 2.f) << c.width << "x" << c.height << " yaw " << c.yaw;
        EXPECT_NEAR(raw[kRoll], c.roll, 2.f) << c.width << "x" << c.height << " roll " << c.roll;
    }
}

TEST_F(EstimatorTest, EyeAndMouthOpeningsGiveTheirWeights) {
    struct Case {
        float leftPictureEye, rightPictureEye, jaw;
        float blinkLeft, blinkRight, jawOpen;  // expected, 0..100
    };
    // The picture's right eye is the subject's left one; an eye at a fifth
    // of its open height or less counts as shut.
    const Case cases[] = {
        {1, 1, 0, 0, 0, 0},
        {1, 0, 0, 100, 0, 0},
        {0, 1, 0, 0, 100, 0},
        {0.5f, 0.5f, 0, 62.5f, 62.5f, 0},
        {1, 1, 1, 0, 0, 100},
        {1, 1, 0.5f, 0, 0, 50},
    };
    for (const auto& c : cases) {
        FacePose pose;
        // eyeOpen is indexed by side of the picture, the weights by side of the subject. Closing
        // eyeOpen[1], the picture's right eye, must therefore raise blinkLeft, as the second case
        // expects.
        pose.eyeOpen[0] = c.leftPictureEye, pose.eyeOpen[1] = c.rightPictureEye, pose.jaw = c.jaw;
        std::vector<float> raw;
        ASSERT_EQ(Estimate(DrawFace(640, 480, pose), raw), 0);
        // The weight grows linearly from 0 at fully open to 100 at a fifth open: (1 - 0.5) / (1 -
        // 0.2) = 0.625, hence the 62.5 expected for a half-open eye. With a tolerance of 15,
        // anything from 47.5 to 77.5 passes.
        EXPECT_NEAR(raw[W(kBlinkLeft)], c.blinkLeft, 15.f) << c.leftPictureEye << " " << c.rightPictureEye;
        EXPECT_NEAR(raw[W(kBlinkRight)], c.blinkRight, 15.f) << c.leftPictureEye << " " << c.rightPictureEye;
        // The jaw has no such shut range: its opening maps straight to the weight, 0.5 to 50.
        EXPECT_NEAR(raw[W(kJawOpen)], c.jawOpen, 10.f) << c.jaw;
    }
}

TEST_F(EstimatorTest, MirroringFlipsYawAndRollAndSwapsTheSides) {
    FacePose pose;
    // The pose is lopsided on purpose of the comparison: one eye is nearly shut and only the other
    // pupil is moved. With equal sides, a missing swap would go unnoticed.
    pose.yaw = 15, pose.roll = 10, pose.eyeOpen[1] = 0.3f, pose.pupilU[0] = 0.6f;
    std::vector<float> plain, mirrored;
    ASSERT_EQ(Estimate(DrawFace(640, 480, pose), plain), 0);
    pose.mirror = true;
    ASSERT_EQ(Estimate(DrawFace(640, 480, pose), mirrored), 0);
    // The mirrored estimate is compared with the plain one, not with the drawn angles, so an error
    // common to both cancels out and the tolerance can be 1 degree instead of 2.
    EXPECT_NEAR(mirrored[kYaw], -plain[kYaw], 1.f);
    EXPECT_NEAR(mirrored[kRoll], -plain[kRoll], 1.f);
    EXPECT_NEAR(mirrored[kPitch], plain[kPitch], 1.f);
    EXPECT_NEAR(mirrored[W(kBlinkLeft)], plain[W(kBlinkRight)], 5.f);
    EXPECT_NEAR(mirrored[W(kBlinkRight)], plain[W(kBlinkLeft)], 5.f);
    // Guards the two swap checks above, which would also pass if both eyes read 0. An eye open 0.3
    // should give about (1 - 0.3) / 0.8 = 87.5.
    EXPECT_GT(plain[W(kBlinkLeft)], 50.f);
    // Horizontal pupils swap eyes and sign.
    EXPECT_NEAR(mirrored[kLeftPupilH], -plain[kRightPupilH], 3.f);
    EXPECT_NEAR(mirrored[kRightPupilH], -plain[kLeftPupilH], 3.f);
    // The same kind of guard for the pupils: 0 equals -0, so the sign checks prove something only
    // when the plain value is clearly away from 0. pupilU[0] belongs to the picture's left eye,
    // the subject's right.
    EXPECT_GT(std::abs(plain[kRightPupilH]), 5.f);
}

TEST_F(EstimatorTest, EachOrientationCodeGivesTheSameEstimate) {
    FacePose pose;
    // Every angle is nonzero and the jaw is open, so a frame turned the wrong way, or left
    // unturned, cannot match the reference by symmetry.
    pose.yaw = 12, pose.roll = -9, pose.pitch = 6, pose.jaw = 0.6f;
    // The frame is not square, so a quarter turn also exchanges its width and height, and the
    // library has to follow that as well as the turned pixels.
    const auto upright = DrawFace(640, 360, pose);
    std::vector<float> reference;
    ASSERT_EQ(Estimate(upright, reference), 0);
    // turns counts the clockwise quarter turns applied to the upright frame; flip and rotate are
    // the codes that should undo them. A half turn appears twice, since flip 3 and rotate 2 both
    // undo it, and the row of zeros is the unturned control.
    struct Case {
        int turns, flip, rotate;
    };
    // Portrait (a quarter clockwise, undone by rotate 3), landscape left
    // (half round, undone by flip 3), and the other codes.
    const Case cases[] = {{1, 0, 3}, {2, 3, 0}, {2, 0, 2}, {3, 0, 1}, {0, 0, 0}};
    for (const auto& c : cases) {
        std::vector<float> raw;
        ASSERT_EQ(Estimate(stage_test::QuarterTurns(upright, c.turns), raw, c.flip, c.rotate), 0) << c.flip << "," << c.rotate;
        // All 59 positions are compared, pupils included, because a turn undone wrongly could
        // leave the pose plausible and still exchange left and right.
        for (int i = 0; i < 59; ++i) EXPECT_NEAR(raw[i], reference[i], 1.5f) << "position " << i << " codes " << c.flip << "," << c.rotate;
    }
}

TEST_F(EstimatorTest, NoFaceAndBadArgumentsGiveTheirCodes) {
    FacePose none;
    none.face = false;
    const auto empty = DrawFace(320, 240, none);
    const auto face = DrawFace(320, 240, FacePose{});
    // A valid buffer of full size, so that rows meant to fail for another reason do not fail on
    // the output.
    std::vector<float> raw(59, 0.f);
    // The rows start from a good call and spoil one aspect of it, so the code returned can be
    // traced to that aspect. The "huge side" row claims 100000 x 1 x 4 = 400000 bytes while the
    // frame holds 320 x 240 x 4 = 307200, so the size has to be refused before the pixels are
    // read.
    struct Case {
        const char* what;
        void* ctx;
        const std::uint8_t* data;
        int width, height, resize, color, flip, rotate;
        float* out;
        int code;
    };
    // A real, non-null address that createExpressionEstimator never returned. A null check alone
    // would let it through.
    int bogus = 0;
    const Case cases[] = {
        {"no face", ctx_, empty.rgba.data(), 320, 240, 640, 2, 0, 0, raw.data(), PELMORA_E_NO_FACE},
        {"null handle", nullptr, face.rgba.data(), 320, 240, 640, 2, 0, 0, raw.data(), PELMORA_E_HANDLE},
        {"foreign handle", &bogus, face.rgba.data(), 320, 240, 640, 2, 0, 0, raw.data(), PELMORA_E_HANDLE},
        {"null frame", ctx_, nullptr, 320, 240, 640, 2, 0, 0, raw.data(), PELMORA_E_DATA},
        {"null output", ctx_, face.rgba.data(), 320, 240, 640, 2, 0, 0, nullptr, PELMORA_E_DATA},
        {"zero width", ctx_, face.rgba.data(), 0, 240, 640, 2, 0, 0, raw.data(), PELMORA_E_SIZE},
        {"negative height", ctx_, face.rgba.data(), 320, -1, 640, 2, 0, 0, raw.data(), PELMORA_E_SIZE},
        {"huge side", ctx_, face.rgba.data(), 100000, 1, 640, 2, 0, 0, raw.data(), PELMORA_E_SIZE},
        {"tiny resize", ctx_, face.rgba.data(), 320, 240, 0, 2, 0, 0, raw.data(), PELMORA_E_SIZE},
        {"colour code 1", ctx_, face.rgba.data(), 320, 240, 640, 1, 0, 0, raw.data(), PELMORA_E_COLOR},
        {"flip code 4", ctx_, face.rgba.data(), 320, 240, 640, 2, 4, 0, raw.data(), PELMORA_E_ORIENTATION},
        {"rotate code -1", ctx_, face.rgba.data(), 320, 240, 640, 2, 0, -1, raw.data(), PELMORA_E_ORIENTATION},
    };
    for (const auto& c : cases)
        EXPECT_EQ(e_->getExpressionFromByte(c.ctx, c.data, c.width, c.height, c.resize, c.out, 1, c.color, c.flip,
                                            c.rotate, 1),
                  c.code)
            << c.what;
    EXPECT_EQ(e_->normalizeFaceFromByte(ctx_, empty.rgba.data(), 320, 240, 2, 0, 0, 1, 1), PELMORA_E_NO_FACE);
    EXPECT_EQ(e_->normalizeFaceFromByte(nullptr, face.rgba.data(), 320, 240, 2, 0, 0, 1, 1), PELMORA_E_HANDLE);
    // Depends on the failed normalisation of the empty picture above: a call that finds no face
    // must leave no calibration behind to cancel.
    EXPECT_EQ(e_->cancelNormalizeFace(ctx_), PELMORA_E_NOT_CALIBRATED);
    EXPECT_EQ(e_->switchMultiThread(&bogus), PELMORA_E_HANDLE);
    EXPECT_EQ(e_->deleteExpressionEstimator(&bogus), PELMORA_E_HANDLE);
    EXPECT_EQ(e_->setSensitivity(nullptr, 1, 1, 1, 1, 1), PELMORA_E_HANDLE);
}

// Takes a second context through its whole life beside the fixture's own: estimating too early,
// two failed initialisations, estimating again, then deletion.
TEST_F(EstimatorTest, AContextEstimatesOnlyOnceInitialised) {
    void* fresh = e_->createExpressionEstimator();
    const auto face = DrawFace(320, 240, FacePose{});
    std::vector<float> raw(59);
    EXPECT_EQ(e_->getExpressionFromByte(fresh, face.rgba.data(), 320, 240, 640, raw.data(), 1, 2, 0, 0, 1),
              PELMORA_E_NOT_READY);
    // A folder without the files fails as a missing model.
    EXPECT_EQ(e_->initExpressionEstimator(fresh, 1, "/nonexistent-folder", 1, 1), PELMORA_E_MODEL);
    EXPECT_EQ(e_->initExpressionEstimator(fresh, 1, nullptr, 1, 1), PELMORA_E_MODEL);
    // A failed initialisation must leave the context as it was, so the answer is still "not ready"
    // and not a result from a half-loaded model.
    EXPECT_EQ(e_->getExpressionFromByte(fresh, face.rgba.data(), 320, 240, 640, raw.data(), 1, 2, 0, 0, 1),
              PELMORA_E_NOT_READY);
    EXPECT_EQ(e_->deleteExpressionEstimator(fresh), 0);
    EXPECT_EQ(e_->deleteExpressionEstimator(fresh), PELMORA_E_HANDLE);  // twice: refused, no crash
}

TEST_F(EstimatorTest, ModelFolderNeedsTheConfigAndItsLandmarkModel) {
    // The process id keeps test processes running at the same time from sharing, and deleting, one
    // another's folder.
    const auto dir = std::filesystem::temp_directory_path() / ("pelmora-model-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    // The stream is a temporary that closes at the end of the statement, so the text is on disk
    // before the library opens the file.
    auto write = [&](const std::string& name, const std::string& text) { std::ofstream(dir / name) << text; };
    struct Case {
        const char* what;
        const char* config;  // null: no config file
        const char* model;   // null: no model file
        int code;
    };
    const Case cases[] = {
        {"both present", "landmark_model = MODEL_ZK_IM_FT_v2.0.0.mnn\n", "pelmora-landmarks 1\n", 0},
        {"no config", nullptr, "pelmora-landmarks 1\n", PELMORA_E_MODEL},
        {"no model", "landmark_model = MODEL_ZK_IM_FT_v2.0.0.mnn\n", nullptr, PELMORA_E_MODEL},
        {"model of another kind", "landmark_model = MODEL_ZK_IM_FT_v2.0.0.mnn\n", "unused\n", PELMORA_E_MODEL},
        {"config without the model key", "# nothing\n", "pelmora-landmarks 1\n", PELMORA_E_MODEL},
        {"model outside the folder", "landmark_model = ../x\n", "pelmora-landmarks 1\n", PELMORA_E_MODEL},
    };
    for (const auto& c : cases) {
        // Each case starts from an empty folder; otherwise "no config" would find the file the
        // case before it wrote. remove() merely returns false when the file is absent, so the
        // first round passes too.
        std::filesystem::remove(dir / "config_v3.0.0.txt");
        std::filesystem::remove(dir / "MODEL_ZK_IM_FT_v2.0.0.mnn");
        if (c.config) write("config_v3.0.0.txt", c.config);
        if (c.model) write("MODEL_ZK_IM_FT_v2.0.0.mnn", c.model);
        // The context was already initialised in SetUp and succeeds again in the first case, so
        // the later rows also show that an earlier success does not hide a bad folder. EXPECT lets
        // the loop finish and the folder be removed.
        EXPECT_EQ(e_->initExpressionEstimator(ctx_, 1, dir.c_str(), 0, 1), c.code) << c.what;
    }
    std::filesystem::remove_all(dir);
}

// Feeds the same frame throughout, so a change in the estimate can only come from the calibration
// state.
TEST_F(EstimatorTest, CalibrationZeroesThePoseAndCancelUndoesIt) {
    FacePose pose;
    pose.yaw = 10, pose.roll = 7, pose.pitch = -6;
    const auto f = DrawFace(640, 480, pose);
    std::vector<float> raw;
    ASSERT_EQ(Estimate(f, raw), 0);
    // Shows the yaw is there before calibration; without this the zeros below could come from an
    // estimator that never sees it.
    EXPECT_NEAR(raw[kYaw], 10, 2);
    ASSERT_EQ(e_->normalizeFaceFromByte(ctx_, f.rgba.data(), f.width, f.height, 2, 0, 0, 1, 1), 0);
    ASSERT_EQ(Estimate(f, raw), 0);
    for (int i : {kPitch, kYaw, kRoll}) EXPECT_NEAR(raw[i], 0, 0.5f) << i;
    // Without the head pose asked, only pitch (the neutral feature height) is taken.
    ASSERT_EQ(e_->normalizeFaceFromByte(ctx_, f.rgba.data(), f.width, f.height, 2, 0, 0, 0, 0), 0);
    ASSERT_EQ(Estimate(f, raw), 0);
    // The second calibration replaces the first instead of adding to it: yaw is back at its drawn
    // 10 although the first one had brought it to 0.
    EXPECT_NEAR(raw[kYaw], 10, 2);
    EXPECT_NEAR(raw[kPitch], 0, 0.5f);
    EXPECT_EQ(e_->cancelNormalizeFace(ctx_), 0);
    ASSERT_EQ(Estimate(f, raw), 0);
    // Pitch was 0 under both calibrations, so its return to -6 shows that cancelling removes the
    // calibration itself and does not just fall back to the earlier one.
    EXPECT_NEAR(raw[kPitch], -6, 2);
}

TEST_F(EstimatorTest, ModelSizeAndThreadsKeepTheEstimateClose) {
    FacePose pose;
    pose.yaw = -14, pose.roll = 5;
    const auto f = DrawFace(1280, 720, pose);
    std::vector<float> large, small;
    // Taken before the two switches, as the reference for the estimate made after them on the same
    // context and frame.
    ASSERT_EQ(Estimate(f, large), 0);
    e_->switchMultiThread(ctx_);
    e_->switchModelSize(ctx_, 0, nullptr, 0);
    // No new initialisation comes between the switches and this call, so success also shows that
    // switching leaves the context ready.
    ASSERT_EQ(Estimate(f, small), 0);
    for (int i : {kPitch, kYaw, kRoll}) EXPECT_NEAR(small[i], large[i], 2.5f) << i;
}

}  // namespace
}  // namespace stage_test
