#include "avatar/registry/role_manager.h"

#include "engine/core/debug.h"

namespace avatar {

std::map<std::string, RoleMaterialMap>& RoleManager::Role_Materials() {
    if (!roleMaterials_) {
        roleMaterials_ = std::make_unique<std::map<std::string, RoleMaterialMap>>();
        engine::Debug::Log("RoleManager 派生 RoleMaterial字典管理角色材质球");
    }
    return *roleMaterials_;
}

std::shared_ptr<engine::Material> RoleManager::FindMaterial(const std::string& roleId, const std::string& key) {
    auto& all = Role_Materials();
    auto role = all.find(roleId);
    if (role == all.end()) return nullptr;
    auto it = role->second.find(key);
    return it == role->second.end() ? nullptr : it->second;
}

void RoleManager::ResetTables() {
    roleMaterials_.reset();
    Role_BonesDic.clear();
}

}  // namespace avatar
