#pragma once
// Camera frames turned a quarter at a time, as a sensor would deliver an
// upright picture (bottom-first rows).

#include <cstring>
#include <utility>

#include "engine/device/camera_frame_source.h"

namespace stage_test {

// A quarter turn clockwise, `turns` times (the sensor's view of an upright
// picture that the rotate codes undo).
inline engine::CameraFrame QuarterTurns(const engine::CameraFrame& up, int turns) {
    engine::CameraFrame out = up;
    for (int t = 0; t < turns; ++t) {
        engine::CameraFrame next;
        next.width = out.height;
        next.height = out.width;
        next.rgba.resize(out.rgba.size());
        for (int y = 0; y < next.height; ++y)
            for (int x = 0; x < next.width; ++x) {
                const int sx = y, sy = out.height - 1 - x;
                std::memcpy(&next.rgba[((next.height - 1 - y) * next.width + x) * 4],
                            &out.rgba[((out.height - 1 - sy) * out.width + sx) * 4], 4);
            }
        out = std::move(next);
    }
    return out;
}

}  // namespace stage_test
