#pragma once
// Points the developer consoles' targets at the operations the host
// commands reach (the dispatcher's services) and at the camera's recorder.
// Main thread, after the dispatcher's services are bound.

namespace stage {
void BindConsoleTargets();
}
