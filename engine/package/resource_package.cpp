/*
 * Finds, updates, downloads and opens the files of named resource packages. Initialising picks a
 * manifest; in host mode the version and manifest can then be renewed from a server, and a
 * downloader brings in the files not yet held locally. Loads look a location up in the manifest,
 * open the bundle behind it once and count the handles using it. Transfers advance by polling from
 * a hook on the main loop, and the hooks hold weak pointers, so a dropped operation ends its own
 * work.
 */
#include "engine/package/resource_package.h"

#include <algorithm>
#include <chrono>
#include <cstdio>

#include <fmt/format.h>

#include "engine/core/application.h"
#include "engine/core/debug.h"
#include "engine/core/player.h"
#include "engine/io/path.h"
#include "engine/io/storage.h"
#include "engine/io/web_request.h"

namespace engine {

namespace {

// Text of nothing but white space gives an empty string, which the callers treat as having no
// version.
std::string Trim(std::string s) {
    const auto first = s.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) return {};
    const auto last = s.find_last_not_of(" \t\r\n");
    return s.substr(first, last - first + 1);
}

// Runs `step` once a frame on the main loop until it answers true.
void AddStepHook(std::function<bool()> step) {
    // The hook must know its own id to remove itself, but the id exists only once AddHook has
    // returned; the shared int carries it into the lambda.
    auto id = std::make_shared<int>(0);
    auto finished = std::make_shared<bool>(false);
    *id = Player::AddHook(PlayerHook::AsyncCompletions, [id, finished, step = std::move(step)] {
        // Keeps a finished step from running again if the hook is called once more.
        if (*finished) return;
        if (step()) {
            *finished = true;
            Player::RemoveHook(*id);
        }
    });
}

std::map<std::string, std::unique_ptr<ResourcePackage>>& Registry() {
    // Never destroyed: packages close bundles, which must not happen after
    // the asset layer's own statics are gone at exit. Reset() empties it.
    static auto* packages = new std::map<std::string, std::unique_ptr<ResourcePackage>>();
    return *packages;
}

}  // namespace

// A small file fetched from the main server, then from the fallback one.
struct ResourcePackage::Fetch {
    // Addresses in the order they are tried; index points at the current one.
    std::vector<std::string> urls;
    std::size_t index = 0;
    int timeout = 60;
    std::unique_ptr<WebRequest> request;
    bool done = false;
    bool ok = false;
    std::string text;
    std::string error;

    // Used for the first address and again by Step for each later one; the new request replaces
    // the failed one.
    void Start() {
        request = std::make_unique<WebRequest>(urls[index]);
        request->setTimeout(timeout);
        request->SendWebRequest();
    }
    // True once it has an answer or every address failed.
    bool Step() {
        if (done) return true;
        if (!request->isDone()) return false;
        if (request->error() == WebRequest::Error::None) {
            text = request->text();
            ok = done = true;
            return true;
        }
        // Each failure overwrites the last, so the text that remains belongs to the final address
        // tried.
        error = request->errorText();
        // With two addresses, the first failure moves index to 1 and starts again; the second
        // moves it to 2, which ends the fetch with ok still false.
        if (++index < urls.size()) {
            Start();
            return false;
        }
        done = true;
        return true;
    }
};

// ---- ResourcePackage ------------------------------------------------------

ResourcePackage::ResourcePackage(std::string name) : name_(std::move(name)) {}

// Handles may outlive the package. Their weak pointers to alive_ expire with it, so a later
// Release does not call back into a package that is gone.
ResourcePackage::~ResourcePackage() {
    *alive_ = false;
    for (auto& [name, open] : openFiles_)
        if (open.bundle) open.bundle->Unload(false);
}

std::string ResourcePackage::cacheFolder() const {
    return Path::Combine(Path::Combine(Application::persistentDataPath(), "yoo"), name_);
}

std::string ResourcePackage::packagedFolder() const {
    return Path::Combine(Path::Combine(Application::streamingAssetsPath(), "yoo"), name_);
}

// The simulate folder counts only in the editor mode and only when set; otherwise the packaged
// folder is used.
std::string ResourcePackage::LocalFolder() const {
    if (params_.mode == EPlayMode::EditorSimulateMode && !params_.simulateFolder.empty()) return params_.simulateFolder;
    return packagedFolder();
}

std::string ResourcePackage::GetPackageVersion() const { return manifest_ ? manifest_->packageVersion : std::string(); }

// Compares sizes only, without reading the file. The downloader checks the SHA-256 before it gives
// a file its final name.
bool ResourcePackage::IsCached(const PackageFile& file) const {
    const auto size = File::Length(Path::Combine(cacheFilesFolder(), file.name));
    return size && *size == file.size;
}

// In host mode a downloaded copy wins over the packaged one. The packaged path is returned without
// a test, so a missing file shows up when it is opened.
std::string ResourcePackage::FilePath(const std::string& fileName) const {
    if (params_.mode != EPlayMode::HostPlayMode) return Path::Combine(LocalFolder(), fileName);
    const std::string cached = Path::Combine(cacheFilesFolder(), fileName);
    if (File::Exists(cached)) return cached;
    return Path::Combine(packagedFolder(), fileName);
}

namespace {

std::optional<PackageManifest> ReadManifest(const std::string& folder, const std::string& package,
                                            const std::string& version, std::string* error) {
    const auto text = File::ReadAllText(Path::Combine(folder, PackageManifest::ManifestFileName(package, version)), error);
    if (!text) return std::nullopt;
    return PackageManifest::Parse(*text, error);
}

std::optional<std::string> ReadVersion(const std::string& folder, const std::string& package, std::string* error) {
    auto text = File::ReadAllText(Path::Combine(folder, PackageManifest::VersionFileName(package)), error);
    if (!text) return std::nullopt;
    // A line break at the end of the file would otherwise become part of the manifest's file name:
    // "1.4" plus a newline must read as "1.4".
    std::string version = Trim(*text);
    if (version.empty()) {
        if (error) *error = "empty version file";
        return std::nullopt;
    }
    return version;
}

}  // namespace

// Done before it returns. After a success, further calls succeed at once and ignore their
// parameters; after a failure, a new call starts over with the new ones.
std::shared_ptr<InitializationOperation> ResourcePackage::InitializeAsync(const InitializeParameters& parameters) {
    auto op = std::make_shared<InitializationOperation>();
    if (initializeStatus_ == EOperationStatus::Succeed) {
        op->Succeed();
        return op;
    }
    params_ = parameters;
    std::string error;
    if (params_.mode == EPlayMode::HostPlayMode) {
        if (!params_.remoteServices) {
            op->Fail("host mode needs remote services");
        } else {
            // The last saved version works until the server names a newer one.
            if (auto version = ReadVersion(cacheFolder(), name_, nullptr))
                manifest_ = ReadManifest(cacheFolder(), name_, *version, nullptr);
            // Nothing usable in the cache: fall back to the version packaged with the application.
            if (!manifest_) {
                if (auto version = ReadVersion(packagedFolder(), name_, nullptr))
                    manifest_ = ReadManifest(packagedFolder(), name_, *version, nullptr);
            }
            // Host mode succeeds even without a manifest. Until UpdatePackageManifestAsync brings
            // one, lookups by location find nothing.
            op->Succeed();
        }
    } else {
        const std::string folder = LocalFolder();
        auto version = ReadVersion(folder, name_, &error);
        if (version) manifest_ = ReadManifest(folder, name_, *version, &error);
        if (manifest_) {
            op->Succeed();
        } else {
            op->Fail(fmt::format("no package {} at {}: {}", name_, folder, error));
        }
    }
    // The two update calls refuse to run unless this says Succeed.
    initializeStatus_ = op->status();
    return op;
}

// Needs remoteServices to be set; host mode does not initialise without it, and the callers have
// checked both. The query is added to both addresses.
std::shared_ptr<ResourcePackage::Fetch> ResourcePackage::StartFetch(const std::string& fileName,
                                                                   const std::string& query, int timeout) {
    auto fetch = std::make_shared<Fetch>();
    fetch->urls = {params_.remoteServices->GetRemoteMainURL(fileName) + query,
                   params_.remoteServices->GetRemoteFallbackURL(fileName) + query};
    fetch->timeout = timeout;
    fetch->Start();
    return fetch;
}

// Only reports the version in use or the one the server names. The manifest in use does not change
// until that version is passed to UpdatePackageManifestAsync.
std::shared_ptr<UpdatePackageVersionOperation> ResourcePackage::UpdatePackageVersionAsync(bool appendTimeTicks,
                                                                                          int timeout) {
    auto op = std::make_shared<UpdatePackageVersionOperation>();
    if (initializeStatus_ != EOperationStatus::Succeed) {
        op->Fail("the package " + name_ + " is not initialised");
        return op;
    }
    if (params_.mode != EPlayMode::HostPlayMode) {
        std::string error;
        if (auto version = ReadVersion(LocalFolder(), name_, &error)) {
            op->version_ = *version;
            op->Succeed();
        } else {
            op->Fail("cannot read the package version: " + error);
        }
        return op;
    }
    std::string query;
    if (appendTimeTicks) {
        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                            std::chrono::system_clock::now().time_since_epoch())
                            .count();
        // The time makes the address differ between requests, so a cache on the way does not
        // answer with an older version file.
        query = "?" + std::to_string(ms);
    }
    auto fetch = StartFetch(PackageManifest::VersionFileName(name_), query, timeout);
    op->status_ = EOperationStatus::Processing;
    // The hook does not keep the operation alive. If the caller drops it, the next step returns
    // true, the hook goes and the fetch with it.
    std::weak_ptr<UpdatePackageVersionOperation> weak = op;
    AddStepHook([weak, fetch] {
        auto o = weak.lock();
        if (!o) return true;
        if (!fetch->Step()) return false;
        if (!fetch->ok) {
            o->Fail("cannot fetch the package version: " + fetch->error);
            return true;
        }
        const std::string version = Trim(fetch->text);
        // The version becomes part of a file name, so it is tested in that form; the "p" only
        // takes the place of the package name.
        if (version.empty() || !PackageManifest::IsSafeFileName(PackageManifest::ManifestFileName("p", version))) {
            o->Fail("the server named no usable package version");
        } else {
            o->version_ = version;
            o->Succeed();
        }
        return true;
    });
    return op;
}

std::shared_ptr<UpdatePackageManifestOperation> ResourcePackage::UpdatePackageManifestAsync(const std::string& version,
                                                                                          bool autoSaveVersion,
                                                                                          int timeout) {
    auto op = std::make_shared<UpdatePackageManifestOperation>();
    if (initializeStatus_ != EOperationStatus::Succeed) {
        op->Fail("the package " + name_ + " is not initialised");
        return op;
    }
    // The caller may pass any string, so the test is repeated here with the real package name
    // before a path is built.
    if (version.empty() || !PackageManifest::IsSafeFileName(PackageManifest::ManifestFileName(name_, version))) {
        op->Fail("unusable package version \"" + version + "\"");
        return op;
    }
    std::string error;
    if (params_.mode != EPlayMode::HostPlayMode) {
        if (auto m = ReadManifest(LocalFolder(), name_, version, &error)) {
            manifest_ = std::move(m);
            op->Succeed();
        } else {
            op->Fail("cannot read the manifest: " + error);
        }
        return op;
    }
    // Returns an empty string on success. The manifest goes to disk before the version file that
    // names it, so an interrupted save does not leave a version pointing to a manifest that was
    // not written. manifest_ changes last, so a failed save keeps the old one in use.
    auto save = [this, version, autoSaveVersion](const std::string& text, PackageManifest m) -> std::string {
        std::string why;
        if (!Directory::CreateDirectory(cacheFolder(), &why) ||
            !File::WriteAllText(Path::Combine(cacheFolder(), PackageManifest::ManifestFileName(name_, version)), text, &why))
            return "cannot save the manifest: " + why;
        // Without this, the new manifest serves this session, while the next initialisation starts
        // from the version saved before.
        if (autoSaveVersion &&
            !File::WriteAllText(Path::Combine(cacheFolder(), PackageManifest::VersionFileName(name_)), version, &why))
            return "cannot save the package version: " + why;
        manifest_ = std::move(m);
        return {};
    };
    // A manifest already saved or shipped needs no transfer.
    for (const std::string& folder : {cacheFolder(), packagedFolder()}) {
        const std::string path = Path::Combine(folder, PackageManifest::ManifestFileName(name_, version));
        auto text = File::ReadAllText(path);
        if (!text) continue;
        auto m = PackageManifest::Parse(*text, &error);
        if (!m) {
            op->Fail("the manifest is not valid: " + error);
            return op;
        }
        // A packaged manifest is copied into the cache too, where InitializeAsync looks first.
        if (const std::string why = save(*text, std::move(*m)); !why.empty()) {
            op->Fail(why);
        } else {
            op->Succeed();
        }
        return op;
    }
    // Reached only when neither folder has a manifest for this version.
    auto fetch = StartFetch(PackageManifest::ManifestFileName(name_, version), "", timeout);
    op->status_ = EOperationStatus::Processing;
    std::weak_ptr<UpdatePackageManifestOperation> weak = op;
    std::weak_ptr<bool> alive = alive_;
    AddStepHook([weak, fetch, alive, save] {
        auto o = weak.lock();
        // save uses the package itself, so the step stops before that if the package is gone.
        if (!o || alive.expired()) return true;
        if (!fetch->Step()) return false;
        if (!fetch->ok) {
            o->Fail("cannot fetch the manifest: " + fetch->error);
            return true;
        }
        std::string why;
        auto m = PackageManifest::Parse(fetch->text, &why);
        if (!m) {
            o->Fail("the manifest is not valid: " + why);
            return true;
        }
        why = save(fetch->text, std::move(*m));
        if (why.empty()) {
            o->Succeed();
        } else {
            o->Fail(why);
        }
        return true;
    });
    return op;
}

// The list is fixed here: files cached later by another downloader are still in it. Outside host
// mode, or without a manifest, it stays empty and BeginDownload succeeds at once.
std::shared_ptr<ResourceDownloaderOperation> ResourcePackage::CreateResourceDownloader(int downloadingMaxNumber,
                                                                                    int failedTryAgain, int timeout) {
    auto op = std::make_shared<ResourceDownloaderOperation>();
    op->remote_ = params_.remoteServices;
    op->cacheFolder_ = cacheFilesFolder();
    // Limits are brought into range: 0 parallel downloads becomes 1, and -1 retries becomes 0.
    op->maxNumber_ = downloadingMaxNumber > 0 ? downloadingMaxNumber : 1;
    op->failedTryAgain_ = failedTryAgain > 0 ? failedTryAgain : 0;
    op->timeout_ = timeout > 0 ? timeout : 0;
    if (manifest_ && params_.mode == EPlayMode::HostPlayMode) {
        for (const PackageFile& file : manifest_->files) {
            if (IsCached(file)) continue;
            // Files the application already carries are not fetched; FilePath finds them in the
            // packaged folder.
            if (params_.buildinQueryServices && params_.buildinQueryServices->Query(name_, file.name)) continue;
            op->files_.push_back(file);
            op->totalBytes_ += static_cast<std::int64_t>(file.size);
        }
    }
    return op;
}

std::shared_ptr<ClearCacheFilesOperation> ResourcePackage::ClearAllCacheFilesAsync() {
    auto op = std::make_shared<ClearCacheFilesOperation>();
    std::string error;
    if (Directory::Delete(cacheFilesFolder(), &error)) {
        op->Succeed();
    } else {
        op->Fail("cannot clear the cache: " + error);
    }
    return op;
}

// ---- Loads ------------------------------------------------------------------

bool ResourcePackage::CheckLocationValid(const std::string& location) const {
    return manifest_ && manifest_->FindAsset(location) != nullptr;
}

// Fills the handle for both the immediate and the later loads. Problems go into the handle's
// error_ and nothing is thrown; the caller then calls Finish in either case.
void ResourcePackage::LoadInto(AssetHandle& handle, const std::string& location, bool subAssets) {
    const PackageAsset* entry = manifest_ ? manifest_->FindAsset(location) : nullptr;
    if (!entry) {
        handle.error_ = "no asset at the location " + location;
        return;
    }
    if (entry->raw) {
        handle.error_ = location + " is a raw file";
        return;
    }
    // Assets in the same file share one open bundle. Two handles on it bring the count to 2, and
    // the bundle closes when the second is released.
    auto it = openFiles_.find(entry->file);
    if (it == openFiles_.end()) {
        std::string error;
        auto bundle = AssetBundle::LoadFromFile(FilePath(entry->file), &error);
        if (!bundle) {
            handle.error_ = "cannot open " + entry->file + ": " + error;
            return;
        }
        it = openFiles_.emplace(entry->file, OpenFile{std::move(bundle), 0}).first;
    }
    // Counted before the asset is looked up, so a handle whose asset is missing still holds the
    // file until its release. holdsFile_ marks that exactly one count is owed.
    ++it->second.handles;
    handle.package_ = this;
    handle.packageAlive_ = alive_;
    handle.file_ = entry->file;
    handle.holdsFile_ = true;
    AssetBundle& bundle = *it->second.bundle;
    if (subAssets) {
        handle.subAssets_ = bundle.LoadAllAssets();
        if (handle.subAssets_.empty()) handle.error_ = "no assets in " + entry->file;
        return;
    }
    // An empty name in the manifest stands for the bundle's main asset.
    const std::string name = entry->asset.empty() ? bundle.mainAssetName() : entry->asset;
    handle.asset_ = bundle.LoadAsset(name);
    handle.shared_ = bundle.LoadSharedAsset(name);
    if (!handle.asset_) handle.error_ = "no asset " + name + " in " + entry->file;
}

std::shared_ptr<AssetHandle> ResourcePackage::LoadAssetSync(const std::string& location) {
    auto handle = std::make_shared<AssetHandle>();
    LoadInto(*handle, location, false);
    handle->Finish();
    return handle;
}

// Completes in a later frame; a handle dropped, or a package gone, by then
// loads nothing.
std::shared_ptr<AssetHandle> ResourcePackage::LoadLater(const std::string& location, bool subAssets) {
    auto handle = std::make_shared<AssetHandle>();
    std::weak_ptr<AssetHandle> weak = handle;
    std::weak_ptr<bool> alive = alive_;
    // Both checks come before any use of this, which the lambda holds as a plain pointer.
    Player::Post([this, weak, alive, location, subAssets] {
        auto h = weak.lock();
        if (!h || alive.expired()) return;
        LoadInto(*h, location, subAssets);
        h->Finish();
    });
    return handle;
}

std::shared_ptr<AssetHandle> ResourcePackage::LoadAssetAsync(const std::string& location) {
    return LoadLater(location, false);
}

std::shared_ptr<AssetHandle> ResourcePackage::LoadSubAssetsAsync(const std::string& location) {
    return LoadLater(location, true);
}

// Reads the bytes directly, without a handle or an entry in openFiles_, so there is nothing to
// release afterwards.
std::optional<std::vector<std::uint8_t>> ResourcePackage::LoadRawFileSync(const std::string& location) {
    const PackageAsset* entry = manifest_ ? manifest_->FindAsset(location) : nullptr;
    if (!entry || !entry->raw) {
        Debug::LogError("no raw file at the location " + location);
        return std::nullopt;
    }
    std::string error;
    auto bytes = File::ReadAllBytes(FilePath(entry->file), &error);
    if (!bytes) Debug::LogError("cannot read " + entry->file + ": " + error);
    return bytes;
}

// The counterpart of the count taken in LoadInto, called once by each handle that holds the file.
void ResourcePackage::ReleaseFile(const std::string& fileName) {
    auto it = openFiles_.find(fileName);
    if (it == openFiles_.end() || --it->second.handles > 0) return;
    // Assets held elsewhere (shared holders, clones) outlive the bundle.
    it->second.bundle->Unload(false);
    openFiles_.erase(it);
}

// ---- AssetHandle ------------------------------------------------------------

AssetHandle::~AssetHandle() { Release(); }

void AssetHandle::Finish() {
    done_ = true;
    // The list is moved out before the calls. A handler that adds another finds done_ set, so the
    // new one runs at once and the list being walked does not change.
    auto handlers = std::move(completed_);
    completed_.clear();
    for (auto& h : handlers) h(*this);
}

// On a finished handle the handler runs inside this call, before it returns.
void AssetHandle::AddCompleted(std::function<void(AssetHandle&)> handler) {
    if (done_) {
        handler(*this);
        return;
    }
    completed_.push_back(std::move(handler));
}

// Runs once; the destructor calls it again without effect. The handle lets go of its assets first,
// because ReleaseFile may unload the bundle they came from.
void AssetHandle::Release() {
    if (released_) return;
    released_ = true;
    asset_ = nullptr;
    shared_.reset();
    subAssets_.clear();
    // package_ is a plain pointer, valid only while packageAlive_ has not expired.
    if (holdsFile_ && !packageAlive_.expired()) package_->ReleaseFile(file_);
    holdsFile_ = false;
}

// ---- ResourceDownloaderOperation -------------------------------------------

struct ResourceDownloaderOperation::Job {
    PackageFile file;
    // Counts retries from 0; whether it is odd or even also picks the server.
    int attempt = 0;
    std::unique_ptr<WebRequest> request;
    std::string tempPath;
};

ResourceDownloaderOperation::~ResourceDownloaderOperation() {
    for (auto& job : running_) {
        // The request writes to the temporary file, so it goes before the file is deleted.
        job->request.reset();
        File::Delete(job->tempPath);
    }
}

void ResourceDownloaderOperation::StartJob(Job& job) {
    // Attempts alternate: main, fallback, main...
    const std::string url = job.attempt % 2 == 0 ? remote_->GetRemoteMainURL(job.file.name)
                                                 : remote_->GetRemoteFallbackURL(job.file.name);
    // The download goes to a name of its own beside the target, so a partial file is not taken for
    // a cached one and the final rename stays within one folder.
    job.tempPath = Path::Combine(cacheFolder_, job.file.name) + ".tmp";
    const std::string folder = Path::GetDirectoryName(job.tempPath);
    // A file name may contain folders, as in "ui/main.data", and these may not exist yet.
    if (!folder.empty()) Directory::CreateDirectory(folder);
    job.request = std::make_unique<WebRequest>(url);
    job.request->setDownloadPath(job.tempPath);
    job.request->setIdleTimeout(timeout_);
    job.request->SendWebRequest();
}

// Works once per operation; a second call, or one after a cancel, does nothing.
void ResourceDownloaderOperation::BeginDownload() {
    if (begun_ || cancelled_) return;
    begun_ = true;
    if (files_.empty()) {
        Succeed();
        return;
    }
    if (!remote_) {
        Fail("no remote services");
        return;
    }
    status_ = EOperationStatus::Processing;
    std::weak_ptr<ResourceDownloaderOperation> weak = weak_from_this();
    AddStepHook([weak] {
        auto o = weak.lock();
        if (!o) return true;
        o->Update();
        return o->isDone();
    });
    // Starts the first downloads now and not only when the hook next runs.
    Update();
}

// May be called from inside the callbacks that Update runs. It empties running_, which is why
// Update checks cancelled_ after each callback and returns.
void ResourceDownloaderOperation::CancelDownload() {
    if (cancelled_ || isDone()) return;
    cancelled_ = true;
    for (auto& job : running_) {
        job->request->Abort();
        File::Delete(job->tempPath);
    }
    running_.clear();
    Fail("user cancel");
}

// One round: settle the finished jobs, fill the free slots from the queue, report progress, then
// close the operation if nothing is left.
void ResourceDownloaderOperation::Update() {
    if (cancelled_ || isDone() || !begun_) return;
    bool completedOne = false;
    // i moves on only when the job stays in the list; after an erase, the next job has slid into
    // the same place.
    for (std::size_t i = 0; i < running_.size();) {
        Job& job = *running_[i];
        if (!job.request->isDone()) {
            ++i;
            continue;
        }
        const WebRequest& r = *job.request;
        std::string why;
        // Each test runs only if those before it passed, so a file gets its final name only with
        // the right size and hash.
        if (r.error() != WebRequest::Error::None) {
            why = r.errorText();
        } else if (r.downloadedBytes() != job.file.size) {
            why = fmt::format("size mismatch: {} bytes instead of {}", r.downloadedBytes(), job.file.size);
        } else if (r.bodySha256() != job.file.sha256) {
            why = "SHA-256 mismatch";
        } else if (std::rename(job.tempPath.c_str(), Path::Combine(cacheFolder_, job.file.name).c_str()) != 0) {
            why = "cannot move the file into the cache";
        }
        if (why.empty()) {
            ++completedCount_;
            doneBytes_ += static_cast<std::int64_t>(job.file.size);
            completedOne = true;
            running_.erase(running_.begin() + static_cast<std::ptrdiff_t>(i));
            continue;
        }
        File::Delete(job.tempPath);
        // With failedTryAgain_ at 2, a file gets up to three attempts: main, fallback, main. The
        // job keeps its slot between them.
        if (job.attempt < failedTryAgain_) {
            ++job.attempt;
            StartJob(job);
            ++i;
            continue;
        }
        // Copied because the erase below destroys the job, and the callback still needs the name.
        const std::string name = job.file.name;
        running_.erase(running_.begin() + static_cast<std::ptrdiff_t>(i));
        // One lost file does not stop the others; the operation goes through the whole list and
        // fails at the end.
        anyFailed_ = true;
        if (OnDownloadErrorCallback) OnDownloadErrorCallback(name, why);
        if (cancelled_) return;  // the callback cancelled: nothing more is reported
    }
    while (static_cast<int>(running_.size()) < maxNumber_ && next_ < files_.size()) {
        auto job = std::make_unique<Job>();
        job->file = files_[next_++];
        StartJob(*job);
        running_.push_back(std::move(job));
    }
    std::int64_t inFlight = 0;
    for (auto& job : running_) inFlight += static_cast<std::int64_t>(job->request->downloadedBytes());
    // A transfer may deliver more than the manifest says, so the sum is capped: 300 done and 150
    // in flight of 400 reports 400. The value can also fall, as the bytes of a failed attempt no
    // longer count.
    currentBytes_ = std::min(doneBytes_ + inFlight, totalBytes_);
    // A finished file is reported even if the byte count has not moved, because the number of
    // completed files has.
    if (completedOne || currentBytes_ != reportedBytes_) {
        reportedBytes_ = currentBytes_;
        if (OnDownloadProgressCallback)
            OnDownloadProgressCallback(totalDownloadCount(), completedCount_, totalBytes_, currentBytes_);
        if (cancelled_) return;
    }
    if (running_.empty() && next_ >= files_.size()) {
        if (anyFailed_) {
            Fail("some files could not be downloaded");
        } else {
            Succeed();
        }
    }
}

// ---- Registry -----------------------------------------------------------------

ResourcePackage* ResourcePackages::CreatePackage(const std::string& name) {
    // The name becomes a folder under the cache and the packaged folder.
    if (!PackageManifest::IsSafeFileName(name) || name.find('/') != std::string::npos) {
        Debug::LogError("unusable package name \"" + name + "\"");
        return nullptr;
    }
    // operator[] adds an empty slot for a new name; for a known name, the existing package comes
    // back.
    auto& slot = Registry()[name];
    if (!slot) slot = std::make_unique<ResourcePackage>(name);
    return slot.get();
}

ResourcePackage* ResourcePackages::GetPackage(const std::string& name) {
    auto& registry = Registry();
    auto it = registry.find(name);
    return it == registry.end() ? nullptr : it->second.get();
}

// Destroys the packages, so pointers from CreatePackage and GetPackage become invalid. Handles
// still held can be released afterwards.
void ResourcePackages::Reset() { Registry().clear(); }

}  // namespace engine
