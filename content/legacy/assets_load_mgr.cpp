/*
 * Requested assets move from _loadingList to _loadedList, and an unreferenced one also waits in
 * _unloadList until it is given up or referenced again. LoadAsync records the request and asks the
 * bundle manager for the bundle; OnBundleLoaded starts the asset read, and later Update passes
 * poll it, answer callbacks and count down unloads. The two owning maps hold the objects, while
 * _unloadList and _goInstanceIDList hold plain pointers to them, so an object must leave those
 * before it is deleted. Each callback called takes one reference, to be given back through Unload.
 */
#include "content/legacy/assets_load_mgr.h"

#include <cxxabi.h>

#include <cstdlib>
#include <typeinfo>

#include <fmt/format.h>

#include "content/legacy/asset_bundle_load_mgr.h"
#include "engine/core/debug.h"
#include "engine/core/game_object.h"

namespace stage {

namespace {

// __cxa_demangle returns a malloc'd buffer, or null on failure, so the name is copied before the
// free; the raw typeid name is the fallback.
std::string TypeNameOf(const engine::Object& obj) {
    int status = 0;
    char* name = abi::__cxa_demangle(typeid(obj).name(), nullptr, nullptr, &status);
    std::string out = status == 0 && name ? name : typeid(obj).name();
    std::free(name);
    return out;
}

// Gives a borrowed pointer, null when the name is absent. Unlike operator[] it never inserts an
// empty entry.
template <class Map>
typename Map::mapped_type::element_type* FindIn(const Map& map, const std::string& name) {
    auto it = map.find(name);
    return it == map.end() ? nullptr : it->second.get();
}

}  // namespace

AssetsLoadMgr& AssetsLoadMgr::I() {
    if (!_instance) _instance = std::make_unique<AssetsLoadMgr>();
    return *_instance;
}

void AssetsLoadMgr::Reset() { _instance.reset(); }

const AssetsLoadMgr::AssetObject* AssetsLoadMgr::Loaded(const std::string& name) const { return FindIn(_loadedList, name); }
const AssetsLoadMgr::AssetObject* AssetsLoadMgr::Loading(const std::string& name) const {
    return FindIn(_loadingList, name);
}

// Existence is decided by the bundle manager's dependency table; while that is empty, LoadAsync
// refuses every name.
bool AssetsLoadMgr::IsAssetExist(const std::string& _assetName) const {
    return AssetBundleLoadMgr::I().IsABExist(_assetName);
}

// A non-null result means already loaded, but even then the callback waits for UpdateLoadedAsync,
// and only that call takes a reference. For an unknown name the callback is dropped without being
// called.
AssetsLoadMgr::AssetObject* AssetsLoadMgr::LoadAsync(const std::string& path, const std::string& _assetName,
                                                     AssetsLoadCallback _callFun) {
    if (!IsAssetExist(_assetName)) {
        engine::Debug::LogError("AssetsLoadMgr Asset Not Exist " + _assetName);
        return nullptr;
    }
    if (AssetObject* obj = FindIn(_loadedList, _assetName)) {
        obj->_callbackList.push_back(std::move(_callFun));
        _loadedAsyncList.push_back(_assetName);
        return obj;
    }
    // Joining a running load asks for no second bundle reference, which matches the single bundle
    // Unload made per asset later.
    if (AssetObject* obj = FindIn(_loadingList, _assetName)) {
        obj->_callbackList.push_back(std::move(_callFun));
        return nullptr;
    }
    auto owned = std::make_unique<AssetObject>();
    owned->_assetName = _assetName;
    owned->_callbackList.push_back(std::move(_callFun));
    owned->_isAbLoad = true;
    // The entry must be listed before the bundle is asked for: OnBundleLoaded finds it by name,
    // and an answer given during the call would otherwise be lost.
    _loadingList[_assetName] = std::move(owned);
    AssetBundleLoadMgr::I().LoadAssetBundleAsync(
        path, _assetName, MakeAssetBundleLoadCallBack([this, _assetName](engine::AssetBundle* ab) {
            OnBundleLoaded(_assetName, ab);
        }));
    return nullptr;
}

void AssetsLoadMgr::OnBundleLoaded(const std::string& name, engine::AssetBundle* ab) {
    AssetObject* obj = FindIn(_loadingList, name);
    // Ignores an answer for a request already dropped, or one whose asset read has already begun.
    if (!obj || obj->_request || obj->_asset) return;
    if (!ab) {
        // Nothing to read: the loading step drops the request like a missing
        // asset, instead of asking the same failed bundle again and again.
        obj->bundleFailed = true;
        return;
    }
    const std::vector<std::string> names = ab->GetAllAssetNames();
    if (names.empty()) {
        obj->bundleFailed = true;
        return;
    }
    obj->_request = ab->LoadAssetAsync(names.front());
}

// An asset already loading or loaded only has its weak flag changed; any other is queued for
// UpdatePreload.
void AssetsLoadMgr::PreLoad(const std::string& path, const std::string& _assetName, bool _isWeak) {
    AssetObject* obj = FindIn(_loadingList, _assetName);
    if (!obj) obj = FindIn(_loadedList, _assetName);
    if (obj) {
        obj->_isWeak = _isWeak;
        if (obj->_isWeak && obj->_refCount == 0 && !_unloadList.count(_assetName)) _unloadList[_assetName] = obj;
        return;
    }
    _preloadedAsyncList.push_back({_assetName, path, _isWeak});
}

// Registers an asset made elsewhere, with one reference already counted. _isAbLoad stays false, so
// unloading it returns no bundle reference.
void AssetsLoadMgr::AddAsset(const std::string& _assetName, engine::Object* _asset) {
    auto owned = std::make_unique<AssetObject>();
    owned->_assetName = _assetName;
    owned->_asset = _asset;
    owned->_instanceID = _asset ? _asset->GetInstanceID() : 0;
    owned->_refCount = 1;
    AssetObject* obj = owned.get();
    _loadedList[_assetName] = std::move(owned);
    _goInstanceIDList[obj->_instanceID] = obj;
}

void AssetsLoadMgr::AddAssetRef(const std::string& _assetName) {
    AssetObject* obj = FindIn(_loadedList, _assetName);
    if (!obj) {
        engine::Debug::LogError("AssetsLoadMgr AddAssetRef Error " + _assetName);
        return;
    }
    ++obj->_refCount;
}

void AssetsLoadMgr::EnterUnload(AssetObject& obj) {
    // The size is read before the insertion, so assets released together get staggered delays:
    // from an empty list three get 3600, 3601 and 3602, and leave in successive updates.
    obj._unloadTick = UNLOAD_DELAY_TICK_BASE + static_cast<int>(_unloadList.size());
    _unloadList[obj._assetName] = &obj;
}

// Finds the asset by instance ID and drops one reference; at 0 it only enters the unload list. An
// object not registered here is destroyed if it is a non-template GameObject, and otherwise just
// logged.
void AssetsLoadMgr::Unload(engine::Object* _obj) {
    if (!_obj) return;
    const int id = _obj->GetInstanceID();
    if (auto it = _goInstanceIDList.find(id); it != _goInstanceIDList.end()) {
        AssetObject& obj = *it->second;
        if (obj._instanceID != id) {
            engine::Debug::LogError(fmt::format("AssetsLoadMgr Destroy error ! assetName:{}", obj._assetName));
            return;
        }
        --obj._refCount;
        if (obj._refCount == 0 && !_unloadList.count(obj._assetName)) {
            EnterUnload(obj);
        } else if (obj._refCount < 0) {
            engine::Debug::LogError(fmt::format("AssetsLoadMgr Destroy refCount error ! assetName:{}", obj._assetName));
        }
        return;
    }
    if (auto* go = dynamic_cast<engine::GameObject*>(_obj); go && !go->isTemplate()) {
        engine::Destroy(go);
        return;
    }
    engine::Debug::LogError(fmt::format("AssetsLoadMgr Unload error ! {} ({}) is no asset of this loader",
                                        _obj->name(), TypeNameOf(*_obj)));
}

void AssetsLoadMgr::RemoveCallBack(const std::string& _assetName, const AssetsLoadCallback& _callFun) {
    // Preloads put null entries in the callback lists, so a null argument would match one of them.
    if (!_callFun) return;
    if (_assetName.empty()) {
        RemoveCallBackByCallBack(_callFun);
        return;
    }
    AssetObject* obj = FindIn(_loadedList, _assetName);
    if (!obj) obj = FindIn(_loadingList, _assetName);
    if (!obj) return;
    auto& list = obj->_callbackList;
    // Removes the first match only: a callback registered twice for an asset still has one entry
    // left.
    if (auto it = std::find(list.begin(), list.end(), _callFun); it != list.end()) list.erase(it);
}

void AssetsLoadMgr::RemoveCallBackByCallBack(const AssetsLoadCallback& _callFun) {
    for (auto* map : {&_loadingList, &_loadedList}) {
        for (auto& [name, obj] : *map) {
            auto& list = obj->_callbackList;
            if (auto it = std::find(list.begin(), list.end(), _callFun); it != list.end()) list.erase(it);
        }
    }
}

void AssetsLoadMgr::DoAssetCallback(AssetObject& obj) {
    if (obj._callbackList.empty()) return;
    // Only the callbacks this round counted: those added by a callback
    // wait for a later round.
    const int n = std::min<int>(obj._lockCallbackCount, static_cast<int>(obj._callbackList.size()));
    // Working on a copy lets a callback add or remove entries, which could reallocate the live
    // list, without breaking the loop.
    const std::vector<AssetsLoadCallback> round(obj._callbackList.begin(), obj._callbackList.begin() + n);
    const std::string name = obj._assetName;
    for (const AssetsLoadCallback& call : round) {
        if (!call || !*call) continue;
        // Counted before the call, so a callback that unloads the asset at once brings the count
        // back to where it was. Null preload entries are skipped above and take no reference.
        ++obj._refCount;
        try {
            (*call)(name, obj._asset.get());
        } catch (const std::exception& e) {
            engine::Debug::LogError(fmt::format("AssetsLoadMgr callback of {}: {}", name, e.what()));
        } catch (...) {
            engine::Debug::LogError(fmt::format("AssetsLoadMgr callback of {} failed", name));
        }
    }
    // A callback may have removed entries; take out the round's own.
    auto& list = obj._callbackList;
    for (const AssetsLoadCallback& call : round) {
        if (auto it = std::find(list.begin(), list.end(), call); it != list.end()) list.erase(it);
    }
    obj._lockCallbackCount = 0;
}

void AssetsLoadMgr::UpdatePreload() {
    // Preloads give way to requested loads: one starts only when nothing is loading, and at most
    // one per update. Entries already loaded cost no turn.
    if (!_loadingList.empty()) return;
    while (!_preloadedAsyncList.empty()) {
        PreloadAssetObject p = std::move(_preloadedAsyncList.front());
        _preloadedAsyncList.pop_front();
        if (AssetObject* obj = FindIn(_loadedList, p._assetName)) {
            obj->_isWeak = p._isWeak;
            continue;
        }
        if (AssetObject* obj = FindIn(_loadingList, p._assetName)) {
            obj->_isWeak = p._isWeak;
            return;
        }
        LoadAsync(p._path, p._assetName, nullptr);
        // LoadAsync returns null for a newly started load as well as for a refused one, so the
        // entry is looked up again to set its flag.
        if (AssetObject* obj = FindIn(_loadingList, p._assetName)) obj->_isWeak = p._isWeak;
        return;
    }
}

void AssetsLoadMgr::UpdateLoadedAsync() {
    const std::size_t n = _loadedAsyncList.size();
    if (n == 0) return;
    // Callbacks may append to _loadedAsyncList, so only the names present now are handled and
    // erased; later ones stay for the next update. A name queued twice has both callbacks answered
    // the first time, which sets the locked count to 0, and the second visit does nothing.
    const std::vector<std::string> names(_loadedAsyncList.begin(), _loadedAsyncList.begin() + static_cast<long>(n));
    for (const std::string& name : names)
        if (AssetObject* obj = FindIn(_loadedList, name)) obj->_lockCallbackCount = static_cast<int>(obj->_callbackList.size());
    for (const std::string& name : names)
        if (AssetObject* obj = FindIn(_loadedList, name)) DoAssetCallback(*obj);
    _loadedAsyncList.erase(_loadedAsyncList.begin(), _loadedAsyncList.begin() + static_cast<long>(n));
}

void AssetsLoadMgr::UpdateLoading() {
    if (_loadingList.empty()) return;
    tempLoadeds.clear();
    for (auto it = _loadingList.begin(); it != _loadingList.end(); ++it) {
        AssetObject& obj = *it->second;
        const bool finished = obj.bundleFailed || (obj._request && obj._request->isDone());
        if (!finished) continue;
        if (!obj.bundleFailed) {
            obj._asset = obj._request->asset();
            if (obj._asset) obj.sharedAsset = obj._request->sharedAsset();
        }
        if (!obj._asset) {
            const std::string name = it->first;
            _loadingList.erase(it);
            engine::Debug::LogError("AssetsLoadMgr assetObj._asset Null " + name);
            // Its bundle reference goes back with it, so the bundle can close.
            AssetBundleLoadMgr::I().Unload(name);
            // The erase invalidated the iterator, so the scan stops here. Assets already collected
            // are still delivered below; the rest are looked at in the next update.
            break;
        }
        obj._instanceID = obj._asset->GetInstanceID();
        _goInstanceIDList[obj._instanceID] = &obj;
        obj._request.reset();
        tempLoadeds.push_back(&obj);
    }
    const std::vector<AssetObject*> done = std::move(tempLoadeds);
    tempLoadeds.clear();
    for (AssetObject* obj : done) {
        // All finished assets change lists before any callback runs, so a callback asking for
        // another one from this batch finds it loaded.
        auto owned = std::move(_loadingList[obj->_assetName]);
        _loadingList.erase(obj->_assetName);
        _loadedList[obj->_assetName] = std::move(owned);
        ++_loadingIntervalCount;
        obj->_lockCallbackCount = static_cast<int>(obj->_callbackList.size());
    }
    for (AssetObject* obj : done) DoAssetCallback(*obj);
}

void AssetsLoadMgr::UpdateUnload() {
    for (auto it = _unloadList.begin(); it != _unloadList.end();) {
        AssetObject& obj = *it->second;
        // A new reference or a cleared weak flag cancels the unload; the asset itself stays
        // loaded.
        if (obj._refCount > 0 || !obj._isWeak) {
            it = _unloadList.erase(it);
            continue;
        }
        if (!obj._callbackList.empty()) {
            ++it;
            continue;
        }
        // A tick of 3600 needs 3601 passes to reach -1, and the next pass unloads. Passes with
        // callbacks still waiting do not count.
        if (obj._unloadTick >= 0) {
            --obj._unloadTick;
            ++it;
            continue;
        }
        // The name is copied because the erase destroys the key, and _loadedList goes last because
        // erasing there deletes obj.
        const std::string name = it->first;
        it = _unloadList.erase(it);
        if (obj._isAbLoad) AssetBundleLoadMgr::I().Unload(name);
        _goInstanceIDList.erase(obj._instanceID);
        _loadedList.erase(name);  // the asset itself is forgotten with its object
    }
}

void AssetsLoadMgr::Update() {
    UpdatePreload();
    UpdateLoadedAsync();
    UpdateLoading();
    UpdateUnload();
    if (_loadingList.empty() && _loadingIntervalCount > LOADING_INTERVAL_MAX_COUNT) _loadingIntervalCount = 0;
    // Runs last, so bundle references given back above are already returned, and asset reads
    // started by its answers are polled in the next update.
    AssetBundleLoadMgr::I().Update();
}

}  // namespace stage
