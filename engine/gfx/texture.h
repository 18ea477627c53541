#pragma once
// Texture and Texture2D: images the renderer samples.
//
// Ownership: textures are assets, shared through std::shared_ptr; the GPU
// copy goes when the last holder lets go or at Destroy (after which Refs and
// material slots read as none).
// Pixel convention, fixed for the whole graphics layer: row 0 is the BOTTOM
// row (origin at the lower left). PNG/JPG encoding and decoding flip at the
// edge, so files stay top-down as the formats expect.
// CPU pixels are the source of truth for Texture2D: SetPixel* change them,
// Apply uploads them. Main thread only.

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "engine/core/math.h"
#include "engine/core/object.h"

namespace engine {

// Numbering follows the ids content data carries.
enum class TextureFormat : int {
    Alpha8 = 1,
    RGB24 = 3,
    RGBA32 = 4,
    ARGB32 = 5,
    DXT1 = 10,
    DXT5 = 12,
    ETC_RGB4 = 34,
    ETC2_RGB = 45,
    ETC2_RGBA8 = 47,
    ASTC_4x4 = 48,
    R8 = 63,
};

// Compressed formats are carried as raw data only (never sampled here).
bool IsCompressedFormat(TextureFormat format) noexcept;
// The format's name as content tools print it ("DXT1", "RGBA32"); "Unknown"
// for a number outside the list.
const char* TextureFormatName(TextureFormat format) noexcept;

enum class TextureWrapMode { Repeat, Clamp, Mirror };
enum class FilterMode { Point, Bilinear, Trilinear };

class Texture : public Object, public std::enable_shared_from_this<Texture> {
public:
    int width() const noexcept { return width_; }
    int height() const noexcept { return height_; }
    Vector4 texelSize() const noexcept;  // (1/w, 1/h, w, h)

    TextureWrapMode wrapMode() const noexcept { return wrapMode_; }
    void setWrapMode(TextureWrapMode mode);
    FilterMode filterMode() const noexcept { return filterMode_; }
    void setFilterMode(FilterMode mode);

    // The GL texture name the renderer samples; 0 when none is made.
    virtual std::uint32_t nativeTexture() = 0;

protected:
    Texture() = default;
    explicit Texture(std::string name) : Object(std::move(name)) {}
    void ApplySampler(std::uint32_t glTexture, bool hasMips) const;

    int width_ = 0;
    int height_ = 0;
    TextureWrapMode wrapMode_ = TextureWrapMode::Repeat;
    FilterMode filterMode_ = FilterMode::Bilinear;
    bool samplerDirty_ = true;
};

class Texture2D final : public Texture {
public:
    // Sizes below 1 are taken as 1. The pixels start transparent black.
    Texture2D(int width, int height, TextureFormat format = TextureFormat::RGBA32, bool mipChain = true);
    ~Texture2D() override;
    Texture2D(const Texture2D&) = delete;

    TextureFormat format() const noexcept { return format_; }
    int mipmapCount() const noexcept;

    // Pixels as RGBA8, bottom row first; width*height entries. Formats without
    // alpha read alpha 255; R8 reads (r, 0, 0, 255), Alpha8 (0, 0, 0, a).
    std::vector<Color32> GetPixels32() const;
    // The same pixels without a copy (encoders reading a frame); valid until
    // the texture changes size or dies.
    std::span<const Color32> pixelData() const noexcept { return pixels_; }
    // Needs exactly width*height entries; refused (false, logged) otherwise.
    bool SetPixels32(std::span<const Color32> pixels);
    Color GetPixel(int x, int y) const;  // clamped to the edge
    void SetPixel(int x, int y, Color color);  // outside: ignored
    // Uploads the CPU pixels (and rebuilds the mip chain when asked).
    void Apply(bool updateMipmaps = true);

    // Decodes PNG or JPG bytes, resizing the texture to the image: PNG gives
    // RGBA32, JPG RGB24. On bad data returns false, logs, and keeps the
    // texture as it was.
    bool LoadImage(std::span<const std::uint8_t> bytes);
    std::vector<std::uint8_t> EncodeToPNG() const;
    // quality 1..100 (clamped). Alpha is dropped.
    std::vector<std::uint8_t> EncodeToJPG(int quality = 75) const;

    // New size and format; the pixel contents are cleared.
    bool Reinitialize(int width, int height, TextureFormat format, bool mipChain);
    bool Reinitialize(int width, int height) { return Reinitialize(width, height, format_, hasMips_); }
    bool Resize(int width, int height) { return Reinitialize(width, height); }

    // Reads `source` (pixels, lower-left origin) of the active render target
    // (RenderTexture::active(), or the screen when none) into the CPU pixels
    // at (destX, destY). The rectangle is clamped to the target and to this
    // texture; returns false (logged) when nothing is left. Call Apply to
    // upload.
    bool ReadPixels(Rect source, int destX, int destY, bool recalculateMipMaps = true);

    // Raw bytes of mip 0 for compressed formats (data only).
    void LoadRawTextureData(std::span<const std::uint8_t> data) { raw_.assign(data.begin(), data.end()); }
    const std::vector<std::uint8_t>& GetRawTextureData() const noexcept { return raw_; }

    std::uint32_t nativeTexture() override;

private:
    void DestroyNow() override;
    void Upload();

    TextureFormat format_;
    bool hasMips_;
    std::vector<Color32> pixels_;  // bottom row first
    std::vector<std::uint8_t> raw_;
    std::uint32_t glName_ = 0;
    bool dirty_ = true;
};

}  // namespace engine
