#pragma once
// Microphone: the capture devices. There is no capture hardware here, so one
// stand-in device, "Default Microphone", is fed by silence (the default), a
// sine tone, or a clip (a decoded WAV file, say), mono; or there is no device
// at all. A capture writes real time's worth of samples into its clip each
// frame, as the mixer advances (audio_mixer.h), looping over the clip when
// asked. Feeds and captures are reset by Reset(). Main thread only.

#include <memory>
#include <string>
#include <vector>

#include "engine/audio/audio_clip.h"

namespace engine {

class Microphone {
public:
    static constexpr const char* kDeviceName = "Default Microphone";

    Microphone() = delete;
    static void UseSilence();
    static void UseTone(float frequency);                 // Hz, amplitude 0.5
    static void UseClip(std::shared_ptr<AudioClip> feed);  // its first channel, looping
    static void UseNoDevice();

    // Empty without a device.
    static std::vector<std::string> devices();
    // `device` empty or kDeviceName; `lengthSec` seconds at `frequency` Hz,
    // mono. Null without that device or for a non-positive length or rate; a
    // capture already running on the device is replaced.
    static std::shared_ptr<AudioClip> Start(const std::string& device, bool loop, int lengthSec, int frequency);
    static void End(const std::string& device);
    static bool IsRecording(const std::string& device);
    // The write position in the clip's frames; 0 when not recording.
    static int GetPosition(const std::string& device);

    static void Reset();

private:
    friend class AudioMixer;
    // Called by the mixer with the real seconds of the frame.
    static void Capture(double seconds);
};

}  // namespace engine
