#include "core/bootstrap.h"

#include "core/app_const.h"
#include "core/log/debug_overlay.h"
#include "core/main_scene.h"
#include "core/settings_files.h"
#include "core/startup_seams.h"
#include "core/util.h"
#include "engine/core/application.h"
#include "engine/core/debug.h"
#include "engine/core/scene.h"
#include "engine/io/storage.h"
#include "engine/io/zip_archive.h"

namespace stage {

namespace {
// Entries inflated at once while unpacking the bundle archive: start-up waits
// for it, and the work is mostly copying and CRC checks.
constexpr int kUnpackThreads = 4;
}  // namespace

void MainLaunch::Start() { LoadMain(); }

bool MainLaunch::LoadMain() {
    auto launch = SettingsFiles::ReadLaunch();
    if (!launch) return false;
    AppConst::HFDllUrl = launch->HFDllUrl;
    if (!MainScene::startScene().empty()) {
        engine::SceneManager::LoadSceneAsync(MainScene::startScene());
        return true;
    }
    engine::SceneManager::LoadSceneAsync(launch->HotFixMode == 1 ? "Main_HF" : "Main");
    return true;
}

void SubGameManager::Awake() {
    if (AppConst::Initializes) return;
    Init();
    if (!configRead_) return;
    StartCoroutine(Loading());
}

void SubGameManager::Init() {
    configRead_ = LoadGameConfigFunc();
    if (configRead_) SetDebugFunc(AppConst::DebugMode);
}

bool SubGameManager::LoadGameConfigFunc() { return SettingsFiles::LoadGameConfig(); }

void SubGameManager::SetDebugFunc(bool isDebug) {
    engine::Debug::setLogEnabled(isDebug);
    if (unityLogGo) {
        unityLogGo->SetActive(isDebug);
        return;
    }
    if (unityLogPre && isDebug && !engine::GameObject::Find("UnityLog(Clone)")) {
        unityLogGo = engine::Instantiate(unityLogPre.get());
        DebugInfoLog::Instance()->setIsShow(true);
    }
}

engine::Routine SubGameManager::Loading() {
    co_await engine::NextFrame{};
    bundleLoading();
}

void SubGameManager::bundleLoading() {
    MonoSingleton<SubGameManager>::Init();
    AppConst::initPlatform();
    _dataPath = Util::DeviceStreamingAssetsPath();
    engine::Screen::setSleepTimeout(engine::Screen::NeverSleep);
    if (AppConst::GameFrameRate != 0) {
        engine::Application::setTargetFrameRate(AppConst::GameFrameRate);
        engine::Debug::Log(std::to_string(AppConst::GameFrameRate));
    }
    if (!AppConst::BundleMode) return;
    // The previous unpack is not deleted here: the new one replaces it whole
    // once complete (StreamingFileMoveFunc), so a cut archive leaves the last
    // complete folder in place.
    std::string zipPath = _dataPath + "/BundleAssets.zip";
    engine::Debug::Log(zipPath);
    StreamingFileMoveFunc(zipPath);
}

bool SubGameManager::StreamingFileMoveFunc(const std::string& zipPath) {
    std::string persistent = Util::DevicePersistentPath();
    std::string copy = persistent + "/BundleAssets.zip";
    std::string bundleFolder = persistent + "/BundleAssets/";
    std::string packaged = Util::ResolvePackagedAddress(zipPath);
    std::string error;
    if (!engine::File::Exists(packaged)) {
        // No archive in the package: nothing to unpack, and neither a copy
        // nor bundles left by an earlier start may pass for this one's.
        engine::Debug::LogWarning("No bundle archive in the package: " + zipPath);
        engine::File::Delete(copy);
        if (!engine::Directory::Delete(bundleFolder, &error)) {
            engine::Debug::LogError("BundleAssets not deleted: " + error);
            return false;
        }
    } else if (!engine::File::Copy(packaged, copy, &error)) {
        engine::Debug::LogError("Bundle archive not written: " + error);
        return false;
    }
    engine::Debug::Log("解压目录" + persistent + "/");
    if (engine::File::Exists(copy)) {
        engine::Debug::Log(std::to_string(engine::File::Length(copy).value_or(0)));
        auto zip = engine::ZipArchive::OpenFile(copy, &error);
        if (!zip || !zip->ExtractReplacing(persistent + "/", &error, AppConst::MaxUnpackBytes, kUnpackThreads)) {
            engine::Debug::LogError("Bundle archive not unpacked: " + error);
            // A complete earlier unpack is still whole: start with it.
            if (!engine::Directory::Exists(bundleFolder)) return false;
            engine::Debug::LogWarning("The bundles unpacked by an earlier start stay in use");
        }
        if (StartupSeams::initAssetBundleManifest) StartupSeams::initAssetBundleManifest();
        else engine::Debug::LogWarning("bundle loading is not part of this build; manifest not loaded");
    }
    AppConst::Initializes = true;
    return true;
}

}  // namespace stage
