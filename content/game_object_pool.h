#pragma once
// Scene-object pools: instantiated objects kept for reuse instead of being
// destroyed.
//
// GameObjectPool: a keyed pool (scene-component singleton). An object is free
// while it is inactive; the pool's destroy only deactivates. Lists grow by one
// object whenever no free object is found and are forgotten only by Clear,
// ClearAll and MyDestroyAll; the pool never destroys an object.
//
// ObjectPoolManager / ObjectPool_Pool: one bundle-backed pool per folder +
// bundle name that loads missing objects through the bundle facade.
//
// Main thread only.

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "content/handler_param.h"
#include "core/singleton.h"
#include "engine/core/game_object.h"

namespace stage {

class GameObjectPool : public MonoSingleton<GameObjectPool> {
    ENGINE_COMPONENT(GameObjectPool)

public:
    GameObjectPool() = default;
    GameObjectPool(const GameObjectPool& other) : MonoSingleton<GameObjectPool>(other) {}

    // The synchronous template load from the resource package by location;
    // set by the resource-package code. Null result (or no seam): no template.
    static inline std::function<engine::GameObject*(const std::string& location)> loadResourceSync;

    engine::GameObject* CreateObject(const std::string& key, engine::GameObject* go, engine::Vector3 position,
                                     engine::Quaternion rotation);
    engine::GameObject* CreateObject(const std::string& key, engine::Transform* parent, engine::GameObject* go,
                                     engine::Vector3 position, engine::Quaternion rotation);
    engine::GameObject* CreateObject(const std::string& key, engine::Transform* parent, const std::string& resName,
                                     engine::Vector3 position, engine::Quaternion rotation);
    engine::GameObject* FindUsable(const std::string& key) const;
    void Add(const std::string& key, engine::GameObject* go);
    void MyDestory(engine::GameObject* go);
    // Deactivates `go` after `delay` seconds of scaled time.
    void MyDestory(engine::GameObject* go, float delay);
    bool ObjectAllOff(const std::string& key) const;
    void ResetObj(const std::string& key);
    void Clear(const std::string& key);
    void ClearAll();
    void MyDestroyAll();

    const std::map<std::string, std::vector<engine::Ref<engine::GameObject>>>& cache() const noexcept { return cache_; }

private:
    engine::GameObject* MadeNew(const std::string& key, engine::GameObject* made);
    std::map<std::string, std::vector<engine::Ref<engine::GameObject>>> cache_;
};

class ObjectPool_Pool : public engine::MonoBehaviour {
    ENGINE_COMPONENT(ObjectPool_Pool)

public:
    ObjectPool_Pool() = default;
    ObjectPool_Pool(const ObjectPool_Pool& other) : engine::MonoBehaviour(other) {}

    void Instantiate(const std::string& folderName, const std::string& bundleName, LoadCallBackHandler loadCallBack,
                     HandlerParamPtr HP, bool loadAssets, bool isScene);
    void CreatGameObject(const std::string& folderName, const std::string& bundleName, LoadCallBackHandler loadCallBack,
                         HandlerParamPtr HP, bool loadAssets, bool isScene);
    void Destroy(engine::GameObject* obj);
    void ClearPool();

    int AlreadyUsedCount = 0;
    std::vector<engine::Ref<engine::GameObject>> m_PoolObjectsList;
};

class ObjectPoolManager : public engine::MonoBehaviour {
    ENGINE_COMPONENT(ObjectPoolManager)

public:
    ObjectPoolManager() = default;
    ObjectPoolManager(const ObjectPoolManager& other) : engine::MonoBehaviour(other) {}

    // Made on first use: a new scene object "ObjectPoolManager" carrying the manager.
    static ObjectPoolManager* Instance();
    static void ResetInstance() { instance.reset(); }

    void CheckHasObjectPool(const std::string& poolName);
    void Instantiate(const std::string& folderName, const std::string& bundleName, LoadCallBackHandler loadCallBack,
                     HandlerParamPtr HP, bool loadAssets, bool isScene);
    void ResetGameObject() {}
    void Destroy() {}

    std::map<std::string, engine::Ref<ObjectPool_Pool>> m_AllPoolsDic;

private:
    static inline engine::Ref<ObjectPoolManager> instance;
};

}  // namespace stage
