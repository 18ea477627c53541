/*
 * Answers component queries by dynamic_cast, so asking for a base type also finds derived
 * components. Downward searches follow Transform children, the upward one follows parent links,
 * and scene-wide ones filter AllSceneObjects by activity. The Component versions forward to the
 * owning GameObject and give null or an empty vector when there is none.
 */
#pragma once
// Template members of GameObject and Component that need Transform.

#include "engine/core/transform.h"

namespace engine {

template <class T>
T* GameObject::GetComponentInChildren(bool includeInactive) const {
    // An inactive object ends the search for its whole subtree, because its descendants cannot be
    // active in the hierarchy either.
    if (!includeInactive && !activeInHierarchy_) return nullptr;
    if (T* t = GetComponent<T>()) return t;
    for (Transform* child : transform_->children())
        if (T* t = child->gameObject()->GetComponentInChildren<T>(includeInactive)) return t;
    return nullptr;
}

template <class T>
std::vector<T*> GameObject::GetComponentsInChildren(bool includeInactive) const {
    std::vector<Component*> all;
    // Gathers live components of every type first, then filters, keeping the depth-first order.
    CollectComponents(all, includeInactive);
    std::vector<T*> out;
    for (Component* c : all)
        if (auto* t = dynamic_cast<T*>(c)) out.push_back(t);
    return out;
}

template <class T>
T* GameObject::GetComponentInParent() const {
    // Activity is not checked on the way up, so an inactive ancestor can match.
    for (const Transform* t = transform_; t; t = t->parent())
        if (T* found = t->gameObject()->GetComponent<T>()) return found;
    return nullptr;
}

template <class T>
T* GameObject::FindObjectOfType() {
    for (GameObject* go : AllSceneObjects())
        if (go->activeInHierarchy())
            if (T* t = go->GetComponent<T>()) return t;
    return nullptr;
}

template <class T>
std::vector<T*> GameObject::FindObjectsOfType() {
    std::vector<T*> out;
    for (GameObject* go : AllSceneObjects())
        if (go->activeInHierarchy())
            for (T* t : go->GetComponents<T>()) out.push_back(t);
    return out;
}

inline Transform* Component::transform() const noexcept { return gameObject_ ? gameObject_->transform() : nullptr; }

template <class T>
T* Component::GetComponent() const {
    return gameObject_ ? gameObject_->GetComponent<T>() : nullptr;
}
template <class T>
T* Component::GetComponentInChildren(bool includeInactive) const {
    return gameObject_ ? gameObject_->GetComponentInChildren<T>(includeInactive) : nullptr;
}
template <class T>
std::vector<T*> Component::GetComponentsInChildren(bool includeInactive) const {
    return gameObject_ ? gameObject_->GetComponentsInChildren<T>(includeInactive) : std::vector<T*>{};
}

}  // namespace engine

namespace engine {
// Also true when only the owner is marked, as after Destroy on the object or on an ancestor.
inline bool Component::markedForDestroy() const noexcept {
    return destroyMarked_ || (gameObject_ && gameObject_->markedForDestroy());
}
}  // namespace engine
