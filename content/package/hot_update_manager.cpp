/*
 * Brings the default resource package up to date in one coroutine: `CheckDownload` initialises the
 * package, fetches the version, then that version's manifest, and builds a downloader for what is
 * missing. With nothing to fetch it reports success at once, otherwise it continues in `Download`.
 * Success reaches the caller through `loadComplete`; failure goes out as a false
 * "WakeUpUnityComplate" callback and stops the progress task. `Init` sets the server address used
 * by play mode 2, so it belongs before `StartHotUpate`.
 */
#include "content/package/hot_update_manager.h"

#include <fmt/format.h>

#include "core/app_const.h"
#include "core/callback_manager.h"
#include "core/progress_manager.h"
#include "engine/core/application.h"
#include "engine/core/debug.h"
#include "engine/io/path.h"
#include "engine/io/storage.h"

namespace HotUpdate {

namespace {
// The progress task and its child, under which this flow reports. The same names must be used for
// updating and stopping, or the host would watch a task that never moves.
constexpr const char* kTask = "WakeUpUnity";
constexpr const char* kChild = "UIPackage";
}  // namespace

// Tells whether a file ships with the app, looking under the streaming assets root in a folder
// named after the package. Both names become path pieces, so one that fails the name check is
// answered as not shipped before a path is built.
bool Tool::QueryStreamingAssetsFileServices::Query(const std::string& packageName, const std::string& fileName) {
    if (!engine::PackageManifest::IsSafeFileName(packageName) || !engine::PackageManifest::IsSafeFileName(fileName))
        return false;
    const std::string root = engine::Path::Combine(engine::Application::streamingAssetsPath(), StreamingAssetsDefine::RootFolderName);
    return engine::File::Exists(engine::Path::Combine(engine::Path::Combine(root, packageName), fileName));
}

void HotUpdateManager::Awake() { instance_ = this; }

void HotUpdateManager::OnDestroy() {
    // Only the current holder clears the pointer: if a second manager has woken since, destroying
    // the first must leave the second in place.
    if (instance_.get() == this) instance_.reset();
}

void HotUpdateManager::Init() {
    // Joined without a separator after the base address, which has to end in a slash: "host/" and
    // version "1.0" give "host/Android/1.0".
    defaultHostServer = stage::AppConst::HFDllUrl + "Android/" + stage::AppConst::GameVesion;
}

void HotUpdateManager::StartHotUpate(std::function<void()> complete) {
    // Stored before the coroutine starts, because the flow may reach its end, and this callback,
    // without a long wait. A later call replaces it.
    loadComplete = std::move(complete);
    StartCoroutine(CheckDownload(true));
}

// Only play mode 2 needs the query and remote services. An unknown mode gives no parameters, which
// `CheckDownload` turns into a failure instead of guessing one.
std::optional<engine::InitializeParameters> HotUpdateManager::_GetInitializeParameters() const {
    engine::InitializeParameters p;
    switch (playMode) {
        case 2:
            p.mode = engine::EPlayMode::HostPlayMode;
            p.buildinQueryServices = std::make_shared<Tool::QueryStreamingAssetsFileServices>();
            p.remoteServices = std::make_shared<Tool::RemoteServices>(defaultHostServer, fallbackHostServer);
            return p;
        case 1:
            p.mode = engine::EPlayMode::OfflinePlayMode;
            return p;
        case 0:
            // The package folder itself stands in for the simulated manifest.
            p.mode = engine::EPlayMode::EditorSimulateMode;
            return p;
        default:
            return std::nullopt;
    }
}

// The common end for failures before the download starts. `detail` goes to the log only, while
// `text` is also passed to `_ShowNetworkError`. Callers must `co_return` afterwards, as nothing
// here ends the coroutine.
void HotUpdateManager::FailFlow(const std::string& text, const std::string& detail) {
    engine::Debug::LogError(detail.empty() ? text : text + "：" + detail);
    _ShowNetworkError(text);
    stage::CallBackManager::instance().callBack("WakeUpUnityComplate", false);
    stage::ProgressManager::Instance().StopTask(kTask);
}

engine::Routine HotUpdateManager::CheckDownload(bool) {
    package = engine::ResourcePackages::GetPackage(defaultPackageName);
    // A package from an earlier run is reused; creation may still yield none, hence the second
    // check.
    if (!package) package = engine::ResourcePackages::CreatePackage(defaultPackageName);
    if (!package) {
        FailFlow("补丁包初始化失败", "package name \"" + defaultPackageName + "\"");
        co_return;
    }

    // A package that is already initialised skips this step, so a repeated `StartHotUpate` goes
    // straight on to the version request.
    if (package->initializeStatus() != engine::EOperationStatus::Succeed) {
        const auto parameters = _GetInitializeParameters();
        if (!parameters) {
            FailFlow("补丁包初始化失败", fmt::format("playMode {}", playMode));
            co_return;
        }
        auto init = package->InitializeAsync(*parameters);
        co_await engine::WaitFor(init);
        if (init->status() != engine::EOperationStatus::Succeed) {
            FailFlow("补丁包初始化失败", init->error());
            co_return;
        }
    }

    auto version = package->UpdatePackageVersionAsync(true, 60);
    co_await engine::WaitFor(version);
    if (version->status() != engine::EOperationStatus::Succeed) {
        FailFlow("资源版本号更新失败", version->error());
        co_return;
    }

    // Asks for exactly the version just reported, so this step cannot move ahead of the one above.
    auto manifest = package->UpdatePackageManifestAsync(version->packageVersion(), true, 60);
    co_await engine::WaitFor(manifest);
    if (manifest->status() != engine::EOperationStatus::Succeed) {
        FailFlow("资源清单更新失败", manifest->error());
        co_return;
    }

    // Kept in a member because `Download` and `_OnDownloadError` reach it from there. It is built
    // after the manifest update, since that decides which files are missing.
    downloader = package->CreateResourceDownloader(downloadingMaxNumber, failedTryAgain, timeout);
    engine::Debug::LogError(fmt::format("需要更新{}个文件，共{}字节", downloader->totalDownloadCount(),
                                        downloader->totalDownloadBytes()));
    // No download means no progress callbacks, so the task is set to full by hand before success
    // is reported.
    if (downloader->totalDownloadCount() == 0) {
        stage::ProgressManager::Instance().UpdateTaskProgress(kTask, kChild, 1.f);
        _OnDownloadSuccess();
        co_return;
    }
    co_await Download();
}

// Needs the downloader that `CheckDownload` makes; without one it logs and ends with no callback.
engine::Routine HotUpdateManager::Download() {
    if (!downloader) {
        engine::Debug::LogError("先调用 CheckDownload 方法，有更新后，再调用下载");
        co_return;
    }
    auto running = downloader;  // the flow's own hold on it
    // The callbacks are attached before `BeginDownload`, so that no early report is lost.
    running->OnDownloadErrorCallback = [this](const std::string& file, const std::string& error) {
        _OnDownloadError(file, error);
    };
    running->OnDownloadProgressCallback = [this](int totalCount, int currentCount, std::int64_t totalBytes,
                                                 std::int64_t currentBytes) {
        _OnDownloadProgress(totalCount, currentCount, totalBytes, currentBytes);
    };
    running->BeginDownload();
    lastLoadCount = 0;
    co_await engine::WaitFor(running);

    stage::ProgressManager::Instance().UpdateTaskProgress(kTask, kChild, 1.f);
    const int total = running->totalDownloadCount();
    stage::CallBackManager::instance().callBack("UnityUIDownLoad", true, {fmt::format("{}#{}", total, total)});
    if (running->status() == engine::EOperationStatus::Succeed) {
        _OnDownloadSuccess();
    } else {
        _ShowNetworkError("下载失败");
        stage::CallBackManager::instance().callBack("WakeUpUnityComplate", false);
        stage::ProgressManager::Instance().StopTask(kTask);
    }
}

// Stands apart from the update flow: it neither creates a missing package nor calls
// `loadComplete`, and the outcome goes to the log only.
engine::Routine HotUpdateManager::ClearPackageAllCacheFiles() {
    engine::ResourcePackage* p = engine::ResourcePackages::GetPackage(defaultPackageName);
    if (!p) {
        engine::Debug::Log("资源包不存在：" + defaultPackageName);
        co_return;
    }
    auto op = p->ClearAllCacheFilesAsync();
    co_await engine::WaitFor(op);
    engine::Debug::Log(op->status() == engine::EOperationStatus::Succeed ? std::string("清理成功") : op->error());
}

void HotUpdateManager::_OnDownloadProgress(int totalDownloadCount, int currentDownloadCount,
                                           std::int64_t totalBytes, std::int64_t currentBytes) {
    // Stored first, because `GetLoadPercent` below works from these two members.
    currentDownloadBytes = currentBytes;
    totalDownloadBytes = totalBytes;
    // Progress arrives more often than files finish, so the file count is sent only when it
    // changes: counts 0, 0, 1, 1, 2 send "1#2" and "2#2" for a total of two.
    if (currentDownloadCount != lastLoadCount) {
        stage::CallBackManager::instance().callBack("UnityUIDownLoad", true,
                                                    {fmt::format("{}#{}", currentDownloadCount, totalDownloadCount)});
        lastLoadCount = currentDownloadCount;
    }
    stage::ProgressManager::Instance().UpdateTaskProgress(kTask, kChild, GetLoadPercent());
}

void HotUpdateManager::_OnDownloadError(const std::string& fileName, const std::string& error) {
    engine::Debug::LogError("下载失败, 停止下载:" + fileName + ":" + error);
    // One file's error cancels the whole download rather than letting the remaining files go on.
    if (downloader) downloader->CancelDownload();
    stage::CallBackManager::instance().callBack("WakeUpUnityComplate", false);
    stage::ProgressManager::Instance().StopTask(kTask);
}

void HotUpdateManager::_OnDownloadSuccess() {
    // The callback may be empty if `StartHotUpate` was given none.
    if (loadComplete) loadComplete();
}

float HotUpdateManager::GetLoadPercent() const {
    // 0 rather than NaN while nothing is known: the host reads this value.
    if (totalDownloadBytes <= 0) return 0.f;
    // Divided as doubles, since a float cannot hold large byte counts exactly: 50 of 200 bytes
    // gives 0.25.
    return static_cast<float>(static_cast<double>(currentDownloadBytes) / static_cast<double>(totalDownloadBytes));
}

void HotUpdateManager::_ShowNetworkError(const std::string&) {}

}  // namespace HotUpdate
