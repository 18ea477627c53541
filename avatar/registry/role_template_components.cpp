/*
 * Teaches the template serializer to write and read two components that a role template can carry.
 * Each registration pairs a writer, which turns the component into JSON, with a reader, which
 * parses its fields first and only then adds the component to the owner. The field helpers throw
 * ReadError on a malformed value, and the reading runs inside Guarded, which is given the error
 * string. One table of material fields drives both directions, so a key added there is written and
 * read alike.
 */
#include "avatar/registry/role_template_components.h"

#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "animation/ik_controller.h"
#include "avatar/makeup/makeup_component.h"
#include "engine/assets/template_fields.h"
#include "engine/assets/template_serialization.h"
#include "engine/gfx/gfx_assets.h"
#include "engine/gfx/material.h"

namespace avatar {

using animation::IKController;

namespace {

using json = nlohmann::json;
using CS = engine::ComponentSerialization;
using namespace engine::TemplateFields;

// The makeup component's material fields, in declaration order.
struct MaterialField {
    const char* key;
    // A pointer to a member, so one table entry can address the same field in the temporary
    // MakeupFields and in the component itself.
    MaterialPtr MakeupFields::*field;
};
constexpr MaterialField kMaterialFields[] = {
    {"m_BlitMaterial", &MakeupFields::m_BlitMaterial},     {"m_HeadMaterial", &MakeupFields::m_HeadMaterial},
    {"m_HairMaterial", &MakeupFields::m_HairMaterial},     {"m_BodyMaterial", &MakeupFields::m_BodyMaterial},
    {"m_LashesMaterial", &MakeupFields::m_LashesMaterial}, {"m_EyeMaterial", &MakeupFields::m_EyeMaterial},
    {"LY_Material", &MakeupFields::LY_Material},
};

// Takes a name or an integer. The integer is cast without a check against the named kinds, which
// lets the writer's numeric form of an unlisted kind read back. A missing key gives the fallback,
// while null, a fraction such as 1.5 or an unknown name throws.
ModelType ReadKind(const json& f, const char* key, ModelType fallback) {
    if (!f.contains(key)) return fallback;
    const json& v = f.at(key);
    if (v.is_number_integer()) return static_cast<ModelType>(v.get<std::int32_t>());
    if (!v.is_string()) throw ReadError(std::string("\"") + key + "\" must be a model type name or number");
    auto kind = ModelTypeFromName(v.get<std::string>());
    if (!kind) throw ReadError(std::string("\"") + key + "\": unknown model type \"" + v.get<std::string>() + "\"");
    return *kind;
}

// The order x, y, z, w must match the indexes used in ReadQuaternion.
json QuaternionJson(const engine::Quaternion& q) { return json::array({q.x, q.y, q.z, q.w}); }

// An empty result means the key is absent, and the caller then keeps the component's own value; a
// key that is present but malformed throws instead. Whole numbers are accepted, so [0, 0, 0, 1] is
// valid.
std::optional<engine::Quaternion> ReadQuaternion(const json& f, const char* key) {
    if (!f.contains(key)) return std::nullopt;
    const json& v = f.at(key);
    if (!v.is_array() || v.size() != 4) throw ReadError(std::string("\"") + key + "\" must be [x, y, z, w]");
    for (const json& c : v)
        if (!c.is_number()) throw ReadError(std::string("\"") + key + "\" must hold numbers");
    return engine::Quaternion{v[0].get<float>(), v[1].get<float>(), v[2].get<float>(), v[3].get<float>()};
}

void RegisterMakeup() {
    CS::Register(
        std::string(makeup::kTypeName),
        [](const engine::Component& c) {
            const auto& m = static_cast<const makeup&>(c);
            json j = {{"enabled", m.enabled()}, {"isEditor", m.isEditor}};
            // A kind outside the list has no name to read back: its number.
            const std::string name = ModelTypeName(m.Gender);
            if (ModelTypeFromName(name)) j["Gender"] = name;
            else j["Gender"] = static_cast<std::int32_t>(m.Gender);
            for (const auto& mf : kMaterialFields) j[mf.key] = AssetRef((m.*mf.field).get());
            return j;
        },
        [](engine::GameObject& owner, const json& f, engine::TemplateReadContext& ctx, std::string* error) {
            return Guarded(error, [&] {
                // Everything is read before the component is added, so a bad
                // field leaves the object without a half-read component.
                MakeupFields read;
                read.isEditor = ReadBool(f, "isEditor", false);
                read.Gender = ReadKind(f, "Gender", ModelType::Female);
                for (const auto& mf : kMaterialFields) {
                    // Only an absent key skips this call; an explicit null is still handed to
                    // ReadMaterialReference.
                    if (f.contains(mf.key)) read.*mf.field = engine::ReadMaterialReference(ctx, f.at(mf.key), mf.key);
                }
                const bool enabled = ReadBool(f, "enabled", true);
                auto* m = owner.AddComponent<makeup>();
                m->isEditor = read.isEditor;
                m->Gender = read.Gender;
                for (const auto& mf : kMaterialFields) m->*mf.field = read.*mf.field;
                m->setEnabled(enabled);
            });
        });
}

void RegisterIKController() {
    CS::Register(
        std::string(IKController::kTypeName),
        [](const engine::Component& c) {
            const auto& ik = static_cast<const IKController&>(c);
            return json{{"enabled", ik.enabled()},
                        {"quaternion", QuaternionJson(ik.quaternion)},
                        {"quaternion_spine", QuaternionJson(ik.quaternion_spine)}};
        },
        [](engine::GameObject& owner, const json& f, engine::TemplateReadContext&, std::string* error) {
            return Guarded(error, [&] {
                // Both rotations are parsed before AddComponent, so a bad array throws while the
                // owner is still unchanged.
                const auto neck = ReadQuaternion(f, "quaternion");
                const auto spine = ReadQuaternion(f, "quaternion_spine");
                const bool enabled = ReadBool(f, "enabled", true);
                auto* ik = owner.AddComponent<IKController>();
                // Without a value the rotation stays as the component was constructed.
                if (neck) ik->quaternion = *neck;
                if (spine) ik->quaternion_spine = *spine;
                ik->setEnabled(enabled);
            });
        });
}

}  // namespace

void RegisterRoleTemplateComponents() {
    RegisterMakeup();
    RegisterIKController();
}

}  // namespace avatar
