#pragma once
// The stage as one app: what every host (the Android library, stage-player)
// does on a freshly started player so the subsystems meet. Main thread,
// after engine::Player::Start; again after every restart.
//
// Order: the loaders read the start-up settings (AppConst) and answer the
// bootstrap's seams; the asset types, the dispatcher's services, graphics
// and the GUI pass come up; then the main scene's object list is filled
// (host/app/stage_scene.h) and the bootstrap scene "Launch" loads, whose
// MainLaunch loads "Main" or "Main_HF" (core/main_scene.h). Everything the
// host talks to (the bridge, the dispatcher's queue) lives in that scene.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace stage {

struct StageAppOptions {
    // Headless hosts without a GPU context (unit tests of the bridge) skip it.
    bool graphics = true;
    // The scene the bootstrap loads in place of "Main" (a development
    // scene, devtools/scenes/development_scenes.h); empty: "Main".
    std::string startScene{};
};

void StartStage(const StageAppOptions& options = {});

// The dispatcher queue's entry for code outside the stage
// (InitNativeInteraction::AddCallMethod). Any thread. The entry reaches the
// main scene's queue on the next frame; one that comes before the main scene
// is up waits and joins the queue, in order, when the scene is built.
void AddCallMethod(std::string callMethodName, std::string methodName, std::string parameters,
                   std::optional<std::vector<std::uint8_t>> data);

}  // namespace stage
