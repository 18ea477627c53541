/*
 * Copies the estimator's packaged files into persistent storage, one routine per file, and reports
 * the end through a shared record. copy_streaming_asset starts a coordinating routine, which
 * starts the copies, waits for them and completes the record. A failed copy is only logged, so
 * completion means that each attempt has ended, not that each file is present.
 */
#include "content/estimator/asset_manager.h"

#include "engine/core/application.h"
#include "engine/core/debug.h"
#include "engine/core/mono_behaviour.h"
#include "engine/io/storage.h"
#include "engine/io/web_request.h"

namespace ZEKA {

void InitializeProcess::Complete() {
    // Set before the listeners run, so a listener that reads completed() already sees true.
    completed_ = true;
    // Listeners added during a listener run wait for no later completion.
    auto listeners = std::move(listeners_);
    listeners_.clear();
    // The loop walks the local vector, so a listener that calls onCompleted grows the member list
    // without disturbing this iteration.
    for (auto& listener : listeners)
        if (listener) listener();
}

const std::vector<std::string>& AssetManager::FileNames() {
    static const std::vector<std::string> names = {
        "config_v3.0.0.txt",
        "MODEL_ZK_IM_MIMOVA_v3.1.0.mnn",
        "MODEL_ZK_IM_MIMOVA_v3.1.1.mnn",
        "MODEL_ZK_IM_BLINK_v3.0.1.mnn",
        "MODEL_ZK_IM_FD_v2.1.0.mnn",
        "MODEL_ZK_IM_FT_v2.0.0.mnn",
        "MODEL_ZK_IM_PUPIL_v3.1.0.mnn",
        "MODEL_ZK_IM_TONGUE_v1.2.0.mnn",
        "DigiCert Global Root CA.pem",
    };
    return names;
}

std::string AssetManager::getStreamingPath_for_www() { return engine::Application::streamingAssetsPath() + "/"; }

std::string AssetManager::getPersistentPath_for_www() {
    return "file://" + engine::Application::persistentDataPath() + "/";
}

std::shared_ptr<InitializeProcess> AssetManager::copy_streaming_asset(engine::MonoBehaviour& host) {
    auto process = std::make_shared<InitializeProcess>();
    host.StartCoroutine(copyStreamingAssetsCor(host, FileNames(), process));
    return process;
}

engine::Routine AssetManager::copyStreamingAssetsCor(engine::MonoBehaviour& host, std::vector<std::string> files,
                                                     std::shared_ptr<InitializeProcess> process) {
    // All fetches start in this frame and run side by side; the waits go in
    // list order.
    std::vector<engine::RoutineHandle> copies;
    copies.reserve(files.size());
    for (const auto& name : files) copies.push_back(host.StartCoroutine(copy(name)));
    // The completion never comes in the frame of the call, even when every
    // target is already present.
    co_await engine::NextFrame{};
    // The copies are already running, so this lasts about as long as the slowest one, not the sum
    // of them.
    for (const auto& handle : copies) co_await handle;
    process->Complete();
}

// The name is taken by value because the coroutine still needs it after suspending, when a
// reference could dangle.
engine::Routine AssetManager::copy(std::string fileName) {
    const std::string target = engine::Application::persistentDataPath() + "/" + fileName;
    // Existence is the only test, so changed contents under an unchanged name are not copied over
    // an earlier copy.
    if (engine::File::Exists(target)) co_return;
    const std::string source = getStreamingPath_for_www() + fileName;
    auto request = std::make_unique<engine::WebRequest>(source);
    request->SendWebRequest();
    co_await engine::WaitFor(*request);
    if (request->error() != engine::WebRequest::Error::None) {
        engine::Debug::Log("www.error:" + request->errorText());
        engine::Debug::Log(source);
        co_return;
    }
    std::string error;
    if (!engine::File::WriteAllBytes(target, request->bytes(), &error))
        engine::Debug::LogError("模型文件写入失败: " + target + " " + error);
}

}  // namespace ZEKA
