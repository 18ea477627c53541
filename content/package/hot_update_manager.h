#pragma once
// The resource-package patch flow: at every wake-up brings the local copy of
// the package up to date (initialise, version, manifest, download of the
// changed files), reporting to the host ("UnityUIDownLoad",
// "WakeUpUnityComplate") and to child "UIPackage" of progress task
// "WakeUpUnity", then runs the completion action once.
//
// HotUpdateManager is a scene component on an object of the "Main" scene;
// it keeps itself in `instance` while it lives. The package object stays in
// the package registry, so a second wake-up starts at the version update.
// The Tool classes answer the package system's questions: server URLs
// (server base + "/" + file name) and which files the app package ships.
// Main thread only.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "engine/core/mono_behaviour.h"
#include "engine/core/routine.h"
#include "engine/package/resource_package.h"

namespace HotUpdate {

namespace Tool {

struct StreamingAssetsDefine {
    static constexpr const char* RootFolderName = "yoo";
};

class RemoteServices final : public engine::IRemoteServices {
public:
    RemoteServices(std::string defaultHostServer, std::string fallbackHostServer)
        : _defaultHostServer(std::move(defaultHostServer)), _fallbackHostServer(std::move(fallbackHostServer)) {}
    std::string GetRemoteMainURL(const std::string& fileName) override { return _defaultHostServer + "/" + fileName; }
    std::string GetRemoteFallbackURL(const std::string& fileName) override {
        return _fallbackHostServer + "/" + fileName;
    }

private:
    std::string _defaultHostServer;
    std::string _fallbackHostServer;
};

// True when "<streaming>/yoo/<package>/<file>" exists.
class QueryStreamingAssetsFileServices final : public engine::IBuildinQueryServices {
public:
    bool Query(const std::string& packageName, const std::string& fileName) override;
};

}  // namespace Tool

class HotUpdateManager : public engine::MonoBehaviour {
    ENGINE_COMPONENT(HotUpdateManager)

public:
    HotUpdateManager() = default;
    HotUpdateManager(const HotUpdateManager&) = default;

    static HotUpdateManager* instance() noexcept { return instance_.get(); }

    int playMode = 0;  // 0 editor simulation, 1 offline, 2 host
    std::string defaultPackageName;
    std::string defaultHostServer;
    std::string fallbackHostServer;
    int downloadingMaxNumber = 10;
    int failedTryAgain = 3;
    int timeout = 60;
    engine::ResourcePackage* package = nullptr;
    std::shared_ptr<engine::ResourceDownloaderOperation> downloader;
    std::function<void()> loadComplete;
    std::int64_t currentDownloadBytes = 0;
    std::int64_t totalDownloadBytes = 0;
    int lastLoadCount = 0;

    void Awake() override;
    void OnDestroy() override;

    // defaultHostServer = HFDllUrl + "Android/" + GameVesion (no separator added).
    void Init();
    void StartHotUpate(std::function<void()> loadComplete);
    engine::Routine CheckDownload(bool autoDownload);
    engine::Routine Download();
    engine::Routine ClearPackageAllCacheFiles();

    void _OnDownloadProgress(int totalDownloadCount, int currentDownloadCount, std::int64_t totalDownloadBytes,
                             std::int64_t currentDownloadBytes);
    void _OnDownloadError(const std::string& fileName, const std::string& error);
    void _OnDownloadSuccess();
    // Current over total bytes; 0 while the total is 0.
    float GetLoadPercent() const;
    // Receives each failure text; shows nothing.
    void _ShowNetworkError(const std::string& message);
    std::optional<engine::InitializeParameters> _GetInitializeParameters() const;

private:
    void FailFlow(const std::string& text, const std::string& detail);
    static inline engine::Ref<HotUpdateManager> instance_;
};

// An empty plain singleton.
class HotPatchManager {
public:
    static HotPatchManager& Instance() {
        static HotPatchManager manager;
        return manager;
    }
};

}  // namespace HotUpdate
