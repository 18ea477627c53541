#pragma once
// Small GIFs written with giflib's own encoder, for tests of the decoder and
// the players above it. Indices are given row by row from the top; an
// interlaced image is written in the file's pass order, as an encoder must.
// Link GIF::GIF.

#include <gif_lib.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/core/math.h"

namespace stage_test {

struct GifImagePlan {
    int left = 0, top = 0, width = 1, height = 1;
    std::vector<std::uint8_t> indices;     // width * height, top row first
    std::vector<engine::Color32> palette;  // local table; empty = the global one
    int transparent = -1;
    int disposal = 0;
    int delayCentiseconds = 0;
    bool interlace = false;
    bool control = true;  // write a graphics control block before the image

    GifImagePlan Local(std::vector<engine::Color32> p) const { auto c = *this; c.palette = std::move(p); return c; }
    GifImagePlan Transparent(int index) const { auto c = *this; c.transparent = index; return c; }
    GifImagePlan Dispose(int mode) const { auto c = *this; c.disposal = mode; return c; }
    GifImagePlan Delay(int centiseconds) const { auto c = *this; c.delayCentiseconds = centiseconds; return c; }
    GifImagePlan Interlaced() const { auto c = *this; c.interlace = true; return c; }
    GifImagePlan NoControl() const { auto c = *this; c.control = false; return c; }
};

// An image of w x h at (left, top) with the given indices.
inline GifImagePlan Patch(int left, int top, int w, int h, std::vector<std::uint8_t> indices) {
    GifImagePlan s;
    s.left = left, s.top = top, s.width = w, s.height = h;
    s.indices = std::move(indices);
    return s;
}

struct GifPlan {
    int width = 1, height = 1;
    std::vector<engine::Color32> globalPalette;
    std::string comment;  // written before the first image when not empty
    int loop = -1;        // NETSCAPE2.0 loop count; -1 writes none
    std::vector<GifImagePlan> images;
};

inline GifPlan Screen(int w, int h, std::vector<engine::Color32> palette) {
    GifPlan s;
    s.width = w, s.height = h;
    s.globalPalette = std::move(palette);
    return s;
}

namespace detail {
inline int AppendBytes(GifFileType* gif, const GifByteType* data, int n) {
    auto* out = static_cast<std::vector<std::uint8_t>*>(gif->UserData);
    out->insert(out->end(), data, data + n);
    return n;
}
inline ColorMapObject* MakeMap(const std::vector<engine::Color32>& colours) {
    int size = 2;
    while (size < static_cast<int>(colours.size())) size *= 2;
    std::vector<GifColorType> c(static_cast<std::size_t>(size));
    for (std::size_t i = 0; i < colours.size(); ++i) c[i] = {colours[i].r, colours[i].g, colours[i].b};
    return GifMakeMapObject(size, c.data());
}
}  // namespace detail

inline std::vector<std::uint8_t> WriteGif(const GifPlan& plan) {
    std::vector<std::uint8_t> out;
    int error = 0;
    GifFileType* gif = EGifOpen(&out, &detail::AppendBytes, &error);
    if (!gif) throw std::runtime_error("EGifOpen failed");
    EGifSetGifVersion(gif, true);
    ColorMapObject* global = plan.globalPalette.empty() ? nullptr : detail::MakeMap(plan.globalPalette);
    bool ok = EGifPutScreenDesc(gif, plan.width, plan.height, 8, 0, global) == GIF_OK;
    GifFreeMapObject(global);
    if (ok && plan.loop >= 0) {
        const GifByteType loop[3] = {1, static_cast<GifByteType>(plan.loop & 0xff),
                                     static_cast<GifByteType>(plan.loop >> 8)};
        ok = EGifPutExtensionLeader(gif, APPLICATION_EXT_FUNC_CODE) == GIF_OK &&
             EGifPutExtensionBlock(gif, 11, "NETSCAPE2.0") == GIF_OK && EGifPutExtensionBlock(gif, 3, loop) == GIF_OK &&
             EGifPutExtensionTrailer(gif) == GIF_OK;
    }
    if (ok && !plan.comment.empty()) ok = EGifPutComment(gif, plan.comment.c_str()) == GIF_OK;
    for (const GifImagePlan& image : plan.images) {
        if (!ok) break;
        if (image.control) {
            GraphicsControlBlock gcb{};
            gcb.DisposalMode = image.disposal;
            gcb.DelayTime = image.delayCentiseconds;
            gcb.TransparentColor = image.transparent;
            GifByteType block[4];
            EGifGCBToExtension(&gcb, block);
            ok = EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, 4, block) == GIF_OK;
        }
        ColorMapObject* local = image.palette.empty() ? nullptr : detail::MakeMap(image.palette);
        // giflib's encoder drops the previous image's local table without
        // freeing it when the next image has none.
        if (!local && gif->Image.ColorMap) {
            GifFreeMapObject(gif->Image.ColorMap);
            gif->Image.ColorMap = nullptr;
        }
        ok = ok && EGifPutImageDesc(gif, image.left, image.top, image.width, image.height, image.interlace, local) == GIF_OK;
        GifFreeMapObject(local);
        std::vector<int> rows;
        if (image.interlace) {
            static constexpr int kStart[4] = {0, 4, 2, 1};
            static constexpr int kStep[4] = {8, 8, 4, 2};
            for (int pass = 0; pass < 4; ++pass)
                for (int y = kStart[pass]; y < image.height; y += kStep[pass]) rows.push_back(y);
        } else {
            for (int y = 0; y < image.height; ++y) rows.push_back(y);
        }
        for (int y : rows) {
            if (!ok) break;
            std::vector<GifPixelType> line(image.indices.begin() + y * image.width,
                                           image.indices.begin() + (y + 1) * image.width);
            ok = EGifPutLine(gif, line.data(), image.width) == GIF_OK;
        }
    }
    if (EGifCloseFile(gif, &error) != GIF_OK || !ok) throw std::runtime_error("GIF encoding failed");
    return out;
}

}  // namespace stage_test
