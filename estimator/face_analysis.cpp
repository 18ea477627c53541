#include "face_analysis.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <future>

namespace pelmora {

namespace {

constexpr float kPi = 3.14159265358979f;

inline bool IsSkin(const std::uint8_t* p) {
    const int r = p[0], g = p[1], b = p[2];
    const int lo = std::min(g, b);
    return r > 95 && g > 40 && b > 20 && r > g && r > b && r - lo > 15 && r - g > 15;
}

inline float Luma(const std::uint8_t* p) { return 0.299f * p[0] + 0.587f * p[1] + 0.114f * p[2]; }

// 4-connected patches of `mask`, each as its pixel indices.
std::vector<std::vector<int>> Patches(const std::vector<std::uint8_t>& mask, int w, int h, std::size_t minSize) {
    std::vector<std::vector<int>> out;
    std::vector<std::uint8_t> seen(mask.size(), 0);
    std::vector<int> stack;
    for (int start = 0; start < w * h; ++start) {
        if (!mask[start] || seen[start]) continue;
        std::vector<int> patch;
        stack.assign(1, start);
        seen[start] = 1;
        while (!stack.empty()) {
            const int i = stack.back();
            stack.pop_back();
            patch.push_back(i);
            const int x = i % w, y = i / w;
            const int next[4] = {x > 0 ? i - 1 : -1, x + 1 < w ? i + 1 : -1, y > 0 ? i - w : -1, y + 1 < h ? i + w : -1};
            for (int n : next)
                if (n >= 0 && mask[n] && !seen[n]) {
                    seen[n] = 1;
                    stack.push_back(n);
                }
        }
        if (patch.size() >= minSize) out.push_back(std::move(patch));
    }
    return out;
}

struct Frame {
    float cx, cy, cosR, sinR, half;  // face centre, roll, half-height in pixels
    // Picture pixel to face units.
    void ToFace(float x, float y, float& u, float& v) const {
        const float dx = x - cx, dy = y - cy;
        // Undoes the tilt: turns the picture back by it.
        u = (dx * cosR + dy * sinR) / half;
        v = (-dx * sinR + dy * cosR) / half;
    }
};

struct PatchShape {
    float u = 0, v = 0;            // centre
    float uMin = 1e9f, uMax = -1e9f, vMin = 1e9f, vMax = -1e9f;
    std::size_t size = 0;
};

PatchShape ShapeOf(const std::vector<int>& patch, int w, const Frame& f) {
    PatchShape s;
    for (int i : patch) {
        float u, v;
        f.ToFace(static_cast<float>(i % w), static_cast<float>(i / w), u, v);
        s.u += u;
        s.v += v;
        s.uMin = std::min(s.uMin, u);
        s.uMax = std::max(s.uMax, u);
        s.vMin = std::min(s.vMin, v);
        s.vMax = std::max(s.vMax, v);
    }
    s.size = patch.size();
    s.u /= static_cast<float>(patch.size());
    s.v /= static_cast<float>(patch.size());
    return s;
}

}  // namespace

Picture Upright(const std::uint8_t* data, int width, int height, int flipCode, int rotateCode, int step) {
    step = std::max(1, step);
    const int sw = (width + step - 1) / step, sh = (height + step - 1) / step;
    // Sample into top-down order, flipped.
    Picture flipped;
    flipped.width = sw;
    flipped.height = sh;
    flipped.rgba.resize(static_cast<std::size_t>(sw) * sh * 4);
    const bool flipRows = flipCode == 1 || flipCode == 3, flipCols = flipCode == 2 || flipCode == 3;
    for (int y = 0; y < sh; ++y) {
        const int ty = flipRows ? sh - 1 - y : y;           // top-down row in the result
        const int srcRow = height - 1 - std::min(height - 1, ty * step);  // rows arrive bottom first
        for (int x = 0; x < sw; ++x) {
            const int sx = std::min(width - 1, (flipCols ? sw - 1 - x : x) * step);
            const std::uint8_t* p = data + (static_cast<std::size_t>(srcRow) * width + sx) * 4;
            std::copy_n(p, 4, &flipped.rgba[(static_cast<std::size_t>(y) * sw + x) * 4]);
        }
    }
    if (rotateCode == 0) return flipped;
    Picture out;
    out.width = rotateCode == 2 ? sw : sh;
    out.height = rotateCode == 2 ? sh : sw;
    out.rgba.resize(flipped.rgba.size());
    for (int y = 0; y < out.height; ++y)
        for (int x = 0; x < out.width; ++x) {
            int sx, sy;
            if (rotateCode == 1) { sx = y; sy = sh - 1 - x; }          // a quarter clockwise
            else if (rotateCode == 2) { sx = sw - 1 - x; sy = sh - 1 - y; }
            else { sx = sw - 1 - y; sy = x; }                          // a quarter counter-clockwise
            std::copy_n(&flipped.rgba[(static_cast<std::size_t>(sy) * sw + sx) * 4], 4,
                        &out.rgba[(static_cast<std::size_t>(y) * out.width + x) * 4]);
        }
    return out;
}

std::optional<FaceGeometry> Analyse(const Picture& pic, int threads) {
    const int w = pic.width, h = pic.height;
    if (w < 8 || h < 8) return std::nullopt;
    std::vector<std::uint8_t> skin(static_cast<std::size_t>(w) * h);
    auto markRows = [&](int y0, int y1) {
        for (int y = y0; y < y1; ++y)
            for (int x = 0; x < w; ++x) {
                const std::size_t i = static_cast<std::size_t>(y) * w + x;
                skin[i] = IsSkin(&pic.rgba[i * 4]);
            }
    };
    if (threads > 1) {
        std::vector<std::future<void>> parts;
        for (int t = 1; t < threads; ++t) parts.push_back(std::async(std::launch::async, markRows, h * t / threads, h * (t + 1) / threads));
        markRows(0, h / threads);
        for (auto& p : parts) p.get();
    } else {
        markRows(0, h);
    }
    const std::size_t minFace = std::max<std::size_t>(150, static_cast<std::size_t>(w) * h / 300);
    auto faces = Patches(skin, w, h, minFace);
    if (faces.empty()) return std::nullopt;
    const auto& face = *std::max_element(faces.begin(), faces.end(), [](auto& a, auto& b) { return a.size() < b.size(); });

    // The face's outline fills in its holes (eyes, mouth): the moments come
    // from every pixel between the patch's leftmost and rightmost per row.
    std::vector<int> rowMin(h, w), rowMax(h, -1);
    for (int i : face) {
        const int x = i % w, y = i / w;
        rowMin[y] = std::min(rowMin[y], x);
        rowMax[y] = std::max(rowMax[y], x);
    }
    double n = 0, sx = 0, sy = 0;
    for (int y = 0; y < h; ++y)
        if (rowMax[y] >= rowMin[y]) {
            const double c = rowMax[y] - rowMin[y] + 1;
            n += c;
            sx += c * (rowMin[y] + rowMax[y]) / 2.0;
            sy += c * y;
        }
    const double cx = sx / n, cy = sy / n;
    double m20 = 0, m02 = 0, m11 = 0;
    for (int y = 0; y < h; ++y)
        for (int x = rowMin[y]; x <= rowMax[y]; ++x) {
            const double dx = x - cx, dy = y - cy;
            m20 += dx * dx;
            m02 += dy * dy;
            m11 += dx * dy;
        }
    m20 /= n;
    m02 /= n;
    m11 /= n;
    // The long axis of the outline; the face stands upright within a
    // quarter turn.
    const double axis = 0.5 * std::atan2(2 * m11, m20 - m02);  // from the x axis, y down
    double tilt = axis - kPi / 2;                               // from straight down
    while (tilt > kPi / 2) tilt -= kPi;
    while (tilt < -kPi / 2) tilt += kPi;
    const double common = (m20 + m02) / 2, spread = std::sqrt(std::max(0.0, (m20 - m02) * (m20 - m02) / 4 + m11 * m11));
    const double halfMajor = 2 * std::sqrt(common + spread), halfMinor = 2 * std::sqrt(std::max(1e-6, common - spread));

    FaceGeometry g;
    int bx0 = w, by0 = h, bx1 = -1, by1 = -1;
    for (int y = 0; y < h; ++y)
        if (rowMax[y] >= rowMin[y]) {
            bx0 = std::min(bx0, rowMin[y]);
            bx1 = std::max(bx1, rowMax[y]);
            by0 = std::min(by0, y);
            by1 = std::max(by1, y);
        }
    g.boxX = static_cast<float>(bx0);
    g.boxY = static_cast<float>(by0);
    g.boxW = static_cast<float>(bx1 - bx0 + 1);
    g.boxH = static_cast<float>(by1 - by0 + 1);

    // Turning the picture by +tilt brings the long axis straight down: u, v
    // are the face's own axes.
    Frame f{static_cast<float>(cx), static_cast<float>(cy), static_cast<float>(std::cos(tilt)),
            static_cast<float>(std::sin(tilt)), static_cast<float>(halfMajor)};
    const float aspect = static_cast<float>(halfMinor / halfMajor);

    // Dark holes inside the outline.
    double lumSum = 0;
    for (int i : face) lumSum += Luma(&pic.rgba[static_cast<std::size_t>(i) * 4]);
    const float darkBelow = static_cast<float>(0.6 * lumSum / face.size());
    std::vector<std::uint8_t> dark(skin.size(), 0);
    for (int y = 0; y < h; ++y)
        for (int x = rowMin[y]; x <= rowMax[y]; ++x) {
            const std::size_t i = static_cast<std::size_t>(y) * w + x;
            if (skin[i] || Luma(&pic.rgba[i * 4]) >= darkBelow) continue;
            float u, v;
            f.ToFace(static_cast<float>(x), static_cast<float>(y), u, v);
            if ((u / aspect) * (u / aspect) + v * v < 0.95f) dark[i] = 1;
        }
    auto holes = Patches(dark, w, h, 3);
    std::vector<PatchShape> shapes;
    for (const auto& hole : holes) shapes.push_back(ShapeOf(hole, w, f));

    // Eyes: the lowest hole on each side of the upper half (a closed eye is
    // smaller than its brow, so size cannot tell them); brows: the largest
    // hole above each eye; mouth: the largest hole in the lower half.
    int eye[2] = {-1, -1}, brow[2] = {-1, -1}, mouth = -1;
    for (int i = 0; i < static_cast<int>(shapes.size()); ++i) {
        const auto& s = shapes[i];
        if (s.v > 0.1f) {
            if (mouth < 0 || s.size > shapes[mouth].size) mouth = i;
        } else if (s.v < 0.05f && std::abs(s.u) > 0.08f * aspect) {
            const int side = s.u < 0 ? 0 : 1;
            if (eye[side] < 0 || s.v > shapes[eye[side]].v) eye[side] = i;
        }
    }
    for (int i = 0; i < static_cast<int>(shapes.size()); ++i)
        for (int side = 0; side < 2; ++side) {
            if (eye[side] < 0 || i == eye[side]) continue;
            const auto& e = shapes[eye[side]];
            const auto& s = shapes[i];
            if (s.v < e.v - 0.05f && s.v > e.v - 0.45f && std::abs(s.u - e.u) < 0.25f * aspect &&
                (brow[side] < 0 || s.size > shapes[brow[side]].size))
                brow[side] = i;
        }

    float eyesU = 0, eyesV = 0;
    int eyes = 0;
    for (int side = 0; side < 2; ++side) {
        if (eye[side] < 0) continue;
        const auto& e = shapes[eye[side]];
        g.eyeFound[side] = true;
        const float width = std::max(1e-3f, e.uMax - e.uMin), height = e.vMax - e.vMin;
        g.eyeOpen[side] = height / width;
        g.eyeV[side] = e.v;
        eyesU += e.u;
        eyesV += e.v;
        ++eyes;
        // The pupil: the darker half of the eye's pixels.
        const auto& hole = holes[eye[side]];
        float lo = 255, hi = 0;
        for (int i : hole) {
            const float l = Luma(&pic.rgba[static_cast<std::size_t>(i) * 4]);
            lo = std::min(lo, l);
            hi = std::max(hi, l);
        }
        if (hi - lo > 12) {
            const float cut = (lo + hi) / 2;
            float pu = 0, pv = 0;
            int count = 0;
            for (int i : hole) {
                if (Luma(&pic.rgba[static_cast<std::size_t>(i) * 4]) > cut) continue;
                float u, v;
                f.ToFace(static_cast<float>(i % w), static_cast<float>(i / w), u, v);
                pu += u;
                pv += v;
                ++count;
            }
            if (count > 0) {
                g.pupilU[side] = std::clamp((pu / count - (e.uMin + e.uMax) / 2) / (width / 2), -1.f, 1.f);
                g.pupilV[side] = height > 1e-3f ? std::clamp((pv / count - (e.vMin + e.vMax) / 2) / (height / 2), -1.f, 1.f) : 0.f;
            }
        }
        if (brow[side] >= 0) {
            g.browFound[side] = true;
            g.browGap[side] = e.v - shapes[brow[side]].v;
        }
    }
    if (mouth >= 0) {
        const auto& m = shapes[mouth];
        g.mouthFound = true;
        g.mouthOpen = m.vMax - m.vMin;
        g.mouthWidth = m.uMax - m.uMin;
        // Corner height: the mean v of the outer eighths against the centre.
        const auto& hole = holes[mouth];
        float cornerV = 0, centreV = 0;
        int corners = 0, centres = 0;
        const float eighth = g.mouthWidth / 8;
        for (int i : hole) {
            float u, v;
            f.ToFace(static_cast<float>(i % w), static_cast<float>(i / w), u, v);
            if (u < m.uMin + eighth || u > m.uMax - eighth) {
                cornerV += v;
                ++corners;
            } else if (std::abs(u - m.u) < eighth) {
                centreV += v;
                ++centres;
            }
        }
        if (corners && centres) g.mouthLift = centreV / centres - cornerV / corners;
    }
    if (eyes == 0 && !g.mouthFound) return std::nullopt;  // a skin patch without a face in it

    // Head turn shows as the features sliding off the outline's centre.
    // With one of eyes and mouth missing, the centre is placed from the
    // other by the neutral layout (eyes 0.375 above it, the mouth as far below).
    float fu = 0, fv = 0;
    int parts = 0;
    if (eyes) {
        fu += eyesU / eyes;
        fv += eyesV / eyes + 0.375f;
        ++parts;
    }
    if (g.mouthFound) {
        fu += shapes[mouth].u;
        fv += shapes[mouth].v - 0.375f;
        ++parts;
        if (eyes) g.mouthShift = shapes[mouth].u - eyesU / eyes;
    }
    g.featureU = fu / parts;
    g.featureV = fv / parts;
    // The roll: the line through both eyes when both show, else the outline.
    float roll = static_cast<float>(-tilt);
    if (g.eyeFound[0] && g.eyeFound[1]) {
        const auto& l = shapes[eye[0]];
        const auto& r = shapes[eye[1]];
        roll += std::atan2(-(r.v - l.v), r.u - l.u);
    }
    g.roll = roll * 180.f / kPi;
    return g;
}

}  // namespace pelmora
