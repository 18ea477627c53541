#pragma once
// The patch flow's object of the "Main" scene: "HotUpdateManager" carrying
// the HotUpdateManager with the values the scene sets on it. Main thread.

namespace engine {
class GameObject;
}

namespace HotUpdate {

class HotUpdateManager;

// The play mode is 2 (host) when the run serves its own resource package
// (SettingsFiles::hfDllUrlOverride), else 1 (offline).
HotUpdateManager* AddHotUpdateManager(engine::GameObject* host);

}  // namespace HotUpdate
