// The estimator's entry points: context bookkeeping, argument checks, the
// configuration, calibration and smoothing around the picture analysis.

#include "pelmora.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>

#include "face_analysis.h"
#include "estimate.h"
#include "landmark_analysis.h"
#include "landmark_tracker.h"
#include "landmark_weights.h"

namespace pelmora {

namespace {

constexpr float kPi = 3.14159265358979f;
constexpr float kDeg = 180.f / kPi;

// State one handle keeps between calls. A load sets `ready`, which reading and calibration
// require; calibration replaces `base`; a reading is taken against `base`, scaled by `gain`, and
// kept in `last` for smoothing the next one.
struct Context {
    bool ready = false;
    bool multiThread = true;
    bool largeModel = true;
    float smallScale = 0.5f;
    // Set when the landmark model is a shape predictor (it follows the face
    // from frame to frame); else the built-in skin-patch analysis reads the
    // frames.
    std::unique_ptr<LandmarkTracker> tracker;
    Gains gain;
    bool calibrated = false;
    Baseline base;
    // True while `last` holds a reading the next one may be averaged with. Loading, calibrating,
    // cancelling a calibration and losing the face clear it, so readings from different settings
    // or faces are not blended.
    bool hasLast = false;
    float last[PELMORA_ESTIMATE_SIZE] = {};
};

std::mutex& Lock() {
    static std::mutex m;
    return m;
}
// Addresses of the contexts created and not yet deleted. Handles are compared with these by value,
// so a wrong one is recognised without reading through it.
std::set<void*>& Live() {
    static std::set<void*> live;
    return live;
}

Context* Find(void* ctx) {
    if (!ctx) return nullptr;
    std::lock_guard lock(Lock());
    return Live().count(ctx) ? static_cast<Context*>(ctx) : nullptr;
}

float Asin(float v) { return std::asin(std::clamp(v, -1.f, 1.f)) * kDeg; }

// key = value lines; '#' starts a comment.
std::map<std::string, std::string> ReadConfig(const std::string& file, bool& ok) {
    std::map<std::string, std::string> values;
    std::ifstream in(file);
    ok = static_cast<bool>(in);
    std::string line;
    auto trim = [](std::string s) {
        const auto a = s.find_first_not_of(" \t\r\n");
        const auto b = s.find_last_not_of(" \t\r\n");
        // An all-blank string gives npos for `a`, and substr would throw on it, so it becomes an
        // empty string first.
        return a == std::string::npos ? std::string() : s.substr(a, b - a + 1);
    };
    while (ok && std::getline(in, line)) {
        // The comment is cut before the search for '=', so an '=' inside a comment makes no entry.
        // With no '#', find gives npos and the whole line is kept.
        line = trim(line.substr(0, line.find('#')));
        const auto eq = line.find('=');
        if (eq == std::string::npos) continue;
        // The first '=' splits the line, so "a = b=c" stores "b=c" under "a". A repeated key keeps
        // its last value.
        values[trim(line.substr(0, eq))] = trim(line.substr(eq + 1));
    }
    return values;
}

// The tracker is replaced only after the config and the model file have passed their checks, so a
// failed load leaves the former one in place. The size choice is stored first and changes either
// way.
int LoadModel(Context& c, bool setPath, const char* path, bool large) {
    c.largeModel = large;
    if (!setPath) return PELMORA_OK;  // the built-in settings
    if (!path) return PELMORA_E_MODEL;
    const std::string folder = path;
    bool ok = false;
    auto config = ReadConfig(folder + "/config_v3.0.0.txt", ok);
    if (!ok) return PELMORA_E_MODEL;
    const auto model = config.find("landmark_model");
    // The value is appended to the folder, so it has to be a bare file name: a missing key, an
    // empty value or one with '/' fails the load.
    if (model == config.end() || model->second.empty() || model->second.find('/') != std::string::npos)
        return PELMORA_E_MODEL;
    const std::string modelFile = folder + "/" + model->second;
    std::ifstream in(modelFile);
    std::string header;
    if (!in || !std::getline(in, header)) return PELMORA_E_MODEL;
    // rfind from position 0 tests only the start of the line. A file with this header selects the
    // built-in analysis; one without it must load as a shape predictor or the call fails.
    if (header.rfind("pelmora-landmarks", 0) == 0) {
        // An empty tracker is what sends both reading and calibration down the skin-patch path.
        c.tracker = nullptr;
    } else {
        in.close();
        auto landmarks = LandmarkModel::Load(modelFile);
        if (!landmarks) return PELMORA_E_MODEL;
        c.tracker = std::make_unique<LandmarkTracker>(std::move(landmarks));
    }
    if (auto s = config.find("small_model_scale"); s != config.end()) {
        // strtof returns 0 for text that is not a number, which fails the range test below, so a
        // bad value leaves the current scale as it was.
        const float v = std::strtof(s->second.c_str(), nullptr);
        if (v > 0.05f && v <= 1.f) c.smallScale = v;
    }
    return PELMORA_OK;
}

// Steps every n-th pixel so the frame's longer side is at most resize_len
// (times the small model's scale).
int StepFor(const Context& c, int w, int h, int resizeLen) {
    // For a 1280x720 frame and resizeLen 640 the large model steps by 2; the small one at scale
    // 0.5 has len 320 and steps by 4.
    const float len = static_cast<float>(resizeLen) * (c.largeModel ? 1.f : c.smallScale);
    // Rounding up keeps the longer side within the limit: 1000 / 640 gives step 2 and 500 pixels,
    // where step 1 would keep 1000. The inner max covers small products such as 16 * 0.06 = 0.96.
    return std::max(1, static_cast<int>(std::ceil(std::max(w, h) / std::max(1.f, len))));
}

// The frame upright, at the scale the model size sets: its longer side at
// most resize_len (times the small model's scale).
Picture Scaled(const Context& c, const std::uint8_t* data, int w, int h, int resizeLen, int flip, int rotate,
               int& step) {
    step = StepFor(c, w, h, resizeLen);
    return Upright(data, w, h, flip, rotate, step);
}

// The landmark path's look at one frame; `follow` lets it follow the face
// of the frames before.
std::optional<LandmarkGeometry> LookLandmarks(Context& c, const std::uint8_t* data, int w, int h, int resizeLen,
                                              int flip, int rotate, bool follow) {
    const int step = StepFor(c, w, h, resizeLen);
    auto g = c.tracker->Read(data, w, h, flip, rotate, step, follow, c.multiThread);
    if (g) {
        // The tracker's box counts sampled pixels; callers expect pixels of the full upright
        // frame. With step 2, an x of 100 becomes 200.
        g->boxX *= static_cast<float>(step);
        g->boxY *= static_cast<float>(step);
        g->boxW *= static_cast<float>(step);
        g->boxH *= static_cast<float>(step);
    }
    return g;
}

int CheckFrame(const std::uint8_t* data, int w, int h, int color, int flip, int rotate) {
    if (!data) return PELMORA_E_DATA;
    if (w <= 0 || h <= 0 || w > PELMORA_MAX_SIDE || h > PELMORA_MAX_SIDE) return PELMORA_E_SIZE;
    if (color != 2) return PELMORA_E_COLOR;
    if (flip < 0 || flip > 3 || rotate < 0 || rotate > 3) return PELMORA_E_ORIENTATION;
    return PELMORA_OK;
}

// Geometry of one frame, at the scale the model size sets.
std::optional<FaceGeometry> Look(const Context& c, const std::uint8_t* data, int w, int h, int resizeLen, int flip,
                                 int rotate) {
    int step = 1;
    auto g = Analyse(Scaled(c, data, w, h, resizeLen, flip, rotate, step), c.multiThread ? 2 : 1);
    if (g) {
        g->boxX *= static_cast<float>(step);
        g->boxY *= static_cast<float>(step);
        g->boxW *= static_cast<float>(step);
        g->boxH *= static_cast<float>(step);
    }
    return g;
}

// The face's aspect enters yaw: features slide by 0.8 of the half-width.
constexpr float kSlide = 0.8f;
constexpr float kAspect = 0.75f;

// Fills `out` as three head angles, 52 weights from index 3, and four pupil values from index 55.
// Everything starts at zero, so an eye, brow or mouth that was not found reads as zero.
void Estimate(const Context& c, const FaceGeometry& g, bool tongue, float* out) {
    std::fill(out, out + PELMORA_ESTIMATE_SIZE, 0.f);
    const Baseline& b = c.base;
    // The neutral height is subtracted before the asin, so a featureV 0.4 below the baseline's
    // gives asin(0.5), or 30 degrees, ahead of `b.pitch` and the gain.
    out[0] = (Asin((b.featureV - g.featureV) / kSlide) - b.pitch) * c.gain.head;
    out[1] = (Asin(g.featureU / (kSlide * kAspect)) - b.yaw) * c.gain.head;
    out[2] = (g.roll - b.roll) * c.gain.head;
    float* wgt = out + 3;
    // A turned head narrows the eyes; their openings are taken at full width.
    const float narrowing = std::cos(std::clamp(out[1] + b.yaw, -80.f, 80.f) / kDeg);
    // Picture-right is the subject's left.
    const int sideOf[2] = {1, 0};  // [subject left, subject right] -> picture side
    for (int s = 0; s < 2; ++s) {
        const int p = sideOf[s];
        // The brow is handled inside the same pass, so a missing eye leaves that side's brow
        // weights at zero too.
        if (!g.eyeFound[p]) continue;
        // 1 means as open as the neutral face. At gain 1, 0.6 gives a blink of 50, 0.2 a full
        // blink, and 1.5 a wide eye of 50. The floor on the divisor prevents a division by zero.
        const float open = g.eyeOpen[p] * narrowing / std::max(1e-3f, b.eyeOpen);
        // A shut eye still shows its lash line: a fifth of the open height counts as shut.
        wgt[s == 0 ? eyeBlinkLeft : eyeBlinkRight] = Clamp01((1.f - open) / 0.8f * c.gain.blink) * 100.f;
        wgt[s == 0 ? eyeWideLeft : eyeWideRight] = Clamp01((open - 1.f) * c.gain.blink) * 100.f;
        if (g.browFound[p]) {
            // A gap change of 0.1 is full scale, so 0.05 above neutral gives 50. The sign picks
            // raised or lowered, and the clamp leaves the opposite weight at zero.
            const float lift = (g.browGap[p] - b.browGap) / 0.1f * c.gain.brow;
            wgt[s == 0 ? browDownLeft : browDownRight] = Clamp01(-lift) * 100.f;
            wgt[s == 0 ? browOuterUpLeft : browOuterUpRight] = Clamp01(lift) * 100.f;
            // Both sides share this one weight, so it takes the higher lift; this relies on the
            // zero fill at the top.
            wgt[browInnerUp] = std::max(wgt[browInnerUp], Clamp01(lift) * 100.f);
        }
    }
    if (g.mouthFound) {
        wgt[jawOpen] = Clamp01((g.mouthOpen - b.mouthOpen) / 0.2f * c.gain.mouth) * 100.f;
        wgt[mouthClose] = 0;
        // The lift is used as measured, with no baseline: 0.03 gives a smile of 50 at gain 1, and
        // -0.03 the same frown. One lift value serves both corners.
        const float smile = Clamp01(g.mouthLift / 0.06f * c.gain.mouth) * 100.f;
        const float frown = Clamp01(-g.mouthLift / 0.06f * c.gain.mouth) * 100.f;
        wgt[mouthSmileLeft] = wgt[mouthSmileRight] = smile;
        wgt[mouthFrownLeft] = wgt[mouthFrownRight] = frown;
        // Mouth towards picture-right is towards the subject's left.
        const float shift = g.mouthShift / 0.1f * c.gain.mouth;
        wgt[mouthLeft] = Clamp01(shift) * 100.f;
        wgt[mouthRight] = Clamp01(-shift) * 100.f;
        if (tongue) wgt[tongueOut] = 0;  // not read from pictures
    }
    // Pupils: left then right, vertical then horizontal; up and the
    // subject's left are positive.
    for (int s = 0; s < 2; ++s) {
        const int p = sideOf[s];
        if (!g.eyeFound[p]) continue;
        // The baseline is stored with the same sign and factor of 30 but without gain, so it must
        // be subtracted before scaling. A pupilV of -0.5 with baseline 3 and gain 1.5 gives (15 -
        // 3) * 1.5 = 18.
        out[55 + 2 * s] = (-g.pupilV[p] * 30.f - b.pupil[2 * s]) * c.gain.gaze;
        out[56 + 2 * s] = (g.pupilU[p] * 30.f - b.pupil[2 * s + 1]) * c.gain.gaze;
    }
}

int NormalizeLandmarks(Context& c, const std::uint8_t* data, int w, int h, int flip, int rotate, bool pose,
                       bool pupil) {
    // Following is off so that calibration rests on a fresh scan of the whole frame. If no face is
    // found, the return below leaves the earlier baseline untouched.
    const auto g = LookLandmarks(c, data, w, h, 640, flip, rotate, false);
    if (!g) return PELMORA_E_NO_FACE;
    c.base = LandmarkBaseline(*g, pose, pupil);
    c.calibrated = true;
    c.hasLast = false;
    return PELMORA_OK;
}

}  // namespace

}  // namespace pelmora

using namespace pelmora;

extern "C" {

// A failed allocation of the context comes back as null. The new handle is not ready until
// initExpressionEstimator succeeds.
void* createExpressionEstimator(void) {
    auto* c = new (std::nothrow) Context;
    if (!c) return nullptr;
    std::lock_guard lock(Lock());
    Live().insert(c);
    return c;
}

int32_t initExpressionEstimator(void* ctx, int32_t setPath, const char* path, int32_t useMultiThread,
                                int32_t useLargeModel) {
    Context* c = Find(ctx);
    if (!c) return PELMORA_E_HANDLE;
    c->multiThread = useMultiThread != 0;
    const int r = LoadModel(*c, setPath != 0, path, useLargeModel != 0);
    // A failed repeat of this call also makes a working context unready, until a later one
    // succeeds.
    c->ready = r == PELMORA_OK;
    c->hasLast = false;
    return r;
}

int32_t getExpressionBboxFromByte(void* ctx, const uint8_t* data, int32_t width, int32_t height, int32_t resize_len,
                                  float* expression, float* box, int32_t use_smooth, int32_t color_codes,
                                  int32_t flip_codes, int32_t rotate_codes, int32_t use_tongue) {
    Context* c = Find(ctx);
    if (!c) return PELMORA_E_HANDLE;
    if (!c->ready) return PELMORA_E_NOT_READY;
    if (!expression) return PELMORA_E_DATA;
    // A nonzero result is returned as the error, which relies on PELMORA_OK being zero.
    if (const int r = CheckFrame(data, width, height, color_codes, flip_codes, rotate_codes)) return r;
    if (resize_len < 16 || resize_len > PELMORA_MAX_SIDE) return PELMORA_E_SIZE;
    float now[PELMORA_ESTIMATE_SIZE];
    float found[4];
    if (c->tracker) {
        const auto g = LookLandmarks(*c, data, width, height, resize_len, flip_codes, rotate_codes, true);
        if (!g) {
            // The first reading after a lost face then starts afresh instead of being averaged
            // with an old pose.
            c->hasLast = false;
            return PELMORA_E_NO_FACE;
        }
        EstimateLandmarks(c->base, c->gain, *g, use_tongue != 0, now);
        found[0] = g->boxX, found[1] = g->boxY, found[2] = g->boxW, found[3] = g->boxH;
    } else {
        const auto g = Look(*c, data, width, height, resize_len, flip_codes, rotate_codes);
        if (!g) {
            c->hasLast = false;
            return PELMORA_E_NO_FACE;
        }
        Estimate(*c, *g, use_tongue != 0, now);
        found[0] = g->boxX, found[1] = g->boxY, found[2] = g->boxW, found[3] = g->boxH;
    }
    // `last` holds the smoothed values, so older frames fade by half each time: a value jumping
    // from 0 to 100 reads 50, 75, then 87.5.
    if (use_smooth && c->hasLast)
        for (int i = 0; i < PELMORA_ESTIMATE_SIZE; ++i) now[i] = 0.5f * (now[i] + c->last[i]);
    // Stored even with smoothing off, so a caller who turns it on later has a previous reading to
    // blend with.
    std::memcpy(c->last, now, sizeof now);
    c->hasLast = true;
    std::memcpy(expression, now, sizeof now);
    // The box is never smoothed, and callers may pass null for it, as getExpressionFromByte does.
    if (box) std::copy_n(found, 4, box);
    return PELMORA_OK;
}

int32_t getExpressionFromByte(void* ctx, const uint8_t* data, int32_t width, int32_t height, int32_t resize_len,
                              float* expression, int32_t use_smooth, int32_t color_codes, int32_t flip_codes,
                              int32_t rotate_codes, int32_t use_tongue) {
    return getExpressionBboxFromByte(ctx, data, width, height, resize_len, expression, nullptr, use_smooth,
                                     color_codes, flip_codes, rotate_codes, use_tongue);
}

int32_t normalizeFaceFromByte(void* ctx, const uint8_t* data, int32_t width, int32_t height, int32_t color_codes,
                              int32_t flip_codes, int32_t rotate_codes, int32_t calib_headpose, int32_t calib_pupil) {
    Context* c = Find(ctx);
    if (!c) return PELMORA_E_HANDLE;
    if (!c->ready) return PELMORA_E_NOT_READY;
    if (const int r = CheckFrame(data, width, height, color_codes, flip_codes, rotate_codes)) return r;
    if (c->tracker)
        return NormalizeLandmarks(*c, data, width, height, flip_codes, rotate_codes, calib_headpose != 0,
                                  calib_pupil != 0);
    const auto g = Look(*c, data, width, height, 640, flip_codes, rotate_codes);
    // Both eyes and the mouth are needed because their openings go into the baseline
    // unconditionally. Brows are optional: unless both are found, the default gap stays.
    if (!g || !g->eyeFound[0] || !g->eyeFound[1] || !g->mouthFound) return PELMORA_E_NO_FACE;
    Baseline b;
    b.featureV = g->featureV;
    // One opening serves both eyes. The floor keeps a frame with shut eyes from setting a
    // near-zero neutral, against which ordinary eyes would read as fully wide.
    b.eyeOpen = std::max(0.05f, (g->eyeOpen[0] + g->eyeOpen[1]) / 2);
    b.mouthOpen = g->mouthOpen;
    if (g->browFound[0] && g->browFound[1]) b.browGap = (g->browGap[0] + g->browGap[1]) / 2;
    // `b` starts from the defaults, so without this flag an earlier calibration's yaw and roll are
    // dropped, not carried over.
    if (calib_headpose) {
        b.yaw = Asin(g->featureU / (kSlide * kAspect));
        b.roll = g->roll;
        // Pitch is already zeroed by taking this frame's feature height.
    }
    if (calib_pupil) {
        const int sideOf[2] = {1, 0};
        for (int s = 0; s < 2; ++s) {
            // Same sign and factor as in Estimate, so the calibration frame itself would read as
            // zero gaze.
            b.pupil[2 * s] = -g->pupilV[sideOf[s]] * 30.f;
            b.pupil[2 * s + 1] = g->pupilU[sideOf[s]] * 30.f;
        }
    }
    c->base = b;
    c->calibrated = true;
    c->hasLast = false;
    return PELMORA_OK;
}

int32_t cancelNormalizeFace(void* ctx) {
    Context* c = Find(ctx);
    if (!c) return PELMORA_E_HANDLE;
    if (!c->calibrated) return PELMORA_E_NOT_CALIBRATED;
    c->base = Baseline{};
    c->calibrated = false;
    c->hasLast = false;
    return PELMORA_OK;
}

int32_t switchMultiThread(void* ctx) {
    Context* c = Find(ctx);
    if (!c) return PELMORA_E_HANDLE;
    c->multiThread = !c->multiThread;
    return PELMORA_OK;
}

int32_t deleteExpressionEstimator(void* ctx) {
    if (!ctx) return PELMORA_E_HANDLE;
    {
        std::lock_guard lock(Lock());
        // The handle leaves the set before its memory is freed, and erase returns 0 for an unknown
        // one, so a second delete gets an error instead of freeing twice.
        if (!Live().erase(ctx)) return PELMORA_E_HANDLE;
    }
    delete static_cast<Context*>(ctx);
    return PELMORA_OK;
}

int32_t switchModelSize(void* ctx, int32_t setAssetPath, const char* path, int32_t useLargeModel) {
    Context* c = Find(ctx);
    if (!c) return PELMORA_E_HANDLE;
    // `ready` is left alone here, unlike at init, so a context that was working stays usable with
    // its former model when the switch fails.
    const int r = LoadModel(*c, setAssetPath != 0, path, useLargeModel != 0);
    if (r != PELMORA_OK) c->largeModel = useLargeModel != 0;  // the size still changes; the files were checked at init
    c->hasLast = false;
    return r;
}

int32_t setHeadSensitivity(void* ctx, int32_t is_head_sensitivity_high) {
    Context* c = Find(ctx);
    if (!c) return PELMORA_E_HANDLE;
    // Writes the same gain as the `head` argument of setSensitivity, so whichever is called last
    // wins.
    c->gain.head = is_head_sensitivity_high ? 1.5f : 1.f;
    return PELMORA_OK;
}

int32_t setSensitivity(void* ctx, float head, float browAndNose, float mouth, float blink, float gaze) {
    Context* c = Find(ctx);
    if (!c) return PELMORA_E_HANDLE;
    // NaN would pass through clamp unchanged, so non-finite values become the neutral 1 first.
    // Otherwise 7 becomes 4 and -2 becomes 0, which silences that group.
    auto gain = [](float v) { return std::isfinite(v) ? std::clamp(v, 0.f, 4.f) : 1.f; };
    c->gain.head = gain(head);
    c->gain.brow = gain(browAndNose);
    c->gain.mouth = gain(mouth);
    c->gain.blink = gain(blink);
    c->gain.gaze = gain(gaze);
    return PELMORA_OK;
}

}  // extern "C"
