#pragma once
// Material: a shader plus a bag of named properties (colours, vectors,
// floats, ints, matrices, textures) and keywords.
//
// Ownership: an asset, shared through std::shared_ptr. A copy (copy
// constructor) is a new material with the same shader, properties, keywords
// and name. Renderers hand out per-renderer copies named "<name> (Instance)"
// (see Renderer::materials).
// Reading: a value set on the material wins; otherwise the shader's declared
// default; a property the shader lacks and nobody set reads as zero, black or
// no texture. Colours and vectors share one slot, as do floats and ints.
// Main thread only.

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>

#include "engine/core/math.h"
#include "engine/core/object.h"
#include "engine/gfx/shader.h"
#include "engine/gfx/texture.h"

namespace engine {

enum class HideFlags { None = 0, DontSave = 52 };

class Material final : public Object {
public:
    // A null shader falls back to the error-free "Unlit/Color".
    explicit Material(std::shared_ptr<Shader> shader);
    Material(const Material& other);

    const std::shared_ptr<Shader>& shader() const noexcept { return shader_; }
    void setShader(std::shared_ptr<Shader> shader);
    int passCount() const noexcept { return shader_ ? shader_->passCount() : 0; }
    // -1 = the shader's queue.
    int renderQueue() const noexcept;
    void setRenderQueue(int queue) noexcept { renderQueue_ = queue; }
    HideFlags hideFlags() const noexcept { return hideFlags_; }
    void setHideFlags(HideFlags flags) noexcept { hideFlags_ = flags; }

    // True when the shader declares the property.
    bool HasProperty(std::string_view name) const;

    void SetFloat(std::string_view name, float value);
    float GetFloat(std::string_view name) const;
    void SetInt(std::string_view name, int value);
    int GetInt(std::string_view name) const;
    void SetColor(std::string_view name, Color value);
    Color GetColor(std::string_view name) const;
    void SetVector(std::string_view name, Vector4 value);
    Vector4 GetVector(std::string_view name) const;
    void SetMatrix(std::string_view name, const Matrix4x4& value);
    Matrix4x4 GetMatrix(std::string_view name) const;
    // Null clears the slot (the shader's default texture is sampled).
    void SetTexture(std::string_view name, std::shared_ptr<Texture> texture);
    // Null when unset or destroyed.
    std::shared_ptr<Texture> GetTexture(std::string_view name) const;

    // "_Color" and "_MainTex".
    Color color() const { return GetColor("_Color"); }
    void setColor(Color c) { SetColor("_Color", c); }
    std::shared_ptr<Texture> mainTexture() const { return GetTexture("_MainTex"); }
    void setMainTexture(std::shared_ptr<Texture> t) { SetTexture("_MainTex", std::move(t)); }

    void EnableKeyword(std::string_view keyword) { keywords_.emplace(keyword); }
    void DisableKeyword(std::string_view keyword);
    bool IsKeywordEnabled(std::string_view keyword) const;
    const std::set<std::string, std::less<>>& shaderKeywords() const noexcept { return keywords_; }

    // Takes every property value and keyword of `other`; the shader stays.
    void CopyPropertiesFromMaterial(const Material& other);

    // Property values as set, for the renderer's uniform binding.
    struct Value {
        Vector4 vector;
        Matrix4x4 matrix;
        std::shared_ptr<Texture> texture;
        enum class Kind { Number, Vector, Matrix, Texture } kind = Kind::Number;
    };
    const Value* FindValue(std::string_view name) const;

private:
    Value& Slot(std::string_view name, Value::Kind kind);

    std::shared_ptr<Shader> shader_;
    std::map<std::string, Value, std::less<>> values_;
    std::set<std::string, std::less<>> keywords_;
    int renderQueue_ = -1;
    HideFlags hideFlags_ = HideFlags::None;
};

}  // namespace engine
