#pragma once
// Event<Args...>: a multicast callback list.
//
// Handlers run in the order added; the same key may be added twice and then
// runs twice; Remove(key) takes out the first occurrence only. Adding or
// removing while the event is being raised is safe: the raise works on the
// list as it was when it began, and skips handlers removed meanwhile.
// Not thread-safe: main-thread objects only unless the owner locks.

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace engine {

template <class... Args>
class Event {
public:
    using Handler = std::function<void(Args...)>;

    // `key` identifies the handler for Remove (an owner pointer, a tag); a
    // null key makes a handler that only RemoveAll takes out.
    void Add(const void* key, Handler handler) {
        entries_.push_back(std::make_shared<Entry>(Entry{key, std::move(handler), true}));
    }
    void Add(Handler handler) { Add(nullptr, std::move(handler)); }

    bool Remove(const void* key) {
        auto it = std::find_if(entries_.begin(), entries_.end(), [&](auto& e) { return e->key == key && key; });
        if (it == entries_.end()) return false;
        (*it)->live = false;
        entries_.erase(it);
        return true;
    }
    void RemoveAll() {
        for (auto& e : entries_) e->live = false;
        entries_.clear();
    }

    std::size_t count() const noexcept { return entries_.size(); }
    bool empty() const noexcept { return entries_.empty(); }

    void Invoke(Args... args) const {
        auto snapshot = entries_;
        for (auto& e : snapshot)
            if (e->live) e->handler(args...);
    }
    void operator()(Args... args) const { Invoke(args...); }

private:
    struct Entry {
        const void* key;
        Handler handler;
        bool live;
    };
    std::vector<std::shared_ptr<Entry>> entries_;
};

}  // namespace engine
