#pragma once
// Object: the base of everything the scene and the asset layer hand out.
//
// Ownership: scene objects (GameObject and its components) are owned by the
// world and die by Destroy / DestroyImmediate or when their scene unloads;
// assets (textures, materials, meshes...) are shared through std::shared_ptr
// and die when their last holder lets go or when destroyed explicitly.
// Everyone else holds a Ref<T>: a weak handle that reads as null once the
// object is destroyed, so "does it still exist" is always a safe question.
// Main thread only.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>

namespace engine {

namespace detail {
struct Liveness {
    bool alive = true;
};
}  // namespace detail

class Object {
public:
    virtual ~Object();
    Object& operator=(const Object&) = delete;

    const std::string& name() const noexcept { return name_; }
    void setName(std::string name) { name_ = std::move(name); }
    int GetInstanceID() const noexcept { return instanceId_; }
    // False once destroyed. A deferred Destroy keeps the object alive until the
    // end of the frame.
    bool alive() const noexcept { return liveness_->alive; }
    const std::shared_ptr<detail::Liveness>& liveness() const noexcept { return liveness_; }

protected:
    Object();
    explicit Object(std::string name);
    // A copy is a new object: it takes the name only, never the identity.
    Object(const Object& other);

    // Called once by DestroyImmediate (and by the end-of-frame pass for
    // Destroy). Scene types tear themselves down here; assets free their
    // resources. The base marks the object dead.
    virtual void DestroyNow();
    // Called by Destroy: scene types defer to the end of the frame; assets
    // die at once.
    virtual void DestroyDeferred() { DestroyNow(); }
    void MarkDead() noexcept { liveness_->alive = false; }

    friend void Destroy(Object* obj);
    friend struct WorldAccess;
    friend void DestroyImmediate(Object* obj);

private:
    std::string name_;
    int instanceId_;
    std::shared_ptr<detail::Liveness> liveness_;
};

// Deferred to the end of the frame for scene objects and components; a no-op
// on null, on a destroyed object and on one already marked.
void Destroy(Object* obj);
// At once, children first.
void DestroyImmediate(Object* obj);

// Weak handle to an Object; compares and tests like a pointer, reads null once
// the object is destroyed.
template <class T>
class Ref {
public:
    Ref() = default;
    Ref(std::nullptr_t) {}
    Ref(T* p) : ptr_(p), life_(p ? static_cast<const Object*>(p)->liveness() : nullptr) {}
    Ref(const std::shared_ptr<T>& p) : Ref(p.get()) {}
    template <class U>
        requires std::is_convertible_v<U*, T*>
    Ref(const Ref<U>& o) : ptr_(o.raw()), life_(o.rawLiveness()) {}

    T* get() const noexcept { return life_ && life_->alive ? ptr_ : nullptr; }
    T* operator->() const noexcept { return get(); }
    T& operator*() const noexcept { return *get(); }
    explicit operator bool() const noexcept { return get() != nullptr; }
    operator T*() const noexcept { return get(); }
    void reset() noexcept {
        ptr_ = nullptr;
        life_.reset();
    }

    // The pointer as set, dead or alive; for identity maps only.
    T* raw() const noexcept { return ptr_; }
    const std::shared_ptr<detail::Liveness>& rawLiveness() const noexcept { return life_; }

private:
    T* ptr_ = nullptr;
    std::shared_ptr<detail::Liveness> life_;
};

template <class T, class U>
bool operator==(const Ref<T>& a, const Ref<U>& b) noexcept {
    return a.get() == b.get();
}
template <class T>
bool operator==(const Ref<T>& a, std::nullptr_t) noexcept {
    return a.get() == nullptr;
}

}  // namespace engine
