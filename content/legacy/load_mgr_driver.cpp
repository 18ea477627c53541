/*
 * Start supplies the dependency table that AssetsLoadMgr checks before it accepts a request, and
 * Update keeps the managers polling.
 */
#include "content/legacy/load_mgr_driver.h"

#include <fmt/format.h>

#include "content/legacy/asset_bundle_load_mgr.h"
#include "content/legacy/assets_load_mgr.h"
#include "content/legacy/prefab_load_mgr.h"
#include "engine/core/application.h"
#include "engine/core/debug.h"
#include "engine/io/path.h"
#include "engine/io/storage.h"

namespace stage {

void LoadMgrDriver::Start() {
    if (manifestPath.empty()) return;
    if (!engine::Path::IsSafeRelative(manifestPath)) {
        engine::Debug::LogError(fmt::format("LoadMgrDriver: manifest path {} is not a safe relative path", manifestPath));
        return;
    }
    const std::string file = engine::Path::Combine(engine::Application::persistentDataPath(), manifestPath);
    // Without the file the table stays unfilled from here, and Update still runs.
    if (!engine::File::Exists(file)) return;
    AssetBundleLoadMgr::I().LoadMainfest(file, manifestName);
}

void LoadMgrDriver::Update() {
    // Assets go first, so PrefabLoadMgr's pass follows this frame's asset callbacks.
    AssetsLoadMgr::I().Update();
    PrefabLoadMgr::I().Update();
}

}  // namespace stage
