/*
 * Serves load requests by name: `LoadAsync` keeps one record per template, and once the template
 * is in, each waiting request becomes one clone and one callback. A request on a loaded template
 * waits for the next `Update`; the others are answered from the asset loader's callback.
 * `_refCount` adds up open requests and live clones: a request raises it by one and its clone
 * inherits that one, so `MakeClone` never counts. `Destroy` and `RemoveCallBack` lower it,
 * `AddAssetRef` raises it for copies, and at zero `Forget` hands the template back.
 */
#include "content/legacy/prefab_load_mgr.h"

#include <fmt/format.h>

#include "content/init_native_interaction.h"
#include "content/legacy/assets_load_mgr.h"
#include "content/legacy/obj_info.h"
#include "engine/core/debug.h"

namespace stage {

namespace {

// Erases the suffix wherever it stands, not just at the end: "Box(Clone)(Clone)" becomes "Box".
// Each search starts from the front again, so a match formed by joining the pieces around an
// erased one is caught too.
void RemoveCloneSuffix(engine::GameObject& go) {
    std::string name = go.name();
    constexpr std::string_view suffix = "(Clone)";
    for (auto pos = name.find(suffix); pos != std::string::npos; pos = name.find(suffix)) name.erase(pos, suffix.size());
    go.setName(std::move(name));
}

}  // namespace

PrefabLoadMgr::PrefabLoadMgr() {
    engine::GameObject* list = engine::GameObject::Create("AssetsList");
    engine::DontDestroyOnLoad(list);
    _assetParent = list;
}

PrefabLoadMgr::~PrefabLoadMgr() = default;

PrefabLoadMgr& PrefabLoadMgr::I() {
    if (!_instance) _instance = std::make_unique<PrefabLoadMgr>();
    return *_instance;
}

// `unique_ptr::reset` stores null before it deletes the old instance, so code that runs during the
// teardown already gets nullptr from `Existing()`.
void PrefabLoadMgr::Reset() { _instance.reset(); }

const PrefabLoadMgr::PrefabObject* PrefabLoadMgr::Find(const std::string& name) const {
    auto it = _loadedList.find(name);
    return it == _loadedList.end() ? nullptr : it->second.get();
}

void PrefabLoadMgr::LoadAsync(const std::string& path, const std::string& _assetName, PrefabLoadCallback _callFun,
                              engine::Transform* _parent) {
    // A known template is never requested from the asset loader again. While it is still loading,
    // the request just joins the lists and the load callback serves it; once `_asset` is set, that
    // callback has passed, so the name is queued for `Update`.
    if (auto it = _loadedList.find(_assetName); it != _loadedList.end()) {
        PrefabObject& obj = *it->second;
        obj._callbackList.push_back(std::move(_callFun));
        obj._callParentList.emplace_back(_parent);
        ++obj._refCount;
        if (obj._asset) _loadedAsyncList.push_back(_assetName);
        return;
    }
    auto owned = std::make_unique<PrefabObject>();
    owned->_assetName = _assetName;
    owned->_callbackList.push_back(std::move(_callFun));
    owned->_callParentList.emplace_back(_parent);
    owned->_refCount = 1;
    // Stored before the load starts: the callback finds the record by name, so it has to be there
    // even if the loader answers within the call.
    _loadedList[_assetName] = std::move(owned);
    AssetsLoadMgr::I().LoadAsync(path, _assetName,
                                 MakeAssetsLoadCallback([this](const std::string& name, engine::Object* asset) -> engine::Object* {
                                     auto it = _loadedList.find(name);
                                     // `RemoveCallBack` may have withdrawn the last request during
                                     // the load, and the record went with it.
                                     if (it == _loadedList.end()) return asset;
                                     PrefabObject& obj = *it->second;
                                     // A null asset or one that is not a GameObject leaves
                                     // `_asset` null; `MakeClone` then logs an error and makes no
                                     // clone.
                                     obj._asset = dynamic_cast<engine::GameObject*>(asset);
                                     obj._lockCallbackCount = static_cast<int>(obj._callbackList.size());
                                     DoInstanceAssetCallback(obj);
                                     return asset;
                                 }));
}

// Serves the first `_lockCallbackCount` requests and leaves later ones in the lists. With three
// waiting and a lock of two, the third stays for a later pass.
void PrefabLoadMgr::DoInstanceAssetCallback(PrefabObject& obj) {
    if (obj._callbackList.empty()) return;
    const int n = std::min<int>(obj._lockCallbackCount, static_cast<int>(obj._callbackList.size()));
    // The batch is copied out and erased from both lists before a callback can run, so callbacks
    // may add or remove requests for this same template without disturbing the loop. The two lists
    // run in parallel and must be cut at the same place.
    std::vector<PrefabLoadCallback> calls(obj._callbackList.begin(), obj._callbackList.begin() + n);
    std::vector<engine::Ref<engine::Transform>> parents(obj._callParentList.begin(), obj._callParentList.begin() + n);
    obj._callbackList.erase(obj._callbackList.begin(), obj._callbackList.begin() + n);
    obj._callParentList.erase(obj._callParentList.begin(), obj._callParentList.begin() + n);
    // With the lock back at zero, a name that stands twice in one `Update` pass serves nothing the
    // second time.
    obj._lockCallbackCount = 0;
    const std::string name = obj._assetName;
    for (int i = 0; i < n; ++i) {
        PrefabLoadCallback call = calls[static_cast<std::size_t>(i)];
        std::function<void(engine::GameObject*)> completion;
        if (call && *call) {
            // Exceptions stop here, so one failing callback does not keep the remaining requests
            // from their clones.
            completion = [this, call, name](engine::GameObject* clone) {
                try {
                    (*call)(name, clone);
                } catch (const std::exception& e) {
                    engine::Debug::LogError(fmt::format("PrefabLoadMgr callback of {}: {}", name, e.what()));
                } catch (...) {
                    engine::Debug::LogError(fmt::format("PrefabLoadMgr callback of {} failed", name));
                }
                // A clone the callback left in the waiting room is not wanted.
                if (clone && clone->alive() && _assetParent && clone->transform()->parent() == _assetParent->transform())
                    Destroy(clone);
            };
        } else {
            // Without a callback nobody could have moved the clone, so it is kept even if it sits
            // in the waiting room.
            completion = [](engine::GameObject*) {};
        }
        MakeClone(obj, parents[static_cast<std::size_t>(i)].get(), std::move(completion));
    }
}

void PrefabLoadMgr::MakeClone(PrefabObject& obj, engine::Transform* parent,
                              std::function<void(engine::GameObject*)> completion) {
    engine::Ref<engine::Transform> requested = parent;
    const bool parentRequested = parent != nullptr;
    InitNativeInteraction* queue = InitNativeInteraction::Instance();
    if (!queue || !obj._asset) {
        engine::Debug::LogError(fmt::format("PrefabLoadMgr {}: {}", obj._assetName,
                                            !queue ? "no instantiation queue in the scene" : "the template is gone"));
        return;
    }
    const std::string name = obj._assetName;
    // The callback captures the name, not the record: the record may be gone when the clone
    // arrives. The parent is looked up again then for the same reason.
    queue->InstantiateGameObject(obj._asset.get(), [this, name, requested, parentRequested,
                                                    completion = std::move(completion)](engine::GameObject* clone) {
        if (!clone) {
            completion(nullptr);
            return;
        }
        engine::Transform* target = requested.get();
        // A parent that is missing or inactive in the hierarchy is not used yet; the clone is set
        // up under "AssetsList" and moves to a still existing parent at the end.
        engine::Transform* temporary = target && target->gameObject()->activeInHierarchy()
                                           ? target
                                           : (_assetParent ? _assetParent->transform() : nullptr);
        clone->transform()->SetParent(temporary, false);
        engine::Debug::Log("实例化mox完成");
        RemoveCloneSuffix(*clone);
        auto* info = clone->AddComponent<ObjInfo>();
        if (!clone->activeSelf()) {
            // Wakes the clone's components once, as a first activation would.
            clone->SetActive(true);
            clone->SetActive(false);
        }
        // Filled only after the wake above. With `AssetName` set earlier, `ObjInfo::Awake` would
        // call `AddAssetRef` and count this clone on top of its request.
        info->InstanceId = clone->GetInstanceID();
        info->AssetName = name;
        // If the template was given back meanwhile, the clone stays unregistered and `Destroy`
        // simply destroys it.
        if (auto it = _loadedList.find(name); it != _loadedList.end()) {
            it->second->_goInstanceIDSet.insert(info->InstanceId);
            _goInstanceIDList[info->InstanceId] = name;
        }
        if (parentRequested && target) clone->transform()->SetParent(target, true);
        completion(clone);
    });
}

void PrefabLoadMgr::Forget(const std::string& name) {
    auto it = _loadedList.find(name);
    if (it == _loadedList.end()) return;
    // Taken out of the map before `Unload`, so a call that comes back in from there no longer
    // finds the record.
    std::unique_ptr<PrefabObject> obj = std::move(it->second);
    _loadedList.erase(it);
    // At teardown the asset loader may be gone already: making a new one
    // would hand it a template it never loaded.
    AssetsLoadMgr* assets = AssetsLoadMgr::Existing();
    if (obj->_asset && assets) assets->Unload(obj->_asset.get());
}

void PrefabLoadMgr::Destroy(engine::GameObject* _obj) {
    if (!_obj) return;
    const int id = _obj->GetInstanceID();
    auto idIt = _goInstanceIDList.find(id);
    if (idIt == _goInstanceIDList.end()) {
        engine::Destroy(_obj);
        return;
    }
    // A copy, because `idIt` is erased below and `Forget` still needs the name.
    const std::string name = idIt->second;
    auto it = _loadedList.find(name);
    if (it == _loadedList.end() || !it->second->_goInstanceIDSet.count(id)) {
        engine::Debug::LogError(fmt::format("PrefabLoadMgr Destroy error ! assetName:{}", name));
        return;
    }
    PrefabObject& obj = *it->second;
    // The books are settled before the engine destroys the object: `ObjInfo::OnDestroy` calls back
    // into this method and must find the id gone, or the clone would be counted down twice. With
    // two clones the count goes 2, 1, 0, and the last step gives the template back.
    --obj._refCount;
    obj._goInstanceIDSet.erase(id);
    _goInstanceIDList.erase(idIt);
    engine::Destroy(_obj);
    if (obj._refCount == 0) {
        Forget(name);
    } else if (obj._refCount < 0) {
        engine::Debug::LogError(fmt::format("PrefabLoadMgr Destroy refCount error ! assetName:{}", name));
    }
}

// Withdraws the first waiting request with this callback, along with its count. A request already
// taken into a batch is no longer in the list, so its clone still comes.
void PrefabLoadMgr::RemoveCallBack(const std::string& _assetName, const PrefabLoadCallback& _callFun) {
    if (!_callFun) return;
    auto it = _loadedList.find(_assetName);
    if (it == _loadedList.end()) return;
    PrefabObject& obj = *it->second;
    auto pos = std::find(obj._callbackList.begin(), obj._callbackList.end(), _callFun);
    if (pos != obj._callbackList.end()) {
        const auto index = pos - obj._callbackList.begin();
        --obj._refCount;
        obj._callbackList.erase(pos);
        obj._callParentList.erase(obj._callParentList.begin() + index);
        // Keeps the lock on the same requests: with three waiting and two locked, removing the
        // first leaves one locked, not the newcomer as well.
        if (index < obj._lockCallbackCount) --obj._lockCallbackCount;
    }
    if (obj._refCount < 0) {
        engine::Debug::LogError(fmt::format("PrefabLoadMgr Destroy refCount error ! assetName:{}", _assetName));
    } else if (obj._refCount == 0) {
        Forget(_assetName);
    }
}

// Called by a copied tag as it wakes. No request paid for the copy, so the count rises here; an id
// already registered is refused, since it would be counted twice.
void PrefabLoadMgr::AddAssetRef(const std::string& _assetName, engine::GameObject* _gameObject) {
    auto it = _loadedList.find(_assetName);
    if (it == _loadedList.end() || !_gameObject) return;
    const int id = _gameObject->GetInstanceID();
    if (_goInstanceIDList.count(id)) {
        engine::Debug::LogError(fmt::format("PrefabLoadMgr AddAssetRef error ! assetName:{}", _assetName));
        return;
    }
    ++it->second->_refCount;
    it->second->_goInstanceIDSet.insert(id);
    _goInstanceIDList[id] = _assetName;
}

void PrefabLoadMgr::Update() {
    // Callbacks may queue more names during the pass. Those land behind the first n, survive the
    // erase at the end and are served by the next `Update`.
    const std::size_t n = _loadedAsyncList.size();
    if (n == 0) return;
    const std::vector<std::string> names(_loadedAsyncList.begin(), _loadedAsyncList.begin() + static_cast<long>(n));
    // Every lock is set before the first callback runs, so a request that one template's callback
    // adds to another waits for the next pass.
    for (const std::string& name : names)
        if (auto it = _loadedList.find(name); it != _loadedList.end())
            it->second->_lockCallbackCount = static_cast<int>(it->second->_callbackList.size());
    for (const std::string& name : names)
        if (auto it = _loadedList.find(name); it != _loadedList.end()) DoInstanceAssetCallback(*it->second);
    _loadedAsyncList.erase(_loadedAsyncList.begin(), _loadedAsyncList.begin() + static_cast<long>(n));
}

}  // namespace stage
