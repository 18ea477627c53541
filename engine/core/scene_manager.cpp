/*
 * Keeps the build list and carries out scene switches. LoadScene switches at once outside a frame;
 * inside one it leaves an index for ApplyPendingLoad. LoadSceneAsync queues an operation,
 * AdvanceLoads moves the front one on by a step per call and then hands it to ApplyPendingLoad
 * through `activating`. Both routes end in SwitchTo and share the one SceneState. Reset must have
 * run first, since it creates the kept-objects scene and the starting scene.
 */
#include "engine/core/scene.h"

#include <algorithm>

#include "engine/core/detail/world.h"
#include "engine/core/game_object.h"
#include "engine/core/transform.h"

namespace engine {

namespace {

struct BuildEntry {
    std::string name;
    SceneBuilder builder;
    int loadingFrames = 1;
};

struct SceneState {
    std::vector<BuildEntry> build;
    // -1 means no load is waiting. There is one slot, so of several LoadScene calls in a frame the
    // last one wins.
    int pendingIndex = -1;
    std::vector<std::shared_ptr<SceneLoadOperation>> asyncLoads;
    // Already taken off asyncLoads and waiting for ApplyPendingLoad; while it is set no other load
    // advances.
    std::shared_ptr<SceneLoadOperation> activating;
    Event<Scene*> loaded;
};

SceneState& S() {
    static SceneState s;
    return s;
}

// Linear search that returns the first match, so a second entry with the same name can be loaded
// by index only.
int IndexOf(std::string_view name) {
    auto& b = S().build;
    for (std::size_t i = 0; i < b.size(); ++i)
        if (b[i].name == name) return static_cast<int>(i);
    return -1;
}

}  // namespace

// Tears the active scene down and builds the one at `index`.
void SceneManager::SwitchTo(int index) {
    World& w = World::Get();
    if (Scene* old = w.activeScene) {
        // Loops over a copy, because a root that detaches erases itself from roots_ and would
        // upset a loop over the live list.
        std::vector<Transform*> roots = old->roots_;
        for (Transform* r : roots) DestroyImmediate(r->gameObject());
        old->loaded_ = false;
        // Frees the old Scene, so pointers to it must not be used from here on.
        std::erase_if(w.scenes, [&](auto& s) { return s.get() == old; });
    }
    auto& entry = S().build[static_cast<std::size_t>(index)];
    w.scenes.push_back(std::unique_ptr<Scene>(new Scene(entry.name, index)));
    w.activeScene = w.scenes.back().get();
    Scene* scene = w.activeScene;
    InvokeGuarded("Scene builder", [&] {
        // Calling an empty std::function would throw, so an entry without a builder simply gives
        // an empty scene.
        if (entry.builder) entry.builder(*scene);
    });
    // Raised after the builder has run, so listeners find the scene active and its roots in place.
    S().loaded.Invoke(scene);
}

std::vector<GameObject*> Scene::GetRootGameObjects() const {
    std::vector<GameObject*> out;
    for (Transform* t : roots_) out.push_back(t->gameObject());
    return out;
}

void SceneManager::AddToBuild(std::string name, SceneBuilder builder, int loadingFrames) {
    // At least one frame, because AdvanceLoads divides by this number; 0 or -3 is stored as 1.
    S().build.push_back({std::move(name), std::move(builder), std::max(1, loadingFrames)});
}

void SceneManager::ClearBuild() { S().build.clear(); }
int SceneManager::sceneCountInBuildSettings() noexcept { return static_cast<int>(S().build.size()); }
bool SceneManager::HasScene(std::string_view name) { return IndexOf(name) >= 0; }

bool SceneManager::LoadScene(std::string_view name) {
    int index = IndexOf(name);
    if (index < 0) {
        Debug::LogError("LoadScene: no scene named '" + std::string(name) + "' in the build list");
        return false;
    }
    return LoadScene(index);
}

bool SceneManager::LoadScene(int buildIndex) {
    if (buildIndex < 0 || buildIndex >= sceneCountInBuildSettings()) {
        Debug::LogError("LoadScene: build index " + std::to_string(buildIndex) + " is out of range");
        return false;
    }
    // Switching here would destroy objects while the frame is still using them. True then means
    // accepted, not yet loaded.
    if (World::Get().inFrame) {
        S().pendingIndex = buildIndex;
    } else {
        SwitchTo(buildIndex);
    }
    return true;
}

// Only queues the load. The queue shares ownership of the operation, so a caller may drop the
// result without cancelling it.
std::shared_ptr<SceneLoadOperation> SceneManager::LoadSceneAsync(std::string_view name) {
    if (IndexOf(name) < 0) {
        Debug::LogError("LoadSceneAsync: no scene named '" + std::string(name) + "' in the build list");
        return nullptr;
    }
    auto op = std::make_shared<SceneLoadOperation>();
    op->sceneName_ = std::string(name);
    op->loadingFrames_ = S().build[static_cast<std::size_t>(IndexOf(name))].loadingFrames;
    S().asyncLoads.push_back(op);
    return op;
}

Scene* SceneManager::GetActiveScene() noexcept { return World::Get().activeScene; }

Scene* SceneManager::dontDestroyOnLoadScene() noexcept {
    World& w = World::Get();
    // The kept-objects scene stays in front because Reset adds it first and SwitchTo appends new
    // scenes at the back.
    return w.scenes.empty() ? nullptr : w.scenes.front().get();
}

Event<Scene*>& SceneManager::sceneLoaded() { return S().loaded; }

void SceneManager::AdvanceLoads() {
    SceneState& s = S();
    // One async load at a time: loading takes the scene's frames, then it
    // waits at 0.9 until its activation is allowed.
    if (s.activating || s.asyncLoads.empty()) return;
    auto& op = s.asyncLoads.front();
    if (op->framesLoaded_ < op->loadingFrames_) {
        // With 3 loading frames the steps are 0.3, 0.6 and 0.9. Under Hold(0.5) the second step
        // stops at 0.5 and framesLoaded_ stays 1, so after Release the next call goes on to 0.6.
        const float next = 0.9f * static_cast<float>(op->framesLoaded_ + 1) / static_cast<float>(op->loadingFrames_);
        if (op->hold_ >= 0 && next > op->hold_) {
            // The max keeps progress from falling back when the hold is set below what was already
            // reached.
            op->progress_ = std::max(op->progress_, std::min(op->hold_, 0.9f));
            return;
        }
        ++op->framesLoaded_;
        op->progress_ = op->framesLoaded_ == op->loadingFrames_ ? 0.9f : next;
        return;
    }
    if (op->allowSceneActivation) {
        // Copied before the erase, since `op` refers to the queue element that is about to go.
        s.activating = op;
        s.asyncLoads.erase(s.asyncLoads.begin());
    }
}

void SceneManager::ApplyPendingLoad() {
    SceneState& s = S();
    if (s.activating) {
        auto op = s.activating;
        s.activating.reset();
        // Looked up again by name, as the build list may have changed since the request. If the
        // scene is gone no switch happens, but the operation still completes.
        int index = IndexOf(op->sceneName_);
        if (index >= 0) SwitchTo(index);
        op->progress_ = 1.f;
        op->done_ = true;
        s.pendingIndex = -1;
        return;
    }
    if (s.pendingIndex >= 0) {
        int index = s.pendingIndex;
        // Cleared before the switch, so an index set while SwitchTo runs is kept for the next
        // call.
        s.pendingIndex = -1;
        SwitchTo(index);
    }
}

// Drops waiting loads but keeps the build list and the sceneLoaded listeners. Scenes are created
// only when the world has none.
void SceneManager::Reset() {
    SceneState& s = S();
    s.pendingIndex = -1;
    s.asyncLoads.clear();
    s.activating.reset();
    World& w = World::Get();
    if (w.scenes.empty()) {
        // The kept-objects scene, then an empty scene to start in.
        w.scenes.push_back(std::unique_ptr<Scene>(new Scene("DontDestroyOnLoad", -1)));
        w.scenes.push_back(std::unique_ptr<Scene>(new Scene("Untitled", -1)));
        w.activeScene = w.scenes.back().get();
    }
}

}  // namespace engine
