/*
 * Gives component serializers typed reads and reference writing. A reader tests that the key is
 * present, then its JSON kind, and converts last, so an explicit null counts as present and is
 * refused, not replaced by the fallback.
 */
#include "engine/assets/template_fields.h"

#include <fmt/format.h>

#include "engine/core/debug.h"
#include "engine/core/transform.h"

namespace engine::TemplateFields {

using json = nlohmann::json;

float ReadFloat(const json& f, const char* key, float fallback) {
    if (!f.contains(key)) return fallback;
    if (!f.at(key).is_number()) throw ReadError(fmt::format("\"{}\" must be a number", key));
    return f.at(key).get<float>();
}

bool ReadBool(const json& f, const char* key, bool fallback) {
    if (!f.contains(key)) return fallback;
    if (!f.at(key).is_boolean()) throw ReadError(fmt::format("\"{}\" must be true or false", key));
    return f.at(key).get<bool>();
}

std::string ReadText(const json& f, const char* key, const std::string& fallback) {
    if (!f.contains(key)) return fallback;
    if (!f.at(key).is_string()) throw ReadError(fmt::format("\"{}\" must be a text", key));
    return f.at(key).get<std::string>();
}

json AssetRef(const Object* asset) {
    if (!asset) return nullptr;
    return ComponentSerialization::ReferenceToJson({"", asset->name()});
}

json PathOf(const Component& c, const Transform* t) {
    if (!t) return nullptr;
    const Transform* root = c.transform()->root();
    // PathFromRoot stops at the root or at the top of the hierarchy, so for an outside transform
    // it would return a plausible but wrong path. This test has to come first.
    if (!t->IsChildOf(root)) {
        Debug::LogWarning(fmt::format("{} on '{}': reference to '{}' outside the template not written", c.typeName(),
                                      c.gameObject()->name(), t->gameObject()->name()));
        return nullptr;
    }
    return ComponentSerialization::PathFromRoot(root, t);
}

}  // namespace engine::TemplateFields
