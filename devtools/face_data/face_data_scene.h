#pragma once
// The objects of the "FaceData" development scene that belong to the
// face-data canvas: the canvas object with Test_CanvasControler and its
// companions, every control under its child "Panels", the sample clothes
// name lists, the face-slider scroll view with Test_FaceArt, and the camera
// rig "CameraController" with three cameras. The host application adds the
// dispatcher (in test mode) and the light around it.
//
// Layout on a 1080x1920 design (scaled to the screen, height matched):
// the step panels at the top centre, the feature menu down the left, the
// screenshot panel down the right, the face sliders in the upper middle and
// the clothes selectors at the bottom. Main thread only.

namespace engine {
class GameObject;
}

namespace stage {

struct FaceDataSceneObjects {
    engine::GameObject* canvas = nullptr;     // the canvas object ("FaceDataCanvas")
    engine::GameObject* cameraRig = nullptr;  // "CameraController"
};

// Builds the objects in the active scene; the canvas's components wake
// when it is made active (it is made inactive, then enabled last).
FaceDataSceneObjects BuildFaceDataObjects();

}  // namespace stage
