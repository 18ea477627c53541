#pragma once
// GIF decoding over giflib's record-level calls, one image at a time, so
// memory stays at one logical screen (two while an image asks to be undone)
// whatever the file's frame count.
//
// GifBlockReader walks a GIF's blocks in file order and composites each image
// onto the logical screen itself: the screen starts transparent (0, 0, 0, 0);
// an image is clipped to the screen, skips its transparent index and, before
// the next image is drawn, is disposed as its control block asks (1 keep,
// 2 clear its rectangle to transparent, 3 restore what was under it; 0 and
// unknown values keep). Interlaced images are placed row by row. An index
// outside the image's colour table leaves the pixel as it was.
//
// Pixels: Color32, rows bottom first (the engine's lower-left origin), the
// whole logical screen. Delays are seconds (the file's centiseconds / 100; a
// delay of 0 reads as 0).
//
// Untrusted bytes: every read is bounded by the given span; a screen or image
// side over `GifLimits::maxSide`, a screen of more than `maxScreenPixels`,
// cut data, a missing colour table or a bad code stream ends the reader with
// an error, never with a read past the bytes. After an error `hasMoreData()`
// is false and `error()` tells why.
//
// The whole-list routine (`DecodeGifFrames`) runs the block reader across
// frames, one image per frame, and hands over textures; it stops at
// `maxTotalPixels` decoded pixels. Main thread for the routine (textures);
// the block reader itself runs on any one thread at a time.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "engine/core/math.h"
#include "engine/core/routine.h"
#include "engine/gfx/texture.h"

struct GifFileType;

namespace engine {

struct GifLimits {
    int maxSide = 4096;                          // pixels, screen and image sides
    std::int64_t maxScreenPixels = 4096 * 2048;  // 8 Mpx: 32 MiB a screen
    std::int64_t maxTotalPixels = 1 << 26;       // 64 Mpx decoded by the whole-list routine (256 MiB)
};

enum class GifBlockKind { Image, Comment, Other };

struct GifImage {
    std::vector<Color32> pixels;  // width * height, rows bottom first
    float delaySeconds = 0;
};

class GifBlockReader {
public:
    // Reads the header and the screen descriptor. `bytes` must outlive the
    // reader. A bad header leaves a reader with `error()` set.
    explicit GifBlockReader(std::span<const std::uint8_t> bytes, GifLimits limits = {});
    ~GifBlockReader();
    GifBlockReader(const GifBlockReader&) = delete;
    GifBlockReader& operator=(const GifBlockReader&) = delete;

    // Logical screen size from the header (0 when the header was refused).
    int width() const noexcept { return width_; }
    int height() const noexcept { return height_; }
    // Times to play again from the NETSCAPE2.0 block seen so far: 0 forever,
    // -1 when the file has none (play once).
    int loopCount() const noexcept { return loopCount_; }

    // A block follows (not the trailer, no error so far).
    bool hasMoreData();
    // Kind of the next block; Other also after an error or at the end.
    GifBlockKind nextBlockKind();
    // The next block, which must be an image: the screen with it composited.
    std::optional<GifImage> ReadImage();
    // The next block, which must be a comment: its text, sub-blocks joined.
    std::optional<std::string> ReadComment();
    // Passes over the next block. Control blocks are still taken in (they
    // belong to the image after them), and a skipped image is still
    // composited, so later images come out right.
    void Skip();
    // Closes the decoder; later calls see no more data. Also done by the
    // destructor.
    void Release();

    const std::string& error() const noexcept { return error_; }

private:
    enum class Peek { None, Image, Extension, End };
    bool Fail(std::string why);
    bool PeekRecord();
    bool DecodeImage();  // composites the next image onto the screen
    bool DrainExtension();
    void ReadControl(const std::uint8_t* block);
    void ReadApplication();

    std::span<const std::uint8_t> bytes_;
    std::size_t offset_ = 0;
    GifLimits limits_;
    GifFileType* gif_ = nullptr;
    int width_ = 0;
    int height_ = 0;
    int loopCount_ = -1;
    std::string error_;

    Peek peek_ = Peek::None;
    int extensionCode_ = 0;
    std::uint8_t* extensionBlock_ = nullptr;  // the first sub-block, giflib's buffer

    // Control block for the next image.
    int transparentIndex_ = -1;
    int disposal_ = 0;
    float delay_ = 0;

    std::vector<Color32> screen_;    // rows top first
    std::vector<Color32> previous_;  // what the last image drew over, for disposal 3
    struct Area {
        int x = 0, y = 0, w = 0, h = 0;
    } lastArea_;
    int lastDisposal_ = 0;
    std::vector<std::uint8_t> line_;

    static int ReadBytes(GifFileType* gif, unsigned char* into, int count);
};

struct GifFrame {
    std::shared_ptr<Texture2D> texture;
    float delaySeconds = 0;
};

struct GifFrameList {
    std::vector<GifFrame> frames;
    int loopCount = -1;
    int width = 0;
    int height = 0;
    std::string error;  // why decoding stopped early; "" when it ran to the end
};

using GifBytes = std::shared_ptr<const std::vector<std::uint8_t>>;

// The whole-list routine: one image per frame, each into a new RGBA32
// texture without mipmaps, with the filter and wrap modes; comments go to
// the log when `debugLog` is on. `done` is called once, at the end, also when
// decoding stopped early (the frames read so far, `error` set). Start it with
// StartCoroutine; stopping it (or its owner going) never calls `done`.
Routine DecodeGifFrames(GifBytes bytes, FilterMode filter, TextureWrapMode wrap, bool debugLog,
                        std::function<void(GifFrameList)> done, GifLimits limits = {});

}  // namespace engine
