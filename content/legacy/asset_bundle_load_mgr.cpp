/*
 * Loads asset bundles together with their dependencies and counts how many requests hold each one.
 * A request makes an AssetBundleObject, which goes to the loading list or, when the slots are
 * taken, waits in the ready list; Complete moves it to the loaded list and answers its callbacks.
 * Unloading lowers the same counts, and an object at zero is noted for Update, which has to keep
 * running since it finishes loads, fills free slots and carries out unloads. LoadMainfest has to
 * come before the loads, because the dependency table is read when an object is made.
 */
#include "content/legacy/asset_bundle_load_mgr.h"

#include <set>

#include <fmt/format.h>

#include "engine/assets/asset_bundle_manifest.h"
#include "engine/core/debug.h"

namespace stage {

namespace {

// Only a trailing ".ab" is the extension: cutting every occurrence would
// break "ui/tab.abc.data" or a folder holding the letters.
std::string WithoutAbExtension(const std::string& name) {
    constexpr std::string_view ext = ".ab";
    if (name.size() >= ext.size() && name.compare(name.size() - ext.size(), ext.size(), ext) == 0)
        return name.substr(0, name.size() - ext.size());
    return name;
}

// A dependency's file sits where the bundle's does: only the bundle's name in
// the file name ("root/x.ab" for "x") is replaced, never a folder that
// happens to hold it.
std::string DependencyPath(const std::string& abPath, const std::string& hashName, const std::string& depend) {
    // For "root/ui/x.ab" with the name "ui/x", the last match starts at 5 and ends at 9, past the
    // file's start at 8, so a dependency "tex/y" gives "root/tex/y.ab". When the name does not
    // reach into the file name, the dependency's name replaces the whole file name, extension
    // included: "root/data" becomes "root/tex/y".
    const auto slash = abPath.rfind('/');
    const std::size_t fileStart = slash == std::string::npos ? 0 : slash + 1;
    const auto at = hashName.empty() ? std::string::npos : abPath.rfind(hashName);
    if (at != std::string::npos && at + hashName.size() > fileStart)
        return abPath.substr(0, at) + depend + abPath.substr(at + hashName.size());
    return abPath.substr(0, fileStart) + depend;
}

// Names whose objects are being made right now, up the call chain: a
// dependency met again there would recurse without end.
std::set<std::string>& Building() {
    static std::set<std::string> names;
    return names;
}

}  // namespace

AssetBundleLoadMgr& AssetBundleLoadMgr::I() {
    if (!_Instance) _Instance = std::make_unique<AssetBundleLoadMgr>();
    return *_Instance;
}

void AssetBundleLoadMgr::Reset() {
    _Instance.reset();
    Building().clear();
}

void AssetBundleLoadMgr::LoadMainfest(const std::string& manifestPath, const std::string& mainfestName) {
    if (manifestPath.empty()) return;
    // Clearing first means that a manifest that fails to load leaves an empty table, not the
    // previous one; an empty path returns earlier and keeps it.
    _dependsDataList.clear();
    auto bundle = engine::AssetBundle::LoadFromFile(manifestPath);
    if (!bundle) {
        engine::Debug::LogError("LoadMainfest ab NULL error !");
        return;
    }
    // The engine refuses a manifest whose dependencies form a cycle, so a
    // cyclic one arrives here as a missing asset.
    auto* manifest = bundle->LoadAsset<engine::AssetBundleManifest>(mainfestName);
    if (!manifest) {
        engine::Debug::LogError("LoadMainfest NULL error !");
        bundle->Unload(true);
        return;
    }
    for (const std::string& name : manifest->GetAllAssetBundles()) {
        std::vector<std::string> depends;
        for (const std::string& d : manifest->GetAllDependencies(name)) depends.push_back(WithoutAbExtension(d));
        _dependsDataList[WithoutAbExtension(name)] = std::move(depends);
    }
    bundle->Unload(true);
    engine::Debug::Log(fmt::format("AssetBundleLoadMgr dependsCount={}", _dependsDataList.size()));
}

engine::AssetBundle* AssetBundleLoadMgr::LoadAsync(const std::string& abPath, const std::string& _assetName,
                                                   AssetBundleLoadCallBack callFun) {
    AssetBundleObject* obj = LoadAssetBundleAsync(abPath, _assetName, std::move(callFun));
    // The bundle is returned only if it is already loaded, and then the callback has run before
    // this line; otherwise the caller gets nullptr and hears through the callback.
    if (obj && _loadedABList.count(_assetName)) return obj->_ab.get();
    return nullptr;
}

void AssetBundleLoadMgr::RaiseCounts(AssetBundleObject& obj) {
    // Goes down the dependency tree just as UnloadAssetBundleAsync does, once per path. If A needs
    // B and C, and B needs C, each load of A adds 1 to B and 2 to C, and each unload takes the
    // same away.
    ++obj._refCount;
    for (const std::string& name : obj._depends)
        if (auto* d = const_cast<AssetBundleObject*>(Find(name))) RaiseCounts(*d);
}

AssetBundleLoadMgr::AssetBundleObject* AssetBundleLoadMgr::LoadAssetBundleAsync(const std::string& abPath,
                                                                               const std::string& _hashName,
                                                                               AssetBundleLoadCallBack _callFun) {
    if (auto it = _loadedABList.find(_hashName); it != _loadedABList.end()) {
        AssetBundleObject& obj = *it->second;
        RaiseCounts(obj);
        if (_callFun && *_callFun) (*_callFun)(obj._ab.get());
        return &obj;
    }
    for (auto* list : {&_loadingABList, &_readyABList}) {
        if (auto it = list->find(_hashName); it != list->end()) {
            RaiseCounts(*it->second);
            it->second->_callFunList.push_back(std::move(_callFun));
            return it->second.get();
        }
    }
    // An object under construction is in none of the lists until its dependencies are requested,
    // so this set is what reveals that a dependency leads back to it.
    if (Building().count(_hashName)) {
        engine::Debug::LogError(fmt::format("LoadAssetbundle depend error ! assetName:{}", _hashName));
        return nullptr;
    }
    auto owned = std::make_unique<AssetBundleObject>();
    AssetBundleObject& obj = *owned;
    obj._hashName = _hashName;
    obj._path = abPath;
    obj._refCount = 1;
    obj._callFunList.push_back(std::move(_callFun));
    if (auto deps = _dependsDataList.find(_hashName); deps != _dependsDataList.end() && !deps->second.empty()) {
        Building().insert(_hashName);
        // The full number is set before the loop because a dependency that is already loaded calls
        // back inside it: with two dependencies, one of them loaded, the count falls from 2 to 1
        // there. One refused as a cycle never calls back, so the loop lowers the count itself.
        obj._dependLoadingCount = static_cast<int>(deps->second.size());
        AssetBundleObject* self = &obj;
        obj.dependCallback = MakeAssetBundleLoadCallBack([this, self](engine::AssetBundle*) { OnDependLoaded(*self); });
        const std::vector<std::string> names = deps->second;
        for (const std::string& name : names) {
            AssetBundleObject* d = LoadAssetBundleAsync(DependencyPath(abPath, _hashName, name), name, obj.dependCallback);
            if (d) {
                obj._depends.push_back(name);
            } else {
                --obj._dependLoadingCount;
            }
        }
        Building().erase(_hashName);
    }
    if (static_cast<int>(_loadingABList.size()) < MAX_LOADING_COUNT) {
        StartLoad(obj);
        _loadingABList[_hashName] = std::move(owned);
    } else {
        _readyABList[_hashName] = std::move(owned);
    }
    return &obj;
}

void AssetBundleLoadMgr::OnDependLoaded(AssetBundleObject& obj) {
    if (obj._dependLoadingCount <= 0) {
        engine::Debug::LogError(fmt::format("LoadAssetbundle depend error ! assetName:{}", obj._hashName));
        return;
    }
    --obj._dependLoadingCount;
    // The object's own file and its dependencies may finish in either order. If the file was ready
    // first, the last dependency completes the object here; otherwise Update does it. The callback
    // ignores its bundle argument, so a dependency that failed to open does not hold the object
    // back.
    if (obj._dependLoadingCount == 0 && obj._request && obj._request->isDone()) Complete(obj);
}

void AssetBundleLoadMgr::StartLoad(AssetBundleObject& obj) {
    obj._request = engine::AssetBundle::LoadFromFileAsync(obj._path);
    if (!obj._request) engine::Debug::LogError(fmt::format("LoadAssetbundle path error ! assetName:{}", obj._hashName));
}

std::unique_ptr<AssetBundleLoadMgr::AssetBundleObject> AssetBundleLoadMgr::Take(const std::string& name) {
    for (auto* list : {&_loadingABList, &_readyABList}) {
        if (auto it = list->find(name); it != list->end()) {
            auto owned = std::move(it->second);
            list->erase(it);
            return owned;
        }
    }
    return nullptr;
}

void AssetBundleLoadMgr::Complete(AssetBundleObject& obj) {
    if (obj._request) {
        obj._ab = obj._request->TakeAssetBundle();
        obj.failed = !obj._ab;
        obj._request.reset();
        // The object enters the loaded list before the callbacks run, even when it failed, so a
        // callback asking for the same name is answered at once rather than starting a second
        // load.
        if (auto owned = Take(obj._hashName)) _loadedABList[obj._hashName] = std::move(owned);
    }
    // Callbacks may request more bundles; answer the ones of this round only.
    std::vector<AssetBundleLoadCallBack> calls = std::move(obj._callFunList);
    obj._callFunList.clear();
    for (const auto& call : calls) {
        if (!call || !*call) break;
        (*call)(obj._ab.get());
    }
}

const AssetBundleLoadMgr::AssetBundleObject* AssetBundleLoadMgr::Find(const std::string& name) const {
    for (auto* list : {&_loadedABList, &_loadingABList, &_readyABList})
        if (auto it = list->find(name); it != list->end()) return it->second.get();
    return nullptr;
}

void AssetBundleLoadMgr::UnloadAssetBundleAsync(const std::string& _hashName) {
    AssetBundleObject* obj = const_cast<AssetBundleObject*>(Find(_hashName));
    if (!obj) {
        engine::Debug::LogError(fmt::format("UnLoadAssetbundle error ! assetName:{}", _hashName));
        return;
    }
    if (obj->_refCount == 0) {
        engine::Debug::LogError(fmt::format("UnLoadAssetbundle refCount error ! assetName:{}", _hashName));
        return;
    }
    --obj->_refCount;
    for (const std::string& d : obj->_depends) UnloadAssetBundleAsync(d);
    // Zero only marks the object; Update decides, so a request made before its next pass raises
    // the count again and keeps the bundle open.
    if (obj->_refCount == 0) _unloadABList.emplace(_hashName, obj);
}

void AssetBundleLoadMgr::DoUnload(AssetBundleObject& obj) {
    if (!obj._ab) {
        engine::Debug::LogError(fmt::format("LoadAssetbundle DoUnload error ! assetName:{}", obj._hashName));
    } else {
        // Unload(true) also destroys the assets loaded from the bundle, which is why it waits
        // until the count is zero.
        obj._ab->Unload(true);
        obj._ab.reset();
    }
    _loadedABList.erase(obj._hashName);
}

void AssetBundleLoadMgr::Update() {
    if (!_loadingABList.empty()) {
        // Complete takes objects out of the loading list, so the finished ones are gathered first;
        // completing them inside the loop would invalidate its iterator.
        tempLoadeds.clear();
        for (auto& [name, obj] : _loadingABList)
            if (obj->_dependLoadingCount == 0 && obj->_request && obj->_request->isDone()) tempLoadeds.push_back(obj.get());
        std::vector<AssetBundleObject*> done = std::move(tempLoadeds);
        tempLoadeds.clear();
        for (AssetBundleObject* obj : done) Complete(*obj);
    }
    while (!_readyABList.empty() && static_cast<int>(_loadingABList.size()) < MAX_LOADING_COUNT) {
        auto it = _readyABList.begin();
        auto owned = std::move(it->second);
        _readyABList.erase(it);
        StartLoad(*owned);
        const std::string name = owned->_hashName;
        _loadingABList[name] = std::move(owned);
    }
    // An entry in use again is dropped from the list, a finished one is released, and one still
    // loading stays for a later pass, since a running request is not cancelled.
    for (auto it = _unloadABList.begin(); it != _unloadABList.end();) {
        AssetBundleObject& obj = *it->second;
        if (obj._refCount > 0) {
            it = _unloadABList.erase(it);
        } else if (obj._ab || obj.failed) {
            // A bundle that never opened is forgotten too, so that a later
            // request tries its file again.
            const std::string name = it->first;
            it = _unloadABList.erase(it);
            if (obj.failed) {
                _loadedABList.erase(name);
            } else {
                DoUnload(obj);
            }
        } else {
            ++it;
        }
    }
}

}  // namespace stage
