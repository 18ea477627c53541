#pragma once
// BundleLoader: one shared entry per bundle, loaded from the persistent
// bundle root, the streaming folder or the package (or downloaded first in
// online bundle mode), with reference counts, dependencies from the bundle
// manifest and the local file list.
//
// Keys: every table is keyed by the lower-cased bundle path with ".data"
// (`BundleConfig::BundleKey`), on every route, so a release finds what a load
// registered. Bundle files are built lower case and opened by that key.
//
// Answers: every asynchronous request is answered exactly once, on the main
// thread: inside the call when the bundle is loaded (or failed earlier),
// otherwise when its load ends (a later frame). A failed load, a failed
// download, an unsafe path and a request joining a load that was started
// only as a dependency are all answered.
//
// Dependencies: each reference taken on a bundle also takes one on every
// bundle it needs (directly or not), and each release gives them back, so a
// dependency stays loaded while any holder of a bundle that needs it remains.
// Every route that gives a reference back has taken it: the request that
// starts a load holds its reference from the start, a synchronous load counts
// a dependency that is still loading, and a path that holds nothing (failed,
// released, removed, never loaded) releases nothing.
//
// Main thread only. Owned by the bundle facade.

#include <list>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "content/handler_param.h"
#include "engine/assets/asset_bundle.h"
#include "engine/assets/asset_bundle_manifest.h"

namespace stage {

class BundleLoader;

struct callBackData {
    LoadCallBackHandler loadCallBack;
    std::any paramObj;
    HandlerParamPtr hp;  // the waiter's own record, answered when the load had no starting request
    bool holdsReference = false;  // joined without isScene: counted on the bundle and its dependencies
};

class BundleLoaderSharedObject {
public:
    std::string mBundleName;  // the key
    std::string assName;      // main asset name, from the path as first requested
    int mReferance = 0;
    std::unique_ptr<engine::AssetBundle> mAssetBundle;
    engine::Ref<engine::Object> mMainObject;
    bool mIsLoad = false;
    std::map<std::string, engine::Ref<engine::Object>> mAssetObjectList;
    std::string mBundleResName;  // the path as requested on the asynchronous route
    LoadCallBackHandler mLoadCallBack;
    bool hasStartingRequest = false;  // false for a load started as a dependency
    HandlerParamPtr mHP;
    bool mLoadAssets = false;
    bool released = false;  // dropped from the registry while its load ran
    // Requests that joined while the load ran, in arrival order. Kept on the
    // entry (not by path) so that a released entry's late completion answers
    // its own waiters and never those of a newer entry for the same path.
    std::vector<callBackData> waiters;

    // Raises the count by one; loads the main asset when asked and not yet
    // loaded. Returns the main asset (possibly null).
    engine::Object* AssetObject(bool loadAssets);
    // The same without a reference (for holders counted elsewhere).
    engine::Object* MainObject(bool loadAssets);
    // The named asset, cached by name; the count does not change.
    engine::Object* AssetObject(const std::string& assetName);
    // Every asset of the bundle.
    std::vector<engine::Ref<engine::Object>> AllAssets();
    void CleanUp();

    // Class-level: per key, false while its download runs, true once it succeeded.
    static std::map<std::string, bool>& dicAssetBundleDownloaded();
};

class BundleLoader {
public:
    BundleLoader();
    ~BundleLoader();

    // Opens the manifest bundle `manifestName` synchronously (persistent root,
    // else streaming folder, else package) and keeps its manifest.
    void LoadManifest(const std::string& manifestName);
    const engine::AssetBundleManifest* manifest() const noexcept { return mAssetBundleManifest.get(); }

    void LoadAssetAsyncBundle(const std::string& bundleName, LoadCallBackHandler loadCallBack, HandlerParamPtr HP,
                              bool loadAssets, bool isScene);
    // Main asset or null; one reference taken when a bundle is found.
    engine::Object* LoadAssetBundle(const std::string& bundleName, bool loadAsset);
    // Every asset of a registered, loaded bundle; nothing otherwise.
    std::vector<engine::Object*> LoadBundleAllAssets(const std::string& bundleName);
    // The named asset; registers the bundle synchronously when needed (no reference).
    engine::Object* LoadBundleAssets(const std::string& bundleName, const std::string& assetName);
    void LoadAssetBundleDependencies(const std::string& bundleName);

    void UnloadAssetBundle(const std::string& bundleName, bool unloadFlag);
    void UnloadAllAssetBundle();
    // Forgets the entry without unloading its bundle; the references its
    // holders took on its dependencies are given back.
    void RemoveAssetBundle(const std::string& bundleName);
    // Answers every load still under way as failed, now (the facade is going
    // away); later completions are ignored.
    void AbandonLoads();

    // Inspection (tests, tools).
    const BundleLoaderSharedObject* Entry(const std::string& bundleName) const;
    int ReferenceCount(const std::string& bundleName) const;
    std::size_t entryCount() const noexcept { return mBundleLoaderSharedObjectDict.size(); }

    // The local file list ("LocalFileList.txt" in the persistent root).
    void readVersionText();
    void AddFilePath(const std::string& path);
    bool IsAlreadyDownLoad(const std::string& path) const;
    std::vector<std::string> GetAllFilePath(const std::string& path, std::string& localfileDoc);
    static std::vector<std::string>& mStreamBundleList();

private:
    using EntryPtr = std::shared_ptr<BundleLoaderSharedObject>;
    EntryPtr Find(const std::string& key) const;
    // One reference on every bundle `key` needs, directly or not. One not yet
    // registered is registered now: opened at once when `sync`, else (or when
    // that finds nothing) its load is started.
    void AddDependencyReferences(const std::string& key, int depth, bool sync = false);
    void ReleaseDependencyReferences(const std::string& key, bool unloadFlag);
    void StartLoad(const EntryPtr& entry);
    void OpenSource(const EntryPtr& entry, int source);
    void LoadAsyncComplete(const EntryPtr& entry, std::unique_ptr<engine::AssetBundle> bundle);
    void ResourceLoadCall(const EntryPtr& entry);
    bool Download(const EntryPtr& entry);
    void TryRelease(const EntryPtr& entry, bool unloadFlag);
    std::unique_ptr<engine::AssetBundle> OpenSync(const std::string& relative);

    std::shared_ptr<engine::AssetBundleManifest> mAssetBundleManifest;
    std::map<std::string, EntryPtr> mBundleLoaderSharedObjectDict;
    std::vector<EntryPtr> pending_;  // loads under way, in start order (released ones too)
    std::shared_ptr<bool> alive_;  // pending completions check it after the loader is gone
};

}  // namespace stage
