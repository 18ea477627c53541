#pragma once
// The script module's view of the compact-clip command layer and the SDK
// parts it drives: `ZKAtorManager` (the adds, plays and SDK forwards),
// `ZKAnimator` (its AnyState, the state-end event), `IZKFSMState` (end and
// trigger transitions), `IZKAnimationClip` (its duration) and
// `ZKAnimationClipLoader` (body clips from bytes), and the face keyframe
// recorder `CreateFaceAnimationTool`. States and clips reach
// the module boxed; the module's handle keeps them alive. Idempotent;
// called once at start, after the script host's own entries.

namespace animation {

void RegisterAnimationScriptBindings();
// Face capture: `FaceTrackerController` (SetCodes, the 12- and 3-argument
// Init, UpdateSkin, UpdateSpineFace), `ZKFaceManager` (CaptureExpression,
// skins by id, the switch), `SkinnedMeshRenderer`, `IKController`, the
// device cameras (`WebCamTexture`, `CameraPermission`). Called by the above.
void RegisterFaceScriptBindings();

}  // namespace animation
