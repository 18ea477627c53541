#include "animation/face_scene_objects.h"

#include "animation/create_face_animation_tool.h"
#include "animation/face_tracker_controller.h"
#include "animation/zk_face_manager.h"
#include "content/launch/game_launch.h"
#include "engine/core/game_object.h"

namespace animation {

engine::GameObject* BuildFaceCaptureObject() {
    engine::GameObject* go = engine::GameObject::Create("ZKFaceObj");
    go->AddComponent<FaceTrackerController>();
    go->AddComponent<CreateFaceAnimationTool>();
    // The launcher is kept across loads; each load of the scene points it
    // at this scene's object.
    if (engine::GameObject* start = engine::GameObject::FindIncludingInactive("GameStart_Digital"))
        if (auto* launcher = start->GetComponent<stage::GameLaunch>()) launcher->ZKFaceObj = go;
    return go;
}

engine::GameObject* BuildFacePanel() { return ZKFaceManager::BuildPanel()->gameObject(); }

}  // namespace animation
