#pragma once
// AssetBundleLoadMgr: the bottom of the legacy loading stack. Loads bundles
// by name with reference counts, from a dependency table read from a bundle
// manifest, with at most MAX_LOADING_COUNT file loads in flight, and unloads
// bundles whose count fell to 0 during its Update.
//
// One lazily made instance (`I()`), alive for the process; `Reset()` drops
// it (tests). Callbacks are compared by identity (the shared pointer), so a
// caller keeps the pointer it registered to remove it again. Main thread only.
//
// A bundle whose file gives no bundle answers its callbacks once with null;
// at count 0 the unload pass forgets it, so a later request opens it anew.

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/assets/asset_bundle.h"

namespace stage {

using AssetBundleLoadCallBack = std::shared_ptr<const std::function<void(engine::AssetBundle*)>>;
inline AssetBundleLoadCallBack MakeAssetBundleLoadCallBack(std::function<void(engine::AssetBundle*)> f) {
    return std::make_shared<const std::function<void(engine::AssetBundle*)>>(std::move(f));
}

class AssetBundleLoadMgr {
public:
    static constexpr int MAX_LOADING_COUNT = 10;

    class AssetBundleObject {
    public:
        std::string _hashName;
        std::string _path;
        int _refCount = 0;
        std::vector<AssetBundleLoadCallBack> _callFunList;
        std::shared_ptr<engine::AssetBundleCreateRequest> _request;
        std::unique_ptr<engine::AssetBundle> _ab;
        int _dependLoadingCount = 0;
        // Its dependencies by name: an entry may be unloaded and made anew
        // while this one waits, so it is looked up, never held.
        std::vector<std::string> _depends;
        AssetBundleLoadCallBack dependCallback;  // the one shared by its dependencies
        bool failed = false;                     // its file load ended without a bundle
    };

    static AssetBundleLoadMgr& I();
    static void Reset();

    // Fills the dependency table from the manifest asset `mainfestName` of
    // the bundle file at `manifestPath`; an empty path does nothing.
    void LoadMainfest(const std::string& manifestPath, const std::string& mainfestName);
    bool IsABExist(const std::string& _assetName) const { return _dependsDataList.count(_assetName) != 0; }
    // The bundle when it is already loaded (callFun is then answered at
    // once), else null.
    engine::AssetBundle* LoadAsync(const std::string& abPath, const std::string& _assetName,
                                   AssetBundleLoadCallBack callFun);
    AssetBundleObject* LoadAssetBundleAsync(const std::string& abPath, const std::string& _hashName,
                                            AssetBundleLoadCallBack _callFun);
    void Unload(const std::string& _assetName) { UnloadAssetBundleAsync(_assetName); }
    void Update();

    // For tests and benchmarks.
    const std::map<std::string, std::vector<std::string>>& dependsTable() const { return _dependsDataList; }
    std::size_t readyCount() const { return _readyABList.size(); }
    std::size_t loadingCount() const { return _loadingABList.size(); }
    std::size_t loadedCount() const { return _loadedABList.size(); }
    std::size_t unloadCount() const { return _unloadABList.size(); }
    const AssetBundleObject* Find(const std::string& name) const;

private:
    void UnloadAssetBundleAsync(const std::string& _hashName);
    void RaiseCounts(AssetBundleObject& obj);
    void StartLoad(AssetBundleObject& obj);
    void Complete(AssetBundleObject& obj);
    void OnDependLoaded(AssetBundleObject& obj);
    void DoUnload(AssetBundleObject& obj);
    std::unique_ptr<AssetBundleObject> Take(const std::string& name);

    static inline std::unique_ptr<AssetBundleLoadMgr> _Instance;
    std::vector<AssetBundleObject*> tempLoadeds;
    std::map<std::string, std::vector<std::string>> _dependsDataList;
    std::map<std::string, std::unique_ptr<AssetBundleObject>> _readyABList;
    std::map<std::string, std::unique_ptr<AssetBundleObject>> _loadingABList;
    std::map<std::string, std::unique_ptr<AssetBundleObject>> _loadedABList;
    std::map<std::string, AssetBundleObject*> _unloadABList;
};

// A record nothing uses.
struct AssetBundleItem {
    engine::AssetBundle* assetBundle = nullptr;
    int RefCount = 0;
    void Rest() {
        assetBundle = nullptr;
        RefCount = 0;
    }
};

}  // namespace stage
