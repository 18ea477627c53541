#pragma once
// Component, Behaviour and the clone protocol.
//
// A component belongs to exactly one GameObject, which owns it; it dies with
// its object or by Destroy(component). Every concrete component type names
// itself with ENGINE_COMPONENT(Type), which gives it its type name (used by
// the asset layer to write and read it) and its copy for Instantiate: the
// copy constructor copies field values, then RemapReferences points Refs that
// led into the copied tree at the matching copies.

#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/core/object.h"

namespace engine {

class GameObject;
class Transform;

// Original -> copy, for every object and component of an instantiated tree.
class CloneMap {
public:
    void Add(const Object* original, Object* copy) { map_[original] = copy; }
    Object* Find(const Object* original) const {
        auto it = map_.find(original);
        return it == map_.end() ? nullptr : it->second;
    }
    // Points `ref` at the copy of its target when the target was copied;
    // leaves references to objects outside the tree as they are.
    template <class T>
    void Remap(Ref<T>& ref) const {
        if (!ref) return;
        if (Object* copy = Find(ref.get())) ref = Ref<T>(static_cast<T*>(copy));
    }
    template <class T>
    void Remap(std::vector<Ref<T>>& refs) const {
        for (auto& r : refs) Remap(r);
    }

private:
    std::unordered_map<const Object*, Object*> map_;
};

class Component : public Object {
public:
    GameObject* gameObject() const noexcept { return gameObject_; }
    Transform* transform() const noexcept;

    template <class T>
    T* GetComponent() const;
    template <class T>
    T* GetComponentInChildren(bool includeInactive = false) const;
    template <class T>
    std::vector<T*> GetComponentsInChildren(bool includeInactive = false) const;

    // Destroy was called on it or on its object.
    bool markedForDestroy() const noexcept;

    virtual std::string_view typeName() const noexcept = 0;
    virtual std::unique_ptr<Component> CloneComponent() const = 0;
    virtual void RemapReferences(const CloneMap&) {}

    // Lifecycle. Awake runs once, when the object is first active in a scene
    // (inside AddComponent or Instantiate for an active object); OnDestroy runs
    // once, before the component goes, if Awake ran.
    virtual void Awake() {}
    virtual void OnDestroy() {}

protected:
    Component() = default;
    Component(const Component& other) : Object(other) {}
    void DestroyNow() override;
    void DestroyDeferred() override;

private:
    friend class GameObject;
    friend struct ComponentAccess;
    GameObject* gameObject_ = nullptr;
    bool destroyMarked_ = false;
    bool awoken_ = false;
};

// A component with an enabled flag and the frame callbacks. A behaviour
// "runs" while it is enabled and its object is active in a scene: only then
// does it get Start (once, before its first Update), Update, LateUpdate,
// FixedUpdate and OnGUI. Starting to run raises OnEnable, stopping OnDisable.
// Callbacks go in creation order; an exception escaping one is logged and the
// frame goes on with the next.
class Behaviour : public Component {
public:
    bool enabled() const noexcept { return enabled_; }
    void setEnabled(bool enabled);
    // Running now: enabled, object active in hierarchy, awake, not marked for destroy.
    bool isActiveAndEnabled() const noexcept;

    virtual void OnEnable() {}
    virtual void Start() {}
    virtual void Update() {}
    virtual void LateUpdate() {}
    virtual void FixedUpdate() {}
    virtual void OnGUI() {}
    virtual void OnDisable() {}
    virtual void OnApplicationQuit() {}

protected:
    Behaviour() = default;
    Behaviour(const Behaviour& other) : Component(other), enabled_(other.enabled_) {}

private:
    friend struct ComponentAccess;
    bool enabled_ = true;
    bool running_ = false;  // OnEnable raised and OnDisable not yet
    bool started_ = false;
    std::size_t updateSlot_ = static_cast<std::size_t>(-1);
};

#define ENGINE_COMPONENT(Type)                                                                    \
public:                                                                                           \
    static constexpr std::string_view kTypeName = #Type;                                          \
    std::string_view typeName() const noexcept override { return kTypeName; }                     \
    std::unique_ptr<::engine::Component> CloneComponent() const override {                         \
        return std::make_unique<Type>(*this);                              \
    }                                                                                             \
                                                                                                  \
private:

}  // namespace engine
