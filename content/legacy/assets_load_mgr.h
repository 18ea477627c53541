#pragma once
// AssetsLoadMgr: the middle of the legacy loading stack. Loads one asset per
// name out of the bundles of AssetBundleLoadMgr (the bundle's first asset),
// answers callbacks in its Update, counts references per asset, unloads
// unreferenced weak assets after UNLOAD_DELAY_TICK_BASE updates and runs a
// queue of preloads. Its Update also runs AssetBundleLoadMgr's.
//
// One lazily made instance (`I()`), alive for the process; `Reset()` drops
// it (tests). Callbacks are compared by identity. Main thread only.
//
// A request whose asset (or whole bundle) turns out missing is dropped with
// its waiting callbacks and gives its bundle reference back.

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/assets/asset_bundle.h"
#include "engine/core/object.h"

namespace stage {

using AssetsLoadCallbackFn = std::function<engine::Object*(const std::string& name, engine::Object* asset)>;
using AssetsLoadCallback = std::shared_ptr<const AssetsLoadCallbackFn>;
inline AssetsLoadCallback MakeAssetsLoadCallback(AssetsLoadCallbackFn f) {
    return std::make_shared<const AssetsLoadCallbackFn>(std::move(f));
}

class AssetsLoadMgr {
public:
    static constexpr int UNLOAD_DELAY_TICK_BASE = 3600;
    static constexpr int LOADING_INTERVAL_MAX_COUNT = 50;

    class AssetObject {
    public:
        std::string _assetName;
        int _lockCallbackCount = 0;
        std::vector<AssetsLoadCallback> _callbackList;
        int _instanceID = 0;
        std::shared_ptr<engine::AssetBundleRequest> _request;
        engine::Ref<engine::Object> _asset;
        std::shared_ptr<engine::Object> sharedAsset;  // keeps a data asset alive while loaded
        bool _isAbLoad = false;
        bool _isWeak = true;
        int _refCount = 0;
        int _unloadTick = 0;
        bool bundleFailed = false;  // its bundle gave nothing
    };
    struct PreloadAssetObject {
        std::string _assetName;
        std::string _path;
        bool _isWeak = true;
    };

    static AssetsLoadMgr& I();
    // The instance when one exists; never makes one (teardown paths).
    static AssetsLoadMgr* Existing() noexcept { return _instance.get(); }
    static void Reset();

    bool IsAssetExist(const std::string& _assetName) const;
    AssetObject* LoadAsync(const std::string& path, const std::string& _assetName, AssetsLoadCallback _callFun);
    void PreLoad(const std::string& path, const std::string& _assetName, bool _isWeak);
    void AddAsset(const std::string& _assetName, engine::Object* _asset);
    void AddAssetRef(const std::string& _assetName);
    void Unload(engine::Object* _obj);
    void RemoveCallBack(const std::string& _assetName, const AssetsLoadCallback& _callFun);
    void RemoveCallBackByCallBack(const AssetsLoadCallback& _callFun);
    void Update();

    // For tests and benchmarks.
    const AssetObject* Loaded(const std::string& name) const;
    const AssetObject* Loading(const std::string& name) const;
    std::size_t unloadCount() const { return _unloadList.size(); }
    std::size_t preloadCount() const { return _preloadedAsyncList.size(); }
    int loadingIntervalCount() const { return _loadingIntervalCount; }

private:
    void UpdatePreload();
    void UpdateLoadedAsync();
    void UpdateLoading();
    void UpdateUnload();
    void DoAssetCallback(AssetObject& obj);
    void OnBundleLoaded(const std::string& name, engine::AssetBundle* ab);
    void EnterUnload(AssetObject& obj);

    static inline std::unique_ptr<AssetsLoadMgr> _instance;
    std::vector<AssetObject*> tempLoadeds;
    std::map<std::string, std::unique_ptr<AssetObject>> _loadingList;
    std::map<std::string, std::unique_ptr<AssetObject>> _loadedList;
    std::map<std::string, AssetObject*> _unloadList;
    std::vector<std::string> _loadedAsyncList;  // by name: an entry may be unloaded meanwhile
    std::deque<PreloadAssetObject> _preloadedAsyncList;
    std::map<int, AssetObject*> _goInstanceIDList;
    int _loadingIntervalCount = 0;
};

}  // namespace stage
