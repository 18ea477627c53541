/*
 * Registers how two components, the particle system and its renderer, are written to JSON
 * templates and read back. Each registration pairs a writer lambda, which turns a live component
 * into a JSON object, with a reader lambda, which checks the fields and then adds the component to
 * its owner. The helpers above the registration supply fallbacks for absent keys and throw
 * ReadError for bad values. Both readers finish their checks before they touch the owner, so a
 * throw during reading adds no component. The particle reader also defers a step that gives the
 * object a renderer if it still lacks one.
 */
#include "engine/particles/particle_assets.h"

#include <nlohmann/json.hpp>

#include "engine/assets/template_fields.h"
#include "engine/assets/template_serialization.h"
#include "engine/core/game_object.h"
#include "engine/gfx/gfx_assets.h"
#include "engine/gfx/material.h"
#include "engine/particles/particle_system.h"

namespace engine {

namespace {

using json = nlohmann::json;
using CS = ComponentSerialization;
using namespace TemplateFields;

// An absent key gives the fallback, but a present one must hold exactly four numbers: [1, 1, 1] is
// refused rather than given an alpha. Values are not clamped, so 2.5 passes through unchanged.
Color ReadColour(const json& f, const char* key, Color fallback) {
    if (!f.contains(key)) return fallback;
    const json& v = f.at(key);
    if (!v.is_array() || v.size() != 4) throw ReadError(std::string("\"") + key + "\" must be [r, g, b, a]");
    for (const json& c : v)
        if (!c.is_number()) throw ReadError(std::string("\"") + key + "\" must be [r, g, b, a]");
    return {v[0].get<float>(), v[1].get<float>(), v[2].get<float>(), v[3].get<float>()};
}

int ReadCount(const json& f, const char* key, int fallback) {
    if (!f.contains(key)) return fallback;
    const json& v = f.at(key);
    // The range is tested as long long before narrowing to int; 4294967297 read straight into a
    // 32-bit int could wrap to 1 and pass. A number written as 5.0 is a float to the parser and is
    // refused.
    if (!v.is_number_integer() || v.get<long long>() < 0 || v.get<long long>() > 1'000'000)
        throw ReadError(std::string("\"") + key + "\" must be a whole number from 0 to 1000000");
    return v.get<int>();
}

float ReadNonNegative(const json& f, const char* key, float fallback) {
    const float v = ReadFloat(f, key, fallback);
    // Written as a negated comparison so that NaN, for which every ordering test is false, is
    // refused too.
    if (!(v >= 0)) throw ReadError(std::string("\"") + key + "\" must not be negative");
    return v;
}

}  // namespace

void RegisterParticleTemplateFields() {
    CS::Register(
        std::string(ParticleSystem::kTypeName),
        [](const Component& c) {
            const auto& p = static_cast<const ParticleSystem&>(c);
            const Color s = p.main.startColor;
            // These keys must match the reader below: it takes a misspelt key as absent and falls
            // back silently, losing the saved value.
            return json{{"enabled", p.enabled()},
                        {"duration", p.main.duration},
                        {"loop", p.main.loop},
                        {"playOnAwake", p.main.playOnAwake},
                        {"startLifetime", p.main.startLifetime},
                        {"startSpeed", p.main.startSpeed},
                        {"startSize", p.main.startSize},
                        {"startColor", json::array({s.r, s.g, s.b, s.a})},
                        {"gravityModifier", p.main.gravityModifier},
                        {"maxParticles", p.main.maxParticles},
                        {"rateOverTime", p.emission.rateOverTime},
                        {"shapeRadius", p.shape.radius},
                        {"randomSeed", p.randomSeed}};
        },
        [](GameObject& owner, const json& f, TemplateReadContext& ctx, std::string* error) {
            return Guarded(error, [&] {
                // Starts from the module's own defaults, which double as the fallbacks for absent
                // keys.
                ParticleSystem::MainModule main;
                main.duration = ReadNonNegative(f, "duration", main.duration);
                main.loop = ReadBool(f, "loop", main.loop);
                main.playOnAwake = ReadBool(f, "playOnAwake", main.playOnAwake);
                main.startLifetime = ReadNonNegative(f, "startLifetime", main.startLifetime);
                main.startSpeed = ReadFloat(f, "startSpeed", main.startSpeed);
                main.startSize = ReadNonNegative(f, "startSize", main.startSize);
                main.startColor = ReadColour(f, "startColor", main.startColor);
                main.gravityModifier = ReadFloat(f, "gravityModifier", main.gravityModifier);
                main.maxParticles = ReadCount(f, "maxParticles", main.maxParticles);
                // No component exists yet to supply defaults for these two, so their fallbacks are
                // given here.
                const float rate = ReadNonNegative(f, "rateOverTime", 10.f);
                const float radius = ReadNonNegative(f, "shapeRadius", 0.f);
                std::uint32_t seed = 0;
                if (f.contains("randomSeed")) {
                    const json& v = f.at("randomSeed");
                    // Parsed files give unsigned numbers, JSON made in code signed ones.
                    if (!v.is_number_integer() || v.get<long long>() < 0 || v.get<long long>() > 0xFFFFFFFFll)
                        throw ReadError("\"randomSeed\" must be a whole number from 0 to 4294967295");
                    // Lossless after the range check, since 4294967295 is the largest 32-bit
                    // unsigned value.
                    seed = static_cast<std::uint32_t>(v.get<long long>());
                }
                const bool enabled = ReadBool(f, "enabled", true);
                // The first change to the owner; keep new checks above it.
                auto* p = owner.AddComponent<ParticleSystem>();
                p->main = main;
                p->emission.rateOverTime = rate;
                p->shape.radius = radius;
                p->randomSeed = seed;
                p->setEnabled(enabled);
                Ref<GameObject> object(&owner);
                // Adding the renderer right away could duplicate one that the template lists after
                // the particle system. The Ref is checked because the object may be gone when the
                // step runs.
                ctx.Defer([object] {
                    if (GameObject* go = object.get(); go && !go->GetComponent<ParticleSystemRenderer>())
                        go->AddComponent<ParticleSystemRenderer>();
                });
            });
        });
    CS::Register(
        std::string(ParticleSystemRenderer::kTypeName),
        [](const Component& c) {
            const auto& r = static_cast<const ParticleSystemRenderer&>(c);
            const auto m = r.sharedMaterial();
            // The shared default material is recognised by pointer identity and written as null,
            // not as an asset reference.
            return json{{"enabled", r.enabled()},
                        {"material", m == ParticleSystemRenderer::DefaultMaterial() ? json(nullptr) : AssetRef(m.get())}};
        },
        [](GameObject& owner, const json& f, TemplateReadContext& ctx, std::string* error) {
            return Guarded(error, [&] {
                std::shared_ptr<Material> material =
                    f.contains("material") ? ReadMaterialReference(ctx, f.at("material"), "\"material\"") : nullptr;
                const bool enabled = ReadBool(f, "enabled", true);
                auto* r = owner.AddComponent<ParticleSystemRenderer>();
                // With no material, the renderer keeps the one it was created with.
                if (material) r->setSharedMaterial(std::move(material));
                r->setEnabled(enabled);
            });
        });
}

}  // namespace engine
