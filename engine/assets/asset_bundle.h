#pragma once
// AssetBundle: one ".data" bundle file opened for reading its assets.
//
// Container: a zip archive with the entry "index.json" (format version,
// bundle name, main asset name, and per asset its name, type name and payload
// entry) and one payload entry per asset under "assets/". See docs/bundles.md.
//
// Ownership: the opener holds the bundle by unique_ptr. Assets are read on
// first request and cached by name; the bundle keeps them alive. `Unload(true)`
// destroys every asset read from it (templates included: their Refs read
// null); `Unload(false)` only closes the bundle and leaves the assets alive
// (kept by `AssetBundle::KeptAssets` until `UnloadUnusedAssets`). Destroying an
// open bundle is `Unload(false)`.
//
// Opening synchronously blocks the caller; `LoadFromFileAsync` reads and opens
// the file at the start of the next frame (a task posted to the player) and
// completes there, on the main thread. Main thread only.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/assets/asset_types.h"
#include "engine/core/async_operation.h"
#include "engine/core/game_object.h"

namespace engine {

class ZipArchive;
class AssetBundleCreateRequest;
class AssetBundleRequest;

class AssetBundle {
public:
    static constexpr int kFormatVersion = 1;
    static constexpr const char* kIndexEntry = "index.json";

    ~AssetBundle();
    AssetBundle(const AssetBundle&) = delete;
    AssetBundle& operator=(const AssetBundle&) = delete;

    // Null (with `error` set and an error logged) when the file is missing,
    // is no zip archive or has no readable index of a known format version.
    static std::unique_ptr<AssetBundle> LoadFromFile(const std::string& path, std::string* error = nullptr);
    static std::unique_ptr<AssetBundle> LoadFromMemory(std::vector<std::uint8_t> bytes, std::string* error = nullptr);
    static std::shared_ptr<AssetBundleCreateRequest> LoadFromFileAsync(const std::string& path);
    static std::shared_ptr<AssetBundleCreateRequest> LoadFromMemoryAsync(std::vector<std::uint8_t> bytes);

    // The bundle path the builder gave it (lower case, with ".data"), and
    // the name of its main asset ("" when it names none).
    const std::string& name() const noexcept { return name_; }
    const std::string& mainAssetName() const noexcept { return mainAsset_; }
    bool unloaded() const noexcept { return unloaded_; }

    // Every asset name, in index order.
    std::vector<std::string> GetAllAssetNames() const;
    bool Contains(const std::string& assetName) const;
    // The type name the index gives the asset ("" when there is no such asset).
    std::string AssetTypeOf(const std::string& assetName) const;

    // The named asset, read on first request; null when it is missing or
    // cannot be read (logged). Templates come back as GameObject.
    Object* LoadAsset(const std::string& assetName);
    template <class T>
    T* LoadAsset(const std::string& assetName) {
        return dynamic_cast<T*>(LoadAsset(assetName));
    }
    // The shared handle of a non-template asset (null for templates).
    std::shared_ptr<Object> LoadSharedAsset(const std::string& assetName);
    Object* mainAsset() { return mainAsset_.empty() ? nullptr : LoadAsset(mainAsset_); }
    // Reads the named asset at the start of the next frame (a task posted to
    // the player, as `LoadFromFileAsync` opens), on the main thread. The
    // request then holds the asset, or null when it is missing, unreadable or
    // the bundle was unloaded meanwhile.
    std::shared_ptr<AssetBundleRequest> LoadAssetAsync(const std::string& assetName);
    // Every asset, in index order (those that cannot be read are left out).
    std::vector<Object*> LoadAllAssets();
    template <class T>
    std::vector<T*> LoadAllAssets() {
        std::vector<T*> out;
        for (Object* o : LoadAllAssets())
            if (auto* t = dynamic_cast<T*>(o)) out.push_back(t);
        return out;
    }

    // Closes the bundle. With `unloadAllLoadedObjects` the assets read from
    // it are destroyed; without, they stay alive. A second call does nothing.
    void Unload(bool unloadAllLoadedObjects);

    // Bundles open right now, in opening order (for references between bundles).
    static std::vector<AssetBundle*> GetAllLoadedAssetBundles();
    // Assets left alive by Unload(false).
    static std::size_t KeptAssetCount();
    // Drops the assets kept by Unload(false) (shared holders elsewhere keep theirs).
    static void UnloadUnusedAssets();

private:
    struct IndexEntry {
        std::string name;
        std::string type;
        std::string file;
    };
    struct Loaded {
        std::shared_ptr<Object> shared;
        Ref<GameObject> templ;
        Object* get() const { return shared ? shared.get() : templ.get(); }
    };
    AssetBundle() = default;
    static std::unique_ptr<AssetBundle> Open(std::unique_ptr<ZipArchive> zip, const std::string& where,
                                             std::string* error);
    const IndexEntry* Find(const std::string& assetName) const;
    friend class BundleTemplateContext;

    std::unique_ptr<ZipArchive> zip_;
    std::string name_;
    std::string mainAsset_;
    std::vector<IndexEntry> entries_;
    std::map<std::string, Loaded> loaded_;
    bool unloaded_ = false;
    // False once unloaded: pending asset reads test it instead of the bundle.
    std::shared_ptr<bool> open_ = std::make_shared<bool>(true);
};

// An asset being read from an open bundle. `isDone` turns true on the frame
// the read ran; `asset` is then the asset or null. A shared asset is held by
// the request too; a template reads null once destroyed.
class AssetBundleRequest final : public AsyncOperation {
public:
    bool isDone() const noexcept override { return done_; }
    Object* asset() const noexcept { return shared_ ? shared_.get() : templ_.get(); }
    // The shared handle of a data asset (null for templates and failures).
    const std::shared_ptr<Object>& sharedAsset() const noexcept { return shared_; }
    const std::string& assetName() const noexcept { return assetName_; }

private:
    friend class AssetBundle;
    bool done_ = false;
    std::string assetName_;
    std::shared_ptr<Object> shared_;
    Ref<GameObject> templ_;
};

// A bundle being opened. `isDone` turns true on the frame the open ran;
// `assetBundle` is then the bundle or null. Handlers added to `completed` run
// on the main thread right after, in order (added after completion: at once).
class AssetBundleCreateRequest final : public AsyncOperation {
public:
    bool isDone() const noexcept override { return done_; }
    // Taking the bundle hands its ownership to the caller; a second take is null.
    std::unique_ptr<AssetBundle> TakeAssetBundle() { return std::move(bundle_); }
    AssetBundle* assetBundle() const noexcept { return bundle_.get(); }
    const std::string& error() const noexcept { return error_; }
    void AddCompleted(std::function<void(AssetBundleCreateRequest&)> handler);

private:
    friend class AssetBundle;
    void Finish(std::unique_ptr<AssetBundle> bundle, std::string error);
    bool done_ = false;
    std::unique_ptr<AssetBundle> bundle_;
    std::string error_;
    std::vector<std::function<void(AssetBundleCreateRequest&)>> completed_;
};

// Writes one bundle file deterministically: the index lists assets in the
// order they were added, payload entries are numbered in that order, and the
// zip carries fixed times. Used by the content builder and by tests.
class BundleWriter {
public:
    explicit BundleWriter(std::string bundleName, std::string mainAsset = {});
    // `extension` names the payload's codec (".png", ".jpg", ".json", ".bytes").
    // False for an empty or duplicate asset name.
    bool AddAsset(const std::string& name, const std::string& type, std::vector<std::uint8_t> bytes,
                  const std::string& extension);
    bool AddAsset(const std::string& name, const std::string& type, const std::string& text, const std::string& extension);
    std::optional<std::vector<std::uint8_t>> Finish(std::string* error = nullptr) const;
    bool WriteFile(const std::string& path, std::string* error = nullptr) const;

private:
    struct Item {
        std::string name, type, file;
        std::vector<std::uint8_t> bytes;
    };
    std::string bundleName_;
    std::string mainAsset_;
    std::vector<Item> items_;
};

}  // namespace engine
