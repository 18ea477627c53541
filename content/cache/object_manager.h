#pragma once
// ObjectManager: instances of cached templates, kept per path for reuse.
//
// It instantiates templates through ResourceManager (synchronously or by the
// prioritised loader), registers every instance it made under the
// instance's id, and takes released instances back into a per-path pool,
// replaying their offline data when it hands them out again. It also keeps
// the class pools of the content cache, one per element type.
//
// Ownership: the manager owns every record (ResouceObj) of a live or pooled
// instance and of a pending request; the instances themselves are scene
// objects. A plain lazy singleton; main thread only.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "content/cache/class_object_pool.h"
#include "content/cache/resource_types.h"
#include "core/singleton.h"
#include "engine/core/transform.h"

namespace stage {

class ObjectManager : public Singleton<ObjectManager> {
public:
    engine::Ref<engine::Transform> RecyclePoolTrs;
    engine::Ref<engine::Transform> SceneTrs;

    void Init(engine::Transform* recycleTrs, engine::Transform* sceneTrs);

    // The class pool of T, made with `maxcount` (0 or less: no limit) on first use.
    template <class T>
    std::shared_ptr<ClassObjectPool<T>> GetOrCreatClassPool(int maxcount) {
        return m_ClassPoolDic.GetOrCreate<T>(maxcount);
    }

    engine::GameObject* InstantiateObject(const std::string& path, bool setSceneObj = false, bool bClear = true);
    // The request id (0 for an empty path).
    std::int64_t InstantiateObjectAsync(const std::string& path, OnAsyncObjFinish dealFinish, LoadResPriority priority,
                                        bool setSceneObject = false, std::any param1 = {}, std::any param2 = {},
                                        std::any param3 = {}, bool bClear = true);
    void PreloadGameObject(const std::string& path, int count = 1, bool clear = false);
    // maxCacheCount: 0 never pools, N pools up to N per path, negative: no limit.
    void ReleaseObject(engine::GameObject* obj, int maxCacheCount = -1, bool destoryCache = false,
                       bool recycleParent = true);
    ResouceObj* GetObjectFromPool(std::uint32_t crc);
    void ClearPoolObject(std::uint32_t crc);
    void ClearCache();
    void CancleLoad(std::int64_t guid);
    bool IsingAsyncLoad(std::int64_t guid) const { return m_AsyncResObjs.count(guid) > 0; }
    OfflineData* FindOfflineData(engine::GameObject* obj) const;
    bool IsObjectManagerCreat(const engine::GameObject* obj) const;

    // Counts for tests and tools.
    int pooledCount(std::uint32_t crc) const;
    const ClassObjectPool<ResouceObj>* recordPool() const noexcept { return m_ResourceObjClassPool.get(); }

private:
    void OnLoadResouceObjFinish(const std::string& path, ResouceObj* resObj);
    std::unique_ptr<ResouceObj> TakeRecord();
    void RecycleRecord(std::unique_ptr<ResouceObj> record);
    ResouceObj* Register(std::unique_ptr<ResouceObj> record);
    std::unique_ptr<ResouceObj> Unregister(int instanceId);
    void MakeInstance(ResouceObj& record);

    std::map<std::uint32_t, std::vector<ResouceObj*>> m_ObjectPoolDic;
    std::map<int, std::unique_ptr<ResouceObj>> m_ResouceObjDic;
    std::shared_ptr<ClassObjectPool<ResouceObj>> m_ResourceObjClassPool;
    std::map<std::int64_t, std::unique_ptr<ResouceObj>> m_AsyncResObjs;
    ClassPoolTable m_ClassPoolDic;
};

}  // namespace stage
