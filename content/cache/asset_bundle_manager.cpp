/*
 * Finds the bundle of an asset by the CRC of its path and keeps opened bundles alive by counting
 * their users. LoadAssetBundleConfig has to fill the table before LoadResouceAssetBundle or
 * FindResourceItme can find anything. Loading an item adds a count to each dependency and to its
 * own bundle, and ReleaseAsset takes one from the same names. A bundle whose count reaches zero is
 * unloaded, and its emptied record goes back to the pool.
 */
#include "content/cache/asset_bundle_manager.h"

#include <fmt/format.h>

#include "content/cache/object_manager.h"
#include "engine/core/application.h"
#include "engine/core/debug.h"
#include "engine/io/digest.h"

namespace stage {

// The value is stored before the check, so a negative count is logged but still kept.
void ResouceItem::setRefCount(int value) {
    m_RefCount = value;
    if (value < 0) {
        engine::Object* obj = m_Obj.get();
        engine::Debug::LogError(fmt::format("refcount < 0{} ,{}", value, obj ? obj->name() : std::string("name is null")));
    }
}

AssetBundleManager::AssetBundleManager()
    : m_AssetBundleItemPool(ObjectManager::Instance().GetOrCreatClassPool<AssetBundleItem>(500)) {}

std::string AssetBundleManager::ABLoadPath() { return engine::Application::streamingAssetsPath() + "/"; }

bool AssetBundleManager::LoadAssetBundleConfig() {
    if (!readConfig) return true;
    for (auto& item : readConfig()) {
        if (!item) continue;
        // The key is copied out before `item` is moved into the map. A later entry with the same
        // CRC replaces and destroys the earlier one.
        const std::uint32_t crc = item->m_Crc;
        m_ResouceItemDic[crc] = std::move(item);
    }
    return true;
}

ResouceItem* AssetBundleManager::LoadResouceAssetBundle(std::uint32_t crc) {
    auto it = m_ResouceItemDic.find(crc);
    if (it == m_ResouceItemDic.end()) {
        engine::Debug::LogError(fmt::format("LoadResourceAssetBundle error: can not find crc {} in AssetBundleConfig", crc));
        return nullptr;
    }
    ResouceItem* item = it->second.get();
    // An item that already has its bundle returns at once and adds no counts.
    if (item->m_AssetBundle) return item;
    for (const std::string& dependency : item->m_DependAssetBundle) LoadAssetBundle(dependency);
    // This may be null when the bundle cannot be opened; the item is returned all the same, so
    // callers must check m_AssetBundle.
    item->m_AssetBundle = LoadAssetBundle(item->m_ABName);
    return item;
}

engine::AssetBundle* AssetBundleManager::LoadAssetBundle(const std::string& name) {
    const std::uint32_t crc = engine::Crc32(name);
    if (auto it = m_AssetBundleItemDic.find(crc); it != m_AssetBundleItemDic.end()) {
        ++it->second->RefCount;
        return it->second->assetBundle.get();
    }
    std::unique_ptr<engine::AssetBundle> bundle = openBundle ? openBundle(name) : nullptr;
    // A failed open stores no record, so the next request for this name tries again.
    if (!bundle) return nullptr;
    auto record = m_AssetBundleItemPool->Spawn(true);
    record->assetBundle = std::move(bundle);
    record->RefCount = 1;
    engine::AssetBundle* raw = record->assetBundle.get();
    m_AssetBundleItemDic[crc] = std::move(record);
    return raw;
}

void AssetBundleManager::ReleaseAsset(ResouceItem* item) {
    if (!item) return;
    for (const std::string& dependency : item->m_DependAssetBundle) UnLoadAssetBundle(dependency);
    UnLoadAssetBundle(item->m_ABName);
    // The item must not point at a bundle that is gone.
    if (!m_AssetBundleItemDic.count(engine::Crc32(item->m_ABName))) item->m_AssetBundle = nullptr;
}

void AssetBundleManager::UnLoadAssetBundle(const std::string& name) {
    auto it = m_AssetBundleItemDic.find(engine::Crc32(name));
    if (it == m_AssetBundleItemDic.end()) return;
    // With two users the count goes from 2 to 1 and the bundle stays open; the second release
    // reaches 0 and continues below.
    if (--it->second->RefCount > 0) return;
    // The record is moved out first because erase would destroy it. Reset then unloads the bundle,
    // so the pool receives only empty records.
    std::unique_ptr<AssetBundleItem> record = std::move(it->second);
    m_AssetBundleItemDic.erase(it);
    record->Reset();
    m_AssetBundleItemPool->Recycle(std::move(record));
}

ResouceItem* AssetBundleManager::FindResourceItme(std::uint32_t crc) const {
    auto it = m_ResouceItemDic.find(crc);
    return it == m_ResouceItemDic.end() ? nullptr : it->second.get();
}

int AssetBundleManager::bundleRefCount(const std::string& name) const {
    auto it = m_AssetBundleItemDic.find(engine::Crc32(name));
    return it == m_AssetBundleItemDic.end() ? 0 : it->second->RefCount;
}

}  // namespace stage
