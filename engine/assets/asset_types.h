#pragma once
// The asset kinds a bundle holds as plain data, before the graphics layer
// turns them into GPU objects.
//
// A bundle asset arrives as a payload (name, type name, bytes). Unless a
// loader for its type is registered (asset_loaders.h), the bundle hands out
// one of the data objects below; the graphics layer registers its own loaders
// for "Texture2D", "Sprite" and "Material" and then hands out its own types.
// Every asset is an engine Object shared through std::shared_ptr (see
// object.h); Ref<T> handles read null once the owning bundle unloads it with
// its assets. Main thread only.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "engine/core/math.h"
#include "engine/core/object.h"

namespace engine {

// The type names a bundle index uses. Later layers add their own ("AnimationClip", ...).
namespace AssetTypeName {
inline constexpr const char* kGameObject = "GameObject";  // a template object hierarchy
inline constexpr const char* kTexture2D = "Texture2D";    // a PNG or JPG file
inline constexpr const char* kSprite = "Sprite";
inline constexpr const char* kSpriteAtlas = "SpriteAtlas";
inline constexpr const char* kTextAsset = "TextAsset";
inline constexpr const char* kMaterial = "Material";
inline constexpr const char* kAssetBundleManifest = "AssetBundleManifest";
}  // namespace AssetTypeName

// Names an asset in a bundle. An empty `bundle` means the bundle the
// reference was read from. `bundle` is the lower-cased bundle path with ".data".
struct AssetReference {
    std::string bundle;
    std::string asset;
    bool empty() const noexcept { return asset.empty(); }
    bool operator==(const AssetReference&) const = default;
};

// Base of the data assets: remembers the type name it was stored under.
class DataAsset : public Object {
public:
    const std::string& assetType() const noexcept { return assetType_; }

protected:
    DataAsset(std::string name, std::string assetType) : Object(std::move(name)), assetType_(std::move(assetType)) {}

private:
    std::string assetType_;
};

// Text or raw bytes ("TextAsset"); `text()` is the bytes verbatim.
class TextAsset : public DataAsset {
public:
    TextAsset(std::string name, std::vector<std::uint8_t> bytes)
        : DataAsset(std::move(name), AssetTypeName::kTextAsset), bytes_(std::move(bytes)) {}
    const std::vector<std::uint8_t>& bytes() const noexcept { return bytes_; }
    std::string text() const { return std::string(bytes_.begin(), bytes_.end()); }

private:
    std::vector<std::uint8_t> bytes_;
};

// An encoded image ("Texture2D") not yet decoded: the file bytes and the
// codec named by the payload's extension.
class TextureData : public DataAsset {
public:
    enum class Codec { Png, Jpg, Unknown };
    TextureData(std::string name, std::vector<std::uint8_t> bytes, Codec codec)
        : DataAsset(std::move(name), AssetTypeName::kTexture2D), bytes_(std::move(bytes)), codec_(codec) {}
    const std::vector<std::uint8_t>& bytes() const noexcept { return bytes_; }
    Codec codec() const noexcept { return codec_; }

private:
    std::vector<std::uint8_t> bytes_;
    Codec codec_;
};

// A rectangle of a texture ("Sprite"). rect in pixels, origin lower left;
// pivot as fractions of the rect (0..1); border (left, bottom, right, top,
// pixels) for nine-slice drawing.
class SpriteData : public DataAsset {
public:
    explicit SpriteData(std::string name) : DataAsset(std::move(name), AssetTypeName::kSprite) {}
    AssetReference texture;
    Rect rect;
    Vector2 pivot{0.5f, 0.5f};
    float pixelsPerUnit = 100.f;
    Vector4 border;
};

// The names of the sprites packed into one atlas texture ("SpriteAtlas").
class SpriteAtlasData : public DataAsset {
public:
    explicit SpriteAtlasData(std::string name) : DataAsset(std::move(name), AssetTypeName::kSpriteAtlas) {}
    AssetReference texture;
    std::vector<std::string> sprites;
};

// A shader name and named properties ("Material"). Property maps are
// ordered by name so that writing a material twice gives the same bytes.
class MaterialData : public DataAsset {
public:
    explicit MaterialData(std::string name) : DataAsset(std::move(name), AssetTypeName::kMaterial) {}
    std::string shader;
    std::map<std::string, Color> colors;
    std::map<std::string, Vector4> vectors;
    std::map<std::string, float> floats;
    std::map<std::string, AssetReference> textures;
};

}  // namespace engine
