#pragma once
// Small readers and writers for the JSON fields of template components,
// shared by every layer that registers component serializers.
//
// Readers return the fallback for a missing key and throw ReadError for a
// present key of the wrong kind; `Guarded` turns such a throw (or a JSON
// error) into the serializer's false-and-reason result. Main thread only.

#include <stdexcept>
#include <string>

#include <nlohmann/json.hpp>

#include "engine/assets/template_serialization.h"
#include "engine/core/math.h"

namespace engine::TemplateFields {

struct ReadError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

float ReadFloat(const nlohmann::json& f, const char* key, float fallback);
bool ReadBool(const nlohmann::json& f, const char* key, bool fallback);
std::string ReadText(const nlohmann::json& f, const char* key, const std::string& fallback);

// A reference to an asset of the template's own bundle; null for none.
nlohmann::json AssetRef(const Object* asset);

// The path of `t` from the template root of `c`; null for none, and null
// (warned) for a transform outside the template.
nlohmann::json PathOf(const Component& c, const Transform* t);

// Runs `fn`; false with the reason in `*error` when it throws ReadError or a
// JSON error.
template <class Fn>
bool Guarded(std::string* error, Fn&& fn) {
    try {
        fn();
        return true;
    } catch (const ReadError& e) {
        if (error) *error = e.what();
    } catch (const nlohmann::json::exception& e) {
        if (error) *error = e.what();
    }
    return false;
}

}  // namespace engine::TemplateFields
