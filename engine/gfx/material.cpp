/*
 * Keeps property values by name and resolves reads against them. The property setters all end in
 * Slot, which tags the entry with a kind, and the typed getters use an entry only when its kind
 * suits them. Float, int and colour calls are thin layers over the vector path, which is also the
 * one that falls back to the shader's declared default.
 */
#include "engine/gfx/material.h"

namespace engine {

// The base class is built before the body runs, so the shader's name is read before the pointer is
// moved away.
Material::Material(std::shared_ptr<Shader> shader) : Object(shader ? std::string(shader->name()) : "Material") {
    shader_ = shader ? std::move(shader) : Shader::Find("Unlit/Color");
}

// Texture objects are shared with the original, but the value map is a separate copy, so a later
// set on one material does not show in the other.
Material::Material(const Material& other)
    : Object(other),
      shader_(other.shader_),
      values_(other.values_),
      keywords_(other.keywords_),
      renderQueue_(other.renderQueue_),
      hideFlags_(other.hideFlags_) {}

void Material::setShader(std::shared_ptr<Shader> shader) {
    if (shader) shader_ = std::move(shader);
}

// Zero counts as an override; only a negative value defers to the shader.
int Material::renderQueue() const noexcept {
    if (renderQueue_ >= 0) return renderQueue_;
    return shader_ ? shader_->renderQueue() : 2000;
}

bool Material::HasProperty(std::string_view name) const { return shader_ && shader_->FindProperty(name); }

// Finds or creates the entry and retags it. Setting a matrix over a float leaves the old vector in
// place but unread, because the getters check the kind.
Material::Value& Material::Slot(std::string_view name, Value::Kind kind) {
    auto it = values_.find(name);
    if (it == values_.end()) it = values_.emplace(std::string(name), Value{}).first;
    it->second.kind = kind;
    return it->second;
}

const Material::Value* Material::FindValue(std::string_view name) const {
    auto it = values_.find(name);
    return it == values_.end() ? nullptr : &it->second;
}

void Material::SetFloat(std::string_view name, float value) { Slot(name, Value::Kind::Number).vector = {value, 0, 0, 0}; }
void Material::SetInt(std::string_view name, int value) { SetFloat(name, static_cast<float>(value)); }
void Material::SetVector(std::string_view name, Vector4 value) { Slot(name, Value::Kind::Vector).vector = value; }
void Material::SetColor(std::string_view name, Color c) { SetVector(name, {c.r, c.g, c.b, c.a}); }
void Material::SetMatrix(std::string_view name, const Matrix4x4& value) { Slot(name, Value::Kind::Matrix).matrix = value; }
void Material::SetTexture(std::string_view name, std::shared_ptr<Texture> texture) {
    Slot(name, Value::Kind::Texture).texture = std::move(texture);
}

// A number also reads as a vector: after SetFloat with 0.5 this gives {0.5, 0, 0, 0}. An entry of
// another kind is passed over for the shader's default.
Vector4 Material::GetVector(std::string_view name) const {
    if (const Value* v = FindValue(name); v && (v->kind == Value::Kind::Vector || v->kind == Value::Kind::Number))
        return v->vector;
    if (const ShaderProperty* p = shader_ ? shader_->FindProperty(name) : nullptr) return p->defaultValue;
    return {};
}
float Material::GetFloat(std::string_view name) const { return GetVector(name).x; }
int Material::GetInt(std::string_view name) const { return static_cast<int>(GetFloat(name)); }
Color Material::GetColor(std::string_view name) const {
    Vector4 v = GetVector(name);
    return {v.x, v.y, v.z, v.w};
}

Matrix4x4 Material::GetMatrix(std::string_view name) const {
    if (const Value* v = FindValue(name); v && v->kind == Value::Kind::Matrix) return v->matrix;
    return Matrix4x4::identity();
}

std::shared_ptr<Texture> Material::GetTexture(std::string_view name) const {
    const Value* v = FindValue(name);
    if (!v || v->kind != Value::Kind::Texture || !v->texture || !v->texture->alive()) return nullptr;
    return v->texture;
}

void Material::DisableKeyword(std::string_view keyword) {
    if (auto it = keywords_.find(keyword); it != keywords_.end()) keywords_.erase(it);
}
bool Material::IsKeywordEnabled(std::string_view keyword) const { return keywords_.find(keyword) != keywords_.end(); }

// Replaces rather than merges: a property set only on this material is lost.
void Material::CopyPropertiesFromMaterial(const Material& other) {
    if (&other == this) return;
    values_ = other.values_;
    keywords_ = other.keywords_;
}

}  // namespace engine
