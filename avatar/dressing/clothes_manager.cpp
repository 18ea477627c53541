/*
 * Dresses roles slot by slot and keeps the class-level tables of what each role has loaded and
 * wears. ChangeCloth takes a cloth from ClothesDic or has LoadCloth fetch it; both ways then clear
 * the slot with DeleteCloth, bind with InitObjConfig, file the cloth in RoleClothDic and settle
 * material, hidden body parts, mount bone and leg and hair shapes. A take-off only hides the
 * object, so it can be put on again without a load. The later steps read RoleClothDic, so it must
 * be up to date before they run.
 */
#include "avatar/dressing/clothes_manager.h"

#include <fmt/format.h>

#include <algorithm>
#include <cctype>

#include "animation/unity_ator_manager.h"
#include "avatar/dressing/detail/dressing_steps.h"
#include "avatar/makeup/makeup_component.h"
#include "avatar/registry/role_seams.h"
#include "records/role_setting.h"
#include "core/callback_manager.h"
#include "content/asset_path_utility.h"
#include "content/init_native_interaction.h"
#include "engine/core/debug.h"
#include "engine/core/time.h"
#include "engine/core/transform.h"
#include "engine/gfx/renderer.h"
#include "records/role_info.pb.h"

namespace avatar {

using engine::Debug;
using engine::GameObject;

namespace detail {

void Answer(const std::string& methodName, bool ok) {
    if (!methodName.empty()) stage::CallBackManager::instance().callBack(methodName, ok);
}

// Creates the role's empty entries. ChangeBoneCollider records its copies only under an existing
// entry, so this has to come before a binding.
void EnsureRoleTables(const std::string& roleId) {
    ClothesManager::DynamicBoneCollidersOfCloth[roleId];
    ClothesManager::RoleClothDic[roleId];
}

// Looks up without creating entries. An entry whose object is gone gives null too, so ChangeCloth
// loads that cloth again.
GameObject* CachedCloth(const std::string& roleId, const std::string& clothName) {
    auto role = ClothesManager::ClothesDic.find(roleId);
    if (role == ClothesManager::ClothesDic.end()) return nullptr;
    auto it = role->second.find(clothName);
    return it == role->second.end() ? nullptr : it->second.get();
}

const std::string* MountBoneOf(ClothType type) {
    const auto& table = ClothesManager::BodyPathToMountPointNameDic();
    auto it = table.find(type);
    return it == table.end() ? nullptr : &it->second;
}

bool MountOnBone(const std::string& roleId, GameObject* obj, const std::string& boneName) {
    engine::Transform* bone = nullptr;
    if (auto role = RoleManager::Role_BonesDic.find(roleId); role != RoleManager::Role_BonesDic.end()) {
        if (auto it = role->second.find(boneName); it != role->second.end()) bone = it->second.get();
    }
    if (!bone) {
        Debug::LogError(fmt::format("role {} has no mount bone \"{}\"", roleId, boneName));
        return false;
    }
    // The right angle about x is set last because ResetTransform zeroes the angles.
    obj->transform()->SetParent(bone, false);
    ClothesManager::ResetTransform(obj->transform());
    obj->transform()->setLocalEulerAngles({90, 0, 0});
    return true;
}

// Hides the cloth and keeps the object for reuse. Its colliders are switched off separately
// because the copies sit on the body's bones, not under the cloth.
void TakeOff(const std::string& roleId, GameObject* obj) {
    if (!obj) return;
    obj->SetActive(false);
    ClothesManager::IsActivateCollidersOfCloth(roleId, obj->name(), false);
}

namespace {
// ASCII capitals only, and at least one: "BC" passes, "Bc" and empty text do not.
bool Capitals(const std::string& s) {
    return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= 'A' && c <= 'Z'; });
}
}  // namespace

// Reads what is worn at this moment, so a cloth must be filed in RoleClothDic before the call and
// one taken off must be erased first. Letters that are not all capitals hide nothing.
void HideWornLetters(const std::string& roleId) {
    auto worn = ClothesManager::RoleClothDic.find(roleId);
    if (worn == ClothesManager::RoleClothDic.end()) return;
    for (auto& [slot, cloth] : worn->second) {
        if (!cloth) continue;
        if (auto letters = ClothesManager::BodyPartLetters(cloth->name()); letters && Capitals(*letters)) {
            RoleManager::HidePart(roleId, *letters);
        }
    }
}

// Either hands an instance to `use` or answers false itself; once `use` runs, answering is its
// task. `use` may count on the role existing at that moment.
void LoadCloth(const std::string& roleId, ClothType type, const std::string& clothName, const std::string& methodName,
               std::function<void(GameObject*)> use) {
    const auto folder = stage::AssetPathUtiity::GetAssetPath_Cloth(type);
    if (!folder) {
        Answer(methodName, false);
        return;
    }
    stage::InstantiateModelAsync(
        *folder, clothName,
        [roleId, clothName, methodName, use = std::move(use)](GameObject* instance, stage::InstantiateResult result) {
            if (!instance) {
                if (result != stage::InstantiateResult::NoQueue) Debug::LogError("缺少资源：" + clothName);
                Answer(methodName, false);
                return;
            }
            // The role may have been deleted while its cloth loaded.
            if (!RoleManager::FindRole(roleId)) {
                Debug::LogError(fmt::format("cloth {} arrived for a deleted role {}", clothName, roleId));
                // No role holds the instance yet, so it is destroyed here or it would stay in the
                // scene.
                engine::Destroy(instance);
                Answer(methodName, false);
                return;
            }
            use(instance);
        });
}

}  // namespace detail

using namespace detail;
using animation::UnityAtorManager;

const std::map<ClothType, std::string>& ClothesManager::BodyPathToMountPointNameDic() {
    static const std::map<ClothType, std::string> table{
        {ClothType::OrnMianJu, "biliang"},
        {ClothType::LeftShouXin, "Bip001 L shouxin"},
        {ClothType::RightShouXin, "Bip001 R shouxin"},
        {ClothType::LeftShouWan, "Bip001 L shouwan"},
        {ClothType::RightShouWan, "Bip001 R shouwan"},
        {ClothType::OrnEye, "biliang"},
        {ClothType::OrnMouth, "xiachunzhong"},
    };
    return table;
}

std::string ClothesManager::ClothOwnName(const std::string& instanceName) {
    static constexpr std::string_view kClone = "(Clone)";
    std::string name = instanceName;
    // Strips repeated endings: "a_b(Clone)(Clone)" becomes "a_b". The same text in the middle of a
    // name is left alone.
    while (name.size() >= kClone.size() && name.compare(name.size() - kClone.size(), kClone.size(), kClone) == 0) {
        name.resize(name.size() - kClone.size());
    }
    return name;
}

std::optional<std::string> ClothesManager::BodyPartLetters(const std::string& instanceName) {
    const std::string name = ClothOwnName(instanceName);
    std::size_t start = 0;
    // Each pass moves `start` just past the next underscore. For "a_b_CD_e(Clone)" it goes from 0
    // to 2 and then 4; the next underscore is at 6, so the result is "CD". With fewer than two
    // underscores there is no result; without a third the text runs to the end.
    for (int part = 0; part < 2; ++part) {
        start = name.find('_', start);
        if (start == std::string::npos) return std::nullopt;
        ++start;
    }
    const std::size_t end = name.find('_', start);
    return name.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

std::string ClothesManager::ColliderKey(const std::string& instanceName) {
    // A cloth name and its instance name give one key: "a_b" and "a_b(Clone)" both give "a_b".
    return instanceName.substr(0, instanceName.find('('));
}

void ClothesManager::ChangeCloth(const std::string& roleId, ClothType type, const std::optional<std::string>& clothName,
                                 const std::string& animationPath, const std::string& methodName, bool isMakeUpInit,
                                 const Tutorial::RoleInfoPB* paras) {
    Debug::Log(fmt::format("ChangeCloth type:{} roleId:{} clothName:{} animationPath:{}", ClothTypeName(type), roleId,
                           clothName.value_or("null"), animationPath));
    EnsureRoleTables(roleId);
    Debug::Log(fmt::format("Change Cloth:   {}   Start:    {}", clothName.value_or(""), engine::Time::time()));
    // Without a name nothing happens beyond creating the role's tables, and no answer is sent.
    if (!clothName) return;
    // Checked before the cache: a cached cloth must not be filed under a slot
    // no load would accept.
    if (!IsClothSlot(static_cast<std::int32_t>(type))) {
        Debug::LogError(fmt::format("ChangeCloth: {} is not a cloth slot", static_cast<std::int32_t>(type)));
        Answer(methodName, false);
        return;
    }

    if (GameObject* cached = CachedCloth(roleId, *clothName)) {
        // Take-off first, then activation: if the cloth is already worn in this slot, DeleteCloth
        // has just hidden it and disabled its colliders, and the next steps turn both on again.
        DeleteCloth(roleId, type, false);
        IsActivateCollidersOfCloth(roleId, cached->name(), true);
        cached->SetActive(true);
        Debug::Log(fmt::format("{}   :{}", cached->name(), cached->activeSelf()));
        if (!InitObjConfig(roleId, cached)) return;
        // Filed before the steps below, since HideWornLetters and SetSpecialClothConfig read the
        // worn table.
        RoleClothDic[roleId][type] = cached;
        if (!SetClothMaterial(roleId, type, cached)) return;
        HideWornLetters(roleId);
        if (!animationPath.empty()) UnityAtorManager::AddAndPlayUnityBodyAnimation(roleId, animationPath);
        // Mounting comes after the binding because InitObjConfig resets the cloth's transform,
        // which would undo the mount's rotation.
        if (const std::string* bone = MountBoneOf(type)) {
            if (!MountOnBone(roleId, cached, ModifyNameOfBone::GetNewBoneName(*bone))) return;
        }
        if (!SetSpecialClothConfig(roleId)) return;
        Answer(methodName, true);
        return;
    }

    // The record travels with the load: the caller's copy may be gone by then.
    std::shared_ptr<const Tutorial::RoleInfoPB> record;
    if (paras) record = std::make_shared<Tutorial::RoleInfoPB>(*paras);
    const std::string name = *clothName;
    // Everything is captured by value, so the callback has its own strings and shares the record.
    LoadCloth(roleId, type, name, methodName, [=](GameObject* instance) {
        // The old cloth goes only when the new one has arrived; a failed load leaves the role
        // dressed as before.
        DeleteCloth(roleId, type, false);
        instance->transform()->SetParent(RoleManager::FindRole(roleId)->transform(), false);
        if (!InitObjConfig(roleId, instance)) return;
        ClothesDic[roleId][name] = instance;
        RoleClothDic[roleId][type] = instance;
        if (!SetClothMaterial(roleId, type, instance)) return;
        HideWornLetters(roleId);
        if (const std::string* bone = MountBoneOf(type)) {
            if (!MountOnBone(roleId, instance, ModifyNameOfBone::GetNewBoneName(*bone))) return;
        }
        if (!SetSpecialClothConfig(roleId)) return;
        if (!animationPath.empty()) UnityAtorManager::AddAndPlayUnityBodyAnimation(roleId, animationPath);
        // Only a freshly loaded hair reaches the makeup step; the cached path above leaves it out.
        if (type == ClothType::Hair && isMakeUpInit && record && RoleSeams::initMakeupInfo) {
            RoleSeams::initMakeupInfo(*record, true);
        }
        Debug::Log(fmt::format("Change Cloth:   {}   End:    {}", name, engine::Time::time()));
        Answer(methodName, true);
    });
    // Does not wait for the load: it works on what the role wears now, and the callback repeats it
    // once the new cloth is in place.
    SetSpecialClothConfig(roleId);
}

namespace {

// Steps 2 and 3 of a take-off: the palm or wrist pair of the slot.
void TakeOffHandPairs(const std::string& roleId, ClothType type) {
    const bool palm = type == ClothType::LeftShouXin || type == ClothType::RightShouXin;
    const bool wrist = type == ClothType::LeftShouWan || type == ClothType::RightShouWan;
    if (!palm && !wrist) return;
    if (palm) UnityAtorManager::ResetUnityDefaultBodyAnimation(roleId, "");
    auto& table = palm ? ClothesManager::TwoHandsShouxinPropDic : ClothesManager::TwoHandsShouwanPropDic;
    WornTable& worn = ClothesManager::RoleClothDic[roleId];
    // The left slot is examined whichever hand is asked for, so taking off the right side also
    // ends a pair filed under the left.
    auto left = worn.find(palm ? ClothType::LeftShouXin : ClothType::LeftShouWan);
    // A two-hand prop is worn under the left slot; a one-hand prop there is
    // the left hand's own and stays worn (and so can be taken off later).
    bool leftIsPair = left != worn.end() && !left->second;
    if (auto role = table.find(roleId); role != table.end()) {
        for (auto& [name, pair] : role->second) {
            if (left != worn.end() && pair.first.raw() == left->second.raw()) leftIsPair = true;
            // The right prop decides: while it is active both halves are hidden; a pair already
            // off is skipped.
            if (pair.second && pair.second->activeSelf()) {
                if (pair.first) pair.first->SetActive(false);
                pair.second->SetActive(false);
            }
        }
    }
    if (leftIsPair) worn.erase(left);
}

// Takes `slot` off when it is worn and live; true when it was.
bool TakeOffLive(const std::string& roleId, WornTable& worn, ClothType slot) {
    auto it = worn.find(slot);
    if (it == worn.end() || !it->second) return false;
    TakeOff(roleId, it->second.get());
    worn.erase(it);
    return true;
}

void PutBackDefault(const std::string& roleId, ClothType other) {
    auto outfit = ClothesManager::IniClothOfRole.find(roleId);
    if (outfit == ClothesManager::IniClothOfRole.end()) return;
    auto listed = outfit->second.find(other);
    if (listed == outfit->second.end()) return;
    if (ClothesManager::RoleClothDic[roleId].contains(other)) return;
    // Leads back into DeleteCloth through ChangeCloth. The dress or suit that caused the call is
    // already erased from the worn table, so the calls do not go round in a loop.
    ClothesManager::ChangeCloth(roleId, other, listed->second, "", "", false, nullptr);
}

}  // namespace

// Clears the slot and what cannot be worn together with it. With `isHand` true the final RestPart
// is left out.
void ClothesManager::DeleteCloth(const std::string& roleId, ClothType type, bool isHand) {
    WornTable& worn = RoleClothDic[roleId];
    if (auto it = worn.find(type); it != worn.end()) {
        if (!it->second) return;
        TakeOff(roleId, it->second.get());
        worn.erase(it);
    }
    TakeOffHandPairs(roleId, type);

    switch (type) {
        case ClothType::Dress:
            TakeOffLive(roleId, worn, ClothType::UpCloth);
            TakeOffLive(roleId, worn, ClothType::DownCloth);
            break;
        case ClothType::UpCloth:
        case ClothType::DownCloth: {
            const ClothType other = type == ClothType::UpCloth ? ClothType::DownCloth : ClothType::UpCloth;
            // An upper cloth asked for while a dress is worn takes the dress off and, if the
            // role's initial outfit lists a lower cloth and that slot has no entry, requests that
            // lower cloth again.
            if (TakeOffLive(roleId, worn, ClothType::Dress)) PutBackDefault(roleId, other);
            if (TakeOffLive(roleId, RoleClothDic[roleId], ClothType::Suit)) PutBackDefault(roleId, other);
            break;
        }
        case ClothType::Suit:
            // A suit clears every slot, hair and props included. TakeOff does not change the
            // table, so it can be walked here and emptied afterwards.
            for (auto& [slot, cloth] : worn) TakeOff(roleId, cloth.get());
            worn.clear();
            break;
        default:
            break;
    }
    if (!isHand) RoleManager::RestPart(roleId);
}

// Takes off and forgets the worn cloth of a slot; the object itself is only hidden and stays
// available to CachedCloth.
void ClothesManager::DestroyClothByType(const std::string& id, ClothType type, const std::string& methodName) {
    auto wornIt = RoleClothDic.find(id);
    if (wornIt == RoleClothDic.end()) return;
    WornTable& worn = wornIt->second;
    if (auto it = worn.find(type); it != worn.end()) {
        if (GameObject* cloth = it->second.get()) {
            if (auto letters = BodyPartLetters(cloth->name())) RoleManager::ShowPart(id, *letters);
            TakeOff(id, cloth);
        }
        // The entry has to go before HideWornLetters runs below, or the removed cloth would hide
        // its own parts again.
        worn.erase(it);
        // What another worn cloth covers stays hidden.
        HideWornLetters(id);
    }
    TwoHandsShouxinPropDic[id];
    TwoHandsShouwanPropDic[id];
    TakeOffHandPairs(id, type);
    if (type == ClothType::Hat) {
        if (auto hair = worn.find(ClothType::Hair); hair != worn.end() && hair->second) {
            if (auto* skin = hair->second->GetComponentInChildren<engine::SkinnedMeshRenderer>(true);
                skin && skin->blendShapeCount() > RoleSetting::HairBSIndex) {
                skin->SetBlendShapeWeight(RoleSetting::HairBSIndex, RoleSetting::OffHat);
            }
        }
    }
    Answer(methodName, true);
}

namespace {

engine::SkinnedMeshRenderer* FirstSkin(const WornTable& worn, ClothType slot) {
    auto it = worn.find(slot);
    if (it == worn.end() || !it->second) return nullptr;
    return it->second->GetComponentInChildren<engine::SkinnedMeshRenderer>(true);
}

// An index needs a count greater than itself: index 2 needs three shapes. Meshes without it, and
// null renderers, are skipped.
void SetShape(engine::SkinnedMeshRenderer* skin, int index, float weight) {
    if (skin && skin->blendShapeCount() > index) skin->SetBlendShapeWeight(index, weight);
}

bool NameContains(const WornTable& worn, ClothType slot, const std::string& text) {
    auto it = worn.find(slot);
    return it != worn.end() && it->second && it->second->name().find(text) != std::string::npos;
}

}  // namespace

// Derives leg, sock and hair shapes from what is worn now, so it has to run again after the worn
// table changes. False only when the role has no leg renderer.
bool ClothesManager::SetSpecialClothConfig(const std::string& roleId) {
    auto parts = RoleManager::Role_Parts.find(roleId);
    engine::Transform* legs = nullptr;
    engine::Transform* legsLower = nullptr;
    if (parts != RoleManager::Role_Parts.end()) {
        if (auto it = parts->second.find(RoleSetting::XiaoTui); it != parts->second.end()) legs = it->second.get();
        if (auto it = parts->second.find(u'c'); it != parts->second.end()) legsLower = it->second.get();
    }
    auto* legSkin = legs ? legs->GetComponent<engine::SkinnedMeshRenderer>() : nullptr;
    if (!legSkin) {
        Debug::LogError("role " + roleId + " has no leg part 'C'");
        return false;
    }
    const WornTable& worn = RoleClothDic[roleId];
    // A leg mesh without blendshapes skips the heel handling for the socks and the second leg part
    // too.
    if (legSkin->sharedMesh() && legSkin->sharedMesh()->blendShapeCount() > 0) {
        // Heels are told by the name of the shoes or suit. Leg parts and socks get one weight so
        // that they keep the same shape.
        const bool heels = NameContains(worn, ClothType::Shoes, RoleSetting::GaoGeng) ||
                           NameContains(worn, ClothType::Suit, RoleSetting::GaoGeng);
        const float weight = heels ? RoleSetting::XiaoTui_GG_BS : RoleSetting::XiaoTui_PD_BS;
        if (legsLower) SetShape(legsLower->GetComponent<engine::SkinnedMeshRenderer>(), RoleSetting::XiaoTuiBSIndex, weight);
        SetShape(legSkin, RoleSetting::XiaoTuiBSIndex, weight);
        SetShape(FirstSkin(worn, ClothType::Socks), RoleSetting::XiaoTuiBSIndex, weight);
    }
    if (auto* hair = FirstSkin(worn, ClothType::Hair)) {
        auto& materials = RoleManager::Role_Materials()[roleId];
        if (!materials.contains(RoleSetting::Hair)) materials[RoleSetting::Hair] = hair->sharedMaterial();
        auto hat = worn.find(ClothType::Hat);
        const bool wearsHat = hat != worn.end() && hat->second;
        SetShape(hair, RoleSetting::HairBSIndex, wearsHat ? RoleSetting::WearHat : RoleSetting::OffHat);
    }
    return true;
}

bool ClothesManager::SetClothMaterial(const std::string& roleId, ClothType type, GameObject* obj) {
    if (type != ClothType::Hair) return true;
    GameObject* role = RoleManager::FindRole(roleId);
    auto* component = role ? role->GetComponent<makeup>() : nullptr;
    if (!component) {
        Debug::LogError("role " + roleId + " has no makeup component for its hair");
        return false;
    }
    component->SetHairMaterial(roleId, obj);
    return true;
}

void ClothesManager::IsActivateCollidersOfCloth(const std::string& id, const std::string& clothName, bool isActive) {
    auto role = DynamicBoneCollidersOfCloth.find(id);
    if (role == DynamicBoneCollidersOfCloth.end()) return;
    // ColliderKey lets callers pass either the cloth's name or its instance name. A cloth without
    // recorded colliders is no error.
    auto it = role->second.find(ColliderKey(clothName));
    if (it == role->second.end()) return;
    for (auto& collider : it->second) {
        if (collider) collider->setEnabled(isActive);
    }
}

void ClothesManager::RemoveDynamicBoneCollidersOfClothById(const std::string& id) {
    auto role = DynamicBoneCollidersOfCloth.find(id);
    if (role == DynamicBoneCollidersOfCloth.end()) return;
    // Drops the records only; the collider components on the body's bones are not destroyed here.
    role->second.clear();
    DynamicBoneCollidersOfCloth.erase(role);
}

void ClothesManager::ChangeDynamicBoneEnabled(GameObject* obj, bool isOn) {
    if (!obj) return;
    for (auto* bone : obj->GetComponentsInChildren<engine::SpringBone>(true)) bone->setEnabled(isOn);
}

void ClothesManager::SetClothDynamicBone(const std::string& roleID, const std::string& enabled,
                                         const std::string& methodName) {
    (void)methodName;
    Debug::Log("SetClothDynamicBone  " + roleID + enabled);
    // The word alone, white space around it ignored, in any letter case.
    const auto first = enabled.find_first_not_of(" \t\r\n\f\v");
    const auto last = enabled.find_last_not_of(" \t\r\n\f\v");
    std::string word = first == std::string::npos ? "" : enabled.substr(first, last - first + 1);
    for (char& c : word) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (word != "true" && word != "false") {
        Debug::LogError("SetClothDynamicBone第三个传参出错：" + enabled);
        return;
    }
    const bool on = word == "true";
    if (auto bones = RoleManager::Role_BonesDic.find(roleID); bones != RoleManager::Role_BonesDic.end()) {
        // Spring bones on chains grafted by a binding now hang under this bone, so they are
        // switched together with the body's own.
        if (auto bip = bones->second.find(RoleSetting::BoneName); bip != bones->second.end() && bip->second) {
            ChangeDynamicBoneEnabled(bip->second->gameObject(), on);
        }
    }
    if (auto worn = RoleClothDic.find(roleID); worn != RoleClothDic.end()) {
        // Of the worn objects only dress and hair are searched for spring bones still on the cloth
        // itself.
        for (ClothType slot : {ClothType::Dress, ClothType::Hair}) {
            if (auto it = worn->second.find(slot); it != worn->second.end() && it->second) {
                ChangeDynamicBoneEnabled(it->second.get(), on);
            }
        }
    }
}

bool ClothesManager::InitClothes(const std::string& roleId, const std::map<ClothType, std::string>& roleClothes) {
    // Runs in ClothType order; since a dress or suit clears other slots, a later entry can take
    // off an earlier one. Cloths still loading arrive after this returns, so true does not mean
    // they are on.
    for (auto& [slot, name] : roleClothes) ChangeCloth(roleId, slot, name, "", "", false, nullptr);
    return true;
}

void ClothesManager::ResetTables() {
    // Empties the tables only; the cloth objects and the collider copies on the bodies are not
    // destroyed here.
    RoleClothDic.clear();
    ClothesDic.clear();
    IniClothOfRole.clear();
    DynamicBoneCollidersOfCloth.clear();
    TwoHandsShouxinPropDic.clear();
    TwoHandsShouwanPropDic.clear();
    BonesOfCloth.clear();
    SpecialBoneDic.clear();
}

}  // namespace avatar
