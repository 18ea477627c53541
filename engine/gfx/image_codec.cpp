/*
 * Converts between PNG or JPG bytes and tightly packed 8-bit RGBA pixels. Decode picks a decoder
 * by the leading bytes, and each decoder checks the header's size before allocating pixels.
 * Failures come back as an empty optional, with a message if the caller passed a string, or as an
 * empty vector from the encoders. No state is kept between calls; library handles and buffers live
 * within one call.
 */
#include "engine/gfx/image_codec.h"

#include <png.h>
#include <turbojpeg.h>

#include <algorithm>
#include <cstring>
#include <memory>

namespace engine {

namespace {

constexpr std::uint8_t kPngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
// Far beyond any texture the stage uses; refuses absurd headers before allocating.
constexpr long long kMaxPixels = 16384LL * 16384LL;

void SetError(std::string* error, std::string text) {
    if (error) *error = std::move(text);
}

std::optional<DecodedImage> DecodePNG(std::span<const std::uint8_t> bytes, std::string* error) {
    png_image image;
    std::memset(&image, 0, sizeof image);
    // libpng's simplified API needs a zeroed struct with the version set before the first call.
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size())) {
        SetError(error, std::string("PNG: ") + image.message);
        return std::nullopt;
    }
    // Widened to 64 bits before multiplying, so a huge header cannot wrap past the limit. The read
    // state must be freed here because the finishing call is not reached.
    if (static_cast<long long>(image.width) * image.height > kMaxPixels || image.width == 0 || image.height == 0) {
        png_image_free(&image);
        SetError(error, "PNG: image size out of range");
        return std::nullopt;
    }
    DecodedImage out;
    out.width = static_cast<int>(image.width);
    out.height = static_cast<int>(image.height);
    // Read before the next lines replace the file's own format with the requested output format.
    out.hasAlpha = (image.format & PNG_FORMAT_FLAG_ALPHA) != 0;
    image.format = PNG_FORMAT_RGBA;
    // PNG_IMAGE_SIZE depends on the format, so it must follow the change to RGBA.
    out.rgba.resize(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, out.rgba.data(), 0, nullptr)) {
        SetError(error, std::string("PNG: ") + image.message);
        png_image_free(&image);
        return std::nullopt;
    }
    return out;
}

// Lets every return path close the TurboJPEG handle.
struct TjDeleter {
    void operator()(void* h) const { tjDestroy(static_cast<tjhandle>(h)); }
};
using TjHandle = std::unique_ptr<void, TjDeleter>;

std::optional<DecodedImage> DecodeJPG(std::span<const std::uint8_t> bytes, std::string* error) {
    TjHandle tj(tjInitDecompress());
    if (!tj) {
        SetError(error, "JPG: decoder unavailable");
        return std::nullopt;
    }
    int w = 0, h = 0, subsamp = 0, colorspace = 0;
    if (tjDecompressHeader3(tj.get(), bytes.data(), static_cast<unsigned long>(bytes.size()), &w, &h, &subsamp,
                            &colorspace) != 0 ||
        w <= 0 || h <= 0 || static_cast<long long>(w) * h > kMaxPixels) {
        SetError(error, std::string("JPG: ") + tjGetErrorStr2(tj.get()));
        return std::nullopt;
    }
    DecodedImage out;
    out.width = w;
    out.height = h;
    out.rgba.resize(static_cast<std::size_t>(w) * h * 4);
    // A pitch of 0 means rows of w * 4 bytes. TurboJPEG fills alpha with 255 for this pixel
    // format, and hasAlpha stays false.
    if (tjDecompress2(tj.get(), bytes.data(), static_cast<unsigned long>(bytes.size()), out.rgba.data(), w, 0, h,
                      TJPF_RGBA, TJFLAG_ACCURATEDCT) != 0) {
        SetError(error, std::string("JPG: ") + tjGetErrorStr2(tj.get()));
        return std::nullopt;
    }
    return out;
}

}  // namespace

std::optional<DecodedImage> ImageCodec::Decode(std::span<const std::uint8_t> bytes, std::string* error) {
    // The length test comes first, because the comparison reads eight bytes.
    if (bytes.size() >= 8 && std::equal(kPngSignature, kPngSignature + 8, bytes.begin())) return DecodePNG(bytes, error);
    if (bytes.size() >= 3 && bytes[0] == 0xFF && bytes[1] == 0xD8 && bytes[2] == 0xFF) return DecodeJPG(bytes, error);
    SetError(error, "not a PNG or JPG image");
    return std::nullopt;
}

std::vector<std::uint8_t> ImageCodec::EncodePNG(std::span<const std::uint8_t> rgba, int width, int height,
                                                bool withAlpha) {
    // The buffer must match exactly: 2 x 3 pixels need 24 bytes. The cast makes the product size_t
    // rather than int.
    if (width <= 0 || height <= 0 || rgba.size() != static_cast<std::size_t>(width) * height * 4) return {};
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(width);
    image.height = static_cast<png_uint_32>(height);
    image.format = PNG_FORMAT_RGBA;
    // Screenshots and captures are written on the frame: speed over size.
    image.flags = PNG_IMAGE_FLAG_FAST;
    // Declared outside the branch, since src may point into it until the second write is done.
    std::vector<std::uint8_t> rgbCopy;
    const void* src = rgba.data();
    if (!withAlpha) {
        image.format = PNG_FORMAT_RGB;
        rgbCopy.resize(static_cast<std::size_t>(width) * height * 3);
        for (std::size_t i = 0, n = static_cast<std::size_t>(width) * height; i < n; ++i)
            std::memcpy(&rgbCopy[i * 3], &rgba[i * 4], 3);
        src = rgbCopy.data();
    }
    png_alloc_size_t size = 0;
    // With no buffer this call only reports the size needed; the second one writes, and the final
    // resize trims to the bytes written.
    if (!png_image_write_to_memory(&image, nullptr, &size, 0, src, 0, nullptr)) return {};
    std::vector<std::uint8_t> out(size);
    if (!png_image_write_to_memory(&image, out.data(), &size, 0, src, 0, nullptr)) return {};
    out.resize(size);
    return out;
}

std::vector<std::uint8_t> ImageCodec::EncodeJPG(std::span<const std::uint8_t> rgba, int width, int height,
                                                int quality) {
    if (width <= 0 || height <= 0 || rgba.size() != static_cast<std::size_t>(width) * height * 4) return {};
    TjHandle tj(tjInitCompress());
    if (!tj) return {};
    // Null lets TurboJPEG allocate the output, so it must be released with tjFree on both the
    // failure and success paths.
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    if (tjCompress2(tj.get(), rgba.data(), width, 0, height, TJPF_RGBA, &buffer, &size, TJSAMP_420,
                    std::clamp(quality, 1, 100), TJFLAG_ACCURATEDCT) != 0) {
        tjFree(buffer);
        return {};
    }
    std::vector<std::uint8_t> out(buffer, buffer + size);
    tjFree(buffer);
    return out;
}

}  // namespace engine
