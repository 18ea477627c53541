#include "landmark_analysis.h"

#include <dlib/image_processing.h>
#include <dlib/image_processing/frontal_face_detector.h>
#include <opencv2/calib3d.hpp>

#include <algorithm>
#include <cmath>
#include <map>
#include <mutex>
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

struct LandmarkModel::Impl {
    std::mutex lock;  // the detector and predictor keep scratch state
    dlib::frontal_face_detector detector = dlib::get_frontal_face_detector();
    dlib::shape_predictor predictor;
};

LandmarkModel::LandmarkModel() : impl_(std::make_unique<Impl>()) {}
LandmarkModel::~LandmarkModel() = default;

std::shared_ptr<LandmarkModel> LandmarkModel::Load(const std::string& file) {
    // The predictor is 100 MB and takes seconds to read: it is read once per
    // file and kept for the process, shared by every context.
    static std::mutex cacheLock;
    static std::map<std::string, std::shared_ptr<LandmarkModel>> cache;
    std::lock_guard guard(cacheLock);
    if (auto known = cache.find(file); known != cache.end()) return known->second;
    std::shared_ptr<LandmarkModel> model(new LandmarkModel);
    try {
        dlib::deserialize(file) >> model->impl_->predictor;
    } catch (...) {
        return nullptr;
    }
    if (model->impl_->predictor.num_parts() != 68) return nullptr;
    cache[file] = model;
    return model;
}

std::optional<LandmarkGeometry> LandmarkModel::Analyse(const Picture& picture) {
    const int w = picture.width, h = picture.height;
    if (w < 16 || h < 16) return std::nullopt;
    std::vector<std::uint8_t> grey(static_cast<std::size_t>(w) * h);
    dlib::array2d<unsigned char> gray(h, w);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const std::size_t i = static_cast<std::size_t>(y) * w + x;
            const std::uint8_t* p = &picture.rgba[i * 4];
            grey[i] = gray[y][x] = static_cast<unsigned char>((299 * p[0] + 587 * p[1] + 114 * p[2]) / 1000);
        }
    std::lock_guard guard(impl_->lock);
    // The surest detection is the face: a larger one can be a pattern on
    // clothes or behind the subject.
    std::vector<std::pair<double, dlib::rectangle>> faces;
    impl_->detector(gray, faces);
    if (faces.empty()) return std::nullopt;
    const dlib::rectangle face =
        std::max_element(faces.begin(), faces.end(), [](auto& a, auto& b) { return a.first < b.first; })->second;
    const dlib::full_object_detection shape = impl_->predictor(gray, face);
    Landmarks points;
    for (int i = 0; i < 68; ++i)
        points[i] = {static_cast<double>(shape.part(i).x()), static_cast<double>(shape.part(i).y())};
    auto g = MeasureLandmarks(points, w, h, grey.data());
    if (!g) return std::nullopt;
    g->boxX = static_cast<float>(face.left());
    g->boxY = static_cast<float>(face.top());
    g->boxW = static_cast<float>(face.width());
    g->boxH = static_cast<float>(face.height());
    return g;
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
