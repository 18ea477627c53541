// The photo face clip's frames: a frontal portrait (the 512 x 512
// "astronaut.png" that scripts/setup extracts) cut to an upright phone
// frame round the face and moved per frame. Header-only, so tests can know
// each frame's motion.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "engine/gfx/image_codec.h"

namespace stage_tools {

// Portrait, as a phone held upright films it; 30 pictures a second.
inline constexpr int kPhotoClipWidth = 360;
inline constexpr int kPhotoClipHeight = 480;
inline constexpr int kPhotoClipFrames = 90;

struct ClipMotion {
    float rollDegrees = 0;   // in-plane turn about the face, counter-clockwise as seen
    float shiftX = 0;        // pixels of the output, right
    float shiftY = 0;        // pixels of the output, down
    float scale = 1;         // about the face
    float squeeze = 1;       // the face's width against its height (a hint of a turn aside)
};

// One slow roll each way per loop; the drift, zoom and squeeze run at other
// rates so no two frames repeat the same picture.
inline ClipMotion PhotoClipMotion(int frame) {
    const float t = static_cast<float>(frame) / kPhotoClipFrames * 2.f * 3.14159265f;
    ClipMotion m;
    m.rollDegrees = 14.f * std::sin(t);
    m.shiftX = 10.f * std::sin(2.f * t);
    m.shiftY = 6.f * std::sin(3.f * t);
    m.scale = 1.f + 0.06f * std::sin(t + 1.f);
    m.squeeze = 1.f - 0.03f * (1.f - std::cos(2.f * t));
    return m;
}

// The frame for `m`, top row first (as the PNG encoder takes it). The face
// of the portrait (centre near (224, 128), about 100 pixels wide) is shown
// 1.25 times as large, centred across and in the upper third; outside the
// portrait the edge pixels repeat.
inline std::vector<std::uint8_t> RenderPhotoFrame(const engine::DecodedImage& portrait, const ClipMotion& m) {
    constexpr float kFaceX = 224, kFaceY = 128, kZoom = 1.25f;
    constexpr float kOutX = kPhotoClipWidth / 2.f, kOutY = 160;
    const float scaleX = portrait.width / 512.f, scaleY = portrait.height / 512.f;
    const float a = m.rollDegrees * 3.14159265f / 180.f, ca = std::cos(a), sa = std::sin(a);
    std::vector<std::uint8_t> out(static_cast<std::size_t>(kPhotoClipWidth) * kPhotoClipHeight * 4);
    auto at = [&](int x, int y, int ch) -> float {
        x = std::clamp(x, 0, portrait.width - 1);
        y = std::clamp(y, 0, portrait.height - 1);
        return portrait.rgba[(static_cast<std::size_t>(y) * portrait.width + x) * 4 + ch];
    };
    for (int oy = 0; oy < kPhotoClipHeight; ++oy)
        for (int ox = 0; ox < kPhotoClipWidth; ++ox) {
            // Undo the move, the zoom and squeeze, then the turn: with rows
            // running down, this matrix turns clockwise as seen, taking a
            // pixel of the counter-clockwise frame back to the portrait.
            const float px = (ox + 0.5f - kOutX - m.shiftX) / (kZoom * m.scale * m.squeeze);
            const float py = (oy + 0.5f - kOutY - m.shiftY) / (kZoom * m.scale);
            const float rx = ca * px - sa * py, ry = sa * px + ca * py;
            const float sx = (kFaceX + rx) * scaleX - 0.5f, sy = (kFaceY + ry) * scaleY - 0.5f;
            const int x0 = static_cast<int>(std::floor(sx)), y0 = static_cast<int>(std::floor(sy));
            const float fx = sx - x0, fy = sy - y0;
            std::uint8_t* o = &out[(static_cast<std::size_t>(oy) * kPhotoClipWidth + ox) * 4];
            for (int ch = 0; ch < 3; ++ch) {
                const float v = at(x0, y0, ch) * (1 - fx) * (1 - fy) + at(x0 + 1, y0, ch) * fx * (1 - fy) +
                                at(x0, y0 + 1, ch) * (1 - fx) * fy + at(x0 + 1, y0 + 1, ch) * fx * fy;
                o[ch] = static_cast<std::uint8_t>(std::lround(std::clamp(v, 0.f, 255.f)));
            }
            o[3] = 255;
        }
    return out;
}

}  // namespace stage_tools
