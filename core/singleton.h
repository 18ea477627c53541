#pragma once
// The three singleton bases.
//
// - MonoSingleton<T>: a scene component. `Instance()` returns the kept
//   component, else the first active T in the scene, else a new T on a new
//   object named "_" + T's type name. The component's own creation does not
//   register it; the first read does. Lives as long as its object.
// - Singleton<T>: a plain object made by T's default constructor on first
//   read. Main thread only (no lock).
// - singleton<T>: the same, safe to read from any thread: made once under a
//   lock, later reads take none.
// `Reset()` on each drops the instance, for tests and player restarts.

#include <atomic>
#include <memory>
#include <mutex>
#include <string>

#include "engine/core/game_object.h"
#include "engine/core/mono_behaviour.h"

namespace stage {

template <class T>
class MonoSingleton : public engine::MonoBehaviour {
public:
    static T* Instance() {
        if (!instance_) instance_ = engine::GameObject::FindObjectOfType<T>();
        if (!instance_) {
            auto* go = engine::GameObject::Create("_" + std::string(T::kTypeName));
            instance_ = go->template AddComponent<T>();
        }
        return instance_.get();
    }
    // The kept instance, without finding or making one.
    static T* Existing() noexcept { return instance_.get(); }
    static void Reset() noexcept { instance_.reset(); }

    // Empty here; subclasses call their own from their set-up.
    virtual void Init() {}

protected:
    MonoSingleton() = default;
    MonoSingleton(const MonoSingleton& other) : engine::MonoBehaviour(other) {}

private:
    static inline engine::Ref<T> instance_;
};

template <class T>
class Singleton {
public:
    static T& Instance() {
        if (!m_Instance) m_Instance = std::make_unique<T>();
        return *m_Instance;
    }
    static void Reset() { m_Instance.reset(); }

private:
    static inline std::unique_ptr<T> m_Instance;
};

template <class T>
class singleton {
public:
    static T& Instance() {
        T* p = _Instance.load(std::memory_order_acquire);
        if (!p) {
            std::lock_guard lock(padlock);
            p = _Instance.load(std::memory_order_relaxed);
            if (!p) {
                p = new T();
                _Instance.store(p, std::memory_order_release);
            }
        }
        return *p;
    }
    // Not safe against concurrent readers; tests only.
    static void Reset() {
        std::lock_guard lock(padlock);
        delete _Instance.exchange(nullptr);
    }

private:
    static inline std::atomic<T*> _Instance{nullptr};
    static inline std::mutex padlock;
};

}  // namespace stage
