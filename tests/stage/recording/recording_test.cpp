// The JPG sequence writer, recording names and the camera inputs: what each
// writes or commits, the right way up, with the frame-skip rule.

#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>
#include <fstream>
#include <set>

#include "engine/core/application.h"
#include "engine/gfx/image_codec.h"
#include "stage/recording/camera_input.h"
#include "stage/recording/jpg_recorder.h"
#include "engine/core/wall_clock.h"
#include "stage/recording/recording_names.h"
#include "tests/engine/gfx/gfx_fixture.h"

namespace stage_test {
namespace {

using namespace engine;
using namespace stage;

// Bottom rows (first in memory) red, the rest green.
std::vector<std::uint8_t> BottomRed(int w, int h) {
    std::vector<std::uint8_t> px(static_cast<size_t>(w) * h * 4);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            std::uint8_t* p = &px[(static_cast<size_t>(y) * w + x) * 4];
            // Integer division sets the border: a height of 32 gives 8, so rows 0 to 7 are red and
            // rows 8 to 31 green. A height below 4 would give no red row.
            p[0] = y < h / 4 ? 240 : 0;
            p[1] = y < h / 4 ? 0 : 240;
            p[2] = 0;
            p[3] = 255;
        }
    return px;
}

class RecordingTest : public PlayerFixture {
protected:
    void SetUp() override {
        PlayerFixture::SetUp();
        // The output folder is static and outlives a test, so it is reset on both sides: here
        // against whatever ran before, in TearDown for whatever runs next.
        MediaEncoder::setOutputFolder("");
    }
    void TearDown() override {
        MediaEncoder::setOutputFolder("");
        PlayerFixture::TearDown();
    }
    // Turns the callback of FinishWriting into a plain return value. Frames are run until the
    // callback fires, 2000 at most, so a writer that stays silent fails the expectation instead of
    // hanging the run. The path comes first in the pair, the error second.
    template <class Writer>
    std::pair<std::string, std::string> Finish(Writer& writer) {
        std::pair<std::string, std::string> result;
        bool done = false;
        writer.FinishWriting([&](const std::string& path, const std::string& error) {
            result = {path, error};
            done = true;
        });
        for (int i = 0; i < 2000 && !done; ++i) Player::Frame();
        EXPECT_TRUE(done);
        return result;
    }
};

TEST_F(RecordingTest, JPGFramesAreNumberedFromOneAndUpright) {
    JPGRecorder recorder(48, 32, 100);
    EXPECT_EQ(std::filesystem::path(recorder.recordingPath()).parent_path(), Application::persistentDataPath());
    EXPECT_TRUE(std::filesystem::is_directory(recorder.recordingPath()));
    auto frame = BottomRed(48, 32);
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(recorder.CommitFrame(frame, 0));
    // A full frame is 48 * 32 * 4 = 6144 bytes; 16 bytes are four pixels and must be refused. The
    // refusal must not use up a number either, which the check for 4.jpg at the end covers.
    EXPECT_FALSE(recorder.CommitFrame(std::span(frame).first(16), 0));
    std::vector<float> sound(2);
    // An image sequence has no place for sound, so samples are turned down rather than silently
    // accepted.
    EXPECT_FALSE(recorder.CommitSamples(sound, 0));
    auto [path, error] = Finish(recorder);
    EXPECT_EQ(error, "");
    EXPECT_EQ(path, recorder.recordingPath());
    // Finishing closes the recorder for good: a frame of the right size is now refused too.
    EXPECT_FALSE(recorder.CommitFrame(frame, 0));
    for (int n = 1; n <= 3; ++n) {
        std::ifstream in(std::filesystem::path(path) / (std::to_string(n) + ".jpg"), std::ios::binary);
        std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
        auto image = ImageCodec::Decode(bytes);
        ASSERT_TRUE(image) << n;
        EXPECT_EQ(image->width, 48);
        EXPECT_EQ(image->height, 32);
        // Decoded rows run from the top while the committed ones ran from the bottom. Row 2 here
        // is source row 29, which is green, and row 30 is source row 1, which is red. A missing
        // flip would swap the two. The bound of 200 instead of 240 leaves room for JPEG loss.
        const std::uint8_t* top = &image->rgba[(2 * 48 + 5) * 4];
        const std::uint8_t* bottom = &image->rgba[(30 * 48 + 5) * 4];
        EXPECT_GT(top[1], 200);
        EXPECT_GT(bottom[0], 200);
    }
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(path) / "4.jpg"));
}

TEST_F(RecordingTest, JPGQualityIsClampedAndAnEmptySequenceFinishes) {
    // Each pair is the quality asked for and the one kept: 0 and -5 rise to 1, 150 drops to 100,
    // and values from 1 to 100 stay.
    const std::pair<int, int> cases[] = {{0, 1}, {-5, 1}, {1, 1}, {55, 55}, {100, 100}, {150, 100}};
    for (auto [asked, kept] : cases) EXPECT_EQ(JPGRecorder(8, 8, asked).quality(), kept) << asked;
    // Without a single committed frame the callback still has to come, and with the recorder's own
    // path.
    JPGRecorder empty(8, 8, 90);
    auto [path, error] = Finish(empty);
    EXPECT_EQ(path, empty.recordingPath());
}

TEST_F(RecordingTest, NamesFollowTheLocalTimeAndNeverRepeat) {
    std::tm local{};
    // tm counts years from 1900 and months from zero, so month 2 is March, printed as 03. An isdst
    // of -1 lets mktime work out daylight saving for that day.
    local.tm_year = 2026 - 1900, local.tm_mon = 2, local.tm_mday = 5;
    local.tm_hour = 17, local.tm_min = 4, local.tm_sec = 9, local.tm_isdst = -1;
    // time_t is used here for whole seconds, so the milliseconds are added afterwards; they end
    // the name as 007.
    auto when = std::chrono::system_clock::from_time_t(std::mktime(&local)) + std::chrono::milliseconds(7);
    EXPECT_EQ(RecordingNames::Format(when, ".mp4"), "recording_2026_03_05_17_04_09_007.mp4");
    EXPECT_EQ(RecordingNames::Format(when, ""), "recording_2026_03_05_17_04_09_007");

    MediaEncoder::setOutputFolder((tempDir_ / "out").string());
    // An ofstream creates no folders. Without this one the files below would not appear, and no
    // name would count as taken.
    std::filesystem::create_directories(tempDir_ / "out");
    std::set<std::string> names;
    // Several rounds can fall into the same millisecond. Writing a file under each name forces
    // Next to look at the disk as well as at the time.
    for (int i = 0; i < 5; ++i) {
        std::string path = RecordingNames::Next(".gif");
        EXPECT_EQ(std::filesystem::path(path).parent_path(), tempDir_ / "out");
        EXPECT_TRUE(names.insert(path).second) << path;
        std::ofstream(path) << "x";  // in use from now on
    }

    // The moment comes from the engine's wall clock, which a test can set.
    engine::WallClock::SetSource([when] { return when; });
    EXPECT_EQ(std::filesystem::path(RecordingNames::Next(".gif")).filename(), "recording_2026_03_05_17_04_09_007.gif");
    // With the time held still at 007, taking that name makes Next move on to the following free
    // millisecond, 008.
    std::ofstream(tempDir_ / "out" / "recording_2026_03_05_17_04_09_007.gif") << "x";
    EXPECT_EQ(std::filesystem::path(RecordingNames::Next(".gif")).filename(), "recording_2026_03_05_17_04_09_008.gif");
    // The source is shared by the whole process; left in place, it would freeze the time for later
    // tests.
    engine::WallClock::Reset();
}

// Stands in for an encoder and keeps what it is given. The span only views the caller's pixels, so
// each frame is copied before CommitFrame returns.
class CaptureWriter final : public FrameWriter {
public:
    CaptureWriter(int w, int h) : w_(w), h_(h) {}
    int frameWidth() const override { return w_; }
    int frameHeight() const override { return h_; }
    bool CommitFrame(std::span<const std::uint8_t> pixels, std::int64_t ts) override {
        frames.emplace_back(pixels.begin(), pixels.end());
        stamps.push_back(ts);
        return true;
    }
    std::vector<std::vector<std::uint8_t>> frames;
    std::vector<std::int64_t> stamps;
    int w_, h_;
};

// A portrait screen, 48x64, whose top 48x16 strip is blue and the rest red,
// seen by a camera drawing a blue quad over a red background.
class CameraInputTest : public GfxFixture {
protected:
    void Configure(PlayerSettings& s) override {
        s.screenWidth = 48;
        s.screenHeight = 64;
    }
    void SetUp() override {
        GfxFixture::SetUp();
        camera_ = CameraInto(nullptr, Color(1, 0, 0, 1));
        camera_->setOrthographic(true);
        // The size is half the visible height, so y runs from -1 to 1. At 48 to 64 the width is
        // 1.5 units, which the quad, scaled to 2, covers from side to side.
        camera_->setOrthographicSize(1);
        camera_->transform()->setPosition({0, 0, -5});
        // Ortho height 2 units over 64 px: the top quarter is y in 0.5..1.
        QuadObject("top", {0, 0.75f, 0}, ColorMaterial(Color(0, 0, 1, 1)), 1)->transform()->setLocalScale({2, 0.25f, 1});
    }
    Camera* camera_ = nullptr;
};

TEST_F(CameraInputTest, CommitsEveryFrameSkipPlusOnethFrameStampedOnTheClock) {
    struct Row {
        int frameSkip, frames, commits;
    };
    // The first frame is always committed, then one in frameSkip + 1. A skip of 4 over 6 frames
    // takes the first and the sixth; a skip of 2 over one frame still takes one.
    const Row rows[] = {{0, 6, 6}, {1, 6, 3}, {4, 6, 2}, {2, 1, 1}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.frameSkip);
        auto writer = std::make_shared<CaptureWriter>(24, 32);
        std::vector<Camera*> cameras{camera_};
        RealtimeClock clock;
        CameraInput input(writer, clock, cameras);
        input.frameSkip = r.frameSkip;
        Player::RunFrames(r.frames);
        input.Dispose();
        // Disposing a second time must do no harm.
        input.Dispose();
        // This has to stop the test on failure, since back() and frames[0] below need at least one
        // entry.
        ASSERT_EQ(static_cast<int>(writer->frames.size()), r.commits);
        EXPECT_TRUE(std::is_sorted(writer->stamps.begin(), writer->stamps.end()));
        EXPECT_GT(writer->stamps.back(), 0);
        // Bottom first: the blue strip is in the last rows.
        const auto& px = writer->frames[0];
        // The 24x32 output is half the screen in both directions, so the blue strip fills rows 24
        // to 31. Row 2 must be red and row 30 blue.
        EXPECT_GT(px[(2 * 24 + 12) * 4 + 0], 200);   // bottom: red
        EXPECT_GT(px[(30 * 24 + 12) * 4 + 2], 200);  // top: blue
        Player::RunFrames(2);
        EXPECT_EQ(static_cast<int>(writer->frames.size()), r.commits);  // nothing after disposal
    }
}

TEST_F(CameraInputTest, TheCroppedInputRecordsTheTopSquareScaled) {
    auto writer = std::make_shared<CaptureWriter>(12, 12);
    std::vector<Camera*> cameras{camera_};
    // The top 48x48 square of the portrait screen: blue in its top third.
    EmojiCameraInput input(writer, std::nullopt, Rect{0, 16, 48, 48}, nullptr, cameras);
    Player::RunFrames(2);
    input.Dispose();
    ASSERT_EQ(writer->frames.size(), 2u);
    EXPECT_EQ(writer->stamps, (std::vector<std::int64_t>{0, 0}));  // no clock
    const auto& px = writer->frames[0];
    // The square shrinks from 48 to 12, a factor of 4, so the 16 blue pixels become rows 8 to 11.
    // Row 10 lies inside them, row 3 well below.
    EXPECT_GT(px[(10 * 12 + 6) * 4 + 2], 200);  // near the top: blue
    EXPECT_GT(px[(3 * 12 + 6) * 4 + 0], 200);   // lower: red
}

TEST_F(CameraInputTest, ARectangleIsClampedToTheScreenAndAnEmptyOneRecordsNothing) {
    std::vector<Camera*> cameras{camera_};
    auto writer = std::make_shared<CaptureWriter>(8, 8);
    EmojiCameraInput partly(writer, std::nullopt, Rect{-10, 40, 100, 100}, nullptr, cameras);
    // x from -10 to 90 is cut to 0 to 48, and y from 40 to 140 to 40 to 64, which leaves a height
    // of 24.
    EXPECT_EQ(partly.rect().x, 0);
    EXPECT_EQ(partly.rect().y, 40);
    EXPECT_EQ(partly.rect().width, 48);
    EXPECT_EQ(partly.rect().height, 24);
    auto none = std::make_shared<CaptureWriter>(8, 8);
    // This rectangle shares no pixel with the screen. The input can still be built, run and
    // disposed, but its writer gets no frame.
    EmojiCameraInput outside(none, std::nullopt, Rect{100, 100, 20, 20}, nullptr, cameras);
    Player::RunFrames(2);
    partly.Dispose();
    outside.Dispose();
    EXPECT_EQ(writer->frames.size(), 2u);
    EXPECT_TRUE(none->frames.empty());
}

TEST_F(CameraInputTest, CamerasAreSortedByDepthInTheCallersArray) {
    Camera* front = CameraInto(nullptr, Color(0, 1, 0, 1), "front");
    front->setDepth(5);
    camera_->setDepth(-1);
    std::vector<Camera*> cameras{front, camera_};
    // The constructor reorders the vector passed in, lowest depth first: -1 comes before 5,
    // although the caller listed them the other way round.
    CameraInput input(std::make_shared<CaptureWriter>(8, 8), std::nullopt, cameras);
    EXPECT_EQ(cameras, (std::vector<Camera*>{camera_, front}));
}

}  // namespace
}  // namespace stage_test
