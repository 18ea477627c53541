#include "content/package/main_scene_objects.h"

#include "content/package/hot_update_manager.h"
#include "core/app_const.h"
#include "core/settings_files.h"
#include "engine/core/game_object.h"

namespace HotUpdate {

HotUpdateManager* AddHotUpdateManager(engine::GameObject* host) {
    if (!host) return nullptr;
    auto* manager = host->AddComponent<HotUpdateManager>();
    manager->playMode = stage::SettingsFiles::hfDllUrlOverride ? 2 : 1;
    manager->defaultPackageName = "DefaultPackage";
    // The sample server is its own fallback: the same base Init gives the main one.
    manager->fallbackHostServer = stage::AppConst::HFDllUrl + "Android/" + stage::AppConst::GameVesion;
    return manager;
}

}  // namespace HotUpdate
