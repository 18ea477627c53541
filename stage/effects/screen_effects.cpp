/*
 * Holds a blur applied to the camera picture, a component that feeds a bone's position to a
 * highlight material, one that turns on the main camera's depth texture, and the code that saves
 * and loads them in templates. The blur gets its material from ScreenEffectBase, which rebuilds it
 * when the shader changes, and copies the picture unchanged when there is none.
 * RegisterScreenEffectComponents gives each type a writer and a reader keyed by its type name;
 * readers check their fields before adding the component.
 */
#include "stage/effects/screen_effects.h"

#include <algorithm>
#include <string>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "engine/assets/template_fields.h"
#include "engine/assets/template_serialization.h"
#include "engine/core/debug.h"
#include "engine/core/game_object.h"
#include "engine/core/transform.h"
#include "engine/gfx/gfx_assets.h"
#include "engine/gfx/graphics.h"
#include "engine/gfx/render_texture.h"

namespace stage {

using engine::RenderTexture;

// ---- ScreenEffectBase -------------------------------------------------------

std::shared_ptr<engine::Material> ScreenEffectBase::CheckShaderAndCreatMat(
    const std::shared_ptr<engine::Shader>& shader, std::shared_ptr<engine::Material> material) {
    if (!shader || !shader->isSupported()) return nullptr;
    // The old material is kept only while it still uses this very shader; after a change a new one
    // starts with the shader's defaults, so values set on the old one are not carried over.
    if (material && material->shader() == shader) return material;
    // Made at run time only; this engine writes no material that a template
    // does not reference, so nothing more marks it unsaved.
    return std::make_shared<engine::Material>(shader);
}

// The check runs on every call, so a shader swapped at run time takes effect at the next use. A
// missing or unsupported shader drops the stored material and returns null; the pointer stays
// owned by this component.
engine::Material* ScreenEffectBase::Material() {
    material_ = CheckShaderAndCreatMat(shader, material_);
    return material_.get();
}

// ---- GaussianBlurCtrl -------------------------------------------------------

void GaussianBlurCtrl::OnRenderImage(RenderTexture* source, RenderTexture* destination) {
    engine::Material* mat = Material();
    if (!mat || !source) {
        engine::Graphics::Blit(source, destination);
        return;
    }
    // A divisor of 0 would divide by zero; a working size under a pixel
    // still needs one.
    const int divisor = std::max(1, downSample);
    // A 1920 x 1080 source with downSample 2 is worked on at 960 x 540; a source 1 pixel wide
    // gives 1 / 2 = 0, which is raised to 1.
    const int w = std::max(1, source->width() / divisor);
    const int h = std::max(1, source->height() / divisor);
    auto a = RenderTexture::GetTemporary(engine::RenderTextureDescriptor{w, h}, engine::FilterMode::Bilinear);
    // This plain copy does the shrinking, so the blur passes below run on the smaller picture.
    // With iterations at 0 or less the loop is skipped and the result is just the picture scaled
    // down and back up.
    engine::Graphics::Blit(source, a.get());
    for (int i = 0; i < iterations; ++i) {
        // The spread grows with each round: with blurSize 0.6 and three iterations it is 1.0, 1.6
        // and 2.2. The first round uses 1.0 whatever blurSize is.
        mat->SetFloat("_BlurSize", 1.0f + static_cast<float>(i) * blurSize);
        auto b = RenderTexture::GetTemporary(engine::RenderTextureDescriptor{w, h}, engine::FilterMode::Bilinear);
        engine::Graphics::Blit(a.get(), b.get(), mat, 0);
        // Pass 0 has already read the old target, so it goes back before the next one is taken and
        // no more than two temporaries are held at once. After pass 1 the newest result is in a
        // again, ready for the next round or the final copy.
        RenderTexture::ReleaseTemporary(a);
        a = RenderTexture::GetTemporary(engine::RenderTextureDescriptor{w, h}, engine::FilterMode::Bilinear);
        engine::Graphics::Blit(b.get(), a.get(), mat, 1);
        RenderTexture::ReleaseTemporary(b);
    }
    engine::Graphics::Blit(a.get(), destination);
    RenderTexture::ReleaseTemporary(a);
}

// ---- HighLightPoint ---------------------------------------------------------

void HighLightPoint::Update() {
    engine::GameObject* bone = m_BoneNode.get();
    if (!bone || !m_HighlightMaterial) return;
    // The position is read anew on each update, so the highlight moves with the bone. Without a
    // bone or a material the last centre stays as it was.
    const engine::Vector3 p = bone->transform()->position();
    m_HighlightMaterial->SetVector("_Center", {p.x, p.y, p.z, 0});
}

// ---- EnableDepthTexture -----------------------------------------------------

void EnableDepthTexture::Start() {
    // The main camera is looked up once, at Start; a camera that becomes main later is not given
    // the mode here.
    engine::Camera* cam = engine::Camera::main();
    if (!cam) {
        engine::Debug::LogWarning("EnableDepthTexture: no main camera; no depth texture");
        return;
    }
    cam->setDepthTextureMode(engine::DepthTextureMode::Depth);
}

// ---- template fields ---------------------------------------------------------

namespace {

using json = nlohmann::json;
using CS = engine::ComponentSerialization;
using namespace engine::TemplateFields;

// Only a missing key gives the fallback. A key that is present must hold an integer: 2.0, "2" and
// null all throw.
std::int32_t ReadInt(const json& f, const char* key, std::int32_t fallback) {
    if (!f.contains(key)) return fallback;
    if (!f.at(key).is_number_integer()) throw ReadError(fmt::format("\"{}\" must be a whole number", key));
    return f.at(key).get<std::int32_t>();
}

std::shared_ptr<engine::Shader> ReadShader(const json& f) {
    if (!f.contains("shader") || f.at("shader").is_null()) return nullptr;
    if (!f.at("shader").is_string()) throw ReadError("\"shader\" must be a shader name");
    // A shader the device lacks leaves the effect passing the picture through.
    return engine::Shader::Find(f.at("shader").get<std::string>());
}

// A missing shader is written as null, which ReadShader turns back into no shader, so the state
// survives a save and load.
json ShaderName(const ScreenEffectBase& e) {
    return e.shader ? json(e.shader->name()) : json(nullptr);
}

void Enable(engine::Behaviour* b, const json& f) { b->setEnabled(ReadBool(f, "enabled", true)); }

}  // namespace

void RegisterScreenEffectComponents() {
    // The blur type stands for the whole set: it is registered first, and a second call returns
    // here before registering anything twice.
    if (CS::IsRegistered(std::string(GaussianBlurCtrl::kTypeName))) return;
    CS::Register(
        std::string(GaussianBlurCtrl::kTypeName),
        [](const engine::Component& c) {
            const auto& g = static_cast<const GaussianBlurCtrl&>(c);
            return json{{"enabled", g.enabled()},
                        {"shader", ShaderName(g)},
                        {"iterations", g.iterations},
                        {"blurSize", g.blurSize},
                        {"downSample", g.downSample}};
        },
        [](engine::GameObject& owner, const json& f, engine::TemplateReadContext&, std::string* error) {
            return Guarded(error, [&] {
                // Everything that can throw on a bad field is read into locals first, so a
                // rejected template does not leave a half-filled component on the owner.
                auto shader = ReadShader(f);
                const std::int32_t iterations = ReadInt(f, "iterations", 3);
                const float blurSize = ReadFloat(f, "blurSize", 0.6f);
                const std::int32_t downSample = ReadInt(f, "downSample", 2);
                auto* g = owner.AddComponent<GaussianBlurCtrl>();
                g->shader = std::move(shader);
                g->iterations = iterations;
                g->blurSize = blurSize;
                g->downSample = downSample;
                Enable(g, f);
            });
        });
    CS::Register(
        std::string(HighLightPoint::kTypeName),
        [](const engine::Component& c) {
            const auto& h = static_cast<const HighLightPoint&>(c);
            const engine::GameObject* bone = h.m_BoneNode.get();
            // The bone is stored as a path worked out from this component, since an object handle
            // means nothing outside the running scene. Without a bone a null transform is passed.
            return json{{"enabled", h.enabled()},
                        {"m_BoneNode", PathOf(h, bone ? bone->transform() : nullptr)},
                        {"m_HighlightMaterial", AssetRef(h.m_HighlightMaterial.get())}};
        },
        [](engine::GameObject& owner, const json& f, engine::TemplateReadContext& ctx, std::string* error) {
            return Guarded(error, [&] {
                std::shared_ptr<engine::Material> material;
                if (f.contains("m_HighlightMaterial"))
                    material = engine::ReadMaterialReference(ctx, f.at("m_HighlightMaterial"), "m_HighlightMaterial");
                std::string path;
                // A separate flag is kept because an empty path is still a string and is looked
                // up, while a missing or null field means no bone.
                bool hasBone = false;
                if (f.contains("m_BoneNode") && !f.at("m_BoneNode").is_null()) {
                    if (!f.at("m_BoneNode").is_string()) throw ReadError("\"m_BoneNode\" must be a path");
                    path = f.at("m_BoneNode").get<std::string>();
                    hasBone = true;
                }
                auto* h = owner.AddComponent<HighLightPoint>();
                h->m_HighlightMaterial = std::move(material);
                Enable(h, f);
                if (!hasBone) return;
                engine::Ref<HighLightPoint> ref(h);
                // The lookup is deferred because the bone's object may not have been built yet
                // when this component is read. The component is held weakly in case it is gone by
                // then, and ctx is captured by reference, so it must outlive the deferred call.
                ctx.Defer([&ctx, ref, path] {
                    HighLightPoint* point = ref.get();
                    if (!point) return;
                    engine::Transform* t = ctx.FindTransform(path);
                    if (!t) {
                        engine::Debug::LogWarning(fmt::format("HighLightPoint: no bone '{}' in the template", path));
                        return;
                    }
                    point->m_BoneNode = t->gameObject();
                });
            });
        });
    // Registers a component whose only saved field is its enabled flag. The type arrives through
    // an empty std::type_identity tag, so no component has to be constructed just to name it.
    auto plain = [](auto tag) {
        using T = typename decltype(tag)::type;
        CS::Register(
            std::string(T::kTypeName),
            [](const engine::Component& c) { return json{{"enabled", static_cast<const T&>(c).enabled()}}; },
            [](engine::GameObject& owner, const json& f, engine::TemplateReadContext&, std::string* error) {
                return Guarded(error, [&] {
                    const bool enabled = ReadBool(f, "enabled", true);
                    owner.AddComponent<T>()->setEnabled(enabled);
                });
            });
    };
    plain(std::type_identity<EnableDepthTexture>{});
    plain(std::type_identity<Capture>{});
}

}  // namespace stage
