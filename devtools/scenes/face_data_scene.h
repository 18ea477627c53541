#pragma once
// "FaceData": the main scene run without a host, with the face-data canvas
// (devtools/face_data/face_data_scene.h) and its camera rig. The dispatcher
// is in test mode; the main camera is switched off, so the rig's cameras
// (shown one at a time by the canvas) draw the stage; the test animation's
// face capture is the console target the host binds to the face manager.
// Main thread, while the scene loads.

namespace stage {

void BuildFaceDataScene();

}  // namespace stage
