// Wrist and palm props: one-hand props on their slot's mount bone, and
// two-hand props (equal left and right names in the record): the instance
// on the left bone and a mirrored copy on the right.
#include <fmt/format.h>

#include "animation/unity_ator_manager.h"
#include "avatar/dressing/clothes_manager.h"
#include "avatar/dressing/detail/dressing_steps.h"
#include "engine/core/debug.h"
#include "engine/core/time.h"
#include "engine/core/transform.h"
#include "records/role_info.pb.h"

namespace avatar {

using engine::Debug;
using engine::GameObject;
using namespace detail;

namespace {

// The slots a two-hand prop occupies and the class-level table that keeps its pair, so one put-on
// path serves palms and wrists alike. The pointer targets a static table and stays valid in a
// load's callback.
struct TwoHand {
    ClothType left, right;
    std::map<std::string, std::map<std::string, TwoHandPair>>* table;
};

// The record decides, not the cloth name being put on: the type must be a palm or wrist slot, and
// the record's left and right names for that kind must be equal and non-empty. With "fan" on both
// palms a palm request yields a pair; with "fan" left and "ring" right, or without a record, it
// yields nothing and the prop goes on one hand.
std::optional<TwoHand> TwoHandOf(ClothType type, const Tutorial::RoleInfoPB* paras) {
    if (!paras) return std::nullopt;
    const bool palm = type == ClothType::LeftShouXin || type == ClothType::RightShouXin;
    const bool wrist = type == ClothType::LeftShouWan || type == ClothType::RightShouWan;
    std::optional<TwoHand> out;
    if (palm && !paras->leftshouxin().empty() && paras->leftshouxin() == paras->rightshouxin()) {
        out = TwoHand{ClothType::LeftShouXin, ClothType::RightShouXin, &ClothesManager::TwoHandsShouxinPropDic};
    } else if (wrist && !paras->leftshouwan().empty() && paras->leftshouwan() == paras->rightshouwan()) {
        out = TwoHand{ClothType::LeftShouWan, ClothType::RightShouWan, &ClothesManager::TwoHandsShouwanPropDic};
    }
    Debug::Log("反序列化HanbRoleInfoPB数据：" + paras->leftshouxin());
    return out;
}

const std::string& MountName(ClothType type) {
    // Static because the function returns a reference, which must outlive the call for a slot
    // without a mount bone as well.
    static const std::string kNone;
    const std::string* bone = MountBoneOf(type);
    return bone ? *bone : kNone;
}

bool Mount(const std::string& roleId, GameObject* obj, ClothType slot) {
    return MountOnBone(roleId, obj, ClothesManager::GetNewBoneName(MountName(slot)));
}

// Mounts the instance on the left bone and a mirrored copy on the right,
// entering the pair under the cloth name.
bool MountPair(const std::string& roleId, const std::string& clothName, GameObject* instance, const TwoHand& hands) {
    if (!Mount(roleId, instance, hands.left)) return false;
    GameObject* copy = engine::Instantiate(instance);
    if (!Mount(roleId, copy, hands.right)) return false;
    // The mirror scale comes after mounting, because mounting resets the transform and would wipe
    // it out.
    copy->transform()->setLocalScale({1, -1, 1});
    (*hands.table)[roleId][clothName] = TwoHandPair{instance, copy};
    // The pair is entered once both halves are mounted, so a stored pair has been on both bones at
    // least once.
    return true;
}

// A two-hand prop clears both slots whichever hand asked, since its copy will occupy the other
// hand. The true argument tells DeleteCloth to leave the body parts as they are.
void TakeOffForHand(const std::string& roleId, ClothType type, const std::optional<TwoHand>& hands) {
    if (hands) {
        ClothesManager::DeleteCloth(roleId, hands->left, true);
        ClothesManager::DeleteCloth(roleId, hands->right, true);
    } else {
        ClothesManager::DeleteCloth(roleId, type, true);
    }
}

void PlayPose(const std::string& roleId, const std::string& animationPath) {
    if (!animationPath.empty()) {
        animation::UnityAtorManager::AddAndPlayUnityDefaultBodyAnimation(roleId, animationPath, "AnyState", "");
    }
}

}  // namespace

// A cached prop goes on and is answered inside the call; otherwise the same work waits in the
// LoadCloth callback. Either way the old prop comes off first, the instance is bound to the
// skeleton and then mounted, and the pose and the success answer come last.
void ClothesManager::ChangeCloth_hand(const std::string& roleId, ClothType type,
                                      const std::optional<std::string>& clothName, const Tutorial::RoleInfoPB* paras,
                                      const std::string& animationPath, const std::string& methodName) {
    Debug::Log(fmt::format("ChangeCloth_hand roleId:{} type:{} clothName:{}", roleId, ClothTypeName(type),
                           clothName.value_or("null")));
    Debug::Log(fmt::format("ChangeHandCloth:   {}   Start:    {}", clothName.value_or(""), engine::Time::time()));
    EnsureRoleTables(roleId);
    if (!clothName) return;
    if (!IsClothSlot(static_cast<std::int32_t>(type))) {
        Debug::LogError(fmt::format("ChangeCloth_hand: {} is not a cloth slot", static_cast<std::int32_t>(type)));
        Answer(methodName, false);
        return;
    }
    const std::string name = *clothName;
    const std::optional<TwoHand> hands = TwoHandOf(type, paras);
    if (hands) (*hands->table)[roleId];

    if (GameObject* cached = CachedCloth(roleId, name)) {
        // Must run before anything is activated: the cached instance may be the very prop being
        // taken off, and deactivating it later would leave it hidden.
        TakeOffForHand(roleId, type, hands);
        const TwoHandPair* pair = nullptr;
        if (hands) {
            auto& props = (*hands->table)[roleId];
            // A name cached by a one-hand put-on has no pair here; pair then stays null and
            // MountPair below makes the mirrored copy.
            if (auto it = props.find(name); it != props.end()) {
                pair = &it->second;
                for (const ClothRef& prop : {pair->first, pair->second})
                    if (prop) prop->SetActive(true);
            }
        }
        IsActivateCollidersOfCloth(roleId, cached->name(), true);
        cached->SetActive(true);
        if (!InitObjConfig(roleId, cached)) return;
        // For a pair, too, this enters the requested slot alone; the mirrored copy is reached
        // through the pair table.
        RoleClothDic[roleId][type] = cached;
        if (!SetClothMaterial(roleId, type, cached)) return;
        if (pair) {
            // Each half goes back on its own bone: a one-hand put-on in
            // between may have moved the instance to the other hand.
            if (pair->first && !Mount(roleId, pair->first.get(), hands->left)) return;
            if (pair->second && !Mount(roleId, pair->second.get(), hands->right)) return;
            if (pair->second) pair->second->transform()->setLocalScale({1, -1, 1});
        } else if (hands) {
            if (!MountPair(roleId, name, cached, *hands)) return;
        } else if (!Mount(roleId, cached, type)) {
            // A one-hand prop goes to the bone of the slot that asks for it.
            return;
        }
        PlayPose(roleId, animationPath);
        Answer(methodName, true);
        return;
    }

    // Captures by value because the callback can run after this call has returned. The record is
    // not used inside: hands was worked out from it beforehand, so paras need not outlive the
    // call.
    LoadCloth(roleId, type, name, methodName, [=](GameObject* instance) {
        // Waiting until the instance exists keeps the old prop on while loading, and a failed load
        // leaves it worn.
        TakeOffForHand(roleId, type, hands);
        instance->transform()->SetParent(RoleManager::FindRole(roleId)->transform(), false);
        if (!InitObjConfig(roleId, instance)) return;
        // Entered once binding has succeeded, so later put-ons find an instance that already
        // follows this role's skeleton.
        ClothesDic[roleId][name] = instance;
        RoleClothDic[roleId][type] = instance;
        instance->SetActive(true);
        if (hands) {
            if (!MountPair(roleId, name, instance, *hands)) return;
        } else if (!Mount(roleId, instance, type)) {
            return;
        }
        if (!SetSpecialClothConfig(roleId)) return;
        PlayPose(roleId, animationPath);
        Debug::Log(fmt::format("ChangeHandCloth:   {}   End:    {}", name, engine::Time::time()));
        Answer(methodName, true);
    });
}

}  // namespace avatar
