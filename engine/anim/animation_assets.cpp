/*
 * Registers how animation components are saved to and built from template JSON, and how clip,
 * avatar and controller payloads become assets. For each component type a writer turns a live
 * component into JSON, and a reader parses the fields and adds the component to its owner; bad
 * fields throw ReadError inside Guarded, which is handed the caller's error text. Asset references
 * are resolved while the reader runs. References to transforms and colliders are kept as paths and
 * looked up in steps queued with ctx.Defer, because the objects they name may not be built yet.
 * The loaders give an unnamed asset its payload's name, and the controller loader fetches outside
 * clips from open bundles.
 */
#include "engine/anim/animation_assets.h"

#include <fmt/format.h>

#include "engine/anim/animation.h"
#include "engine/anim/animation_formats.h"
#include "engine/anim/animator.h"
#include "engine/anim/cloth.h"
#include "engine/anim/constraints.h"
#include "engine/anim/spring_bone.h"
#include "engine/assets/asset_bundle.h"
#include "engine/assets/asset_loaders.h"
#include "engine/assets/template_fields.h"
#include "engine/assets/template_serialization.h"
#include "engine/core/debug.h"
#include "engine/core/transform.h"

namespace engine {

namespace {

using json = nlohmann::json;
using CS = ComponentSerialization;

using namespace TemplateFields;

// ---- small readers and writers --------------------------------------------

json Vec(Vector3 v) { return json::array({v.x, v.y, v.z}); }

// A missing key gives the fallback, but a key that is present must hold exactly three numbers: [1,
// 2, 3] passes, while [1, 2], null or a text throws.
Vector3 ReadVec(const json& f, const char* key, Vector3 fallback) {
    if (!f.contains(key)) return fallback;
    const json& v = f.at(key);
    if (!v.is_array() || v.size() != 3 || !v[0].is_number() || !v[1].is_number() || !v[2].is_number())
        throw ReadError(fmt::format("\"{}\" must be [x, y, z]", key));
    return {v[0].get<float>(), v[1].get<float>(), v[2].get<float>()};
}

// Turns an asset reference field into a shared pointer. A missing or null field is a valid "none"
// and gives nullptr, while a reference that cannot be met throws, so callers can tell the two
// apart.
template <class T>
std::shared_ptr<T> ResolveShared(TemplateReadContext& ctx, const json& f, const char* key) {
    if (!f.contains(key) || f.at(key).is_null()) return nullptr;
    AssetReference ref = CS::ReferenceFromJson(f.at(key));
    auto* t = dynamic_cast<T*>(ctx.ResolveAsset(ref));
    if (!t) throw ReadError(fmt::format("\"{}\": asset '{}' not found or of another type", key, ref.asset));
    // Locking the weak pointer joins the asset's existing ownership; a new shared_ptr made from
    // `t` would be a second, independent owner and delete the asset twice. The result is null when
    // no shared_ptr owns the asset.
    auto shared = t->weak_from_this().lock();
    if (!shared) throw ReadError(fmt::format("\"{}\": asset '{}' is not shared", key, ref.asset));
    return std::static_pointer_cast<T>(shared);
}

std::string PathText(const json& v) {
    if (!v.is_string()) throw ReadError("a bone path must be a text");
    return v.get<std::string>();
}

json PathList(const Component& c, const std::vector<Ref<Transform>>& bones) {
    json out = json::array();
    for (const auto& b : bones) out.push_back(PathOf(c, b.get()));
    return out;
}

// Fills `out` in a deferred step, once the tree exists; missing bones stay null.
void ReadPathList(const json& list, TemplateReadContext& ctx, std::vector<Ref<Transform>>* out) {
    if (!list.is_array()) throw ReadError("a bone list must be an array");
    std::vector<std::string> paths;
    // A null entry and an empty path both leave an empty text in `paths`, so `present` keeps them
    // apart. For ["Hips", null, "Head"] it is {true, false, true}: slots 0 and 2 are looked up and
    // slot 1 stays null.
    std::vector<bool> present;
    for (const json& p : list) {
        present.push_back(!p.is_null());
        paths.push_back(p.is_null() ? std::string() : PathText(p));
    }
    out->assign(paths.size(), nullptr);
    // The step takes copies of the texts because the locals are gone when it runs. `out` and `ctx`
    // are held by address and must live until then.
    ctx.Defer([&ctx, out, paths, present] {
        for (std::size_t i = 0; i < paths.size() && i < out->size(); ++i)
            if (present[i]) (*out)[i] = ctx.FindTransform(paths[i]);
    });
}

void WriteEnabled(json& j, const Behaviour& b) { j["enabled"] = b.enabled(); }
void ReadEnabled(const json& f, Behaviour& b) { b.setEnabled(ReadBool(f, "enabled", true)); }

// ---- components ------------------------------------------------------------

WrapMode ParseWrap(const std::string& s) {
    // The comparison is exact, so "loop" throws instead of falling back to Default. The texts must
    // stay in step with WrapText, or a written template could not be read back.
    if (s == "Default") return WrapMode::Default;
    if (s == "Once") return WrapMode::Once;
    if (s == "Loop") return WrapMode::Loop;
    if (s == "PingPong") return WrapMode::PingPong;
    if (s == "ClampForever") return WrapMode::ClampForever;
    throw ReadError("unknown wrap mode \"" + s + "\"");
}

const char* WrapText(WrapMode m) {
    switch (m) {
        case WrapMode::Once: return "Once";
        case WrapMode::Loop: return "Loop";
        case WrapMode::PingPong: return "PingPong";
        case WrapMode::ClampForever: return "ClampForever";
        default: return "Default";
    }
}

// States are written in the order they were added and added back in that order. A state's name and
// clip are stored, but not its time, speed, weight or own wrap mode, so a loaded component starts
// with fresh states.
void RegisterAnimation() {
    CS::Register(
        std::string(Animation::kTypeName),
        [](const Component& c) {
            const auto& a = static_cast<const Animation&>(c);
            json clips = json::array();
            for (AnimationState* s : a.states()) clips.push_back({{"name", s->name()}, {"clip", AssetRef(s->clip().get())}});
            json j = {{"clip", AssetRef(a.clip().get())},
                      {"playAutomatically", a.playAutomatically()},
                      {"wrapMode", WrapText(a.wrapMode())},
                      {"clips", clips}};
            WriteEnabled(j, a);
            return j;
        },
        [](GameObject& owner, const json& f, TemplateReadContext& ctx, std::string* error) {
            return Guarded(error, [&] {
                // References and the wrap mode are read before AddComponent, so an error in them
                // throws before this reader has changed the owner.
                auto clip = ResolveShared<AnimationClip>(ctx, f, "clip");
                WrapMode wrap = ParseWrap(ReadText(f, "wrapMode", "Default"));
                std::vector<std::pair<std::string, std::shared_ptr<AnimationClip>>> clips;
                if (f.contains("clips")) {
                    if (!f.at("clips").is_array()) throw ReadError("\"clips\" must be an array");
                    for (const json& e : f.at("clips")) {
                        auto c = ResolveShared<AnimationClip>(ctx, e, "clip");
                        if (!c) throw ReadError("a clip entry without a clip");
                        // An entry without a name takes the clip's own. Two entries with the same
                        // name end as one state holding the later clip, since AddClip replaces.
                        clips.emplace_back(ReadText(e, "name", c->name()), c);
                    }
                }
                auto* a = owner.AddComponent<Animation>();
                a->setWrapMode(wrap);
                a->setClip(clip);
                a->setPlayAutomatically(ReadBool(f, "playAutomatically", true));
                for (auto& [name, c] : clips) a->AddClip(c, name);
                ReadEnabled(f, *a);
            });
        });
}

// The controller is stored as a reference to an asset, while the avatar is embedded as JSON, so
// the reader parses the avatar in place instead of resolving it. A missing avatar key and a null
// one both mean no avatar.
void RegisterAnimator() {
    CS::Register(
        std::string(Animator::kTypeName),
        [](const Component& c) {
            const auto& a = static_cast<const Animator&>(c);
            json j = {{"controller", AssetRef(a.runtimeAnimatorController().get())},
                      {"speed", a.speed()},
                      {"keepAnimatorStateOnDisable", a.keepAnimatorStateOnDisable()}};
            if (a.avatar()) j["avatar"] = AnimationFormats::AvatarToJson(*a.avatar());
            WriteEnabled(j, a);
            return j;
        },
        [](GameObject& owner, const json& f, TemplateReadContext& ctx, std::string* error) {
            return Guarded(error, [&] {
                auto controller = ResolveShared<RuntimeAnimatorController>(ctx, f, "controller");
                std::shared_ptr<Avatar> avatar;
                if (f.contains("avatar") && !f.at("avatar").is_null()) {
                    std::string why;
                    avatar = AnimationFormats::AvatarFromJson(f.at("avatar"), &why);
                    if (!avatar) throw ReadError(why);
                }
                auto* a = owner.AddComponent<Animator>();
                a->setRuntimeAnimatorController(controller);
                a->setAvatar(avatar);
                a->setSpeed(ReadFloat(f, "speed", 1.f));
                a->setKeepAnimatorStateOnDisable(ReadBool(f, "keepAnimatorStateOnDisable", false));
                ReadEnabled(f, *a);
            });
        });
}

// One serializer for constraint types whose rest and offset accessors have different names. The
// member pointers select them, and the lambdas capture the pointers by value because they run
// after this call has returned. T must offer its sources, weight and active flag under the names
// used here.
template <class T>
void RegisterConstraint(Vector3 (T::*atRest)() const, void (T::*setAtRest)(Vector3), Vector3 (T::*offset)() const,
                        void (T::*setOffset)(Vector3)) {
    CS::Register(
        std::string(T::kTypeName),
        [=](const Component& c) {
            const auto& k = static_cast<const T&>(c);
            json sources = json::array();
            for (const auto& s : k.sources()) sources.push_back({{"path", PathOf(c, s.sourceTransform.get())}, {"weight", s.weight}});
            json j = {{"active", k.constraintActive()}, {"weight", k.weight()}, {"atRest", Vec((k.*atRest)())},
                      {"offset", Vec((k.*offset)())},  {"sources", sources}};
            WriteEnabled(j, k);
            return j;
        },
        [=](GameObject& owner, const json& f, TemplateReadContext& ctx, std::string* error) {
            return Guarded(error, [&] {
                std::vector<std::pair<json, float>> sources;
                if (f.contains("sources")) {
                    if (!f.at("sources").is_array()) throw ReadError("\"sources\" must be an array");
                    for (const json& s : f.at("sources"))
                        sources.emplace_back(s.contains("path") ? s.at("path") : json(), ReadFloat(s, "weight", 1.f));
                }
                Vector3 rest = ReadVec(f, "atRest", {}), off = ReadVec(f, "offset", {});
                auto* k = owner.AddComponent<T>();
                (k->*setAtRest)(rest);
                (k->*setOffset)(off);
                k->setWeight(ReadFloat(f, "weight", 1.f));
                k->setConstraintActive(ReadBool(f, "active", false));
                ReadEnabled(f, *k);
                Ref<T> ref(k);
                std::vector<std::string> paths;
                // Each source is added now with its weight and a null transform, so its index
                // equals its place in `paths`. With paths "A", none, "B" the list is {"A", "\x01",
                // "B"}; the deferred step skips index 1 and fills 0 and 2.
                for (auto& [p, w] : sources) {
                    paths.push_back(p.is_string() ? p.template get<std::string>() : std::string("\x01"));
                    k->AddSource({nullptr, w});
                }
                // Holds a Ref instead of the raw pointer, so a component destroyed before the
                // deferred steps run is noticed and skipped.
                ctx.Defer([&ctx, ref, paths] {
                    T* target = ref.get();
                    if (!target) return;
                    for (std::size_t i = 0; i < paths.size(); ++i) {
                        if (paths[i] == "\x01") continue;
                        // The source is read, changed and written back whole, which keeps the
                        // weight set when it was added.
                        ConstraintSource s = target->GetSource(static_cast<int>(i));
                        s.sourceTransform = ctx.FindTransform(paths[i]);
                        target->SetSource(static_cast<int>(i), s);
                    }
                });
            });
        });
}

// Registers the collider and the bone that refers to it. One object may carry several colliders,
// so a path alone would be ambiguous; the bone stores the path together with the collider's
// position among those on that object.
void RegisterSpringBones() {
    CS::Register(
        std::string(SpringBoneCollider::kTypeName),
        [](const Component& c) {
            const auto& k = static_cast<const SpringBoneCollider&>(c);
            const char* dir = k.direction() == SpringBoneCollider::Direction::X   ? "X"
                              : k.direction() == SpringBoneCollider::Direction::Y ? "Y"
                                                                                  : "Z";
            json j = {{"center", Vec(k.center())}, {"radius", k.radius()}, {"height", k.height()}, {"direction", dir},
                      {"bound", k.bound() == SpringBoneCollider::Bound::Outside ? "Outside" : "Inside"}};
            WriteEnabled(j, k);
            return j;
        },
        [](GameObject& owner, const json& f, TemplateReadContext&, std::string* error) {
            return Guarded(error, [&] {
                std::string dir = ReadText(f, "direction", "Y"), bound = ReadText(f, "bound", "Outside");
                // Checking the texts before AddComponent also means that the last branch of the
                // direction choice below can stand for "Z" alone.
                if (dir != "X" && dir != "Y" && dir != "Z") throw ReadError("unknown direction \"" + dir + "\"");
                if (bound != "Outside" && bound != "Inside") throw ReadError("unknown bound \"" + bound + "\"");
                Vector3 center = ReadVec(f, "center", {});
                auto* k = owner.AddComponent<SpringBoneCollider>();
                k->setCenter(center);
                k->setRadius(ReadFloat(f, "radius", 0.5f));
                k->setHeight(ReadFloat(f, "height", 0.f));
                k->setDirection(dir == "X" ? SpringBoneCollider::Direction::X
                                : dir == "Y" ? SpringBoneCollider::Direction::Y
                                             : SpringBoneCollider::Direction::Z);
                k->setBound(bound == "Outside" ? SpringBoneCollider::Bound::Outside : SpringBoneCollider::Bound::Inside);
                ReadEnabled(f, *k);
            });
        });
    CS::Register(
        std::string(SpringBone::kTypeName),
        [](const Component& c) {
            const auto& k = static_cast<const SpringBone&>(c);
            json colliders = json::array();
            for (const auto& ref : k.colliders()) {
                SpringBoneCollider* col = ref.get();
                if (!col) continue;
                auto all = col->gameObject()->GetComponents<SpringBoneCollider>();
                // The position follows GetComponents order: the second collider on an object gets
                // 1, and the reader takes element 1 of the same call. The object's colliders must
                // therefore be restored in the order they had when written.
                int index = static_cast<int>(std::find(all.begin(), all.end(), col) - all.begin());
                json path = PathOf(c, col->transform());
                if (!path.is_null()) colliders.push_back({{"path", path}, {"index", index}});
            }
            json j = {{"root", PathOf(c, k.root())},       {"damping", k.damping()},
                      {"elasticity", k.elasticity()},      {"stiffness", k.stiffness()},
                      {"radius", k.radius()},              {"gravity", Vec(k.gravity())},
                      {"force", Vec(k.force())},           {"colliders", colliders}};
            WriteEnabled(j, k);
            return j;
        },
        [](GameObject& owner, const json& f, TemplateReadContext& ctx, std::string* error) {
            return Guarded(error, [&] {
                // The "\x01" marker means that no root text was given, and the deferred step then
                // leaves the component's root as it is. An empty text is not the marker and is
                // still looked up.
                std::string root = f.contains("root") && f.at("root").is_string() ? f.at("root").get<std::string>() : "\x01";
                std::vector<std::pair<std::string, int>> colliders;
                if (f.contains("colliders")) {
                    if (!f.at("colliders").is_array()) throw ReadError("\"colliders\" must be an array");
                    for (const json& e : f.at("colliders"))
                        colliders.emplace_back(ReadText(e, "path", ""), static_cast<int>(ReadFloat(e, "index", 0)));
                }
                Vector3 gravity = ReadVec(f, "gravity", {}), force = ReadVec(f, "force", {});
                auto* k = owner.AddComponent<SpringBone>();
                k->setDamping(ReadFloat(f, "damping", 0.1f));
                k->setElasticity(ReadFloat(f, "elasticity", 0.1f));
                k->setStiffness(ReadFloat(f, "stiffness", 0.1f));
                k->setRadius(ReadFloat(f, "radius", 0.f));
                k->setGravity(gravity);
                k->setForce(force);
                ReadEnabled(f, *k);
                Ref<SpringBone> ref(k);
                ctx.Defer([&ctx, ref, root, colliders] {
                    SpringBone* s = ref.get();
                    if (!s) return;
                    if (root != "\x01") s->setRoot(ctx.FindTransform(root));
                    std::vector<Ref<SpringBoneCollider>> list;
                    // An index can be checked only here, once the other object has its colliders.
                    // An unknown path or an index outside that object's list drops the entry
                    // without an error: with two colliders, 0 and 1 are kept and 2 is skipped.
                    for (const auto& [path, index] : colliders) {
                        Transform* t = ctx.FindTransform(path);
                        if (!t) continue;
                        auto all = t->gameObject()->GetComponents<SpringBoneCollider>();
                        if (index >= 0 && index < static_cast<int>(all.size())) list.emplace_back(all[static_cast<std::size_t>(index)]);
                    }
                    s->setColliders(std::move(list));
                });
            });
        });
}

void RegisterCloth() {
    CS::Register(
        std::string(ClothVirtualDeformer::kTypeName),
        [](const Component& c) {
            // The cast gives non-const access to the deformers; the writer changes nothing through
            // it and reads each one as const.
            auto& k = const_cast<ClothVirtualDeformer&>(static_cast<const ClothVirtualDeformer&>(c));
            json deformers = json::array();
            for (int i = 0; i < k.deformerCount(); ++i) {
                const VirtualMeshDeformer* d = k.GetDeformer(i);
                deformers.push_back({{"name", d->name}, {"bones", PathList(c, d->bones)}});
            }
            json j = {{"deformers", deformers}};
            WriteEnabled(j, k);
            return j;
        },
        [](GameObject& owner, const json& f, TemplateReadContext& ctx, std::string* error) {
            return Guarded(error, [&] {
                auto* k = owner.AddComponent<ClothVirtualDeformer>();
                ReadEnabled(f, *k);
                if (!f.contains("deformers")) return;
                if (!f.at("deformers").is_array()) throw ReadError("\"deformers\" must be an array");
                // The deformers are all added before any bone list is read, because the deferred
                // steps keep the address of each `bones` vector and a later AddDeformer could move
                // it. Entry i of the array must land at index i, since the second loop pairs them
                // by position.
                for (const json& d : f.at("deformers")) k->AddDeformer({ReadText(d, "name", ""), {}});
                for (int i = 0; i < k->deformerCount(); ++i) {
                    const json& d = f.at("deformers")[static_cast<std::size_t>(i)];
                    if (d.contains("bones")) ReadPathList(d.at("bones"), ctx, &k->GetDeformer(i)->bones);
                }
            });
        });
    // Registers a type whose template data is a single bone list. The argument is used for its
    // type alone; the registered functions never touch the instance passed in.
    auto boneList = [](auto tag) {
        using T = decltype(tag);
        CS::Register(
            std::string(T::kTypeName),
            [](const Component& c) {
                const auto& k = static_cast<const T&>(c);
                json j = {{"bones", PathList(c, k.bones())}};
                WriteEnabled(j, k);
                return j;
            },
            [](GameObject& owner, const json& f, TemplateReadContext& ctx, std::string* error) {
                return Guarded(error, [&] {
                    auto* k = owner.AddComponent<T>();
                    ReadEnabled(f, *k);
                    if (!f.contains("bones")) return;
                    // The list is filled in place once the tree exists.
                    auto bones = std::make_shared<std::vector<Ref<Transform>>>();
                    // Queues the step that fills `bones`, ahead of the one below that copies it
                    // into the component. They must run in the order queued, or setBones would
                    // receive a list of nulls. The second step's shared pointer also keeps the
                    // vector alive for the first, which holds a bare address.
                    ReadPathList(f.at("bones"), ctx, bones.get());
                    Ref<T> ref(k);
                    ctx.Defer([ref, bones] {
                        if (T* t = ref.get()) t->setBones(*bones);
                    });
                });
            });
    };
    boneList(ClothRenderDeformer{});
    boneList(BoneCloth{});
}

// ---- assets ----------------------------------------------------------------

AssetBundle* BundleOf(const AssetPayload& payload) {
    // Compares addresses without following payload.bundle, so a bundle that is not among the open
    // ones gives nullptr and is not touched.
    for (AssetBundle* b : AssetBundle::GetAllLoadedAssetBundles())
        if (b == payload.bundle) return b;
    return nullptr;
}

void RegisterLoaders() {
    AssetLoaders::Register(AnimationFormats::kClipType, [](const AssetPayload& p, std::string* error) -> std::shared_ptr<Object> {
        auto clip = AnimationFormats::ReadClip(p.bytes, error);
        // A name stored in the clip data wins; the payload's name fills in for an empty one.
        if (clip && clip->name().empty()) clip->setName(p.name);
        return clip;
    });
    AssetLoaders::Register(AnimationFormats::kAvatarType, [](const AssetPayload& p, std::string* error) -> std::shared_ptr<Object> {
        // The final argument turns parse exceptions off, so broken text comes back as a discarded
        // value and is reported through `error`, which may be null.
        json v = json::parse(p.bytes.begin(), p.bytes.end(), nullptr, false);
        if (v.is_discarded()) {
            if (error) *error = "avatar: not valid JSON";
            return nullptr;
        }
        auto avatar = AnimationFormats::AvatarFromJson(v, error);
        if (avatar && avatar->name().empty()) avatar->setName(p.name);
        return avatar;
    });
    AssetLoaders::Register(AnimationFormats::kControllerType, [](const AssetPayload& p, std::string* error) -> std::shared_ptr<Object> {
        AssetBundle* own = BundleOf(p);
        // Clips named outside the controller come from its bundle, or from
        // another open bundle by name.
        auto resolver = [own](const std::string& bundle, const std::string& asset) -> std::shared_ptr<AnimationClip> {
            AssetBundle* from = nullptr;
            // An empty bundle name or the controller's own selects its own bundle; another name is
            // searched among the open ones. For a controller in "chars", both "" and "chars" give
            // `own`, while "props" is searched. With no match `from` stays null and so does the
            // clip, as it does for an asset of another type.
            if (bundle.empty() || (own && bundle == own->name())) from = own;
            else
                for (AssetBundle* b : AssetBundle::GetAllLoadedAssetBundles())
                    if (b->name() == bundle) from = b;
            if (!from) return nullptr;
            return std::dynamic_pointer_cast<AnimationClip>(from->LoadSharedAsset(asset));
        };
        auto controller = AnimationFormats::ReadController(p.bytes, resolver, error);
        if (controller && controller->name().empty()) controller->setName(p.name);
        return controller;
    });
}

}  // namespace

void RegisterAnimationAssetTypes() {
    RegisterLoaders();
    RegisterAnimation();
    RegisterAnimator();
    // Both constraint types share the field names "atRest" and "offset"; here they hold a
    // translation, in the next call a rotation.
    RegisterConstraint<PositionConstraint>(&PositionConstraint::translationAtRest, &PositionConstraint::setTranslationAtRest,
                                           &PositionConstraint::translationOffset, &PositionConstraint::setTranslationOffset);
    RegisterConstraint<RotationConstraint>(&RotationConstraint::rotationAtRest, &RotationConstraint::setRotationAtRest,
                                           &RotationConstraint::rotationOffset, &RotationConstraint::setRotationOffset);
    RegisterSpringBones();
    RegisterCloth();
}

}  // namespace engine
