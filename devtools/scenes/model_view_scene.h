#pragma once
// The "ModelView" development scene (build index 0): the sample female and
// male placed facing the camera, the female in her high-heeled shoes
// (`female_xiezi`) and mask (`Mask`), with a makeup component on her
// `Makeup` object and the bone renamer `Tes`; the male in his suit (`Yifu`).
// The overlay `Test` sits on its own canvas with its eight switches, the
// frame-rate and log lines, and buttons for its turn and scene change.
//
// The models and their parts come from the content bundles and are placed
// as their loads arrive (a later frame); the overlay's references fill in
// then. Main thread only.

namespace stage {

class Test;

// Builds the scene's objects into the active scene and starts the model
// loads; returns the overlay.
Test* BuildModelViewScene();

}  // namespace stage
