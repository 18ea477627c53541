// The GIF block reader over any bytes: it walks every block, never reads
// past the input, and hands out whole screens. Limits are smaller than the
// defaults so large declared screens stay quick to refuse or decode.
#include <cstdint>
#include <cstdlib>
#include <span>

#include "engine/media/gif_decoder.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    engine::GifLimits limits;
    limits.maxSide = 1024;
    limits.maxScreenPixels = 1 << 18;
    engine::GifBlockReader reader(std::span(data, size), limits);
    const std::size_t screen = static_cast<std::size_t>(reader.width()) * reader.height();
    int blocks = 0;
    while (reader.hasMoreData() && ++blocks < 4096) {
        switch (reader.nextBlockKind()) {
            case engine::GifBlockKind::Image:
                if (auto image = reader.ReadImage(); image && image->pixels.size() != screen) std::abort();
                break;
            case engine::GifBlockKind::Comment:
                (void)reader.ReadComment();
                break;
            default:
                reader.Skip();
        }
    }
    return 0;
}
