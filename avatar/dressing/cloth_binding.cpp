// Binding a cloth instance to a role's body skeleton, and the script
// module's binding entries.
#include <fmt/format.h>

#include <functional>

#include "avatar/dressing/clothes_manager.h"
#include "records/role_setting.h"
#include "core/utility_tools.h"
#include "engine/anim/cloth.h"
#include "engine/anim/constraints.h"
#include "engine/core/debug.h"
#include "engine/core/transform.h"
#include "engine/gfx/renderer.h"

namespace avatar {

using engine::Debug;
using engine::GameObject;
using engine::Transform;

namespace {

// `root` and every transform under it, depth-first pre-order, inactive included.
std::vector<engine::Ref<Transform>> Subtree(Transform* root) {
    // Handles rather than raw pointers: callers reparent and destroy while walking the list, and a
    // transform destroyed on the way then reads null.
    std::vector<engine::Ref<Transform>> out;
    if (!root) return out;
    std::vector<Transform*> stack{root};
    while (!stack.empty()) {
        Transform* t = stack.back();
        stack.pop_back();
        out.emplace_back(t);
        // Pushed last to first so the first child is popped next: children A, B are stacked as B,
        // A and come off as A, B.
        for (auto it = t->children().rbegin(); it != t->children().rend(); ++it) stack.push_back(*it);
    }
    return out;
}

// Looks one level down only; null tells the callers that the cloth has no skeleton copy of its
// own.
Transform* DirectChild(GameObject* obj, const std::string& name) {
    for (Transform* child : obj->transform()->children()) {
        if (child->gameObject()->name() == name) return child;
    }
    return nullptr;
}

using NameRule = std::function<std::string(const std::string&)>;
using BoneLookup = std::function<Transform*(const std::string&)>;

// Moves every cloth bone the body lacks whose parent (by the rule) is a
// body bone under that body bone, keeping its local position and angles.
void Graft(Transform* clothRoot, const BoneLookup& body, const NameRule& rule) {
    // The list is taken before anything moves. For a cloth chain P > X > Y where the body has only
    // P, X goes under the body's P; Y's parent X is unknown to the body, so Y is skipped and
    // travels along as X's child.
    for (auto& ref : Subtree(clothRoot)) {
        Transform* t = ref.get();
        if (!t || body(t->gameObject()->name()) || !t->parent()) continue;
        if (Transform* bone = body(rule(t->parent()->gameObject()->name()))) {
            const auto position = t->localPosition();
            const auto euler = t->localEulerAngles();
            t->SetParent(bone, false);
            t->setLocalPosition(position);
            t->setLocalEulerAngles(euler);
        }
    }
}

bool HasName(const std::vector<engine::Ref<Transform>>& list, const std::string& name) {
    for (auto& b : list)
        if (b && b->gameObject()->name() == name) return true;
    return false;
}

void DestroyNamed(Transform* clothRoot, const std::function<bool(const std::string&)>& isBodyName) {
    // Destroying a match takes its whole branch along, so descendants later in the list read null
    // and are skipped. Whatever must survive has to be grafted away first.
    for (auto& ref : Subtree(clothRoot)) {
        if (ref && isBodyName(ref->gameObject()->name())) engine::DestroyImmediate(ref->gameObject());
    }
}

void AddReplacements(const std::vector<engine::Ref<Transform>>& bones, engine::BoneReplacementMap& map) {
    for (auto& b : bones)
        if (b) map.try_emplace(b->gameObject()->name(), b.get());
}

}  // namespace

void ClothesManager::ResetTransform(Transform* obj) {
    if (!obj) return;
    obj->setLocalEulerAngles({0, 0, 0});
    obj->setLocalPosition({0, 0, 0});
    obj->setLocalScale({1, 1, 1});
}

// Works in a fixed order: constraints, colliders, grafting and renderers, deformers, then removal
// of the cloth's skeleton copy, which the earlier steps still read. A null result for a given
// cloth means no skeleton table or two colliders on one bone name; a cloth without a skeleton
// child is returned once constraints and colliders are done.
GameObject* ClothesManager::InitObjConfig(const std::string& id, GameObject* obj) {
    if (!obj) return obj;
    // Bound to nothing, the cloth would keep its own skeleton copy and the
    // put-on would report success for a cloth that never follows the body.
    auto bonesIt = RoleManager::Role_BonesDic.find(id);
    if (bonesIt == RoleManager::Role_BonesDic.end()) {
        Debug::LogError(fmt::format("role {} has no skeleton to bind {} to", id, obj->name()));
        return nullptr;
    }
    ResetTransform(obj->transform());
    const RoleBoneMap& body = bonesIt->second;
    const BoneLookup bodyBone = [&body](const std::string& name) -> Transform* {
        auto it = body.find(name);
        return it == body.end() ? nullptr : it->second.get();
    };

    // Constraints follow the body bones of their sources' names.
    const auto repoint = [&](engine::Constraint* constraint) {
        for (int i = 0; i < constraint->sourceCount(); ++i) {
            // The source is edited in a local copy, so the new transform takes hold only through
            // SetSource. A source whose name the body lacks keeps its transform, and the
            // constraint is switched on either way.
            engine::ConstraintSource source = constraint->GetSource(i);
            if (!source.sourceTransform) continue;
            if (Transform* bone = bodyBone(source.sourceTransform->gameObject()->name())) {
                source.sourceTransform = bone;
                constraint->SetSource(i, source);
            }
        }
        constraint->setConstraintActive(true);
    };
    for (auto* c : obj->GetComponentsInChildren<engine::PositionConstraint>(true)) repoint(c);
    for (auto* c : obj->GetComponentsInChildren<engine::RotationConstraint>(true)) repoint(c);

    // Must run while the cloth still has its skeleton copy, because the colliders to be copied sit
    // on it. A refusal here also comes before any bone has been moved.
    if (!ChangeBoneCollider(id, obj, body)) return nullptr;

    Transform* clothBip = DirectChild(obj, RoleSetting::BoneName);
    Transform* roleBip = bodyBone(RoleSetting::BoneName);
    BoneList modelled;
    engine::BoneReplacementMap replacements;
    for (auto* skin : obj->GetComponentsInChildren<engine::SkinnedMeshRenderer>(true)) {
        // Once a binding has destroyed the cloth's root bone with the skeleton copy, a later
        // binding of the same cloth stops here and its renderers keep the bones set the first
        // time.
        if (!skin->alive() || !clothBip) return obj;
        const std::string rootName = ModifyNameOfBone::GetNewBoneName(skin->rootBone() ? skin->rootBone()->gameObject()->name() : "");
        // Has to precede the walk of the body below, which must see the grafted bones as part of
        // the body. For further renderers it finds nothing left to move.
        Graft(clothBip, bodyBone, ModifyNameOfBone::GetNewBoneName);
        const auto roleBones = Subtree(roleBip);

        BoneList bones;
        for (const auto& b : skin->bones()) {
            if (!b) continue;
            const std::string name = ModifyNameOfBone::GetNewBoneName(b->gameObject()->name());
            // Grafted chain bones are recognised by identity, since the body's tree now holds the
            // very transform the renderer uses; other bones are swapped for the body's bone of the
            // converted name. The split is by the text "Bone": "Bone01" is a chain bone, "Bip001
            // Spine" is not.
            const bool chainBone = name.find("Bone") != std::string::npos;
            for (const auto& r : roleBones) {
                if (!r) continue;
                const std::string& roleName = r->gameObject()->name();
                if (chainBone) {
                    if (r.get() == b.get() && !HasName(bones, roleName)) bones.push_back(r);
                } else {
                    if (roleName == name && !HasName(bones, roleName)) bones.push_back(r);
                    if (roleName == rootName) skin->setRootBone(r.get());
                }
            }
            modelled.push_back(b);
        }
        skin->setBones(bones);
        AddReplacements(bones, replacements);
    }

    // The key stops before the first ')': "a_b(Clone)" is filed as "a_b(Clone", where ColliderKey
    // would give "a_b". An existing entry stays untouched, so the first binding's list is the one
    // kept.
    BonesOfCloth.try_emplace(obj->name().substr(0, obj->name().find(')')), modelled);

    for (auto* cloth : obj->GetComponentsInChildren<engine::ClothVirtualDeformer>(true)) {
        for (int i = 0; i < cloth->deformerCount(); ++i) {
            Debug::Log(fmt::format("virtual deformer {}", i));
            cloth->ReplaceBone(i, replacements);
        }
    }

    // The cloth's copy of the skeleton goes; the grafted bones have left it.
    if (clothBip) DestroyNamed(clothBip, [&](const std::string& name) { return body.contains(name); });
    return obj;
}

// Puts copies of the cloth's colliders on the body bones of the same names and points the cloth's
// spring bones at them. The copies are recorded only if the role already has a table, which
// detail::EnsureRoleTables creates. False means two colliders share a bone name; nothing has been
// changed by then.
bool ClothesManager::ChangeBoneCollider(const std::string& id, GameObject* go, const RoleBoneMap& roleBones) {
    const std::string key = ColliderKey(go->name());
    std::map<std::string, engine::SpringBoneCollider*> byName;
    std::vector<engine::SpringBoneCollider*> sources;
    for (auto* collider : go->GetComponentsInChildren<engine::SpringBoneCollider>(true)) {
        const std::string& name = collider->gameObject()->name();
        if (!roleBones.contains(name)) continue;
        // The name is reserved with a null copy, which is filled in below by reuse or by a new
        // component.
        if (!byName.emplace(name, nullptr).second) {
            Debug::LogError(fmt::format("cloth {} has two spring-bone colliders on \"{}\"", go->name(), name));
            return false;
        }
        sources.push_back(collider);
    }

    auto roleTable = DynamicBoneCollidersOfCloth.find(id);
    ColliderList* recorded = nullptr;
    if (roleTable != DynamicBoneCollidersOfCloth.end()) {
        if (auto it = roleTable->second.find(key); it != roleTable->second.end()) recorded = &it->second;
    }
    // A later binding of the same cloth for the role reuses the copies
    // already on the body rather than leaving untracked ones behind.
    bool reuse = recorded && !sources.empty();
    if (reuse) {
        std::map<std::string, engine::SpringBoneCollider*> existing;
        for (auto& copy : *recorded) {
            // One destroyed copy is enough to give up reuse and build the whole set anew, as is a
            // source without a copy below.
            if (!copy) {
                reuse = false;
                break;
            }
            existing[copy->gameObject()->name()] = copy.get();
        }
        for (auto& [name, copy] : byName) {
            auto it = existing.find(name);
            if (it == existing.end()) reuse = false;
            else copy = it->second;
        }
    }
    // Reused copies are enabled again because a take-off disables them. With a record but no
    // sources, as when the cloth's skeleton went in an earlier binding, neither branch runs and
    // the recorded copies stay as they are. Otherwise a new set is built.
    if (reuse) {
        for (auto& copy : *recorded) copy->setEnabled(true);
    } else if (!recorded || !sources.empty()) {
        ColliderList list;
        for (auto* source : sources) {
            Transform* bone = roleBones.at(source->gameObject()->name()).get();
            if (!bone) continue;
            auto* copy = bone->gameObject()->AddComponent<engine::SpringBoneCollider>();
            copy->setBound(source->bound());
            copy->setCenter(source->center());
            copy->setDirection(source->direction());
            copy->setHeight(source->height());
            copy->setRadius(source->radius());
            byName[source->gameObject()->name()] = copy;
            list.emplace_back(copy);
        }
        if (roleTable != DynamicBoneCollidersOfCloth.end()) {
            if (recorded) {
                for (auto& old : *recorded)
                    if (old) engine::DestroyImmediate(old.get());
                *recorded = std::move(list);
            } else {
                roleTable->second.emplace(key, std::move(list));
            }
        }
    }

    // The spring bones may still list colliders on the cloth's own skeleton, which is destroyed at
    // the end of the binding, so they are moved to the body's copies by object name. Entries
    // without a copy stay.
    for (auto* spring : go->GetComponentsInChildren<engine::SpringBone>(true)) {
        auto colliders = spring->colliders();
        for (auto& entry : colliders) {
            if (!entry) continue;
            auto it = byName.find(entry->gameObject()->name());
            if (it != byName.end() && it->second) entry = it->second;
        }
        spring->setColliders(std::move(colliders));
    }
    return true;
}

namespace {

// Chooses the root bone the binding starts from and which body bones a renderer may take.
enum class ScriptBinding { Plain, Special };

// The counterpart of InitObjConfig for the script entries: names are compared unconverted, the
// caller supplies the body, and constraints and colliders are not touched. The object is returned
// even when nothing was bound, so the result does not tell success.
GameObject* BindWithSkeleton(GameObject* obj, const ClothesManager::NamedBones& bones, Transform* transform,
                             ScriptBinding mode) {
    if (!obj) return obj;
    const std::string& rootBoneName = mode == ScriptBinding::Plain ? RoleSetting::BoneName : RoleSetting::BaseBodyBoneNode;
    if (mode == ScriptBinding::Plain) ClothesManager::ResetTransform(obj->transform());
    Transform* clothRoot = DirectChild(obj, rootBoneName);
    // For Special the reset and the SpecialBoneDic entry come after this check, so a cloth without
    // the root is left unchanged; Plain has already been reset.
    if (!clothRoot) return obj;
    if (mode == ScriptBinding::Special) {
        ClothesManager::ResetTransform(obj->transform());
        ClothesManager::SpecialBoneDic[obj->name()];
    }
    const BoneLookup given = [&bones](const std::string& name) -> Transform* {
        auto it = bones.find(name);
        return it == bones.end() ? nullptr : it->second;
    };
    Graft(clothRoot, given, [](const std::string& n) { return n; });
    Transform* bodyRoot = transform ? stage::UtilityTools::FindChildRecursion(transform, rootBoneName) : nullptr;

    engine::BoneReplacementMap replacements;
    for (auto* skin : obj->GetComponentsInChildren<engine::SkinnedMeshRenderer>(true)) {
        if (!skin->alive()) return obj;
        const std::string rootName = skin->rootBone() ? skin->rootBone()->gameObject()->name() : "";
        const auto roleBones = Subtree(bodyRoot);
        BoneList list;
        for (const auto& b : skin->bones()) {
            if (!b) continue;
            const std::string& name = b->gameObject()->name();
            const bool chainBone = name.find("Bone") != std::string::npos;
            for (const auto& r : roleBones) {
                if (!r) continue;
                const std::string& roleName = r->gameObject()->name();
                if (chainBone) {
                    if (r.get() == b.get() && !HasName(list, roleName)) {
                        list.push_back(r);
                        Debug::Log((mode == ScriptBinding::Plain ? "BBBBBBBBB" : "DDDDDDDDD") + roleName);
                    }
                    continue;
                }
                if (roleName == name && !HasName(list, roleName)) {
                    // Plain takes the body's bone by name alone. Special takes it if the given map
                    // holds the name; failing that, only if it is the renderer's own transform,
                    // already in the body's tree, which is then recorded so that
                    // SpecialClothingBonesOptionFunc can show and hide it.
                    if (mode == ScriptBinding::Plain) {
                        list.push_back(r);
                        Debug::Log("AAAAAAAAA" + roleName);
                    } else if (bones.contains(roleName)) {
                        list.push_back(r);
                        Debug::Log("CCCCCCCCCCCCC" + roleName);
                    } else if (r.get() == b.get()) {
                        list.push_back(r);
                        ClothesManager::SpecialBoneDic[obj->name()].push_back(r);
                        Debug::Log("DDDDDDDDDD" + roleName);
                    }
                }
                if (roleName == rootName) skin->setRootBone(r.get());
            }
        }
        skin->setBones(list);
        AddReplacements(list, replacements);
    }
    for (auto* cloth : obj->GetComponentsInChildren<engine::ClothVirtualDeformer>(true)) cloth->ReplaceBone(replacements);
    if (mode == ScriptBinding::Special) {
        for (auto* c : obj->GetComponentsInChildren<engine::ClothRenderDeformer>(true)) c->ReplaceBone(replacements);
        for (auto* c : obj->GetComponentsInChildren<engine::BoneCloth>(true)) c->ReplaceBone(replacements);
    }
    DestroyNamed(clothRoot, [&bones](const std::string& name) { return bones.contains(name); });
    return obj;
}

}  // namespace

GameObject* ClothesManager::InitObj(GameObject* obj, const NamedBones& bones, Transform* transform) {
    return BindWithSkeleton(obj, bones, transform, ScriptBinding::Plain);
}

GameObject* ClothesManager::InitNewObj(GameObject* obj, const NamedBones& bones, Transform* transform) {
    return BindWithSkeleton(obj, bones, transform, ScriptBinding::Special);
}

void ClothesManager::SpecialClothingBonesOptionFunc(const std::string& name, bool dress) {
    // Keyed by the object's full name as InitNewObj filed it, with "(Clone)" if it had that; an
    // unknown name is ignored.
    auto it = SpecialBoneDic.find(name);
    if (it == SpecialBoneDic.end()) return;
    for (auto& bone : it->second) {
        if (!bone) continue;
        Debug::Log("SpecialClothingBonesOptionFunc" + name + ":" + bone->gameObject()->name());
        bone->gameObject()->SetActive(dress);
    }
}

ClothesManager::NamedBones ClothesManager::GetReplaceBoneFunc(const std::vector<Transform*>& keys,
                                                              const std::vector<Transform*>& bones, Transform* clothTrans) {
    NamedBones map;
    std::vector<Transform*> all;
    // The cloth's own transforms come ahead of `bones` and the first hit for a name is kept, so a
    // name found in both resolves to the cloth's transform. Names not in `keys` are left out.
    for (auto& t : Subtree(clothTrans))
        if (t) all.push_back(t.get());
    all.insert(all.end(), bones.begin(), bones.end());
    for (Transform* t : all) {
        if (!t) continue;
        const std::string& name = t->gameObject()->name();
        for (Transform* k : keys) {
            if (k && k->gameObject()->name() == name && !map.contains(name)) {
                map[name] = t;
                Debug::Log(name);
            }
        }
    }
    return map;
}

void ClothesManager::ShareSkeletonInstanceWith(engine::SkinnedMeshRenderer* selfSkin, Transform* target) {
    if (!selfSkin) return;
    BoneList bones = selfSkin->bones();
    // Each slot keeps its position, because mesh weights refer to bones by index; a bone without a
    // counterpart under the target becomes null instead of being removed.
    for (auto& b : bones) b = b ? FindChildRecursion(target, b->gameObject()->name()) : nullptr;
    selfSkin->setBones(std::move(bones));
}

Transform* ClothesManager::FindChildRecursion(Transform* target, const std::string& name) {
    return target ? stage::UtilityTools::FindChildRecursion(target, name) : nullptr;
}

}  // namespace avatar
