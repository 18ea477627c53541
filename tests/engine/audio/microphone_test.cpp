// The microphone stand-in and the mixer's taps: captures follow the clock,
// loop or end; feeds reach the clip; a tap hears its source with or without
// the speaker.

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/audio/audio_mixer.h"
#include "engine/audio/audio_source.h"
#include "engine/audio/microphone.h"
#include "engine/core/game_object.h"
#include "tests/support/player_fixture.h"

namespace stage_test {
namespace {

using namespace engine;

// Holds the peak of the latest buffer alone: it is zeroed at the start of each Write, so silence
// after sound reads as 0.
class PeakSink final : public AudioSink {
public:
    void Write(std::span<const float> data, int) override {
        peak = 0;
        for (float v : data) peak = std::max(peak, std::abs(v));
    }
    float peak = 0;
};

// Runs the player at 0.25 s a frame with the mixer installed and a measuring sink. Captures and
// taps both advance with Player::Frame, so the tests can predict exact sample counts.
class MicrophoneTest : public PlayerFixture {
protected:
    void Configure(PlayerSettings& s) override { s.clock = std::make_shared<SteppedClock>(0.25); }
    void SetUp() override {
        PlayerFixture::SetUp();
        AudioMixer::Install();
        sink_ = std::make_shared<PeakSink>();
        AudioMixer::SetSink(sink_);
    }
    void TearDown() override {
        AudioMixer::Reset();
        PlayerFixture::TearDown();
    }
    std::shared_ptr<PeakSink> sink_;
};

TEST_F(MicrophoneTest, WithoutADeviceNothingCaptures) {
    Microphone::UseNoDevice();
    EXPECT_TRUE(Microphone::devices().empty());
    EXPECT_EQ(Microphone::Start("", true, 10, 48000), nullptr);
    // Frames still run after the refused Start, to show that no capture begins later on.
    Player::RunFrames(2);
    EXPECT_FALSE(Microphone::IsRecording(""));
    EXPECT_EQ(Microphone::GetPosition(""), 0);
}

TEST_F(MicrophoneTest, CapturePositionFollowsTheClockAndLoopsOrEnds) {
    struct Row {
        bool loop;
        std::vector<int> positions;  // after each 0.25 s frame, 1 s clip at 8000 Hz
        bool recordingAfter;
    };
    // A frame of 0.25 s at 8000 Hz captures 2000 samples, so the fourth frame fills the
    // 8000-sample clip. A looping capture wraps to 0 and goes on to 2000; a single one ends and
    // keeps reporting 0.
    const Row rows[] = {
        {true, {2000, 4000, 6000, 0, 2000}, true},
        {false, {2000, 4000, 6000, 0, 0}, false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.loop ? "looping" : "once");
        // Started by its full name and queried with an empty one below: both reach the same
        // device.
        auto clip = Microphone::Start(Microphone::kDeviceName, r.loop, 1, 8000);
        ASSERT_TRUE(clip);
        EXPECT_EQ(clip->samples(), 8000);
        EXPECT_EQ(clip->channels(), 1);
        std::vector<int> seen;
        for (size_t i = 0; i < r.positions.size(); ++i) {
            Player::Frame();
            seen.push_back(Microphone::GetPosition(""));
        }
        EXPECT_EQ(seen, r.positions);
        EXPECT_EQ(Microphone::IsRecording(""), r.recordingAfter);
        // In the second row the capture has already ended by itself, so this also covers End with
        // nothing to stop.
        Microphone::End("");
        EXPECT_FALSE(Microphone::IsRecording(""));
    }
    // An unknown device and a length of zero are both refused with a null clip.
    EXPECT_EQ(Microphone::Start("Another Microphone", true, 1, 8000), nullptr);
    EXPECT_EQ(Microphone::Start("", true, 0, 8000), nullptr);
}

TEST_F(MicrophoneTest, FeedsReachTheCapturedClip) {
    auto feed = AudioClip::Create("feed", 4, 2, 8000);
    // Left and right values alternate. The second channel is a constant -1, so mixing it in would
    // be obvious: averaging the first pair would give -0.45 instead of 0.1.
    std::vector<float> stereo = {0.1f, -1, 0.2f, -1, 0.3f, -1, 0.4f, -1};  // first channel heard
    feed->SetData(stereo, 0);
    Microphone::UseClip(feed);
    auto clip = Microphone::Start("", true, 1, 8000);
    Player::Frame();
    // Six samples are read from a four-sample feed, so the last two must be its first two again.
    std::vector<float> head(6);
    ASSERT_TRUE(clip->GetData(head, 0));
    EXPECT_EQ(head, (std::vector<float>{0.1f, 0.2f, 0.3f, 0.4f, 0.1f, 0.2f}));  // the feed loops

    Microphone::UseTone(100);
    clip = Microphone::Start("", true, 1, 8000);
    // Four frames make one second, which fills the whole clip before it is examined.
    Player::RunFrames(4);
    // Counts the places where neighbouring samples differ in sign, with zero taken as positive.
    // One second at 100 Hz gives 200; the tolerance of 2 leaves room for crossings at the clip's
    // ends.
    int crossings = 0;
    for (int i = 1; i < clip->samples(); ++i)
        crossings += (clip->data()[i - 1] < 0) != (clip->data()[i] < 0);
    EXPECT_NEAR(crossings, 200, 2);  // 100 Hz: two crossings a cycle
}

TEST_F(MicrophoneTest, ATapHearsItsSourceWithOrWithoutTheSpeaker) {
    GameObject::Create("ears")->AddComponent<AudioListener>();
    auto clip = AudioClip::Create("half", 8000, 1, 8000);
    clip->SetData(std::vector<float>(8000, 0.5f), 0);
    struct Row {
        bool muteSpeaker, sourceMuted, playing;
        float tapPeak, speakerPeak;
    };
    // Where sound is expected, the peak is the clip's 0.5 times the source's volume of 0.8, which
    // is 0.4. muteSpeaker takes the source out of the sink's mix but not out of the tap.
    const Row rows[] = {
        {true, false, true, 0.4f, 0.f},    // the encoder hears it, the speaker not
        {false, false, true, 0.4f, 0.4f},  // both hear it
        {true, true, true, 0.f, 0.f},      // the source's own mute silences both
        {false, false, false, 0.f, 0.f},   // not playing: the tap still gets (silent) frames
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(std::to_string(r.muteSpeaker) + std::to_string(r.sourceMuted) + std::to_string(r.playing));
        auto* go = GameObject::Create("speaker");
        auto* source = go->AddComponent<AudioSource>();
        source->setClip(clip);
        source->setLoop(true);
        source->setVolume(0.8f);  // not the default: the tap hears the source's volume
        source->setMute(r.sourceMuted);
        if (r.playing) source->Play();
        // No peak can be negative, so a tap that is never called fails even in the rows that
        // expect silence.
        float tapPeak = -1;
        long tapFrames = 0;
        int tap = AudioMixer::AddTap(source, r.muteSpeaker, [&](std::span<const float> data, int frames) {
            tapPeak = 0;
            tapFrames += frames;
            // Taps get interleaved stereo, two values a frame, although the clip here has one
            // channel.
            EXPECT_EQ(data.size(), static_cast<size_t>(frames) * 2);
            for (float v : data) tapPeak = std::max(tapPeak, std::abs(v));
        });
        Player::RunFrames(2);
        EXPECT_NEAR(tapPeak, r.tapPeak, 1e-5);
        EXPECT_NEAR(sink_->peak, r.speakerPeak, 1e-5);
        EXPECT_EQ(tapFrames, AudioMixer::kOutputRate / 2);  // two 0.25 s frames
        // The callback writes to locals of this loop pass through references, so the tap must be
        // gone before they are. The extra frame after Destroy lets the object go, which keeps its
        // sound out of the next row.
        AudioMixer::RemoveTap(tap);
        Destroy(go);
        Player::Frame();
    }
}

TEST_F(MicrophoneTest, ATapEndsWithItsSource) {
    auto* go = GameObject::Create("speaker");
    auto* source = go->AddComponent<AudioSource>();
    // The source has no clip and never plays, yet its tap is still called once a frame.
    int calls = 0;
    int tap = AudioMixer::AddTap(source, false, [&](std::span<const float>, int) { ++calls; });
    Player::Frame();
    EXPECT_EQ(calls, 1);
    // DestroyImmediate takes the source away at once, so the very next frame must not call the
    // tap.
    DestroyImmediate(go);
    Player::Frame();
    EXPECT_EQ(calls, 1);
    AudioMixer::RemoveTap(tap);  // already gone: harmless
}

}  // namespace
}  // namespace stage_test
