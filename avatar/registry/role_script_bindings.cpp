/*
 * Exposes the role registry's tables to scripts as lookup functions on one static class, each
 * taking a role id. The table lookups use find rather than operator[], so asking for an unknown id
 * never adds an entry to the registry.
 */
#include "avatar/registry/role_script_bindings.h"

#include "animation/ik_controller.h"
#include "avatar/registry/role_manager.h"
#include "engine/core/game_object.h"
#include "engine/core/transform.h"
#include "engine/script/script_bindings.h"

namespace avatar {

void RegisterRoleScriptBindings() {
    using B = engine::script::ScriptBindings;
    auto& roles = B::StaticClass("RoleManager");
    B::Function(roles, "Roles", [](std::string id) { return RoleManager::FindRole(id); });
    B::Function(roles, "Role_BonesDic", [](std::string id, std::string bone) -> engine::Transform* {
        auto role = RoleManager::Role_BonesDic.find(id);
        if (role == RoleManager::Role_BonesDic.end()) return nullptr;
        auto it = role->second.find(bone);
        return it == role->second.end() ? nullptr : it->second.get();
    });
    B::Function(roles, "Role_Parts", [](std::string id, std::string letter) -> engine::Transform* {
        auto role = RoleManager::Role_Parts.find(id);
        // An empty text or a character of several UTF-8 bytes is turned away here, before
        // letter[0] is read.
        if (role == RoleManager::Role_Parts.end() || letter.size() != 1) return nullptr;
        // Going through unsigned char keeps a byte above 127 from sign-extending: where char is
        // signed, 0xE9 would otherwise look up 0xFFE9 instead of 0x00E9.
        auto it = role->second.find(static_cast<char16_t>(static_cast<unsigned char>(letter[0])));
        return it == role->second.end() ? nullptr : it->second.get();
    });
    B::Function(roles, "Role_IKCtrlDic", [](std::string id) -> animation::IKController* {
        auto it = RoleManager::Role_IKCtrlDic.find(id);
        return it == RoleManager::Role_IKCtrlDic.end() ? nullptr : it->second.get();
    });
    B::Function(roles, "role_ModelTypes", [](std::string id) -> int {
        auto it = RoleManager::role_ModelTypes.find(id);
        // The int return has no null, so an unknown id yields 0.
        return it == RoleManager::role_ModelTypes.end() ? 0 : static_cast<int>(it->second);
    });
}

}  // namespace avatar
