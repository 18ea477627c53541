#pragma once
// Where the launcher reaches the object cache and the resource-package patch
// flow, which join the build beside it. Set on the main thread when the
// stage is assembled (host/app). An empty object-cache slot is skipped with
// a warning; empty patch-flow slots count as a patch flow that succeeds at
// once, so the module still loads where no resource package is built.

#include <functional>

namespace engine {
class Transform;
}

namespace stage {

struct LauncherSeams {
    // ObjectManager.Init(recycle root, scene root).
    static inline std::function<void(engine::Transform* recycleTrs, engine::Transform* sceneTrs)> initObjectCache;
    // HotUpdateManager.instance.Init(): the patch flow's set-up.
    static inline std::function<void()> patchInit;
    // HotUpdateManager.instance.StartHotUpate(onComplete): calls onComplete
    // only when the flow succeeds.
    static inline std::function<void(std::function<void()> onComplete)> patchStart;
    // AssetBundleManager.LoadAssetBundleConfig() of the resource cache.
    static inline std::function<void()> loadAssetBundleConfig;

    static void Reset() {
        initObjectCache = nullptr;
        patchInit = nullptr;
        patchStart = nullptr;
        loadAssetBundleConfig = nullptr;
    }
};

}  // namespace stage
