#pragma once
// Template fields of the audio source, registered with the bundle container:
//   AudioSource {"enabled": b, "clip": ref, "playOnAwake": true, "loop": false,
//                "volume": 1, "mute": false}
// The clip is an "AudioClip" asset of the template's bundle (or another open
// one); null or absent for none. Absent fields take the defaults shown.
//
// Call once at start-up, on the main thread, before bundles are opened.

namespace engine {

void RegisterAudioTemplateFields();

}  // namespace engine
