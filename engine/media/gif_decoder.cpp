/*
 * Reads a GIF from memory block by block through giflib and composes each image onto one full-size
 * screen. PeekRecord() fetches a record and holds it in peek_ until ReadImage(), ReadComment() or
 * Skip() consumes it. Control blocks go through Skip(), which keeps their delay, disposal and
 * transparent index for the next image. A decoding failure stores the first error and closes
 * giflib, after which the reader reports no more data. DecodeGifFrames() drives this loop as a
 * coroutine and makes a texture of each frame.
 */
#include "engine/media/gif_decoder.h"

#include <gif_lib.h>

#include <algorithm>
#include <cstring>

#include <fmt/format.h>

#include "engine/core/debug.h"

namespace engine {

namespace {

constexpr Color32 kClear(0, 0, 0, 0);

std::string GifError(int code) {
    // giflib returns null for codes it does not know.
    const char* text = GifErrorString(code);
    return text ? text : fmt::format("giflib error {}", code);
}

}  // namespace

// giflib's read callback. Near the end it returns fewer bytes than asked, and giflib reports that
// as a read error. offset_ cannot pass the size, so `left` does not wrap.
int GifBlockReader::ReadBytes(GifFileType* gif, unsigned char* into, int count) {
    auto* self = static_cast<GifBlockReader*>(gif->UserData);
    if (count <= 0) return 0;
    const std::size_t left = self->bytes_.size() - self->offset_;
    const std::size_t n = std::min(left, static_cast<std::size_t>(count));
    if (n) std::memcpy(into, self->bytes_.data() + self->offset_, n);
    self->offset_ += n;
    return static_cast<int>(n);
}

// The size is stored and the screen allocated after the limits have passed, so an oversized header
// costs no pixel memory. bytes_ is a view: the caller's data must outlive the reading.
GifBlockReader::GifBlockReader(std::span<const std::uint8_t> bytes, GifLimits limits)
    : bytes_(bytes), limits_(limits) {
    int code = 0;
    // giflib keeps `this` as its user data, so the reader has to stay at one address while the
    // handle is open.
    gif_ = DGifOpen(this, &GifBlockReader::ReadBytes, &code);
    if (!gif_) {
        Fail("not a GIF: " + GifError(code));
        return;
    }
    const int w = gif_->SWidth;
    const int h = gif_->SHeight;
    if (w <= 0 || h <= 0) {
        Fail(fmt::format("empty logical screen {}x{}", w, h));
        return;
    }
    if (w > limits_.maxSide || h > limits_.maxSide) {
        Fail(fmt::format("logical screen {}x{} is over {} pixels a side", w, h, limits_.maxSide));
        return;
    }
    // Widened before multiplying, so the product is taken in 64 bits.
    if (static_cast<std::int64_t>(w) * h > limits_.maxScreenPixels) {
        Fail(fmt::format("logical screen {}x{} is over the budget of {} pixels", w, h, limits_.maxScreenPixels));
        return;
    }
    width_ = w;
    height_ = h;
    screen_.assign(static_cast<std::size_t>(w) * h, kClear);
}

GifBlockReader::~GifBlockReader() { Release(); }

// Can be called repeatedly. The extension pointer refers to giflib's own buffer, so it is dropped
// with the handle; peek_ at End makes later reads answer that nothing is left.
void GifBlockReader::Release() {
    if (gif_) {
        int code = 0;
        DGifCloseFile(gif_, &code);
        gif_ = nullptr;
    }
    peek_ = Peek::End;
    extensionBlock_ = nullptr;
}

// Keeps the first reason. Callers build `why` from gif_->Error, which works because the argument
// is evaluated before the handle is released here.
bool GifBlockReader::Fail(std::string why) {
    if (error_.empty()) error_ = std::move(why);
    Release();
    return false;
}

// Repeated calls return the same record until it is consumed, and End stays End. False means the
// terminator or a failure; error_ tells them apart.
bool GifBlockReader::PeekRecord() {
    if (peek_ != Peek::None) return peek_ != Peek::End;
    if (!gif_) {
        peek_ = Peek::End;
        return false;
    }
    GifRecordType type = UNDEFINED_RECORD_TYPE;
    if (DGifGetRecordType(gif_, &type) == GIF_ERROR) return Fail("bad block: " + GifError(gif_->Error));
    switch (type) {
        case IMAGE_DESC_RECORD_TYPE:
            peek_ = Peek::Image;
            return true;
        case EXTENSION_RECORD_TYPE:
            extensionBlock_ = nullptr;
            // This already reads the first sub-block; the pointer stays null when the extension
            // holds no data.
            if (DGifGetExtension(gif_, &extensionCode_, &extensionBlock_) == GIF_ERROR)
                return Fail("bad extension block: " + GifError(gif_->Error));
            peek_ = Peek::Extension;
            return true;
        case TERMINATE_RECORD_TYPE:
            peek_ = Peek::End;
            return false;
        default:
            return Fail("unknown block");
    }
}

bool GifBlockReader::hasMoreData() { return PeekRecord(); }

// Other is also the answer at the end of the data, so hasMoreData() has to be asked as well.
GifBlockKind GifBlockReader::nextBlockKind() {
    if (!PeekRecord()) return GifBlockKind::Other;
    if (peek_ == Peek::Image) return GifBlockKind::Image;
    return extensionCode_ == COMMENT_EXT_FUNC_CODE ? GifBlockKind::Comment : GifBlockKind::Other;
}

// Byte 0 is the block's length and the fields start at byte 1. The bytes 4, 9, 10, 0, 5 give
// disposal 2 (9 >> 2), a delay of 0.10 s and, as the low bit of 9 is set, transparent index 5.
void GifBlockReader::ReadControl(const std::uint8_t* block) {
    if (!block || block[0] < 4) return;  // a short control block changes nothing
    const std::uint8_t packed = block[1];
    disposal_ = (packed >> 2) & 7;
    delay_ = static_cast<float>(block[2] | (block[3] << 8)) / 100.f;
    transparentIndex_ = (packed & 1) ? block[4] : -1;
}

bool GifBlockReader::DrainExtension() {
    std::uint8_t* block = extensionBlock_;
    // Decided before the loop, because the name is in the first sub-block and the loop count in a
    // later one.
    const bool application = extensionCode_ == APPLICATION_EXT_FUNC_CODE && block && block[0] == 11 &&
                             (std::memcmp(block + 1, "NETSCAPE2.0", 11) == 0 || std::memcmp(block + 1, "ANIMEXTS1.0", 11) == 0);
    while (block) {
        if (DGifGetExtensionNext(gif_, &block) == GIF_ERROR) return Fail("bad extension data: " + GifError(gif_->Error));
        // Sub-block id 1 carries the count, low byte first: 5, 0 gives 5.
        if (application && block && block[0] >= 3 && block[1] == 1) loopCount_ = block[2] | (block[3] << 8);
    }
    extensionBlock_ = nullptr;
    peek_ = Peek::None;
    return true;
}

// The order matters: undo the previous image as its disposal asks, snapshot the screen if this
// image asks to be undone, then draw and remember the area and disposal for the next call.
bool GifBlockReader::DecodeImage() {
    // The record counts as consumed from here; Fail() turns this into End.
    peek_ = Peek::None;
    if (DGifGetImageDesc(gif_) == GIF_ERROR) return Fail("bad image descriptor: " + GifError(gif_->Error));
    // giflib keeps a record of every descriptor read; one image at a time is
    // all this reader needs, so memory does not grow with the frame count.
    GifFreeSavedImages(gif_);
    // Freeing the records leaves the count alone, and giflib uses it as the index of the next
    // record.
    gif_->ImageCount = 0;

    const GifImageDesc& desc = gif_->Image;
    const int iw = desc.Width, ih = desc.Height;
    // Checked apart from the logical screen, since an image may declare a larger size than the
    // screen it lies on.
    if (iw > limits_.maxSide || ih > limits_.maxSide ||
        static_cast<std::int64_t>(iw) * ih > limits_.maxScreenPixels)
        return Fail(fmt::format("image {}x{} is over the size budget", iw, ih));
    // A local colour table takes the place of the global one.
    const ColorMapObject* map = desc.ColorMap ? desc.ColorMap : gif_->SColorMap;
    if (!map || !map->Colors) return Fail("image without a colour table");

    // The image before this one leaves as it asked.
    const Area clip = lastArea_;
    // Disposal 2 clears the previous image's area. lastArea_ was clipped to the screen when it was
    // stored, so the fill stays inside.
    if (lastDisposal_ == 2) {
        for (int y = clip.y; y < clip.y + clip.h; ++y)
            std::fill_n(screen_.begin() + static_cast<std::ptrdiff_t>(y) * width_ + clip.x, clip.w, kClear);
    } else if (lastDisposal_ == 3 && previous_.size() == screen_.size()) {
        // Disposal 3 puts back the screen as it was before the previous image was drawn.
        screen_ = previous_;
    }
    if (disposal_ == 3) previous_ = screen_;
    else previous_.clear();

    if (iw <= 0 || ih <= 0) {
        // Nothing to place; the code stream still has to be passed over.
        int codeSize = 0;
        GifByteType* block = nullptr;
        if (DGifGetCode(gif_, &codeSize, &block) == GIF_ERROR) return Fail("bad image data: " + GifError(gif_->Error));
        while (block)
            if (DGifGetCodeNext(gif_, &block) == GIF_ERROR) return Fail("bad image data: " + GifError(gif_->Error));
    } else {
        line_.resize(static_cast<std::size_t>(iw));
        // Interlaced rows come in four passes. For 10 rows they are 0 and 8, then 4, then 2 and 6,
        // then 1, 3, 5, 7 and 9.
        static constexpr int kStart[4] = {0, 4, 2, 1};
        static constexpr int kStep[4] = {8, 8, 4, 2};
        const int passes = desc.Interlace ? 4 : 1;
        for (int pass = 0; pass < passes; ++pass) {
            const int start = desc.Interlace ? kStart[pass] : 0;
            const int step = desc.Interlace ? kStep[pass] : 1;
            for (int row = start; row < ih; row += step) {
                // Rows off the screen are decoded too, because the code stream can only be read in
                // order; clipping follows.
                if (DGifGetLine(gif_, line_.data(), iw) == GIF_ERROR)
                    return Fail("bad image data: " + GifError(gif_->Error));
                const long sy = static_cast<long>(desc.Top) + row;
                if (sy < 0 || sy >= height_) continue;
                Color32* out = screen_.data() + sy * width_;
                for (int x = 0; x < iw; ++x) {
                    const long sx = static_cast<long>(desc.Left) + x;
                    if (sx >= width_) break;
                    const int index = line_[static_cast<std::size_t>(x)];
                    // A transparent index, or one beyond the table, leaves the earlier pixel
                    // showing.
                    if (index == transparentIndex_ || index >= map->ColorCount) continue;
                    const GifColorType c = map->Colors[index];
                    out[sx] = Color32(c.Red, c.Green, c.Blue, 255);
                }
            }
        }
    }

    // The part of the image that lies on the screen. On a screen 100 wide, an image 50 wide at 80
    // gives x 80 and w 20; at 120 it gives x 100 and w 0.
    Area drawn;
    drawn.x = std::min(desc.Left, width_);
    drawn.y = std::min(desc.Top, height_);
    drawn.w = std::max(0, std::min(desc.Left + std::max(iw, 0), width_) - drawn.x);
    drawn.h = std::max(0, std::min(desc.Top + std::max(ih, 0), height_) - drawn.y);
    lastArea_ = drawn;
    lastDisposal_ = disposal_;
    return true;
}

// Returns nullopt without consuming anything when the next block is of another kind. The result is
// the whole composed screen, not just the image's own rectangle.
std::optional<GifImage> GifBlockReader::ReadImage() {
    if (nextBlockKind() != GifBlockKind::Image || peek_ != Peek::Image) return std::nullopt;
    const float delay = delay_;
    if (!DecodeImage()) return std::nullopt;
    GifImage image;
    image.delaySeconds = delay;
    image.pixels.resize(screen_.size());
    // The screen is kept top row first and the result is bottom row first: with 3 rows, output row
    // 0 comes from screen row 2.
    for (int y = 0; y < height_; ++y)
        std::copy_n(screen_.begin() + static_cast<std::ptrdiff_t>(height_ - 1 - y) * width_, width_,
                    image.pixels.begin() + static_cast<std::ptrdiff_t>(y) * width_);
    // A control block speaks for the one image after it.
    transparentIndex_ = -1;
    disposal_ = 0;
    delay_ = 0;
    return image;
}

// Joins the sub-blocks, each with its length in byte 0. A comment without data gives an empty
// string, while a failure drops the text gathered so far.
std::optional<std::string> GifBlockReader::ReadComment() {
    if (nextBlockKind() != GifBlockKind::Comment) return std::nullopt;
    std::string text;
    std::uint8_t* block = extensionBlock_;
    while (block) {
        text.append(reinterpret_cast<const char*>(block + 1), block[0]);
        if (DGifGetExtensionNext(gif_, &block) == GIF_ERROR) {
            Fail("bad comment: " + GifError(gif_->Error));
            return std::nullopt;
        }
    }
    extensionBlock_ = nullptr;
    peek_ = Peek::None;
    return text;
}

void GifBlockReader::Skip() {
    if (!PeekRecord()) return;
    if (peek_ == Peek::Image) {
        // A skipped image is still drawn, because later images may show through to it, and it uses
        // up its control block as ReadImage() would.
        if (DecodeImage()) {
            transparentIndex_ = -1;
            disposal_ = 0;
            delay_ = 0;
        }
        return;
    }
    // Read before draining, which moves on from this sub-block.
    if (extensionCode_ == GRAPHICS_EXT_FUNC_CODE) ReadControl(extensionBlock_);
    DrainExtension();
}

// The parameters are taken by value so that they live in the coroutine's frame across the waits;
// the reader only views the bytes. `done` gets the frames made so far even when an error ended the
// loop.
Routine DecodeGifFrames(GifBytes bytes, FilterMode filter, TextureWrapMode wrap, bool debugLog,
                        std::function<void(GifFrameList)> done, GifLimits limits) {
    GifFrameList list;
    static const std::vector<std::uint8_t> kNoBytes;
    // Null bytes become an empty span, which giflib refuses, so they end as an ordinary error in
    // the list.
    GifBlockReader reader(bytes ? std::span<const std::uint8_t>(*bytes) : std::span<const std::uint8_t>(kNoBytes), limits);
    list.width = reader.width();
    list.height = reader.height();
    const std::int64_t screen = static_cast<std::int64_t>(list.width) * list.height;
    std::int64_t decoded = 0;
    while (reader.hasMoreData()) {
        const GifBlockKind kind = reader.nextBlockKind();
        if (kind == GifBlockKind::Image) {
            // Tested before decoding. With 100x100 frames and a budget of 25000, two frames fit
            // (20000) and the third would make 30000, so the list ends with two.
            if (decoded + screen > limits.maxTotalPixels) {
                list.error = fmt::format("more than {} pixels of frames", limits.maxTotalPixels);
                break;
            }
            std::optional<GifImage> image = reader.ReadImage();
            if (!image) break;
            // Counts whole screens, as each frame is stored at full size however small its image
            // is.
            decoded += screen;
            auto texture = std::make_shared<Texture2D>(list.width, list.height, TextureFormat::RGBA32, false);
            texture->setFilterMode(filter);
            texture->setWrapMode(wrap);
            texture->SetPixels32(image->pixels);
            texture->Apply(false);
            list.frames.push_back({std::move(texture), image->delaySeconds});
            // Waits for the next engine frame after each image, which spreads the decoding out.
            co_await NextFrame{};
        } else if (kind == GifBlockKind::Comment) {
            std::optional<std::string> text = reader.ReadComment();
            if (text && debugLog) Debug::Log("GIF comment: " + *text);
        } else {
            reader.Skip();
        }
    }
    // The budget message set above wins over the reader's own error.
    if (list.error.empty()) list.error = reader.error();
    list.loopCount = reader.loopCount();
    // Closes giflib before the callback runs; the error and loop count are already copied.
    reader.Release();
    if (done) done(std::move(list));
}

}  // namespace engine
