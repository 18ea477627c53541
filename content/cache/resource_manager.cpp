/*
 * Loads assets by the CRC of their path, counts the references to them and decides when they are
 * unloaded. Synchronous calls and the loader coroutine started by Init follow the same steps:
 * AssetBundleManager supplies an item, LoadFromItem gets the object, and CacheResource enters the
 * item in AssetDic. Releases lower the count and pass the item to DestoryResouceItme, which at
 * zero either unloads it or parks it in m_NoRefrenceAssetMapList until it is used again or WashOut
 * evicts it. Asynchronous requests for one CRC share a single pending load with several waiters.
 */
#include "content/cache/resource_manager.h"

#include <algorithm>

#include <fmt/format.h>

#include "content/cache/asset_bundle_manager.h"
#include "content/cache/object_manager.h"
#include "engine/assets/asset_bundle.h"
#include "engine/core/debug.h"
#include "engine/core/stopwatch.h"
#include "engine/core/time.h"
#include "engine/io/digest.h"

namespace stage {

namespace {

engine::Object* AssetOf(engine::AssetBundle& bundle, const std::string& name, bool sprite) {
    if (sprite && bundle.AssetTypeOf(name) != engine::AssetTypeName::kSprite) return nullptr;
    return bundle.LoadAsset(name);
}

}  // namespace

ResourceManager::ResourceManager()
    : m_AsyncLoadResParamPool(ObjectManager::Instance().GetOrCreatClassPool<AsyncLoadResParam>(50)),
      m_AsyncCallBackPool(ObjectManager::Instance().GetOrCreatClassPool<AsyncCallBack>(100)) {}

// The suspended coroutine uses this object's members, so it must not be resumed after they are
// gone.
ResourceManager::~ResourceManager() {
    if (loader_.valid()) engine::RoutineScheduler::Stop(loader_);
}

// A clock set through ticksNow must use the same unit as MAXLOADRESTIME, which is compared with
// differences of this value.
std::int64_t ResourceManager::Now() { return ticksNow ? ticksNow() : engine::Stopwatch::GetTimestamp(); }

void ResourceManager::Init(engine::MonoBehaviour* mono) {
    for (auto& list : m_LoadingAssetList) list.clear();
    m_Startmono = mono;
    if (mono) loader_ = mono->StartCoroutine(AsyncLoadCor());
}

engine::Object* ResourceManager::LoadFromItem(ResouceItem* item, bool sprite) {
    if (!item || !item->m_AssetBundle) return nullptr;
    if (engine::Object* loaded = item->m_Obj.get()) return loaded;
    return AssetOf(*item->m_AssetBundle, item->m_AssetName, sprite);
}

// With m_LoadFormAssetBundle off there is no item on a miss, so CacheResource logs an error and
// null is returned.
engine::Object* ResourceManager::LoadResourceObject(const std::string& path, bool sprite) {
    if (path.empty()) return nullptr;
    const std::uint32_t crc = engine::Crc32(path);
    if (ResouceItem* cached = GetCacheResouceItem(crc)) return cached->m_Obj.get();
    ResouceItem* item = m_LoadFormAssetBundle ? AssetBundleManager::Instance().LoadResouceAssetBundle(crc) : nullptr;
    engine::Object* obj = LoadFromItem(item, sprite);
    CacheResource(path, item, crc, obj, 1);
    return obj;
}

// Returns the record it was given even when the load fails; the caller has to test m_ResItem,
// which is null in that case.
ResouceObj* ResourceManager::LoadResource(const std::string& path, ResouceObj* resObj) {
    if (!resObj) return nullptr;
    const std::uint32_t crc = resObj->m_Crc ? resObj->m_Crc : engine::Crc32(path);
    if (ResouceItem* cached = GetCacheResouceItem(crc)) {
        resObj->m_ResItem = cached;
        return resObj;
    }
    ResouceItem* item = m_LoadFormAssetBundle ? AssetBundleManager::Instance().LoadResouceAssetBundle(crc) : nullptr;
    engine::Object* obj = LoadFromItem(item, false);
    CacheResource(path, item, crc, obj, 1);
    resObj->m_ResItem = item && item->m_Obj ? item : nullptr;
    return resObj;
}

// Takes a reference and gives it back at once: the count goes from 0 to 1 to 0 and the item ends
// up in the idle list, still loaded. A path already cached is left untouched.
void ResourceManager::PreloadRes(const std::string& path) {
    if (path.empty()) return;
    const std::uint32_t crc = engine::Crc32(path);
    if (AssetDic.count(crc)) return;
    ResouceItem* item = m_LoadFormAssetBundle ? AssetBundleManager::Instance().LoadResouceAssetBundle(crc) : nullptr;
    engine::Object* obj = LoadFromItem(item, false);
    CacheResource(path, item, crc, obj, 1);
    if (!item || !item->m_Obj) return;
    // Keeps ClearCache from unloading the item. WashOut does not look at this flag and can still
    // evict it.
    item->m_Clear = false;
    ReleaseResouce(obj, false);
}

void ResourceManager::CacheResource(const std::string& path, ResouceItem* item, std::uint32_t crc, engine::Object* obj,
                                    int addrefcount) {
    WashOut();
    if (!item) {
        engine::Debug::LogError("ResouceItem is null, path: " + path);
        return;
    }
    if (!obj) {
        engine::Debug::LogError("ResouceLoad Fail :  " + path);
        return;
    }
    // Reached only on success, so a failed path gets no AssetDic entry here and the next request
    // tries again.
    item->m_Obj = obj;
    item->m_Guid = obj->GetInstanceID();
    item->m_LastUseTime = engine::Time::realtimeSinceStartup();
    item->setRefCount(item->RefCount() + addrefcount);
    if (item->RefCount() > 0) m_NoRefrenceAssetMapList.Remove(item);
    AssetDic[crc] = item;
}

void ResourceManager::WashOut() {
    // Evicts from the back, where the longest idle items are, half a limit at a time: with a limit
    // of 10, a list of 10 shrinks to 5. The limit must be at least 2, because half of 1 is 0 and
    // the outer loop would never advance.
    while (m_NoRefrenceAssetMapList.Size() >= MAXCACHECOUNT) {
        for (int i = 0; i < MAXCACHECOUNT / 2 && m_NoRefrenceAssetMapList.Size() > 0; ++i) {
            ResouceItem* item = m_NoRefrenceAssetMapList.Back();
            // Referenced items leave the list when they gain a reference; one
            // that is still here is dropped from it rather than looped over.
            if (item->RefCount() > 0) {
                m_NoRefrenceAssetMapList.Remove(item);
                continue;
            }
            DestoryResouceItme(item, true);
        }
    }
}

// A hit counts as a use: it adds references, renews the time stamp and takes a referenced item off
// the idle list, where WashOut looks for items to evict. A miss returns null and loads nothing.
ResouceItem* ResourceManager::GetCacheResouceItem(std::uint32_t crc, int addrefcount) {
    auto it = AssetDic.find(crc);
    if (it == AssetDic.end() || !it->second) return nullptr;
    ResouceItem* item = it->second;
    item->setRefCount(item->RefCount() + addrefcount);
    item->m_LastUseTime = engine::Time::realtimeSinceStartup();
    if (item->RefCount() > 0) m_NoRefrenceAssetMapList.Remove(item);
    return item;
}

int ResourceManager::IncreaseResouceRef(std::uint32_t crc, int count) {
    auto it = AssetDic.find(crc);
    if (it == AssetDic.end() || !it->second) return 0;
    ResouceItem* item = it->second;
    item->setRefCount(item->RefCount() + count);
    item->m_LastUseTime = engine::Time::realtimeSinceStartup();
    if (item->RefCount() > 0) m_NoRefrenceAssetMapList.Remove(item);
    return item->RefCount();
}

int ResourceManager::IncreaseResouceRef(const ResouceObj* resObj, int count) {
    return resObj ? IncreaseResouceRef(resObj->m_Crc, count) : 0;
}

// Only lowers the count. Unlike ReleaseResouce it neither parks nor unloads an item that reaches
// zero.
int ResourceManager::DecreaseResoucerRef(std::uint32_t crc, int count) {
    auto it = AssetDic.find(crc);
    if (it == AssetDic.end() || !it->second) return 0;
    it->second->setRefCount(it->second->RefCount() - count);
    return it->second->RefCount();
}

int ResourceManager::DecreaseResoucerRef(const ResouceObj* resObj, int count) {
    return resObj ? DecreaseResoucerRef(resObj->m_Crc, count) : 0;
}

bool ResourceManager::ReleaseResouce(const engine::Object* obj, bool destoryObj) {
    if (!obj) return false;
    ResouceItem* item = nullptr;
    for (auto& [crc, candidate] : AssetDic)
        if (candidate && candidate->m_Guid == obj->GetInstanceID()) {
            item = candidate;
            break;
        }
    if (!item) {
        engine::Debug::LogError("AssetDic里不存在改资源：" + obj->name() + " 可能释放了多次");
        return false;
    }
    item->setRefCount(item->RefCount() - 1);
    DestoryResouceItme(item, destoryObj);
    return true;
}

bool ResourceManager::ReleaseResouce(const std::string& path, bool destoryObj) {
    if (path.empty()) return false;
    auto it = AssetDic.find(engine::Crc32(path));
    if (it == AssetDic.end() || !it->second) {
        engine::Debug::LogError("AssetDic里不存在改资源：" + path + " 可能释放了多次");
        return false;
    }
    ResouceItem* item = it->second;
    item->setRefCount(item->RefCount() - 1);
    DestoryResouceItme(item, destoryObj);
    return true;
}

bool ResourceManager::ReleaseResouce(ResouceObj* resObj, bool destoryObj) {
    if (!resObj) return false;
    auto it = AssetDic.find(resObj->m_Crc);
    if (it == AssetDic.end() || !it->second) {
        const std::string name = resObj->m_CloneObj ? resObj->m_CloneObj->name() : std::to_string(resObj->m_Crc);
        engine::Debug::LogError("AssetDic里不存在改资源：" + name + " 可能释放了多次");
        return false;
    }
    ResouceItem* item = it->second;
    if (engine::GameObject* instance = resObj->m_CloneObj.get()) engine::Destroy(instance);
    item->setRefCount(item->RefCount() - 1);
    DestoryResouceItme(item, destoryObj);
    return true;
}

void ResourceManager::DestoryResouceItme(ResouceItem* item, bool destroyCache) {
    if (!item || item->RefCount() > 0) return;
    if (!destroyCache) {
        m_NoRefrenceAssetMapList.InsertToHead(item);
        return;
    }
    // The entry is erased only if it still refers to this item, so another item under the same CRC
    // is not dropped.
    if (auto it = AssetDic.find(item->m_Crc); it != AssetDic.end() && it->second == item) AssetDic.erase(it);
    m_NoRefrenceAssetMapList.Remove(item);
    AssetBundleManager::Instance().ReleaseAsset(item);
    ObjectManager::Instance().ClearPoolObject(item->m_Crc);
    // Emptied so that LoadFromItem reads the bundle again next time and a search by instance id no
    // longer matches the old object.
    item->m_Obj.reset();
    item->m_Guid = 0;
}

void ResourceManager::ClearCache() {
    // Collected first because DestoryResouceItme erases from AssetDic, which would break the loop
    // over it. Items still referenced can be in the list too, but that call leaves them alone.
    std::vector<ResouceItem*> clearable;
    for (auto& [crc, item] : AssetDic)
        if (item && item->m_Clear) clearable.push_back(item);
    for (ResouceItem* item : clearable) DestoryResouceItme(item, true);
}

// A later request for the same CRC joins the pending one and keeps its priority and sprite
// setting: an urgent call after a slow one waits in the slow queue. The dictionary owns the
// request; the queue only points to it.
AsyncLoadResParam* ResourceManager::PendingFor(const std::string& path, std::uint32_t crc, bool isSprite,
                                               LoadResPriority priority) {
    if (auto it = m_LoadingAssetDic.find(crc); it != m_LoadingAssetDic.end()) return it->second.get();
    auto param = m_AsyncLoadResParamPool->Spawn(true);
    param->m_Crc = crc;
    param->m_Path = path;
    param->m_Sprite = isSprite;
    param->m_Priority = priority;
    AsyncLoadResParam* raw = param.get();
    m_LoadingAssetList[static_cast<int>(priority)].push_back(raw);
    m_LoadingAssetDic[crc] = std::move(param);
    return raw;
}

// The waiters_ map owns the callback entry and the request's list borrows it; whoever takes it off
// the list must also take it out of the map.
AsyncCallBack* ResourceManager::AddWaiter(AsyncLoadResParam& param) {
    auto waiter = m_AsyncCallBackPool->Spawn(true);
    AsyncCallBack* raw = waiter.get();
    waiters_[raw] = std::move(waiter);
    param.m_CallBackList.push_back(raw);
    return raw;
}

void ResourceManager::AsyncLoadResource(const std::string& path, OnAsyncObjFinish dealFinish, LoadResPriority priority,
                                        bool isSprite, std::any param1, std::any param2, std::any param3,
                                        std::uint32_t crc) {
    if (crc == 0) crc = engine::Crc32(path);
    // A cached asset is answered at once, so dealFinish runs before this function returns.
    if (ResouceItem* item = GetCacheResouceItem(crc)) {
        if (dealFinish) dealFinish(path, item->m_Obj.get(), param1, param2, param3);
        return;
    }
    AsyncLoadResParam* param = PendingFor(path, crc, isSprite, priority);
    AsyncCallBack* waiter = AddWaiter(*param);
    waiter->m_DealObjFinish = std::move(dealFinish);
    waiter->m_Param1 = std::move(param1);
    waiter->m_Param2 = std::move(param2);
    waiter->m_Param3 = std::move(param3);
}

// The CRC comes from resObj, not from path, so it must be set beforehand. The pointer is kept
// until the callback, so the record has to stay alive until then or be withdrawn with CancleLoad.
void ResourceManager::AsyncLoadResource(const std::string& path, ResouceObj* resObj, OnAsyncFinsih dealfinish,
                                        LoadResPriority priority) {
    if (!resObj) return;
    if (ResouceItem* item = GetCacheResouceItem(resObj->m_Crc)) {
        resObj->m_ResItem = item;
        if (dealfinish) dealfinish(path, resObj, {}, {}, {});
        return;
    }
    AsyncLoadResParam* param = PendingFor(path, resObj->m_Crc, false, priority);
    AsyncCallBack* waiter = AddWaiter(*param);
    waiter->m_DealFinish = std::move(dealfinish);
    waiter->m_ResObj = resObj;
}

// True means that the whole request was dropped. With records A and B waiting for one path,
// cancelling A removes its waiter but returns false; cancelling B then returns true. False is also
// returned when nothing was pending.
bool ResourceManager::CancleLoad(ResouceObj* resObj) {
    if (!resObj) return false;
    auto it = m_LoadingAssetDic.find(resObj->m_Crc);
    if (it == m_LoadingAssetDic.end()) return false;
    AsyncLoadResParam* param = it->second.get();
    auto& queue = m_LoadingAssetList[static_cast<int>(param->m_Priority)];
    auto queued = std::find(queue.begin(), queue.end(), param);
    if (queued == queue.end()) return false;  // being served right now
    auto& list = param->m_CallBackList;
    for (std::size_t i = list.size(); i-- > 0;) {
        AsyncCallBack* waiter = list[i];
        if (waiter->m_ResObj != resObj) continue;
        list.erase(list.begin() + static_cast<std::ptrdiff_t>(i));
        auto owned = std::move(waiters_[waiter]);
        waiters_.erase(waiter);
        owned->Reset();
        m_AsyncCallBackPool->Recycle(std::move(owned));
    }
    if (!list.empty()) return false;
    // Off its own priority's queue before the reset puts the priority back to slow.
    queue.erase(queued);
    std::unique_ptr<AsyncLoadResParam> owned = std::move(it->second);
    m_LoadingAssetDic.erase(it);
    owned->Reset();
    m_AsyncLoadResParamPool->Recycle(std::move(owned));
    return true;
}

engine::Routine ResourceManager::AsyncLoadCor() {
    std::int64_t lastYieldTime = Now();
    for (;;) {
        bool haveYield = false;
        // Every step picks again: queue 0 first, then queue 1, and the step's own queue only if
        // both are empty. Two requests in queue 0 thus use up steps 0 and 1, and lower queues
        // wait.
        for (int step = 0; step < static_cast<int>(LoadResPriority::RES_NUM); ++step) {
            int priority = step;
            if (!m_LoadingAssetList[0].empty()) {
                priority = 0;
            } else if (!m_LoadingAssetList[1].empty()) {
                priority = 1;
            }
            auto& queue = m_LoadingAssetList[priority];
            if (queue.empty()) continue;
            AsyncLoadResParam* param = queue.front();
            queue.erase(queue.begin());

            // Bundle asset reads finish inside the call here, so no frame
            // passes and the time spent counts against this frame's budget.
            ResouceItem* item = m_LoadFormAssetBundle ? AssetBundleManager::Instance().LoadResouceAssetBundle(param->m_Crc)
                                                      : nullptr;
            engine::Object* obj = LoadFromItem(item, param->m_Sprite);
            const std::string path = param->m_Path;
            const std::uint32_t crc = param->m_Crc;
            std::vector<AsyncCallBack*> callBacks = std::move(param->m_CallBackList);
            param->m_CallBackList.clear();
            // The references of all waiters are taken before the first callback. With three
            // waiters the count rises by 3, so one that releases at once still leaves 2 and the
            // asset stays for the others.
            CacheResource(path, item, crc, obj, static_cast<int>(callBacks.size()));
            // Forgotten before the callbacks run, so a callback may ask for the path again.
            std::unique_ptr<AsyncLoadResParam> owned = std::move(m_LoadingAssetDic[crc]);
            m_LoadingAssetDic.erase(crc);
            // Null after a failed load; waiters with a callback are still called, with a null
            // result, so they can end their wait.
            ResouceItem* cached = item && item->m_Obj ? item : nullptr;
            for (AsyncCallBack* waiter : callBacks) {
                auto ownedWaiter = std::move(waiters_[waiter]);
                waiters_.erase(waiter);
                if (waiter->m_DealFinish && waiter->m_ResObj) {
                    waiter->m_ResObj->m_ResItem = cached;
                    waiter->m_DealFinish(path, waiter->m_ResObj, waiter->m_Param1, waiter->m_Param2, waiter->m_Param3);
                } else if (waiter->m_DealObjFinish) {
                    waiter->m_DealObjFinish(path, cached ? obj : nullptr, waiter->m_Param1, waiter->m_Param2,
                                            waiter->m_Param3);
                }
                waiter->Reset();
                m_AsyncCallBackPool->Recycle(std::move(ownedWaiter));
            }
            if (owned) {
                owned->Reset();
                m_AsyncLoadResParamPool->Recycle(std::move(owned));
            }
            if (Now() - lastYieldTime > MAXLOADRESTIME) {
                co_await engine::NextFrame{};
                lastYieldTime = Now();
                haveYield = true;
            }
        }
        // Without a yield during the pass the loop has to suspend here, or empty queues would spin
        // within one frame. After a yield with budget left, the next pass starts straight away.
        if (!haveYield || Now() - lastYieldTime > MAXLOADRESTIME) {
            lastYieldTime = Now();
            co_await engine::NextFrame{};
        }
    }
}

}  // namespace stage
