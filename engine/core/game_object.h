#pragma once
// GameObject: a named node of a scene, owning its components; its first
// component is always its Transform.
//
// Ownership: created with GameObject::Create (at the active scene's root) or
// by Instantiate; owned by the world; dies by Destroy (end of frame) or
// DestroyImmediate, with its children, or when its scene unloads.
// Template objects (CreateTemplate, used by the asset layer) live outside every
// scene: they get no lifecycle callbacks, are not found by Find, survive scene
// loads and die only when their owner destroys them.
// Lookups go depth-first, pre-order, in child order. Main thread only.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/math.h"

namespace engine {

class Scene;

class GameObject final : public Object {
public:
    // A new active object at the root of the active scene.
    static GameObject* Create(std::string name = "GameObject");
    // A new object outside every scene, for templates and assets.
    static GameObject* CreateTemplate(std::string name = "GameObject");

    ~GameObject() override;

    Transform* transform() const noexcept { return transform_; }
    Scene* scene() const noexcept;
    bool isTemplate() const noexcept;
    // Destroy was called on it or an ancestor; it goes at the end of the frame.
    bool markedForDestroy() const noexcept { return destroyMarked_; }

    bool activeSelf() const noexcept { return activeSelf_; }
    bool activeInHierarchy() const noexcept { return activeInHierarchy_; }
    // Raises OnEnable / OnDisable on the behaviours whose running state changes
    // (Awake first for components that never woke).
    void SetActive(bool active);

    // Layer index 0..31 (see LayerMask for names).
    int layer() const noexcept { return layer_; }
    void setLayer(int layer) noexcept { layer_ = layer; }

    template <class T, class... Args>
    T* AddComponent(Args&&... args) {
        return static_cast<T*>(AttachComponent(std::make_unique<T>(std::forward<Args>(args)...)));
    }
    // Adds an already built component; returns it. Awake / OnEnable follow at
    // once when the object is active in a scene.
    Component* AttachComponent(std::unique_ptr<Component> component);

    // First component that is-a T (a Renderer query finds a SkinnedMeshRenderer).
    template <class T>
    T* GetComponent() const {
        for (auto& c : components_)
            if (auto* t = dynamic_cast<T*>(c.get()); t && c->alive()) return t;
        return nullptr;
    }
    template <class T>
    std::vector<T*> GetComponents() const {
        std::vector<T*> out;
        for (auto& c : components_)
            if (auto* t = dynamic_cast<T*>(c.get()); t && c->alive()) out.push_back(t);
        return out;
    }
    // The component already there, or a new one.
    template <class T>
    T* GetOrAddComponent() {
        if (T* t = GetComponent<T>()) return t;
        return AddComponent<T>();
    }
    // Self first, then descendants depth-first pre-order; active objects only
    // unless includeInactive.
    template <class T>
    T* GetComponentInChildren(bool includeInactive = false) const;
    template <class T>
    std::vector<T*> GetComponentsInChildren(bool includeInactive = false) const;
    // Self, then each parent up to the root.
    template <class T>
    T* GetComponentInParent() const;

    // Swaps the object's Transform for `replacement`, a Transform subtype
    // (RectTransform), in place: parent, sibling place, children, scene root
    // and the other components stay; the caller has copied the local values
    // into `replacement`. The old Transform dies (its Refs read null). Null
    // `replacement`: nothing happens and the current transform is returned.
    Transform* ReplaceTransform(std::unique_ptr<Transform> replacement);

    std::size_t componentCount() const noexcept { return components_.size(); }
    Component* componentAt(std::size_t i) const { return components_[i].get(); }

    // Scene-wide lookups over every loaded scene and the kept objects.
    // By exact name, active objects only.
    static GameObject* Find(std::string_view name);
    // By exact name, inactive objects too.
    static GameObject* FindIncludingInactive(std::string_view name);
    // First component of type T on an active object (a disabled behaviour counts).
    template <class T>
    static T* FindObjectOfType();
    template <class T>
    static std::vector<T*> FindObjectsOfType();
    // Every live scene object in creation order (templates excluded).
    static std::vector<GameObject*> AllSceneObjects();

private:
    explicit GameObject(std::string name, bool isTemplate);
    void DestroyNow() override;
    void DestroyDeferred() override;
    void CollectComponents(std::vector<Component*>& out, bool includeInactive) const;

    friend class Transform;
    friend struct ComponentAccess;
    friend struct WorldAccess;
    friend struct CloneAccess;

    Transform* transform_ = nullptr;
    std::vector<std::unique_ptr<Component>> components_;
    bool activeSelf_ = true;
    bool activeInHierarchy_ = false;
    bool isTemplate_ = false;
    bool destroyMarked_ = false;
    bool tornDown_ = false;
    int layer_ = 0;
    Scene* ownScene_ = nullptr;  // set on roots only; children follow their root
};

// Deep copy of `original` and every component in it. The copy is named after
// the original with "(Clone)" appended, is put at the active scene's root (or
// under `parent`), and wakes before Instantiate returns if it is active.
// With a parent and worldPositionStays false, the copy keeps the original's
// local position, rotation and scale under its new parent.
GameObject* Instantiate(const GameObject* original, Transform* parent = nullptr, bool worldPositionStays = false);
GameObject* Instantiate(const GameObject* original, Vector3 position, Quaternion rotation, Transform* parent = nullptr);

// Keeps a root object and its subtree across scene loads.
void DontDestroyOnLoad(GameObject* obj);

}  // namespace engine

#include "engine/core/detail/game_object_impl.h"
