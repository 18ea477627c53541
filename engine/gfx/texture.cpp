/*
 * Holds a texture's pixels on the CPU and mirrors them to GL when they are needed. Setters,
 * ReadPixels and Reinitialize change the CPU copy and mark it dirty; Apply or the next
 * nativeTexture uploads it, while wrap and filter changes have a flag of their own and need no new
 * upload. Rows run bottom-up as in GL, so loading and encoding images flips them. Pixels pass
 * through Normalise on the way in, which keeps the CPU copy equal to what the format can hold.
 */
#include "engine/gfx/texture.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/core/debug.h"
#include "engine/gfx/detail/device.h"
#include "engine/gfx/detail/gl.h"
#include "engine/gfx/image_codec.h"
#include "engine/gfx/render_texture.h"

namespace engine {

// Textures in these formats still keep a pixel array, but they are neither uploaded nor encoded,
// and nativeTexture returns 0 for them.
bool IsCompressedFormat(TextureFormat format) noexcept {
    switch (format) {
        case TextureFormat::DXT1:
        case TextureFormat::DXT5:
        case TextureFormat::ETC_RGB4:
        case TextureFormat::ETC2_RGB:
        case TextureFormat::ETC2_RGBA8:
        case TextureFormat::ASTC_4x4: return true;
        default: return false;
    }
}

const char* TextureFormatName(TextureFormat format) noexcept {
    switch (format) {
        case TextureFormat::Alpha8: return "Alpha8";
        case TextureFormat::RGB24: return "RGB24";
        case TextureFormat::RGBA32: return "RGBA32";
        case TextureFormat::ARGB32: return "ARGB32";
        case TextureFormat::DXT1: return "DXT1";
        case TextureFormat::DXT5: return "DXT5";
        case TextureFormat::ETC_RGB4: return "ETC_RGB4";
        case TextureFormat::ETC2_RGB: return "ETC2_RGB";
        case TextureFormat::ETC2_RGBA8: return "ETC2_RGBA8";
        case TextureFormat::ASTC_4x4: return "ASTC_4x4";
        case TextureFormat::R8: return "R8";
    }
    return "Unknown";
}

// Gives (1/w, 1/h, w, h): a 512x256 texture yields (1/512, 1/256, 512, 256). A size of zero yields
// 0 instead of dividing.
Vector4 Texture::texelSize() const noexcept {
    return {width_ > 0 ? 1.f / width_ : 0.f, height_ > 0 ? 1.f / height_ : 0.f, float(width_), float(height_)};
}

void Texture::setWrapMode(TextureWrapMode mode) {
    wrapMode_ = mode;
    // The setting lives in the GL texture object, so it is applied later, when the texture is next
    // asked for, and this call needs no context.
    samplerDirty_ = true;
}
void Texture::setFilterMode(FilterMode mode) {
    filterMode_ = mode;
    samplerDirty_ = true;
}

// Leaves `glTexture` bound on the active unit; a caller that wants it unbound does that itself.
void Texture::ApplySampler(std::uint32_t glTexture, bool hasMips) const {
    GLint wrap = wrapMode_ == TextureWrapMode::Repeat  ? GL_REPEAT
                 : wrapMode_ == TextureWrapMode::Clamp ? GL_CLAMP_TO_EDGE
                                                       : GL_MIRRORED_REPEAT;
    GLint mag = filterMode_ == FilterMode::Point ? GL_NEAREST : GL_LINEAR;
    GLint min = mag;
    // A mipmap filter on a texture without a chain makes it incomplete in GL and it samples as
    // black, so these modes need hasMips.
    if (hasMips) {
        min = filterMode_ == FilterMode::Point      ? GL_NEAREST_MIPMAP_NEAREST
              : filterMode_ == FilterMode::Bilinear ? GL_LINEAR_MIPMAP_NEAREST
                                                    : GL_LINEAR_MIPMAP_LINEAR;
    }
    glBindTexture(GL_TEXTURE_2D, glTexture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrap);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrap);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, min);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, mag);
}

namespace {

// Brings a pixel to what the format can hold, so reads match what the GPU samples.
Color32 Normalise(Color32 c, TextureFormat format) {
    // Example: (10, 20, 30, 40) becomes (10, 20, 30, 255) for RGB24, (10, 0, 0, 255) for R8 and
    // (0, 0, 0, 40) for Alpha8.
    switch (format) {
        case TextureFormat::RGB24:
        case TextureFormat::DXT1:
        case TextureFormat::ETC_RGB4:
        case TextureFormat::ETC2_RGB: return {c.r, c.g, c.b, 255};
        case TextureFormat::R8: return {c.r, 0, 0, 255};
        case TextureFormat::Alpha8: return {0, 0, 0, c.a};
        default: return c;
    }
}

}  // namespace

Texture2D::Texture2D(int width, int height, TextureFormat format, bool mipChain)
    : format_(format), hasMips_(mipChain) {
    // Sizes below 1 become 1, so a new texture has at least one pixel. The fill is transparent
    // black, or opaque black where the format has no alpha.
    width_ = std::max(1, width);
    height_ = std::max(1, height);
    pixels_.assign(static_cast<std::size_t>(width_) * height_, Normalise(Color32(0, 0, 0, 0), format_));
}

Texture2D::~Texture2D() {
    // DestroyNow zeroes the name, so a texture destroyed earlier is not deleted twice.
    if (glName_ && detail::Device::Ensure()) glDeleteTextures(1, &glName_);
}

// Frees GL and CPU storage while shared pointers may still hold the object. The empty pixels_ is
// what later reads and writes check for.
void Texture2D::DestroyNow() {
    if (glName_ && detail::Device::Ensure()) glDeleteTextures(1, &glName_);
    glName_ = 0;
    pixels_.clear();
    pixels_.shrink_to_fit();
    Object::DestroyNow();
}

int Texture2D::mipmapCount() const noexcept {
    if (!hasMips_) return 1;
    // Halves the larger side down to 1: 256x64 has 1 + 8 = 9 levels, and 300x200 also has 9, as
    // log2(300) rounds down to 8.
    return 1 + static_cast<int>(std::floor(std::log2(std::max(width_, height_))));
}

std::vector<Color32> Texture2D::GetPixels32() const { return pixels_; }

bool Texture2D::SetPixels32(std::span<const Color32> pixels) {
    // The count must match exactly; on a mismatch nothing is written.
    if (pixels.size() != pixels_.size()) {
        Debug::LogError(fmt::format("Texture2D.SetPixels32: {} pixels given for a {}x{} texture", pixels.size(),
                                    width_, height_));
        return false;
    }
    for (std::size_t i = 0; i < pixels.size(); ++i) pixels_[i] = Normalise(pixels[i], format_);
    dirty_ = true;
    return true;
}

Color Texture2D::GetPixel(int x, int y) const {
    if (pixels_.empty()) return Color::clear();
    // Reads clamp to the edge while SetPixel ignores outside coordinates: GetPixel(-1, 5) returns
    // column 0, SetPixel(-1, 5) does nothing.
    x = std::clamp(x, 0, width_ - 1);
    y = std::clamp(y, 0, height_ - 1);
    return pixels_[static_cast<std::size_t>(y) * width_ + x].ToColor();
}

void Texture2D::SetPixel(int x, int y, Color color) {
    if (x < 0 || y < 0 || x >= width_ || y >= height_ || pixels_.empty()) return;
    pixels_[static_cast<std::size_t>(y) * width_ + x] = Normalise(Color32::FromColor(color), format_);
    dirty_ = true;
}

void Texture2D::Apply(bool updateMipmaps) {
    // The chain is always rebuilt from mip 0: the CPU copy holds no other level.
    (void)updateMipmaps;
    Upload();
}

// An early return leaves dirty_ as it was, so pending pixels are uploaded by a later call once a
// device exists.
void Texture2D::Upload() {
    if (!alive() || IsCompressedFormat(format_) || !detail::Device::Ensure()) return;
    if (!glName_) glGenTextures(1, &glName_);
    glBindTexture(GL_TEXTURE_2D, glName_);
    // Rows are tightly packed, so GL must not assume padding between them.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    // Row 0 of our pixels is the bottom row, which is also GL's first row.
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width_, height_, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels_.data());
    // Needs level 0 in place, hence after the upload.
    if (hasMips_) glGenerateMipmap(GL_TEXTURE_2D);
    ApplySampler(glName_, hasMips_);
    glBindTexture(GL_TEXTURE_2D, 0);
    dirty_ = false;
    samplerDirty_ = false;
    ENGINE_GL_CHECK("Texture2D upload");
}

std::uint32_t Texture2D::nativeTexture() {
    if (!alive() || IsCompressedFormat(format_)) return 0;
    // Upload also applies the sampler and clears samplerDirty_, so the branch below runs when just
    // the wrap or filter mode has changed.
    if (dirty_ || !glName_) Upload();
    if (samplerDirty_ && glName_) {
        ApplySampler(glName_, hasMips_);
        samplerDirty_ = false;
    }
    return glName_;
}

// Drops the old pixels but keeps the GL name; the next upload gives that name its new size, so the
// texture's identity survives.
bool Texture2D::Reinitialize(int width, int height, TextureFormat format, bool mipChain) {
    width_ = std::max(1, width);
    height_ = std::max(1, height);
    format_ = format;
    hasMips_ = mipChain;
    pixels_.assign(static_cast<std::size_t>(width_) * height_, Normalise(Color32(0, 0, 0, 0), format_));
    raw_.clear();
    dirty_ = true;
    return true;
}

// Size and format come from the file, while the mip setting is kept. If decoding fails, the
// texture stays as it was.
bool Texture2D::LoadImage(std::span<const std::uint8_t> bytes) {
    std::string error;
    auto image = ImageCodec::Decode(bytes, &error);
    if (!image) {
        Debug::LogError(fmt::format("Texture2D.LoadImage: {}", error));
        return false;
    }
    // 0x89 is the first byte of the PNG signature. Other images are stored as RGB24, without
    // alpha.
    bool isPng = bytes[0] == 0x89;
    Reinitialize(image->width, image->height, isPng ? TextureFormat::RGBA32 : TextureFormat::RGB24, hasMips_);
    // Files are top-down; our rows go bottom-up.
    for (int y = 0; y < height_; ++y) {
        const std::uint8_t* src = &image->rgba[static_cast<std::size_t>(height_ - 1 - y) * width_ * 4];
        // Copies raw bytes, which relies on Color32 being exactly four bytes in r, g, b, a order;
        // the GL transfers rely on it too.
        std::memcpy(&pixels_[static_cast<std::size_t>(y) * width_], src, static_cast<std::size_t>(width_) * 4);
    }
    for (auto& p : pixels_) p = Normalise(p, format_);
    Upload();
    return true;
}

namespace {

// Flips rows for the encoders: with h = 3, output row 0 comes from pixel row 2.
std::vector<std::uint8_t> TopDownBytes(const std::vector<Color32>& pixels, int w, int h) {
    std::vector<std::uint8_t> out(static_cast<std::size_t>(w) * h * 4);
    for (int y = 0; y < h; ++y)
        std::memcpy(&out[static_cast<std::size_t>(y) * w * 4], &pixels[static_cast<std::size_t>(h - 1 - y) * w],
                    static_cast<std::size_t>(w) * 4);
    return out;
}

}  // namespace

std::vector<std::uint8_t> Texture2D::EncodeToPNG() const {
    if (pixels_.empty() || IsCompressedFormat(format_)) return {};
    // Normalise holds alpha at 255 for these two formats, so the file can leave it out.
    bool alpha = format_ != TextureFormat::RGB24 && format_ != TextureFormat::R8;
    return ImageCodec::EncodePNG(TopDownBytes(pixels_, width_, height_), width_, height_, alpha);
}

std::vector<std::uint8_t> Texture2D::EncodeToJPG(int quality) const {
    if (pixels_.empty() || IsCompressedFormat(format_)) return {};
    return ImageCodec::EncodeJPG(TopDownBytes(pixels_, width_, height_), width_, height_, quality);
}

// Fills the CPU copy from the active render texture, or from the screen when none is active. The
// rectangle is in pixels from the lower left, and the GL texture follows at the next Apply or
// nativeTexture.
bool Texture2D::ReadPixels(Rect source, int destX, int destY, bool recalculateMipMaps) {
    (void)recalculateMipMaps;
    if (pixels_.empty() || !detail::Device::Ensure()) return false;
    RenderTexture* target = RenderTexture::active();
    GLuint fbo = target ? target->readFramebuffer() : detail::Device::ScreenFramebuffer();
    int tw = target ? target->width() : detail::Device::screenWidth();
    int th = target ? target->height() : detail::Device::screenHeight();
    int x0 = static_cast<int>(source.x), y0 = static_cast<int>(source.y);
    int w = static_cast<int>(source.width), h = static_cast<int>(source.height);
    // Clamp to the source target, then to this texture.
    if (x0 < 0) { w += x0; destX -= x0; x0 = 0; }
    // Cutting the source's low edge moves the destination by the same amount: y0 = -10, h = 100,
    // destY = 0 becomes y0 = 0, h = 90, destY = 10.
    if (y0 < 0) { h += y0; destY -= y0; y0 = 0; }
    w = std::min(w, tw - x0);
    h = std::min(h, th - y0);
    // The mirror case: destX = -5 skips the first five source columns. The right edge x0 + w stays
    // put, so the clamp to the target still holds.
    if (destX < 0) { w += destX; x0 -= destX; destX = 0; }
    if (destY < 0) { h += destY; y0 -= destY; destY = 0; }
    w = std::min(w, width_ - destX);
    h = std::min(h, height_ - destY);
    if (w <= 0 || h <= 0) {
        Debug::LogError(fmt::format("Texture2D.ReadPixels: rectangle ({}, {}, {}, {}) lies outside the {}x{} target",
                                    source.x, source.y, source.width, source.height, tw, th));
        return false;
    }
    // One read straight into the destination rows: the pack row length
    // strides GL's rows by our width, so a sub-rectangle lands in place.
    Color32* dest = &pixels_[static_cast<std::size_t>(destY) * width_ + destX];
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glPixelStorei(GL_PACK_ROW_LENGTH, w == width_ ? 0 : width_);
    glReadPixels(x0, y0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, dest);
    // Pack row length is GL state that outlives this call; left set, it would skew later reads
    // that expect tight rows, such as the window's.
    glPixelStorei(GL_PACK_ROW_LENGTH, 0);
    ENGINE_GL_CHECK("ReadPixels");
    // Probes with a colour that each reducing format would change, so formats that keep all four
    // channels skip the per-pixel pass.
    if (Normalise(Color32(1, 2, 3, 4), format_) != Color32(1, 2, 3, 4)) {
        for (int y = 0; y < h; ++y) {
            // Steps by the texture's width, not w, so pixels outside the rectangle are left alone.
            Color32* row = dest + static_cast<std::size_t>(y) * width_;
            for (int x = 0; x < w; ++x) row[x] = Normalise(row[x], format_);
        }
    }
    dirty_ = true;
    return true;
}

}  // namespace engine
