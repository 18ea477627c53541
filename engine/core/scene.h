#pragma once
// Scenes and the scene manager.
//
// A scene owns its root objects (and through them their subtrees). Scenes
// come from builders registered in build order; loading one (single mode)
// tears the active scene down, children first, keeps the objects marked
// DontDestroyOnLoad, then runs the builder, whose objects wake at once.
// A load asked for inside a frame happens between frames (after the
// frame's destroys); outside a frame it happens at once. Main thread only.

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/async_operation.h"
#include "engine/core/event.h"

namespace engine {

class GameObject;
class Transform;

class Scene {
public:
    const std::string& name() const noexcept { return name_; }
    int buildIndex() const noexcept { return buildIndex_; }  // -1 for scenes outside the build list
    bool isLoaded() const noexcept { return loaded_; }
    std::vector<GameObject*> GetRootGameObjects() const;
    int rootCount() const noexcept { return static_cast<int>(roots_.size()); }

private:
    friend class SceneManager;
    friend class GameObject;
    friend class Transform;
    friend struct WorldAccess;
    Scene(std::string name, int buildIndex) : name_(std::move(name)), buildIndex_(buildIndex) {}
    std::string name_;
    int buildIndex_;
    bool loaded_ = true;
    std::vector<Transform*> roots_;
};

using SceneBuilder = std::function<void(Scene&)>;

// Progress climbs evenly to 0.9 over the scene's loading frames (one unless
// registered otherwise); with allowSceneActivation false it holds at 0.9;
// once allowed the switch happens between frames and progress reads 1.
class SceneLoadOperation final : public AsyncOperation {
public:
    bool isDone() const override { return done_; }
    float progress() const override { return progress_; }
    bool allowSceneActivation = true;

    // Keeps the load from climbing past `progress` (0..0.9) until released,
    // as a slow device would; for tests of what waits on a load.
    void Hold(float progress) noexcept { hold_ = progress; }
    void Release() noexcept { hold_ = -1; }

private:
    friend class SceneManager;
    std::string sceneName_;
    float progress_ = 0;
    int framesLoaded_ = 0;
    int loadingFrames_ = 1;
    float hold_ = -1;
    bool done_ = false;
};

class SceneManager {
public:
    // Build list: index = order of registration. `loadingFrames` (1 or more)
    // is how many frames an async load of the scene takes.
    static void AddToBuild(std::string name, SceneBuilder builder, int loadingFrames = 1);
    static void ClearBuild();
    static int sceneCountInBuildSettings() noexcept;
    static bool HasScene(std::string_view name);

    // False (logged) when no scene of that name or index is in the build list.
    static bool LoadScene(std::string_view name);
    static bool LoadScene(int buildIndex);
    static std::shared_ptr<SceneLoadOperation> LoadSceneAsync(std::string_view name);

    static Scene* GetActiveScene() noexcept;
    // The scene of objects kept across loads.
    static Scene* dontDestroyOnLoadScene() noexcept;

    static Event<Scene*>& sceneLoaded();

    // Player loop internals.
    static void AdvanceLoads();
    static void ApplyPendingLoad();
    static void Reset();

private:
    static void SwitchTo(int index);
};

}  // namespace engine
