#pragma once
// Camera frames made from the real portrait of scripts/setup
// (STAGE_ASTRONAUT_PNG), read through the image-sequence source as a camera
// would deliver it: turned, moved, mirrored, partly painted over. Frames are
// RGBA, rows bottom first.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

#include "engine/device/camera_frame_source.h"
#include "tests/estimator/quarter_turns.h"

namespace stage_test {

// The portrait, read once; null when scripts/setup has not fetched it.
inline const engine::CameraFrame* Portrait() {
    static const engine::CameraFrame* portrait = []() -> const engine::CameraFrame* {
        if (!std::filesystem::exists(STAGE_ASTRONAUT_PNG)) return nullptr;
        auto source = engine::OpenImageSequence({STAGE_ASTRONAUT_PNG}, 1.0 / 30);
        const engine::CameraFrame* f = source ? source->FrameAt(0) : nullptr;
        return f && f->valid() ? new engine::CameraFrame(*f) : nullptr;
    }();
    return portrait;
}

// A model folder whose configuration names the packaged 68-point shape
// predictor (STAGE_SHAPE_PREDICTOR), removed with the object.
class PredictorFolder {
public:
    explicit PredictorFolder(const std::string& name)
        : path_(std::filesystem::temp_directory_path() / (name + "-" + std::to_string(::getpid()))) {
        std::filesystem::create_directories(path_);
        std::ofstream(path_ / "config_v3.0.0.txt") << "landmark_model = shape_predictor_68_face_landmarks.dat\n";
        std::error_code ec;
        std::filesystem::remove(path_ / "shape_predictor_68_face_landmarks.dat", ec);
        std::filesystem::create_symlink(STAGE_SHAPE_PREDICTOR, path_ / "shape_predictor_68_face_landmarks.dat");
    }
    ~PredictorFolder() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    PredictorFolder(const PredictorFolder&) = delete;
    PredictorFolder& operator=(const PredictorFolder&) = delete;
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

// `in` turned counter-clockwise as seen by `degrees` about its centre and
// moved by (dx, dy) pixels (right, down as seen), bilinear, grey where
// nothing of it lands; optionally mirrored first.
inline engine::CameraFrame Turn(const engine::CameraFrame& in, double degrees, bool mirror = false, double dx = 0,
                                double dy = 0) {
    engine::CameraFrame out = in;
    const double a = degrees * 3.14159265358979 / 180, ca = std::cos(a), sa = std::sin(a);
    const double cx = (in.width - 1) / 2.0, cy = (in.height - 1) / 2.0;
    auto at = [&](int x, int y, int ch) -> double {
        if (x < 0 || y < 0 || x >= in.width || y >= in.height) return 128;
        if (mirror) x = in.width - 1 - x;
        return in.rgba[(static_cast<std::size_t>(y) * in.width + x) * 4 + ch];
    };
    // Rows run bottom first, so (x, row) is a y-up frame: a positive angle
    // there turns counter-clockwise as seen, and down as seen is -row.
    for (int y = 0; y < in.height; ++y)
        for (int x = 0; x < in.width; ++x) {
            const double px = x - cx - dx, py = y - cy + dy;
            const double sx = ca * px + sa * py + cx, sy = -sa * px + ca * py + cy;
            const int x0 = static_cast<int>(std::floor(sx)), y0 = static_cast<int>(std::floor(sy));
            const double fx = sx - x0, fy = sy - y0;
            for (int ch = 0; ch < 4; ++ch) {
                const double v = at(x0, y0, ch) * (1 - fx) * (1 - fy) + at(x0 + 1, y0, ch) * fx * (1 - fy) +
                                 at(x0, y0 + 1, ch) * (1 - fx) * fy + at(x0 + 1, y0 + 1, ch) * fx * fy;
                out.rgba[(static_cast<std::size_t>(y) * in.width + x) * 4 + ch] =
                    static_cast<std::uint8_t>(std::lround(v));
            }
        }
    return out;
}

// `in` with the box (x, y from the top-left as seen, w x h) painted grey.
inline engine::CameraFrame PaintGrey(const engine::CameraFrame& in, int x0, int y0, int w, int h) {
    engine::CameraFrame out = in;
    for (int y = std::max(0, y0); y < std::min(in.height, y0 + h); ++y)
        for (int x = std::max(0, x0); x < std::min(in.width, x0 + w); ++x)
            std::memset(&out.rgba[(static_cast<std::size_t>(in.height - 1 - y) * in.width + x) * 4], 128, 3);
    return out;
}

}  // namespace stage_test
