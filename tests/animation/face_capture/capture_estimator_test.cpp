// Capture with the real estimator: drawn faces through a looping camera in
// the sensor's orientation, for each screen orientation the capture knows.

#include <gtest/gtest.h>

#include <filesystem>

#include "animation/face_capture/pelmora_tables.h"
#include "animation/mobile_zk.h"
#include "engine/core/application.h"
#include "engine/device/web_cam_texture.h"
#include "engine/io/storage.h"
#include "tests/animation/command_fixture.h"
#include "tools/capture-view/drawn_face.h"

namespace stage_test {
namespace {

using animation::Mobile_ZK;

class CaptureEstimatorTest : public AnimationCommandFixture {
protected:
    void SetUp() override {
        AnimationCommandFixture::SetUp();
        ZEKA::PelmoraLibrary::Reset();
        ZEKA::PelmoraLibrary::path() = STAGE_PELMORA_LIBRARY;
        Mobile_ZK::ResetClassState();
        engine::CameraPermission::Reset();
        // The package's estimator files, as the sample package has them.
        const std::string package = engine::Application::streamingAssetsPath();
        std::filesystem::create_directories(package);
        engine::File::WriteAllText(package + "/config_v3.0.0.txt", "landmark_model = MODEL_ZK_IM_FT_v2.0.0.mnn\n");
        engine::File::WriteAllText(package + "/MODEL_ZK_IM_FT_v2.0.0.mnn", "pelmora-landmarks 1\n");
        role_ = MakeRole("1");
    }
    void TearDown() override {
        if (view_) engine::DestroyImmediate(view_);
        engine::WebCamTexture::ResetDevices();
        engine::Screen::setOrientation(engine::ScreenOrientation::Portrait);
        Mobile_ZK::ResetClassState();
        // The view's estimator goes with the player; the library after it.
        AnimationCommandFixture::TearDown();
        ZEKA::PelmoraLibrary::Reset();
    }
    engine::GameObject* view_ = nullptr;
    engine::GameObject* role_ = nullptr;
};

TEST_F(CaptureEstimatorTest, EveryScreenOrientationReadsTheSameFace) {
    FacePose pose;
    pose.yaw = 15, pose.roll = -8, pose.jaw = 0.5f;
    pose.eyeOpen[1] = 0.1f;  // the subject's left eye shut
    const auto upright = DrawFace(360, 480, pose);
    engine::WebCamTexture::SetDevices(
        {{{"back", false}, nullptr},
         {{"front", true}, std::make_shared<engine::FrameSequenceSource>(std::vector<engine::CameraFrame>{upright}, 1.0)}});
    view_ = engine::Instantiate(Mobile_ZK::BuildTemplate());
    auto* zk = view_->GetComponent<Mobile_ZK>();
    zk->ToggleAni(true, false, "1", "");
    ASSERT_TRUE(RunUntil([&] { return zk->started && Mobile_ZK::aniOn && zk->setupExpEstimator; }, 120));
    using O = engine::ScreenOrientation;
    for (O o : {O::Portrait, O::LandscapeLeft, O::LandscapeRight}) {
        engine::Screen::setOrientation(o);
        engine::Player::RunFrames(4);  // the smoothing settles on the new frame
        EXPECT_EQ(zk->result, 0) << static_cast<int>(o);
        EXPECT_NEAR(zk->faceInfo[65], 15, 2) << static_cast<int>(o);
        EXPECT_NEAR(zk->faceInfo[66], -8, 2) << static_cast<int>(o);
        EXPECT_NEAR(zk->faceInfo[17], 50, 10) << static_cast<int>(o);   // jawOpen
        EXPECT_GT(zk->faceInfo[0], 80) << static_cast<int>(o);          // eyeBlinkLeft
        EXPECT_LT(zk->faceInfo[7], 20) << static_cast<int>(o);          // eyeBlinkRight
        EXPECT_FLOAT_EQ(Head(role_)->GetBlendShapeWeight(17), zk->faceInfo[17]) << static_cast<int>(o);
    }
}

}  // namespace
}  // namespace stage_test
