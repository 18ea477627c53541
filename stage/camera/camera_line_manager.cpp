/*
 * Finds the scene's camera-line component and answers play and stop requests at once with true,
 * without looking at the line's bytes.
 */
#include "stage/camera/camera_line_manager.h"

#include "core/callback_manager.h"
#include "engine/core/game_object.h"

namespace stage {

CameraLineManager* CameraLineManager::Instance() {
    // The search runs again whenever the reference tests false, so a miss is not remembered.
    if (!instance_) instance_ = engine::GameObject::FindObjectOfType<CameraLineManager>();
    return instance_.get();
}

void CameraLineManager::LoadCameraLine(const std::vector<std::uint8_t>&, const std::string&) {}

void CameraLineManager::PlayCameraLine(const std::vector<std::uint8_t>&, const std::string& key) {
    if (!key.empty()) CallBackManager::instance().callBack(key, true);
}

void CameraLineManager::StopCameraLine(const std::string& key) {
    if (!key.empty()) CallBackManager::instance().callBack(key, true);
}

}  // namespace stage
