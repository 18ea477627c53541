#pragma once
// Turning a bundle payload into an asset object, by type name.
//
// The bundle container knows nothing of the graphics layer: each payload is
// handed to the loader registered for its type ("Texture2D" -> a decoded
// texture once the graphics layer registers one). Types without a registered
// loader get the built-in data loaders (asset_types.h); template objects
// ("GameObject") are always read by the container itself, through the
// component serialization registry. Register at start-up, on the main thread,
// before bundles are opened; a later registration replaces the earlier one.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/assets/asset_types.h"

namespace engine {

class AssetBundle;

struct AssetPayload {
    std::string name;   // the asset's name in its bundle
    std::string type;   // its type name
    std::string file;   // the payload's entry name in the bundle ("assets/3.png"): tells the codec
    std::vector<std::uint8_t> bytes;
    const AssetBundle* bundle = nullptr;  // the bundle it comes from (null for built-in resources)
};

class AssetLoaders {
public:
    // Null result with `error` set: the asset cannot be read (logged by the caller).
    using Loader = std::function<std::shared_ptr<Object>(const AssetPayload&, std::string* error)>;

    static void Register(const std::string& type, Loader loader);
    static void Unregister(const std::string& type);
    // The registered loader, else the built-in one for the data types, else
    // a TextAsset-style loader keeping the bytes (so nothing is lost).
    static std::shared_ptr<Object> Load(const AssetPayload& payload, std::string* error);
    // Back to the built-in loaders only (tests).
    static void Reset();
};

// The built-in data loaders, callable by a registered loader that wants the
// data first (the graphics layer's material loader starts from MaterialData).
std::shared_ptr<MaterialData> ReadMaterialData(const AssetPayload& payload, std::string* error);
std::shared_ptr<SpriteData> ReadSpriteData(const AssetPayload& payload, std::string* error);
std::shared_ptr<SpriteAtlasData> ReadSpriteAtlasData(const AssetPayload& payload, std::string* error);
TextureData::Codec TextureCodecFromFile(const std::string& file);

}  // namespace engine
