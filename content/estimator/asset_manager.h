#pragma once
// The face estimator's configuration and model files travel in the app
// package and are read by the estimator from persistent storage: the
// AssetManager copies them across before face capture initialises the
// estimator, and tells the waiting drivers through an InitializeProcess.
//
// Ownership: each copy_streaming_asset call makes its own record, shared by
// the copier and every caller that keeps it. The copy routines run on the
// component the caller passes and end with it; a record whose component dies
// first is never completed. Main thread only.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/routine.h"

namespace engine {
class MonoBehaviour;
}

namespace ZEKA {

// The completion record of one copy. `completed` is set only by the copier;
// every listener added to `onCompleted` runs once, in a frame after the call
// that started the copy.
class InitializeProcess {
public:
    bool completed() const noexcept { return completed_; }
    void onCompleted(std::function<void()> listener) { listeners_.push_back(std::move(listener)); }

private:
    friend class AssetManager;
    void Complete();

    bool completed_ = false;
    std::vector<std::function<void()>> listeners_;
};

class AssetManager {
public:
    AssetManager() = delete;

    // The files in copy order, each directly under the packaged folder and
    // copied to the same name directly under persistent storage.
    static const std::vector<std::string>& FileNames();

    // Starts the copy of every file as routines on `host` and returns its
    // record at once, before anything is copied.
    static std::shared_ptr<InitializeProcess> copy_streaming_asset(engine::MonoBehaviour& host);

    // The packaged folder followed by "/": a plain path the web request reads
    // as a local file (no scheme is added).
    static std::string getStreamingPath_for_www();
    // "file://" + persistent folder + "/"; the copy itself does not use it.
    static std::string getPersistentPath_for_www();

    static engine::Routine copyStreamingAssetsCor(engine::MonoBehaviour& host, std::vector<std::string> files,
                                                  std::shared_ptr<InitializeProcess> process);
    // Copies one file unless its target exists. A failed read is logged and
    // writes nothing; the write goes through a temporary file, so a cut copy
    // never leaves a truncated model behind for the next start.
    static engine::Routine copy(std::string fileName);
};

}  // namespace ZEKA
