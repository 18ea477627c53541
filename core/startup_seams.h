#pragma once
// Where start-up reaches code that joins the build later. Each slot is set
// once, on the main thread, by the subsystem that provides it; an empty slot
// is skipped with a warning in the log.

#include <functional>
#include <string>

namespace stage {

struct StartupSeams {
    // The bundle facade's manifest load (BundleManager.InitAssetBundleManifest),
    // run after the bundle archive has been unpacked.
    static inline std::function<void()> initAssetBundleManifest;
    // Bundle mode's platform values: the loaders' root folder
    // (BundleConfig.localPathRoot, persistent + "/BundleAssets/") and the
    // facade's load kind BundleResources.
    static inline std::function<void(const std::string& localPathRoot)> configureBundleLoading;

    static void Reset() {
        initAssetBundleManifest = nullptr;
        configureBundleLoading = nullptr;
    }
};

}  // namespace stage
