#pragma once
// What a development scene built without the main scene needs: the
// dispatcher in test mode (made, and kept across loads as the main scene's
// is, when none is there yet) and an event system for its controls.
// Main thread, while a scene builds.

namespace stage {

void EnsureTestDispatcher();

}  // namespace stage
