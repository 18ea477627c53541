/*
 * Holds the default highlight switch and the restore of the seam functions. The switch looks up
 * one part in Role_Parts, toggles its object and skinned renderer, then answers the callback key;
 * Reset reinstalls that switch and empties the other seams.
 */
#include "avatar/registry/role_seams.h"

#include "avatar/registry/role_manager.h"
#include "records/role_setting.h"
#include "core/callback_manager.h"
#include "engine/core/debug.h"
#include "engine/core/game_object.h"
#include "engine/gfx/renderer.h"

namespace avatar {

bool RoleSeams::ActiveHightLightOnParts(const std::string& roleId, const std::string& isOn, const std::string& key) {
    auto role = RoleManager::Role_Parts.find(roleId);
    engine::Transform* part = nullptr;
    if (role != RoleManager::Role_Parts.end()) {
        if (auto it = role->second.find(RoleSetting::RipplesEff); it != role->second.end()) part = it->second.get();
    }
    // Covers an unknown role, a role without the part, and an entry whose object is gone. The key
    // is not answered on this path.
    if (!part) {
        engine::Debug::LogError("ActiveHightLight: role " + roleId + " has no highlight part");
        return false;
    }
    auto* renderer = part->GetComponent<engine::SkinnedMeshRenderer>();
    // Only the exact text "true" shows the part; "True" or "1" hides it.
    if (isOn == "true") {
        part->gameObject()->SetActive(true);
        if (renderer) renderer->setEnabled(true);
    } else {
        if (renderer) renderer->setEnabled(false);
        part->gameObject()->SetActive(false);
    }
    if (!key.empty()) stage::CallBackManager::instance().callBack(key, true);
    return true;
}

void RoleSeams::Reset() {
    addMakeup = nullptr;
    removeMakeup = nullptr;
    initMakeup = nullptr;
    initMakeupInfo = nullptr;
    loadBonesDataFromJson = nullptr;
    activeHightLight = &ActiveHightLightOnParts;
}

}  // namespace avatar
