/*
 * Picks a loader for a payload by its type name and builds the matching data object from the
 * bytes. Load asks the shared registration map first, then the built-in readers, and ends with a
 * plain byte holder for unmatched types. The JSON readers share one pattern: parse to an object,
 * take the known fields that are present, and return null with an error text when a structural
 * field has the wrong shape. References to other assets are stored as references and not loaded
 * here.
 */
#include "engine/assets/asset_loaders.h"

#include <map>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "engine/assets/asset_bundle_manifest.h"
#include "engine/assets/template_serialization.h"
#include "engine/io/path.h"

namespace engine {

namespace {

using nlohmann::json;

// A function-local static is built on first use, so a registration made while another source file
// initialises its statics still finds a ready map.
std::map<std::string, AssetLoaders::Loader>& Registered() {
    static std::map<std::string, AssetLoaders::Loader> loaders;
    return loaders;
}

void SetError(std::string* error, std::string text) {
    if (error) *error = std::move(text);
}

// Malformed JSON and valid JSON whose top level is not an object, such as a list, end in the same
// error.
std::optional<json> ParsePayload(const AssetPayload& payload, std::string* error) {
    json j = json::parse(payload.bytes.begin(), payload.bytes.end(), nullptr, false);
    if (j.is_discarded() || !j.is_object()) {
        SetError(error, fmt::format("asset {} ({}): payload is not a JSON object", payload.name, payload.type));
        return std::nullopt;
    }
    return j;
}

// N comes from the caller's array and the list must have exactly that length: [1, 2, 3] fails for
// a float[4]. On failure out may be partly written, so use it only after a true result.
template <std::size_t N>
bool ReadFloats(const json& v, float (&out)[N]) {
    if (!v.is_array() || v.size() != N) return false;
    for (std::size_t i = 0; i < N; ++i) {
        if (!v[i].is_number()) return false;
        out[i] = v[i].get<float>();
    }
    return true;
}

}  // namespace

TextureData::Codec TextureCodecFromFile(const std::string& file) {
    std::string ext = Path::GetExtension(file);
    // The cast to unsigned char is needed because std::tolower is undefined for most negative
    // values, which a plain char can hold for non-ASCII bytes.
    for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (ext == ".png") return TextureData::Codec::Png;
    if (ext == ".jpg" || ext == ".jpeg") return TextureData::Codec::Jpg;
    return TextureData::Codec::Unknown;
}

std::shared_ptr<MaterialData> ReadMaterialData(const AssetPayload& payload, std::string* error) {
    auto j = ParsePayload(payload, error);
    if (!j) return nullptr;
    auto m = std::make_shared<MaterialData>(payload.name);
    const auto bad = [&](const std::string& what) {
        SetError(error, fmt::format("material {}: {}", payload.name, what));
        return nullptr;
    };
    if (j->contains("shader")) {
        if (!(*j)["shader"].is_string()) return bad("\"shader\" is not a text");
        m->shader = (*j)["shader"].get<std::string>();
    }
    // In this and the following sections, absence leaves the map empty, while one bad entry
    // rejects the whole material, so a caller never gets a half-read one.
    if (auto it = j->find("colors"); it != j->end()) {
        if (!it->is_object()) return bad("\"colors\" is not an object");
        for (auto& [key, v] : it->items()) {
            float c[4];
            if (!ReadFloats(v, c)) return bad("colour " + key + " is not four numbers");
            m->colors[key] = Color(c[0], c[1], c[2], c[3]);
        }
    }
    if (auto it = j->find("vectors"); it != j->end()) {
        if (!it->is_object()) return bad("\"vectors\" is not an object");
        for (auto& [key, v] : it->items()) {
            float c[4];
            if (!ReadFloats(v, c)) return bad("vector " + key + " is not four numbers");
            m->vectors[key] = Vector4(c[0], c[1], c[2], c[3]);
        }
    }
    if (auto it = j->find("floats"); it != j->end()) {
        if (!it->is_object()) return bad("\"floats\" is not an object");
        for (auto& [key, v] : it->items()) {
            if (!v.is_number()) return bad("float " + key + " is not a number");
            m->floats[key] = v.get<float>();
        }
    }
    if (auto it = j->find("textures"); it != j->end()) {
        if (!it->is_object()) return bad("\"textures\" is not an object");
        for (auto& [key, v] : it->items()) {
            if (!v.is_object()) return bad("texture " + key + " is not a reference");
            m->textures[key] = ComponentSerialization::ReferenceFromJson(v);
        }
    }
    return m;
}

std::shared_ptr<SpriteData> ReadSpriteData(const AssetPayload& payload, std::string* error) {
    auto j = ParsePayload(payload, error);
    if (!j) return nullptr;
    auto s = std::make_shared<SpriteData>(payload.name);
    if (auto it = j->find("texture"); it != j->end()) s->texture = ComponentSerialization::ReferenceFromJson(*it);
    // Used for both rect and border; sharing works because a successful ReadFloats overwrites all
    // four values before they are used.
    float r[4];
    if (auto it = j->find("rect"); it != j->end()) {
        if (!ReadFloats(*it, r)) {
            SetError(error, fmt::format("sprite {}: \"rect\" is not four numbers", payload.name));
            return nullptr;
        }
        s->rect = Rect{r[0], r[1], r[2], r[3]};
    }
    float p[2];
    if (auto it = j->find("pivot"); it != j->end()) {
        if (!ReadFloats(*it, p)) {
            SetError(error, fmt::format("sprite {}: \"pivot\" is not two numbers", payload.name));
            return nullptr;
        }
        s->pivot = Vector2(p[0], p[1]);
    }
    // A value that is not a number is passed over and the default of 100 stays, whereas a
    // malformed rect, pivot or border fails the sprite.
    if (auto it = j->find("pixelsPerUnit"); it != j->end() && it->is_number()) s->pixelsPerUnit = it->get<float>();
    if (auto it = j->find("border"); it != j->end()) {
        if (!ReadFloats(*it, r)) {
            SetError(error, fmt::format("sprite {}: \"border\" is not four numbers", payload.name));
            return nullptr;
        }
        s->border = Vector4(r[0], r[1], r[2], r[3]);
    }
    return s;
}

std::shared_ptr<SpriteAtlasData> ReadSpriteAtlasData(const AssetPayload& payload, std::string* error) {
    auto j = ParsePayload(payload, error);
    if (!j) return nullptr;
    auto a = std::make_shared<SpriteAtlasData>(payload.name);
    if (auto it = j->find("texture"); it != j->end()) a->texture = ComponentSerialization::ReferenceFromJson(*it);
    if (auto it = j->find("sprites"); it != j->end()) {
        if (!it->is_array()) {
            SetError(error, fmt::format("sprite atlas {}: \"sprites\" is not a list", payload.name));
            return nullptr;
        }
        // Entries that are not text are dropped without an error: ["a", 3, "b"] gives a and b.
        for (auto& v : *it)
            if (v.is_string()) a->sprites.push_back(v.get<std::string>());
    }
    return a;
}

void AssetLoaders::Register(const std::string& type, Loader loader) { Registered()[type] = std::move(loader); }
// Later loads of the type go back to the built-in choice; erasing a type that was not registered
// does nothing.
void AssetLoaders::Unregister(const std::string& type) { Registered().erase(type); }
void AssetLoaders::Reset() { Registered().clear(); }

std::shared_ptr<Object> AssetLoaders::Load(const AssetPayload& payload, std::string* error) {
    // An empty std::function stored for the type counts as not registered, since calling it would
    // throw. A callable loader has the last word: its null result is returned without trying the
    // built-in reader.
    if (auto it = Registered().find(payload.type); it != Registered().end() && it->second) {
        return it->second(payload, error);
    }
    if (payload.type == AssetTypeName::kTexture2D) {
        // The bytes stay encoded, and an unrecognised extension still gives a texture object, with
        // codec Unknown.
        return std::make_shared<TextureData>(payload.name, payload.bytes, TextureCodecFromFile(payload.file));
    }
    if (payload.type == AssetTypeName::kMaterial) return ReadMaterialData(payload, error);
    if (payload.type == AssetTypeName::kSprite) return ReadSpriteData(payload, error);
    if (payload.type == AssetTypeName::kSpriteAtlas) return ReadSpriteAtlasData(payload, error);
    if (payload.type == AssetTypeName::kAssetBundleManifest) {
        auto m = AssetBundleManifest::Parse(std::string(payload.bytes.begin(), payload.bytes.end()), error);
        // Parse creates the object under the class's default name, so the payload's name is put in
        // here. A failed parse passes on as null.
        if (m) m->setName(payload.name);
        return m;
    }
    // TextAsset, and any type no layer has claimed yet: keep the bytes.
    return std::make_shared<TextAsset>(payload.name, payload.bytes);
}

}  // namespace engine
