/*
 * Maintains the object hierarchy and derives world values from it. A transform stores local values
 * only; world reads walk up the parents and world writes convert back, so moving a parent needs no
 * update of its children. A child is listed in its parent's children_, a scene root in its scene's
 * roots_, with ownScene_ set on its object. SetParent moves between these lists by detaching
 * first, then attaching.
 */
#include "engine/core/transform.h"

#include <algorithm>

#include "engine/core/detail/world.h"
#include "engine/core/game_object.h"
#include "engine/core/scene.h"

namespace engine {

// Copies the local values only. The copy starts with no parent and no children, so whoever clones
// a hierarchy has to link it up.
Transform::Transform(const Transform& other)
    : Component(other),
      localPosition_(other.localPosition_),
      localRotation_(other.localRotation_),
      localScale_(other.localScale_) {}

Transform* Transform::root() const noexcept {
    const Transform* t = this;
    while (t->parent_) t = t->parent_;
    return const_cast<Transform*>(t);
}

// Leaves the transform in no list at all, so the caller has to attach it somewhere afterwards.
void Transform::DetachFromParent() {
    if (parent_) {
        auto& siblings = parent_->children_;
        siblings.erase(std::remove(siblings.begin(), siblings.end(), this), siblings.end());
        parent_ = nullptr;
        return;
    }
    GameObject* go = gameObject();
    if (Scene* scene = go->ownScene_) {
        auto& roots = scene->roots_;
        roots.erase(std::remove(roots.begin(), roots.end(), this), roots.end());
        go->ownScene_ = nullptr;
    }
}

bool Transform::SetParent(Transform* parent, bool worldPositionStays) {
    ENGINE_MAIN_THREAD_ONLY();
    // Nothing changes for the same parent, not even the sibling order; this also covers a root
    // given a null parent.
    if (parent == parent_) return true;
    // IsChildOf is true for the transform itself, so making it its own parent is refused here as
    // well.
    if (parent && parent->IsChildOf(this)) {
        Debug::LogError("SetParent: a transform cannot become a child of its own descendant");
        return false;
    }
    GameObject* go = gameObject();
    if (parent && parent->gameObject()->isTemplate() != go->isTemplate()) {
        Debug::LogError("SetParent: template objects and scene objects cannot be mixed in one hierarchy");
        return false;
    }
    // Read before detaching: world values depend on the old parent_, and detaching a root clears
    // its ownScene_.
    Vector3 worldPos = position();
    Quaternion worldRot = rotation();
    Vector3 worldScale = lossyScale();
    Scene* scene = go->scene();

    DetachFromParent();
    parent_ = parent;
    if (parent) {
        parent->children_.push_back(this);
    } else if (!go->isTemplate()) {
        // A new root stays in the scene it belonged to, or joins the active one if it had none.
        // Templates are put in no scene.
        WorldAccess::SetRootScene(go, scene ? scene : World::Get().activeScene);
    }
    // Runs after parent_ is set, because the setters convert through the new parent.
    if (worldPositionStays) {
        setPosition(worldPos);
        setRotation(worldRot);
        Vector3 ps = parent ? parent->lossyScale() : Vector3::one();
        // World scale 2 under a parent scale of 4 gives local 0.5. A parent scale of 0 cannot be
        // divided out, so the world value is kept as it is.
        auto div = [](float a, float b) { return b == 0 ? a : a / b; };
        localScale_ = {div(worldScale.x, ps.x), div(worldScale.y, ps.y), div(worldScale.z, ps.z)};
    }
    WorldAccess::RefreshActive(go);
    return true;
}

Transform* Transform::GetChild(int index) const {
    if (index < 0 || index >= childCount()) return nullptr;
    return children_[static_cast<std::size_t>(index)];
}

int Transform::GetSiblingIndex() const noexcept {
    const std::vector<Transform*>* list = nullptr;
    if (parent_) {
        list = &parent_->children_;
    } else if (Scene* s = gameObject()->ownScene_) {
        list = &s->roots_;
    }
    // A transform without a parent or an own scene is in no list and reports 0.
    if (!list) return 0;
    auto it = std::find(list->begin(), list->end(), this);
    return it == list->end() ? 0 : static_cast<int>(it - list->begin());
}

void Transform::SetSiblingIndex(int index) {
    std::vector<Transform*>* list = nullptr;
    if (parent_) {
        list = &parent_->children_;
    } else if (Scene* s = gameObject()->ownScene_) {
        list = &s->roots_;
    }
    if (!list) return;
    list->erase(std::remove(list->begin(), list->end(), this), list->end());
    // Clamped after the removal, so size() counts only the others: among three siblings, index 5
    // becomes 2, the last place.
    index = std::clamp(index, 0, static_cast<int>(list->size()));
    list->insert(list->begin() + index, this);
}

// Any index beyond the list would do, since SetSiblingIndex clamps it.
void Transform::SetAsLastSibling() { SetSiblingIndex(1 << 30); }

bool Transform::IsChildOf(const Transform* ancestor) const noexcept {
    for (const Transform* t = this; t; t = t->parent_)
        if (t == ancestor) return true;
    return false;
}

Transform* Transform::Find(std::string_view path) const {
    const Transform* current = this;
    // An empty path returns this transform, and a trailing slash is ignored: "a/" finds the same
    // as "a".
    while (!path.empty()) {
        std::size_t slash = path.find('/');
        std::string_view step = path.substr(0, slash);
        const Transform* next = nullptr;
        // Takes the first living match and does not go back: if two children are named "a", "a/b"
        // looks only under the first.
        for (Transform* child : current->children_)
            if (child->alive() && child->gameObject()->name() == step) {
                next = child;
                break;
            }
        if (!next) return nullptr;
        current = next;
        // Without this, npos + 1 would wrap to 0, remove nothing and search for the last name
        // again one level down.
        if (slash == std::string_view::npos) break;
        path.remove_prefix(slash + 1);
    }
    return const_cast<Transform*>(current);
}

Vector3 Transform::position() const {
    return parent_ ? parent_->localToWorldMatrix().MultiplyPoint(localPosition_) : localPosition_;
}

void Transform::setPosition(Vector3 p) {
    localPosition_ = parent_ ? parent_->worldToLocalMatrix().MultiplyPoint(p) : p;
}

Quaternion Transform::rotation() const { return parent_ ? parent_->rotation() * localRotation_ : localRotation_; }

void Transform::setRotation(Quaternion q) {
    // The inverse goes on the left to cancel the parent's rotation, which rotation() multiplies in
    // on that side.
    localRotation_ = parent_ ? Quaternion::Inverse(parent_->rotation()) * q : q;
}

Vector3 Transform::lossyScale() const {
    // Multiplies component by component up the chain, so skew from rotated parents is not
    // expressed.
    return parent_ ? Vector3::Scale(parent_->lossyScale(), localScale_) : localScale_;
}

Matrix4x4 Transform::localToWorldMatrix() const {
    Matrix4x4 local = Matrix4x4::TRS(localPosition_, localRotation_, localScale_);
    return parent_ ? parent_->localToWorldMatrix() * local : local;
}

void Transform::Rotate(Vector3 eulers, Space relativeTo) {
    Quaternion q = Quaternion::Euler(eulers);
    if (relativeTo == Space::Self) {
        // Multiplying on the right turns about the object's own axes; the World branch multiplies
        // on the left to turn about the world's.
        localRotation_ = localRotation_ * q;
    } else {
        setRotation(q * rotation());
    }
}

void Transform::Rotate(Vector3 axis, float degrees, Space relativeTo) {
    Quaternion q = Quaternion::AngleAxis(degrees, axis);
    if (relativeTo == Space::Self) {
        localRotation_ = localRotation_ * q;
    } else {
        setRotation(q * rotation());
    }
}

void Transform::RotateAround(Vector3 point, Vector3 axis, float degrees) {
    Quaternion q = Quaternion::AngleAxis(degrees, axis);
    // Turns the offset from the point, then adds the point back: around the origin, 180 degrees
    // about Y takes (0, 0, 1) to (0, 0, -1).
    setPosition(point + q * (position() - point));
    setRotation(q * rotation());
}

void Transform::Translate(Vector3 translation, Space relativeTo) {
    if (relativeTo == Space::Self) {
        // TransformDirection leaves scale out, so a translation of length 1 moves one world unit
        // even on a scaled object.
        setPosition(position() + TransformDirection(translation));
    } else {
        setPosition(position() + translation);
    }
}

void Transform::LookAt(Vector3 worldPosition, Vector3 worldUp) {
    Vector3 dir = worldPosition - position();
    // Closer than about a millionth of a unit there is no usable direction, so the rotation is
    // left alone.
    if (dir.sqrMagnitude() < 1e-12f) return;
    setRotation(Quaternion::LookRotation(dir, worldUp));
}

void Transform::LookAt(const Transform* target, Vector3 worldUp) {
    if (target) LookAt(target->position(), worldUp);
}

}  // namespace engine
