/*
 * Loads go through one check first: _CheckResourcePackageAndReturn resolves the package and tests
 * the location, and a null answer ends the load before a handle is made. Synchronous loads put
 * their handle in kept_, asynchronous ones park theirs in pending_ until the completion has
 * answered the caller. InstallResourcePackageSeams connects the object pool to the synchronous
 * path.
 */
#include "content/package/yoo_asset_manager.h"

#include <algorithm>

#include "content/game_object_pool.h"
#include "engine/core/debug.h"
#include "engine/core/game_object.h"

namespace stage {

engine::ResourcePackage* YooAssetManager::_CheckResourcePackageAndReturn(const std::string& location,
                                                                        const std::string& packageName) {
    // Used for the log texts only, so an empty name is reported as the package really searched.
    const std::string finalName = _GetFinalPackageName(packageName);
    engine::ResourcePackage* package = _GetResourcePackage(packageName);
    if (!package) {
        engine::Debug::LogError("资源包不存在，finalPackageName：" + finalName);
        return nullptr;
    }
    // Needs the package pointer, hence the order: existence first, location second.
    if (!package->CheckLocationValid(location)) {
        engine::Debug::LogError("资源包中的资源不存在，资源包名称：" + finalName + "，location:" + location);
        return nullptr;
    }
    return package;
}

void YooAssetManager::LogLoadFailed(const std::string& packageName, const std::string& location) const {
    engine::Debug::LogError("资源加载失败，packageName:" + _GetFinalPackageName(packageName) + ", location：" + location);
}

engine::Object* YooAssetManager::LoadObjectSync(const std::string& location, const std::string& packageName) {
    engine::ResourcePackage* package = _CheckResourcePackageAndReturn(location, packageName);
    if (!package) return nullptr;
    auto handle = package->LoadAssetSync(location);
    if (!handle->isValid()) {
        LogLoadFailed(packageName, location);
        return nullptr;
    }
    // Nothing in this file removes entries, and loading the same location twice adds two.
    kept_.push_back(handle);
    return handle->assetObject();
}

void YooAssetManager::LoadObjectAsync(const std::string& location,
                                      std::function<void(const std::string&, engine::Object*)> callback,
                                      const std::string& packageName) {
    engine::ResourcePackage* package = _CheckResourcePackageAndReturn(location, packageName);
    if (!package) {
        if (callback) callback(location, nullptr);
        return;
    }
    auto handle = package->LoadAssetAsync(location);
    // Stored before the completion is registered, so that even an immediate completion finds its
    // entry to erase.
    pending_.push_back(handle);
    engine::AssetHandle* raw = handle.get();
    // The raw pointer serves only as a key into pending_; capturing the shared handle in its own
    // callback would form a cycle that keeps it alive.
    handle->AddCompleted([this, raw, location, packageName, callback = std::move(callback)](engine::AssetHandle& h) {
        engine::Object* asset = h.isValid() ? h.assetObject() : nullptr;
        if (!asset) LogLoadFailed(packageName, location);
        if (callback) callback(location, asset);
        // Released after the callback, so the asset is still held while the receiver looks at it.
        h.Release();
        std::erase_if(pending_, [raw](const auto& p) { return p.get() == raw; });
    });
}

void YooAssetManager::LoadAtlasSpriteAsync(const std::string& atlasLocation, const std::string& spriteName,
                                           std::function<void(const std::string&, engine::Object*)> loadCallback,
                                           const std::string& packageName) {
    engine::ResourcePackage* package = _CheckResourcePackageAndReturn(atlasLocation, packageName);
    if (!package) {
        // The callback is given the sprite's name, not the atlas location, on success and failure
        // alike.
        if (loadCallback) loadCallback(spriteName, nullptr);
        return;
    }
    auto handle = package->LoadSubAssetsAsync(atlasLocation);
    pending_.push_back(handle);
    engine::AssetHandle* raw = handle.get();
    handle->AddCompleted([this, raw, atlasLocation, spriteName, packageName,
                          loadCallback = std::move(loadCallback)](engine::AssetHandle& h) {
        engine::Object* sprite = nullptr;
        // The first asset with both the right name and the sprite type wins. The type test matters
        // because another asset of the atlas can share the name. With isSprite empty nothing
        // matches and the callback gets null.
        for (engine::Object* o : h.subAssets())
            if (o->name() == spriteName && isSprite && isSprite(o)) {
                sprite = o;
                break;
            }
        if (!sprite) LogLoadFailed(packageName, atlasLocation);
        if (loadCallback) loadCallback(spriteName, sprite);
        h.Release();
        std::erase_if(pending_, [raw](const auto& p) { return p.get() == raw; });
    });
}

std::optional<std::vector<std::uint8_t>> YooAssetManager::LoadResouceSync(const std::string& location,
                                                                        const std::string& packageName) {
    engine::ResourcePackage* package = _CheckResourcePackageAndReturn(location, packageName);
    if (!package) return std::nullopt;
    auto bytes = package->LoadRawFileSync(location);
    // Tests for a missing result, not for zero length: an empty file is returned as an empty
    // vector without a log entry. No handle is kept, as the caller owns the bytes.
    if (!bytes) LogLoadFailed(packageName, location);
    return bytes;
}

void InstallResourcePackageSeams() {
    GameObjectPool::loadResourceSync = [](const std::string& location) {
        // The explicit GameObject argument selects the typed overload; without it the call would
        // be the raw-byte one. The singleton is fetched at load time, so installing does not
        // create it.
        return YooAssetManager::Instance().LoadResouceSync<engine::GameObject>(location);
    };
}

}  // namespace stage
