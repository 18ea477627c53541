#pragma once
// The records of the content cache: a cached asset (ResouceItem), an
// instance made from one (ResouceObj), a pending asynchronous load
// (AsyncLoadResParam) and one waiter of it (AsyncCallBack). Items are keyed
// by the CRC-32 of the asset path's UTF-8 bytes. Main thread only.

#include <any>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/core/game_object.h"
#include "engine/core/object.h"

namespace engine {
class AssetBundle;
}

namespace stage {

class OfflineData;
struct ResouceObj;

enum class LoadResPriority { RES_HIGHT = 0, RES_MIDDLE = 1, RES_SLOW = 2, RES_NUM = 3 };

// An asset load has finished: path, asset (null on failure), the caller's three values.
using OnAsyncObjFinish = std::function<void(const std::string& path, engine::Object* obj, const std::any& param1,
                                            const std::any& param2, const std::any& param3)>;
// The same for an instance record.
using OnAsyncFinsih = std::function<void(const std::string& path, ResouceObj* resObj, const std::any& param1,
                                         const std::any& param2, const std::any& param3)>;

// One asset of the path-to-bundle table, cached once loaded.
struct ResouceItem {
    std::uint32_t m_Crc = 0;
    std::string m_AssetName;
    std::string m_ABName;
    std::vector<std::string> m_DependAssetBundle;
    engine::AssetBundle* m_AssetBundle = nullptr;  // open while its bundle record lives
    engine::Ref<engine::Object> m_Obj;
    int m_Guid = 0;
    float m_LastUseTime = 0.f;  // seconds since start-up
    bool m_Clear = true;

    int RefCount() const noexcept { return m_RefCount; }
    // Below 0 is stored and logged as an error.
    void setRefCount(int value);

private:
    int m_RefCount = 0;
};

struct ResouceObj {
    std::uint32_t m_Crc = 0;
    ResouceItem* m_ResItem = nullptr;
    engine::Ref<engine::GameObject> m_CloneObj;
    bool m_bClear = true;
    std::int64_t m_Guid = 0;
    bool m_Already = false;
    bool m_SetSceneParent = false;
    OnAsyncObjFinish m_DealFinish;
    std::any m_Param1, m_Param2, m_Param3;
    engine::Ref<OfflineData> m_OfflineData;

    void Reset() {
        m_Crc = 0;
        m_Guid = 0;
        m_ResItem = nullptr;
        m_CloneObj.reset();
        m_Param1.reset();
        m_Param2.reset();
        m_Param3.reset();
        m_OfflineData.reset();
        m_DealFinish = nullptr;
        m_Already = false;
        m_SetSceneParent = false;
        m_bClear = true;
    }
};

struct AsyncCallBack {
    OnAsyncFinsih m_DealFinish;
    ResouceObj* m_ResObj = nullptr;
    OnAsyncObjFinish m_DealObjFinish;
    std::any m_Param1, m_Param2, m_Param3;

    void Reset() {
        m_DealFinish = nullptr;
        m_ResObj = nullptr;
        m_DealObjFinish = nullptr;
        m_Param1.reset();
        m_Param2.reset();
        m_Param3.reset();
    }
};

struct AsyncLoadResParam {
    std::vector<AsyncCallBack*> m_CallBackList;  // owned by the loader while pending
    std::uint32_t m_Crc = 0;
    std::string m_Path;
    bool m_Sprite = false;
    LoadResPriority m_Priority = LoadResPriority::RES_SLOW;

    void Reset() {
        m_CallBackList.clear();
        m_Crc = 0;
        m_Path.clear();
        m_Sprite = false;
        m_Priority = LoadResPriority::RES_SLOW;
    }
};

}  // namespace stage
