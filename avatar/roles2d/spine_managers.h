#pragma once
// The 2D role managers: SpineRoleManager creates, resets and deletes 2D
// roles; SpineClothManager dresses them slot by slot by combining skins;
// SpineAnimationManager plays their animations on track 0, one at a time or
// as a list.
//
// Each is a scene-component singleton (`MonoSingleton`); their tables are
// class-level, keyed by the role id text, and hold scene objects and assets
// as `engine::Ref`, so an entry whose object or asset is gone reads as
// absent (and is loaded again when asked for). Loads go through the bundle
// facade, templates through the dispatcher's instantiation queue, answers
// through `CallBackManager`, and only when a non-empty key is given. Role
// templates come from the given folder; cloths from "Spine/Cloth/<slot
// name>/<cloth>.prefab"; animations from "Spine/Anim/role_3/<name>.asset".
//
// A slot's record text is JSON {"Path": cloth name, "Name": skin name}.
// `ResetTables()` clears every table of the three (tests). Main thread only.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "avatar/roles2d/spine_types.h"
#include "core/singleton.h"
#include "engine/core/mono_behaviour.h"
#include "engine/skeleton2d/skeleton_component.h"

namespace Tutorial {
class RoleInfoPB;
}

namespace avatar {

using engine::skeleton2d::SkeletonComponent;

class SpineRoleManager final : public stage::MonoSingleton<SpineRoleManager> {
    ENGINE_COMPONENT(SpineRoleManager)

public:
    SpineRoleManager() = default;
    SpineRoleManager(const SpineRoleManager& other) : stage::MonoSingleton<SpineRoleManager>(other) {}

    static inline std::map<std::string, engine::Ref<SkeletonComponent>> spineRoleDic;

    using RecordBytes = std::optional<std::vector<std::uint8_t>>;
    // Returns false at once; answers when the role is made (before its parts load).
    bool CreateRole(const std::string& roleId, const std::string& fileName, const std::string& abName,
                    const RecordBytes& s, const std::string& methodName);
    void ResetRole(const std::string& roleId, const RecordBytes& s, const std::string& methodName);
    void InitRoleInfo(const Tutorial::RoleInfoPB* info, const std::string& methodName);
    void DeleteRole(const std::string& roleId, const std::string& methodName);
};

class SpineClothManager final : public stage::MonoSingleton<SpineClothManager> {
    ENGINE_COMPONENT(SpineClothManager)

public:
    SpineClothManager() = default;
    SpineClothManager(const SpineClothManager& other) : stage::MonoSingleton<SpineClothManager>(other) {}

    // Slots in the order they were added, each with the skin worn there.
    using SlotTable = std::vector<std::pair<SpineClothType, std::shared_ptr<const engine::skeleton2d::Skin>>>;
    static inline std::map<std::string, SlotTable> SpineRoleClothDic;
    static inline std::map<std::string, engine::Ref<SkeletonComponent>> SpineClothDic;
    static inline const std::string baseSkin = "Base_skin";
    static inline std::shared_ptr<engine::skeleton2d::Skin> characterSkin;

    // "Spine/Cloth/" + the slot's name.
    static std::string ClothFolder(SpineClothType slot);

    void ChangeCloth(const std::string& roleId, SpineClothType slot, const std::string& clothName,
                     const std::string& skinName, const std::string& animPath, const std::string& methodName);
    void DownClothFunc(const std::string& roleId, SpineClothType slot, const std::string& methodName);
    bool wearClothFunc(const std::string& roleId, SkeletonComponent* role);
};

class SpineAnimationManager final : public stage::MonoSingleton<SpineAnimationManager> {
    ENGINE_COMPONENT(SpineAnimationManager)

public:
    SpineAnimationManager() = default;
    SpineAnimationManager(const SpineAnimationManager& other) : stage::MonoSingleton<SpineAnimationManager>(other) {}

    static inline const std::string kAnimFolder = "Spine/Anim/role_3";
    static inline std::map<std::string, engine::Ref<engine::skeleton2d::AnimationReferenceAsset>> SpineAnimAssetDic;
    // The role's animation state, reached through its component.
    static inline std::map<std::string, engine::Ref<SkeletonComponent>> SpineRoleAnimationStateDic;
    static inline std::map<std::string, bool> animationArrayLoaded;
    static inline const std::string targetEventName = "targetEvent";
    static inline std::optional<engine::skeleton2d::EventData> targetEventData;
    static inline const std::string targetEventNameInFolder = "eventFolderName/targetEvent";

    void InitRoleAnimationStateFunc(const std::string& roleId, SkeletonComponent* component);
    void PlayAnimFunc(const std::string& roleId, const std::string& animName, bool loop, const std::string& methodName);
    void OnLoadSpineAnimArrayFunc(const std::string& roleId, const std::string& animList, const std::string& methodName);
    void LoadSpineAnimFunc(const std::string& roleId, const std::string& animName, std::function<void(bool)> action,
                           const std::string& methodName);
    void OnPlaySpineAnimArrayFunc(const std::string& roleId, const std::string& animList, bool loop,
                                  const std::string& methodName);
    void StopAnimFunc(const std::string& roleId, const std::string& methodName);

    // A load of the list being loaded reported failure.
    static bool ArrayFailed();

private:
    friend void ResetTables();
    // Names of the list being loaded whose load has reported (a failed one
    // ends the list's check).
    static inline std::map<std::string, bool> arrayReported_;
};

// Clears the class-level tables of the three managers and forgets their instances.
void ResetTables();

}  // namespace avatar
