#include "devtools/scenes/development_scenes.h"

#include "core/main_scene.h"
#include "devtools/scenes/config_print_scene.h"
#include "devtools/scenes/dev_console_2d_scene.h"
#include "devtools/scenes/dev_console_scene.h"
#include "devtools/scenes/face_data_scene.h"
#include "devtools/scenes/model_view_scene.h"

namespace stage {

const std::vector<DevelopmentScene>& DevelopmentScenes() {
    // One line a scene, in build order: "ModelView", "DevConsole",
    // "FaceData", "ConfigPrint", "DevConsole2D". A scene whose builder is not
    // part of the build yet has no line; the others keep this order.
    static const std::vector<DevelopmentScene> table = {
        {"ModelView", [] { BuildModelViewScene(); }},
        {"DevConsole", BuildDevConsoleScene},
        {"FaceData", BuildFaceDataScene},
        {"ConfigPrint", [] { BuildConfigPrintScene(); }},
        {"DevConsole2D", BuildDevConsole2DScene},
    };
    return table;
}

void RegisterDevelopmentScenes() {
    for (const DevelopmentScene& scene : DevelopmentScenes()) MainScene::AddDevelopmentScene(scene.name, scene.build);
}

}  // namespace stage
