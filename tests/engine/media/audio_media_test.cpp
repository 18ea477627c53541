// Sound files decode into clips; the microphone's tone reaches an MP4's AAC
// track through an audio input, at its length, and not the speaker.

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>

#include "engine/audio/audio_mixer.h"
#include "engine/audio/audio_source.h"
#include "engine/audio/microphone.h"
#include "engine/core/game_object.h"
#include "engine/core/realtime_clock.h"
#include "engine/media/audio_decoder.h"
#include "engine/media/audio_input.h"
#include "media_probe.h"
#include "tests/support/player_fixture.h"

namespace {

using namespace engine;

// Crossings of zero over the samples of one channel, as a frequency.
double ZeroCrossingHz(const std::vector<float>& interleaved, int channels, int rate) {
    // A sine crosses zero twice per cycle, so half the crossings divided by the length in seconds
    // gives hertz. A 1000 Hz tone of 0.5 s has about 1000 crossings: 1000 / 2 / 0.5 = 1000.
    int crossings = 0;
    size_t frames = interleaved.size() / channels;
    // Starts at the second frame because each sample is compared with the one before it. Only
    // channel 0 is read, by stepping over whole interleaved frames.
    for (size_t i = 1; i < frames; ++i)
        crossings += (interleaved[(i - 1) * channels] < 0) != (interleaved[i * channels] < 0);
    // A clip with no frames yields 0 / 0, a NaN, which EXPECT_NEAR rejects, so an empty decode
    // cannot pass as a tone.
    return crossings / 2.0 / (static_cast<double>(frames) / rate);
}

// Stands in for the speaker and keeps the loudest absolute sample of any channel; a peak of
// exactly 0 means that nothing audible was written.
class PeakSink final : public AudioSink {
public:
    void Write(std::span<const float> data, int) override {
        for (float v : data) peak = std::max(peak, std::abs(v));
    }
    float peak = 0;
};

class AudioMediaTest : public stage_test::PlayerFixture {
protected:
    // The mixer is driven through static calls, so its state is reset here, before the base
    // fixture takes down the rest.
    void TearDown() override {
        AudioMixer::Reset();
        PlayerFixture::TearDown();
    }
    std::string Out(const std::string& name) { return (tempDir_ / name).string(); }
};

TEST_F(AudioMediaTest, SoundFilesDecodeAtTheirRateAndChannels) {
    struct Case {
        const char* file;
        const char* encode;  // ffmpeg output options
        int rate, channels;
        double seconds, hz;
    };
    // Rates, channel counts, lengths and tones all differ, so a decoder returning fixed values
    // would fail. The last row is encoded with six channels yet expects two.
    const Case cases[] = {
        {"tone.wav", "-c:a pcm_s16le -ar 22050 -ac 1", 22050, 1, 0.5, 1000},
        {"tone.m4a", "-c:a aac -ar 44100 -ac 2", 44100, 2, 0.4, 600},
        {"tone.aac", "-c:a aac -ar 48000 -ac 1", 48000, 1, 0.3, 1500},
        {"six.wav", "-c:a pcm_f32le -ar 16000 -ac 6", 16000, 2, 0.25, 800},  // mixed down to stereo
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        std::string path = Out(c.file);
        media_test::Run("ffmpeg -v error -y -f lavfi -i sine=frequency=" + std::to_string(static_cast<int>(c.hz)) +
                        ":duration=" + std::to_string(c.seconds) + " " + c.encode + " '" + path + "'");
        std::string error;
        auto clip = AudioDecoder::DecodeFile(path, &error);
        ASSERT_TRUE(clip) << error;
        EXPECT_EQ(clip->frequency(), c.rate);
        EXPECT_EQ(clip->channels(), c.channels);
        // An AAC frame holds 1024 samples, about 23 ms at 44100 Hz, so padding stays within the 50
        // ms allowed.
        EXPECT_NEAR(clip->length(), c.seconds, 0.05);  // AAC pads its last frame
        EXPECT_NEAR(ZeroCrossingHz(clip->data(), c.channels, c.rate), c.hz, c.hz * 0.05);
    }
}

// Covers three failures: no file at all, a file with a RIFF start but no valid content, and a
// sound MP4 container without an audio track.
TEST_F(AudioMediaTest, UnreadableSoundFilesGiveAnError) {
    std::ofstream(Out("junk.wav")) << "RIFF not really a wave file";
    MP4Settings s;
    s.width = 16, s.height = 16;
    std::string silentVideo = Out("silent.mp4");
    {
        // The inner scope destroys the encoder before the decoder opens the file.
        auto encoder = MediaEncoder::CreateMP4(silentVideo, s);
        std::vector<std::uint8_t> frame(16 * 16 * 4, 128);
        encoder->CommitFrame(frame, 0);
        bool done = false;
        encoder->FinishWriting([&](const std::string&, const std::string&) { done = true; });
        // The callback needs player frames to arrive; the bound keeps a stalled writer from
        // hanging the test.
        for (int i = 0; i < 2000 && !done; ++i) Player::Frame();
    }
    for (const std::string& path : {Out("missing.wav"), Out("junk.wav"), silentVideo}) {
        SCOPED_TRACE(path);
        std::string error;
        EXPECT_EQ(AudioDecoder::DecodeFile(path, &error), nullptr);
        EXPECT_NE(error, "");
    }
}

TEST_F(AudioMediaTest, TheMicrophoneToneReachesTheVideoAndNotTheSpeaker) {
    AudioMixer::Install();
    auto speaker = std::make_shared<PeakSink>();
    AudioMixer::SetSink(speaker);
    GameObject::Create("ears")->AddComponent<AudioListener>();
    Microphone::UseTone(700);
    auto* source = GameObject::Create("microphone")->AddComponent<AudioSource>();
    source->setClip(Microphone::Start("", true, 10, AudioMixer::outputSampleRate()));
    source->setLoop(true);
    source->setMute(true);  // as a recording sets it up: heard only once the input taps it
    Player::Frame();  // the capture has begun
    source->Play();

    MP4Settings s;
    s.width = 64, s.height = 36;
    // Rate and channel count are taken from the mixer, so the encoder is set up for the same
    // sample layout that the mixer produces.
    s.sampleRate = AudioMixer::outputSampleRate();
    s.channels = static_cast<int>(AudioMixer::speakerMode());
    std::string path = Out("tone.mp4");
    std::shared_ptr<MediaEncoder> encoder = MediaEncoder::CreateMP4(path, s);
    ASSERT_TRUE(encoder);
    // The input and the committed pictures share this clock, which puts sound and video on one
    // timeline.
    RealtimeClock clock;
    AudioInput input(encoder, *source, clock, true);
    // Unmuted only after the input exists. Unmuting earlier could let the tone reach the speaker
    // and break the zero peak checked below.
    source->setMute(false);
    std::vector<std::uint8_t> frame(64 * 36 * 4, 90);
    Player::Frame();  // sound before the first picture is cut off
    for (int i = 0; i < 45; ++i) {
        Player::Frame();
        ASSERT_TRUE(encoder->CommitFrame(frame, clock.nanoseconds()));
    }
    EXPECT_EQ(speaker->peak, 0.f);
    source->setMute(true);  // as a stop does, before the input goes
    // Disposed twice on purpose: the second call must do no harm, and the file must still finish.
    input.Dispose();
    input.Dispose();
    std::string finished;
    encoder->FinishWriting([&](const std::string& p, const std::string&) { finished = p; });
    for (int i = 0; i < 2000 && finished.empty(); ++i) Player::Frame();
    ASSERT_EQ(finished, path);

    auto probe = media_test::Probe(path);
    auto audio = media_test::StreamOf(probe, "audio");
    auto video = media_test::StreamOf(probe, "video");
    ASSERT_FALSE(audio.is_null());
    EXPECT_NEAR(std::stod(audio["duration"].get<std::string>()), std::stod(video["duration"].get<std::string>()), 0.03);
    auto clip = AudioDecoder::DecodeFile(path);
    ASSERT_TRUE(clip);
    // The tolerance is 5% of 700 Hz. Silence would count no crossings and fail here.
    EXPECT_NEAR(ZeroCrossingHz(clip->data(), clip->channels(), clip->frequency()), 700, 35);
}

}  // namespace
