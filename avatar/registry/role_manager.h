#pragma once
// RoleManager: the class-level per-role tables of the 3D role registry,
// keyed by role id (a host-chosen text, never parsed).
//
// - Role_Materials: per role, the material key of RoleSetting ("Face",
//   "Lashes", "Eye", "Body", "Ripples", "Blit", "Hair") -> material. The
//   materials belong to the role's renderers (the blit material to its
//   bundle); the table shares them. "Blit" may hold null when the bundle
//   had no material. Created on first access, which logs one line.
// - Role_BonesDic: per role, bone name -> transform of every transform under
//   the role's "Bip001" bone, "Bip001" included. Weak handles: a bone that
//   has been destroyed reads null.
//
// Filled at role creation and emptied at deletion; nothing else clears them.
// Main thread only.

#include <map>
#include <memory>
#include <string>

#include "engine/core/object.h"

namespace engine {
class Material;
class Transform;
}  // namespace engine

namespace avatar {

using RoleMaterialMap = std::map<std::string, std::shared_ptr<engine::Material>>;
using RoleBoneMap = std::map<std::string, engine::Ref<engine::Transform>>;

class RoleManager {
public:
    RoleManager() = delete;

    static std::map<std::string, RoleMaterialMap>& Role_Materials();
    static inline std::map<std::string, RoleBoneMap> Role_BonesDic;

    // The role's material under `key`, or null when the role or the key is
    // missing.
    static std::shared_ptr<engine::Material> FindMaterial(const std::string& roleId, const std::string& key);

    // Empties every table, as at process start (tests).
    static void ResetTables();

private:
    static inline std::unique_ptr<std::map<std::string, RoleMaterialMap>> roleMaterials_;
};

}  // namespace avatar
