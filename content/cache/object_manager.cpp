/*
 * Creates game objects from loaded resources and keeps released ones idle for reuse under the CRC
 * of their path. Each instance has a ResouceObj record that is owned by m_AsyncResObjs while an
 * asynchronous load runs and by m_ResouceObjDic, keyed by instance id, once the object exists.
 * m_ObjectPoolDic holds plain pointers to records that m_ResouceObjDic still owns, so a record
 * must leave the idle list before it is recycled. Both instantiate calls try the idle list first
 * and only then ask ResourceManager; ReleaseObject decides whether an object becomes idle or is
 * given up.
 */
#include "content/cache/object_manager.h"

#include "content/cache/offline_data.h"
#include "content/cache/resource_manager.h"
#include "engine/core/debug.h"
#include "engine/core/game_object.h"
#include "engine/io/digest.h"

namespace stage {

namespace {
constexpr int kRecordPoolSize = 1000;
}

void ObjectManager::Init(engine::Transform* recycleTrs, engine::Transform* sceneTrs) {
    m_ResourceObjClassPool = GetOrCreatClassPool<ResouceObj>(kRecordPoolSize);
    RecyclePoolTrs = recycleTrs;
    SceneTrs = sceneTrs;
}

std::unique_ptr<ResouceObj> ObjectManager::TakeRecord() {
    // Records can be requested before Init has run, so the pool is fetched on first need.
    if (!m_ResourceObjClassPool) m_ResourceObjClassPool = GetOrCreatClassPool<ResouceObj>(kRecordPoolSize);
    return m_ResourceObjClassPool->Spawn(true);
}

void ObjectManager::RecycleRecord(std::unique_ptr<ResouceObj> record) {
    if (!record) return;
    // Spawn hands out idle records as they are, so old state has to be cleared before the record
    // enters the pool.
    record->Reset();
    m_ResourceObjClassPool->Recycle(std::move(record));
}

// m_CloneObj must be set, since its instance id is the key. The returned pointer stays valid until
// the record is unregistered or erased.
ResouceObj* ObjectManager::Register(std::unique_ptr<ResouceObj> record) {
    ResouceObj* raw = record.get();
    m_ResouceObjDic[raw->m_CloneObj->GetInstanceID()] = std::move(record);
    return raw;
}

std::unique_ptr<ResouceObj> ObjectManager::Unregister(int instanceId) {
    auto it = m_ResouceObjDic.find(instanceId);
    if (it == m_ResouceObjDic.end()) return nullptr;
    std::unique_ptr<ResouceObj> record = std::move(it->second);
    m_ResouceObjDic.erase(it);
    return record;
}

// Leaves m_CloneObj unset when there is no resource item or its object is not a GameObject;
// callers test that field to detect failure.
void ObjectManager::MakeInstance(ResouceObj& record) {
    auto* templ = record.m_ResItem ? dynamic_cast<engine::GameObject*>(record.m_ResItem->m_Obj.get()) : nullptr;
    if (!templ) return;
    engine::GameObject* instance = engine::Instantiate(templ);
    record.m_CloneObj = instance;
    record.m_OfflineData = instance->GetComponent<OfflineData>();
}

engine::GameObject* ObjectManager::InstantiateObject(const std::string& path, bool setSceneObj, bool bClear) {
    const std::uint32_t crc = engine::Crc32(path);
    if (ResouceObj* pooled = GetObjectFromPool(crc)) {
        if (setSceneObj && pooled->m_CloneObj) pooled->m_CloneObj->transform()->SetParent(SceneTrs.get(), false);
        return pooled->m_CloneObj.get();
    }
    auto record = TakeRecord();
    record->m_Crc = crc;
    record->m_bClear = bClear;
    // The load has to come before MakeInstance, which reads the record's m_ResItem.
    ResourceManager::Instance().LoadResource(path, record.get());
    MakeInstance(*record);
    if (!record->m_CloneObj) {
        RecycleRecord(std::move(record));
        return nullptr;
    }
    if (setSceneObj) record->m_CloneObj->transform()->SetParent(SceneTrs.get(), false);
    return Register(std::move(record))->m_CloneObj.get();
}

std::int64_t ObjectManager::InstantiateObjectAsync(const std::string& path, OnAsyncObjFinish dealFinish,
                                                   LoadResPriority priority, bool setSceneObject, std::any param1,
                                                   std::any param2, std::any param3, bool bClear) {
    if (path.empty()) return 0;
    const std::uint32_t crc = engine::Crc32(path);
    if (ResouceObj* pooled = GetObjectFromPool(crc)) {
        if (setSceneObject && pooled->m_CloneObj) pooled->m_CloneObj->transform()->SetParent(SceneTrs.get(), false);
        // On a pool hit the callback runs before this function returns, so the caller does not
        // have the id yet.
        if (dealFinish) dealFinish(path, pooled->m_CloneObj.get(), param1, param2, param3);
        return pooled->m_Guid;
    }
    const std::int64_t guid = ResourceManager::Instance().CreatGuid();
    auto record = TakeRecord();
    record->m_Crc = crc;
    record->m_SetSceneParent = setSceneObject;
    record->m_bClear = bClear;
    record->m_DealFinish = std::move(dealFinish);
    record->m_Param1 = std::move(param1);
    record->m_Param2 = std::move(param2);
    record->m_Param3 = std::move(param3);
    record->m_Guid = guid;
    ResouceObj* raw = record.get();
    // The record is stored before the load starts, so OnLoadResouceObjFinish can find it by guid
    // however early it is called.
    m_AsyncResObjs[guid] = std::move(record);
    // The lambda ignores the three values it is passed, because the caller's own parameters travel
    // in the record.
    ResourceManager::Instance().AsyncLoadResource(
        path, raw,
        [this](const std::string& p, ResouceObj* r, const std::any&, const std::any&, const std::any&) {
            OnLoadResouceObjFinish(p, r);
        },
        priority);
    return guid;
}

void ObjectManager::OnLoadResouceObjFinish(const std::string& path, ResouceObj* resObj) {
    if (!resObj) return;
    auto it = m_AsyncResObjs.find(resObj->m_Guid);
    // A load whose guid is no longer in the table is ignored, so one record cannot finish twice.
    if (it == m_AsyncResObjs.end()) return;
    std::unique_ptr<ResouceObj> record = std::move(it->second);
    m_AsyncResObjs.erase(it);
    MakeInstance(*record);
    // The callback and its parameters are copied out because the record is either reset by
    // RecycleRecord or handed over to Register below.
    OnAsyncObjFinish callback = record->m_DealFinish;
    const std::any p1 = record->m_Param1, p2 = record->m_Param2, p3 = record->m_Param3;
    engine::GameObject* instance = record->m_CloneObj.get();
    if (!instance) {
        RecycleRecord(std::move(record));
    } else {
        if (record->m_SetSceneParent) instance->transform()->SetParent(SceneTrs.get(), false);
        Register(std::move(record));
    }
    // Called last, once the tables are up to date, so the callback can already release the new
    // object. It receives null when no instance could be made.
    if (callback) callback(path, instance, p1, p2, p3);
}

ResouceObj* ObjectManager::GetObjectFromPool(std::uint32_t crc) {
    auto it = m_ObjectPoolDic.find(crc);
    if (it == m_ObjectPoolDic.end() || it->second.empty()) return nullptr;
    // The object that has been idle longest is taken first. An emptied list may stay in the map,
    // which is why the test above also checks empty().
    ResouceObj* record = it->second.front();
    it->second.erase(it->second.begin());
    // Takes back the reference that ReleaseObject gave up when the object became idle.
    ResourceManager::Instance().IncreaseResouceRef(crc);
    if (OfflineData* offline = record->m_OfflineData.get()) offline->ResetProp();
    record->m_Already = false;
    return record;
}

// Gives an object back. With maxCacheCount 0 it is never kept, a negative value sets no limit, and
// a positive value caps the idle list: with 2, an object is kept while one is idle but given up
// when two already are.
void ObjectManager::ReleaseObject(engine::GameObject* obj, int maxCacheCount, bool destoryCache, bool recycleParent) {
    if (!obj) return;
    auto it = m_ResouceObjDic.find(obj->GetInstanceID());
    if (it == m_ResouceObjDic.end()) {
        engine::Debug::Log(obj->name() + "对象不是ObjectManager创建的！");
        return;
    }
    ResouceObj* record = it->second.get();
    if (!record) {
        engine::Debug::LogError("缓存的ResouceObj为空！");
        return;
    }
    // Without this check a second release would put the same record in the idle list twice, and
    // two callers could then receive one object.
    if (record->m_Already) {
        engine::Debug::LogError("该对象已经放回对象池了，检测自己是否情况引用!");
        return;
    }
    // The lookup creates an empty list for a new CRC; the branch below removes it again if nothing
    // is stored. `pool` is invalid after that erase and must not be used there.
    auto& pool = m_ObjectPoolDic[record->m_Crc];
    if (maxCacheCount == 0 || (maxCacheCount > 0 && static_cast<int>(pool.size()) >= maxCacheCount)) {
        if (pool.empty()) m_ObjectPoolDic.erase(record->m_Crc);
        std::unique_ptr<ResouceObj> owned = Unregister(obj->GetInstanceID());
        // The resource is released while the record still holds its data, which RecycleRecord then
        // resets.
        ResourceManager::Instance().ReleaseResouce(owned.get(), destoryCache);
        RecycleRecord(std::move(owned));
        return;
    }
    // An object moved under the recycle parent keeps its own active flag; otherwise it stays where
    // it is and is deactivated.
    if (recycleParent) {
        obj->transform()->SetParent(RecyclePoolTrs.get());
    } else {
        obj->SetActive(false);
    }
    pool.push_back(record);
    record->m_Already = true;
    // An idle object holds no reference to its resource; GetObjectFromPool adds it again on reuse.
    ResourceManager::Instance().DecreaseResoucerRef(record);
}

void ObjectManager::PreloadGameObject(const std::string& path, int count, bool clear) {
    // The objects are all taken before the first is released. Releasing inside the loop would let
    // the next pass pick the same object from the idle list, so a count of 3 could end with a
    // single object.
    std::vector<engine::GameObject*> made;
    for (int i = 0; i < count; ++i)
        if (engine::GameObject* go = InstantiateObject(path, false, clear)) made.push_back(go);
    for (engine::GameObject* go : made) ReleaseObject(go);
}

void ObjectManager::ClearPoolObject(std::uint32_t crc) {
    auto it = m_ObjectPoolDic.find(crc);
    if (it == m_ObjectPoolDic.end()) return;
    auto& pool = it->second;
    // Walking backwards keeps the indexes still to be visited valid after an erase, and the `i-- >
    // 0` form ends properly for an unsigned index and an empty list.
    for (std::size_t i = pool.size(); i-- > 0;) {
        ResouceObj* record = pool[i];
        // Records made with bClear false survive the clearing and stay idle.
        if (!record->m_bClear) continue;
        pool.erase(pool.begin() + static_cast<std::ptrdiff_t>(i));
        engine::GameObject* instance = record->m_CloneObj.get();
        std::unique_ptr<ResouceObj> owned;
        // The owner is found by record address, which works even when m_CloneObj no longer yields
        // an instance to ask for its id.
        for (auto entry = m_ResouceObjDic.begin(); entry != m_ResouceObjDic.end(); ++entry)
            if (entry->second.get() == record) {
                owned = std::move(entry->second);
                m_ResouceObjDic.erase(entry);
                break;
            }
        if (instance) engine::Destroy(instance);
        RecycleRecord(std::move(owned));
    }
    if (pool.empty()) m_ObjectPoolDic.erase(it);
}

void ObjectManager::ClearCache() {
    // The keys are copied first because ClearPoolObject may erase map entries, which would break a
    // direct loop over the map.
    std::vector<std::uint32_t> keys;
    for (auto& [crc, pool] : m_ObjectPoolDic) keys.push_back(crc);
    for (std::uint32_t crc : keys) ClearPoolObject(crc);
}

void ObjectManager::CancleLoad(std::int64_t guid) {
    auto it = m_AsyncResObjs.find(guid);
    if (it == m_AsyncResObjs.end()) return;
    // If the resource manager refuses to cancel, the record stays in the table so the load can
    // still finish and call back. After a successful cancel the callback is dropped with the
    // record.
    if (!ResourceManager::Instance().CancleLoad(it->second.get())) return;
    std::unique_ptr<ResouceObj> record = std::move(it->second);
    m_AsyncResObjs.erase(it);
    RecycleRecord(std::move(record));
}

OfflineData* ObjectManager::FindOfflineData(engine::GameObject* obj) const {
    if (!obj) return nullptr;
    auto it = m_ResouceObjDic.find(obj->GetInstanceID());
    // Null covers both an object that is not registered here and one without an OfflineData
    // component.
    return it == m_ResouceObjDic.end() || !it->second ? nullptr : it->second->m_OfflineData.get();
}

bool ObjectManager::IsObjectManagerCreat(const engine::GameObject* obj) const {
    return obj && m_ResouceObjDic.count(obj->GetInstanceID()) > 0;
}

int ObjectManager::pooledCount(std::uint32_t crc) const {
    auto it = m_ObjectPoolDic.find(crc);
    return it == m_ObjectPoolDic.end() ? 0 : static_cast<int>(it->second.size());
}

}  // namespace stage
