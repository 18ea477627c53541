#pragma once
// Pictures of a drawn face for the estimator checks and the demo's camera: a skin oval on a grey
// ground with dark eyes (darker pupils), brows and mouth, posed by head
// angles (a turn shifts the features sideways and narrows them) and
// expressions. The layout is the estimator's neutral face, so a
// projected pose must come back as it went in.

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "engine/device/camera_frame_source.h"

namespace stage_test {

struct FacePose {
    float pitch = 0, yaw = 0, roll = 0;  // degrees; roll counter-clockwise as seen
    float eyeOpen[2] = {1, 1};           // picture-left, picture-right eye; 1 open, 0 shut
    float jaw = 0;                       // 0 shut .. 1 wide
    float pupilU[2] = {0, 0};            // -1..1 of the eye's half-width
    bool mirror = false;                 // drawn left for right
    bool face = true;                    // false: ground only
};

// An upright picture, bottom row first.
inline engine::CameraFrame DrawFace(int width, int height, const FacePose& p) {
    engine::CameraFrame f;
    f.width = width;
    f.height = height;
    f.rgba.assign(static_cast<std::size_t>(width) * height * 4, 255);
    const float kRad = 3.14159265f / 180.f;
    const float half = 0.36f * std::min(width, height);  // face half-height in pixels
    const float cx = width / 2.f, cy = height / 2.f;
    const float cr = std::cos(p.roll * kRad), sr = std::sin(p.roll * kRad);
    const float du = std::sin(p.yaw * kRad) * 0.8f * 0.75f, dv = -std::sin(p.pitch * kRad) * 0.8f;
    auto inEllipse = [](float u, float v, float cu, float cv, float a, float b) {
        const float x = (u - cu) / a, y = (v - cv) / b;
        return x * x + y * y <= 1.f;
    };
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            float dx = x + 0.5f - cx, dy = y + 0.5f - cy;
            if (p.mirror) dx = -dx;
            const float u = (dx * cr - dy * sr) / half, v = (dx * sr + dy * cr) / half;
            std::uint8_t r = 90, g = 100, b = 120;  // ground
            if (p.face && inEllipse(u, v, 0, 0, 0.75f, 1.f)) {
                r = 225, g = 172, b = 140;
                // A turned head shows its features shifted and narrowed.
                const float fu = (u - du) / std::cos(p.yaw * kRad), fv = v - dv;
                for (int side = 0; side < 2; ++side) {
                    const float eu = side == 0 ? -0.35f : 0.35f;
                    const float eyeHalf = std::max(0.012f, 0.06f * p.eyeOpen[side]);
                    if (inEllipse(fu, fv, eu, -0.3f, 0.12f, eyeHalf)) {
                        r = 60, g = 45, b = 40;
                        if (inEllipse(fu, fv, eu + p.pupilU[side] * 0.08f, -0.3f, 0.04f, eyeHalf)) r = 15, g = 10, b = 10;
                    }
                    if (std::abs(fu - eu) < 0.1f && std::abs(fv + 0.52f) < 0.015f) r = 70, g = 50, b = 40;
                }
                if (inEllipse(fu, fv, 0, 0.45f, 0.22f, 0.02f + 0.1f * p.jaw)) r = 80, g = 30, b = 35;
            }
            // Rows are stored bottom first.
            std::uint8_t* px = &f.rgba[(static_cast<std::size_t>(height - 1 - y) * width + x) * 4];
            px[0] = r, px[1] = g, px[2] = b, px[3] = 255;
        }
    return f;
}

}  // namespace stage_test
