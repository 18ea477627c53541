#include "content/legacy/obj_info.h"

#include "content/legacy/prefab_load_mgr.h"
#include "engine/core/game_object.h"

namespace stage {

void ObjInfo::Awake() {
    // A clone the loader makes wakes before its fields are filled: the
    // loader registers it itself.
    if (AssetName.empty()) return;
    InstanceId = gameObject()->GetInstanceID();
    if (PrefabLoadMgr* loader = PrefabLoadMgr::Existing()) loader->AddAssetRef(AssetName, gameObject());
}

void ObjInfo::OnDestroy() {
    // The loader's Destroy of an object already being destroyed is a no-op
    // on the engine side, so a clone given back through the loader counts
    // once: the second pass finds no registered id.
    if (PrefabLoadMgr* loader = PrefabLoadMgr::Existing()) loader->Destroy(gameObject());
}

}  // namespace stage
