#pragma once
// ClassObjectPool<T>: reusable plain objects, so the content cache's request
// records and list nodes are not allocated again and again.
//
// The pool owns its idle objects; an object handed out by Spawn belongs to
// the caller until it comes back through Recycle. A refused Recycle (the pool
// is full) destroys the object. ClassPoolTable keeps one shared pool per
// element type (the object manager's table). Main thread only.

#include <memory>
#include <typeindex>
#include <unordered_map>
#include <vector>

namespace stage {

template <class T>
class ClassObjectPool {
public:
    // Filled with `maxcount` new objects; 0 or less: empty and without limit.
    explicit ClassObjectPool(int maxcount) : m_MaxCount(maxcount) {
        for (int i = 0; i < maxcount; ++i) m_Pool.push_back(std::make_unique<T>());
    }

    // The most recently returned idle object; when there is none, a new one
    // with `creatIfPoolEmpty`, else null (and nothing is counted).
    std::unique_ptr<T> Spawn(bool creatIfPoolEmpty) {
        std::unique_ptr<T> obj;
        if (!m_Pool.empty()) {
            obj = std::move(m_Pool.back());
            m_Pool.pop_back();
        } else if (creatIfPoolEmpty) {
            obj = std::make_unique<T>();
        } else {
            return nullptr;
        }
        ++m_NoRecycleCount;
        return obj;
    }

    // False for null, and when a limited pool is already full (the object is
    // then destroyed); every non-null return lowers the handed-out count.
    bool Recycle(std::unique_ptr<T> obj) {
        if (!obj) return false;
        --m_NoRecycleCount;
        if (m_MaxCount > 0 && static_cast<int>(m_Pool.size()) >= m_MaxCount) return false;
        m_Pool.push_back(std::move(obj));
        return true;
    }

    int maxCount() const noexcept { return m_MaxCount; }
    int noRecycleCount() const noexcept { return m_NoRecycleCount; }
    int idleCount() const noexcept { return static_cast<int>(m_Pool.size()); }

private:
    std::vector<std::unique_ptr<T>> m_Pool;  // a stack: the back is the top
    int m_MaxCount;
    int m_NoRecycleCount = 0;
};

// One pool per element type, made with the capacity of its first request.
class ClassPoolTable {
public:
    template <class T>
    std::shared_ptr<ClassObjectPool<T>> GetOrCreate(int maxcount) {
        auto& slot = pools_[std::type_index(typeid(T))];
        if (!slot) slot = std::make_shared<ClassObjectPool<T>>(maxcount);
        return std::static_pointer_cast<ClassObjectPool<T>>(slot);
    }
    void Clear() { pools_.clear(); }

private:
    std::unordered_map<std::type_index, std::shared_ptr<void>> pools_;
};

}  // namespace stage
