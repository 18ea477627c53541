#pragma once
// YooAssetManager: loads assets of a resource package by location for the UI
// manager and the scene-object pools. An empty package name means
// "DefaultPackage". Every load first checks that the package exists and
// holds the location; failures are logged at error level and answer none
// (the asynchronous forms through their callback).
//
// Synchronous typed loads keep their handle (the asset stays loaded);
// asynchronous ones release it after the callback. A plain lazy singleton;
// main thread only.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/singleton.h"
#include "engine/assets/asset_types.h"
#include "engine/package/resource_package.h"

namespace stage {

class YooAssetManager : public Singleton<YooAssetManager> {
public:
    std::string defaultPackageName = "DefaultPackage";

    // Tells a sprite among an atlas's assets; the bundle layer's sprite data
    // unless a later layer installs its own sprite type.
    static inline std::function<bool(engine::Object*)> isSprite = [](engine::Object* o) {
        return dynamic_cast<engine::SpriteData*>(o) != nullptr;
    };

    template <class T>
    T* LoadResouceSync(const std::string& location, const std::string& packageName = "") {
        return dynamic_cast<T*>(LoadObjectSync(location, packageName));
    }
    template <class T>
    void LoadResouceAsync(const std::string& location, std::function<void(const std::string&, T*)> loadCallback,
                          const std::string& packageName = "") {
        LoadObjectAsync(location,
                        [loadCallback = std::move(loadCallback)](const std::string& l, engine::Object* o) {
                            if (loadCallback) loadCallback(l, dynamic_cast<T*>(o));
                        },
                        packageName);
    }
    void LoadAtlasSpriteAsync(const std::string& atlasLocation, const std::string& spriteName,
                              std::function<void(const std::string&, engine::Object*)> loadCallback,
                              const std::string& packageName = "");
    // The bytes of a raw file; nullopt on any failure.
    std::optional<std::vector<std::uint8_t>> LoadResouceSync(const std::string& location,
                                                             const std::string& packageName = "");

    std::string _GetFinalPackageName(const std::string& packageName) const {
        return packageName.empty() ? defaultPackageName : packageName;
    }
    engine::ResourcePackage* _GetResourcePackage(const std::string& packageName) const {
        return engine::ResourcePackages::GetPackage(_GetFinalPackageName(packageName));
    }
    // The package when it exists and holds the location; null (logged) otherwise.
    engine::ResourcePackage* _CheckResourcePackageAndReturn(const std::string& location, const std::string& packageName);

    std::size_t keptHandleCount() const noexcept { return kept_.size(); }

private:
    engine::Object* LoadObjectSync(const std::string& location, const std::string& packageName);
    void LoadObjectAsync(const std::string& location, std::function<void(const std::string&, engine::Object*)> callback,
                         const std::string& packageName);
    void LogLoadFailed(const std::string& packageName, const std::string& location) const;

    std::vector<std::shared_ptr<engine::AssetHandle>> kept_;     // sync typed loads
    std::vector<std::shared_ptr<engine::AssetHandle>> pending_;  // async loads until answered
};

// Fills the seams other layers load package assets through (the scene-object
// pool's synchronous template load).
void InstallResourcePackageSeams();

}  // namespace stage
