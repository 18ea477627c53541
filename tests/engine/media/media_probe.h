/*
 * Runs ffprobe and ffmpeg through a shell pipe, and giflib in process, to turn finished media
 * files into plain values that tests can compare. Stream facts come from one JSON probe that is
 * then filtered by stream type, while key frames and pixels each start a command of their own. No
 * helper throws or reports an error of its own when a file or tool fails: the result is empty,
 * null or discarded, so a test has to check for that first. The functions share no state.
 */
#pragma once
// Reads what the encoders wrote with the ffmpeg command-line tools and giflib:
// the tests judge files by what real clients see.

#include <gif_lib.h>

#include <cstdio>
#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace media_test {

// Error output is dropped and the exit status is ignored, so a failed command shows only as empty
// or short output. Bytes are appended by count, which keeps zero bytes in raw video intact.
inline std::string Run(const std::string& command) {
    std::string out;
    FILE* pipe = popen((command + " 2>/dev/null").c_str(), "r");
    if (!pipe) return out;
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
    pclose(pipe);
    return out;
}

// Parsing runs with exceptions off: empty or broken output gives a discarded value.
inline nlohmann::json Probe(const std::string& path) {
    std::string out = Run("ffprobe -v error -print_format json -show_streams -show_format '" + path + "'");
    return nlohmann::json::parse(out, nullptr, false);
}

// Returns the first stream of the type, or a null value if the probe was discarded, has no streams
// or has no match.
inline nlohmann::json StreamOf(const nlohmann::json& probe, const std::string& type) {
    if (probe.is_discarded() || !probe.contains("streams")) return {};
    for (auto& s : probe["streams"])
        if (s.value("codec_type", "") == type) return s;
    return {};
}

// Indices of the video packets flagged as key frames, in decoding order.
inline std::vector<int> KeyFrames(const std::string& path) {
    std::string out = Run("ffprobe -v error -select_streams v -show_entries packet=flags -of csv=p=0 '" + path + "'");
    std::vector<int> keys;
    int index = 0;
    size_t start = 0;
    while (start < out.size()) {
        size_t end = out.find('\n', start);
        if (end == std::string::npos) end = out.size();
        std::string line = out.substr(start, end - start);
        // Blank lines do not advance the index. Lines flagged K, none, K therefore give {0, 2}.
        if (!line.empty()) {
            if (line.find('K') != std::string::npos) keys.push_back(index);
            ++index;
        }
        start = end + 1;
    }
    return keys;
}

// Frame `index` of a video as RGB24, top row first.
inline std::vector<std::uint8_t> DecodeFrame(const std::string& path, int index, int width, int height) {
    // The backslash keeps the comma inside eq() from ending the filter. Frame numbers count from
    // 0.
    std::string out = Run("ffmpeg -v error -i '" + path + "' -vf 'select=eq(n\\," + std::to_string(index) +
                          ")' -frames:v 1 -f rawvideo -pix_fmt rgb24 -");
    // An index past the end or a different frame size fails here: 16x16 needs exactly 768 bytes.
    if (out.size() != static_cast<size_t>(width) * height * 3) return {};
    return {out.begin(), out.end()};
}

struct GifFrames {
    int width = 0, height = 0;
    int count = 0;
    std::vector<int> delays;                 // centiseconds
    std::vector<std::uint8_t> firstFrameRGB;  // top row first
    bool loops = false;
};

inline GifFrames ReadGif(const std::string& path) {
    GifFrames result;
    int error = 0;
    GifFileType* gif = DGifOpenFileName(path.c_str(), &error);
    if (!gif) return result;
    if (DGifSlurp(gif) == GIF_OK) {
        result.width = gif->SWidth;
        result.height = gif->SHeight;
        result.count = gif->ImageCount;
        for (int i = 0; i < gif->ImageCount; ++i) {
            GraphicsControlBlock gcb{};
            // The block starts zeroed, so an image without a graphics control extension adds a
            // delay of 0 and delays keeps one entry per image.
            DGifSavedExtensionToGCB(gif, i, &gcb);
            result.delays.push_back(gcb.DelayTime);
            const SavedImage& image = gif->SavedImages[i];
            for (int e = 0; e < image.ExtensionBlockCount; ++e)
                if (image.ExtensionBlocks[e].Function == APPLICATION_EXT_FUNC_CODE &&
                    image.ExtensionBlocks[e].ByteCount == 11 &&
                    std::string(reinterpret_cast<char*>(image.ExtensionBlocks[e].Bytes), 11) == "NETSCAPE2.0")
                    result.loops = true;
        }
        if (gif->ImageCount > 0) {
            const SavedImage& image = gif->SavedImages[0];
            // An image's own colour table takes precedence over the global one. With neither, the
            // loop below ends at once and the pixels stay empty.
            const ColorMapObject* map = image.ImageDesc.ColorMap ? image.ImageDesc.ColorMap : gif->SColorMap;
            int w = image.ImageDesc.Width, h = image.ImageDesc.Height;
            for (int p = 0; map && p < w * h; ++p) {
                const GifColorType& c = map->Colors[image.RasterBits[p]];
                result.firstFrameRGB.insert(result.firstFrameRGB.end(), {c.Red, c.Green, c.Blue});
            }
        }
    }
    DGifCloseFile(gif, &error);
    return result;
}

}  // namespace media_test
