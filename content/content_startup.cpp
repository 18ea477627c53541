/*
 * Installs two start-up hooks that act only when called: one loads the bundle manifest, the other
 * sets the local root folder, then selects bundle resources.
 */
#include "content/content_startup.h"

#include "content/bundle_config.h"
#include "content/bundle_manager.h"
#include "core/startup_seams.h"

namespace stage {

void InstallContentStartupSeams() {
    StartupSeams::initAssetBundleManifest = [] { BundleManager::Instance().InitAssetBundleManifest(); };
    StartupSeams::configureBundleLoading = [](const std::string& localPathRoot) {
        BundleConfig::setLocalPathRoot(localPathRoot);
        BundleManager::LoadBundle = LoadResourcesType::BundleResources;
    };
}

}  // namespace stage
