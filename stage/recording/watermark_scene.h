#pragma once
// The watermark's scene objects, drawn over recorded frames and the PNG
// screenshot by the watermark pass (camera_input.h):
//   "WaterMarkCamera"            a camera that renders on demand only (its
//                                component disabled), nothing of the scene
//                                (culling mask 0), over what is there (depth
//                                clear only)
//     "WaterMarkCanvas"          its screen-space canvas, one unit a pixel of
//                                the target it renders into
//       "WaterMarkPanel"         anchored at the canvas's top left corner;
//                                RecordManager::InitWaterMark sizes it; off
//                                between passes
//         "WaterMarkText"        the user's name, lower right, the CJK font
//         "WaterMarkImage"       the emblem above it (off until set up)
//         "WaterMarkTittle"      the title beside the emblem
// RecordManager::InitFunc finds the camera by name and switches it off.
// Main thread.

namespace engine {
class GameObject;
}

namespace stage {

engine::GameObject* BuildWaterMarkCamera();

}  // namespace stage
