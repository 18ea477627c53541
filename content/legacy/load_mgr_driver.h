#pragma once
// LoadMgrDriver: what drives the legacy loading stack. At start it loads the
// legacy bundle root's manifest when its file exists (no file: nothing is
// loaded, quietly); every frame it runs AssetsLoadMgr's update (which runs
// the bundle loader's), then PrefabLoadMgr's. Without it no request of that
// stack is ever answered. Sits in the main scene; main thread only.

#include <string>

#include "engine/core/mono_behaviour.h"

namespace stage {

class LoadMgrDriver : public engine::MonoBehaviour {
    ENGINE_COMPONENT(LoadMgrDriver)

public:
    // The manifest bundle, relative to the persistent data folder, and its
    // manifest asset; set on the scene object.
    std::string manifestPath = "LegacyAssets";
    std::string manifestName = "AssetBundleManifest";

    void Start() override;
    void Update() override;
};

}  // namespace stage
