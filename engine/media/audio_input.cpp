/*
 * Taps one source in the mixer and passes each chunk to the encoder with the time its first sample
 * began; tap_ doubles as the running flag, 0 meaning idle or disposed.
 */
#include "engine/media/audio_input.h"

#include "engine/audio/audio_mixer.h"
#include "engine/audio/audio_source.h"
#include "engine/core/debug.h"

namespace engine {

AudioInput::AudioInput(std::shared_ptr<MediaEncoder> encoder, AudioSource& source, RealtimeClock clock,
                       bool muteSpeaker)
    : encoder_(std::move(encoder)), clock_(clock) {
    if (!encoder_ || encoder_->sampleRate() != AudioMixer::outputSampleRate() ||
        encoder_->channels() != static_cast<int>(SpeakerMode::Stereo)) {
        Debug::LogError("AudioInput: the encoder does not record the mixer's output format");
        return;
    }
    // The callback holds `this`, so the tap has to go before the object does, which the destructor
    // ensures. At 48000 Hz a chunk of 1024 frames is stamped 21,333,333 ns before now.
    tap_ = AudioMixer::AddTap(&source, muteSpeaker, [this](std::span<const float> samples, int frames) {
        // The mixer renders the frame's time that just passed: the chunk began
        // `frames` samples before now.
        std::int64_t start = clock_.nanoseconds() -
                             static_cast<std::int64_t>(frames) * 1'000'000'000 / AudioMixer::outputSampleRate();
        encoder_->CommitSamples(samples, start);
    });
}

AudioInput::~AudioInput() { Dispose(); }

void AudioInput::Dispose() {
    if (tap_) AudioMixer::RemoveTap(tap_);
    // Makes a second Dispose() do nothing.
    tap_ = 0;
}

}  // namespace engine
