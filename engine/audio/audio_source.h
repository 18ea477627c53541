#pragma once
// AudioSource: plays an AudioClip on its object. The mixer (audio_mixer.h)
// advances every playing source by the loop's real time each frame, so
// `time()` is the real playback position in seconds. A source that is not
// looping stops at the clip's end (time back to 0); a looping one wraps.
// Playing on awake starts the clip when the source first runs; disabling the
// source stops it. Main thread only.

#include <memory>

#include "engine/audio/audio_clip.h"
#include "engine/core/component.h"

namespace engine {

class AudioSource final : public Behaviour {
    ENGINE_COMPONENT(AudioSource)

public:
    AudioSource();
    AudioSource(const AudioSource& other);
    ~AudioSource() override;

    const std::shared_ptr<AudioClip>& clip() const noexcept { return clip_; }
    // A new clip stops the one playing.
    void setClip(std::shared_ptr<AudioClip> clip);
    bool playOnAwake() const noexcept { return playOnAwake_; }
    void setPlayOnAwake(bool on) noexcept { playOnAwake_ = on; }
    bool loop() const noexcept { return loop_; }
    void setLoop(bool loop) noexcept { loop_ = loop; }
    float volume() const noexcept { return volume_; }
    void setVolume(float volume) noexcept;  // clamped to 0..1
    bool mute() const noexcept { return mute_; }
    void setMute(bool mute) noexcept { mute_ = mute; }

    // From the start of the clip; nothing without a clip.
    void Play();
    void Stop();
    // Holds the clip where it is (not playing, position kept); UnPause goes
    // on from there. Nothing when not playing / not paused.
    void Pause();
    void UnPause();
    bool isPlaying() const noexcept { return playing_; }
    bool isPaused() const noexcept { return paused_; }
    // Seconds into the clip.
    float time() const noexcept { return static_cast<float>(position_); }
    void setTime(float seconds);

    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;

private:
    friend class AudioMixer;
    // Moves the position on by `seconds`; stops or wraps at the end.
    void Advance(double seconds);

    std::shared_ptr<AudioClip> clip_;
    bool playOnAwake_ = true;
    bool loop_ = false;
    float volume_ = 1;
    bool mute_ = false;
    bool playing_ = false;
    bool paused_ = false;
    bool awoke_ = false;
    double position_ = 0;  // seconds
};

// AudioListener: the ears of the scene. Sources are heard (mixed at their
// volume) only while a listener runs; `volume` scales everything, `pause`
// holds every source where it is.
class AudioListener final : public Behaviour {
    ENGINE_COMPONENT(AudioListener)

public:
    AudioListener() = default;
    AudioListener(const AudioListener& other) : Behaviour(other) {}

    static float volume() noexcept { return volume_; }
    static void setVolume(float volume) noexcept;
    static bool pause() noexcept { return pause_; }
    static void setPause(bool pause) noexcept { pause_ = pause; }
    // Listeners running now.
    static int runningCount() noexcept { return running_; }

    void OnEnable() override { ++running_; }
    void OnDisable() override { --running_; }

private:
    static inline int running_ = 0;
    static inline float volume_ = 1;
    static inline bool pause_ = false;
};

}  // namespace engine
