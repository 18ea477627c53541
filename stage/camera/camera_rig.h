#pragma once
// The rig's parts on the stage's main camera object, and the rig's links
// into the neighbouring subsystems.

namespace engine {
class GameObject;
}

namespace stage {

// Takes the main camera object over as the rig: its legacy clip player, a
// sky component, the colour filter, the camera-line placeholder, the child
// camera "camera0" (depth-only, draws no layer of its own) and, last, the
// CameraManager, whose creation reads them all.
void BuildCameraRig(engine::GameObject* mainCamera);

// Once at start-up: the rig's clip event method, its recorder (the
// recording manager: set up by the rig's creation, reached afterwards
// through the instance InitFunc registered), the role registry's highlight
// switch and the makeup region setter's preset tables.
void InstallCameraRig();

}  // namespace stage
