#include "devtools/scenes/face_data_scene.h"

#include "content/init_native_interaction.h"
#include "core/main_scene.h"
#include "devtools/face_data/face_data_scene.h"
#include "engine/core/debug.h"
#include "engine/core/game_object.h"
#include "engine/gfx/camera.h"

namespace stage {

void BuildFaceDataScene() {
    MainScene::BuildReplacing({});
    if (InitNativeInteraction* dispatcher = InitNativeInteraction::Instance()) dispatcher->IsTest = true;
    else engine::Debug::LogError("FaceData: no InitNativeInteraction in the scene");
    // The rig's cameras take the main camera's place; the main camera's
    // object stays, as the camera services expect it.
    if (engine::GameObject* main = engine::GameObject::Find("Main Camera"))
        if (auto* camera = main->GetComponent<engine::Camera>()) camera->setEnabled(false);
    BuildFaceDataObjects();
}

}  // namespace stage
