#pragma once
// ResourcePackage: a versioned package of bundles and raw files, loaded by
// asset location, kept up to date from a server with a local cache.
//
// Modes (InitializeParameters):
// - EditorSimulateMode: a package folder read in place (default: the packaged
//   folder "<streaming>/yoo/<package>/"); nothing is downloaded.
// - OfflinePlayMode: the packaged folder only.
// - HostPlayMode: the newest version the server names; files come from the
//   cache "<persistent>/yoo/<package>/CacheFiles/", else from the packaged
//   folder when the app ships them (the built-in query), else they are
//   downloaded. URLs come from the remote services (main, then fallback).
//
// Operations are asynchronous (status, error text), advance once a frame on
// the main loop (player hook AsyncCompletions) and can be awaited from
// routines (`co_await WaitFor(op)`); an operation that nobody holds stops.
// Downloads run on the shared transfer thread, up to N at once; a file enters
// the cache only when its size and SHA-256 match (temporary file, then
// rename). Downloader callbacks arrive on the main thread: progress at most
// once a frame and in every frame a file completed; one error per file after
// its last retry; nothing after CancelDownload.
//
// Packages live in a registry by name (ResourcePackages) for the whole run.
// Main thread only.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/assets/asset_bundle.h"
#include "engine/core/async_operation.h"
#include "engine/package/package_manifest.h"

namespace engine {

class ResourcePackage;

enum class EOperationStatus { None, Processing, Succeed, Failed };

class PackageOperation : public AsyncOperation {
public:
    EOperationStatus status() const noexcept { return status_; }
    const std::string& error() const noexcept { return error_; }
    bool isDone() const noexcept override {
        return status_ == EOperationStatus::Succeed || status_ == EOperationStatus::Failed;
    }
    float progress() const noexcept override { return isDone() ? 1.f : progress_; }

protected:
    friend class ResourcePackage;
    void Succeed() { status_ = EOperationStatus::Succeed; }
    void Fail(std::string why) {
        status_ = EOperationStatus::Failed;
        error_ = std::move(why);
    }
    EOperationStatus status_ = EOperationStatus::None;
    std::string error_;
    float progress_ = 0.f;
};

class InitializationOperation final : public PackageOperation {};
class ClearCacheFilesOperation final : public PackageOperation {};

class UpdatePackageVersionOperation final : public PackageOperation {
public:
    const std::string& packageVersion() const noexcept { return version_; }

private:
    friend class ResourcePackage;
    std::string version_;
};

class UpdatePackageManifestOperation final : public PackageOperation {};

// Answers where a file of the package is on the servers.
class IRemoteServices {
public:
    virtual ~IRemoteServices() = default;
    virtual std::string GetRemoteMainURL(const std::string& fileName) = 0;
    virtual std::string GetRemoteFallbackURL(const std::string& fileName) = 0;
};

// Answers whether the app package ships a file of the package.
class IBuildinQueryServices {
public:
    virtual ~IBuildinQueryServices() = default;
    virtual bool Query(const std::string& packageName, const std::string& fileName) = 0;
};

enum class EPlayMode { EditorSimulateMode, OfflinePlayMode, HostPlayMode };

struct InitializeParameters {
    EPlayMode mode = EPlayMode::OfflinePlayMode;
    std::string simulateFolder;  // EditorSimulateMode; "" = the packaged folder
    std::shared_ptr<IRemoteServices> remoteServices;              // HostPlayMode
    std::shared_ptr<IBuildinQueryServices> buildinQueryServices;  // HostPlayMode
};

class ResourceDownloaderOperation final : public PackageOperation,
                                          public std::enable_shared_from_this<ResourceDownloaderOperation> {
public:
    ~ResourceDownloaderOperation() override;

    int totalDownloadCount() const noexcept { return static_cast<int>(files_.size()); }
    std::int64_t totalDownloadBytes() const noexcept { return totalBytes_; }
    int currentDownloadCount() const noexcept { return completedCount_; }
    std::int64_t currentDownloadBytes() const noexcept { return currentBytes_; }

    // (total count, current count, total bytes, current bytes).
    std::function<void(int, int, std::int64_t, std::int64_t)> OnDownloadProgressCallback;
    // (file name, error text).
    std::function<void(const std::string&, const std::string&)> OnDownloadErrorCallback;

    // Starts the transfers; with nothing to download it succeeds at once.
    void BeginDownload();
    // Ends every transfer now; the downloader fails ("user cancel") and
    // reports nothing more.
    void CancelDownload();

private:
    friend class ResourcePackage;
    struct Job;
    void Update();
    void StartJob(Job& job);

    std::shared_ptr<IRemoteServices> remote_;
    std::vector<PackageFile> files_;
    std::string cacheFolder_;
    int maxNumber_ = 10;
    int failedTryAgain_ = 3;
    int timeout_ = 60;
    std::int64_t totalBytes_ = 0;
    std::int64_t currentBytes_ = 0;
    std::int64_t doneBytes_ = 0;
    std::int64_t reportedBytes_ = -1;
    int completedCount_ = 0;
    bool begun_ = false;
    bool cancelled_ = false;
    bool anyFailed_ = false;
    std::size_t next_ = 0;
    std::vector<std::unique_ptr<Job>> running_;
};

// A load of one location. `isDone` once answered; `assetObject()` is then the
// asset or null (with `lastError`). Release gives the file back; the bundle
// closes when its last handle is released, and assets held elsewhere stay.
class AssetHandle final : public AsyncOperation {
public:
    ~AssetHandle() override;
    bool isDone() const noexcept override { return done_; }
    bool isValid() const noexcept { return done_ && !released_ && (asset_ || !subAssets_.empty()); }
    const std::string& lastError() const noexcept { return error_; }

    Object* assetObject() const noexcept { return released_ ? nullptr : asset_; }
    template <class T>
    T* GetAssetObject() const {
        return dynamic_cast<T*>(assetObject());
    }
    // The shared handle of a data asset (null for templates).
    std::shared_ptr<Object> sharedAsset() const { return released_ ? nullptr : shared_; }
    // Every asset of the file (sub-asset loads).
    const std::vector<Object*>& subAssets() const noexcept { return subAssets_; }
    template <class T>
    T* GetSubAssetObject(const std::string& name) const {
        for (Object* o : subAssets_)
            if (auto* t = dynamic_cast<T*>(o); t && o->name() == name) return t;
        return nullptr;
    }
    // Runs on the main thread when the handle is answered (at once if it is).
    void AddCompleted(std::function<void(AssetHandle&)> handler);
    void Release();

private:
    friend class ResourcePackage;
    void Finish();
    std::weak_ptr<bool> packageAlive_;
    ResourcePackage* package_ = nullptr;
    std::string file_;
    bool holdsFile_ = false;
    Object* asset_ = nullptr;
    std::shared_ptr<Object> shared_;
    std::vector<Object*> subAssets_;
    std::string error_;
    bool done_ = false;
    bool released_ = false;
    std::vector<std::function<void(AssetHandle&)>> completed_;
};

class ResourcePackage {
public:
    explicit ResourcePackage(std::string name);
    ~ResourcePackage();
    ResourcePackage(const ResourcePackage&) = delete;
    ResourcePackage& operator=(const ResourcePackage&) = delete;

    const std::string& packageName() const noexcept { return name_; }
    EOperationStatus initializeStatus() const noexcept { return initializeStatus_; }
    EPlayMode playMode() const noexcept { return params_.mode; }

    std::shared_ptr<InitializationOperation> InitializeAsync(const InitializeParameters& parameters);
    // The version the package's source names: the server's (host mode, the
    // time appended as a query so no cache answers) or the local folder's.
    std::shared_ptr<UpdatePackageVersionOperation> UpdatePackageVersionAsync(bool appendTimeTicks = true,
                                                                              int timeout = 60);
    // Makes the manifest of `version` the active one: from the cache, the
    // packaged folder or the server; saved in the cache, with the version
    // when `autoSaveVersion`.
    std::shared_ptr<UpdatePackageManifestOperation> UpdatePackageManifestAsync(const std::string& version,
                                                                                bool autoSaveVersion = true,
                                                                                int timeout = 60);
    // The active manifest's version ("" before one is active).
    std::string GetPackageVersion() const;
    const PackageManifest* activeManifest() const noexcept { return manifest_ ? &*manifest_ : nullptr; }

    // Every file the active manifest needs that neither the cache nor the
    // app package holds. `timeout`: seconds a transfer may go without data.
    std::shared_ptr<ResourceDownloaderOperation> CreateResourceDownloader(int downloadingMaxNumber, int failedTryAgain,
                                                                          int timeout = 60);
    std::shared_ptr<ClearCacheFilesOperation> ClearAllCacheFilesAsync();

    bool CheckLocationValid(const std::string& location) const;
    std::shared_ptr<AssetHandle> LoadAssetSync(const std::string& location);
    std::shared_ptr<AssetHandle> LoadAssetAsync(const std::string& location);
    std::shared_ptr<AssetHandle> LoadSubAssetsAsync(const std::string& location);
    // The bytes of a raw file; nullopt (logged) when the location is no raw
    // file or it cannot be read.
    std::optional<std::vector<std::uint8_t>> LoadRawFileSync(const std::string& location);

    // "<persistent>/yoo/<package>", "<streaming>/yoo/<package>".
    std::string cacheFolder() const;
    std::string packagedFolder() const;
    std::string cacheFilesFolder() const { return cacheFolder() + "/CacheFiles"; }
    int openFileCount() const noexcept { return static_cast<int>(openFiles_.size()); }

private:
    friend class AssetHandle;
    friend class ResourceDownloaderOperation;
    struct OpenFile {
        std::unique_ptr<AssetBundle> bundle;
        int handles = 0;
    };
    struct Fetch;
    std::string LocalFolder() const;  // editor and offline modes
    std::string FilePath(const std::string& fileName) const;
    bool IsCached(const PackageFile& file) const;
    void LoadInto(AssetHandle& handle, const std::string& location, bool subAssets);
    std::shared_ptr<AssetHandle> LoadLater(const std::string& location, bool subAssets);
    void ReleaseFile(const std::string& fileName);
    std::shared_ptr<Fetch> StartFetch(const std::string& fileName, const std::string& query, int timeout);
    int AddOperationHook(std::function<bool()> step);

    std::string name_;
    InitializeParameters params_;
    EOperationStatus initializeStatus_ = EOperationStatus::None;
    std::optional<PackageManifest> manifest_;
    std::map<std::string, OpenFile> openFiles_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// The package registry: packages by name, alive for the whole run.
class ResourcePackages {
public:
    // The existing one when there is one; null (logged) for a name that is
    // no plain folder name.
    static ResourcePackage* CreatePackage(const std::string& name);
    static ResourcePackage* GetPackage(const std::string& name);     // null when there is none
    static bool HasPackage(const std::string& name) { return GetPackage(name) != nullptr; }
    static void Reset();  // tests and player restarts
};

}  // namespace engine
