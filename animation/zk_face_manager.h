#pragma once
// ZKFaceManager::skins: role id -> the skinned renderer of the role's head
// (its direct child "H"), read by face capture and recording. The role
// registry adds the entry at creation and removes it at deletion. A weak
// handle: a head destroyed with its role reads null. Main thread only.

#include <map>
#include <string>

#include "engine/core/object.h"
#include "engine/gfx/renderer.h"

namespace animation {

class ZKFaceManager {
public:
    ZKFaceManager() = delete;

    static inline std::map<std::string, engine::Ref<engine::SkinnedMeshRenderer>> skins;

    static void ResetTables();
};

}  // namespace animation
