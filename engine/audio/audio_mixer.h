#pragma once
// AudioMixer: once per frame (start of frame, hook Input) it takes the real
// time that passed on the player's clock, advances every playing source by
// it and mixes what they played into the sink, interleaved stereo float at
// `kOutputRate`. The default sink drops the sound (there is no audio device
// here), so playback positions are real and testable without one. Install()
// after each Player::Start (stage::StartStage does it). Main thread only.

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <vector>

namespace engine {

class AudioSource;

class AudioSink {
public:
    virtual ~AudioSink() = default;
    // `frames` stereo frames (2 floats each) at AudioMixer::kOutputRate.
    virtual void Write(std::span<const float> interleaved, int frames) = 0;
};

class NullAudioSink final : public AudioSink {
public:
    void Write(std::span<const float>, int) override {}
};

enum class SpeakerMode { Mono = 1, Stereo = 2 };

class AudioMixer {
public:
    static constexpr int kOutputRate = 48000;
    // What an encoder tapping the output records: the output rate and the
    // speaker mode's channel count.
    static int outputSampleRate() noexcept { return kOutputRate; }
    static SpeakerMode speakerMode() noexcept { return SpeakerMode::Stereo; }

    // A tap hears one source as it plays (its volume and mute, not the
    // listener's), every mixed frame, silence while it does not play: the
    // receiver gets `frames` stereo frames at kOutputRate. With `muteSpeaker`
    // the source is heard only by the tap. Returns an id for RemoveTap; the
    // tap goes when the source is destroyed.
    using TapReceiver = std::function<void(std::span<const float> interleaved, int frames)>;
    static int AddTap(AudioSource* source, bool muteSpeaker, TapReceiver receiver);
    static void RemoveTap(int id);

    AudioMixer() = delete;
    static void Install();
    static bool installed() noexcept;
    // Null restores the null sink.
    static void SetSink(std::shared_ptr<AudioSink> sink);
    // Sources playing now.
    static int playingCount() noexcept;
    // Hooks removed, sources forgotten, the null sink back (tests).
    static void Reset();

private:
    friend class AudioSource;
    static void Register(AudioSource* source);
    static void Unregister(AudioSource* source);
    static void Forget(AudioSource* source);  // destroyed: its taps go too
    static void MixFrame();
};

}  // namespace engine
