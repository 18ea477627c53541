#pragma once
// The development scenes: runs of the stage without the host (stage-player
// --scene NAME). They head the build list ahead of "Launch", in the order of
// the table in development_scenes.cpp, one line a scene naming its builder.
// Main thread.

#include <functional>
#include <string>
#include <vector>

namespace stage {

struct DevelopmentScene {
    const char* name;
    std::function<void()> build;  // fills the scene being loaded
};

// The table, in build order.
const std::vector<DevelopmentScene>& DevelopmentScenes();

// Adds every development scene to the main scene's build list
// (MainScene::AddDevelopmentScene); before MainScene::Load.
void RegisterDevelopmentScenes();

}  // namespace stage
