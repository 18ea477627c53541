/*
 * Runs the life of scene objects and components, from creation or cloning through activation to
 * delayed freeing. World::objects owns the objects, and activity changes travel down the tree
 * through RefreshActive, which calls Wake or StopRunning. Destroy only marks and queues;
 * RunDestroyPass tears the queued entries down later. Teardown parks memory in the graveyard or
 * deadComponents, so pointers stay readable until FreeDead, which must therefore follow the pass.
 * Callbacks may re-enter this code, which is why flags change before callbacks run and loops go by
 * index or over copies.
 */
#include "engine/core/game_object.h"

#include <algorithm>

#include "engine/core/detail/component_access.h"
#include "engine/core/detail/world.h"
#include "engine/core/mono_behaviour.h"
#include "engine/core/routine.h"
#include "engine/core/scene.h"
#include "engine/core/transform.h"

namespace engine {

World& World::Get() {
    static World world;
    return world;
}

namespace {

// Stores the list index in the behaviour, so Unregister can find the entry without a search.
void Register(Behaviour* b) {
    World& w = World::Get();
    ComponentAccess::slot(b) = w.behaviours.size();
    w.behaviours.push_back(b);
}

void Unregister(Behaviour* b) {
    World& w = World::Get();
    std::size_t slot = ComponentAccess::slot(b);
    // Nulls the entry instead of erasing it: a loop running over the list by index keeps its
    // place, and the other slots stay valid until FreeDead compacts.
    if (slot < w.behaviours.size() && w.behaviours[slot] == b) w.behaviours[slot] = nullptr;
    ComponentAccess::slot(b) = static_cast<std::size_t>(-1);
}

void StopRunning(Behaviour* b, bool stopRoutines) {
    if (!ComponentAccess::running(b)) return;
    // Cleared before OnDisable, so a nested call from the callback returns at the check above and
    // OnDisable runs once.
    ComponentAccess::running(b) = false;
    // Disabling a behaviour passes false and leaves its routines alive; deactivating the object or
    // tearing the component down passes true.
    if (stopRoutines)
        if (auto* mb = dynamic_cast<MonoBehaviour*>(b)) RoutineScheduler::StopAll(mb);
    InvokeGuarded("OnDisable", [&] { b->OnDisable(); });
}

// Awake (once) and OnEnable for a component of an object that is active in a scene.
void Wake(Component* c) {
    GameObject* go = c->gameObject();
    if (!c->alive() || ComponentAccess::marked(c)) return;
    if (!ComponentAccess::awoken(c)) {
        // Set before the call, so activity changes made inside Awake cannot start it a second
        // time.
        ComponentAccess::awoken(c) = true;
        InvokeGuarded("Awake", [&] { c->Awake(); });
    }
    auto* b = dynamic_cast<Behaviour*>(c);
    // Everything is checked after Awake, which may have destroyed or disabled the component or
    // deactivated the object. If Awake itself enabled the behaviour, setEnabled has already run
    // OnEnable and the running flag prevents a repeat.
    if (b && c->alive() && ComponentAccess::enabled(b) && !ComponentAccess::running(b) && go->activeInHierarchy()) {
        ComponentAccess::running(b) = true;
        InvokeGuarded("OnEnable", [&] { b->OnEnable(); });
    }
}

}  // namespace

// ---- GameObject ----

GameObject::GameObject(std::string name, bool isTemplate) : Object(std::move(name)), isTemplate_(isTemplate) {
    auto t = std::make_unique<Transform>();
    ComponentAccess::setOwner(t.get(), this);
    // Counts as awoken from the start on scene objects, so Wake makes no Awake call on this
    // Transform.
    ComponentAccess::awoken(t.get()) = !isTemplate;
    transform_ = t.get();
    components_.push_back(std::move(t));
}

GameObject::~GameObject() = default;

GameObject* GameObject::Create(std::string name) {
    ENGINE_MAIN_THREAD_ONLY();
    World& w = World::Get();
    std::unique_ptr<GameObject> go(new GameObject(std::move(name), false));
    GameObject* raw = go.get();
    WorldAccess::Adopt(std::move(go));
    WorldAccess::SetRootScene(raw, w.activeScene);
    // Set directly rather than through RefreshActive: the only component so far is the Transform,
    // so there is nothing to wake.
    raw->activeInHierarchy_ = true;
    return raw;
}

GameObject* GameObject::CreateTemplate(std::string name) {
    ENGINE_MAIN_THREAD_ONLY();
    std::unique_ptr<GameObject> go(new GameObject(std::move(name), true));
    GameObject* raw = go.get();
    // The flag is on for templates too; it is isTemplate_ that keeps callbacks away from them.
    raw->activeInHierarchy_ = true;
    WorldAccess::Adopt(std::move(go));
    return raw;
}

// Looks the scene up at the root on each call, so moving a root to another scene carries its
// descendants along without touching them.
Scene* GameObject::scene() const noexcept { return transform_->root()->gameObject()->ownScene_; }

bool GameObject::isTemplate() const noexcept { return isTemplate_; }

void GameObject::SetActive(bool active) {
    ENGINE_MAIN_THREAD_ONLY();
    if (activeSelf_ == active) return;
    activeSelf_ = active;
    WorldAccess::RefreshActive(this);
}

// The component must not be null. On an inactive object it is registered but not woken;
// RefreshActive wakes it when the object becomes active.
Component* GameObject::AttachComponent(std::unique_ptr<Component> component) {
    ENGINE_MAIN_THREAD_ONLY();
    Component* raw = component.get();
    ComponentAccess::setOwner(raw, this);
    components_.push_back(std::move(component));
    if (!isTemplate_) {
        // Registration precedes Wake, so a component that destroys itself in Awake already has a
        // slot for Unregister to clear.
        if (auto* b = dynamic_cast<Behaviour*>(raw)) Register(b);
        if (activeInHierarchy_ && !destroyMarked_) Wake(raw);
    }
    return raw;
}

Transform* GameObject::ReplaceTransform(std::unique_ptr<Transform> replacement) {
    ENGINE_MAIN_THREAD_ONLY();
    if (!replacement) return transform_;
    Transform* old = transform_;
    Transform* now = replacement.get();
    ComponentAccess::setOwner(now, this);
    ComponentAccess::awoken(now) = ComponentAccess::awoken(old);
    now->parent_ = old->parent_;
    now->children_ = old->children_;
    for (Transform* child : now->children_) child->parent_ = now;
    // Overwrites the pointer where it stands, which keeps the sibling index and the place among
    // the scene's roots.
    auto swapIn = [&](std::vector<Transform*>& list) {
        for (auto& t : list)
            if (t == old) t = now;
    };
    if (old->parent_) swapIn(old->parent_->children_);
    if (ownScene_) swapIn(ownScene_->roots_);
    // The old Transform gives up its links, so the hierarchy is reachable only through the
    // replacement.
    old->parent_ = nullptr;
    old->children_.clear();
    transform_ = now;
    // Always found, since transform_ points into components_; reusing the same slot keeps the
    // Transform first, as CloneAccess::Make relies on.
    auto it = std::find_if(components_.begin(), components_.end(), [&](auto& p) { return p.get() == old; });
    std::unique_ptr<Component> dead = std::move(*it);
    *it = std::move(replacement);
    WorldAccess::MarkDead(dead.get());
    // Freed with the frame's dead components: a caller may still hold the pointer.
    World::Get().deadComponents.push_back(std::move(dead));
    return now;
}

void GameObject::CollectComponents(std::vector<Component*>& out, bool includeInactive) const {
    if (!includeInactive && !activeInHierarchy_) return;
    for (auto& c : components_)
        if (c->alive()) out.push_back(c.get());
    for (Transform* child : transform_->children()) child->gameObject()->CollectComponents(out, includeInactive);
}

// Scans in creation order and returns the first match when names repeat. Slots can be null here,
// because TearDown moves objects out and FreeDead compacts later.
GameObject* GameObject::Find(std::string_view name) {
    for (auto& go : World::Get().objects)
        if (go && go->alive() && !go->isTemplate_ && go->activeInHierarchy_ && go->name() == name) return go.get();
    return nullptr;
}

GameObject* GameObject::FindIncludingInactive(std::string_view name) {
    for (auto& go : World::Get().objects)
        if (go && go->alive() && !go->isTemplate_ && go->name() == name) return go.get();
    return nullptr;
}

std::vector<GameObject*> GameObject::AllSceneObjects() {
    std::vector<GameObject*> out;
    for (auto& go : World::Get().objects)
        if (go && go->alive() && !go->isTemplate_) out.push_back(go.get());
    return out;
}

// Marks the whole subtree at once but queues only this object, since TearDown reaches the children
// itself. Destroying A with children B and C sets three marks and adds one queue entry.
void GameObject::DestroyDeferred() {
    if (destroyMarked_ || !alive()) return;
    std::vector<GameObject*> stack{this};
    while (!stack.empty()) {
        GameObject* g = stack.back();
        stack.pop_back();
        g->destroyMarked_ = true;
        for (Transform* child : g->transform_->children()) stack.push_back(child->gameObject());
    }
    World::Get().pendingDestroy.push_back(this);
}

void GameObject::DestroyNow() { WorldAccess::TearDown(this); }

// ---- Component / Behaviour ----

void Component::DestroyNow() {
    if (dynamic_cast<Transform*>(this)) {
        Debug::LogError("A Transform cannot be destroyed on its own; destroy its GameObject instead");
        return;
    }
    WorldAccess::TearDownComponent(this, true);
}

void Component::DestroyDeferred() {
    if (dynamic_cast<Transform*>(this)) {
        Debug::LogError("A Transform cannot be destroyed on its own; destroy its GameObject instead");
        return;
    }
    if (destroyMarked_) return;
    destroyMarked_ = true;
    World::Get().pendingDestroy.push_back(this);
}

// The value is stored even for templates and ownerless behaviours, which get no callback. A
// behaviour that has not awoken gets its OnEnable from Wake later.
void Behaviour::setEnabled(bool enabled) {
    ENGINE_MAIN_THREAD_ONLY();
    if (enabled_ == enabled) return;
    enabled_ = enabled;
    GameObject* go = gameObject();
    if (!go || go->isTemplate() || !alive()) return;
    if (enabled) {
        if (go->activeInHierarchy() && ComponentAccess::awoken(this) && !running_ && !ComponentAccess::marked(this)) {
            running_ = true;
            InvokeGuarded("OnEnable", [&] { OnEnable(); });
        }
    } else {
        StopRunning(this, false);
    }
}

// A behaviour keeps running between Destroy and its teardown, so running_ alone would still say
// true for a marked one.
bool Behaviour::isActiveAndEnabled() const noexcept {
    GameObject* go = gameObject();
    return running_ && go && go->activeInHierarchy() && !markedForDestroy() && alive();
}

// ---- World plumbing ----

void WorldAccess::Adopt(std::unique_ptr<GameObject> go) { World::Get().objects.push_back(std::move(go)); }

// Only adds to the scene's root list; a root that already belongs to a scene has to be detached
// first. A null scene leaves the object without one.
void WorldAccess::SetRootScene(GameObject* root, Scene* scene) {
    root->ownScene_ = scene;
    if (scene) scene->roots_.push_back(root->transform_);
}

// Recomputes the effective state from the object's own flag and its parent's effective one; a root
// counts as having an active parent. An object with activeSelf_ true under an inactive parent gets
// false. Objects marked for destroy still update the flag, but without callbacks.
void WorldAccess::RefreshActive(GameObject* go) {
    Transform* parent = go->transform_->parent();
    bool parentActive = parent ? parent->gameObject()->activeInHierarchy_ : true;
    bool now = go->activeSelf_ && parentActive;
    bool was = go->activeInHierarchy_;
    go->activeInHierarchy_ = now;
    if (now != was && !go->isTemplate_ && !go->destroyMarked_) {
        // Index loops: callbacks may add components or children.
        for (std::size_t i = 0; i < go->components_.size(); ++i) {
            Component* c = go->components_[i].get();
            if (now) {
                // An earlier component's callback may have deactivated the object again, in which
                // case the remaining ones must not wake.
                if (go->activeInHierarchy_) Wake(c);
            } else if (auto* b = dynamic_cast<Behaviour*>(c)) {
                StopRunning(b, true);
            }
        }
    }
    if (now != was) {
        // Copied because callbacks may reparent children. Each child reads its parent's current
        // flag, not the local `now`, so a nested change during the callbacks is respected.
        std::vector<Transform*> children = go->transform_->children();
        for (Transform* child : children)
            if (child->alive()) RefreshActive(child->gameObject());
    }
}

// Ends a component in the order OnDisable, routines, Unregister, OnDestroy, dead mark, so
// OnDestroy still runs on a live component. One that never awoke gets no OnDestroy.
void WorldAccess::TearDownComponent(Component* c, bool removeFromObject) {
    if (!c->alive()) return;
    ComponentAccess::marked(c) = true;
    if (auto* b = dynamic_cast<Behaviour*>(c)) {
        StopRunning(b, true);
        // Needed besides StopRunning, which returns early for a behaviour that is not running; a
        // disabled one may still have routines.
        if (auto* mb = dynamic_cast<MonoBehaviour*>(b)) RoutineScheduler::StopAll(mb);
        Unregister(b);
    }
    if (ComponentAccess::awoken(c) && !dynamic_cast<Transform*>(c)) {
        InvokeGuarded("OnDestroy", [&] { c->OnDestroy(); });
    }
    c->MarkDead();
    // False when the whole object goes: its components then stay in components_ and are freed
    // together with it.
    if (removeFromObject) {
        auto& comps = c->gameObject()->components_;
        auto it = std::find_if(comps.begin(), comps.end(), [&](auto& p) { return p.get() == c; });
        if (it != comps.end()) {
            World::Get().deadComponents.push_back(std::move(*it));
            comps.erase(it);
        }
    }
}

void WorldAccess::TearDown(GameObject* go) {
    if (!go->alive() || go->tornDown_) return;
    // Stops a callback from starting the teardown of this object again while it is still alive and
    // in progress.
    go->tornDown_ = true;
    go->destroyMarked_ = true;
    // Copied because each child calls DetachFromParent in its own TearDown.
    std::vector<Transform*> children = go->transform_->children();
    for (Transform* child : children) TearDown(child->gameObject());
    // Backwards, so the Transform in slot 0 goes last and other components can still use it in
    // OnDestroy. The size is checked again because OnDestroy may remove further components.
    for (std::size_t i = go->components_.size(); i-- > 0;) {
        if (i < go->components_.size()) TearDownComponent(go->components_[i].get(), false);
    }
    go->transform_->DetachFromParent();
    go->MarkDead();
    World& w = World::Get();
    auto it = std::find_if(w.objects.begin(), w.objects.end(), [&](auto& p) { return p.get() == go; });
    // Moving the pointer out leaves a null slot, so indexes into objects do not shift during the
    // frame.
    if (it != w.objects.end()) w.graveyard.push_back(std::move(*it));
}

void WorldAccess::RunDestroyPass() {
    World& w = World::Get();
    // Destroys asked for during the pass (from OnDestroy) join it.
    for (std::size_t i = 0; i < w.pendingDestroy.size(); ++i) {
        Object* obj = w.pendingDestroy[i];
        // An entry may have died since it was queued, for instance along with its parent; its
        // memory is still held, so asking alive() is valid.
        if (obj->alive()) DestroyImmediate(obj);
    }
    w.pendingDestroy.clear();
}

// Pointers to dead objects and components become invalid here, so no teardown may be under way.
void WorldAccess::FreeDead() {
    World& w = World::Get();
    w.graveyard.clear();
    w.deadComponents.clear();
    std::erase_if(w.objects, [](auto& p) { return p == nullptr; });
    std::erase(w.behaviours, nullptr);
    // Compacting shifts the entries: from {A, null, B}, B moves from index 2 to 1. With a stale
    // slot, Unregister would miss B and leave its pointer in the list.
    for (std::size_t i = 0; i < w.behaviours.size(); ++i) ComponentAccess::slot(w.behaviours[i]) = i;
}

void WorldAccess::DestroyAll(bool quitting) {
    World& w = World::Get();
    if (quitting) {
        // Quit callbacks come before any teardown, while the scenes are still whole. Disabled
        // behaviours get them too, provided they have awoken.
        for (std::size_t i = 0; i < w.behaviours.size(); ++i) {
            Behaviour* b = w.behaviours[i];
            if (b && b->alive() && ComponentAccess::awoken(b))
                InvokeGuarded("OnApplicationQuit", [&] { b->OnApplicationQuit(); });
        }
    }
    // Roots of every scene, then templates; TearDown goes children first.
    for (auto& scene : w.scenes) {
        std::vector<Transform*> roots = scene->roots_;
        for (Transform* r : roots) TearDown(r->gameObject());
    }
    std::vector<GameObject*> rest;
    // Children are left out because their parent's TearDown takes them. Collecting first keeps the
    // walk valid if OnDestroy adds to objects.
    for (auto& go : w.objects)
        if (go && go->alive() && go->transform_->parent() == nullptr) rest.push_back(go.get());
    for (GameObject* go : rest) TearDown(go);
    w.pendingDestroy.clear();
    FreeDead();
}

// ---- Instantiate ----

namespace {

GameObject* CloneTree(const GameObject* src, bool asTemplate, CloneMap& map, std::vector<Component*>& cloned);

}  // namespace

struct CloneAccess {
    // Copies one object, then recurses into its children, so parents enter `cloned` before their
    // descendants. Nothing wakes here; the caller remaps, registers and places the tree first.
    static GameObject* Make(const GameObject* src, bool asTemplate, CloneMap& map, std::vector<Component*>& cloned) {
        std::unique_ptr<GameObject> go(new GameObject(src->name(), asTemplate));
        GameObject* raw = go.get();
        raw->activeSelf_ = src->activeSelf_;
        // Starts inactive whatever the source's state, so the later RefreshActive sees a change
        // and wakes an active tree.
        raw->activeInHierarchy_ = false;
        raw->layer_ = src->layer_;
        // The clone's transform is a copy of the original's.
        auto t = src->transform_->CloneComponent();
        ComponentAccess::setOwner(t.get(), raw);
        ComponentAccess::awoken(t.get()) = !asTemplate;
        raw->transform_ = static_cast<Transform*>(t.get());
        // Replaces the Transform built by the constructor, which is freed here; transform_ already
        // points to the copy.
        raw->components_[0] = std::move(t);
        map.Add(src, raw);
        map.Add(src->transform_, raw->transform_);
        for (std::size_t i = 1; i < src->components_.size(); ++i) {
            const Component* c = src->components_[i].get();
            if (!c->alive()) continue;
            auto copy = c->CloneComponent();
            ComponentAccess::setOwner(copy.get(), raw);
            map.Add(c, copy.get());
            cloned.push_back(copy.get());
            raw->components_.push_back(std::move(copy));
        }
        WorldAccess::Adopt(std::move(go));
        for (Transform* child : src->transform_->children()) {
            if (!child->alive()) continue;
            GameObject* c = Make(child->gameObject(), asTemplate, map, cloned);
            // Linked by hand instead of through SetParent, so the half-built tree triggers no
            // activity update.
            c->transform_->parent_ = raw->transform_;
            raw->transform_->children_.push_back(c->transform_);
        }
        return raw;
    }
};

namespace {

GameObject* CloneTree(const GameObject* src, bool asTemplate, CloneMap& map, std::vector<Component*>& cloned) {
    return CloneAccess::Make(src, asTemplate, map, cloned);
}

GameObject* InstantiateImpl(const GameObject* original, Transform* parent, bool worldPositionStays, const Vector3* pos,
                            const Quaternion* rot) {
    ENGINE_MAIN_THREAD_ONLY();
    if (!original || !original->alive()) {
        Debug::LogError("Instantiate: the object to copy is null or destroyed");
        return nullptr;
    }
    bool asTemplate = parent && parent->gameObject()->isTemplate();
    CloneMap map;
    std::vector<Component*> cloned;
    GameObject* root = CloneTree(original, asTemplate, map, cloned);
    // Waits for the complete tree, because a component may refer to an object or component that is
    // copied after it.
    for (Component* c : cloned) c->RemapReferences(map);
    root->setName(original->name() + "(Clone)");

    if (!asTemplate) {
        for (Component* c : cloned)
            if (auto* b = dynamic_cast<Behaviour*>(c)) Register(b);
    }
    Transform* t = root->transform();
    // The original's world pose is needed only when worldPositionStays is set, to restore it after
    // the local values have been taken over under the new parent.
    Vector3 worldPos = original->transform()->position();
    Quaternion worldRot = original->transform()->rotation();
    Vector3 worldScale = original->transform()->lossyScale();
    // The tree wakes once, when it is placed (SetParent or the refresh below).
    if (parent) {
        t->SetParent(parent, false);
        if (worldPositionStays) {
            t->setPosition(worldPos);
            t->setRotation(worldRot);
            Vector3 ps = parent->lossyScale();
            // Turns a world scale into a local one per axis: 2 under a parent scale of 4 gives
            // 0.5. A parent scale of 0 keeps the world value instead of dividing by zero.
            auto div = [](float a, float b) { return b == 0 ? a : a / b; };
            t->setLocalScale({div(worldScale.x, ps.x), div(worldScale.y, ps.y), div(worldScale.z, ps.z)});
        }
    } else if (!asTemplate) {
        WorldAccess::SetRootScene(root, World::Get().activeScene);
    }
    if (pos) t->setPosition(*pos);
    if (rot) t->setRotation(*rot);
    // For a copy without a parent this is the first wake, so Awake already sees the requested
    // position and rotation. If SetParent has activated the tree, the state is unchanged and no
    // callback repeats.
    WorldAccess::RefreshActive(root);
    return root;
}

}  // namespace

GameObject* Instantiate(const GameObject* original, Transform* parent, bool worldPositionStays) {
    return InstantiateImpl(original, parent, worldPositionStays, nullptr, nullptr);
}

// Position and rotation are set after parenting and override the copied ones; the scale stays the
// original's local scale.
GameObject* Instantiate(const GameObject* original, Vector3 position, Quaternion rotation, Transform* parent) {
    return InstantiateImpl(original, parent, false, &position, &rotation);
}

// Works on the root, so passing a child keeps its whole tree. Null, templates and trees already
// kept are left alone.
void DontDestroyOnLoad(GameObject* obj) {
    if (!obj || obj->isTemplate()) return;
    GameObject* root = obj->transform()->root()->gameObject();
    Scene* keep = SceneManager::dontDestroyOnLoadScene();
    if (!keep || root->scene() == keep) return;
    root->transform()->DetachFromParent();
    WorldAccess::SetRootScene(root, keep);
}

}  // namespace engine
