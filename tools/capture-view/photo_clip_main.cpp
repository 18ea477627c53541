// photo-clip-gen: writes a short clip made from one frontal portrait as
// numbered PNGs, for stage-player's cameras (--camera-front FOLDER) and the
// face tests. The head turns in the picture plane (roll within +-15 degrees,
// counter-clockwise as seen first), drifts a little, comes closer and goes
// back, and the face narrows a little. One photo cannot blink or open its
// mouth, so the clip does neither. 90 pictures at 30 a second, looping
// without a jump.
//
// usage: photo-clip-gen PORTRAIT.png OUT_FOLDER

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "engine/gfx/image_codec.h"
#include "engine/io/storage.h"
#include "tools/capture-view/photo_clip.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: photo-clip-gen PORTRAIT.png OUT_FOLDER\n");
        return 2;
    }
    const std::string portraitPath = argv[1], folder = argv[2];
    std::string error;
    auto bytes = engine::File::ReadAllBytes(portraitPath, &error);
    if (!bytes) {
        std::fprintf(stderr, "photo-clip-gen: cannot read the portrait (run scripts/setup, which extracts it): %s\n",
                     error.c_str());
        return 1;
    }
    auto portrait = engine::ImageCodec::Decode(*bytes, &error);
    if (!portrait) {
        std::fprintf(stderr, "photo-clip-gen: %s is no picture: %s\n", portraitPath.c_str(), error.c_str());
        return 1;
    }
    if (!engine::Directory::CreateDirectory(folder)) {
        std::fprintf(stderr, "photo-clip-gen: cannot make %s\n", folder.c_str());
        return 1;
    }
    for (int i = 0; i < stage_tools::kPhotoClipFrames; ++i) {
        const stage_tools::ClipMotion m = stage_tools::PhotoClipMotion(i);
        const std::vector<std::uint8_t> frame = stage_tools::RenderPhotoFrame(*portrait, m);
        char name[32];
        std::snprintf(name, sizeof name, "/face_%03d.png", i);
        const auto png = engine::ImageCodec::EncodePNG(frame, stage_tools::kPhotoClipWidth,
                                                       stage_tools::kPhotoClipHeight, false);
        if (!engine::File::WriteAllBytes(folder + name, png, &error)) {
            std::fprintf(stderr, "photo-clip-gen: %s\n", error.c_str());
            return 1;
        }
    }
    return 0;
}
