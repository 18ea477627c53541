/*
 * Teaches the asset and template systems to load meshes, textures and materials, and to write and
 * read the rendering components that use them. RegisterGraphicsAssetTypes installs it all. The
 * loaders turn payload bytes into shared objects and note each in a table of weak handles;
 * component readers resolve an asset reference to a raw pointer and find its shared handle there.
 * Readers check their fields first and add the component last, so bad data throws ReadError before
 * the object changes. Mesh payloads use a binary format in which Write and Read must agree on
 * order and item sizes.
 */
#include "engine/gfx/gfx_assets.h"

#include <cstring>
#include <map>
#include <optional>
#include <stdexcept>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "engine/assets/asset_bundle.h"
#include "engine/assets/asset_loaders.h"
#include "engine/assets/resources.h"
#include "engine/assets/template_fields.h"
#include "engine/assets/template_serialization.h"
#include "engine/core/debug.h"
#include "engine/core/transform.h"
#include "engine/gfx/camera.h"
#include "engine/gfx/material.h"
#include "engine/gfx/renderer.h"
#include "engine/gfx/shader.h"
#include "engine/gfx/texture.h"

namespace engine {

namespace {

using json = nlohmann::json;
using CS = ComponentSerialization;

using namespace TemplateFields;

// ---- shared handles of loaded assets ---------------------------------------
// Template readers get raw pointers from the container; renderers hold
// meshes and materials by shared pointer, so the loaders remember the shared
// handle of everything they hand out.

std::map<const Object*, std::weak_ptr<Object>>& SharedTable() {
    // Weak handles, so the table does not keep an asset alive once its owners have let go.
    static std::map<const Object*, std::weak_ptr<Object>> table;
    return table;
}

void RememberShared(const std::shared_ptr<Object>& asset) {
    auto& table = SharedTable();
    static std::size_t inserts = 0;
    // Every 256th insert sweeps out expired entries, which keeps the table from growing with each
    // asset ever loaded.
    if (++inserts % 256 == 0) {
        for (auto it = table.begin(); it != table.end();) it = it->second.expired() ? table.erase(it) : std::next(it);
    }
    // Assignment replaces an old entry when a new asset has been given the address of a freed one.
    table[asset.get()] = asset;
}

// Returns null for a null pointer, an object that was not remembered, one already freed, and one
// that is no longer alive() though still held by someone.
std::shared_ptr<Object> SharedOf(const Object* asset) {
    if (!asset) return nullptr;
    auto it = SharedTable().find(asset);
    if (it == SharedTable().end()) return nullptr;
    auto shared = it->second.lock();
    if (!shared || !shared->alive()) return nullptr;
    return shared;
}

// ---- binary mesh payload ---------------------------------------------------

constexpr char kMagic[4] = {'S', 'M', 'S', 'H'};
// Read accepts exactly this number, so a change to the layout needs a new value and a decision
// about old payloads.
constexpr std::uint32_t kVersion = 1;
// Bits stored in the payload to say which per-vertex blocks follow the positions. The blocks come
// in the order of these bits.
enum Channel : std::uint32_t { kNormals = 1, kTangents = 2, kUv = 4, kColors = 8, kWeights = 16 };

// Appends values to a byte vector in little-endian order whatever the host's own order; In reads
// the same encoding back.
class Out {
public:
    void U32(std::uint32_t v) {
        // Lowest byte first: 0x01020304 is stored as 04 03 02 01.
        for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    }
    void I32(std::int32_t v) { U32(static_cast<std::uint32_t>(v)); }
    void F32(float f) {
        std::uint32_t v;
        // Copies the bit pattern, so the float comes back exactly; a pointer cast would break the
        // aliasing rules.
        std::memcpy(&v, &f, 4);
        U32(v);
    }
    void U8(std::uint8_t v) { bytes.push_back(v); }
    void Vec3(const Vector3& v) { F32(v.x), F32(v.y), F32(v.z); }
    std::vector<std::uint8_t> bytes;
};

// A bounds-checked cursor over the payload. A read past the end throws ReadError, which
// MeshFormat::Read turns into an error text. It does not own the bytes, so they must outlive it.
class In {
public:
    explicit In(std::span<const std::uint8_t> b) : b_(b) {}
    void Need(std::size_t n) const {
        // pos_ does not pass the size, so this subtraction cannot wrap; comparing pos_ + n with
        // the size could overflow.
        if (b_.size() - pos_ < n) throw ReadError("payload cut short");
    }
    // Refuses counts the rest of the payload cannot hold (each item at least `itemBytes`).
    std::uint32_t Count(std::size_t itemBytes) {
        const std::uint32_t n = U32();
        // Multiplied in 64 bits: a count of 0x40000000 with 4-byte items would wrap to 0 in 32
        // bits and pass. Checking here keeps a corrupt count from causing a huge allocation.
        if (itemBytes && static_cast<std::uint64_t>(n) * itemBytes > b_.size() - pos_)
            throw ReadError(fmt::format("count {} larger than the payload", n));
        return n;
    }
    std::uint32_t U32() {
        Need(4);
        std::uint32_t v = 0;
        for (int i = 0; i < 4; ++i) v |= static_cast<std::uint32_t>(b_[pos_ + i]) << (8 * i);
        pos_ += 4;
        return v;
    }
    std::int32_t I32() { return static_cast<std::int32_t>(U32()); }
    float F32() {
        const std::uint32_t v = U32();
        float f;
        std::memcpy(&f, &v, 4);
        return f;
    }
    std::uint8_t U8() {
        Need(1);
        return b_[pos_++];
    }
    Vector3 Vec3() {
        // Declarators and braced lists are evaluated left to right, so the three reads keep the
        // order x, y, z.
        const float x = F32(), y = F32();
        return {x, y, F32()};
    }
    std::string Text(std::size_t n) {
        Need(n);
        std::string s(reinterpret_cast<const char*>(b_.data() + pos_), n);
        pos_ += n;
        return s;
    }
    bool AtEnd() const noexcept { return pos_ == b_.size(); }

private:
    std::span<const std::uint8_t> b_;
    std::size_t pos_ = 0;
};

// ---- small JSON readers ----------------------------------------------------

Color ReadColor(const json& f, const char* key, Color fallback) {
    if (!f.contains(key)) return fallback;
    const json& v = f.at(key);
    if (!v.is_array() || v.size() != 4) throw ReadError(fmt::format("\"{}\" must be [r, g, b, a]", key));
    for (const json& c : v)
        if (!c.is_number()) throw ReadError(fmt::format("\"{}\" must be [r, g, b, a]", key));
    return {v[0].get<float>(), v[1].get<float>(), v[2].get<float>(), v[3].get<float>()};
}

json ColorJson(Color c) { return json::array({c.r, c.g, c.b, c.a}); }

// Turns a JSON asset reference into a shared pointer of the wanted type. JSON null means no asset
// and gives null, while a reference that cannot be resolved throws; `what` names the field in the
// message.
template <class T>
std::shared_ptr<T> ResolveShared(TemplateReadContext& ctx, const json& value, const std::string& what) {
    if (value.is_null()) return nullptr;
    if (!value.is_object()) throw ReadError(fmt::format("{} must be an asset reference", what));
    const AssetReference ref = CS::ReferenceFromJson(value);
    Object* found = ctx.ResolveAsset(ref);
    // The cast passes null through, so the one test below covers an asset that is missing, was not
    // remembered, or has another type.
    auto shared = std::dynamic_pointer_cast<T>(SharedOf(found));
    if (!shared) throw ReadError(fmt::format("{}: asset '{}' not found or of another type", what, ref.asset));
    return shared;
}

// Null entries stay in the list as null pointers, so later materials keep their position.
std::vector<std::shared_ptr<Material>> ReadMaterials(TemplateReadContext& ctx, const json& f) {
    std::vector<std::shared_ptr<Material>> out;
    if (!f.contains("materials")) return out;
    if (!f.at("materials").is_array()) throw ReadError("\"materials\" must be an array");
    for (const json& m : f.at("materials")) out.push_back(ResolveShared<Material>(ctx, m, "a material"));
    return out;
}

// The writing counterpart of ReadMaterials, in the same order.
json MaterialRefs(const Renderer& r) {
    json out = json::array();
    for (const auto& m : r.sharedMaterials()) out.push_back(AssetRef(m.get()));
    return out;
}

// ---- components ------------------------------------------------------------

void RegisterMeshComponents() {
    // Each registration pairs a writer, which turns the component into JSON, with a reader that
    // adds an equal component to an object. Field names must match between the two.
    CS::Register(
        std::string(MeshFilter::kTypeName),
        [](const Component& c) {
            const auto& f = static_cast<const MeshFilter&>(c);
            return json{{"mesh", AssetRef(f.sharedMesh().get())}};
        },
        [](GameObject& owner, const json& f, TemplateReadContext& ctx, std::string* error) {
            return Guarded(error, [&] {
                // Resolved before AddComponent, so a bad reference leaves the object without a
                // half-filled component.
                auto mesh = f.contains("mesh") ? ResolveShared<Mesh>(ctx, f.at("mesh"), "\"mesh\"") : nullptr;
                owner.AddComponent<MeshFilter>()->setSharedMesh(std::move(mesh));
            });
        });
    CS::Register(
        std::string(MeshRenderer::kTypeName),
        [](const Component& c) {
            const auto& r = static_cast<const MeshRenderer&>(c);
            return json{{"enabled", r.enabled()}, {"materials", MaterialRefs(r)}};
        },
        [](GameObject& owner, const json& f, TemplateReadContext& ctx, std::string* error) {
            return Guarded(error, [&] {
                auto materials = ReadMaterials(ctx, f);
                const bool enabled = ReadBool(f, "enabled", true);
                auto* r = owner.AddComponent<MeshRenderer>();
                r->setSharedMaterials(std::move(materials));
                r->setEnabled(enabled);
            });
        });
    CS::Register(
        std::string(SkinnedMeshRenderer::kTypeName),
        [](const Component& c) {
            const auto& r = static_cast<const SkinnedMeshRenderer&>(c);
            json bones = json::array();
            // One entry per bone in the renderer's order, because the mesh's weights refer to
            // bones by position.
            for (const auto& b : r.bones()) bones.push_back(PathOf(r, b.get()));
            json weights = json::array();
            // The weights are written when at least one is not zero; otherwise the field is left
            // out and the reader sets none.
            bool anyWeight = false;
            for (int i = 0; i < r.blendShapeCount(); ++i) {
                weights.push_back(r.GetBlendShapeWeight(i));
                anyWeight = anyWeight || r.GetBlendShapeWeight(i) != 0;
            }
            json j = {{"enabled", r.enabled()},
                      {"mesh", AssetRef(r.sharedMesh().get())},
                      {"materials", MaterialRefs(r)},
                      {"bones", bones},
                      {"rootBone", PathOf(r, r.rootBone())}};
            if (anyWeight) j["blendShapeWeights"] = weights;
            return j;
        },
        [](GameObject& owner, const json& f, TemplateReadContext& ctx, std::string* error) {
            return Guarded(error, [&] {
                auto mesh = f.contains("mesh") ? ResolveShared<Mesh>(ctx, f.at("mesh"), "\"mesh\"") : nullptr;
                auto materials = ReadMaterials(ctx, f);
                std::vector<std::string> bones;
                // Runs parallel to `bones` and tells a null entry, which keeps an empty slot, from
                // a path that happens to be an empty text.
                std::vector<bool> present;
                if (f.contains("bones")) {
                    if (!f.at("bones").is_array()) throw ReadError("\"bones\" must be an array");
                    for (const json& b : f.at("bones")) {
                        if (!b.is_null() && !b.is_string()) throw ReadError("a bone path must be a text");
                        present.push_back(b.is_string());
                        bones.push_back(b.is_string() ? b.get<std::string>() : std::string());
                    }
                }
                std::string root;
                // Separates a missing or null root bone, which is left unset, from an empty path,
                // which is looked up.
                bool hasRoot = false;
                if (f.contains("rootBone") && !f.at("rootBone").is_null()) {
                    if (!f.at("rootBone").is_string()) throw ReadError("\"rootBone\" must be a text");
                    root = f.at("rootBone").get<std::string>();
                    hasRoot = true;
                }
                std::vector<float> weights;
                if (f.contains("blendShapeWeights")) {
                    if (!f.at("blendShapeWeights").is_array()) throw ReadError("\"blendShapeWeights\" must be an array");
                    for (const json& w : f.at("blendShapeWeights")) {
                        if (!w.is_number()) throw ReadError("a blendshape weight must be a number");
                        weights.push_back(w.get<float>());
                    }
                }
                // Bone i goes with bind pose i, so the counts must agree: 19 bones for a mesh with
                // 20 bind poses is refused. A mesh without bind poses is exempt.
                if (mesh && bones.size() != mesh->bindposes().size() && !mesh->bindposes().empty())
                    throw ReadError(fmt::format("{} bones for a mesh with {} bind poses", bones.size(),
                                                mesh->bindposes().size()));
                const bool enabled = ReadBool(f, "enabled", true);
                auto* r = owner.AddComponent<SkinnedMeshRenderer>();
                r->setSharedMesh(std::move(mesh));
                r->setSharedMaterials(std::move(materials));
                r->setEnabled(enabled);
                // Weights beyond the renderer's blendshape count are ignored, so a list longer
                // than the mesh's shapes is not an error.
                for (std::size_t i = 0; i < weights.size() && static_cast<int>(i) < r->blendShapeCount(); ++i)
                    r->SetBlendShapeWeight(static_cast<int>(i), weights[i]);
                // The component may be destroyed before the deferred step runs; the Ref then gives
                // null and the step does nothing.
                Ref<SkinnedMeshRenderer> ref(r);
                // Paths are looked up when the context runs its deferred work, not while this
                // component is being read. The lists are captured by value because the locals are
                // gone by then; the context is captured by reference and must still exist.
                ctx.Defer([&ctx, ref, bones, present, root, hasRoot] {
                    SkinnedMeshRenderer* smr = ref.get();
                    if (!smr) return;
                    std::vector<Ref<Transform>> found;
                    for (std::size_t i = 0; i < bones.size(); ++i) {
                        Transform* t = present[i] ? ctx.FindTransform(bones[i]) : nullptr;
                        if (present[i] && !t)
                            Debug::LogWarning(fmt::format("SkinnedMeshRenderer on '{}': bone '{}' not found",
                                                          smr->gameObject()->name(), bones[i]));
                        // A bone that was not found is a warning, and its empty slot stays so that
                        // the bones after it keep their index.
                        found.emplace_back(t);
                    }
                    smr->setBones(std::move(found));
                    if (hasRoot) smr->setRootBone(ctx.FindTransform(root));
                });
            });
        });
}

// The texts are part of the stored form and must match those in ParseClear. Any value without its
// own case is written as "Skybox".
const char* ClearText(CameraClearFlags f) {
    switch (f) {
        case CameraClearFlags::SolidColor: return "SolidColor";
        case CameraClearFlags::Depth: return "Depth";
        case CameraClearFlags::Nothing: return "Nothing";
        default: return "Skybox";
    }
}

// The match is exact, including case. An unknown text is an error, not a silent fallback.
CameraClearFlags ParseClear(const std::string& s) {
    if (s == "Skybox") return CameraClearFlags::Skybox;
    if (s == "SolidColor") return CameraClearFlags::SolidColor;
    if (s == "Depth") return CameraClearFlags::Depth;
    if (s == "Nothing") return CameraClearFlags::Nothing;
    throw ReadError("unknown clear flags \"" + s + "\"");
}

// Registers the writers and readers of Camera, Light and Skybox, built on the same plan as the
// mesh components.
void RegisterCameraAndLight() {
    CS::Register(
        std::string(Camera::kTypeName),
        [](const Component& c) {
            const auto& cam = static_cast<const Camera&>(c);
            return json{{"enabled", cam.enabled()},
                        {"fieldOfView", cam.fieldOfView()},
                        {"nearClipPlane", cam.nearClipPlane()},
                        {"farClipPlane", cam.farClipPlane()},
                        {"orthographic", cam.orthographic()},
                        {"orthographicSize", cam.orthographicSize()},
                        {"depth", cam.depth()},
                        {"clearFlags", ClearText(cam.clearFlags())},
                        {"backgroundColor", ColorJson(cam.backgroundColor())},
                        {"cullingMask", cam.cullingMask()},
                        {"main", cam.isMainCamera()}};
        },
        [](GameObject& owner, const json& f, TemplateReadContext&, std::string* error) {
            return Guarded(error, [&] {
                // Absent fields keep the camera's own defaults.
                const float fov = ReadFloat(f, "fieldOfView", 60);
                const float nearPlane = ReadFloat(f, "nearClipPlane", 0.3f);
                const float farPlane = ReadFloat(f, "farClipPlane", 1000);
                const bool ortho = ReadBool(f, "orthographic", false);
                const float size = ReadFloat(f, "orthographicSize", 5);
                const float depth = ReadFloat(f, "depth", 0);
                if (f.contains("clearFlags") && !f.at("clearFlags").is_string())
                    throw ReadError("\"clearFlags\" must be a text");
                // An optional rather than a default value: when the field is absent the setter is
                // not called and the camera keeps what it was constructed with. The background
                // colour below works the same way.
                const std::optional<CameraClearFlags> clear =
                    f.contains("clearFlags") ? std::optional(ParseClear(f.at("clearFlags").get<std::string>())) : std::nullopt;
                const std::optional<Color> background =
                    f.contains("backgroundColor") ? std::optional<Color>(ReadColor(f, "backgroundColor", Color())) : std::nullopt;
                // With no mask given all 32 bits are set, so no layer is left out.
                std::uint32_t mask = 0xFFFFFFFFu;
                if (f.contains("cullingMask")) {
                    // Negative and fractional numbers are refused, as neither is a set of bits.
                    if (!f.at("cullingMask").is_number_unsigned()) throw ReadError("\"cullingMask\" must be a bit mask");
                    mask = f.at("cullingMask").get<std::uint32_t>();
                }
                const bool isMain = ReadBool(f, "main", false);
                const bool enabled = ReadBool(f, "enabled", true);
                // Everything that can throw on a bad field is done by now; from here on values are
                // just copied into the new camera.
                auto* cam = owner.AddComponent<Camera>();
                cam->setFieldOfView(fov);
                cam->setNearClipPlane(nearPlane);
                cam->setFarClipPlane(farPlane);
                cam->setOrthographic(ortho);
                cam->setOrthographicSize(size);
                cam->setDepth(depth);
                if (clear) cam->setClearFlags(*clear);
                if (background) cam->setBackgroundColor(*background);
                cam->setCullingMask(mask);
                cam->setMainCamera(isMain);
                cam->setEnabled(enabled);
            });
        });
    CS::Register(
        std::string(Light::kTypeName),
        [](const Component& c) {
            const auto& l = static_cast<const Light&>(c);
            return json{{"enabled", l.enabled()}, {"color", ColorJson(l.color())}, {"intensity", l.intensity()}};
        },
        [](GameObject& owner, const json& f, TemplateReadContext&, std::string* error) {
            return Guarded(error, [&] {
                // An empty object gives a white light of intensity 1, enabled.
                const Color color = ReadColor(f, "color", Color::white());
                const float intensity = ReadFloat(f, "intensity", 1.f);
                const bool enabled = ReadBool(f, "enabled", true);
                auto* l = owner.AddComponent<Light>();
                l->setColor(color);
                l->setIntensity(intensity);
                l->setEnabled(enabled);
            });
        });
    // Backdrops carry their sky in bundles; a missing material means no sky.
    CS::Register(
        std::string(Skybox::kTypeName),
        [](const Component& c) {
            const auto& sky = static_cast<const Skybox&>(c);
            return json{{"enabled", sky.enabled()}, {"material", AssetRef(sky.material().get())}};
        },
        [](GameObject& owner, const json& f, TemplateReadContext& ctx, std::string* error) {
            return Guarded(error, [&] {
                // An absent or null material is accepted, but a reference that cannot be resolved
                // throws, as it does for meshes.
                auto material = f.contains("material") ? ResolveShared<Material>(ctx, f.at("material"), "\"material\"")
                                                       : nullptr;
                const bool enabled = ReadBool(f, "enabled", true);
                auto* sky = owner.AddComponent<Skybox>();
                sky->setMaterial(std::move(material));
                sky->setEnabled(enabled);
            });
        });
}

// ---- asset loaders ---------------------------------------------------------

AssetBundle* OpenBundle(const AssetBundle* bundle) {
    // Compares addresses without dereferencing the argument, so a bundle that has since been
    // unloaded simply gives null. It also turns the payload's const pointer into the mutable one
    // needed for loading.
    for (AssetBundle* b : AssetBundle::GetAllLoadedAssetBundles())
        if (b == bundle) return b;
    return nullptr;
}

// A material's texture: from its own bundle, another open bundle, or (for
// built-in resources) another built-in resource by path.
std::shared_ptr<Texture> ResolveTexture(const AssetPayload& p, const AssetReference& ref) {
    // Null means not found, and the material loader answers that with a warning.
    if (ref.asset.empty()) return nullptr;
    // A payload without a bundle is a built-in resource, so the reference is taken as a resource
    // path.
    if (!p.bundle) {
        Object* o = Resources::Load(ref.asset);
        auto* t = dynamic_cast<Texture*>(o);
        // The resource arrives as a raw pointer; this recovers shared ownership, or null if no
        // shared_ptr owns it.
        return t ? t->weak_from_this().lock() : nullptr;
    }
    AssetBundle* from = nullptr;
    // An empty bundle name or the payload's own name means its own bundle, matched by address, so
    // another open bundle of the same name is not used instead.
    if (ref.bundle.empty() || ref.bundle == p.bundle->name()) from = OpenBundle(p.bundle);
    else
        for (AssetBundle* b : AssetBundle::GetAllLoadedAssetBundles())
            if (b->name() == ref.bundle) from = b;
    // Bundles are not opened here: a texture in a bundle that is not loaded counts as not found.
    if (!from) return nullptr;
    return std::dynamic_pointer_cast<Texture>(from->LoadSharedAsset(ref.asset));
}

// Installs the loaders for meshes, textures and materials. Each one calls RememberShared on
// success; without that, ResolveShared could not find the asset for a component.
void RegisterLoaders() {
    AssetLoaders::Register(MeshFormat::kMeshType, [](const AssetPayload& p, std::string* error) -> std::shared_ptr<Object> {
        auto mesh = MeshFormat::Read(p.bytes, p.name, error);
        if (mesh) RememberShared(mesh);
        return mesh;
    });
    AssetLoaders::Register(AssetTypeName::kTexture2D, [](const AssetPayload& p, std::string* error) -> std::shared_ptr<Object> {
        // Starts at 1x1 because the real size is known only after LoadImage has decoded the bytes.
        auto texture = std::make_shared<Texture2D>(1, 1);
        if (!texture->LoadImage(p.bytes)) {
            if (error) *error = fmt::format("texture {}: not a PNG or JPG image", p.name);
            return nullptr;
        }
        texture->setName(p.name);
        RememberShared(texture);
        return texture;
    });
    AssetLoaders::Register(AssetTypeName::kMaterial, [](const AssetPayload& p, std::string* error) -> std::shared_ptr<Object> {
        auto data = ReadMaterialData(p, error);
        if (!data) return nullptr;
        std::shared_ptr<Shader> shader;
        if (!data->shader.empty()) {
            shader = Shader::Find(data->shader);
            // An unknown shader is not fatal: the material is still made, with a null shader, so
            // objects that refer to it load.
            if (!shader)
                Debug::LogWarning(fmt::format("material {}: shader \"{}\" unknown; drawn unlit", p.name, data->shader));
        }
        auto material = std::make_shared<Material>(shader);
        material->setName(p.name);
        for (const auto& [key, c] : data->colors) material->SetColor(key, c);
        for (const auto& [key, v] : data->vectors) material->SetVector(key, v);
        for (const auto& [key, f] : data->floats) material->SetFloat(key, f);
        for (const auto& [key, ref] : data->textures) {
            // A missing texture leaves its property unset and logs a warning; the rest of the
            // material is kept.
            auto texture = ResolveTexture(p, ref);
            if (!texture)
                Debug::LogWarning(fmt::format("material {}: texture {} ('{}' in '{}') not found", p.name, key, ref.asset,
                                              ref.bundle));
            else material->SetTexture(key, std::move(texture));
        }
        RememberShared(material);
        return material;
    });
}

}  // namespace

// Layout: magic, version, vertex count, channel bits, positions, the channel blocks, sub-meshes,
// bind poses, blendshapes. Read walks the same sequence, so the two must change together.
std::vector<std::uint8_t> MeshFormat::Write(const Mesh& mesh) {
    Out o;
    o.bytes.insert(o.bytes.end(), kMagic, kMagic + 4);
    o.U32(kVersion);
    const std::size_t n = mesh.vertices().size();
    std::uint32_t channels = 0;
    // A channel is written when it holds exactly one entry per vertex. One with any other length
    // is left out, since Read expects the vertex count for every block it finds.
    if (mesh.normals().size() == n && n) channels |= kNormals;
    if (mesh.tangents().size() == n && n) channels |= kTangents;
    if (mesh.uv().size() == n && n) channels |= kUv;
    if (mesh.colors().size() == n && n) channels |= kColors;
    if (mesh.boneWeights().size() == n && n) channels |= kWeights;
    o.U32(static_cast<std::uint32_t>(n));
    o.U32(channels);
    for (const Vector3& v : mesh.vertices()) o.Vec3(v);
    if (channels & kNormals)
        for (const Vector3& v : mesh.normals()) o.Vec3(v);
    if (channels & kTangents)
        for (const Vector4& t : mesh.tangents()) o.F32(t.x), o.F32(t.y), o.F32(t.z), o.F32(t.w);
    if (channels & kUv)
        for (const Vector2& t : mesh.uv()) o.F32(t.x), o.F32(t.y);
    if (channels & kColors)
        for (const Color& c : mesh.colors()) o.F32(c.r), o.F32(c.g), o.F32(c.b), o.F32(c.a);
    // Four indices and four weights of 4 bytes each make the 32 bytes per vertex that Read asks
    // for.
    if (channels & kWeights) {
        for (const BoneWeight& w : mesh.boneWeights()) {
            o.I32(w.boneIndex0), o.I32(w.boneIndex1), o.I32(w.boneIndex2), o.I32(w.boneIndex3);
            o.F32(w.weight0), o.F32(w.weight1), o.F32(w.weight2), o.F32(w.weight3);
        }
    }
    o.U32(static_cast<std::uint32_t>(mesh.subMeshCount()));
    for (int s = 0; s < mesh.subMeshCount(); ++s) {
        const auto& tris = mesh.GetTriangles(s);
        // Each sub-mesh carries its own index count, so the lists may differ in length.
        o.U32(static_cast<std::uint32_t>(tris.size()));
        for (int i : tris) o.U32(static_cast<std::uint32_t>(i));
    }
    o.U32(static_cast<std::uint32_t>(mesh.bindposes().size()));
    for (const Matrix4x4& m : mesh.bindposes())
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 4; ++c) o.F32(m.m[r][c]);
    o.U32(static_cast<std::uint32_t>(mesh.blendShapes().size()));
    for (const Mesh::BlendShape& b : mesh.blendShapes()) {
        // The name is stored as a length and bytes, without a terminator.
        o.U32(static_cast<std::uint32_t>(b.name.size()));
        o.bytes.insert(o.bytes.end(), b.name.begin(), b.name.end());
        o.F32(b.frameWeight);
        // Normals are optional per shape; the byte written next tells Read whether a second block
        // follows the position deltas.
        const bool normals = b.deltaNormals.size() == n && n;
        o.U8(normals ? 1 : 0);
        // Exactly one delta per vertex is written. If the shape has fewer, the rest are filled
        // with zero: 90 deltas on a 100-vertex mesh gain 10 zero vectors.
        for (std::size_t i = 0; i < n; ++i) o.Vec3(i < b.deltaVertices.size() ? b.deltaVertices[i] : Vector3{});
        if (normals)
            for (const Vector3& v : b.deltaNormals) o.Vec3(v);
    }
    // A member is not moved implicitly on return, so without std::move the whole buffer would be
    // copied.
    return std::move(o.bytes);
}

std::shared_ptr<Mesh> MeshFormat::Read(std::span<const std::uint8_t> bytes, const std::string& name,
                                       std::string* error) {
    // Malformed input is reported by throwing ReadError from any depth; the handler below turns it
    // into a null result, and the partly filled mesh is dropped.
    try {
        In in(bytes);
        // The length is given explicitly because kMagic has no terminating zero. A payload shorter
        // than 4 bytes already fails inside Text.
        if (in.Text(4) != std::string(kMagic, 4)) throw ReadError("not a mesh payload");
        if (const std::uint32_t v = in.U32(); v != kVersion) throw ReadError(fmt::format("mesh format {} unknown", v));
        // A position takes 12 bytes, so a 1200-byte remainder allows at most 100 vertices. This
        // bounds the per-vertex allocations that follow.
        const std::uint32_t n = in.Count(12);
        const std::uint32_t channels = in.U32();
        // The size of an unknown block is not known either, so nothing after it could be read.
        if (channels & ~std::uint32_t(kNormals | kTangents | kUv | kColors | kWeights))
            throw ReadError("unknown vertex channels");
        auto mesh = std::make_shared<Mesh>(name);
        std::vector<Vector3> positions(n);
        for (auto& p : positions) p = in.Vec3();
        mesh->setVertices(std::move(positions));
        if (channels & kNormals) {
            std::vector<Vector3> normals(n);
            // Checks the whole block at once, so a truncated payload fails here and not halfway
            // through the loop. The other channels do the same with their own item sizes.
            in.Need(std::size_t(n) * 12);
            for (auto& v : normals) v = in.Vec3();
            mesh->setNormals(std::move(normals));
        }
        if (channels & kTangents) {
            std::vector<Vector4> tangents(n);
            in.Need(std::size_t(n) * 16);
            for (auto& t : tangents) {
                // One read per declarator keeps the order fixed. Just one read is left inside the
                // call below, since the order in which call arguments are evaluated is
                // unspecified.
                const float x = in.F32(), y = in.F32(), z = in.F32();
                t = Vector4(x, y, z, in.F32());
            }
            mesh->setTangents(std::move(tangents));
        }
        if (channels & kUv) {
            std::vector<Vector2> uv(n);
            in.Need(std::size_t(n) * 8);
            for (auto& t : uv) {
                const float x = in.F32();
                t = Vector2(x, in.F32());
            }
            mesh->setUv(std::move(uv));
        }
        if (channels & kColors) {
            std::vector<Color> colors(n);
            in.Need(std::size_t(n) * 16);
            for (auto& c : colors) {
                const float r = in.F32(), g = in.F32(), b = in.F32();
                c = Color(r, g, b, in.F32());
            }
            mesh->setColors(std::move(colors));
        }
        // Kept aside until the bind poses have been read, because the bone indices are checked
        // against their number.
        std::vector<BoneWeight> weights;
        if (channels & kWeights) {
            weights.resize(n);
            in.Need(std::size_t(n) * 32);
            for (auto& w : weights) {
                w.boneIndex0 = in.I32(), w.boneIndex1 = in.I32(), w.boneIndex2 = in.I32(), w.boneIndex3 = in.I32();
                w.weight0 = in.F32(), w.weight1 = in.F32(), w.weight2 = in.F32(), w.weight3 = in.F32();
            }
        }
        // Even an empty sub-mesh takes 4 bytes for its index count, so that is the smallest item
        // size.
        const std::uint32_t subMeshes = in.Count(4);
        std::vector<std::vector<int>> triangles(subMeshes);
        for (auto& tris : triangles) {
            const std::uint32_t count = in.Count(4);
            // Indices form separate triangles, three per face, so 7 indices would leave one over.
            if (count % 3 != 0) throw ReadError("a sub-mesh's index count is not a multiple of 3");
            tris.resize(count);
            for (int& i : tris) {
                const std::uint32_t index = in.U32();
                // Compared while still unsigned, so a value with the top bit set is refused and
                // does not become a negative int. In a mesh without vertices every index fails.
                if (index >= n) throw ReadError(fmt::format("index {} past the {} vertices", index, n));
                i = static_cast<int>(index);
            }
        }
        // The sub-meshes must exist before their triangle lists are assigned by number.
        mesh->setSubMeshCount(static_cast<int>(subMeshes));
        for (std::uint32_t s = 0; s < subMeshes; ++s) mesh->SetTriangles(std::move(triangles[s]), static_cast<int>(s));
        // A bind pose is 16 floats, hence 64 bytes.
        const std::uint32_t bindCount = in.Count(64);
        std::vector<Matrix4x4> bindposes(bindCount);
        for (auto& m : bindposes)
            for (int r = 0; r < 4; ++r)
                for (int c = 0; c < 4; ++c) m.m[r][c] = in.F32();
        for (const BoneWeight& w : weights) {
            // With 20 bind poses the indices 0 to 19 pass. Without bind poses there is no upper
            // limit to check, but negative indices are still refused.
            for (int b : {w.boneIndex0, w.boneIndex1, w.boneIndex2, w.boneIndex3})
                if (b < 0 || (static_cast<std::uint32_t>(b) >= bindCount && bindCount > 0))
                    throw ReadError(fmt::format("bone index {} past the {} bind poses", b, bindCount));
        }
        if (!weights.empty()) mesh->setBoneWeights(std::move(weights));
        mesh->setBindposes(std::move(bindposes));
        // The smallest possible shape is 9 bytes: name length, frame weight and the normals flag,
        // with an empty name and no vertices.
        const std::uint32_t shapes = in.Count(4 + 4 + 1);
        for (std::uint32_t s = 0; s < shapes; ++s) {
            const std::uint32_t length = in.Count(1);
            std::string shapeName = in.Text(length);
            const float frameWeight = in.F32();
            const bool hasNormals = in.U8() != 0;
            // Asked before the vectors are allocated, since this repeats for each shape. For 100
            // vertices with normals it is 2400 bytes.
            in.Need(std::size_t(n) * 12 * (hasNormals ? 2 : 1));
            std::vector<Vector3> deltas(n), normals(hasNormals ? n : 0);
            for (auto& d : deltas) d = in.Vec3();
            // Does nothing when the shape has no normals, as the vector is then empty.
            for (auto& d : normals) d = in.Vec3();
            if (!mesh->AddBlendShapeFrame(std::move(shapeName), frameWeight, std::move(deltas), std::move(normals)))
                throw ReadError(fmt::format("blendshape {} refused", s));
        }
        // Bytes left over mean that writer and reader disagree about the layout, so the mesh is
        // refused and not trusted by halves.
        if (!in.AtEnd()) throw ReadError("bytes after the mesh");
        // Bounds are not stored in the payload and are computed from the positions just read.
        mesh->RecalculateBounds();
        return mesh;
    } catch (const ReadError& e) {
        // Only ReadError is handled here; other exceptions, such as a failed allocation, pass on
        // to the caller. The error pointer may be null.
        if (error) *error = fmt::format("mesh {}: {}", name, e.what());
        return nullptr;
    }
}

std::shared_ptr<Material> ReadMaterialReference(TemplateReadContext& ctx, const nlohmann::json& ref,
                                                const std::string& what) {
    // Makes the file-local template available for materials. A null reference gives null and an
    // unresolved one throws ReadError, which the caller has to handle.
    return ResolveShared<Material>(ctx, ref, what);
}

// Must run before bundles or templates with these types are read, because both are looked up among
// the registered entries.
void RegisterGraphicsAssetTypes() {
    RegisterLoaders();
    RegisterMeshComponents();
    RegisterCameraAndLight();
}

}  // namespace engine
