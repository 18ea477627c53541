#pragma once
// Where the host bridge reaches the launcher, which joins the build later.
// Set once on the main thread by the launcher's set-up; called on the main
// thread. An empty slot is skipped with a warning in the log.

#include <functional>

namespace engine {
class GameObject;
}

namespace stage {

struct BridgeSeams {
    // GameLaunch.InitFunc: starts the wake-up routine ("WakeUpUnity").
    static inline std::function<void()> launcherInitFunc;
    // Switches on the launcher component of the scene object
    // "GameStart_Digital" ("StartApp").
    static inline std::function<void(engine::GameObject& gameStart)> switchOnLauncher;

    static void Reset() {
        launcherInitFunc = nullptr;
        switchOnLauncher = nullptr;
    }
};

}  // namespace stage
