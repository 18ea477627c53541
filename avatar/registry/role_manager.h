#pragma once
// RoleManager: the registry of the 3D roles on the stage. There is no role
// object: a role is its scene object plus its entries in the class-level
// tables below, all keyed by the role id (a host-chosen text, never parsed).
//
// - Roles: the role's root scene object. Created on first access (logged).
// - Role_Parts: body-part letter -> transform of the skinned mesh of that
//   one-character name ('H' head, 'B' body, 'C' legs, 'R' highlight...).
// - Role_BonesDic: bone name -> transform of every transform under the
//   role's "Bip001" bone, "Bip001" included.
// - Role_Materials: the material key of RoleSetting ("Face", "Lashes",
//   "Eye", "Body", "Ripples", "Blit", "Hair") -> material. The materials
//   belong to the role's renderers (the blit material to its bundle); the
//   table shares them. "Blit" may hold null when the bundle had no material.
//   Created on first access, which logs one line.
// - Role_MeshControls: the role's sculpt component. Created on first access (logged).
// - role_ModelTypes: the role's template kind, from its creation record.
// - Role_IKCtrlDic: the role's IKController.
// Scene objects are held by weak handles: one destroyed reads null.
//
// Filled at creation, emptied at deletion; nothing else clears them. The
// tables and the part operations link with `avatar_registry`; creation,
// reset, the default outfit and deletion, which drive the dressing, makeup,
// sculpt and animation sides, link with `avatar_roles`
// (role_lifecycle.cpp). Every operation answers through CallBackManager; an
// empty key answers nobody. Main thread only.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "records/role_types.h"
#include "engine/core/object.h"

namespace engine {
class GameObject;
class Material;
class Transform;
}  // namespace engine

namespace Tutorial {
class RoleInfoPB;
}

namespace animation {
class IKController;
}

namespace avatar {

class MeshControl;
using animation::IKController;

using RoleMaterialMap = std::map<std::string, std::shared_ptr<engine::Material>>;
using RoleBoneMap = std::map<std::string, engine::Ref<engine::Transform>>;
using RolePartMap = std::map<char16_t, engine::Ref<engine::Transform>>;
using RecordBytes = std::optional<std::span<const std::uint8_t>>;

class RoleManager {
public:
    RoleManager() = delete;

    static std::map<std::string, engine::Ref<engine::GameObject>>& Roles();
    static inline std::map<std::string, RolePartMap> Role_Parts;
    static inline std::map<std::string, RoleBoneMap> Role_BonesDic;
    static std::map<std::string, RoleMaterialMap>& Role_Materials();
    static std::map<std::string, engine::Ref<MeshControl>>& Role_MeshControls();
    static inline std::map<std::string, ModelType> role_ModelTypes;
    static inline std::map<std::string, engine::Ref<IKController>> Role_IKCtrlDic;

    // The role's material under `key`, or null when the role or the key is
    // missing.
    static std::shared_ptr<engine::Material> FindMaterial(const std::string& roleId, const std::string& key);
    // The role's root object, or null when it is not registered (or gone).
    static engine::GameObject* FindRole(const std::string& roleId);

    // ---- creation and records (avatar_roles) ----

    // Loads the template `abName` from the model folder `fileName`, makes
    // it a hidden role and, with record bytes, dresses it. The host hears
    // the key once, when the creation and every cloth it started have
    // answered, and the role is shown then. An id already registered gets
    // no answer. Returns false in every case; the outcome travels by key.
    static bool CreateRole(const std::string& roleId, const std::string& fileName, const std::string& abName,
                           RecordBytes s, const std::string& methodName);
    // Dresses the role named by the record's RoleID slot by slot, one
    // pending answer per dressed slot on the key. Null does nothing.
    static void InitRoleInfo(const Tutorial::RoleInfoPB* infoPB, const std::string& methodName);
    // Applies a record (clothes without a key, sculpt table, makeup) and an
    // optional bone-value file ("null" or nothing: none); answers at once.
    static void ResetRole(const std::string& roleId, const std::optional<std::string>& boneParaPath, RecordBytes s,
                          const std::string& methodName);
    // Stores the record's non-empty slots as the role's default outfit.
    static void SetInitClothOfRole(const std::string& roleID, RecordBytes s, const std::string& methodName);
    // Removes every table entry of the role and destroys its object with
    // everything parented to it. Answers true, also for an unknown id.
    static void DeleteRole(const std::string& id, const std::string& methodName);
    // The creation step that fills Role_Materials (the makeup blit material
    // is loaded synchronously from "makeup_blit.mat").
    static void GetMaterials(const std::string& id);

    // ---- parts and facing (avatar_registry) ----

    // World rotation Euler (0, 180, 0); answers true, also for an unknown id.
    static void ResetRoleRotation(const std::string& id, const std::string& methodName);
    // Disable / enable the renderer of each listed part (UTF-8 text, one
    // letter per part) and of the part of its lower-case letter, where the
    // role has them. An unknown role logs an error and changes nothing.
    static void HidePart(const std::string& roleID, std::string_view letters);
    static void ShowPart(const std::string& roleID, std::string_view letters);
    // Enables every part's renderer except the highlight 'R'.
    static void RestPart(const std::string& roleID);
    // Sets the role object's active state; answers true.
    static void ShowRole(const std::string& roleID, bool isShow, const std::string& methodName);
    // Enters every skinned mesh of `obj` (inactive included) whose object
    // name is one character under that character in Role_Parts.
    static void GetPart(const std::string& roleID, engine::GameObject* obj);
    // Enters "Bip001" and every transform under it in Role_BonesDic; false
    // (logged) when the role or its "Bip001" is missing.
    static bool GetObjBones(const std::string& id);
    // Nothing calls these; they do nothing.
    static void SaveRoleData(const std::string& roleID) { (void)roleID; }
    static void SetRoleTra(const std::string& id, int posIndex) {
        (void)id;
        (void)posIndex;
    }

    // Empties every table, as at process start (tests).
    static void ResetTables();

private:
    static inline std::unique_ptr<std::map<std::string, RoleMaterialMap>> roleMaterials_;
    static inline std::unique_ptr<std::map<std::string, engine::Ref<engine::GameObject>>> roles_;
    static inline std::unique_ptr<std::map<std::string, engine::Ref<MeshControl>>> roleMeshControls_;
};

// The bone-name rule mapping a cloth's bone names to the body skeleton's.
class ModifyNameOfBone {
public:
    ModifyNameOfBone() = delete;
    // "Hand" anywhere: + "_01"; else "Finger" without "_01": + "_01"; else
    // unchanged. Case-sensitive substring tests.
    static std::string GetNewBoneName(const std::string& oldName);
    // Creation calls it; it does nothing.
    static void ModifyName(const std::string& id) { (void)id; }
};

// The user name printed as the recordings' watermark.
class UserData {
public:
    UserData() = delete;
    static inline std::string userName = "测试测试测试测试测试测试";
    static void SetUserName(const std::string& value, const std::string& methodName);
};

// The one UTF-16 character of a one-character UTF-8 name, or nothing.
std::optional<char16_t> SingleCharacter(std::string_view name);

}  // namespace avatar
