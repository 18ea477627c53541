// Creation, record application, reset, default outfits and deletion of the
// registry's roles: the operations that drive the dressing, makeup, sculpt
// and animation sides.
#include <fmt/format.h>

#include <optional>
#include <vector>

#include "animation/unity_animator_event.h"
#include "animation/zk_ator_manager.h"
#include "animation/zk_face_manager.h"
#include "avatar/dressing/clothes_manager.h"
#include "avatar/makeup/makeup_component.h"
#include "animation/ik_controller.h"
#include "avatar/registry/role_manager.h"
#include "avatar/registry/role_seams.h"
#include "records/role_setting.h"
#include "avatar/sculpt/mesh_control.h"
#include "core/callback_manager.h"
#include "content/bundle_manager.h"
#include "content/init_native_interaction.h"
#include "engine/core/debug.h"
#include "engine/core/game_object.h"
#include "engine/core/transform.h"
#include "engine/gfx/material.h"
#include "engine/gfx/renderer.h"
#include "records/cloth_slots.h"
#include "records/protobuf_helper.h"
#include "records/record_errors.h"

namespace avatar {

using engine::Debug;
using engine::GameObject;

namespace {

using Bytes = std::vector<std::uint8_t>;

// Several callers pass an empty key on purpose, such as ResetRole when it dresses a role, so the
// test sits here and not at each call.
void Answer(const std::string& methodName, bool ok) {
    if (!methodName.empty()) stage::CallBackManager::instance().callBack(methodName, ok);
}

// Parses record bytes; bad bytes log and give nothing, which stops the
// operation without an answer.
std::optional<Tutorial::RoleInfoPB> ParseRecord(std::span<const std::uint8_t> bytes) {
    // Caught by the common base, so any standard exception the parser throws ends here as an empty
    // result and does not travel up into the host call.
    try {
        return records::ProtobufHelper::DeSerializeRoleInfoPB(bytes);
    } catch (const std::exception& e) {
        Debug::LogError(std::string("RoleInfoPB 解析失败：") + e.what());
        return std::nullopt;
    }
}

ModelType KindOf(const Tutorial::RoleInfoPB& record) { return static_cast<ModelType>(record.modeltype()); }

// These slots go to ChangeCloth_hand in InitRoleInfo, the others to ChangeCloth. They form two
// left/right pairs, which is why an equal pair can be handled by one call.
bool IsHandSlot(ClothType slot) {
    return slot == ClothType::LeftShouWan || slot == ClothType::RightShouWan || slot == ClothType::LeftShouXin ||
           slot == ClothType::RightShouXin;
}

// The shared handle of the main asset of a loaded bundle, when it is a material.
std::shared_ptr<engine::Material> BundleMaterial(const std::string& path) {
    // LoadObject comes first because it loads the bundle that Entry looks up afterwards. It yields
    // only a raw pointer, while the material table stores shared handles, so the same asset is
    // fetched again through the bundle as a shared pointer. A main asset of another type, or a
    // bundle without an entry, gives null.
    engine::Object* asset = stage::BundleManager::Instance().LoadObject(path);
    if (!dynamic_cast<engine::Material*>(asset)) return nullptr;
    const stage::BundleLoaderSharedObject* entry = stage::BundleManager::Instance().loader().Entry(path);
    if (!entry || !entry->mAssetBundle) return nullptr;
    return std::dynamic_pointer_cast<engine::Material>(
        entry->mAssetBundle->LoadSharedAsset(entry->mAssetBundle->mainAssetName()));
}

// Steps 3 to 18 of a creation, with the new instance.
void RegisterInstance(const std::string& roleId, GameObject* instance,
                      const std::shared_ptr<const Tutorial::RoleInfoPB>& info, const std::string& methodName) {
    // CreateRole tests the id before the load starts, so two requests for one id can both get past
    // it while neither is registered. The test is repeated here, before any table is touched, and
    // the later instance goes without disturbing the first one's entries.
    if (RoleManager::FindRole(roleId)) {
        // An overlapping creation for the same id: the first one registered wins.
        Debug::LogError("CreateRole: role " + roleId + " was registered meanwhile; the second instance is dropped");
        engine::Destroy(instance);
        return;
    }
    // Hidden before the setup steps, so a half-prepared role is not seen. With an empty key
    // nothing in this function shows it again; ShowRole can do that.
    instance->SetActive(false);
    // The entry has to exist before the steps below: GetObjBones and InitRoleInfo find the role
    // through FindRole and give up when it is missing. GetPart in turn must run before
    // GetMaterials, which walks the parts it enters.
    RoleManager::Roles()[roleId] = instance;
    RoleManager::GetPart(roleId, instance);
    // An unset seam counts as success; one that returns false ends the creation here.
    if (RoleSeams::activeHightLight && !RoleSeams::activeHightLight(roleId, "false", "")) return;
    ModifyNameOfBone::ModifyName(roleId);
    if (!RoleManager::GetObjBones(roleId)) return;
    RoleManager::GetMaterials(roleId);
    if (!RoleManager::FindMaterial(roleId, RoleSetting::Ripples)) {
        Debug::LogError("CreateRole: the highlight of role " + roleId + " has no \"female_high light\" material");
        return;
    }

    // A template that already carries the component keeps its own; only a bare one gets a new
    // component. Either way it starts disabled.
    auto* ik = instance->GetOrAddComponent<IKController>();
    RoleManager::Role_IKCtrlDic[roleId] = ik;
    ik->setEnabled(false);

    // The makeup layout (decal centres, start scales) follows the role's
    // kind; a record that names no kind leaves the component's own (the
    // template's, or Female). The record was read before the load began.
    auto* face = instance->GetOrAddComponent<makeup>();
    if (info && KindOf(*info) != ModelType::None) face->Gender = KindOf(*info);
    // Both seams run after Gender is set, so whatever they read from the component already carries
    // the record's kind.
    if (RoleSeams::addMakeup) RoleSeams::addMakeup(roleId, instance);
    if (RoleSeams::initMakeup) RoleSeams::initMakeup(roleId);

    animation::ZKAtorManager::AddAnimators(roleId, instance);
    // Entered in the table so that ResetRole can find the component and call InitMesh again with a
    // later record.
    auto* sculpt = instance->AddComponent<MeshControl>();
    RoleManager::Role_MeshControls()[roleId] = sculpt;
    animation::ZKAtorManager::AddUnityAnimators(roleId, instance);

    engine::Transform* head = instance->transform()->Find(std::string(1, 'H'));
    // A missing "H" child and an "H" child without a skinned mesh both end as null and are
    // reported the same way.
    auto* headSkin = head ? head->GetComponent<engine::SkinnedMeshRenderer>() : nullptr;
    if (!headSkin) {
        Debug::LogError("CreateRole: role " + roleId + " has no head part \"H\" below its root");
        return;
    }
    animation::ZKFaceManager::skins[roleId] = headSkin;
    instance->AddComponent<animation::UnityAnimatorEvent>();

    // Without a record the role stays undressed and gets no entry in role_ModelTypes, so readers
    // of that table must cope with a missing id.
    if (info) {
        Debug::Log("反序列化RoleInfoPB数据：" + ModelTypeName(KindOf(*info)));
        // The clothes go to the role id written inside the record, so it has to equal `roleId` for
        // them to land on this instance. Dressing also has to start before the creation's own
        // answer below, because each dressed slot adds a pending answer to the key: with two
        // separately dressed slots the key waits for three answers, and an earlier answer could
        // complete it before the clothes were counted.
        RoleManager::InitRoleInfo(&*info, methodName);
        sculpt->InitMesh(KindOf(*info));
        RoleManager::role_ModelTypes[roleId] = KindOf(*info);
    }
    if (!methodName.empty()) {
        // Bound before the creation's own answer, so the role is shown when
        // the last pending answer arrives, whichever that is.
        stage::CallBackManager::instance().setMethodObject(methodName, instance);
        Answer(methodName, true);
    }
}

}  // namespace

bool RoleManager::CreateRole(const std::string& roleId, const std::string& fileName, const std::string& abName,
                             RecordBytes s, const std::string& methodName) {
    // Tests the table entry, not the object: an id whose object was destroyed elsewhere stays
    // taken until DeleteRole removes its entry.
    if (Roles().contains(roleId)) return false;
    // The record is read before anything is loaded or registered: a record
    // that does not parse leaves no hidden half-built role behind to block
    // the id.
    std::shared_ptr<const Tutorial::RoleInfoPB> record;
    // No bytes at all is a valid request for an undressed role; only bytes that are present but
    // unreadable stop the creation.
    if (s) {
        auto info = ParseRecord(*s);
        if (!info) {
            Debug::LogError("CreateRole: role " + roleId + " not created, its record does not parse");
            return false;
        }
        // The load callback shares ownership and so keeps the record alive until the load ends.
        // The caller's bytes are only a span and need not outlive this call.
        record = std::make_shared<const Tutorial::RoleInfoPB>(std::move(*info));
    }
    stage::InstantiateModelAsync(
        fileName, abName, [roleId, record, methodName](GameObject* instance, stage::InstantiateResult) {
            // Nothing has been registered yet when a load fails, so the id stays free for another
            // attempt.
            if (!instance) {
                Answer(methodName, false);
                return;
            }
            RegisterInstance(roleId, instance, record, methodName);
        });
    return false;
}

void RoleManager::GetMaterials(const std::string& id) {
    RoleMaterialMap& materials = Role_Materials()[id];
    // Emptied first, so that a repeated call leaves no material from an earlier set of parts.
    materials.clear();
    if (auto parts = Role_Parts.find(id); parts != Role_Parts.end()) {
        for (auto& [letter, part] : parts->second) {
            auto* renderer = part ? part->GetComponent<engine::SkinnedMeshRenderer>() : nullptr;
            if (!renderer) continue;
            if (letter == RoleSetting::Head) {
                for (const auto& m : renderer->materials()) {
                    if (!m) continue;
                    const std::string& name = m->name();
                    // The tests run in this order: a name holding both "head" and "eyelash" counts
                    // as the face, and any name with neither becomes the eye. When two materials
                    // fall under one key, the later one in the renderer's list wins.
                    if (name.find("head") != std::string::npos) materials[RoleSetting::Face] = m;
                    else if (name.find("eyelash") != std::string::npos) materials[RoleSetting::Lashes] = m;
                    else materials[RoleSetting::Eye] = m;
                }
            } else if (letter == RoleSetting::BoZi) {
                materials[RoleSetting::Body] = renderer->sharedMaterial();
            } else if (letter == RoleSetting::RipplesEff) {
                for (const auto& m : renderer->materials()) {
                    // The whole name must match, " (Instance)" included; a material called just
                    // "female_high light" is passed over, and RegisterInstance then stops because
                    // the key is missing.
                    if (m && m->name() == "female_high light (Instance)") materials[RoleSetting::Ripples] = m;
                }
                if (auto it = materials.find(RoleSetting::Ripples); it != materials.end()) {
                    Debug::Log("Ripples:" + it->second->name());
                }
            }
        }
    }
    // Set outside the parts lookup, so the key is present even for a role without parts.
    materials[RoleSetting::Blit] = BundleMaterial("makeup_blit.mat");
}

void RoleManager::InitRoleInfo(const Tutorial::RoleInfoPB* infoPB, const std::string& methodName) {
    if (!infoPB) return;
    const std::string& roleId = infoPB->roleid();
    if (!FindRole(roleId)) return;
    // Set after an equal pair was dressed in one call, to pass over the partner slot on the next
    // turn. This relies on ClothSlots listing the two slots of a pair next to each other; a slot
    // placed between them would be skipped in the partner's place.
    bool skipNext = false;
    for (ClothType slot : ClothSlots()) {
        if (skipNext) {
            skipNext = false;
            continue;
        }
        const auto name = records::ReadClothSlot(*infoPB, static_cast<std::int32_t>(slot));
        // Three cases: no value leaves what the slot wears alone, an empty name takes the cloth
        // off, and any other name dresses the slot. Only the last one adds a pending answer.
        if (!name) continue;
        if (name->empty()) {
            ClothesManager::DestroyClothByType(roleId, slot, "");
            continue;
        }
        // Counted before the change starts, since a cloth that answered within the call could
        // otherwise complete the key too early.
        stage::CallBackManager::instance().addMethodRefCount(methodName);
        Debug::Log(fmt::format("InitRoleInfo {} {} : {}", ClothTypeName(slot), static_cast<int>(slot), *name));
        if (IsHandSlot(slot)) {
            ClothesManager::ChangeCloth_hand(roleId, slot, *name, infoPB, "", methodName);
            // Selects which pair to compare. If leftshouwan and rightshouwan are both "a", the
            // first of the two turns makes one call with one pending answer and the second is
            // skipped; with "a" and "b" each turn makes its own call.
            const bool palm = slot == ClothType::LeftShouXin || slot == ClothType::RightShouXin;
            const std::string& left = palm ? infoPB->leftshouxin() : infoPB->leftshouwan();
            const std::string& right = palm ? infoPB->rightshouxin() : infoPB->rightshouwan();
            // An equal pair was dressed as one two-hand prop with one answer.
            skipNext = !left.empty() && left == right;
        } else {
            ClothesManager::ChangeCloth(roleId, slot, *name, "", methodName, true, infoPB);
        }
    }
}

void RoleManager::ResetRole(const std::string& roleId, const std::optional<std::string>& boneParaPath, RecordBytes s,
                            const std::string& methodName) {
    GameObject* role = FindRole(roleId);
    if (!role) {
        Debug::Log("未找到该角色！");
        Answer(methodName, false);
        return;
    }
    if (s) {
        auto info = ParseRecord(*s);
        if (!info) return;
        Debug::Log("byte[]反序列化protobuf 数据：" + ModelTypeName(KindOf(*info)));
        InitRoleInfo(&*info, "");
        auto& sculpts = Role_MeshControls();
        // The entry is missing when the creation ended before the sculpt step, and the handle
        // reads null once the component is destroyed, so both are tested.
        if (auto it = sculpts.find(roleId); it != sculpts.end() && it->second) it->second->InitMesh(KindOf(*info));
        if (RoleSeams::initMakeupInfo) RoleSeams::initMakeupInfo(*info, false);
    }
    // Independent of the record: a call without bytes can still load a bone file. With both, the
    // file comes after the record has been applied.
    if (boneParaPath && *boneParaPath != "null" && RoleSeams::loadBonesDataFromJson) {
        RoleSeams::loadBonesDataFromJson(roleId, *boneParaPath, "");
    }
    Answer(methodName, true);
}

void RoleManager::SetInitClothOfRole(const std::string& roleID, RecordBytes s, const std::string& methodName) {
    if (!s) {
        Debug::Log("s == null");
        return;
    }
    auto info = ParseRecord(*s);
    if (!info) return;
    // Built from scratch and moved over the old entry, so a slot that is empty in this record
    // loses its earlier default. The outfit is stored under the `roleID` argument, not the id
    // inside the record, and the role need not be registered yet.
    std::map<ClothType, std::string> outfit;
    records::ForEachClothSlot(*info, [&outfit](ClothType slot, const std::string& name) {
        if (!name.empty()) outfit[slot] = name;
    });
    ClothesManager::IniClothOfRole[roleID] = std::move(outfit);
    Answer(methodName, true);
}

void RoleManager::DeleteRole(const std::string& id, const std::string& methodName) {
    auto& roles = Roles();
    if (auto it = roles.find(id); it != roles.end()) {
        Debug::Log("DeleteRole:" + id);
        // The lookup tables are cleared before the object is destroyed, so code that finds roles
        // through them no longer reaches this one. A new per-role table filled during creation
        // needs its erase here too.
        Role_Parts.erase(id);
        Role_BonesDic.erase(id);
        Role_Materials().erase(id);
        Role_MeshControls().erase(id);
        role_ModelTypes.erase(id);
        if (RoleSeams::removeMakeup) RoleSeams::removeMakeup(id);
        animation::ZKAtorManager::RemoveRoleAnimationsById(id);
        animation::ZKAtorManager::RemoveAnimatorsById(id);
        animation::ZKAtorManager::RemoveUnityAnimatorsById(id);
        ClothesManager::RemoveDynamicBoneCollidersOfClothById(id);
        animation::ZKFaceManager::skins.erase(id);
        ClothesManager::RoleClothDic.erase(id);
        Role_IKCtrlDic.erase(id);
        ClothesManager::TwoHandsShouxinPropDic.erase(id);
        ClothesManager::TwoHandsShouwanPropDic.erase(id);
        // The role's cloth instances go with its object.
        ClothesManager::ClothesDic.erase(id);
        // The object is read through `it` before the erase below invalidates that iterator.
        engine::Destroy(it->second.get());
        roles.erase(it);
    }
    Answer(methodName, true);
}

}  // namespace avatar
