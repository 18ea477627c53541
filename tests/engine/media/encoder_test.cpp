/*
 * Encodes known pictures and tones into small MP4 and GIF files, then reads the files back with
 * separate probing and decoding helpers to compare them with what went in. A typical test creates
 * an encoder, commits samples and frames with nanosecond timestamps, and calls Finish, which pumps
 * player frames until the callback reports a path or an error. Only then is the file probed, since
 * it is complete only after that callback. Other tests check what must be refused: bad settings,
 * buffers of the wrong size, commits after finishing and files without frames.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <random>
#include <thread>

#include "engine/core/application.h"
#include "engine/core/player.h"
#include "engine/media/media_encoder.h"
#include "media_probe.h"
#include "tests/support/player_fixture.h"

namespace {

using engine::MediaEncoder;
using engine::MP4Settings;
// Integer division gives 33,333,333 ns, a third of a nanosecond short per frame. Over 75 frames
// that adds up to 25 ns, far below the tolerances used here.
constexpr std::int64_t kFrameNs = 1'000'000'000 / 30;

// A frame whose bottom quarter (first rows in memory) is red and the rest
// green, with a blue column at the left: orientation shows in any decoder.
std::vector<std::uint8_t> Pattern(int w, int h) {
    std::vector<std::uint8_t> px(static_cast<size_t>(w) * h * 4);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            std::uint8_t* p = &px[(static_cast<size_t>(y) * w + x) * 4];
            // The left column runs the full height and takes precedence over both bands. At
            // 320x180, x < 80 is blue, and the rest is red for y < 45 and green above.
            bool bottom = y < h / 4, left = x < w / 4;
            // The levels 230 and 10 lie 50 away from the thresholds of 180 and 60 used by the
            // checks, which leaves room for the error of lossy coding.
            p[0] = bottom && !left ? 230 : 10;
            p[1] = !bottom && !left ? 230 : 10;
            p[2] = left ? 230 : 10;
            p[3] = 255;
        }
    return px;
}

// The flag tells a callback that reported empty strings from one that has not run yet.
struct Finished {
    bool called = false;
    std::string path, error;
};

class EncoderTest : public stage_test::PlayerFixture {
protected:
    std::string Out(const std::string& name) { return (tempDir_ / name).string(); }

    // Runs frames until the finish callback has run on the main thread.
    Finished Finish(MediaEncoder& encoder) {
        Finished f;
        encoder.FinishWriting([&f](const std::string& path, const std::string& error) {
            EXPECT_TRUE(engine::Player::IsMainThread());
            f = {true, path, error};
        });
        // Waits at most 3000 turns of 5 ms or more, at least 15 seconds in all, before giving up.
        // On a timeout the result still has called set to false.
        for (int i = 0; i < 3000 && !f.called; ++i) {
            engine::Player::Frame();
            // The pause gives the encoder's thread time to work instead of spinning; it is skipped
            // once the result is in.
            if (!f.called) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return f;
    }
};

double Number(const nlohmann::json& j, const char* key) {
    // A missing key becomes -1, which none of the expected counts, rates or durations can match,
    // so an absent field fails the check instead of throwing.
    if (!j.contains(key)) return -1;
    // The probe's JSON carries some numbers as strings, such as durations, and others as plain
    // numbers; both forms are accepted.
    return j[key].is_string() ? std::stod(j[key].get<std::string>()) : j[key].get<double>();
}

TEST_F(EncoderTest, MP4StreamsCarryTheSettingsAsFfprobeReadsThem) {
    struct Case {
        int width, height, sampleRate, channels, audioBitRate;
        double seconds;
    };
    const Case cases[] = {
        {240, 320, 0, 0, 96'000, 2.5},       // portrait, no audio track; three key frames
        {320, 180, 44100, 2, 96'000, 1.0},   // landscape, stereo at 96 kbit/s
        {176, 144, 48000, 1, 64'000, 1.0},   // mono at 64 kbit/s
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + " audio " +
                     std::to_string(c.sampleRate) + "/" + std::to_string(c.channels));
        MP4Settings s;
        s.width = c.width, s.height = c.height, s.sampleRate = c.sampleRate, s.channels = c.channels;
        s.audioBitRate = c.audioBitRate;
        std::string path = Out("case.mp4");
        std::string error;
        auto encoder = MediaEncoder::CreateMP4(path, s, &error);
        ASSERT_TRUE(encoder) << error;
        auto frame = Pattern(c.width, c.height);
        // At 30 frames per second, 2.5 s gives 75 frames and 1 s gives 30.
        int frames = static_cast<int>(std::lround(c.seconds * 30));
        // Kept outside the frame loop so that the sine runs on unbroken from one chunk to the
        // next; restarting it could put a click at a chunk border.
        double phase = 0;
        for (int i = 0; i < frames; ++i) {
            // The probe must still report a start time of 0, so the encoder has to count time from
            // the first commit and not from the raw timestamp.
            std::int64_t ts = 5'000'000'000 + i * kFrameNs;  // the clock did not start at 0
            if (c.channels) {
                // One picture's worth of sound: 1470 sample frames at 44100 Hz, 1600 at 48000 Hz.
                // Both divide evenly, so the audio neither gains nor loses time against the video.
                int n = c.sampleRate / 30;
                std::vector<float> tone(static_cast<size_t>(n) * c.channels);
                for (int k = 0; k < n; ++k, phase += 2 * M_PI * 440.0 / c.sampleRate)
                    for (int ch = 0; ch < c.channels; ++ch) tone[k * c.channels + ch] = 0.5f * std::sin(phase);
                ASSERT_TRUE(encoder->CommitSamples(tone, ts));
            }
            ASSERT_TRUE(encoder->CommitFrame(frame, ts));
        }
        Finished f = Finish(*encoder);
        ASSERT_TRUE(f.called);
        EXPECT_EQ(f.error, "");
        EXPECT_EQ(f.path, path);

        auto probe = media_test::Probe(path);
        auto video = media_test::StreamOf(probe, "video");
        ASSERT_FALSE(video.is_null());
        EXPECT_EQ(video.value("codec_name", ""), "h264");
        EXPECT_EQ(video.value("width", 0), c.width);
        EXPECT_EQ(video.value("height", 0), c.height);
        EXPECT_EQ(video.value("r_frame_rate", ""), "30/1");
        EXPECT_EQ(Number(video, "nb_frames"), frames);
        // Allows one frame of difference plus a millisecond for rounding.
        EXPECT_NEAR(Number(video, "duration"), c.seconds, 1.0 / 30 + 1e-3);
        EXPECT_NEAR(Number(video, "start_time"), 0.0, 1e-3);
        std::vector<int> expectedKeys;
        // A key frame is expected every 60 frames: 75 frames give keys at 0 and 60, 30 frames only
        // at 0.
        for (int k = 0; k < frames; k += 60) expectedKeys.push_back(k);
        EXPECT_EQ(media_test::KeyFrames(path), expectedKeys);

        auto audio = media_test::StreamOf(probe, "audio");
        if (c.channels == 0) {
            EXPECT_TRUE(audio.is_null());
        } else {
            ASSERT_FALSE(audio.is_null());
            EXPECT_EQ(audio.value("codec_name", ""), "aac");
            EXPECT_EQ(Number(audio, "sample_rate"), c.sampleRate);
            EXPECT_EQ(audio.value("channels", 0), c.channels);
            // A quarter either way, since a short clip need not average its target rate: 96,000
            // accepts 72,000 to 120,000.
            EXPECT_NEAR(Number(audio, "bit_rate"), c.audioBitRate, c.audioBitRate * 0.25);
            EXPECT_NEAR(Number(audio, "duration"), c.seconds, 0.03);
        }

        // Bottom rows came first in memory: they are at the bottom of the picture.
        auto rgb = media_test::DecodeFrame(path, 0, c.width, c.height);
        ASSERT_FALSE(rgb.empty());
        // The decoded picture has three bytes per pixel and its top row first, the reverse of the
        // row order committed.
        auto at = [&](int x, int yFromTop) { return &rgb[(static_cast<size_t>(yFromTop) * c.width + x) * 3]; };
        // The points lie well inside their areas, away from edges blurred by coding. At 240x320
        // they are (180, 40) in the green, (180, 299) in the red band that starts at row 240, and
        // (15, 160) in the blue column.
        const std::uint8_t* top = at(c.width * 3 / 4, c.height / 8);
        const std::uint8_t* bottom = at(c.width * 3 / 4, c.height - 1 - c.height / 16);
        const std::uint8_t* left = at(c.width / 16, c.height / 2);
        EXPECT_GT(top[1], 180);
        EXPECT_LT(top[0], 60);
        EXPECT_GT(bottom[0], 180);
        EXPECT_LT(bottom[1], 60);
        EXPECT_GT(left[2], 180);
        // Each case writes to the same path, so the file is removed and the next case cannot read
        // a stale one.
        std::filesystem::remove(path);
    }
}

TEST_F(EncoderTest, NoiseIsCodedNearTheVideoBitRate) {
    MP4Settings s;
    s.width = 360, s.height = 640;
    std::string path = Out("noise.mp4");
    auto encoder = MediaEncoder::CreateMP4(path, s);
    ASSERT_TRUE(encoder);
    // A fixed seed gives the same noise on each run.
    std::mt19937 random(7);
    std::vector<std::uint8_t> frame(static_cast<size_t>(s.width) * s.height * 4);
    for (int i = 0; i < 60; ++i) {
        // Fresh random bytes for each frame leave nothing to predict from the frame before, so the
        // encoder has to spend its whole bit budget. A still picture would come out far below it.
        for (auto& b : frame) b = static_cast<std::uint8_t>(random());
        ASSERT_TRUE(encoder->CommitFrame(frame, i * kFrameNs));
    }
    ASSERT_EQ(Finish(*encoder).error, "");
    auto video = media_test::StreamOf(media_test::Probe(path), "video");
    // The test sets no video bit rate, so this measures the default: 10 Mbit/s, give or take 20%.
    EXPECT_NEAR(Number(video, "bit_rate"), 10'000'000, 2'000'000);
}

TEST_F(EncoderTest, CreationRefusesBadSettings) {
    struct Case {
        const char* what;
        int width, height, sampleRate, channels;
        const char* folder;
    };
    // Each row breaks one rule and is otherwise acceptable. The oversized width adds 2 to the
    // limit to stay even, so that it cannot be refused merely for being odd.
    const Case cases[] = {
        {"odd width", 321, 240, 0, 0, ""},
        {"odd height", 320, 241, 0, 0, ""},
        {"zero size", 0, 240, 0, 0, ""},
        {"negative size", 320, -240, 0, 0, ""},
        {"oversized", MediaEncoder::kMaxVideoSize + 2, 240, 0, 0, ""},
        {"rate without channels", 320, 240, 44100, 0, ""},
        {"channels without rate", 320, 240, 0, 2, ""},
        {"six channels", 320, 240, 48000, 6, ""},
        {"missing folder", 320, 240, 0, 0, "no/such/folder/"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MP4Settings s;
        s.width = c.width, s.height = c.height, s.sampleRate = c.sampleRate, s.channels = c.channels;
        std::string error;
        // The folder goes in front of the file name; nothing in this test creates it, so the last
        // row has nowhere to write.
        EXPECT_EQ(MediaEncoder::CreateMP4(Out(std::string(c.folder) + "bad.mp4"), s, &error), nullptr);
        EXPECT_NE(error, "");
    }
    std::string error;
    // The GIF calls fail in turn on a zero width, a zero frame duration and a missing folder.
    EXPECT_EQ(MediaEncoder::CreateGIF(Out("bad.gif"), 0, 10, 0.1f, &error), nullptr);
    EXPECT_EQ(MediaEncoder::CreateGIF(Out("bad.gif"), 10, 10, 0.f, &error), nullptr);
    EXPECT_EQ(MediaEncoder::CreateGIF(Out("no/such/bad.gif"), 10, 10, 0.1f, &error), nullptr);
}

TEST_F(EncoderTest, CommitsAfterFinishAndWrongSizesAreRefused) {
    MP4Settings s;
    s.width = 64, s.height = 48, s.sampleRate = 48000, s.channels = 2;
    auto encoder = MediaEncoder::CreateMP4(Out("late.mp4"), s);
    ASSERT_TRUE(encoder);
    auto frame = Pattern(64, 48);
    // One RGBA pixel short of a full picture.
    EXPECT_FALSE(encoder->CommitFrame(std::span(frame).first(frame.size() - 4), 0));
    std::vector<float> odd(3);
    EXPECT_FALSE(encoder->CommitSamples(odd, 0));  // not whole stereo frames
    // A refused commit must not spoil the encoder: this valid frame is accepted and the file
    // finishes without an error.
    EXPECT_TRUE(encoder->CommitFrame(frame, 0));
    Finished f = Finish(*encoder);
    EXPECT_EQ(f.error, "");
    EXPECT_FALSE(encoder->CommitFrame(frame, kFrameNs));
    // One whole stereo frame, so only the earlier finish can be the reason for refusing it.
    std::vector<float> two(2);
    EXPECT_FALSE(encoder->CommitSamples(two, kFrameNs));

    auto silent = MediaEncoder::CreateGIF(Out("silent.gif"), 8, 8, 0.1f);
    ASSERT_TRUE(silent);
    EXPECT_FALSE(silent->CommitSamples(two, 0));  // no audio on a GIF
}

TEST_F(EncoderTest, FinishWithoutFramesReportsAnErrorAndNoPath) {
    MP4Settings s;
    s.width = 64, s.height = 48;
    auto mp4 = MediaEncoder::CreateMP4(Out("empty.mp4"), s);
    auto gif = MediaEncoder::CreateGIF(Out("empty.gif"), 8, 6, 0.1f);
    // The loop borrows raw pointers; the two owners above outlive it.
    for (MediaEncoder* e : {mp4.get(), gif.get()}) {
        ASSERT_TRUE(e);
        Finished f = Finish(*e);
        EXPECT_TRUE(f.called);
        EXPECT_EQ(f.path, "");
        EXPECT_NE(f.error, "");
    }
}

TEST_F(EncoderTest, AnUnfinishedEncoderCanBeDestroyedWithFramesQueued) {
    MP4Settings s;
    s.width = 320, s.height = 240;
    auto encoder = MediaEncoder::CreateMP4(Out("dropped.mp4"), s);
    ASSERT_TRUE(encoder);
    auto frame = Pattern(320, 240);
    // Committing does not wait for the coding, so frames may still be queued when the encoder is
    // destroyed without FinishWriting.
    for (int i = 0; i < 10; ++i) ASSERT_TRUE(encoder->CommitFrame(frame, i * kFrameNs));
    encoder.reset();  // joins its thread; the sanitizers check the rest
}

TEST_F(EncoderTest, GIFFramesDecodeWithTheirDelaysAndLoop) {
    struct Case {
        int width, height;
        float frameDuration;
        int frames, delay;
    };
    // The expected delay is the duration in hundredths of a second, rounded: 0.07 s gives 7 and
    // 0.333 s gives 33. For 0.001 s rounding would give 0, which is raised to 1.
    const Case cases[] = {
        {40, 24, 0.1f, 3, 10},   // landscape
        {24, 40, 0.07f, 2, 7},   // portrait, a delay other than the default
        {16, 16, 0.333f, 1, 33}, // rounded to whole centiseconds
        {16, 16, 0.001f, 1, 1},  // never 0, which viewers play as fast as they can
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        std::string path = Out("case.gif");
        auto encoder = MediaEncoder::CreateGIF(path, c.width, c.height, c.frameDuration);
        ASSERT_TRUE(encoder);
        auto frame = Pattern(c.width, c.height);
        // Every frame has timestamp 0, yet the delays must come out right: GIF timing follows the
        // frame duration given at creation.
        for (int i = 0; i < c.frames; ++i) ASSERT_TRUE(encoder->CommitFrame(frame, 0));
        Finished f = Finish(*encoder);
        ASSERT_EQ(f.error, "");
        ASSERT_EQ(f.path, path);
        auto gif = media_test::ReadGif(path);
        EXPECT_EQ(gif.width, c.width);
        EXPECT_EQ(gif.height, c.height);
        EXPECT_EQ(gif.count, c.frames);
        EXPECT_EQ(gif.delays, std::vector<int>(c.frames, c.delay));
        EXPECT_TRUE(gif.loops);
        // Checked with an ASSERT because the lookups below index straight into this buffer.
        ASSERT_EQ(gif.firstFrameRGB.size(), static_cast<size_t>(c.width) * c.height * 3);
        auto at = [&](int x, int yFromTop) { return &gif.firstFrameRGB[(static_cast<size_t>(yFromTop) * c.width + x) * 3]; };
        EXPECT_GT(at(c.width - 1, 0)[1], 180);           // top right: green
        EXPECT_GT(at(c.width - 1, c.height - 1)[0], 180); // bottom right: red
        EXPECT_GT(at(0, c.height / 2)[2], 180);           // left: blue
        std::filesystem::remove(path);
    }
}

TEST_F(EncoderTest, OutputFolderDefaultsToPersistentStorageOnlyWhileEmpty) {
    // The folder is static and shared between tests, so it is emptied before the checks and again
    // at the end.
    MediaEncoder::setOutputFolder("");
    EXPECT_EQ(MediaEncoder::outputFolder(), "");
    EXPECT_EQ(MediaEncoder::UseDefaultOutputFolder(), engine::Application::persistentDataPath());
    MediaEncoder::setOutputFolder("/elsewhere");
    // A folder that is already set must be returned as it is, not replaced by the default.
    EXPECT_EQ(MediaEncoder::UseDefaultOutputFolder(), "/elsewhere");
    MediaEncoder::setOutputFolder("");
}

}  // namespace
