#pragma once
// PNG (libpng) and JPG (libjpeg-turbo) for RGBA8 buffers. Rows are TOP-DOWN
// here, as the file formats store them; Texture2D flips at its edge.
// Thread-safe: any thread may encode its own buffers (encoder threads,
// pool tasks).

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace engine {

struct DecodedImage {
    int width = 0;
    int height = 0;
    bool hasAlpha = false;              // PNG with an alpha channel or tRNS
    std::vector<std::uint8_t> rgba;     // width*height*4, top row first
};

class ImageCodec {
public:
    // PNG or JPG by signature; error text when the bytes are neither or broken.
    static std::optional<DecodedImage> Decode(std::span<const std::uint8_t> bytes, std::string* error = nullptr);
    // `rgba` holds width*height*4 bytes; empty result on bad sizes.
    static std::vector<std::uint8_t> EncodePNG(std::span<const std::uint8_t> rgba, int width, int height,
                                               bool withAlpha = true);
    // quality 1..100 (clamped); alpha dropped.
    static std::vector<std::uint8_t> EncodeJPG(std::span<const std::uint8_t> rgba, int width, int height,
                                               int quality);
};

}  // namespace engine
