#pragma once
// The stage as one app: what every host (the Android library, stage-player)
// does on a freshly started player so the subsystems meet. Main thread,
// after engine::Player::Start; again after every restart.
//
// Order: the loaders read the start-up settings (AppConst) and answer the
// bootstrap's seams; the dispatcher queue comes up; then graphics and the
// start-up objects (GUI hooks, bundle bootstrap, host bridge).

namespace stage {

class InitNativeInteraction;

struct StageAppOptions {
    // Headless hosts without a GPU context (unit tests of the bridge) skip it.
    bool graphics = true;
};

void StartStage(const StageAppOptions& options = {});

// The dispatcher queue's component made by StartStage; its AddCallMethod may
// be called from any thread. Null before StartStage.
InitNativeInteraction* NativeQueue() noexcept;

}  // namespace stage
