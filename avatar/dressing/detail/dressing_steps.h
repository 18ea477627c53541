#pragma once
// Steps shared by the put-on by slot and the hand props (internal).

#include <string>

#include "avatar/dressing/clothes_manager.h"
#include "content/handler_param.h"

namespace avatar::detail {

// The live instance the role's cache holds under clothName, or null.
engine::GameObject* CachedCloth(const std::string& roleId, const std::string& clothName);
// Parents obj to the role's bone `boneName` with a reset transform turned
// to local Euler (90, 0, 0). False (logged) when the role lacks the bone.
bool MountOnBone(const std::string& roleId, engine::GameObject* obj, const std::string& boneName);
// The slot's mount bone name, or nothing for a slot without one.
const std::string* MountBoneOf(ClothType type);
// Deactivates a worn instance and switches its colliders off.
void TakeOff(const std::string& roleId, engine::GameObject* obj);
// Hides the letters of every cloth the role wears.
void HideWornLetters(const std::string& roleId);
// Loads the slot's cloth template and hands the new instance to `use`; a
// load without an asset logs "缺少资源：" + clothName and answers false;
// an instance whose role went away meanwhile is destroyed and answered false.
void LoadCloth(const std::string& roleId, ClothType type, const std::string& clothName, const std::string& methodName,
               std::function<void(engine::GameObject*)> use);
void Answer(const std::string& methodName, bool ok);
void EnsureRoleTables(const std::string& roleId);

}  // namespace avatar::detail
