#pragma once
// AssetBundleManager: which bundle holds which asset (the path-to-bundle
// table, keyed by the CRC-32 of the asset path) and the bundles opened for
// the cache, counted per bundle name.
//
// The table's reading and the opening of bundles are seams: with neither set
// (the stage as shipped) the table stays empty and no bundle opens, so the
// cache finds nothing. Tests fill both with fixture bundles.
//
// A plain lazy singleton; main thread only.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "content/cache/class_object_pool.h"
#include "content/cache/resource_types.h"
#include "core/singleton.h"
#include "engine/assets/asset_bundle.h"

namespace stage {

class AssetBundleItem {
public:
    std::unique_ptr<engine::AssetBundle> assetBundle;
    int RefCount = 0;
    void Reset() {
        if (assetBundle) assetBundle->Unload(true);
        assetBundle.reset();
        RefCount = 0;
    }
};

class AssetBundleManager : public Singleton<AssetBundleManager> {
public:
    // The table's entries (asset name, bundle name, dependencies; m_Crc set).
    static inline std::function<std::vector<std::unique_ptr<ResouceItem>>()> readConfig;
    // Opens a bundle by name; null when it cannot.
    static inline std::function<std::unique_ptr<engine::AssetBundle>(const std::string& bundleName)> openBundle;

    std::string m_ABConfigABName = "assetbundleconfig";

    AssetBundleManager();

    // The streaming-assets path followed by "/".
    static std::string ABLoadPath();

    bool LoadAssetBundleConfig();
    ResouceItem* LoadResouceAssetBundle(std::uint32_t crc);
    engine::AssetBundle* LoadAssetBundle(const std::string& name);
    void ReleaseAsset(ResouceItem* item);
    void UnLoadAssetBundle(const std::string& name);
    ResouceItem* FindResourceItme(std::uint32_t crc) const;

    int openBundleCount() const noexcept { return static_cast<int>(m_AssetBundleItemDic.size()); }
    int bundleRefCount(const std::string& name) const;

private:
    std::map<std::uint32_t, std::unique_ptr<ResouceItem>> m_ResouceItemDic;
    std::map<std::uint32_t, std::unique_ptr<AssetBundleItem>> m_AssetBundleItemDic;
    std::shared_ptr<ClassObjectPool<AssetBundleItem>> m_AssetBundleItemPool;
};

}  // namespace stage
