#pragma once
// The world: owner of every GameObject, the update order of behaviours and
// the destroy queue. Internal to engine/core.

#include <memory>
#include <thread>
#include <vector>

#include "engine/core/game_object.h"
#include "engine/core/scene.h"

namespace engine {

class Behaviour;

struct World {
    std::vector<std::unique_ptr<GameObject>> objects;     // creation order; null slots compacted after destroys
    std::vector<Behaviour*> behaviours;                   // update order (creation order); null = gone
    std::vector<Object*> pendingDestroy;                  // marked by Destroy, torn down at frame end
    std::vector<std::unique_ptr<GameObject>> graveyard;   // torn down this frame, freed at frame end
    std::vector<std::unique_ptr<Component>> deadComponents;
    std::vector<std::unique_ptr<Scene>> scenes;           // loaded scenes; [0] is the kept-objects scene
    Scene* activeScene = nullptr;
    std::thread::id mainThread;
    bool inFrame = false;

    static World& Get();
};

// Lifecycle plumbing, friends of the scene types.
struct WorldAccess {
    static void Adopt(std::unique_ptr<GameObject> go);
    static void RefreshActive(GameObject* go);
    static void TearDown(GameObject* go);
    static void TearDownComponent(Component* c, bool removeFromObject);
    static void RunDestroyPass();
    static void FreeDead();
    static void SetRootScene(GameObject* root, Scene* scene);
    static void DestroyAll(bool quitting);
    static void MarkDead(Object* obj) noexcept { obj->MarkDead(); }
};

// Exceptions escaping a callback are logged; the caller goes on.
template <class F>
void InvokeGuarded(const char* what, F&& f);

}  // namespace engine

#include <exception>
#include <string>

#include "engine/core/debug.h"

namespace engine {

template <class F>
void InvokeGuarded(const char* what, F&& f) {
    try {
        f();
    } catch (const std::exception& e) {
        Debug::LogException(std::string(what) + ": " + e.what());
    } catch (...) {
        Debug::LogException(std::string(what) + ": unknown exception");
    }
}

}  // namespace engine

// Scene-graph calls are main-thread only; debug builds reject other threads.
#ifndef NDEBUG
#include <cassert>
#define ENGINE_MAIN_THREAD_ONLY()                                                                    \
    assert((::engine::World::Get().mainThread == std::thread::id() ||                               \
            ::engine::World::Get().mainThread == std::this_thread::get_id()) &&                     \
           "scene-graph call off the main thread")
#else
#define ENGINE_MAIN_THREAD_ONLY() ((void)0)
#endif
