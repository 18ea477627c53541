/*
 * Keeps the playback state of a source: a clip, a position in seconds and two flags, playing and
 * paused, of which at most one is set at a time. Enabling registers the source with the mixer and
 * may start the clip; disabling stops it and takes it out again. No samples are handled here:
 * Advance only moves the position, which wraps or ends at the clip's length.
 */
#include "engine/audio/audio_source.h"

#include <algorithm>
#include <cmath>

#include "engine/audio/audio_mixer.h"
#include "engine/core/debug.h"

namespace engine {

AudioSource::AudioSource() = default;

// Playing state and position are left at their defaults, so a copy of a playing source starts
// stopped at 0.
AudioSource::AudioSource(const AudioSource& other)
    : Behaviour(other),
      clip_(other.clip_),
      playOnAwake_(other.playOnAwake_),
      loop_(other.loop_),
      volume_(other.volume_),
      mute_(other.mute_) {}

AudioSource::~AudioSource() {
    AudioMixer::Unregister(this);
    AudioMixer::Forget(this);
}

void AudioSource::setClip(std::shared_ptr<AudioClip> clip) {
    if (clip == clip_) return;
    Stop();
    clip_ = std::move(clip);
}

void AudioSource::setVolume(float volume) noexcept { volume_ = std::clamp(volume, 0.f, 1.f); }

void AudioSource::Play() {
    if (!clip_) return;
    if (!isActiveAndEnabled()) {
        Debug::LogWarning("AudioSource: cannot play a disabled audio source");
        return;
    }
    position_ = 0;
    playing_ = true;
    paused_ = false;
}

void AudioSource::Stop() {
    playing_ = false;
    paused_ = false;
    position_ = 0;
}

void AudioSource::Pause() {
    if (!playing_) return;
    playing_ = false;
    paused_ = true;
}

void AudioSource::UnPause() {
    if (!paused_ || !clip_ || !isActiveAndEnabled()) return;
    paused_ = false;
    playing_ = true;
}

void AudioSource::setTime(float seconds) {
    const double length = clip_ ? clip_->length() : 0.0;
    position_ = std::clamp(static_cast<double>(seconds), 0.0, length);
}

void AudioSource::OnEnable() {
    AudioMixer::Register(this);
    if (playOnAwake_ && clip_) Play();
}

// Taps on a destroyed source end with it, before its memory goes.
void AudioSource::OnDestroy() { AudioMixer::Forget(this); }

void AudioSource::OnDisable() {
    Stop();
    AudioMixer::Unregister(this);
}

void AudioSource::Advance(double seconds) {
    if (!playing_ || !clip_) return;
    const double length = clip_->length();
    position_ += seconds;
    if (position_ < length) return;
    // With a 2 s clip at 1.9, a step of 0.25 gives 2.15 and wraps to 0.15. A looping clip of zero
    // length stops instead, as fmod by zero would turn the position into NaN.
    if (loop_ && length > 0) {
        position_ = std::fmod(position_, length);
    } else {
        Stop();
    }
}

void AudioListener::setVolume(float volume) noexcept { volume_ = std::clamp(volume, 0.f, 1.f); }

}  // namespace engine
