#pragma once
// ClothesManager: dresses the registry's 3D roles slot by slot, binds each
// cloth to the role's body skeleton, mounts ornaments and hand props on
// named body bones and keeps the tables of what every role wears.
//
// Tables (class-level, keyed by role id unless said otherwise):
// - RoleClothDic: the worn table, ClothType -> worn cloth instance.
// - ClothesDic: the cloth cache, cloth name -> the role's one instance of
//   that cloth. Kept per role: an instance follows the skeleton it was
//   first bound to, so it can never be shared between roles.
// - IniClothOfRole: the default outfit, ClothType -> cloth name; it
//   outlives the role's deletion.
// - DynamicBoneCollidersOfCloth: collider key (the instance name up to its
//   first '(') -> spring-bone colliders copied onto the body for that cloth.
// - TwoHandsShouxinPropDic / TwoHandsShouwanPropDic: cloth name -> the
//   palm / wrist two-hand prop pair (left instance, mirrored right copy).
// - BonesOfCloth: the modelled bones of the first binding of each cloth
//   name (nothing reads it); SpecialBoneDic: bones grafted by InitNewObj.
// Taking a cloth off deactivates it; the dressing never destroys a cloth
// instance, the role's deletion does.
//
// Body-part letters: the third '_' part of the cloth's own name (the
// instance name without its "(Clone)" suffixes); put-ons hide it when it
// is capitals 'A'..'Z' only, take-offs by slot show all its characters
// again except those another worn cloth still covers.
//
// Answers go through CallBackManager, one per put-on or take-off command;
// an empty key answers nobody. Loads come from the slot's cloth folder;
// instances from the shared instantiation queue. Main thread only.

#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "avatar/registry/role_manager.h"
#include "records/role_types.h"
#include "engine/anim/spring_bone.h"
#include "engine/core/game_object.h"
#include "engine/gfx/renderer.h"

namespace Tutorial {
class RoleInfoPB;
}

namespace avatar {

using ClothRef = engine::Ref<engine::GameObject>;
using WornTable = std::map<ClothType, ClothRef>;
using ColliderList = std::vector<engine::Ref<engine::SpringBoneCollider>>;
using TwoHandPair = std::pair<ClothRef, ClothRef>;
using BoneList = std::vector<engine::Ref<engine::Transform>>;

class ClothesManager {
public:
    ClothesManager() = delete;

    static inline std::map<std::string, WornTable> RoleClothDic;
    static inline std::map<std::string, std::map<std::string, ClothRef>> ClothesDic;
    static inline std::map<std::string, std::map<ClothType, std::string>> IniClothOfRole;
    static inline std::map<std::string, std::map<std::string, ColliderList>> DynamicBoneCollidersOfCloth;
    static inline std::map<std::string, std::map<std::string, TwoHandPair>> TwoHandsShouxinPropDic;
    static inline std::map<std::string, std::map<std::string, TwoHandPair>> TwoHandsShouwanPropDic;
    static inline std::map<std::string, BoneList> BonesOfCloth;
    static inline std::map<std::string, BoneList> SpecialBoneDic;
    // ClothType -> mount bone name.
    static const std::map<ClothType, std::string>& BodyPathToMountPointNameDic();

    // ---- dressing by slot ----

    // Puts the named cloth on the slot: a cached instance at once (the key
    // answered inside the call), otherwise after its load and instantiation.
    // animationPath (non-empty) names a body clip to play once it is on;
    // isMakeUpInit with paras makes a newly loaded hair re-apply the
    // record's makeup. A missing clothName does nothing.
    static void ChangeCloth(const std::string& roleId, ClothType type, const std::optional<std::string>& clothName,
                            const std::string& animationPath, const std::string& methodName, bool isMakeUpInit,
                            const Tutorial::RoleInfoPB* paras);
    // Takes the slot off for a put-on, with the exclusion rules and the
    // default re-dressing; isHand leaves the body parts as they are.
    static void DeleteCloth(const std::string& roleId, ClothType type, bool isHand);
    // Takes one slot off and answers true; a role never dressed gets no answer.
    static void DestroyClothByType(const std::string& id, ClothType type, const std::string& methodName);
    // High-heel and hat blendshapes and the "Hair" material from what the
    // role wears. False (logged) when the role lacks the leg part 'C'.
    static bool SetSpecialClothConfig(const std::string& roleId);
    // Hair only: hands the new hair to the role's makeup component. False
    // (logged) for a hair on a role without one.
    static bool SetClothMaterial(const std::string& roleId, ClothType type, engine::GameObject* obj);
    static void IsActivateCollidersOfCloth(const std::string& id, const std::string& clothName, bool isActive);
    static void RemoveDynamicBoneCollidersOfClothById(const std::string& id);
    // enabled: "true" / "false" in any letter case, white space ignored.
    static void SetClothDynamicBone(const std::string& roleID, const std::string& enabled, const std::string& methodName);
    static void ChangeDynamicBoneEnabled(engine::GameObject* obj, bool isOn);
    static bool InitClothes(const std::string& roleId, const std::map<ClothType, std::string>& roleClothes);

    // ---- binding, mounts and hand props ----

    // Binds a cloth instance to role id's skeleton; returns obj, or null
    // (logged, obj untouched) when the role has no bone table.
    static engine::GameObject* InitObjConfig(const std::string& id, engine::GameObject* obj);
    // Copies the cloth's spring-bone colliders onto the body bones of the
    // same names and re-points the cloth's spring bones at the copies.
    // False (logged) when the cloth has two colliders on objects of one name.
    static bool ChangeBoneCollider(const std::string& id, engine::GameObject* go, const RoleBoneMap& roleBones);
    static void ResetTransform(engine::Transform* obj);
    static std::string GetNewBoneName(const std::string& name) { return name; }
    // Puts a wrist (216, 217) or palm (223, 224) prop on; paras tells a
    // two-hand prop (equal left and right names).
    static void ChangeCloth_hand(const std::string& roleId, ClothType type, const std::optional<std::string>& clothName,
                                 const Tutorial::RoleInfoPB* paras, const std::string& animationPath,
                                 const std::string& methodName);

    // ---- script-module binding entries ----
    using NamedBones = std::map<std::string, engine::Transform*>;
    static engine::GameObject* InitObj(engine::GameObject* obj, const NamedBones& bones, engine::Transform* transform);
    static engine::GameObject* InitNewObj(engine::GameObject* obj, const NamedBones& bones, engine::Transform* transform);
    static void SpecialClothingBonesOptionFunc(const std::string& name, bool dress);

    // ---- kept for the script module; nothing in the stage calls them ----
    // Name -> transform for every transform of clothTrans's subtree (itself
    // included), then of `bones`, that `keys` names; the first of a name wins.
    static NamedBones GetReplaceBoneFunc(const std::vector<engine::Transform*>& keys,
                                         const std::vector<engine::Transform*>& bones, engine::Transform* clothTrans);
    // Each bone of selfSkin becomes the first transform under target of its
    // name (null where there is none).
    static void ShareSkeletonInstanceWith(engine::SkinnedMeshRenderer* selfSkin, engine::Transform* target);
    static engine::Transform* FindChildRecursion(engine::Transform* target, const std::string& name);

    // ---- helpers ----
    // The instance name without its trailing "(Clone)" suffixes.
    static std::string ClothOwnName(const std::string& instanceName);
    // The third '_' part of the cloth's own name, when it has one.
    static std::optional<std::string> BodyPartLetters(const std::string& instanceName);
    // The instance name up to its first '('.
    static std::string ColliderKey(const std::string& instanceName);

    // Every table back to empty (tests).
    static void ResetTables();

private:
    friend struct DressingSteps;
};

}  // namespace avatar
