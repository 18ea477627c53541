// Animated GIF writing: libimagequant picks a palette for each frame and
// giflib writes it as a local colour map. Runs on the encoder's thread only.

extern "C" {
#include <gif_lib.h>
#include <libimagequant.h>
}
#include <omp.h>

#include <cstring>
#include <vector>

#include "engine/media/detail/encoder_backend.h"

namespace engine::detail {

namespace {

// Open() writes the header and the loop block, each WriteFrame() appends one full-screen image
// with its own palette, and Close() finishes the file. OpenGIF() hands out a backend only after
// Open() has succeeded, so the other methods can rely on gif_ and attr_ being set up.
class GIFBackend final : public EncoderBackend {
public:
    ~GIFBackend() override {
        // Still set when Open() failed halfway or Close() did not get as far as closing the file.
        if (gif_) EGifCloseFile(gif_, nullptr);
        if (attr_) liq_attr_destroy(attr_);
    }

    bool Open(const std::string& path, int width, int height, int delay, std::string& error) {
        width_ = width, height_ = height, delay_ = delay;
        int code = 0;
        gif_ = EGifOpenFileName(path.c_str(), false, &code);
        if (!gif_) return Fail(error, "cannot open " + path + " for writing", code);
        // Extension blocks belong to GIF89a. The version is chosen before the screen descriptor
        // because that call writes the file's signature.
        EGifSetGifVersion(gif_, true);
        // No global colour map is given, as each frame brings a local one.
        if (EGifPutScreenDesc(gif_, width, height, 8, 0, nullptr) == GIF_ERROR)
            return Fail(error, "cannot write the GIF header", gif_->Error);
        // NETSCAPE2.0 application block: loop count 0 plays forever.
        static const unsigned char app[] = {'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0'};
        // The leading 1 is the sub-block's id; the count follows, low byte first.
        static const unsigned char loop[] = {1, 0, 0};
        if (EGifPutExtensionLeader(gif_, APPLICATION_EXT_FUNC_CODE) == GIF_ERROR ||
            EGifPutExtensionBlock(gif_, sizeof app, app) == GIF_ERROR ||
            EGifPutExtensionBlock(gif_, sizeof loop, loop) == GIF_ERROR || EGifPutExtensionTrailer(gif_) == GIF_ERROR)
            return Fail(error, "cannot write the GIF loop block", gif_->Error);
        attr_ = liq_attr_create();
        // A higher speed trades palette quality for time.
        liq_set_speed(attr_, 10);
        rows_.resize(height);
        // One palette index per pixel, top row first; the buffer is reused from frame to frame.
        indices_.resize(static_cast<std::size_t>(width) * height);
        return true;
    }

    bool WriteFrame(const std::uint8_t* rgba, std::int64_t, std::string& error) override {
        // The quantiser's OpenMP team spins against the renderer and the other
        // encoders: one thread is many times faster on a busy machine (15 ms
        // against 300 ms a 320x320 frame here). Per thread, so only this one.
        omp_set_num_threads(1);
        // Rows handed to the quantiser top first, read from the bottom-first buffer.
        for (int y = 0; y < height_; ++y)
            rows_[y] = const_cast<std::uint8_t*>(rgba) + static_cast<std::size_t>(height_ - 1 - y) * width_ * 4;
        // The image borrows the row pointers and the pixels, so both must stay valid until it is
        // destroyed. With 240 rows, rows_[0] points at buffer row 239.
        liq_image* image = liq_image_create_rgba_rows(attr_, reinterpret_cast<void**>(rows_.data()), width_, height_, 0);
        if (!image) return Fail(error, "cannot quantise the frame", 0);
        liq_result* result = nullptr;
        if (liq_image_quantize(image, attr_, &result) != LIQ_OK) {
            liq_image_destroy(image);
            return Fail(error, "cannot quantise the frame", 0);
        }
        liq_set_dithering_level(result, 1.0f);
        liq_write_remapped_image(result, image, indices_.data(), indices_.size());
        // Fetched after the remap, which can still refine the colours. The palette belongs to
        // `result`, so its entries are copied before that is destroyed.
        const liq_palette* palette = liq_get_palette(result);
        // giflib takes only colour maps whose size is a power of two: 5 colours give 8 entries, 1
        // gives 2, and 256 stays 256. The entries left over are black.
        int colours = palette->count, size = 2;
        while (size < colours) size *= 2;
        std::vector<GifColorType> map(size);
        for (int i = 0; i < colours; ++i) map[i] = {palette->entries[i].r, palette->entries[i].g, palette->entries[i].b};
        liq_result_destroy(result);
        liq_image_destroy(image);

        ColorMapObject* colourMap = GifMakeMapObject(size, map.data());
        GraphicsControlBlock control{};
        // Each image covers the whole screen with no transparent index, so it replaces the one
        // before without any disposal.
        control.DisposalMode = DISPOSE_DO_NOT;
        // In hundredths of a second: 4 gives 25 frames a second.
        control.DelayTime = delay_;
        control.TransparentColor = NO_TRANSPARENT_COLOR;
        GifByteType block[4];
        EGifGCBToExtension(&control, block);
        // The control block has to come right before the image it describes. After a failure `ok`
        // skips the remaining writes, so one check below serves them all.
        bool ok = EGifPutExtension(gif_, GRAPHICS_EXT_FUNC_CODE, 4, block) != GIF_ERROR &&
                  EGifPutImageDesc(gif_, 0, 0, width_, height_, false, colourMap) != GIF_ERROR;
        for (int y = 0; ok && y < height_; ++y)
            ok = EGifPutLine(gif_, indices_.data() + static_cast<std::size_t>(y) * width_, width_) != GIF_ERROR;
        // giflib made its own copy for the descriptor, so this one is freed on success and failure
        // alike.
        GifFreeMapObject(colourMap);
        if (!ok) return Fail(error, "cannot write a GIF frame", gif_->Error);
        // Counts frames written in full; Close() refuses a file that has none.
        ++frames_;
        return true;
    }

    bool Close(std::string& error) override {
        if (frames_ == 0) return Fail(error, "no frame was recorded", 0);
        int code = 0;
        int rc = EGifCloseFile(gif_, &code);
        // The handle is gone whatever the call returned, and null keeps the destructor from
        // closing it twice.
        gif_ = nullptr;
        if (rc == GIF_ERROR) return Fail(error, "cannot finish the GIF file", code);
        return true;
    }

private:
    // A code of 0 means giflib gave no reason, and the text stands alone. Returns false so that
    // callers can return it directly.
    bool Fail(std::string& error, std::string text, int code) {
        error = code ? text + ": " + GifErrorString(code) : text;
        return false;
    }

    int width_ = 0, height_ = 0, delay_ = 10;
    int frames_ = 0;
    GifFileType* gif_ = nullptr;
    liq_attr* attr_ = nullptr;
    std::vector<std::uint8_t*> rows_;
    std::vector<GifByteType> indices_;
};

}  // namespace

std::unique_ptr<EncoderBackend> OpenGIF(const std::string& path, int width, int height, int delayCentiseconds,
                                        std::string& error) {
    auto backend = std::make_unique<GIFBackend>();
    if (!backend->Open(path, width, height, delayCentiseconds, error)) return nullptr;
    return backend;
}

}  // namespace engine::detail
