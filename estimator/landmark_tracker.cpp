#include "landmark_tracker.h"

#include <dlib/image_processing.h>
#include <dlib/image_processing/frontal_face_detector.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace pelmora {

namespace {

using Detector = dlib::frontal_face_detector;
using Grey = dlib::array2d<unsigned char>;

// Following: the patch a face is compared by (cells a side), the correlation
// it must keep with the last frame, and the share of the box that must stay
// inside the picture.
constexpr int kPatch = 16;
constexpr double kSameFace = 0.9;
constexpr double kInside = 0.75;
// A followed face is looked for again every few frames.
constexpr int kLookEvery = 8;
// Looking near the face: a region this many box sides across, scaled so the
// face is about this many pixels (the detector's window is 80), scanned at
// this many scales (each 5/6 of the last).
constexpr double kNearSpan = 1.75;
constexpr double kNearFace = 96;
constexpr unsigned long kNearLevels = 3;
// While a face is followed, only its box and this many box sides about it
// are turned grey.
constexpr long kGreyMargin = 1;

// The detector for whole frames, and one that scans only the few scales
// about a face of known size.
struct Detectors {
    Detector whole = dlib::get_frontal_face_detector();
    Detector near = [this] {
        Detector::image_scanner_type scanner;
        scanner.copy_configuration(whole.get_scanner());
        scanner.set_max_pyramid_levels(kNearLevels);
        std::vector<Detector::feature_vector_type> w;
        for (unsigned long i = 0; i < whole.num_detectors(); ++i) w.push_back(whole.get_w(i));
        return Detector(scanner, whole.get_overlap_tester(), w);
    }();
};

// The landmarks' extent in picture pixels.
struct Extent {
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    double cx() const { return (x0 + x1) / 2; }
    double cy() const { return (y0 + y1) / 2; }
    double size() const { return (x1 - x0) + (y1 - y0); }
};

Extent ExtentOf(const dlib::full_object_detection& shape) {
    Extent e{1e18, 1e18, -1e18, -1e18};
    for (unsigned long i = 0; i < shape.num_parts(); ++i) {
        const double x = static_cast<double>(shape.part(i).x()), y = static_cast<double>(shape.part(i).y());
        e.x0 = std::min(e.x0, x), e.y0 = std::min(e.y0, y), e.x1 = std::max(e.x1, x), e.y1 = std::max(e.y1, y);
    }
    return e;
}

Landmarks PointsOf(const dlib::full_object_detection& shape) {
    Landmarks points;
    for (int i = 0; i < 68; ++i)
        points[i] = {static_cast<double>(shape.part(i).x()), static_cast<double>(shape.part(i).y())};
    return points;
}

// The surest detection is the face: a larger one can be a pattern on
// clothes or behind the subject.
std::optional<dlib::rectangle> Best(const std::vector<std::pair<double, dlib::rectangle>>& found) {
    if (found.empty()) return std::nullopt;
    return std::max_element(found.begin(), found.end(), [](auto& a, auto& b) { return a.first < b.first; })->second;
}

// The share of `b` inside a w x h picture.
double InsideShare(const dlib::rectangle& b, long w, long h) {
    const dlib::rectangle in = b.intersect(dlib::rectangle(0, 0, w - 1, h - 1));
    return b.area() ? static_cast<double>(in.area()) / static_cast<double>(b.area()) : 0;
}

// A kPatch x kPatch picture of `b` (each cell the mean of its pixels, the
// picture clamped at its edges), less its mean and scaled to unit length.
// False for a flat patch, which nothing can be compared by.
bool PatchOf(const Grey& g, const dlib::rectangle& b, std::array<float, kPatch * kPatch>& out) {
    const long w = g.nc(), h = g.nr();
    const long bw = std::max(1L, static_cast<long>(b.width())), bh = std::max(1L, static_cast<long>(b.height()));
    out.fill(0);
    std::array<int, kPatch * kPatch> count{};
    // Whole pixels, each into the cell it falls in; every other row and
    // column is enough for cells several pixels wide.
    const long stride = std::min(bw, bh) >= 4 * kPatch ? 2 : 1;
    for (long y = 0; y < bh; y += stride) {
        const auto row = g[std::clamp(b.top() + y, 0L, h - 1)];
        const int cy = static_cast<int>(y * kPatch / bh);
        for (long x = 0; x < bw; x += stride) {
            const int cell = cy * kPatch + static_cast<int>(x * kPatch / bw);
            out[cell] += row[std::clamp(b.left() + x, 0L, w - 1)];
            ++count[cell];
        }
    }
    double sum = 0;
    for (int i = 0; i < kPatch * kPatch; ++i) sum += out[i] /= static_cast<float>(std::max(1, count[i]));
    const float mean = static_cast<float>(sum / (kPatch * kPatch));
    double norm = 0;
    for (float& v : out) {
        v -= mean;
        norm += v * v;
    }
    if (norm < 1.0 * kPatch * kPatch) return false;  // under one grey level of spread
    const float k = static_cast<float>(1 / std::sqrt(norm));
    for (float& v : out) v *= k;
    return true;
}

float Correlation(const std::array<float, kPatch * kPatch>& a, const std::array<float, kPatch * kPatch>& b) {
    float d = 0;
    for (int i = 0; i < kPatch * kPatch; ++i) d += a[i] * b[i];
    return d;
}

// The region about `around` that the near detector scans, scaled so the
// face is about kNearFace pixels across (bilinear).
struct NearRegion {
    Grey pixels;
    long x0 = 0, y0 = 0;
    double scale = 1;
};

bool CutNear(const Grey& g, const dlib::rectangle& around, NearRegion& out) {
    const long w = g.nc(), h = g.nr();
    const double side = static_cast<double>(std::max(around.width(), around.height()));
    if (side < 8) return false;
    const double span = side * kNearSpan;
    const dlib::point c = dlib::center(around);
    const long x0 = std::max(0L, static_cast<long>(c.x() - span / 2)), y0 = std::max(0L, static_cast<long>(c.y() - span / 2));
    const long x1 = std::min(w - 1, static_cast<long>(c.x() + span / 2)), y1 = std::min(h - 1, static_cast<long>(c.y() + span / 2));
    if (x1 <= x0 || y1 <= y0) return false;
    const double scale = std::clamp(kNearFace / side, 0.2, 1.5);
    const long cw = std::lround((x1 - x0 + 1) * scale), ch = std::lround((y1 - y0 + 1) * scale);
    if (cw < 80 || ch < 80) return false;  // no room for the detector's window
    out.x0 = x0, out.y0 = y0, out.scale = scale;
    out.pixels.set_size(ch, cw);
    for (long y = 0; y < ch; ++y) {
        const double sy = std::clamp(y0 + (y + 0.5) / scale - 0.5, 0.0, static_cast<double>(h - 1));
        const long ya = static_cast<long>(sy), yb = std::min(h - 1, ya + 1);
        const double fy = sy - ya;
        for (long x = 0; x < cw; ++x) {
            const double sx = std::clamp(x0 + (x + 0.5) / scale - 0.5, 0.0, static_cast<double>(w - 1));
            const long xa = static_cast<long>(sx), xb = std::min(w - 1, xa + 1);
            const double fx = sx - xa;
            const double v = (g[ya][xa] * (1 - fx) + g[ya][xb] * fx) * (1 - fy) + (g[yb][xa] * (1 - fx) + g[yb][xb] * fx) * fy;
            out.pixels[y][x] = static_cast<unsigned char>(v + 0.5);
        }
    }
    return true;
}

// The near detector's best face in `r`, in picture pixels.
std::optional<dlib::rectangle> FindNear(Detector& near, NearRegion& r) {
    std::vector<std::pair<double, dlib::rectangle>> found;
    near(r.pixels, found);
    const auto best = Best(found);
    if (!best) return std::nullopt;
    const double k = 1 / r.scale;
    return dlib::rectangle(r.x0 + std::lround(best->left() * k), r.y0 + std::lround(best->top() * k),
                           r.x0 + std::lround((best->right() + 1) * k) - 1,
                           r.y0 + std::lround((best->bottom() + 1) * k) - 1);
}

// The shape predictor's cascade of regression forests, laid out for speed.
// dlib keeps every tree's splits and every leaf in heaps of their own, so a
// prediction chases three pointers a tree through a 100 MB model (7500
// trees for the 68 points): most of its time went on cache misses. Here each
// level's splits and leaves sit in two flat arrays, so the trees' loads do
// not wait on one another. The steps and the arithmetic are dlib's own, in
// the same order: the landmarks come out the same.
class Predictor {
public:
    static constexpr std::size_t kShape = 2 * 68;  // x and y of each landmark

    bool Read(const std::string& file) {
        int version = 0;
        std::vector<std::vector<dlib::impl::regression_tree>> forests;
        dlib::deserialize(file) >> version >> initial_ >> forests >> anchors_ >> deltas_;
        if (version != 1 || initial_.size() != static_cast<long>(kShape) || forests.size() != anchors_.size() ||
            forests.size() != deltas_.size())
            return false;
        for (std::size_t level = 0; level < forests.size(); ++level) {
            Level l;
            auto& trees = forests[level];
            if (trees.empty() || anchors_[level].size() != deltas_[level].size()) return false;
            l.splits = trees[0].splits.size();
            l.leaves = trees[0].leaf_values.size();
            if (l.leaves != l.splits + 1) return false;
            for (auto& tree : trees) {
                if (tree.splits.size() != l.splits || tree.leaf_values.size() != l.leaves) return false;
                for (const auto& s : tree.splits) {
                    if (s.idx1 >= anchors_[level].size() || s.idx2 >= anchors_[level].size()) return false;
                    l.split.push_back({static_cast<std::uint32_t>(s.idx1), static_cast<std::uint32_t>(s.idx2), s.thresh});
                }
                for (const auto& leaf : tree.leaf_values) {
                    if (leaf.size() != initial_.size()) return false;
                    l.leaf.insert(l.leaf.end(), leaf.begin(), leaf.end());
                }
                tree = {};  // let the read copy go as the packed one grows
            }
            l.trees = trees.size();
            levels_.push_back(std::move(l));
        }
        return !levels_.empty();
    }

    template <typename Image>
    dlib::full_object_detection operator()(const Image& img, const dlib::rectangle& rect) const {
        dlib::matrix<float, 0, 1> shape = initial_;
        std::vector<float> pixels;
        std::vector<const float*> chosen;
        for (std::size_t level = 0; level < levels_.size(); ++level) {
            const Level& l = levels_[level];
            dlib::impl::extract_feature_pixel_values(img, rect, shape, initial_, anchors_[level], deltas_[level],
                                                     pixels);
            // Every tree's leaf first, then their sums: the leaves (half a
            // kilobyte each, scattered through the model) are fetched ahead
            // of the additions instead of one after another.
            chosen.resize(l.trees);
            const Split* split = l.split.data();
            for (std::size_t t = 0; t < l.trees; ++t, split += l.splits) {
                std::size_t i = 0;
                while (i < l.splits) {
                    const Split& s = split[i];
                    i = pixels[s.idx1] - pixels[s.idx2] > s.thresh ? 2 * i + 1 : 2 * i + 2;
                }
                chosen[t] = l.leaf.data() + (t * l.leaves + (i - l.splits)) * kShape;
            }
            float* __restrict out = &shape(0);
            constexpr std::size_t kAhead = 6;
            for (std::size_t t = 0; t < l.trees; ++t) {
                if (t + kAhead < l.trees)
                    for (std::size_t b = 0; b < kShape; b += 16) __builtin_prefetch(chosen[t + kAhead] + b);
                const float* __restrict add = chosen[t];
                for (std::size_t k = 0; k < kShape; ++k) out[k] += add[k];
            }
        }
        const dlib::point_transform_affine toImage = dlib::impl::unnormalizing_tform(rect);
        std::vector<dlib::point> parts(kShape / 2);
        for (std::size_t i = 0; i < parts.size(); ++i) parts[i] = toImage(dlib::impl::location(shape, i));
        return dlib::full_object_detection(rect, parts);
    }

private:
    struct Split {
        std::uint32_t idx1, idx2;
        float thresh;
    };
    struct Level {
        std::size_t trees = 0, splits = 0, leaves = 0;
        std::vector<Split> split;
        std::vector<float> leaf;
    };
    dlib::matrix<float, 0, 1> initial_;
    std::vector<std::vector<unsigned long>> anchors_;
    std::vector<std::vector<dlib::vector<float, 2>>> deltas_;
    std::vector<Level> levels_;
};

}  // namespace

struct LandmarkModel::Impl {
    Predictor predictor;
    std::mutex poolLock;
    std::vector<std::unique_ptr<Detectors>> pool;

    std::unique_ptr<Detectors> Borrow() {
        {
            std::lock_guard guard(poolLock);
            if (!pool.empty()) {
                auto d = std::move(pool.back());
                pool.pop_back();
                return d;
            }
        }
        return std::make_unique<Detectors>();
    }
    void Return(std::unique_ptr<Detectors> d) {
        if (!d) return;
        std::lock_guard guard(poolLock);
        pool.push_back(std::move(d));
    }
};

LandmarkModel::LandmarkModel() : impl_(std::make_unique<Impl>()) {}
LandmarkModel::~LandmarkModel() = default;

std::shared_ptr<LandmarkModel> LandmarkModel::Load(const std::string& file) {
    static std::mutex cacheLock;
    static std::map<std::string, std::shared_ptr<LandmarkModel>> cache;
    std::lock_guard guard(cacheLock);
    if (auto known = cache.find(file); known != cache.end()) return known->second;
    std::shared_ptr<LandmarkModel> model(new LandmarkModel);
    try {
        if (!model->impl_->predictor.Read(file)) return nullptr;
    } catch (...) {
        return nullptr;
    }
    cache[file] = model;
    return model;
}

Landmarks LandmarkModel::Place(const std::uint8_t* grey, int width, int height, long left, long top, long right,
                               long bottom) const {
    Grey picture(height, width);
    for (int y = 0; y < height; ++y) std::copy_n(grey + static_cast<std::size_t>(y) * width, width, &picture[y][0]);
    return PointsOf(impl_->predictor(picture, dlib::rectangle(left, top, right, bottom)));
}

struct LandmarkTracker::Impl {
    std::shared_ptr<LandmarkModel> model;
    std::unique_ptr<Detectors> detectors;
    Grey grey;  // the current upright frame, kept to spare an allocation a frame
    int key[5] = {-1, -1, -1, -1, -1};  // width, height, flip, rotate, step of the frames followed

    // The face followed: the detector's box and the landmarks' extent on the
    // frame it was found (the padding a box gets), the box the next frame's
    // predictor starts from, and the last frame's patch there.
    bool following = false;
    dlib::rectangle foundBox;
    Extent foundMarks, lastMarks;
    dlib::rectangle next;
    std::array<float, kPatch * kPatch> patch{};
    int sinceLook = 0;
    LandmarkSource source = LandmarkSource::None;

    // The look beside the caller.
    std::thread worker;
    std::mutex lock;
    std::condition_variable wake;
    bool stop = false, jobWaiting = false, busy = false, resultWaiting = false;
    unsigned generation = 0;
    NearRegion job;
    Extent jobMarks;
    unsigned jobGeneration = 0;
    std::optional<dlib::rectangle> resultBox;
    Extent resultMarks;
    unsigned resultGeneration = 0;

    ~Impl() {
        if (worker.joinable()) {
            {
                std::lock_guard guard(lock);
                stop = true;
            }
            wake.notify_all();
            worker.join();
        }
        model->impl().Return(std::move(detectors));
    }

    // The box about `marks` that the detector's box was about the landmarks it
    // led to: moved with their centre and scaled with their size. Unmoved
    // landmarks give the detector's box exactly (every value is a whole or
    // half pixel), so a still face reads as it did.
    dlib::rectangle BoxFrom(const Extent& marks) const {
        const double k = marks.size() / std::max(1e-9, foundMarks.size());
        const double cx = marks.cx() + ((foundBox.left() + foundBox.right()) / 2.0 - foundMarks.cx()) * k;
        const double cy = marks.cy() + ((foundBox.top() + foundBox.bottom()) / 2.0 - foundMarks.cy()) * k;
        const double bw = static_cast<double>(foundBox.width()) * k, bh = static_cast<double>(foundBox.height()) * k;
        const long left = std::lround(cx - (bw - 1) / 2), top = std::lround(cy - (bh - 1) / 2);
        return dlib::rectangle(left, top, left + std::max(1L, std::lround(bw)) - 1,
                               top + std::max(1L, std::lround(bh)) - 1);
    }

    void Forget() {
        following = false;
        sinceLook = 0;
        std::lock_guard guard(lock);
        ++generation;
        resultWaiting = false;
    }

    // A look beside the caller has come back: a face keeps being followed
    // (from the box the detector gave it), none drops it. Called before the
    // new frame is turned grey.
    void TakeResult() {
        std::unique_lock guard(lock);
        if (!resultWaiting) return;
        resultWaiting = false;
        if (resultGeneration != generation || !following) return;
        const auto box = resultBox;
        const Extent marks = resultMarks;
        guard.unlock();
        if (!box) {
            following = false;
            return;
        }
        foundBox = *box;
        foundMarks = marks;
        next = BoxFrom(lastMarks);
        // The last frame is still in the grey picture about the face: its
        // patch is taken again about the new box, so the next frame is
        // compared like with like.
        if (!PatchOf(grey, next, patch)) following = false;
    }

    void Submit(const dlib::rectangle& around, const Extent& marks) {
        std::unique_lock guard(lock);
        if (jobWaiting || busy) return;  // the last look is still running: the next frame asks again
        guard.unlock();
        NearRegion r;
        const bool cut = CutNear(grey, around, r);
        guard.lock();
        sinceLook = 0;
        if (!cut) {
            // Too near the edge to look close by: the next frame scans it all.
            resultWaiting = true;
            resultBox.reset();
            resultGeneration = generation;
            return;
        }
        job = std::move(r);
        jobMarks = marks;
        jobGeneration = generation;
        jobWaiting = true;
        if (!worker.joinable()) worker = std::thread([this] { Work(); });
        guard.unlock();
        wake.notify_one();
    }

    void Work() {
        auto own = model->impl().Borrow();
        std::unique_lock guard(lock);
        for (;;) {
            wake.wait(guard, [this] { return stop || jobWaiting; });
            if (stop) break;
            NearRegion r = std::move(job);
            const Extent marks = jobMarks;
            const unsigned gen = jobGeneration;
            jobWaiting = false;
            busy = true;
            guard.unlock();
            const auto box = FindNear(own->near, r);
            guard.lock();
            busy = false;
            resultBox = box;
            resultMarks = marks;
            resultGeneration = gen;
            resultWaiting = true;
        }
        guard.unlock();
        model->impl().Return(std::move(own));
    }

    std::optional<dlib::rectangle> LookNear(const dlib::rectangle& around) {
        NearRegion r;
        if (!CutNear(grey, around, r)) return std::nullopt;
        return FindNear(detectors->near, r);
    }

    std::optional<dlib::rectangle> LookWhole() {
        std::vector<std::pair<double, dlib::rectangle>> found;
        detectors->whole(grey, found);
        return Best(found);
    }
};

LandmarkTracker::LandmarkTracker(std::shared_ptr<LandmarkModel> model) : impl_(std::make_unique<Impl>()) {
    impl_->model = std::move(model);
    impl_->detectors = impl_->model->impl().Borrow();
}

LandmarkTracker::~LandmarkTracker() = default;

void LandmarkTracker::Forget() { impl_->Forget(); }

LandmarkSource LandmarkTracker::lastSource() const { return impl_->source; }

std::optional<LandmarkGeometry> LandmarkTracker::Read(const std::uint8_t* data, int width, int height, int flipCode,
                                                      int rotateCode, int step, bool follow, bool background) {
    Impl& t = *impl_;
    t.source = LandmarkSource::None;
    int w = 0, h = 0;
    UprightSize(width, height, rotateCode, step, w, h);
    if (w < 16 || h < 16) {
        t.Forget();
        return std::nullopt;
    }
    t.grey.set_size(h, w);
    const int key[5] = {width, height, flipCode, rotateCode, step};
    if (!std::equal(key, key + 5, t.key)) {
        t.Forget();
        std::copy(key, key + 5, t.key);
    }
    t.TakeResult();
    if (!follow) t.Forget();
    // Only the part of the frame about the face is turned grey while it is
    // followed (the predictor, the check and the look near it read no
    // further); the whole frame only for a scan of it.
    bool wholeGrey = false;
    auto makeGrey = [&](const dlib::rectangle* about) {
        auto* out = static_cast<std::uint8_t*>(dlib::image_data(t.grey));
        if (!about) {
            UprightGrey(data, width, height, flipCode, rotateCode, step, out, dlib::width_step(t.grey), 0, 0, w, h);
            wholeGrey = true;
        } else if (!wholeGrey) {
            const long mx = about->width() * kGreyMargin, my = about->height() * kGreyMargin;
            UprightGrey(data, width, height, flipCode, rotateCode, step, out, dlib::width_step(t.grey),
                        static_cast<int>(about->left() - mx), static_cast<int>(about->top() - my),
                        static_cast<int>(about->right() + 1 + mx), static_cast<int>(about->bottom() + 1 + my));
        }
    };
    if (t.following) {
        makeGrey(&t.next);
    } else {
        makeGrey(nullptr);
    }

    const Predictor& predict = t.model->impl().predictor;
    std::optional<dlib::rectangle> box;
    std::optional<dlib::full_object_detection> shape;
    std::array<float, kPatch * kPatch> seen;  // the patch about the landmarks found
    bool lookBeside = false;
    if (t.following) {
        const bool due = ++t.sinceLook >= kLookEvery;
        if ((!due || background) && InsideShare(t.next, w, h) >= kInside) {
            // The predictor starts from the last landmarks; the face it finds
            // must look as the last one did about its own landmarks.
            auto followed = predict(t.grey, t.next);
            const dlib::rectangle about = t.BoxFrom(ExtentOf(followed));
            if (PatchOf(t.grey, about, seen) && Correlation(seen, t.patch) >= kSameFace) {
                box = t.next;
                shape = std::move(followed);
                lookBeside = due;
                t.source = LandmarkSource::Followed;
            }
        }
        if (!box) {
            // Time for a look, or the face moved, changed or left: the detector
            // looks near where it was before it scans the whole frame.
            t.following = false;
            box = t.LookNear(t.next);
            if (box) {
                t.source = LandmarkSource::DetectedNear;
                makeGrey(&*box);
            }
        }
    }
    if (!box) {
        if (!wholeGrey) makeGrey(nullptr);
        box = t.LookWhole();
        if (!box) {
            t.Forget();
            return std::nullopt;
        }
        t.source = LandmarkSource::DetectedWhole;
    }
    const bool found = t.source != LandmarkSource::Followed;
    if (!shape) shape = predict(t.grey, *box);

    auto g = MeasureLandmarks(PointsOf(*shape), w, h, static_cast<const std::uint8_t*>(dlib::image_data(t.grey)));
    if (!g) {
        t.Forget();
        t.source = LandmarkSource::None;
        return std::nullopt;
    }
    g->boxX = static_cast<float>(box->left());
    g->boxY = static_cast<float>(box->top());
    g->boxW = static_cast<float>(box->width());
    g->boxH = static_cast<float>(box->height());

    t.lastMarks = ExtentOf(*shape);
    if (found) {
        t.foundBox = *box;
        t.foundMarks = t.lastMarks;
        t.sinceLook = 0;
    }
    t.next = t.BoxFrom(t.lastMarks);
    if (found) {
        t.following = PatchOf(t.grey, t.next, t.patch);
    } else {
        t.patch = seen;  // taken about these landmarks with the same padding
        if (lookBeside) t.Submit(t.next, t.lastMarks);
    }
    return g;
}

}  // namespace pelmora
