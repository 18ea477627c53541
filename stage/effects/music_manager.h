#pragma once
// MusicManager: plays music files through the audio source on its own
// object. A file is fetched once by a web request (a file or network
// address, used unchanged), decoded as MP3 off the main thread, and cached
// by the address it was loaded from; a cached path plays at once. Two loads
// of one path both run, and the one that ends later stays cached and
// assigned. A failed load logs an error and changes nothing.
//
// Without an audio source a load still fetches, caches and calls `OnLoaded`,
// with a warning that nothing can play; the play controls do nothing.
// Scene singleton; main thread only.

#include <functional>
#include <map>
#include <memory>
#include <string>

#include "core/singleton.h"
#include "engine/audio/audio_clip.h"
#include "engine/audio/audio_source.h"
#include "engine/core/routine.h"

namespace stage {

class MusicManager final : public MonoSingleton<MusicManager> {
    ENGINE_COMPONENT(MusicManager)

public:
    MusicManager() = default;
    MusicManager(const MusicManager& other) : MonoSingleton<MusicManager>(other) {}

    engine::Ref<engine::AudioSource> audioSource;
    std::map<std::string, std::shared_ptr<engine::AudioClip>> cachedAudioClips;

    void LoadAndPlayMusic(const std::string& filePath, bool play, std::function<void()> OnLoaded = nullptr);
    void Play();
    void Pause();
    void Resume();
    void Stop();

    void Start() override;

private:
    engine::Routine LoadMusic(std::string filePath, bool play, std::function<void()> OnLoaded);
    void Assign(const std::shared_ptr<engine::AudioClip>& clip, bool play);
};

}  // namespace stage
