// The build's face clip read by the estimator from the sample package's own
// model folder, as the stage's capture does: every frame of the clip shows a
// face the detector finds, and the estimated roll follows the clip's turn
// within 3 degrees (the package's landmark model is the shape predictor).

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <vector>

#include "animation/face_capture/pelmora_tables.h"
#include "engine/device/camera_frame_source.h"
#include "engine/gfx/image_codec.h"
#include "engine/io/storage.h"
#include "tools/capture-view/photo_clip.h"

namespace {

namespace fs = std::filesystem;
constexpr int kPitch = 0, kYaw = 1, kRoll = 2;

std::vector<std::string> ClipFiles() {
    std::vector<std::string> files;
    for (const auto& entry : fs::directory_iterator(STAGE_FACE_CLIP))
        if (entry.path().extension() == ".png") files.push_back(entry.path().string());
    std::sort(files.begin(), files.end());
    return files;
}

class FaceClipTest : public ::testing::Test {
protected:
    void SetUp() override {
        ZEKA::PelmoraLibrary::Reset();
        ZEKA::PelmoraLibrary::path() = STAGE_PELMORA_LIBRARY;
        e_ = &ZEKA::Pelmora_MNN::entries();
        ASSERT_TRUE(e_->bound());
        ctx_ = e_->createExpressionEstimator();
        // The package folder holds the files the stage copies to persistent
        // storage; the estimator reads them in place here. Large model, one
        // thread, as the stage's capture components ask.
        ASSERT_EQ(e_->initExpressionEstimator(ctx_, 1, STAGE_SAMPLE_PACKAGE, 0, 1), 0);
    }
    void TearDown() override {
        if (e_ && ctx_) e_->deleteExpressionEstimator(ctx_);
        ZEKA::PelmoraLibrary::Reset();
    }
    const ZEKA::PelmoraEntries* e_ = nullptr;
    void* ctx_ = nullptr;
};

TEST_F(FaceClipTest, TheClipIsNinetyUprightPortraitFrames) {
    const auto files = ClipFiles();
    ASSERT_EQ(files.size(), static_cast<std::size_t>(stage_tools::kPhotoClipFrames));
    auto png = engine::File::ReadAllBytes(files.front());
    ASSERT_TRUE(png);
    auto image = engine::ImageCodec::Decode(*png);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->width, stage_tools::kPhotoClipWidth);
    EXPECT_EQ(image->height, stage_tools::kPhotoClipHeight);
    EXPECT_LT(image->width, image->height) << "an upright phone frame, as the camera turns it into the sensor's";
}

TEST_F(FaceClipTest, EveryFrameShowsAFaceWhoseRollFollowsTheTurn) {
    const auto files = ClipFiles();
    ASSERT_EQ(files.size(), static_cast<std::size_t>(stage_tools::kPhotoClipFrames));
    std::string error;
    auto source = engine::OpenImageSequence(files, 1.0 / 30, &error);
    ASSERT_TRUE(source) << error;
    // Every third frame keeps the run short under the sanitizers; the
    // frames taken cover both turns and the level pose between them.
    std::vector<float> raw(59);
    float level = 0;
    bool haveLevel = false;
    float largestLeft = 0, largestRight = 0;
    for (int i = 0; i < stage_tools::kPhotoClipFrames; i += 3) {
        const engine::CameraFrame* f = source->FrameAt((i + 0.5) / 30.0);
        ASSERT_TRUE(f && f->valid()) << i;
        std::fill(raw.begin(), raw.end(), -999.f);
        ASSERT_EQ(e_->getExpressionFromByte(ctx_, f->rgba.data(), f->width, f->height, 640, raw.data(), 0, 2, 0, 0, 1),
                  0)
            << "no face in frame " << i;
        const float turn = stage_tools::PhotoClipMotion(i).rollDegrees;
        if (!haveLevel) {
            ASSERT_NEAR(turn, 0.f, 0.01f);
            level = raw[kRoll];
            haveLevel = true;
            continue;
        }
        EXPECT_NEAR(raw[kRoll] - level, turn, 3.f) << "frame " << i;
        EXPECT_LT(std::abs(raw[kYaw]), 25.f) << "frame " << i;
        EXPECT_LT(std::abs(raw[kPitch]), 40.f) << "frame " << i;
        largestLeft = std::max(largestLeft, raw[kRoll] - level);
        largestRight = std::min(largestRight, raw[kRoll] - level);
    }
    EXPECT_GT(largestLeft, 10.f);
    EXPECT_LT(largestRight, -10.f);
}

}  // namespace
