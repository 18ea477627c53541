/*
 * Hands out scene objects from two kinds of pool and takes them back by deactivating them.
 * GameObjectPool scans a key's list for an inactive object and instantiates the given template
 * when it finds none. ObjectPoolManager passes a request to the ObjectPool_Pool for that folder
 * and bundle, which reuses a listed object or loads a new one asynchronously and delivers either
 * through the callback. There the choice rests on a counter compared with the list size, not on
 * the objects' active state.
 */
#include "content/game_object_pool.h"

#include <fmt/format.h>

#include "content/bundle_manager.h"
#include "content/content_settings.h"
#include "engine/core/debug.h"
#include "engine/core/routine.h"
#include "engine/core/transform.h"

namespace stage {

using engine::GameObject;
using engine::Quaternion;
using engine::Transform;
using engine::Vector3;

// --- GameObjectPool --------------------------------------------------------

GameObject* GameObjectPool::MadeNew(const std::string& key, GameObject* made) {
    // A failed instantiation is not listed, because a null entry would stop FindUsable's scan.
    if (!made) return nullptr;
    if (ContentSettings::isEditor()) BundleManager::ShaderRecover(made);
    Add(key, made);
    return made;
}

GameObject* GameObjectPool::CreateObject(const std::string& key, GameObject* go, Vector3 position, Quaternion rotation) {
    // On reuse the template go is ignored. The object is placed before it is activated, so it
    // never becomes active at its old position.
    if (GameObject* reuse = FindUsable(key)) {
        reuse->transform()->setPosition(position);
        reuse->transform()->setRotation(rotation);
        reuse->SetActive(true);
        return reuse;
    }
    return MadeNew(key, engine::Instantiate(go, position, rotation));
}

GameObject* GameObjectPool::CreateObject(const std::string& key, Transform* parent, GameObject* go, Vector3 position,
                                         Quaternion rotation) {
    if (GameObject* reuse = FindUsable(key)) {
        // The parent comes first because the local position and rotation set next are relative to
        // it.
        reuse->transform()->SetParent(parent);
        reuse->transform()->setLocalPosition(position);
        reuse->transform()->setLocalRotation(rotation);
        reuse->SetActive(true);
        return reuse;
    }
    return MadeNew(key, engine::Instantiate(go, position, rotation, parent));
}

GameObject* GameObjectPool::CreateObject(const std::string& key, Transform* parent, const std::string& resName,
                                         Vector3 position, Quaternion rotation) {
    GameObject* templ = loadResourceSync ? loadResourceSync(resName) : nullptr;
    // A missing template is an error only when nothing can be reused; with a free object, the
    // overload called below returns it without touching templ.
    if (!templ && !FindUsable(key)) {
        engine::Debug::LogError(fmt::format("GameObjectPool: no template at {}", resName));
        return nullptr;
    }
    return CreateObject(key, parent, templ, position, rotation);
}

// Returns the first inactive object in insertion order: for active, inactive, inactive it gives
// the second. The object is not reserved, so it stays available until the caller activates it.
GameObject* GameObjectPool::FindUsable(const std::string& key) const {
    auto it = cache_.find(key);
    if (it == cache_.end()) return nullptr;
    for (const auto& ref : it->second) {
        GameObject* go = ref.get();
        if (!go) return nullptr;  // a destroyed entry ends the scan
        if (!go->activeSelf()) return go;
    }
    return nullptr;
}

// The first Add for a key creates its list. Duplicates are not checked.
void GameObjectPool::Add(const std::string& key, GameObject* go) { cache_[key].emplace_back(go); }

// The object stays in its list, so the next CreateObject with its key may hand it out again.
void GameObjectPool::MyDestory(GameObject* go) {
    if (go) go->SetActive(false);
}

namespace {
// Holding a Ref rather than a raw pointer lets the routine notice that the object was destroyed
// during the delay and do nothing.
engine::Routine DeactivateLater(engine::Ref<GameObject> go, float delay) {
    co_await engine::WaitForSeconds{delay};
    if (GameObject* g = go.get()) g->SetActive(false);
}
}  // namespace

void GameObjectPool::MyDestory(GameObject* go, float delay) {
    StartCoroutine(DeactivateLater(engine::Ref<GameObject>(go), delay));
}

// An unknown key counts as all off, and destroyed entries are passed over.
bool GameObjectPool::ObjectAllOff(const std::string& key) const {
    auto it = cache_.find(key);
    if (it == cache_.end()) return true;
    for (const auto& ref : it->second)
        if (ref && ref->activeSelf()) return false;
    return true;
}

// Deactivates the key's objects but keeps them listed, which makes them available for reuse.
void GameObjectPool::ResetObj(const std::string& key) {
    auto it = cache_.find(key);
    if (it == cache_.end()) return;
    for (const auto& ref : it->second)
        if (ref && ref->activeSelf()) ref->SetActive(false);
}

// Drops only the references: the objects stay in the scene as they are, and the next CreateObject
// for the key instantiates again.
void GameObjectPool::Clear(const std::string& key) { cache_.erase(key); }
void GameObjectPool::ClearAll() { cache_.clear(); }

void GameObjectPool::MyDestroyAll() {
    for (auto& [key, list] : cache_)
        for (const auto& ref : list)
            if (ref && ref->activeSelf()) ref->SetActive(false);
    cache_.clear();
}

// --- ObjectPool_Pool -------------------------------------------------------

void ObjectPool_Pool::Instantiate(const std::string& folderName, const std::string& bundleName,
                                  LoadCallBackHandler loadCallBack, HandlerParamPtr HP, bool loadAssets, bool isScene) {
    // The count doubles as the index of the next object to hand out. With three listed and a count
    // of 1, the object at index 1 is returned and the count becomes 2; at 3 a new one is loaded.
    if (AlreadyUsedCount < static_cast<int>(m_PoolObjectsList.size())) {
        GameObject* go = m_PoolObjectsList[static_cast<std::size_t>(AlreadyUsedCount)].get();
        if (go) go->SetActive(true);
        // Reuse reports through a fresh record and leaves HP, loadAssets and isScene unused. The
        // callback runs before this method returns.
        auto record = std::make_shared<HandlerParam>();
        record->isSucess = true;
        record->assetName = bundleName;
        record->assetObj = go;
        record->fullAssetName = folderName + bundleName;
        if (loadCallBack) loadCallBack(record);
        ++AlreadyUsedCount;
        return;
    }
    CreatGameObject(folderName, bundleName, std::move(loadCallBack), std::move(HP), loadAssets, isScene);
}

void ObjectPool_Pool::CreatGameObject(const std::string& folderName, const std::string& bundleName,
                                      LoadCallBackHandler loadCallBack, HandlerParamPtr HP, bool loadAssets, bool isScene) {
    // The load may outlive this component, so the callback holds a Ref to it. The caller still
    // gets its result if the pool is gone; only the bookkeeping is skipped.
    engine::Ref<ObjectPool_Pool> self(this);
    BundleManager::Instance().LoadModelAsync(
        folderName, bundleName,
        [self, loadCallBack](const HandlerParamPtr& hp) {
            if (loadCallBack) loadCallBack(hp);
            ObjectPool_Pool* pool = self.get();
            if (!pool) return;
            pool->m_PoolObjectsList.emplace_back(dynamic_cast<GameObject*>(hp->assetObj.get()));
            // List and count grow together, since the new object has already been handed to the
            // caller.
            ++pool->AlreadyUsedCount;
        },
        std::move(HP), loadAssets, isScene);
}

// Parks the object under the pool with zero scale. Reuse in Instantiate only reactivates it, so
// the taker has to set parent, position and scale again.
void ObjectPool_Pool::Destroy(GameObject* obj) {
    if (!obj) return;
    Transform* t = obj->transform();
    t->setPosition(Vector3(0, 0, 0));
    t->setEulerAngles(Vector3(0, 0, 0));
    t->setRotation(Quaternion::identity());
    t->setLocalScale(Vector3(0, 0, 0));
    t->SetParent(transform());
    obj->SetActive(false);
    --AlreadyUsedCount;
}

void ObjectPool_Pool::ClearPool() {
    // Count and list are reset together; a count left above zero would skip the first objects of
    // the refilled list.
    AlreadyUsedCount = 0;
    for (const auto& ref : m_PoolObjectsList)
        if (GameObject* go = ref.get()) engine::Destroy(go);
    m_PoolObjectsList.clear();
}

// --- ObjectPoolManager -----------------------------------------------------

ObjectPoolManager* ObjectPoolManager::Instance() {
    // Also true once the manager has been destroyed, in which case a new one is made.
    if (!instance) {
        GameObject* go = GameObject::Create("ObjectPoolManager");
        instance = go->AddComponent<ObjectPoolManager>();
    }
    return instance.get();
}

void ObjectPoolManager::CheckHasObjectPool(const std::string& poolName) {
    // An entry whose pool component was destroyed does not count; a new pool replaces it below.
    if (auto it = m_AllPoolsDic.find(poolName); it != m_AllPoolsDic.end() && it->second) return;
    GameObject* go = GameObject::Create("Pool_" + poolName);
    go->transform()->SetParent(transform());
    m_AllPoolsDic[poolName] = go->AddComponent<ObjectPool_Pool>();
}

void ObjectPoolManager::Instantiate(const std::string& folderName, const std::string& bundleName,
                                    LoadCallBackHandler loadCallBack, HandlerParamPtr HP, bool loadAssets, bool isScene) {
    // Folder "ui/" and bundle "btn" give the key "ui/btn" and a scene object named "Pool_ui/btn".
    const std::string poolName = folderName + bundleName;
    // Has to come before the lookup below, where operator[] would insert an empty reference for an
    // unknown name.
    CheckHasObjectPool(poolName);
    m_AllPoolsDic[poolName]->Instantiate(folderName, bundleName, std::move(loadCallBack), std::move(HP), loadAssets,
                                         isScene);
}

}  // namespace stage
