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

class AudioMixer {
public:
    static constexpr int kOutputRate = 48000;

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
    static void MixFrame();
};

}  // namespace engine
