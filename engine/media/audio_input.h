#pragma once
// AudioInput: feeds what one AudioSource plays into an encoder's sound, at
// the mixer's output rate in stereo, stamped on a RealtimeClock shared with
// the frame input. With `muteSpeaker` the source is heard by the encoder and
// not by the speaker. Dispose (or destruction) stops it; a second Dispose is
// harmless, and so is the source's destruction first. Main thread only.

#include <memory>

#include "engine/core/realtime_clock.h"
#include "engine/media/media_encoder.h"

namespace engine {

class AudioSource;

class AudioInput {
public:
    // The encoder must record at AudioMixer::outputSampleRate() with the
    // speaker mode's channels; otherwise the input stays idle.
    AudioInput(std::shared_ptr<MediaEncoder> encoder, AudioSource& source, RealtimeClock clock, bool muteSpeaker);
    ~AudioInput();
    AudioInput(const AudioInput&) = delete;
    AudioInput& operator=(const AudioInput&) = delete;

    void Dispose();
    bool disposed() const noexcept { return tap_ == 0; }

private:
    std::shared_ptr<MediaEncoder> encoder_;
    RealtimeClock clock_;
    int tap_ = 0;
};

}  // namespace engine
