#pragma once
// The main scene's face-capture objects:
// - "ZKFaceObj": the launcher's face-capture object (`GameLaunch::ZKFaceObj`,
//   handed to the script module's "ZKFaceMgr" manager). It carries the
//   script-path face tracker and the face keyframe recorder.
// - "ZKFacePanel": the UI panel holding `ZKFaceManager` and its preview
//   (`ZKFaceManager::BuildPanel`).
// Builders of `MainScene` (after "GameStart_Digital"). Main thread only.

namespace engine {
class GameObject;
}

namespace animation {

engine::GameObject* BuildFaceCaptureObject();
engine::GameObject* BuildFacePanel();

}  // namespace animation
