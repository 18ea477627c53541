#include "landmark_analysis.h"

#include <opencv2/calib3d.hpp>

#include <algorithm>
#include <cmath>
#include <vector>

namespace pelmora {

namespace {

constexpr double kDeg = 180.0 / 3.14159265358979323846;

struct Vec {
    double x = 0, y = 0;
};
Vec operator-(Vec a, Vec b) { return {a.x - b.x, a.y - b.y}; }
Vec operator+(Vec a, Vec b) { return {a.x + b.x, a.y + b.y}; }
Vec operator*(Vec a, double k) { return {a.x * k, a.y * k}; }
double Length(Vec a) { return std::hypot(a.x, a.y); }
Vec Mean(const std::vector<Vec>& p, int from, int to) {
    Vec m;
    for (int i = from; i <= to; ++i) m = m + p[i];
    return m * (1.0 / (to - from + 1));
}

// A generic adult face in millimetres, camera axes (x to the picture's
// right, y down, z away from the camera), nose tip at the origin. Points are
// the predictor's indices: chin, eye outer corners, mouth corners.
struct ModelPoint {
    int index;
    double x, y, z;
};
constexpr ModelPoint kFace[] = {
    {30, 0.0, 0.0, 0.0},      {8, 0.0, 63.6, 12.5},    {36, -43.3, -32.7, 26.0},
    {45, 43.3, -32.7, 26.0},  {48, -28.9, 28.9, 24.1}, {54, 28.9, 28.9, 24.1},
};

// Eye aspect ratio of the six points from `first`: the lids' two gaps over
// the corner-to-corner width.
double EyeAspect(const std::vector<Vec>& p, int first) {
    const double width = Length(p[first + 3] - p[first]);
    if (width < 1e-6) return 0;
    return (Length(p[first + 1] - p[first + 5]) + Length(p[first + 2] - p[first + 4])) / (2 * width);
}

// Whether `q` lies inside the closed contour `poly`.
bool Inside(const std::vector<Vec>& poly, Vec q) {
    bool in = false;
    for (std::size_t i = 0, j = poly.size() - 1; i < poly.size(); j = i++)
        if ((poly[i].y > q.y) != (poly[j].y > q.y) &&
            q.x < (poly[j].x - poly[i].x) * (q.y - poly[i].y) / (poly[j].y - poly[i].y) + poly[i].x)
            in = !in;
    return in;
}

}  // namespace

void UprightSize(int width, int height, int rotateCode, int step, int& outWidth, int& outHeight) {
    step = std::max(1, step);
    const int sw = (width + step - 1) / step, sh = (height + step - 1) / step;
    const bool quarter = rotateCode == 1 || rotateCode == 3;
    outWidth = quarter ? sh : sw;
    outHeight = quarter ? sw : sh;
}

void UprightGrey(const std::uint8_t* data, int width, int height, int flipCode, int rotateCode, int step,
                 std::uint8_t* out, long stride, int x0, int y0, int x1, int y1) {
    step = std::max(1, step);
    const int sw = (width + step - 1) / step, sh = (height + step - 1) / step;
    int ow = 0, oh = 0;
    UprightSize(width, height, rotateCode, step, ow, oh);
    x0 = std::max(0, x0), y0 = std::max(0, y0), x1 = std::min(ow, x1), y1 = std::min(oh, y1);
    if (x0 >= x1 || y0 >= y1) return;
    const bool flipRows = flipCode == 1 || flipCode == 3, flipCols = flipCode == 2 || flipCode == 3;
    // The frame's pixel (in pixels from its start) under the sampled, flipped
    // picture's (x, y); rows arrive bottom first.
    auto source = [&](int x, int y) -> std::ptrdiff_t {
        const int row = height - 1 - (flipRows ? sh - 1 - y : y) * step;
        const int col = (flipCols ? sw - 1 - x : x) * step;
        return static_cast<std::ptrdiff_t>(row) * width + col;
    };
    // ... and under the upright picture's (x, y), undoing the turn.
    auto under = [&](int x, int y) -> std::ptrdiff_t {
        switch (rotateCode) {
            case 1: return source(y, sh - 1 - x);  // a quarter clockwise
            case 2: return source(sw - 1 - x, sh - 1 - y);
            case 3: return source(sw - 1 - y, x);  // a quarter counter-clockwise
            default: return source(x, y);
        }
    };
    // Every step is the same along a row: one pixel of the upright row is a
    // fixed number of frame pixels on.
    const std::ptrdiff_t along = x1 - x0 > 1 ? under(x0 + 1, y0) - under(x0, y0) : 1;
    for (int y = y0; y < y1; ++y) {
        const std::uint8_t* p = data + under(x0, y) * 4;
        std::uint8_t* q = out + static_cast<std::ptrdiff_t>(y) * stride + x0;
        const int n = x1 - x0;
        if (along == 1) {
            for (int x = 0; x < n; ++x, p += 4) q[x] = static_cast<std::uint8_t>((299 * p[0] + 587 * p[1] + 114 * p[2]) / 1000);
        } else {
            for (int x = 0; x < n; ++x, p += along * 4)
                q[x] = static_cast<std::uint8_t>((299 * p[0] + 587 * p[1] + 114 * p[2]) / 1000);
        }
    }
}

std::optional<LandmarkGeometry> MeasureLandmarks(const Landmarks& points, int w, int h, const std::uint8_t* gray) {
    if (w <= 0 || h <= 0) return std::nullopt;
    std::vector<Vec> p(68);
    for (int i = 0; i < 68; ++i) p[i] = {points[i].x, points[i].y};
    LandmarkGeometry g;
    // Head angles: the generic face fitted to the landmarks, a pinhole camera
    // whose focal length is the picture's width.
    std::vector<cv::Point3d> model;
    std::vector<cv::Point2d> image;
    for (const ModelPoint& m : kFace) {
        model.emplace_back(m.x, m.y, m.z);
        image.emplace_back(p[m.index].x, p[m.index].y);
    }
    const cv::Matx33d camera(w, 0, w / 2.0, 0, w, h / 2.0, 0, 0, 1);
    cv::Mat rvec, tvec;
    // Start from a frontal face in front of the camera.
    const double eyeSpan = std::max(1.0, Length(p[45] - p[36]));
    rvec = cv::Mat::zeros(3, 1, CV_64F);
    tvec = (cv::Mat_<double>(3, 1) << 0, 0, 86.6 * w / eyeSpan);
    if (!cv::solvePnP(model, image, camera, cv::noArray(), rvec, tvec, true, cv::SOLVEPNP_ITERATIVE))
        return std::nullopt;
    cv::Matx33d r;
    cv::Rodrigues(rvec, r);
    // The face looks along -z of its own frame; its right is +x. Yaw and
    // pitch place the forward axis; roll is the right axis's turn about it
    // once yaw and pitch are undone (read straight off the picture, a
    // turned head's tilt would come out too large).
    const cv::Vec3d forward = r * cv::Vec3d(0, 0, -1), right = r * cv::Vec3d(1, 0, 0);
    const double yaw = std::atan2(forward[0], -forward[2]);
    const double pitch = std::atan2(-forward[1], std::hypot(forward[0], forward[2]));
    // Undo the yaw (about y), then the pitch (about x).
    const double cy = std::cos(yaw), sy = std::sin(yaw), cp = std::cos(pitch), sp = std::sin(pitch);
    const cv::Vec3d unyawed(cy * right[0] + sy * right[2], right[1], -sy * right[0] + cy * right[2]);
    const cv::Vec3d level(unyawed[0], cp * unyawed[1] - sp * unyawed[2], sp * unyawed[1] + cp * unyawed[2]);
    g.yaw = static_cast<float>(yaw * kDeg);
    g.pitch = static_cast<float>(pitch * kDeg);
    g.roll = static_cast<float>(std::atan2(-level[1], level[0]) * kDeg);

    // The face's own frame: u along the eye line, v down the face.
    const Vec u = (p[45] - p[36]) * (1.0 / eyeSpan);
    const Vec v{-u.y, u.x};
    auto along = [&](Vec d, Vec axis) { return (d.x * axis.x + d.y * axis.y) / eyeSpan; };

    for (int side = 0; side < 2; ++side) {
        const int first = side == 0 ? 36 : 42, brow = side == 0 ? 17 : 22;
        g.eyeAspect[side] = static_cast<float>(EyeAspect(p, first));
        const Vec centre = Mean(p, first, first + 5);
        g.browGap[side] = static_cast<float>(-along(Mean(p, brow, brow + 4) - centre, v));
        // Pupil: the centroid of the darkest third of the pixels inside the
        // eye contour, from the contour's centre, in half eye widths.
        const std::vector<Vec> contour(p.begin() + first, p.begin() + first + 6);
        double x0 = w, y0 = h, x1 = 0, y1 = 0;
        for (Vec c : contour) {
            x0 = std::min(x0, c.x), y0 = std::min(y0, c.y), x1 = std::max(x1, c.x), y1 = std::max(y1, c.y);
        }
        std::vector<std::pair<int, Vec>> inside;
        if (gray)
            for (int y = std::max(0, static_cast<int>(y0)); y <= std::min(h - 1, static_cast<int>(y1)); ++y)
                for (int x = std::max(0, static_cast<int>(x0)); x <= std::min(w - 1, static_cast<int>(x1)); ++x)
                    if (Inside(contour, {x + 0.5, y + 0.5}))
                        inside.push_back({gray[static_cast<std::size_t>(y) * w + x], Vec{x + 0.5, y + 0.5}});
        if (inside.size() >= 3) {
            std::sort(inside.begin(), inside.end(), [](auto& a, auto& b) { return a.first < b.first; });
            const std::size_t n = std::max<std::size_t>(1, inside.size() / 3);
            Vec dark;
            for (std::size_t i = 0; i < n; ++i) dark = dark + inside[i].second;
            dark = dark * (1.0 / static_cast<double>(n));
            const double halfWidth = std::max(1e-6, Length(p[first + 3] - p[first]) / 2 / eyeSpan);
            g.pupilU[side] = static_cast<float>(std::clamp(along(dark - centre, u) / halfWidth, -1.0, 1.0));
            g.pupilV[side] = static_cast<float>(std::clamp(along(dark - centre, v) / halfWidth, -1.0, 1.0));
        }
    }
    // Mouth: inner lips 60..67 (corners 60 and 64, middles 62 and 66), outer
    // corners 48 and 54, outer middles 51 and 57.
    const double innerWidth = std::max(1e-6, Length(p[64] - p[60]));
    g.mouthOpen = static_cast<float>(Length(p[66] - p[62]) / innerWidth);
    const Vec lipsCentre = (p[51] + p[57]) * 0.5, corners = (p[48] + p[54]) * 0.5;
    g.mouthLift = static_cast<float>(along(lipsCentre - corners, v));
    g.mouthShift = static_cast<float>(along(corners - p[27], u));
    return g;
}

}  // namespace pelmora
