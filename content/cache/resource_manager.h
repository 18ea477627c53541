#pragma once
// ResourceManager: the asset cache keyed by the CRC-32 of the asset path.
//
// Loaded assets are kept with reference counts; an item whose count falls to
// 0 goes to the head of the unreferenced list (least recently used at the
// tail), and once that list holds MAXCACHECOUNT items the next caching
// destroys its oldest half. Assets are found through AssetBundleManager's
// path-to-bundle table. Asynchronous loads queue by priority and are served
// by a loader routine that Init starts on a scene component; it yields a
// frame whenever it has worked for MAXLOADRESTIME ticks of 100 ns (20 ms).
// Without Init queued requests are never served.
//
// An item that gains a reference leaves the unreferenced list, so WashOut
// only ever sees unreferenced items and always ends.
//
// A plain lazy singleton; main thread only.

#include <any>
#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "content/cache/double_linked_list.h"
#include "content/cache/resource_types.h"
#include "core/singleton.h"
#include "engine/core/mono_behaviour.h"
#include "engine/core/routine.h"

namespace stage {

class ResourceManager : public Singleton<ResourceManager> {
public:
    static constexpr std::int64_t MAXLOADRESTIME = 200000;  // ticks of 100 ns
    static constexpr int MAXCACHECOUNT = 500;

    // The loader's clock in ticks of 100 ns; the steady clock unless a test
    // sets its own.
    static inline std::function<std::int64_t()> ticksNow;

    std::int64_t m_Guid = 0;
    bool m_LoadFormAssetBundle = true;
    std::map<std::uint32_t, ResouceItem*> AssetDic;

    ResourceManager();
    ~ResourceManager();

    // Starts the loader routine on `mono`.
    void Init(engine::MonoBehaviour* mono);

    template <class T>
    T* LoadResource(const std::string& path) {
        return dynamic_cast<T*>(LoadResourceObject(path, false));
    }
    ResouceObj* LoadResource(const std::string& path, ResouceObj* resObj);
    void PreloadRes(const std::string& path);
    void CacheResource(const std::string& path, ResouceItem* item, std::uint32_t crc, engine::Object* obj,
                       int addrefcount = 1);
    void WashOut();
    ResouceItem* GetCacheResouceItem(std::uint32_t crc, int addrefcount = 1);
    int IncreaseResouceRef(std::uint32_t crc, int count = 1);
    int IncreaseResouceRef(const ResouceObj* resObj, int count = 1);
    int DecreaseResoucerRef(std::uint32_t crc, int count = 1);
    int DecreaseResoucerRef(const ResouceObj* resObj, int count = 1);
    bool ReleaseResouce(const engine::Object* obj, bool destoryObj = false);
    bool ReleaseResouce(const std::string& path, bool destoryObj = false);
    bool ReleaseResouce(ResouceObj* resObj, bool destoryObj = false);
    void DestoryResouceItme(ResouceItem* item, bool destroyCache = false);
    void ClearCache();

    void AsyncLoadResource(const std::string& path, OnAsyncObjFinish dealFinish, LoadResPriority priority,
                           bool isSprite = false, std::any param1 = {}, std::any param2 = {}, std::any param3 = {},
                           std::uint32_t crc = 0);
    void AsyncLoadResource(const std::string& path, ResouceObj* resObj, OnAsyncFinsih dealfinish,
                           LoadResPriority priority);
    bool CancleLoad(ResouceObj* resObj);
    std::int64_t CreatGuid() { return m_Guid++; }

    // For tests and tools.
    const CMapList<ResouceItem*>& unreferenced() const noexcept { return m_NoRefrenceAssetMapList; }
    int pendingCount() const noexcept { return static_cast<int>(m_LoadingAssetDic.size()); }

private:
    engine::Object* LoadResourceObject(const std::string& path, bool sprite);
    engine::Object* LoadFromItem(ResouceItem* item, bool sprite);
    AsyncLoadResParam* PendingFor(const std::string& path, std::uint32_t crc, bool isSprite, LoadResPriority priority);
    AsyncCallBack* AddWaiter(AsyncLoadResParam& param);
    engine::Routine AsyncLoadCor();
    static std::int64_t Now();

    CMapList<ResouceItem*> m_NoRefrenceAssetMapList;
    std::shared_ptr<ClassObjectPool<AsyncLoadResParam>> m_AsyncLoadResParamPool;
    std::shared_ptr<ClassObjectPool<AsyncCallBack>> m_AsyncCallBackPool;
    engine::Ref<engine::MonoBehaviour> m_Startmono;
    std::array<std::vector<AsyncLoadResParam*>, 3> m_LoadingAssetList;
    std::map<std::uint32_t, std::unique_ptr<AsyncLoadResParam>> m_LoadingAssetDic;
    std::map<AsyncCallBack*, std::unique_ptr<AsyncCallBack>> waiters_;  // owners of the queued waiters
    engine::RoutineHandle loader_;
};

}  // namespace stage
