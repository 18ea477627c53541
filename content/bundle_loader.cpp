/*
 * Loads asset bundles with their dependencies and counts references, so a shared bundle stays open
 * until its last holder lets go. A new asynchronous request runs through AddDependencyReferences,
 * StartLoad, OpenSource and LoadAsyncComplete, and ResourceLoadCall then answers the callbacks;
 * LoadAssetBundle does the same work at once through OpenSync. A load that takes a reference on a
 * bundle also takes one on its dependencies, and UnloadAssetBundle gives both back. LoadManifest
 * has to come first: without a manifest no dependencies are taken and UnloadAssetBundle returns
 * without releasing anything.
 */
#include "content/bundle_loader.h"

#include <algorithm>

#include <fmt/format.h>

#include "content/bundle_config.h"
#include "content/content_settings.h"
#include "engine/core/debug.h"
#include "engine/core/player.h"
#include "engine/io/path.h"
#include "engine/io/storage.h"
#include "engine/io/web_request.h"

namespace stage {

namespace {

using engine::Debug;

// Deeper than any real chain of bundles; only a hand-made cyclic manifest gets here.
constexpr int kMaxDependencyDepth = 64;

bool ContainsAtlas(const std::string& pathWithData) { return pathWithData.find("atlas") != std::string::npos; }

// Callbacks belong to other subsystems; one that throws must not keep the
// remaining requests of the same load from their answer.
void Answer(const LoadCallBackHandler& cb, const HandlerParamPtr& hp) {
    // An empty callback is allowed, but hp must not be null: the handlers below read its
    // assetName. LoadAssetAsyncBundle guarantees this by creating a HandlerParam when the caller
    // passes none.
    if (!cb) return;
    try {
        cb(hp);
    } catch (const std::exception& e) {
        Debug::LogException(fmt::format("bundle load callback of {} failed: {}", hp->assetName, e.what()));
    } catch (...) {
        Debug::LogException(fmt::format("bundle load callback of {} failed", hp->assetName));
    }
}

}  // namespace

// --- BundleLoaderSharedObject ---------------------------------------------

std::map<std::string, bool>& BundleLoaderSharedObject::dicAssetBundleDownloaded() {
    // One table for the whole process, shared by all loaders and keyed by bundle key.
    static std::map<std::string, bool> downloaded;
    return downloaded;
}

engine::Object* BundleLoaderSharedObject::AssetObject(bool loadAssets) {
    // The reference is counted even when the result is null, as with loadAssets false and a main
    // object not yet loaded. A caller that got null from here still has a release to make.
    ++mReferance;
    return MainObject(loadAssets);
}

engine::Object* BundleLoaderSharedObject::MainObject(bool loadAssets) {
    // Takes no reference. The asset is loaded once and then served from mMainObject; with
    // loadAssets false only an object that is already there is returned.
    if (loadAssets && !mMainObject && mAssetBundle) {
        engine::Object* main = assName.empty() ? nullptr : mAssetBundle->LoadAsset(assName);
        // The index knows the main asset when the requested spelling differs
        // from the asset's own (bundle files are lower case, asset names not).
        if (!main) main = mAssetBundle->mainAsset();
        mMainObject = main;
    }
    return mMainObject.get();
}

// Takes no reference. Pass a std::string: a string literal would select the bool overload, since
// pointer to bool is a standard conversion and wins over constructing a string.
engine::Object* BundleLoaderSharedObject::AssetObject(const std::string& assetName) {
    if (!mAssetBundle) return nullptr;
    // A null stored by an earlier miss does not count as a hit, so the asset is looked up again.
    if (auto it = mAssetObjectList.find(assetName); it != mAssetObjectList.end() && it->second) return it->second.get();
    engine::Object* o = mAssetBundle->LoadAsset(assetName);
    mAssetObjectList[assetName] = o;
    return o;
}

std::vector<engine::Ref<engine::Object>> BundleLoaderSharedObject::AllAssets() {
    std::vector<engine::Ref<engine::Object>> out;
    if (!mAssetBundle) return out;
    for (engine::Object* o : mAssetBundle->LoadAllAssets()) out.emplace_back(o);
    return out;
}

// Leaves the callback, the waiters, mHP and the released flag alone, because a load still under
// way needs them to answer its requests. It does clear mBundleName and mIsLoad, so callers read
// those beforehand.
void BundleLoaderSharedObject::CleanUp() {
    mReferance = 0;
    mBundleName.clear();
    mBundleResName.clear();
    mAssetObjectList.clear();
    mAssetBundle.reset();
    mMainObject.reset();
    mIsLoad = false;
}

// --- BundleLoader ----------------------------------------------------------

BundleLoader::BundleLoader() : alive_(std::make_shared<bool>(true)) {}

// Completions hold only a weak pointer to this flag and return early once it is gone or false, so
// they do not touch a destroyed loader. Requests still pending get no answer from here;
// AbandonLoads is what answers them.
BundleLoader::~BundleLoader() { *alive_ = false; }

std::vector<std::string>& BundleLoader::mStreamBundleList() {
    static std::vector<std::string> list;
    return list;
}

// Returns a shared copy, which keeps the entry alive for the caller even after it is erased from
// the registry.
BundleLoader::EntryPtr BundleLoader::Find(const std::string& key) const {
    auto it = mBundleLoaderSharedObjectDict.find(key);
    return it == mBundleLoaderSharedObjectDict.end() ? nullptr : it->second;
}

// The pointer is borrowed: it can dangle once the entry leaves the registry, so do not keep it
// across a release.
const BundleLoaderSharedObject* BundleLoader::Entry(const std::string& bundleName) const {
    return Find(BundleConfig::BundleKey(bundleName)).get();
}

int BundleLoader::ReferenceCount(const std::string& bundleName) const {
    auto e = Find(BundleConfig::BundleKey(bundleName));
    return e ? e->mReferance : 0;
}

// Tries the local folder first, so a downloaded bundle wins over the one shipped in the streaming
// folder. A file that exists but does not open is passed over in favour of the next root.
std::unique_ptr<engine::AssetBundle> BundleLoader::OpenSync(const std::string& relative) {
    const std::string roots[] = {BundleConfig::localPathRoot(), BundleConfig::appOutputPath(), BundleConfig::apkPath()};
    for (const std::string& root : roots) {
        const std::string full = root + relative;
        if (!engine::File::Exists(full)) continue;
        Debug::Log(full);
        if (auto bundle = engine::AssetBundle::LoadFromFile(full)) return bundle;
    }
    return nullptr;
}

void BundleLoader::LoadManifest(const std::string& manifestName) {
    auto bundle = OpenSync(manifestName);
    // With no manifest bundle found, a manifest loaded earlier stays in use.
    if (!bundle) return;
    auto asset = bundle->LoadSharedAsset("AssetBundleManifest");
    // A wrong asset type leaves the pointer null, which turns off dependency handling and release
    // alike.
    mAssetBundleManifest = std::dynamic_pointer_cast<engine::AssetBundleManifest>(asset);
    if (!mAssetBundleManifest) Debug::LogError(fmt::format("{}: no usable AssetBundleManifest", manifestName));
    bundle->Unload(false);
}

// Takes one reference on everything below key, but not on key itself; the caller counts that. If A
// needs B and B needs C, one call for A adds 1 to C and then 1 to B, and a second call brings both
// to 2. A bundle reached along two branches is counted once per branch, which matches the way
// ReleaseDependencyReferences walks back down.
void BundleLoader::AddDependencyReferences(const std::string& key, int depth, bool sync) {
    if (!mAssetBundleManifest) return;
    if (depth > kMaxDependencyDepth) {
        Debug::LogError(fmt::format("bundle dependencies of {} nest too deep (cycle?); stopped", key));
        return;
    }
    for (const std::string& dep : mAssetBundleManifest->GetDirectDependencies(key)) {
        if (dep.empty()) continue;
        // A dependency's own dependencies start first, and are held as long
        // as it is.
        AddDependencyReferences(dep, depth + 1, sync);
        // Manifest names are used as keys as they stand, while the release passes them through
        // BundleKey. The two meet only if the manifest lists names in lower case with the ".data"
        // ending.
        if (EntryPtr e = Find(dep)) {
            ++e->mReferance;  // also while it is still loading: the matching release gives this one back
            continue;
        }
        auto entry = std::make_shared<BundleLoaderSharedObject>();
        entry->mBundleName = dep;
        entry->mBundleResName = dep;
        entry->assName = BundleConfig::MainAssetName(dep);
        // This reference belongs to the bundle that depends on this one. The entry has no callback
        // of its own; requests that join it later are answered from its waiters.
        entry->mReferance = 1;
        // A synchronous open that fails falls through to the asynchronous route below, so the
        // failure is recorded on the entry like any other.
        if (sync) {
            if (auto bundle = OpenSync(dep)) {
                entry->mAssetBundle = std::move(bundle);
                entry->mIsLoad = true;
                mBundleLoaderSharedObjectDict[dep] = entry;
                continue;
            }
        }
        // Registered even when missing, so the reference taken here is the
        // one the release finds.
        mBundleLoaderSharedObjectDict[dep] = entry;
        StartLoad(entry);
    }
}

void BundleLoader::ReleaseDependencyReferences(const std::string& key, bool unloadFlag) {
    if (!mAssetBundleManifest) return;
    // UnloadAssetBundle recurses into the dependencies of dep, so one call gives back the whole
    // tree that one AddDependencyReferences took.
    for (const std::string& dep : mAssetBundleManifest->GetDirectDependencies(key)) UnloadAssetBundle(dep, unloadFlag);
}

// Answers before returning if the path is refused or the load has already finished; otherwise the
// answer comes from ResourceLoadCall. For "Model/Hat01" the key is "model/hat01.data" and the
// asset name "Hat01", which keeps its case for the lookup inside the bundle.
void BundleLoader::LoadAssetAsyncBundle(const std::string& bundleName, LoadCallBackHandler loadCallBack,
                                        HandlerParamPtr HP, bool loadAssets, bool isScene) {
    if (!HP) HP = std::make_shared<HandlerParam>();
    if (!engine::Path::IsSafeRelative(bundleName)) {
        Debug::LogError(fmt::format("bundle path refused (not a safe relative path): {}", bundleName));
        HP->isSucess = false;
        Answer(loadCallBack, HP);
        return;
    }
    const std::string withData = BundleConfig::WithDataExtension(bundleName);
    const std::string key = BundleConfig::BundleKey(bundleName);
    EntryPtr entry = Find(key);

    if (!entry) {
        AddDependencyReferences(key, 0);
        entry = std::make_shared<BundleLoaderSharedObject>();
        entry->mBundleName = key;
        entry->mBundleResName = withData;
        entry->assName = BundleConfig::MainAssetName(withData);
        entry->hasStartingRequest = true;
        // The starting request is a holder from now on, so a release by
        // another holder during the load cannot unload the bundle under it.
        entry->mReferance = 1;
        entry->mLoadCallBack = std::move(loadCallBack);
        entry->mHP = HP;
        entry->mLoadAssets = loadAssets;
        // Registered before the load starts, so a second request for the same key joins as a
        // waiter and does not open the file again.
        mBundleLoaderSharedObjectDict[key] = entry;
        StartLoad(entry);
        return;
    }
    if (!entry->mIsLoad) {
        // A scene request that joins an existing entry takes no reference, neither here nor on the
        // dependencies. One that starts the load does count as a holder, through the branch above.
        if (!isScene) {
            ++entry->mReferance;
            AddDependencyReferences(key, 0);
        }
        // The last field records whether this request took a reference, so that a failed load
        // gives back exactly what was taken.
        entry->waiters.push_back(callBackData{std::move(loadCallBack), HP->paramObj, HP, !isScene});
        return;
    }
    // A failed load stays registered without a bundle, so later requests fail at once and take no
    // reference. Releasing or removing the path clears the entry, and the next request then tries
    // the files again.
    if (!entry->mAssetBundle) {
        HP->isSucess = false;
        Answer(loadCallBack, HP);
        return;
    }
    HP->isSucess = true;
    if (!isScene) {
        AddDependencyReferences(key, 0);
        HP->assetObj = entry->AssetObject(true);
    }
    if (ContainsAtlas(withData)) HP->assetObjArray = entry->AllAssets();
    Answer(loadCallBack, HP);
}

void BundleLoader::StartLoad(const EntryPtr& entry) {
    // Listed until LoadAsyncComplete removes it, so AbandonLoads can find each load that still
    // owes an answer.
    pending_.push_back(entry);
    if (ContentSettings::bundleOnline() && ContentSettings::bundleMode()) {
        // In online mode a failed download fails the load: neither an older local copy nor the
        // streaming folder is tried. Only a downloaded file that does not open falls back to
        // OpenSource.
        if (!Download(entry)) {
            // Answered like any failed load, in a later frame.
            std::weak_ptr<bool> alive = alive_;
            engine::Player::Post([this, alive, entry] {
                if (auto a = alive.lock(); a && *a) LoadAsyncComplete(entry, nullptr);
            });
            return;
        }
        const std::string local = BundleConfig::localPathRoot() + entry->mBundleName;
        std::weak_ptr<bool> alive = alive_;
        engine::AssetBundle::LoadFromFileAsync(local)->AddCompleted([this, alive, entry](engine::AssetBundleCreateRequest& r) {
            if (auto a = alive.lock(); !a || !*a) return;
            if (auto bundle = r.TakeAssetBundle()) {
                LoadAsyncComplete(entry, std::move(bundle));
            } else {
                OpenSource(entry, 1);
            }
        });
        return;
    }
    OpenSource(entry, 1);
}

// Walks the sources in order: 1 is the local folder, 2 and 3 the streaming roots. Each step either
// completes the entry or passes it to the next, so LoadAsyncComplete runs once per load. The
// lambdas capture the entry itself, which keeps it alive even if it is released meanwhile.
void BundleLoader::OpenSource(const EntryPtr& entry, int source) {
    std::weak_ptr<bool> alive = alive_;
    const std::string& key = entry->mBundleName;
    if (source == 1) {
        const std::string path = BundleConfig::localPathRoot() + key;
        // A missing local file is normal for a bundle that was only shipped, so it moves on
        // without an error.
        if (!engine::File::Exists(path)) {
            OpenSource(entry, 2);
            return;
        }
        engine::AssetBundle::LoadFromFileAsync(path)->AddCompleted([this, alive, entry](engine::AssetBundleCreateRequest& r) {
            if (auto a = alive.lock(); !a || !*a) return;
            if (auto bundle = r.TakeAssetBundle()) {
                LoadAsyncComplete(entry, std::move(bundle));
            } else {
                OpenSource(entry, 2);
            }
        });
        return;
    }
    if (source == 2) {
        const std::string address = BundleConfig::appOutputPath() + key;
        if (!engine::File::Exists(address)) {
            Debug::LogError("未找到Bundle资源：" + address);
            // Posted instead of called directly, so the failure does not reach callbacks while
            // LoadAssetAsyncBundle is still running. A file missing here ends the search; source 3
            // is tried only when the file exists but does not open.
            engine::Player::Post([this, alive, entry] {
                if (auto a = alive.lock(); a && *a) LoadAsyncComplete(entry, nullptr);
            });
            return;
        }
        engine::AssetBundle::LoadFromFileAsync(address)->AddCompleted(
            [this, alive, entry](engine::AssetBundleCreateRequest& r) {
                if (auto a = alive.lock(); !a || !*a) return;
                if (auto bundle = r.TakeAssetBundle()) {
                    LoadAsyncComplete(entry, std::move(bundle));
                } else {
                    OpenSource(entry, 3);
                }
            });
        return;
    }
    engine::AssetBundle::LoadFromFileAsync(BundleConfig::apkPath() + key)
        ->AddCompleted([this, alive, entry](engine::AssetBundleCreateRequest& r) {
            if (auto a = alive.lock(); !a || !*a) return;
            Debug::LogError("未加载到资源BundleLoadAssets Failed:" + entry->mBundleName);
            // The last source: a null bundle is passed on as the final failure.
            LoadAsyncComplete(entry, r.TakeAssetBundle());
        });
}

// Fetches one bundle into the local folder and returns true only once the file is written. The
// request blocks the calling thread until it finishes or reaches downloadTimeoutSeconds.
bool BundleLoader::Download(const EntryPtr& entry) {
    const std::string& key = entry->mBundleName;
    auto& downloaded = BundleLoaderSharedObject::dicAssetBundleDownloaded();
    downloaded.try_emplace(key, false);
    const std::string url = ContentSettings::bundleServerUrl() + key;
    std::string error;
    auto bytes = engine::WebRequest::GetBlocking(url, ContentSettings::downloadTimeoutSeconds, &error);
    if (!bytes) {
        Debug::LogError("资源下载失败" + url + ":" + error);
        return false;
    }
    downloaded[key] = true;
    const std::string local = BundleConfig::localPathRoot() + key;
    std::string why;
    engine::File::Delete(local);
    // Keys contain folders: "model/hat01.data" needs "model" under the local root before the file
    // can be written.
    const std::string folder = engine::Path::GetDirectoryName(local);
    if (!folder.empty() && !engine::Directory::CreateDirectory(folder, &why)) {
        Debug::LogError("资源下载失败" + url + ":" + why);
        return false;
    }
    Debug::Log("资源下载成功" + url + ":");
    if (!engine::File::WriteAtomic(local, *bytes, &why)) {
        Debug::LogError("资源下载失败" + url + ":" + why);
        return false;
    }
    AddFilePath(local);
    return true;
}

// The common end of each asynchronous load, with a null bundle meaning failure. It stores the
// bundle, marks the entry finished and then answers the requests.
void BundleLoader::LoadAsyncComplete(const EntryPtr& entry, std::unique_ptr<engine::AssetBundle> bundle) {
    if (auto it = std::find(pending_.begin(), pending_.end(), entry); it != pending_.end()) pending_.erase(it);
    if (entry->released) {
        // Released (or all bundles dropped) while loading: nobody holds it,
        // but every request still gets its one answer.
        if (bundle) bundle->Unload(true);
        bundle.reset();
    } else {
        entry->mAssetBundle = std::move(bundle);
        // The main asset is loaded up front only if the starting request wants it and has a
        // callback to receive it.
        if (entry->mAssetBundle && entry->hasStartingRequest && entry->mLoadAssets && entry->mLoadCallBack) {
            entry->MainObject(true);
        }
    }
    // Set before any callback runs, so a callback asking for the same bundle sees a finished load
    // and does not join a waiter list that has already been taken.
    entry->mIsLoad = true;
    ResourceLoadCall(entry);
}

void BundleLoader::ResourceLoadCall(const EntryPtr& entry) {
    const std::string key = entry->mBundleName;
    const bool ok = entry->mAssetBundle != nullptr;
    const bool atlas = ContainsAtlas(entry->mBundleResName);
    // Moved to a local list so that callbacks cannot change it while it is being walked.
    std::vector<callBackData> waiters = std::move(entry->waiters);
    entry->waiters.clear();
    if (!ok && !entry->released) {
        // The requests of a failed load are told it failed; they hold
        // nothing, so what they took is given back. A released entry's
        // references were given back by the releases themselves.
        int holders = entry->hasStartingRequest ? 1 : 0;
        // With a starting request, two ordinary waiters and one scene waiter, holders is 3: the
        // count drops by 3 and the dependencies are given back three times. References held by
        // bundles that depend on this one are not included and remain.
        for (const callBackData& w : waiters) holders += w.holdsReference ? 1 : 0;
        for (int i = 0; i < holders; ++i) {
            --entry->mReferance;
            ReleaseDependencyReferences(key, false);
        }
    }

    if (entry->hasStartingRequest) {
        const HandlerParamPtr& hp = entry->mHP;
        if (ok) {
            hp->isSucess = true;
            hp->assetObj = entry->MainObject(entry->mLoadAssets);  // its reference was counted at the start
            if (atlas) hp->assetObjArray = entry->AllAssets();
        } else {
            hp->isSucess = false;
        }
        Answer(entry->mLoadCallBack, hp);
        for (callBackData& w : waiters) {
            // Waiters receive the starting request's HandlerParam with only paramObj exchanged,
            // not the one they passed in. A callback must read paramObj during the call, since the
            // next waiter overwrites it.
            hp->paramObj = w.paramObj;
            Answer(w.loadCallBack, hp);
        }
        entry->mLoadCallBack = nullptr;
        entry->mHP.reset();
        return;
    }
    // Started as a dependency: no starting record, so each joining request
    // is answered with its own.
    for (callBackData& w : waiters) {
        w.hp->isSucess = ok;
        if (ok) {
            w.hp->assetObj = entry->MainObject(true);  // the waiter's reference was taken when it joined
            if (atlas) w.hp->assetObjArray = entry->AllAssets();
        }
        Answer(w.loadCallBack, w.hp);
    }
}

// Returns the main asset and takes one reference on the bundle and its dependencies. A null result
// does not prove failure: with loadAsset false the bundle may be loaded and held although no asset
// has been read yet.
engine::Object* BundleLoader::LoadAssetBundle(const std::string& bundleName, bool loadAsset) {
    Debug::Log("LoadAssetBundle : " + bundleName);
    if (bundleName.empty()) return nullptr;
    if (!engine::Path::IsSafeRelative(bundleName)) {
        Debug::LogError(fmt::format("bundle path refused (not a safe relative path): {}", bundleName));
        return nullptr;
    }
    const std::string key = BundleConfig::BundleKey(bundleName);
    if (EntryPtr entry = Find(key)) {
        // Nothing is counted on this path or the next, so the caller has no release to make for
        // it.
        if (!entry->mIsLoad) {
            Debug::LogWarning(fmt::format("{} is still loading; the synchronous load gets nothing", key));
            return nullptr;
        }
        if (!entry->mAssetBundle) return nullptr;
        AddDependencyReferences(key, 0, true);
        return entry->AssetObject(loadAsset);
    }
    Debug::Log("开始同步加载：" + key);
    // Opened before any dependency is touched, so a missing bundle leaves no references behind.
    auto bundle = OpenSync(key);
    if (!bundle) return nullptr;
    // Dependencies first, as on the asynchronous route, one reference on
    // each (also on one still loading asynchronously); those not yet
    // registered are opened synchronously so the caller gets a usable
    // bundle at once.
    AddDependencyReferences(key, 0, true);
    auto entry = std::make_shared<BundleLoaderSharedObject>();
    entry->mBundleName = key;
    entry->assName = BundleConfig::MainAssetName(BundleConfig::WithDataExtension(bundleName));
    entry->mAssetBundle = std::move(bundle);
    entry->mIsLoad = true;
    mBundleLoaderSharedObjectDict[key] = entry;
    // This call counts the first reference; the entry is registered without one.
    return entry->AssetObject(loadAsset);
}

// Only reads a bundle that is already loaded: it opens nothing and takes no reference.
std::vector<engine::Object*> BundleLoader::LoadBundleAllAssets(const std::string& bundleName) {
    EntryPtr entry = Find(BundleConfig::BundleKey(bundleName));
    if (!entry || !entry->mAssetBundle) return {};
    return entry->mAssetBundle->LoadAllAssets();
}

// Fetches one named asset, opening the bundle if needed, but counts no reference and loads no
// dependencies. An entry created here sits at zero until another load takes it or
// UnloadAssetBundle drops it. While an asynchronous load is under way the result is null.
engine::Object* BundleLoader::LoadBundleAssets(const std::string& bundleName, const std::string& assetName) {
    if (!engine::Path::IsSafeRelative(bundleName)) {
        Debug::LogError(fmt::format("bundle path refused (not a safe relative path): {}", bundleName));
        return nullptr;
    }
    const std::string key = BundleConfig::BundleKey(bundleName);
    EntryPtr entry = Find(key);
    if (!entry) {
        auto bundle = OpenSync(key);
        if (!bundle) return nullptr;
        entry = std::make_shared<BundleLoaderSharedObject>();
        entry->mBundleName = key;
        entry->assName = BundleConfig::MainAssetName(BundleConfig::WithDataExtension(bundleName));
        entry->mAssetBundle = std::move(bundle);
        entry->mIsLoad = true;
        mBundleLoaderSharedObjectDict[key] = entry;
    }
    return entry->AssetObject(assetName);
}

// Takes a reference on each direct dependency that loads, and through it on the deeper ones. The
// bundle itself is not loaded or counted, so these references must be released under the
// dependencies' own names.
void BundleLoader::LoadAssetBundleDependencies(const std::string& bundleName) {
    if (!mAssetBundleManifest) return;
    for (const std::string& dep : mAssetBundleManifest->GetDirectDependencies(BundleConfig::BundleKey(bundleName))) {
        LoadAssetBundle(dep, false);
    }
}

// Gives back one reference and closes the bundle when none is left. The caller's own EntryPtr
// keeps the entry alive after the erase below.
void BundleLoader::TryRelease(const EntryPtr& entry, bool unloadFlag) {
    --entry->mReferance;
    // An entry opened by LoadBundleAssets starts at zero and goes to -1 here, which also closes
    // it.
    if (entry->mReferance > 0) return;
    mBundleLoaderSharedObjectDict.erase(entry->mBundleName);
    if (!entry->mIsLoad) entry->released = true;
    if (entry->mAssetBundle) entry->mAssetBundle->Unload(unloadFlag);
    // Read before CleanUp, which resets mIsLoad and clears the name.
    const bool loading = !entry->mIsLoad;
    const std::string key = entry->mBundleName;
    entry->CleanUp();
    if (loading) entry->mBundleName = key;  // its completion still answers its waiters
}

void BundleLoader::UnloadAssetBundle(const std::string& bundleName, bool unloadFlag) {
    if (!mAssetBundleManifest) return;
    if (!engine::Path::IsSafeRelative(bundleName)) {
        Debug::LogError(fmt::format("bundle path refused (not a safe relative path): {}", bundleName));
        return;
    }
    const std::string key = BundleConfig::BundleKey(bundleName);
    EntryPtr entry = Find(key);
    // A path that holds nothing (never loaded, failed, already released,
    // removed) gives nothing back: its dependencies' references belong to
    // other holders.
    if (!entry) return;
    // One release returns one set of dependency references, even when the bundle itself stays
    // open. With two holders, the first call lowers the count from 2 to 1 and the second closes
    // the bundle. An entry at zero took no dependencies, so none are given back.
    if (entry->mReferance > 0) ReleaseDependencyReferences(key, unloadFlag);
    TryRelease(entry, unloadFlag);
}

// Drops everything regardless of counts. Dependencies are not walked, since they are entries of
// the same registry and are closed by the same loop.
void BundleLoader::UnloadAllAssetBundle() {
    auto all = std::move(mBundleLoaderSharedObjectDict);
    mBundleLoaderSharedObjectDict.clear();
    for (auto& [key, entry] : all) {
        const bool loading = !entry->mIsLoad;
        if (entry->mAssetBundle) entry->mAssetBundle->Unload(true);
        entry->CleanUp();
        if (loading) {
            // Tells the completion to discard its bundle and answer the waiting requests with
            // failure. The name is restored because CleanUp has just cleared it.
            entry->released = true;
            entry->mBundleName = key;
        }
    }
}

void BundleLoader::RemoveAssetBundle(const std::string& bundleName) {
    const std::string key = BundleConfig::BundleKey(bundleName);
    auto it = mBundleLoaderSharedObjectDict.find(key);
    if (it == mBundleLoaderSharedObjectDict.end()) return;
    // This copy keeps the entry alive once the registry no longer holds it.
    EntryPtr entry = it->second;
    mBundleLoaderSharedObjectDict.erase(it);
    // CleanUp is not called here, so a load still under way keeps its name and waiters for the
    // final answer.
    if (!entry->mIsLoad) entry->released = true;
    // Its holders can no longer release through the registry: what they hold
    // on its dependencies is given back now. The bundle itself stays loaded,
    // and so do the assets already loaded from the dependencies.
    const int holders = entry->mReferance;
    entry->mReferance = 0;
    for (int i = 0; i < holders; ++i) ReleaseDependencyReferences(key, false);
}

// Answers each pending request with failure. Make it the last use of the loader: the flag is not
// raised again, so a load started afterwards would find its completion ignored.
void BundleLoader::AbandonLoads() {
    *alive_ = false;  // completions still under way find the loader gone
    // Taken out first, because LoadAsyncComplete erases from pending_ and callbacks may add to it,
    // either of which would upset the loop.
    auto pending = std::move(pending_);
    pending_.clear();
    for (const EntryPtr& entry : pending) {
        // Marks the references as not to be given back, so ResourceLoadCall only answers and
        // leaves the counts as they are.
        entry->released = true;
        LoadAsyncComplete(entry, nullptr);
    }
}

}  // namespace stage
