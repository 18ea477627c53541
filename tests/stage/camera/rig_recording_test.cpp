// The rig's recording forwards on the real recording manager: the rig's
// creation sets it up, a host GIF stops itself and reports "StopRecordGif"
// with a real file, and a host video answers its stop with its path.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "content/bundle_manager.h"
#include "core/callback_manager.h"
#include "engine/audio/audio_mixer.h"
#include "engine/core/player.h"
#include "engine/media/media_encoder.h"
#include "stage/camera/camera_manager.h"
#include "stage/camera/camera_rig.h"
#include "stage/recording/record_manager.h"
#include "stage/recording/watermark_scene.h"
#include "tests/engine/gfx/gfx_fixture.h"

namespace stage_test {
namespace {

using stage::CameraManager;

// Unlike RigFixture, nothing here replaces the recorder slots, so the calls reach the recording
// manager and leave files in a folder below the test's temporary directory.
class RigRecordingTest : public GfxFixture {
protected:
    void SetUp() override {
        GfxFixture::SetUp();
        out_ = tempDir_ / "recordings";
        std::filesystem::create_directories(out_);
        engine::MediaEncoder::setOutputFolder(out_.string());
        engine::AudioMixer::Install();
        stage::CallBackManager::Reset();
        stage::CallBackManager::SetHostSink([this](const std::string& name, const std::vector<std::string>& payload) {
            // names_ and heard_ grow together, so one index addresses both; Await depends on that.
            heard_.push_back(payload);
            names_.push_back(name);
        });
        CameraManager::Reset();
        stage::InstallCameraRig();
        // Built before the rig, because the manager is expected to know the watermark camera as
        // soon as the rig exists.
        stage::BuildWaterMarkCamera();
        auto* rig = engine::GameObject::Create("Main Camera");
        auto* camera = rig->AddComponent<engine::Camera>();
        camera->setMainCamera(true);
        camera->setClearFlags(engine::CameraClearFlags::SolidColor);
        camera->setBackgroundColor({1, 0, 0, 1});
        stage::BuildCameraRig(rig);
    }
    void TearDown() override {
        // The recording manager goes first, while the output folder, the mixer and the host sink
        // it may still use are in place.
        stage::RecordManager::Reset();
        stage::RecordManager::ResetInstance();
        stage::BundleManager::OnDestroy();
        CameraManager::recorder = {};
        CameraManager::Reset();
        stage::CallBackManager::SetHostSink(nullptr);
        stage::CallBackManager::Reset();
        engine::AudioMixer::Reset();
        engine::MediaEncoder::setOutputFolder("");
        GfxFixture::TearDown();
    }
    // The payload of the first answer under `name`, after up to `frames` frames.
    std::vector<std::string> Await(const std::string& name, int frames = 3000) {
        // Looks before it runs a frame, so an answer that is already there costs no time. With
        // frames = 1 the call asks only whether the answer has come by now: the single frame runs
        // after the look.
        for (int i = 0; i < frames; ++i) {
            for (std::size_t k = 0; k < names_.size(); ++k)
                if (names_[k] == name) return heard_[k];
            engine::Player::Frame();
        }
        // An empty payload stands for a timeout, which is why callers check the size before they
        // index.
        return {};
    }
    static std::string Head(const std::string& path, std::size_t n) {
        std::ifstream f(path, std::ios::binary);
        // The string keeps n characters whatever was read, so a file shorter than n yields
        // trailing NULs and fails a comparison instead of reading out of bounds.
        std::string s(n, '\0');
        f.read(s.data(), static_cast<std::streamsize>(n));
        return s;
    }

    std::filesystem::path out_;
    std::vector<std::string> names_;
    std::vector<std::vector<std::string>> heard_;
};

TEST_F(RigRecordingTest, TheRigsCreationSetsTheRecorderUpWithBothCameras) {
    stage::RecordManager* manager = stage::RecordManager::GetInstance();
    ASSERT_NE(manager, nullptr);
    ASSERT_EQ(manager->recordCameras().size(), 2u);
    EXPECT_EQ(manager->recordCameras()[0], engine::Camera::main());
    EXPECT_NE(manager->waterMarkCamera(), nullptr);
}

TEST_F(RigRecordingTest, HostGifStopsItselfAndReportsTheFileUnasked) {
    CameraManager::StartRecordGIF(64, 64, 0.1f, 0, stage::CallBackManager::instance().addMethod("StartRecordGIF", 1));
    // No frame has run yet, so the start must be answered inside the call itself.
    ASSERT_FALSE(names_.empty());
    EXPECT_EQ(names_[0], "StartRecordGIF");
    // The test never asks for a stop. The answer can come only from the recording ending by itself
    // while Await runs frames.
    const auto stop = Await("StopRecordGif");
    ASSERT_EQ(stop.size(), 3u) << "no unasked StopRecordGif";
    EXPECT_EQ(stop[1], "True");
    EXPECT_EQ(Head(stop[2], 6), "GIF89a");
}

TEST_F(RigRecordingTest, HostVideoAnswersItsStopWithThePath) {
    // The flag arrives as host text with blanks around it, and the start must still be answered.
    CameraManager::StartRecordVideo(" False ", 64, 64, stage::CallBackManager::instance().addMethod("StartRecordVideo", 1));
    ASSERT_FALSE(Await("StartRecordVideo", 1).empty());
    // Gives the encoder some frames before the stop; the path is then awaited, as the file may be
    // finished later than the stop call.
    engine::Player::RunFrames(20);
    CameraManager::StopRecordVideo(stage::CallBackManager::instance().addMethod("StopRecordVideo", 1));
    const auto stop = Await("StopRecordVideo");
    ASSERT_EQ(stop.size(), 3u);
    EXPECT_TRUE(std::filesystem::exists(stop[2]));
    EXPECT_EQ(std::filesystem::path(stop[2]).extension(), ".mp4");
}

}  // namespace
}  // namespace stage_test
