#pragma once
// Where the UI manager, the window helpers and the UI widgets of the core
// reach code of higher layers: the script interpreter, the resource package,
// the object and resource caches and the role registry. Each slot is set
// once, on the main thread, by the stage's start (stage::StartStage); an
// empty slot is skipped with a warning where it is used.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/script/script_value.h"

namespace engine {
class GameObject;
class Object;
}  // namespace engine

namespace stage {

class LifecycleObject;
class Window;

// The outcome of a call into a module object by name.
struct ModuleCall {
    bool found = false;      // the module class has the method and it ran
    bool hasResult = false;  // it returned a value (nil counts)
    engine::script::ScriptValue value;
};

struct UISeams {
    // RoleManager.DeleteRole(roleID) without a callback key.
    static inline std::function<void(const std::string& roleID)> deleteRole;
    // Removes roleID from RoleManager.role_ModelTypes.
    static inline std::function<void(const std::string& roleID)> forgetRoleModelType;

    // The interpreter domain makes module window class `className` as a
    // Window (null, logged, when the module lacks it or nothing is loaded).
    static inline std::function<std::shared_ptr<Window>(const std::string& className)> makeModuleWindow;
    // Invokes `method` on module object `target` by name through its class
    // `className`, with `args` (looked up by their count).
    static inline std::function<ModuleCall(LifecycleObject& target, const std::string& className,
                                           const std::string& method, const std::vector<engine::script::ScriptValue>& args)>
        invokeModule;

    // YooAssetManager.LoadResouceSync<GameObject>(location): a window template
    // of the resource package, or null (logged by the package).
    static inline std::function<engine::GameObject*(const std::string& location)> loadWindowTemplate;
    // ObjectManager.ReleaseObject(obj, maxCacheCount, destoryCache, recycleParent).
    static inline std::function<void(engine::GameObject* obj, int maxCacheCount, bool destoryCache, bool recycleParent)>
        releaseObject;
    // ObjectManager.IsObjectManagerCreat(obj).
    static inline std::function<bool(const engine::GameObject* obj)> isObjectManagerCreat;

    // ResourceManager: the sprite at `path`, loaded synchronously (null when
    // missing or not a sprite), and the same started asynchronously at
    // `priority`, `done` getting the loaded object or null.
    static inline std::function<engine::Object*(const std::string& path)> loadSprite;
    static inline std::function<void(const std::string& path, int priority, std::function<void(engine::Object*)> done)>
        loadSpriteAsync;

    static void Reset() {
        deleteRole = nullptr;
        forgetRoleModelType = nullptr;
        makeModuleWindow = nullptr;
        invokeModule = nullptr;
        loadWindowTemplate = nullptr;
        releaseObject = nullptr;
        isObjectManagerCreat = nullptr;
        loadSprite = nullptr;
        loadSpriteAsync = nullptr;
    }
};

}  // namespace stage
