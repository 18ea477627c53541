/*
 * Loads music by path and puts it on one audio source. LoadAndPlayMusic serves a known path from
 * the cache within the call and otherwise starts the LoadMusic coroutine; both routes end in
 * Assign and then OnLoaded. Start has to run first, since it finds the source that Assign and the
 * play controls use.
 */
#include "stage/effects/music_manager.h"

#include "engine/core/debug.h"
#include "engine/media/audio_clip_request.h"

namespace stage {

void MusicManager::Start() { audioSource = gameObject()->GetComponent<engine::AudioSource>(); }

void MusicManager::Assign(const std::shared_ptr<engine::AudioClip>& clip, bool play) {
    auto* source = audioSource.get();
    if (!source) {
        engine::Debug::LogWarning("MusicManager: no audio source on " + gameObject()->name() + ", nothing can play");
        return;
    }
    // With play false the clip is only put in place, and a later Play starts it.
    source->setClip(clip);
    if (play) source->Play();
}

void MusicManager::LoadAndPlayMusic(const std::string& filePath, bool play, std::function<void()> OnLoaded) {
    auto cached = cachedAudioClips.find(filePath);
    if (cached != cachedAudioClips.end()) {
        Assign(cached->second, play);
        if (OnLoaded) OnLoaded();
        return;
    }
    StartCoroutine(LoadMusic(filePath, play, std::move(OnLoaded)));
}

// The path and callback are taken by value because the coroutine outlives the caller's arguments
// once it suspends.
engine::Routine MusicManager::LoadMusic(std::string filePath, bool play, std::function<void()> OnLoaded) {
    auto request = std::make_shared<engine::AudioClipRequest>(filePath, engine::AudioType::MPEG);
    request->SendWebRequest();
    co_await engine::WaitFor(request);
    // On failure OnLoaded is not called, so a caller waiting for it hears nothing.
    if (request->result() != engine::AudioClipRequest::Result::Success) {
        engine::Debug::LogError("Failed to load MP3 file: " + request->error());
        co_return;
    }
    auto clip = request->audioClip();
    cachedAudioClips[filePath] = clip;
    Assign(clip, play);
    if (OnLoaded) OnLoaded();
}

void MusicManager::Play() {
    if (auto* source = audioSource.get()) source->Play();
}

void MusicManager::Pause() {
    if (auto* source = audioSource.get()) source->Pause();
}

void MusicManager::Resume() {
    if (auto* source = audioSource.get()) source->UnPause();
}

void MusicManager::Stop() {
    if (auto* source = audioSource.get()) source->Stop();
}

}  // namespace stage
