// The audio layer: playback positions follow the player's clock, clips end
// or wrap, what reaches the sink follows volume, mute and the listener, play
// on awake and disabled sources, and the bundle asset type.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "engine/assets/asset_loaders.h"
#include "engine/audio/audio_clip.h"
#include "engine/audio/audio_mixer.h"
#include "engine/audio/audio_source.h"
#include "engine/core/base64.h"
#include "engine/core/game_object.h"
#include "engine/core/player.h"
#include "tests/support/player_fixture.h"

namespace stage_test {
namespace {

using namespace engine;

// Keeps the loudest sample of the last frame.
class PeakSink final : public AudioSink {
public:
    // The peak starts over on each call, so a silent buffer brings it back to 0, while the frame
    // count keeps adding up. The parameter hides the member of the same name, hence the explicit
    // this.
    void Write(std::span<const float> data, int frames) override {
        peak = 0;
        this->frames += frames;
        for (float v : data) peak = std::max(peak, std::abs(v));
    }
    float peak = 0;
    long frames = 0;
};

// Gives each test a player whose clock steps 0.25 s a frame, an installed mixer with a measuring
// sink, and a one-second clip, so four frames play the clip exactly once.
class AudioTest : public PlayerFixture {
protected:
    void Configure(PlayerSettings& s) override { s.clock = std::make_shared<SteppedClock>(0.25); }
    void SetUp() override {
        PlayerFixture::SetUp();
        // The mixer goes in after the player is up and is reset before the player goes down, so
        // TearDown mirrors this order.
        AudioMixer::Install();
        sink_ = std::make_shared<PeakSink>();
        AudioMixer::SetSink(sink_);
        clip_ = AudioClip::Create("tone", 8000, 2, 8000);  // 1 s, stereo, constant 0.5
        // 8000 samples for each of two channels, interleaved, make 16000 values.
        std::vector<float> data(16000, 0.5f);
        clip_->SetData(data, 0);
    }
    void TearDown() override {
        AudioMixer::Reset();
        PlayerFixture::TearDown();
    }
    AudioSource* Source(bool playOnAwake) {
        auto* go = GameObject::Create("speaker");
        // A component added to an active object wakes inside AddComponent, before its settings
        // could be made. Keeping the object inactive until the clip and the flag are set lets play
        // on awake see both.
        go->SetActive(false);
        auto* s = go->AddComponent<AudioSource>();
        s->setPlayOnAwake(playOnAwake);
        s->setClip(clip_);
        go->SetActive(true);
        return s;
    }
    std::shared_ptr<PeakSink> sink_;
    std::shared_ptr<AudioClip> clip_;
};

TEST_F(AudioTest, PositionFollowsTheClockAndClipsEndOrWrap) {
    GameObject::Create("ears")->AddComponent<AudioListener>();
    struct Row {
        bool loop;
        std::vector<float> times;  // after each frame
        bool playingAfter;
    };
    // Each frame adds 0.25 s, so the fourth reaches the clip's end at 1 s. Without looping the
    // source stops and reports 0; with looping it wraps to 0, and a fifth frame brings it to 0.25
    // again.
    const Row rows[] = {
        {false, {0.25f, 0.5f, 0.75f, 0.f}, false},  // ends at 1 s, back to 0
        {true, {0.25f, 0.5f, 0.75f, 0.f, 0.25f}, true},
    };
    for (const Row& r : rows) {
        AudioSource* s = Source(false);
        s->setLoop(r.loop);
        s->Play();
        for (float t : r.times) {
            Player::Frame();
            EXPECT_NEAR(s->time(), t, 1e-6f) << "loop " << r.loop;
        }
        EXPECT_EQ(s->isPlaying(), r.playingAfter);
        s->Stop();
    }
    EXPECT_EQ(sink_->frames % 12000, 0) << "0.25 s a frame at 48 kHz";
}

TEST_F(AudioTest, SinkHearsVolumeMuteAndTheListener) {
    AudioSource* s = Source(true);
    EXPECT_TRUE(s->isPlaying()) << "play on awake";
    Player::Frame();
    EXPECT_EQ(sink_->peak, 0) << "no listener, nothing heard; the clip still advances";
    EXPECT_NEAR(s->time(), 0.25f, 1e-6f);
    auto* listener = GameObject::Create("ears")->AddComponent<AudioListener>();
    struct Row {
        float volume;
        bool mute;
        float master;
        float peak;
    };
    // The expected peak is the clip's 0.5 times the source volume times the master volume: 0.5 *
    // 0.5 * 1 = 0.25 in the second row and 0.5 * 1 * 0.2 = 0.1 in the last. Mute overrides both.
    const Row rows[] = {{1, false, 1, 0.5f}, {0.5f, false, 1, 0.25f}, {0.5f, true, 1, 0}, {1, false, 0.2f, 0.1f}};
    for (const Row& r : rows) {
        s->setVolume(r.volume);
        s->setMute(r.mute);
        AudioListener::setVolume(r.master);
        // The clip does not loop and lasts four frames, one of which is already spent. Without a
        // new Play the last row could meet a source that has run out and read 0.
        s->Play();
        Player::Frame();
        EXPECT_NEAR(sink_->peak, r.peak, 1e-6f) << r.volume << " " << r.mute << " " << r.master;
    }
    // Master volume and pause are static, not part of one listener, so the values set here stay
    // until they are put back.
    AudioListener::setVolume(1);
    AudioListener::setPause(true);
    const float held = s->time();
    Player::Frame();
    EXPECT_EQ(s->time(), held) << "a paused listener holds every source";
    AudioListener::setPause(false);
    listener->setEnabled(false);
    Player::Frame();
    EXPECT_EQ(sink_->peak, 0);

    // Disabling stops the source; a disabled source does not start.
    s->setEnabled(false);
    EXPECT_FALSE(s->isPlaying());
    s->Play();
    EXPECT_FALSE(s->isPlaying());
    EXPECT_EQ(AudioMixer::playingCount(), 0);
}

TEST_F(AudioTest, ClipsLoadFromBundlePayloads) {
    // Load finds the loader through the payload's type name, so the type has to be registered
    // first; the Reset at the end clears the shared table again.
    AudioClip::RegisterAssetType();
    std::vector<std::uint8_t> samples;
    for (float v : {0.25f, -0.5f, 1.f, 0.f}) {
        std::uint32_t u;
        std::memcpy(&u, &v, 4);
        // Writes each float's bits lowest byte first, whatever the host's byte order. For example
        // 0.25f has the bits 0x3E800000 and becomes 00 00 80 3E.
        for (int b = 0; b < 4; ++b) samples.push_back(static_cast<std::uint8_t>(u >> (8 * b)));
    }
    auto payload = [&](const std::string& json) {
        AssetPayload p;
        p.name = "clip";
        p.type = AudioClip::kTypeName;
        p.bytes.assign(json.begin(), json.end());
        return p;
    };
    std::string why;
    auto object = AssetLoaders::Load(
        payload(R"({"channels":2,"frequency":11025,"samples":")" + Base64::Encode(samples) + "\"}"), &why);
    auto clip = std::dynamic_pointer_cast<AudioClip>(object);
    ASSERT_TRUE(clip) << why;
    EXPECT_EQ(clip->channels(), 2);
    // samples() counts per channel: four floats over two channels give 2, and the length follows
    // as 2 / 11025 s.
    EXPECT_EQ(clip->samples(), 2);
    EXPECT_FLOAT_EQ(clip->length(), 2.f / 11025);
    EXPECT_EQ(clip->data(), (std::vector<float>{0.25f, -0.5f, 1.f, 0.f}));
    // Each text breaks one stage of loading: the channel count, the frequency, the Base64 text and
    // the JSON itself. The zero-frequency row carries a valid single sample (four zero bytes), so
    // the frequency is what gets it refused.
    for (const std::string& bad : {std::string(R"({"channels":3,"frequency":11025,"samples":")") + Base64::Encode(samples) + "\"}",
                                   std::string(R"({"channels":1,"frequency":0,"samples":"AAAAAA=="})"),
                                   std::string(R"({"channels":1,"frequency":8000,"samples":"!!"})"),
                                   std::string("not json")}) {
        // Cleared for each row, so a reason left by the previous one cannot satisfy the check
        // below.
        why.clear();
        EXPECT_FALSE(std::dynamic_pointer_cast<AudioClip>(AssetLoaders::Load(payload(bad), &why))) << bad;
        EXPECT_FALSE(why.empty()) << bad;
    }
    AssetLoaders::Reset();
}

}  // namespace
}  // namespace stage_test
