#pragma once
// UnityLog: the overlay's event hub. Relays its object's frame, GUI, destroy
// and quit events to subscriber lists. Handlers are added and removed by key
// from any thread (each list has its own lock); the lists are raised on the
// main thread, from a snapshot, so a handler may change them.

#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "core/singleton.h"

namespace stage {

template <class... Args>
class HubList {
public:
    using Handler = std::function<void(Args...)>;
    void Add(const void* key, Handler handler) {
        std::lock_guard lock(mutex_);
        entries_.push_back({key, std::make_shared<Handler>(std::move(handler))});
    }
    // Takes out the first handler added under `key`.
    void Remove(const void* key) {
        std::lock_guard lock(mutex_);
        for (auto it = entries_.begin(); it != entries_.end(); ++it)
            if (it->key == key) {
                entries_.erase(it);
                return;
            }
    }
    std::size_t count() const {
        std::lock_guard lock(mutex_);
        return entries_.size();
    }
    void Raise(Args... args) const {
        std::vector<std::shared_ptr<Handler>> snapshot;
        {
            std::lock_guard lock(mutex_);
            for (auto& e : entries_) snapshot.push_back(e.handler);
        }
        for (auto& h : snapshot) (*h)(args...);
    }

private:
    struct Entry {
        const void* key;
        std::shared_ptr<Handler> handler;
    };
    mutable std::mutex mutex_;
    std::vector<Entry> entries_;
};

class UnityLog final : public MonoSingleton<UnityLog> {
    ENGINE_COMPONENT(UnityLog)
public:
    UnityLog() = default;
    UnityLog(const UnityLog& other) : MonoSingleton<UnityLog>(other) {}

    HubList<> onApplicationQuit;
    HubList<float> onUpdate;  // the frame's delta time, seconds
    HubList<> onGUI;
    HubList<> onDestroy;
    HubList<> onAwake;  // never raised

    void Update() override;
    void OnGUI() override;
    void OnDestroy() override;
    void OnApplicationQuit() override;
};

}  // namespace stage
