// Device cameras, their frame sources and the native-library loader.

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "engine/core/application.h"
#include "engine/core/player.h"
#include "engine/device/camera_frame_source.h"
#include "engine/device/native_library.h"
#include "engine/device/web_cam_texture.h"
#include "engine/gfx/image_codec.h"
#include "engine/gfx/texture.h"
#include "engine/io/storage.h"
#include "engine/media/media_encoder.h"
#include "tests/support/player_fixture.h"

namespace stage_test {
namespace {

using engine::CameraFrame;
using engine::ScreenOrientation;
using engine::WebCamTexture;

// A picture whose pixels name their place: red = x, green = y from the top.
CameraFrame Numbered(int width, int height) {
    // Coordinates are stored in single bytes, so they stay unique for sides up to 256 pixels.
    CameraFrame f;
    f.width = width;
    f.height = height;
    f.rgba.resize(static_cast<std::size_t>(width) * height * 4);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // Rows are stored bottom first, so a y counted from the top goes to row height - 1 -
            // y. In a 4 x 2 picture the top-right pixel (3, 0) starts at byte (1 * 4 + 3) * 4 =
            // 28.
            auto* p = &f.rgba[(static_cast<std::size_t>(height - 1 - y) * width + x) * 4];
            p[0] = static_cast<std::uint8_t>(x), p[1] = static_cast<std::uint8_t>(y), p[2] = 7, p[3] = 255;
        }
    return f;
}

// The pixel at (x, y from the top) of a bottom-first picture.
engine::Color32 At(const CameraFrame& f, int x, int y) {
    const auto* p = &f.rgba[(static_cast<std::size_t>(f.height - 1 - y) * f.width + x) * 4];
    return {p[0], p[1], p[2], p[3]};
}

CameraFrame Solid(int width, int height, std::uint8_t r) {
    CameraFrame f;
    f.width = width, f.height = height;
    // Filling with 255 makes the picture opaque; the loop below then overwrites red, green and
    // blue and leaves alpha alone.
    f.rgba.assign(static_cast<std::size_t>(width) * height * 4, 255);
    for (std::size_t i = 0; i < f.rgba.size(); i += 4) f.rgba[i] = r, f.rgba[i + 1] = 0, f.rgba[i + 2] = 0;
    return f;
}

// The device list, the camera permission and the screen orientation are static state that outlives
// a test, so they are put back around each one. LandscapeRight is the starting orientation because
// pictures are not turned in it, which lets tests compare sizes directly.
class DeviceCameraTest : public PlayerFixture {
protected:
    void SetUp() override {
        PlayerFixture::SetUp();
        engine::CameraPermission::Reset();
        engine::Screen::setOrientation(ScreenOrientation::LandscapeRight);
    }
    void TearDown() override {
        WebCamTexture::ResetDevices();
        engine::CameraPermission::Reset();
        PlayerFixture::TearDown();
    }
};

TEST_F(DeviceCameraTest, DefaultDevicesAreBackThenFront) {
    WebCamTexture::ResetDevices();
    const auto& devices = WebCamTexture::devices();
    ASSERT_EQ(devices.size(), 2u);
    EXPECT_FALSE(devices[0].isFrontFacing);
    EXPECT_TRUE(devices[1].isFrontFacing);
    // A camera made with an unlisted name is a usable object that never opens, and Play on it has
    // no effect.
    WebCamTexture unknown("no such camera");
    EXPECT_FALSE(unknown.isOpen());
    unknown.Play();
    EXPECT_FALSE(unknown.isPlaying());
}

TEST_F(DeviceCameraTest, APlaceholderSizeUntilTheFirstPictureArrivesAFrameAfterPlay) {
    auto source = std::make_shared<engine::ScriptedFrameSource>();
    ASSERT_TRUE(source->Push(Numbered(160, 120)));
    // A 4 x 4 picture needs 64 bytes and this one has ten, so Push refuses it and the source keeps
    // just the first picture.
    EXPECT_FALSE(source->Push(CameraFrame{4, 4, std::vector<std::uint8_t>(10)}));  // size and bytes disagree
    WebCamTexture::SetDevices({{{"cam", true}, source}});
    WebCamTexture cam("cam");
    ASSERT_TRUE(cam.isOpen());
    // Play delivers nothing by itself; the picture comes with the next Player::Frame. Until then
    // the size stays below 100 and there are no pixels, so code that needs the real size has to
    // wait. The 160 x 120 picture is larger than that bound both ways, so the two states cannot be
    // confused.
    cam.Play();
    EXPECT_LT(cam.width(), 100);
    EXPECT_LT(cam.height(), 100);
    EXPECT_TRUE(cam.GetPixels32().empty());
    engine::Player::Frame();
    EXPECT_EQ(cam.width(), 160);
    EXPECT_EQ(cam.height(), 120);
    EXPECT_TRUE(cam.didUpdateThisFrame());
    EXPECT_EQ(cam.GetPixels32().size(), 160u * 120u);
    engine::Player::Frame();
    EXPECT_FALSE(cam.didUpdateThisFrame());  // the same picture
    // Stop freezes the last picture; the preview keeps it.
    cam.Stop();
    // This smaller picture is pushed after Stop and must not replace the 160 x 120 one.
    source->Push(Numbered(80, 60));
    engine::Player::Frame();
    EXPECT_EQ(cam.width(), 160);
    EXPECT_EQ(cam.texture()->width(), 160);
}

TEST_F(DeviceCameraTest, PicturesArriveInTheSensorsOrientation) {
    // A 4 x 2 picture; where its top-left and top-right pixels land.
    struct Case {
        ScreenOrientation orientation;
        int width, height;
        int topLeftX, topLeftY, topRightX, topRightY;
    };
    // For Portrait a pixel (x, y) of the upright picture moves to (height - 1 - y, x): with height
    // 2 the top-left (0, 0) lands at (1, 0) and the top-right (3, 0) at (1, 3). LandscapeLeft is a
    // half turn, and PortraitUpsideDown a quarter turn the other way.
    const Case cases[] = {
        {ScreenOrientation::LandscapeRight, 4, 2, 0, 0, 3, 0},
        {ScreenOrientation::Portrait, 2, 4, 1, 0, 1, 3},  // a quarter clockwise
        {ScreenOrientation::LandscapeLeft, 4, 2, 3, 1, 0, 1},
        {ScreenOrientation::PortraitUpsideDown, 2, 4, 0, 3, 0, 0},
    };
    const CameraFrame upright = Numbered(4, 2);
    for (const auto& c : cases) {
        engine::Screen::setOrientation(c.orientation);
        const CameraFrame s = engine::ToSensorOrientation(upright);
        ASSERT_EQ(s.width, c.width) << static_cast<int>(c.orientation);
        ASSERT_EQ(s.height, c.height) << static_cast<int>(c.orientation);
        // The colour names the upright pixel it came from. Two corners of one edge are enough to
        // fix the turn and also to rule out a mirrored picture.
        EXPECT_EQ(At(s, c.topLeftX, c.topLeftY), (engine::Color32{0, 0, 7, 255})) << static_cast<int>(c.orientation);
        EXPECT_EQ(At(s, c.topRightX, c.topRightY), (engine::Color32{3, 0, 7, 255})) << static_cast<int>(c.orientation);
    }
}

TEST_F(DeviceCameraTest, TurningTheScreenTurnsTheNextPicture) {
    auto source = std::make_shared<engine::ScriptedFrameSource>();
    source->Push(Numbered(160, 120));
    WebCamTexture::SetDevices({{{"cam", false}, source}});
    WebCamTexture cam("cam");
    cam.Play();
    engine::Player::Frame();
    EXPECT_EQ(cam.width(), 160);
    // The source still holds the same single picture, yet the change must show: orientation is
    // applied as a frame is delivered, not once at Play, so 160 x 120 becomes 120 x 160.
    engine::Screen::setOrientation(ScreenOrientation::Portrait);
    engine::Player::Frame();
    EXPECT_EQ(cam.width(), 120);
    EXPECT_EQ(cam.height(), 160);
}

TEST_F(DeviceCameraTest, ThePermissionIsAnsweredAFrameLater) {
    for (bool granted : {true, false}) {
        engine::CameraPermission::Reset();
        engine::CameraPermission::setGranted(granted);
        // Even with the grant already set, authorization reads false until the next frame, so
        // callers must wait for the request to be done before they ask.
        auto request = engine::CameraPermission::RequestUserAuthorization();
        EXPECT_FALSE(request->isDone());
        EXPECT_FALSE(engine::CameraPermission::HasUserAuthorization());
        engine::Player::Frame();
        EXPECT_TRUE(request->isDone());
        EXPECT_EQ(engine::CameraPermission::HasUserAuthorization(), granted);
    }
}

TEST_F(DeviceCameraTest, SequencesLoopByStageTime) {
    std::vector<CameraFrame> frames = {Solid(8, 8, 10), Solid(8, 8, 20), Solid(8, 8, 30)};
    // Two frames of the stepped clock (1/30 s) per picture.
    WebCamTexture::SetDevices({{{"cam", false}, std::make_shared<engine::FrameSequenceSource>(frames, 2.0 / 30.0)}});
    WebCamTexture cam("cam");
    cam.Play();
    std::vector<int> seen;
    for (int i = 0; i < 8; ++i) {
        engine::Player::Frame();
        seen.push_back(cam.GetPixels32().at(0).r);
    }
    // Frame n reads the sequence at n/30 s, so the picture index is n / 2 rounded down, modulo 3.
    // Frame 1 shows 10, frames 2 and 3 show 20, and frame 6 wraps round to 10.
    EXPECT_EQ(seen, (std::vector<int>{10, 20, 20, 30, 30, 10, 10, 20}));
}

TEST_F(DeviceCameraTest, ImageFilesAndVideoFilesServeAsCameras) {
    const std::string folder = engine::Application::persistentDataPath() + "/shots";
    ASSERT_TRUE(engine::Directory::CreateDirectory(folder));
    // Named out of order on purpose: files play in name order.
    const std::pair<const char*, std::uint8_t> shots[] = {{"b.png", 60}, {"a.png", 30}, {"c.jpg", 200}};
    for (auto [name, red] : shots) {
        const auto f = Solid(40, 24, red);
        const auto bytes = std::string(name).ends_with(".png") ? engine::ImageCodec::EncodePNG(f.rgba, 40, 24)
                                                               : engine::ImageCodec::EncodeJPG(f.rgba, 40, 24, 95);
        ASSERT_TRUE(engine::File::WriteAllBytes(folder + "/" + name, bytes));
    }
    // A file that is no picture must not take a place in the folder's sequence, and opening it
    // directly has to fail with a message.
    ASSERT_TRUE(engine::File::WriteAllText(folder + "/notes.txt", "skipped"));
    std::string error;
    auto images = engine::OpenFrameSource(folder, &error);
    ASSERT_TRUE(images) << error;
    const std::uint8_t expected[] = {30, 60, 200};
    for (int i = 0; i < 3; ++i) {
        // Pictures in a folder last 1/30 s each. The extra millisecond keeps the time past the
        // boundary, where rounding could otherwise pick the picture before.
        const auto* f = images->FrameAt(i / 30.0 + 0.001);
        ASSERT_TRUE(f && f->valid());
        // The JPG is lossy, so its red may come back slightly off 200.
        EXPECT_NEAR(f->rgba[0], expected[i], 4) << i;
    }
    EXPECT_FALSE(engine::OpenFrameSource(folder + "/notes.txt", &error));
    EXPECT_FALSE(error.empty());

    // A short video whose top half is red and bottom half blue.
    const std::string video = engine::Application::persistentDataPath() + "/clip.mp4";
    engine::MP4Settings s;
    s.width = 64, s.height = 48;
    auto encoder = engine::MediaEncoder::CreateMP4(video, s, &error);
    ASSERT_TRUE(encoder) << error;
    std::vector<std::uint8_t> pixels(64 * 48 * 4, 255);
    for (int row = 0; row < 48; ++row)  // bottom row first
        for (int x = 0; x < 64; ++x) {
            auto* p = &pixels[(row * 64 + x) * 4];
            // Row 0 is the bottom, so rows 24 to 47 form the upper half.
            const bool top = row >= 24;
            p[0] = top ? 230 : 20, p[1] = 20, p[2] = top ? 20 : 230;
        }
    // The same picture is committed throughout, so it does not matter which one FrameAt(0.2) later
    // returns.
    for (int i = 0; i < 12; ++i) ASSERT_TRUE(encoder->CommitFrame(pixels, i * 33'333'333LL));
    bool finished = false;
    encoder->FinishWriting([&](const std::string&, const std::string& e) {
        finished = true;
        error = e;
    });
    // Writing ends some time after FinishWriting returns, so frames are stepped until the callback
    // has run. The limit of 2000 rounds makes a stuck encoder fail the test instead of hanging it.
    for (int i = 0; i < 2000 && !finished; ++i) {
        engine::Player::Frame();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ASSERT_TRUE(finished);
    // The callback overwrites error, which the refused text file had filled, so an empty string
    // here is the encoder's own answer.
    ASSERT_EQ(error, "");
    auto clip = engine::OpenFrameSource(video, &error);
    ASSERT_TRUE(clip) << error;
    const auto* f = clip->FrameAt(0.2);
    ASSERT_TRUE(f && f->valid());
    EXPECT_EQ(f->width, 64);
    EXPECT_EQ(f->height, 48);
    // Rows 4 and 44 lie well away from the seam at row 24, and the bound of 180 leaves room for
    // what compression does to the written 230.
    EXPECT_GT(At(*f, 32, 4).r, 180);   // top stays on top
    EXPECT_GT(At(*f, 32, 44).b, 180);
    EXPECT_FALSE(engine::OpenVideoFile(engine::Application::persistentDataPath() + "/none.mp4", &error));
    // A capture device that is not there (no camera on a build machine).
    error.clear();
    // error was emptied just before, so the path found in it must come from this call.
    EXPECT_FALSE(engine::OpenFrameSource("/dev/video-not-here", &error));
    EXPECT_NE(error.find("/dev/video-not-here"), std::string::npos);
}

TEST(NativeLibrary, OpensByPathAndFindsEntries) {
    std::string error;
    EXPECT_FALSE(engine::NativeLibrary::Open("/nonexistent/libnothing.so", &error));
    EXPECT_FALSE(error.empty());
    // The library named by the macro has to export createExpressionEstimator; an unknown entry and
    // a null name both give null.
    auto lib = engine::NativeLibrary::Open(STAGE_PELMORA_LIBRARY, &error);
    ASSERT_TRUE(lib) << error;
    EXPECT_NE(lib->Symbol("createExpressionEstimator"), nullptr);
    EXPECT_EQ(lib->Symbol("noSuchEntry"), nullptr);
    EXPECT_EQ(lib->Symbol(nullptr), nullptr);
}

}  // namespace
}  // namespace stage_test
