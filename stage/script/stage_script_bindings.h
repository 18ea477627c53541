#pragma once
// The script module's view of the stage services it drives itself:
// `GameEffect` (Init, Play, SetParent, Die, Restart), `MusicManager`
// (Instance, LoadAndPlayMusic, Play, Pause, Resume, Stop, cachedAudioClips as
// the list of cached paths, audioSource with its `time` and `isPlaying`),
// `GIFLoader` (LoadFunc, Dispose), `poseGif`
// (StartPlayGif) and `ByteBuffer`, the shared byte array the GIF players
// take: `ByteBuffer.New(bytes)` wraps bytes once, and handing the same buffer
// object again is "the same array" (plain bytes make a new array each call);
// `ByteBuffer.Request(address)` fetches one through a web request (poll
// `isDone`, then read `buffer` or `error`).
// `CameraManager.isInHomePage` is the rig's home-page switch (the tap
// reactions run only while it is on).
// Also registers the components by type name (templates and
// `AddComponent("GIFLoader")`), with `Loadgif`'s `filePath` as its field.
// Idempotent; called once at start, after the script host's own entries.

namespace stage {

void RegisterStageScriptBindings();

}  // namespace stage
