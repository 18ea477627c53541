#include "stage/camera/camera_rig.h"

#include "avatar/makeup_api/makeup_api.h"
#include "avatar/registry/role_seams.h"
#include "engine/anim/animation.h"
#include "engine/core/game_object.h"
#include "engine/core/transform.h"
#include "engine/gfx/camera.h"
#include "engine/gfx/lut_filter.h"
#include "stage/camera/camera_line_manager.h"
#include "stage/camera/camera_manager.h"

namespace stage {

void BuildCameraRig(engine::GameObject* mainCamera) {
    if (!mainCamera) return;
    auto* player = mainCamera->AddComponent<engine::Animation>();
    player->setPlayAutomatically(false);
    mainCamera->AddComponent<engine::Skybox>()->setEnabled(false);
    // Off until a lookup strip arrives: no texture means the picture passes.
    mainCamera->AddComponent<engine::LutFilter>();
    mainCamera->AddComponent<CameraLineManager>();

    engine::GameObject* child = engine::GameObject::Create("camera0");
    child->transform()->SetParent(mainCamera->transform(), false);
    auto* camera0 = child->AddComponent<engine::Camera>();
    // Its field of view follows the rig's; it draws no layer of its own, so
    // the stage is not drawn twice.
    if (auto* rig = mainCamera->GetComponent<engine::Camera>()) {
        camera0->setFieldOfView(rig->fieldOfView());
        camera0->setDepth(rig->depth() + 1);
    }
    camera0->setClearFlags(engine::CameraClearFlags::Depth);
    camera0->setCullingMask(0);

    mainCamera->AddComponent<CameraManager>();
}

void InstallCameraRig() {
    CameraManager::RegisterEventMethods();
    avatar::RoleSeams::activeHightLight = &CameraManager::ActiveHightLight;
    avatar::MakeUpManager::regionPresets = [](bool female,
                                              float index) -> std::optional<avatar::MakeUpManager::RegionPreset> {
        const CloseUpTable& table = female ? CameraManager::FemaleHighLights : CameraManager::MaleHighLights;
        auto it = table.find(index);
        if (it == table.end() || !it->second) return std::nullopt;
        avatar::MakeUpManager::RegionPreset preset;
        if (const auto* light = dynamic_cast<const HightLight*>(it->second.get())) {
            preset.FaceGray = light->FaceGray;
            preset.CenterPoint = light->CenterPoint;
        } else {
            preset.isHighLight = false;
        }
        return preset;
    };
}

}  // namespace stage
