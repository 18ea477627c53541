// face-clip-gen: writes a short clip of a drawn face as numbered PNGs, for
// stage-player's cameras (--camera-front FOLDER): the head turns and tilts,
// blinks and opens its mouth, at 30 pictures a second.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "engine/gfx/image_codec.h"
#include "engine/io/storage.h"
#include "tools/capture-view/drawn_face.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: face-clip-gen OUT_FOLDER\n");
        return 2;
    }
    const std::string folder = argv[1];
    if (!engine::Directory::CreateDirectory(folder)) return 1;
    constexpr int kFrames = 90;
    for (int i = 0; i < kFrames; ++i) {
        const float t = static_cast<float>(i) / kFrames * 2.f * 3.14159265f;
        stage_test::FacePose pose;
        pose.yaw = 20.f * std::sin(t);
        pose.roll = 10.f * std::sin(2.f * t);
        pose.pitch = 6.f * std::sin(3.f * t);
        pose.jaw = std::max(0.f, std::sin(2.f * t + 1.f));
        const bool blink = i % 30 >= 24 && i % 30 < 27;
        pose.eyeOpen[0] = pose.eyeOpen[1] = blink ? 0.1f : 1.f;
        // Portrait, as a phone held upright films it.
        const engine::CameraFrame f = stage_test::DrawFace(360, 480, pose);
        // Drawn bottom row first; the encoder takes the top row first.
        std::vector<std::uint8_t> topDown(f.rgba.size());
        const std::size_t row = static_cast<std::size_t>(f.width) * 4;
        for (int y = 0; y < f.height; ++y)
            std::copy_n(f.rgba.data() + row * y, row, topDown.data() + row * (f.height - 1 - y));
        char name[32];
        std::snprintf(name, sizeof name, "/face_%03d.png", i);
        if (!engine::File::WriteAllBytes(folder + name, engine::ImageCodec::EncodePNG(topDown, f.width, f.height, false)))
            return 1;
    }
    return 0;
}
