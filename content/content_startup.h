#pragma once
// Connects the start-up code's seams to the bundle loaders: the bundle
// bootstrap's manifest load and bundle mode's platform values (the loaders'
// root folder and the facade's load kind). Call once, on the main thread,
// before the bundle bootstrap runs.

namespace stage {

void InstallContentStartupSeams();

}  // namespace stage
