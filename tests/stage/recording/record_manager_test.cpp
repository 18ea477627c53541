// The recording manager: what each kind writes and answers, the watermark it
// carries, the microphone, and every way stops and starts can meet.

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <set>

#include "avatar/registry/role_manager.h"
#include "content/asset_path_utility.h"
#include "content/bundle_manager.h"
#include "engine/audio/audio_mixer.h"
#include "engine/core/application.h"
#include "engine/audio/audio_source.h"
#include "engine/audio/microphone.h"
#include "engine/media/media_encoder.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/text.h"
#include "core/callback_manager.h"
#include "engine/gfx/image_codec.h"
#include "engine/io/storage.h"
#include "stage/recording/record_manager.h"
#include "stage/recording/screenshot_manager.h"
#include "stage/recording/watermark_scene.h"
#include "tests/engine/gfx/gfx_fixture.h"
#include "tests/engine/media/media_probe.h"

namespace stage_test {
namespace {

using namespace engine;
using stage::RecordManager;

// The sizes fix the pixel numbers used below. Rectangles count y up from the bottom, so {0, 160,
// 240, 240} is the top square of the screen: 160 + 240 = 400. The blue strip fills the top
// quarter, which is 100 of the 400 rows.
constexpr int kWidth = 240, kHeight = 400;  // a portrait screen

// Every path handed to the callbacks made by `For`, by name.
struct Answers {
    // A name with an empty list means a stop was requested and has not answered, which differs
    // from a name that was never used.
    std::map<std::string, std::vector<std::string>> paths;
    stage::FinishCallbackDelegate For(const std::string& name) {
        // Registers the name before any answer arrives. The overlap test compares whole maps, so a
        // stop that stays silent has to appear as a count of 0 instead of being absent.
        paths[name];
        // The callback keeps a pointer to this object and writes into it when the file is
        // finished, often many frames after the stop. An Answers must therefore outlive every
        // recording it was handed to, so tests run frames until the answers are in before it
        // leaves scope.
        return [this, name](const std::string& path) { paths[name].push_back(path); };
    }
    // Sums the answers over all names, so a wait for a total also counts a callback that fires
    // twice.
    int Count() const {
        int n = 0;
        for (const auto& [name, list] : paths) n += static_cast<int>(list.size());
        return n;
    }
};

// The stage seen by the recording cameras: red, with a blue strip across
// the top quarter; the watermark objects; the manager set up on the camera.
class RecordManagerTest : public GfxFixture {
protected:
    void Configure(PlayerSettings& s) override {
        s.screenWidth = kWidth;
        s.screenHeight = kHeight;
    }
    // A hook read once by SetUp. With true, the watermark's texture has already been requested and
    // starts begin inside their own call, which the exact frame counts below depend on. A derived
    // fixture returns false to exercise the first, waiting load.
    virtual bool primeWaterMark() const { return true; }
    void SetUp() override {
        GfxFixture::SetUp();
        // Recordings go to their own folder below the temporary one, so that listing it counts
        // outputs and nothing else.
        out_ = tempDir_ / "recordings";
        std::filesystem::create_directories(out_);
        MediaEncoder::setOutputFolder(out_.string());
        AudioMixer::Install();
        Microphone::Reset();
        // Twelve letters, long enough to be shortened: the panel is expected to show
        // "@abcd....ijkl".
        avatar::UserData::userName = "abcdefghijkl";
        camera_ = CameraInto(nullptr, Color(1, 0, 0, 1), "Main Camera");
        // Screenshots look up the main camera, and without this flag they fail with "no main
        // camera".
        camera_->setMainCamera(true);
        camera_->setOrthographic(true);
        // An orthographic size of 1 shows y from -1 to 1. The strip is centred at 0.75 and has to
        // reach from 0.5 to 1 to cover the top quarter that the pixel checks expect.
        camera_->setOrthographicSize(1);
        camera_->transform()->setPosition({0, 0, -5});
        QuadObject("top", {0, 0.75f, 0}, ColorMaterial(Color(0, 0, 1, 1)), 1)->transform()->setLocalScale({2, 0.25f, 1});
        // Must come before InitFunc, which looks for the watermark camera and records without a
        // watermark when it finds none.
        stage::BuildWaterMarkCamera();
        manager_ = RecordManager::Instance();
        manager_->InitFunc({camera_});
        if (primeWaterMark()) PrimeWaterMark();
    }
    // The watermark's bundle requested once: later watermarked starts begin
    // within their call.
    void PrimeWaterMark() {
        // The lambda holds this local by reference, so the frames that deliver the answer have to
        // run before the method returns.
        bool answered = false;
        stage::BundleManager::Instance().LoadTextureAsync(stage::AssetPathUtiity::AssetPath_WaterMark,
                                                          [&](const stage::HandlerParamPtr&) { answered = true; });
        RunUntil([&] { return answered; }, 100);
        ASSERT_TRUE(answered);
    }
    void TearDown() override {
        // The manager goes first, while the bundle, microphone, mixer and encoder state it works
        // with is still in place. The base fixture, which SetUp started first, is torn down last.
        RecordManager::Reset();
        RecordManager::ResetInstance();
        stage::BundleManager::OnDestroy();
        Microphone::Reset();
        AudioMixer::Reset();
        MediaEncoder::setOutputFolder("");
        GfxFixture::TearDown();
    }

    // Frames until every writer stopped so far has answered (or failed).
    void Settle(int frames = 600) {
        // Runs a fixed number of frames with no early exit. Tests that expect no answer, or no
        // second one, need this, because waiting for a condition would stop before a late extra
        // callback could show up.
        for (int i = 0; i < frames; ++i) Player::Frame();
    }
    // Checks the condition before each frame, so nothing runs if it already holds. Reaching the
    // frame limit returns silently, which is why callers assert the result afterwards.
    void RunUntil(const std::function<bool()>& done, int frames = 3000) {
        for (int i = 0; i < frames && !done(); ++i) Player::Frame();
    }
    // Lists only the top level of the folder, so a JPG sequence, which is a directory of images,
    // counts as one output just like a single MP4 or GIF.
    std::set<std::string> Files() const {
        std::set<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(out_)) names.insert(e.path().filename().string());
        return names;
    }
    // Needs a manager that has found its watermark camera; it dereferences the camera without a
    // check, so it cannot be used once that object is destroyed.
    GameObject* WaterMarkObject() const { return manager_->waterMarkCamera()->gameObject(); }
    GameObject* Panel() const {
        // The lookup goes down by path from the watermark object because both that object and the
        // panel are normally switched off, and the tests still have to reach them.
        return WaterMarkObject()->transform()->Find("WaterMarkCanvas/WaterMarkPanel")->gameObject();
    }

    std::filesystem::path out_;
    Camera* camera_ = nullptr;
    RecordManager* manager_ = nullptr;
};

// The rule being pinned: up to 9 UTF-16 units stay whole, and longer names become the first four
// units, four dots and the last four. A cut that would split a surrogate pair moves outward to
// keep it, so "abc😀defghij" keeps five units in front. Length counts units, not characters:
// "abcdefgh😀" has 9 characters but 10 units and is shortened.
TEST(WaterMarkNameTest, LongNamesKeepTheirEndsInUtf16UnitsAndPairsWhole) {
    struct Case {
        const char* name;
        std::string userName, text;
    } cases[] = {
        {"9 characters", "abcdefghi", "@abcdefghi"},
        {"10 characters", "abcdefghij", "@abcd....ghij"},
        {"the default 12", "测试测试测试测试测试测试", "@测试测试....测试测试"},
        {"empty", "", "@"},
        {"9 units with a pair", "abcdefg😀", "@abcdefg😀"},
        {"9 characters in 10 units", "abcdefgh😀", "@abcd....gh😀"},
        {"a pair across the first cut", "abc😀defghij", "@abc😀....ghij"},
        {"a pair across the last cut", "abcdefg😀hij", "@abcd....😀hij"},
        {"a pair inside the first four", "ab😀cdefgh", "@ab😀....efgh"},
        {"pairs across both cuts of 10 units", "abc😀😀hij", "@abc😀....😀hij"},
    };
    // The function is static and needs no engine, so this test runs without a fixture.
    for (const Case& c : cases) EXPECT_EQ(RecordManager::WaterMarkName(c.userName), c.text) << c.name;
}

TEST_F(RecordManagerTest, SetUpFindsTheWaterMarkAndTheMicrophoneSource) {
    EXPECT_EQ(RecordManager::GetInstance(), manager_);
    ASSERT_NE(manager_->waterMarkCamera(), nullptr);
    // InitFunc leaves the watermark object and its panel off. They are switched on only for a
    // recording's own drawing, so neither may appear on the live screen.
    EXPECT_FALSE(WaterMarkObject()->activeSelf());
    EXPECT_FALSE(Panel()->activeSelf());
    auto* title = WaterMarkObject()->transform()->Find("WaterMarkCanvas/WaterMarkPanel/WaterMarkTittle");
    EXPECT_EQ(title->gameObject()->GetComponent<Text>()->text(), "Lumora");
    ASSERT_NE(manager_->microphoneSource(), nullptr);
    EXPECT_EQ(manager_->microphoneSource()->gameObject(), camera_->gameObject());
    // The rate stays 0 until a start with the microphone sets it.
    EXPECT_EQ(manager_->sampleRate(), 0);
    EXPECT_FALSE(manager_->recordMicrophone());
    Camera* waterMark = manager_->waterMarkCamera();
    manager_->InitFunc({camera_});
    EXPECT_EQ(manager_->waterMarkCamera(), waterMark) << "a second set-up keeps the camera the first switched off";

    // The panel from the frame's top left corner; odd sizes halve toward zero.
    const struct {
        // The expected position is half the width and minus half the height. For 101 x 57 that is
        // 50 and -28, where rounding down would have given -29.
        int width, height;
        Vector2 position;
    } sizes[] = {{kWidth, kHeight, {120, -200}}, {101, 57, {50, -28}}, {1, 1, {0, 0}}};
    for (const auto& s : sizes) {
        manager_->InitWaterMark(s.width, s.height);
        auto* panel = dynamic_cast<RectTransform*>(Panel()->transform());
        EXPECT_EQ(panel->sizeDelta().x, s.width);
        EXPECT_EQ(panel->sizeDelta().y, s.height);
        EXPECT_EQ(panel->anchoredPosition().x, s.position.x) << s.width;
        EXPECT_EQ(panel->anchoredPosition().y, s.position.y) << s.height;
    }
    EXPECT_EQ(Panel()->transform()->Find("WaterMarkText")->gameObject()->GetComponent<Text>()->text(),
              "@abcd....ijkl");
    EXPECT_TRUE(Panel()->transform()->Find("WaterMarkImage")->gameObject()->activeSelf());
    EXPECT_FALSE(Panel()->activeSelf()) << "sizing leaves the panel to the passes";
}

TEST_F(RecordManagerTest, WithoutAWaterMarkCameraRecordingsRunPlain) {
    Destroy(WaterMarkObject());
    // Lets the destruction take effect, so that the following InitFunc no longer finds the object.
    Player::Frame();
    manager_->InitFunc({camera_});
    EXPECT_EQ(manager_->waterMarkCamera(), nullptr);
    EXPECT_TRUE(LogContains(LogType::Warning, "no WaterMarkCamera"));
    manager_->InitWaterMark(10, 10);  // nothing to size
    Answers answers;
    manager_->StartEmojiGifRecording(60, 60, Rect{0, 160, 240, 240});
    // The sticker GIF captures every fifth frame starting with the first, so 12 frames give
    // captures at 1, 6 and 11: the 3 images expected below.
    Player::RunFrames(12);
    manager_->StopEmojiGifRecording(answers.For("gif"));
    RunUntil([&] { return answers.Count() == 1; });
    ASSERT_EQ(answers.paths["gif"].size(), 1u);
    EXPECT_EQ(media_test::ReadGif(answers.paths["gif"][0]).count, 3);
}

// Each kind writes its own output, named by the rule, at its size and timing.
TEST_F(RecordManagerTest, EachKindWritesItsOutputAndAnswersWithItsPath) {
    // Start and stop are stored as callables so that one loop can drive five kinds whose
    // signatures differ. An empty extension marks the JPG sequence, whose answer is a folder and
    // not a file.
    struct Case {
        const char* name;
        std::function<void(RecordManager&)> start;
        std::function<void(RecordManager&, stage::FinishCallbackDelegate)> stop;
        std::string extension;
        int width, height;
    } cases[] = {
        {"full-screen MP4", [](RecordManager& m) { m.StartRecording(false, 180, 300); },
         [](RecordManager& m, auto cb) { m.StopRecording(cb); }, ".mp4", 180, 300},
        {"sticker MP4 of the top square", [](RecordManager& m) { m.StartEmojiMp4Recording(false, 160, 160, {0, 160, 240, 240}); },
         [](RecordManager& m, auto cb) { m.StopEmojiMp4Recording(cb); }, ".mp4", 160, 160},
        {"full-screen GIF", [](RecordManager& m) { m.StartRecordGIF(120, 200, 0.07f, 1); },
         [](RecordManager& m, auto cb) { m.StopRecordGif(cb); }, ".gif", 120, 200},
        {"sticker GIF", [](RecordManager& m) { m.StartEmojiGifRecording(90, 90, {0, 160, 240, 240}); },
         [](RecordManager& m, auto cb) { m.StopEmojiGifRecording(cb); }, ".gif", 90, 90},
        {"JPG sequence", [](RecordManager& m) { m.StartRecordJPG(64, 96, {20, 40, 120, 180}, 2); },
         [](RecordManager& m, auto cb) { m.StopRecordJPG(cb); }, "", 64, 96},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Answers answers;
        c.start(*manager_);
        // Every expected count below derives from these 10 frames, and holds only because the
        // start above began within its call. A start still waiting for the watermark would miss
        // the first frames.
        Player::RunFrames(10);
        c.stop(*manager_, answers.For("stop"));
        // The file is finished some frames after the stop, so the path is read only once the
        // callback has delivered it.
        RunUntil([&] { return answers.Count() == 1; });
        ASSERT_EQ(answers.paths["stop"].size(), 1u);
        const std::filesystem::path path = answers.paths["stop"][0];
        EXPECT_EQ(path.parent_path(), out_);
        // A search limited to position 0 that returns 0 is a prefix test; the rest of the name
        // varies from run to run.
        EXPECT_EQ(path.filename().string().rfind("recording_", 0), 0u);
        EXPECT_EQ(path.extension().string(), c.extension);
        if (c.extension == ".mp4") {
            auto video = media_test::StreamOf(media_test::Probe(path.string()), "video");
            EXPECT_EQ(video.value("codec_name", ""), "h264");
            EXPECT_EQ(video.value("width", 0), c.width);
            EXPECT_EQ(video.value("height", 0), c.height);
            // The MP4 takes every frame, and ffprobe-style output gives the count as text, hence
            // the string comparison.
            EXPECT_EQ(video.value("nb_frames", ""), "10");
            // These starts pass false for the microphone, so the file must have no audio stream at
            // all, not merely a silent one.
            EXPECT_TRUE(media_test::StreamOf(media_test::Probe(path.string()), "audio").is_null());
            EXPECT_EQ(manager_->resultPath(), path.string());
        } else if (c.extension == ".gif") {
            auto gif = media_test::ReadGif(path.string());
            EXPECT_EQ(gif.width, c.width);
            EXPECT_EQ(gif.height, c.height);
            // The full-screen GIF takes the caller's skip and delay; the
            // sticker GIF every fifth frame at 0.1 s.
            const bool sticker = c.width == 90;
            // With a skip of 1 the full-screen GIF captures frames 1, 3, 5, 7 and 9, while the
            // sticker GIF captures 1 and 6. GIF delays are stored in hundredths of a second, so
            // 0.07 s reads back as 7 and 0.1 s as 10.
            EXPECT_EQ(gif.count, sticker ? 2 : 5);
            EXPECT_EQ(gif.delays.front(), sticker ? 10 : 7);
        } else {
            // Frame skip 2 over 10 frames: frames 1, 4, 7, 10.
            for (int n = 1; n <= 4; ++n) EXPECT_TRUE(std::filesystem::exists(path / (std::to_string(n) + ".jpg"))) << n;
            // The next capture would fall on frame 13, past the 10 that ran, so a fifth image
            // would mean the skip or the stop was wrong.
            EXPECT_FALSE(std::filesystem::exists(path / "5.jpg"));
        }
        EXPECT_FALSE(WaterMarkObject()->activeSelf());
        EXPECT_FALSE(Panel()->activeSelf());
    }
}

// Pixels of the decoded frame (RGB, top row first) at (x, y) from the top left.
const std::uint8_t* At(const std::vector<std::uint8_t>& rgb, int width, int x, int y) {
    // Three bytes per pixel, rows packed without padding. The bounds are not checked here, so
    // callers assert the buffer's size first.
    return &rgb[(static_cast<std::size_t>(y) * width + x) * 3];
}
// All three channels must be high. Pure red and pure blue each leave two channels near zero, so
// the stage itself cannot count as watermark. The limits in these three tests are loose because
// lossy video shifts the colours.
bool Whitish(const std::uint8_t* p) { return p[0] > 170 && p[1] > 170 && p[2] > 170; }
bool Red(const std::uint8_t* p) { return p[0] > 200 && p[1] < 50 && p[2] < 50; }
bool Blue(const std::uint8_t* p) { return p[0] < 50 && p[1] < 50 && p[2] > 200; }

// Counts whitish pixels in [x0, x1) x [y0, y1) and checks that everything
// else shows the stage as it is (red, the blue strip on the top quarter).
void ExpectWaterMarkOnlyIn(const std::vector<std::uint8_t>& rgb, int width, int height, int x0, int y0, int x1,
                           int y1) {
    // Guards the indexing below: a short or empty decode ends the helper here instead of reading
    // past the buffer.
    ASSERT_EQ(rgb.size(), static_cast<std::size_t>(width) * height * 3);
    int marked = 0, wrong = 0;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const std::uint8_t* p = At(rgb, width, x, y);
            if (x >= x0 && x < x1 && y >= y0 && y < y1) {
                // Adds 1 for a whitish pixel. Other colours inside the region are ignored, since
                // the stage shows through between the letters.
                marked += Whitish(p);
                continue;
            }
            // Away from the strip's edge (codec and scaling blur it).
            const float v = static_cast<float>(y) / height;
            // At 400 rows this skips about 16 rows on each side of row 100, where blue and red mix
            // and neither colour test would hold.
            if (std::abs(v - 0.25f) < 0.04f) continue;
            wrong += !(v < 0.25f ? Blue(p) : Red(p));
        }
    EXPECT_GT(marked, 30) << "the watermark shows in its corner";
    EXPECT_EQ(wrong, 0) << "and nowhere else";
}

// The watermark sits at the lower right of its panel: the frame's corner for
// the full-screen MP4, the rectangle's corner for a sticker of the top square.
TEST_F(RecordManagerTest, TheWaterMarkShowsInThePanelsCornerOnly) {
    // Both at once: each lays the one panel out for its own frame.
    Answers answers;
    manager_->StartRecording(false, kWidth, kHeight);
    // The rectangle starts at y = 400 - 240 = 160, so its lower edge lies well above the screen's.
    // A watermark laid out for the full screen would miss the sticker's corner, which is what
    // running both recordings together would reveal.
    manager_->StartEmojiGifRecording(kWidth, kWidth, Rect{0, kHeight - kWidth, kWidth, kWidth});
    Player::RunFrames(6);
    EXPECT_FALSE(WaterMarkObject()->activeSelf());
    EXPECT_FALSE(Panel()->activeSelf());
    manager_->StopRecording(answers.For("mp4"));
    manager_->StopEmojiGifRecording(answers.For("gif"));
    RunUntil([&] { return answers.Count() == 2; });
    ASSERT_EQ(answers.paths["mp4"].size(), 1u);
    ASSERT_EQ(answers.paths["gif"].size(), 1u);

    // Text and emblem: within 16 + 48 + 40 px of the corner, the text 480
    // wide overflowing to the left.
    auto frame = media_test::DecodeFrame(answers.paths["mp4"][0], 2, kWidth, kHeight);
    {
        SCOPED_TRACE("full-screen MP4");
        // The region spans the full width because the text runs off to the left, but only the
        // lowest 110 rows, a little more than the 104 px reach of text and emblem.
        ExpectWaterMarkOnlyIn(frame, kWidth, kHeight, 0, kHeight - 110, kWidth, kHeight);
    }
    auto gif = media_test::ReadGif(answers.paths["gif"][0]);
    {
        SCOPED_TRACE("sticker GIF of the top square");
        // The square holds the strip on its top 100 of 240 rows; rescale the
        // check: the square's own top 100/240 is blue.
        ASSERT_EQ(gif.firstFrameRGB.size(), static_cast<std::size_t>(kWidth) * kWidth * 3);
        // The shared helper cannot be used here: it expects the strip on the top quarter, while in
        // the square it covers 100 of 240 rows.
        int marked = 0, wrong = 0;
        for (int y = 0; y < kWidth; ++y)
            for (int x = 0; x < kWidth; ++x) {
                const std::uint8_t* p = At(gif.firstFrameRGB, kWidth, x, y);
                if (y >= kWidth - 110) {
                    marked += Whitish(p);
                    continue;
                }
                // A band of three rows either side is enough, because the square is recorded at
                // its own size and nothing is scaled.
                if (std::abs(y - 100) < 4) continue;
                wrong += !(y < 100 ? Blue(p) : Red(p));
            }
        EXPECT_GT(marked, 30);
        EXPECT_EQ(wrong, 0);
    }
}

// Stops and starts in every order that meets: at most one answer per stop,
// none for a recording that never ran.
TEST_F(RecordManagerTest, StopsAndOverlapsAnswerAtMostOnce) {
    // `run` issues the calls, `answers` gives the expected number of callbacks for each name,
    // including the zeros, and `files` counts everything written. The last can exceed the answers,
    // since a recording replaced by a new start still leaves its file.
    struct Case {
        const char* name;
        std::function<void(RecordManagerTest&, RecordManager&, Answers&)> run;
        std::map<std::string, int> answers;
        int files;  // outputs left in the folder
    } cases[] = {
        {"stops with no recording",
         [](auto&, RecordManager& m, Answers& a) {
             m.StopRecording(a.For("video"));
             m.StopEmojiMp4Recording(a.For("emojiMp4"));
             m.StopRecordGif(a.For("gif"));
             m.StopEmojiGifRecording(a.For("emojiGif"));
             m.StopRecordJPG(a.For("jpg"));
         },
         {{"video", 0}, {"emojiMp4", 0}, {"gif", 0}, {"emojiGif", 0}, {"jpg", 0}}, 0},
        {"a stop twice",
         [](auto&, RecordManager& m, Answers& a) {
             m.StartRecordGIF(40, 60, 0.1f, 0);
             Player::RunFrames(3);
             m.StopRecordGif(a.For("first"));
             m.StopRecordGif(a.For("second"));
         },
         {{"first", 1}, {"second", 0}}, 1},
        {"a stop before the deferred start",
         [](auto&, RecordManager& m, Answers& a) {
             // The loop below resets the bundle facade before each case, so this start is still
             // waiting when the stop arrives. The stop has to withdraw it: once the texture is
             // there nothing may begin, so the later stop finds no recording and the folder stays
             // empty.
             m.StartRecording(false, 60, 100);  // the watermark's first load answers later
             m.StopRecording(a.For("video"));
             Player::RunFrames(5);
             m.StopRecording(a.For("again"));
         },
         {{"video", 0}, {"again", 0}}, 0},
        {"a sticker MP4 with a sticker GIF",
         [](auto&, RecordManager& m, Answers& a) {
             m.StartEmojiMp4Recording(false, 80, 80, {0, 160, 240, 240});
             m.StartEmojiGifRecording(40, 40, {0, 160, 240, 240});
             Player::RunFrames(10);
             // The GIF stops first and the MP4 runs two frames longer, which shows that ending one
             // sticker recording leaves the other alone although both use the same rectangle.
             m.StopEmojiGifRecording(a.For("gif"));
             Player::RunFrames(2);
             m.StopEmojiMp4Recording(a.For("mp4"));
         },
         {{"gif", 1}, {"mp4", 1}}, 2},
        {"two MP4s with the microphone",
         [](auto&, RecordManager& m, Answers& a) {
             m.StartRecording(true, 60, 100);
             m.StartEmojiMp4Recording(true, 80, 80, {0, 160, 240, 240});
             Player::RunFrames(10);
             m.StopRecording(a.For("video"));
             // Checked straight after the first stop, while the second MP4 is still running; that
             // one must still finish and answer without the capture.
             EXPECT_FALSE(Microphone::IsRecording("")) << "either stop ends the shared microphone";
             Player::RunFrames(2);
             m.StopEmojiMp4Recording(a.For("emoji"));
         },
         {{"video", 1}, {"emoji", 1}}, 2},
        {"a second start of each kind",
         [](auto&, RecordManager& m, Answers& a) {
             // The second round starts all five kinds while the first round is running. Each first
             // recording is finished without a callback, so the folder holds 5 x 2 = 10 outputs
             // but only the second round's five are answered.
             for (int round = 0; round < 2; ++round) {
                 m.StartRecording(false, 60, 100);
                 m.StartEmojiMp4Recording(false, 80, 80, {0, 160, 240, 240});
                 m.StartRecordGIF(40, 60, 0.1f, 0);
                 m.StartEmojiGifRecording(40, 40, {0, 160, 240, 240});
                 m.StartRecordJPG(32, 32, {0, 0, 100, 100}, 0);
                 Player::RunFrames(6);
             }
             m.StopRecording(a.For("video"));
             m.StopEmojiMp4Recording(a.For("emojiMp4"));
             m.StopRecordGif(a.For("gif"));
             m.StopEmojiGifRecording(a.For("emojiGif"));
             m.StopRecordJPG(a.For("jpg"));
         },
         {{"video", 1}, {"emojiMp4", 1}, {"gif", 1}, {"emojiGif", 1}, {"jpg", 1}}, 10},
        {"an odd video size",
         [](auto&, RecordManager& m, Answers& a) {
             // H.264 with the usual 4:2:0 colour needs even sides, and 1281 is odd. The start is
             // refused with an error, so the stop has nothing to answer and no file is left
             // behind.
             m.StartRecording(false, 720, 1281);
             Player::RunFrames(3);
             m.StopRecording(a.For("video"));
         },
         {{"video", 0}}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh bundle facade: the first watermarked start waits for its load.
        stage::BundleManager::OnDestroy();
        // Emptied for each case so that the file count belongs to this case alone.
        std::filesystem::remove_all(out_);
        std::filesystem::create_directories(out_);
        Answers answers;
        c.run(*this, *manager_, answers);
        // Waits a fixed time, because a case that expects silence can only be judged after a late
        // callback has had its chance. It also lets pending writers finish before `answers`, which
        // their callbacks point to, goes out of scope.
        Settle(300);
        std::map<std::string, int> got;
        for (const auto& [name, list] : answers.paths) got[name] = static_cast<int>(list.size());
        EXPECT_EQ(got, c.answers);
        EXPECT_EQ(static_cast<int>(Files().size()), c.files);
        // Every answer is a finished file no other recording shares.
        std::set<std::string> distinct;
        for (const auto& [name, list] : answers.paths)
            for (const auto& path : list) {
                // Insertion fails for a path already seen, which catches two recordings started in
                // quick succession being given the same file name.
                EXPECT_TRUE(distinct.insert(path).second) << path;
                EXPECT_TRUE(std::filesystem::exists(path)) << path;
            }
    }
    EXPECT_TRUE(LogContains(LogType::Error, "the MP4 recording does not start"));
}

// A second start ends the first recording as a stop would: its file is
// finished and logged, not left half-written.
TEST_F(RecordManagerTest, ASecondStartFinishesTheFirstFile) {
    manager_->StartRecording(false, 60, 100);
    Player::RunFrames(6);
    manager_->StartRecording(false, 60, 100);
    Player::RunFrames(3);
    Answers answers;
    manager_->StopRecording(answers.For("video"));
    RunUntil([&] { return answers.Count() == 1; });
    // The wait above ends with the second recording's answer. The first has no callback to wait
    // for, so some extra frames let its writer finish too.
    Settle(30);
    ASSERT_EQ(Files().size(), 2u);
    int saved = 0;
    for (const auto& r : Log()) saved += r.message.rfind("Saved recording to: ", 0) == 0;
    EXPECT_EQ(saved, 2);
    for (const auto& name : Files()) {
        auto video = media_test::StreamOf(media_test::Probe((out_ / name).string()), "video");
        // The file named in the answer is the second recording, with 3 frames; the other is the
        // first, with 6. The path is joined before the comparison, so the choice is made on the
        // full path.
        EXPECT_EQ(video.value("nb_frames", ""), out_ / name == answers.paths["video"][0] ? "3" : "6") << name;
    }
}

TEST_F(RecordManagerTest, TheMicrophoneFeedsTheMp4AndFallsSilentAtTheStop) {
    Microphone::UseTone(440);
    Answers answers;
    manager_->StartRecording(true, 60, 100);
    EXPECT_TRUE(manager_->recordMicrophone());
    // The rate is taken from the mixer's output, so captured sound and encoder agree; the probe
    // below reads it back as 48000.
    EXPECT_EQ(manager_->sampleRate(), AudioMixer::outputSampleRate());
    EXPECT_EQ(manager_->channelCount(), 2);
    AudioSource* source = manager_->microphoneSource();
    EXPECT_TRUE(source->loop());
    // Half a second at 30 frames a second, enough for the capture to deliver sound and for the
    // duration check of more than 0.3 s.
    Player::RunFrames(15);
    EXPECT_TRUE(Microphone::IsRecording(""));
    EXPECT_TRUE(source->isPlaying()) << "played once the capture delivered";
    EXPECT_FALSE(source->mute()) << "the encoder's tap hears it; the speaker does not";
    manager_->StopRecording(answers.For("video"));
    // Muting happens within the stop call itself, before the file is finished, so no leftover
    // sound reaches the speaker while the writer completes.
    EXPECT_TRUE(source->mute());
    EXPECT_FALSE(Microphone::IsRecording(""));
    RunUntil([&] { return answers.Count() == 1; });
    ASSERT_EQ(answers.paths["video"].size(), 1u);
    const auto probe = media_test::Probe(answers.paths["video"][0]);
    auto audio = media_test::StreamOf(probe, "audio");
    EXPECT_EQ(audio.value("codec_name", ""), "aac");
    EXPECT_EQ(audio.value("sample_rate", ""), "48000");
    EXPECT_EQ(audio.value("channels", 0), 2);
    // The sound lasts as long as the video, within a frame.
    const double videoSeconds = std::stod(media_test::StreamOf(probe, "video").value("duration", "0"));
    EXPECT_NEAR(std::stod(audio.value("duration", "0")), videoSeconds, 1.0 / 30);
    EXPECT_GT(videoSeconds, 0.3);

    // A sticker MP4 without the microphone after one with it: no sound track.
    manager_->StartEmojiMp4Recording(false, 80, 80, {0, 160, 240, 240});
    Player::RunFrames(6);
    manager_->StopEmojiMp4Recording(answers.For("emoji"));
    RunUntil([&] { return answers.Count() == 2; });
    ASSERT_EQ(answers.paths["emoji"].size(), 1u);
    // The sample rate from the earlier recording is still set at this point, so the track must
    // depend on this start's flag and not on the rate being non-zero.
    EXPECT_TRUE(media_test::StreamOf(media_test::Probe(answers.paths["emoji"][0]), "audio").is_null());
    EXPECT_EQ(manager_->sampleRate(), AudioMixer::outputSampleRate()) << "kept after the stop";
}

// The microphone flag follows the last MP4 start; a stop that leaves the
// capture running must still keep the microphone off the speaker.
TEST_F(RecordManagerTest, TheSpeakerNeverHearsTheMicrophone) {
    Microphone::UseTone(440);
    Answers answers;
    manager_->StartRecording(true, 60, 100);
    Player::RunFrames(6);
    // This start passes false and overwrites the flag set by the first, although the first
    // recording is still capturing.
    manager_->StartEmojiMp4Recording(false, 80, 80, {0, 160, 240, 240});
    Player::RunFrames(3);
    EXPECT_FALSE(manager_->recordMicrophone());
    manager_->StopRecording(answers.For("video"));
    EXPECT_TRUE(Microphone::IsRecording("")) << "the flag of the last start leaves the capture alone";
    // The mute must not depend on the flag. Otherwise the source, still fed by the running
    // capture, would become audible once the encoder let go of it.
    EXPECT_TRUE(manager_->microphoneSource()->mute());
    manager_->StopEmojiMp4Recording(answers.For("emoji"));
    RunUntil([&] { return answers.Count() == 2; });
    // Needed because the wait above gives up silently at its frame limit.
    EXPECT_EQ(answers.Count(), 2);
}

TEST_F(RecordManagerTest, WithoutAMicrophoneDeviceTheSourceNeverPlays) {
    Microphone::UseNoDevice();
    Answers answers;
    manager_->StartRecording(true, 60, 100);
    Player::RunFrames(8);
    // The source is played only after the capture has delivered something, which never happens
    // without a device. The recording must not wait for that either.
    EXPECT_FALSE(manager_->microphoneSource()->isPlaying());
    manager_->StopRecording(answers.For("video"));
    RunUntil([&] { return answers.Count() == 1; });
    EXPECT_EQ(answers.paths["video"].size(), 1u) << "the video records without sound";
}

TEST_F(RecordManagerTest, RemoveRecordingDeletesTheLastMp4) {
    Answers answers;
    manager_->StartRecording(false, 60, 100);
    Player::RunFrames(3);
    manager_->StopRecording(answers.For("video"));
    RunUntil([&] { return answers.Count() == 1; });
    // Confirms the file is there before the removal, so that its absence afterwards proves
    // something.
    ASSERT_TRUE(std::filesystem::exists(manager_->resultPath()));
    manager_->RemoveRecording();
    EXPECT_FALSE(std::filesystem::exists(manager_->resultPath()));
    manager_->RemoveRecording();  // nothing left: harmless
}


TEST(ScreenShotNameTest, TheLocalSecondNamesTheFile) {
    std::tm local{};
    // `tm` counts years from 1900 and months from 0, so 2 is March and prints as 03.
    local.tm_year = 2026 - 1900, local.tm_mon = 2, local.tm_mday = 5;
    // A daylight-saving flag of -1 lets mktime work it out for the local zone, so the test gives
    // the same name wherever it runs.
    local.tm_hour = 17, local.tm_min = 4, local.tm_sec = 9, local.tm_isdst = -1;
    // The extra 870 ms check that the fraction is dropped and not rounded: 9.87 s must still print
    // as 09.
    auto when = std::chrono::system_clock::from_time_t(std::mktime(&local)) + std::chrono::milliseconds(870);
    EXPECT_EQ(stage::ScreenShotManager::FileName(when), "2026-03-05_17-04-09.png");
}

// The host's screenshot on a 1080x1920 screen: the PNG of the main camera's
// view with the watermark in its lower right corner, answered "ScreenShotPNG".
class ScreenShotTest : public RecordManagerTest {
protected:
    static constexpr int kScreenW = 1080, kScreenH = 1920;
    void Configure(PlayerSettings& s) override {
        s.screenWidth = kScreenW;
        s.screenHeight = kScreenH;
    }
    // The first shot waits for the watermark's load, as on a fresh start.
    bool primeWaterMark() const override { return false; }
    void SetUp() override {
        RecordManagerTest::SetUp();
        stage::CallBackManager::SetHostSink([this](const std::string& name, const std::vector<std::string>& payload) {
            // Keeps the name and payload of every host message in order, so tests can check both
            // the content and that nothing was sent.
            answers_.emplace_back(name, payload);
        });
    }
    void TearDown() override {
        // The sink captures this fixture, so it is removed before anything else is torn down; a
        // late message would otherwise write into a dead object.
        stage::CallBackManager::SetHostSink(nullptr);
        stage::CallBackManager::Reset();
        RecordManagerTest::TearDown();
    }
    // What the host's command asks for: the screen times `scale`, whole.
    void Shoot(float scale) {
        // The casts cut off the fraction: at 0.333, 1080 gives 359.64 and becomes 359, and 1920
        // gives 639.36 and becomes 639.
        const int w = static_cast<int>(kScreenW * scale), h = static_cast<int>(kScreenH * scale);
        // addMethod supplies the key under which the answer is sent back to the host. A shot given
        // an empty key instead is still saved, but answers nothing.
        stage::ScreenShotManager::ScreenShotPNG(w, h, Rect{0, 0, float(w), float(h)},
                                                stage::CallBackManager::instance().addMethod("ScreenShotPNG", 1));
    }
    // The main camera's view at w x h without a watermark, top row first.
    std::vector<Color32> PlainView(int w, int h) {
        // Renders the main camera alone into a texture of the requested size. The watermark has
        // its own camera, so it cannot appear in this reference image.
        auto target = std::make_shared<RenderTexture>(w, h, 24);
        camera_->setTargetTexture(target);
        camera_->Render();
        // The camera goes back to the screen before the pixels are read, since the tests also
        // check that no target texture is left on it.
        camera_->setTargetTexture(nullptr);
        RenderTexture::setActive(target.get());
        Texture2D read(w, h, TextureFormat::RGBA32, false);
        read.ReadPixels({0, 0, float(w), float(h)}, 0, 0, false);
        RenderTexture::setActive(nullptr);
        auto bottomUp = read.GetPixels32();
        std::vector<Color32> rows(bottomUp.size());
        // Texture pixels start at the bottom row and decoded PNG rows at the top, so row y is
        // copied from row h - 1 - y. Without the flip the comparison would pair opposite rows.
        for (int y = 0; y < h; ++y)
            std::copy_n(&bottomUp[static_cast<std::size_t>(h - 1 - y) * w], w, &rows[static_cast<std::size_t>(y) * w]);
        return rows;
    }
    std::vector<std::pair<std::string, std::vector<std::string>>> answers_;
};

TEST_F(ScreenShotTest, TheHostsShotIsAWaterMarkedPngOfTheScaledScreen) {
    const struct {
        float scale;
        int width, height;
    } cases[] = {{0.5f, 540, 960}, {0.333f, 359, 639}, {0.25f, 270, 480}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.scale);
        answers_.clear();
        Shoot(c.scale);
        // The first case also waits for the watermark's texture, which this fixture does not
        // request in advance, so its answer may come several frames after the call.
        RunUntil([&] { return !answers_.empty(); }, 100);
        ASSERT_EQ(answers_.size(), 1u);
        EXPECT_EQ(answers_[0].first, "ScreenShotPNG");
        // Of the three entries, the second is the success flag as the text "True" and the third is
        // the path of the saved file.
        ASSERT_EQ(answers_[0].second.size(), 3u);
        EXPECT_EQ(answers_[0].second[1], "True");
        const std::filesystem::path path = answers_[0].second[2];
        EXPECT_EQ(path.parent_path(), Application::persistentDataPath());
        EXPECT_EQ(path.extension(), ".png");
        EXPECT_TRUE(LogContains(LogType::Log, "截图成功: " + path.string()));
        EXPECT_EQ(camera_->targetTexture(), nullptr) << "the main camera draws to the screen again";
        EXPECT_FALSE(WaterMarkObject()->activeSelf());
        EXPECT_FALSE(Panel()->activeSelf());

        auto bytes = File::ReadAllBytes(path.string());
        ASSERT_TRUE(bytes);
        auto image = ImageCodec::Decode(*bytes);
        ASSERT_TRUE(image);
        // Asserted, not just expected, because the loops below index the decoded pixels by the
        // expected size.
        ASSERT_EQ(image->width, c.width);
        ASSERT_EQ(image->height, c.height);
        // Only the watermark's corner (text, emblem and title in the lower
        // 110 rows) differs from the plain view; the rest is the same image.
        const auto plain = PlainView(c.width, c.height);
        int changedInCorner = 0, changedElsewhere = 0;
        for (int y = 0; y < c.height; ++y)
            for (int x = 0; x < c.width; ++x) {
                const std::uint8_t* p = &image->rgba[(static_cast<std::size_t>(y) * c.width + x) * 4];
                const Color32 q = plain[static_cast<std::size_t>(y) * c.width + x];
                // The three channel differences are summed and up to 12 is allowed, so small
                // rounding differences between the two renders do not count as a change. Alpha is
                // left out.
                const bool changed = std::abs(p[0] - q.r) + std::abs(p[1] - q.g) + std::abs(p[2] - q.b) > 12;
                (y >= c.height - 110 ? changedInCorner : changedElsewhere) += changed;
            }
        EXPECT_GT(changedInCorner, 100);
        EXPECT_EQ(changedElsewhere, 0);
        // File names resolve only to the second, so the next case may well get the same one.
        // Removing the file ensures that case reads its own image.
        std::filesystem::remove(path);
    }
}

TEST_F(ScreenShotTest, AStickerShotCropsItsRectangle) {
    // With the texture already requested the shot is taken within the call, so a single frame is
    // enough below.
    PrimeWaterMark();
    // The armed sticker form: the shot's own rectangle inside the image.
    stage::ScreenShotManager::ScreenShotPNG(540, 960, Rect{0, 700, 300, 260}, "");
    Player::Frame();
    EXPECT_TRUE(answers_.empty()) << "no key, no answer";
    std::vector<std::filesystem::path> shots;
    // Without an answer the path is unknown, so the shot is found by its extension.
    for (const auto& e : std::filesystem::directory_iterator(Application::persistentDataPath()))
        if (e.path().extension() == ".png") shots.push_back(e.path());
    ASSERT_EQ(shots.size(), 1u);
    auto image = ImageCodec::Decode(*File::ReadAllBytes(shots[0].string()));
    ASSERT_TRUE(image);
    EXPECT_EQ(image->width, 300);
    EXPECT_EQ(image->height, 260);
    // The rectangle is the top of the image: the blue strip covers its upper rows.
    const std::uint8_t* top = &image->rgba[(10 * 300 + 150) * 4];
    // The sampled pixel is in row 10, column 150. The crop runs from 700 to 960, the top of the
    // image, and the strip covers the uppermost 960 / 4 = 240 rows, so blue here shows that the
    // rectangle was measured from the bottom.
    EXPECT_GT(top[2], 200);
    EXPECT_LT(top[0], 50);
}

TEST_F(ScreenShotTest, ShotsThatCannotBeTakenAnswerNothing) {
    PrimeWaterMark();
    // The limit comes from the running graphics device, so the oversized case is exactly one pixel
    // too wide on any machine.
    const int largest = Graphics::maxTextureSize();
    ASSERT_GT(largest, 0);
    const struct {
        const char* name;
        int width, height;
        Rect rect;
        // A part of the logged error that tells which check refused the shot. The rectangle at x =
        // 600 starts beyond the 540 px width; the one 0.5 px wide starts inside but covers no
        // whole pixel, and is refused with the same message.
        const char* error;
    } cases[] = {
        {"under a pixel", 0, 0, {0, 0, 0, 0}, "no image of 0x0"},
        {"a negative size", -540, 960, {0, 0, 540, 960}, "no image of -540x960"},
        {"past the largest texture", largest + 1, 16, {0, 0, 16, 16}, "pixels a side"},
        {"a rectangle outside the image", 540, 960, {600, 0, 100, 100}, "lies outside"},
        {"an empty rectangle", 540, 960, {10, 10, 0.5f, 40}, "lies outside"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        stage::ScreenShotManager::ScreenShotPNG(c.width, c.height, c.rect,
                                                stage::CallBackManager::instance().addMethod("ScreenShotPNG", 1));
        Player::RunFrames(2);
        EXPECT_TRUE(LogContains(LogType::Error, c.error));
        // A refused shot must also leave the main camera drawing to the screen.
        EXPECT_EQ(camera_->targetTexture(), nullptr);
    }
    // The size and rectangle of this last shot are valid, so the missing main camera is the only
    // reason left to refuse it.
    camera_->setMainCamera(false);
    stage::ScreenShotManager::ScreenShotPNG(540, 960, Rect{0, 0, 540, 960},
                                            stage::CallBackManager::instance().addMethod("ScreenShotPNG", 1));
    Player::RunFrames(2);
    EXPECT_TRUE(LogContains(LogType::Error, "no main camera"));
    // The list is not cleared between cases, so this covers every shot above: a refusal is logged
    // but sends no message to the host, not even a failed one.
    EXPECT_TRUE(answers_.empty());
    for (const auto& e : std::filesystem::directory_iterator(Application::persistentDataPath()))
        EXPECT_NE(e.path().extension(), ".png") << e.path();
}

}  // namespace
}  // namespace stage_test
