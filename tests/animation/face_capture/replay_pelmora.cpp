// A test double with the estimator's entry points: it replays estimates the
// test queues and writes every call into a log the test reads back, so the
// wrapper's and the capture's argument order, codes and remap can be checked
// without a face in the frame.

#include <cstdint>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

// C linkage keeps the plain names that lookup by string needs, and default visibility exports them
// even from a build that hides its symbols.
#define API extern "C" __attribute__((visibility("default")))

namespace {

// A default one is a success with 59 zeros.
struct Estimate {
    int32_t code = 0;
    std::vector<float> raw = std::vector<float>(59, 0.f);
};

// One state serves every context. `last` is what an estimate returns once the queue is empty, so
// without any push an estimate succeeds and writes zeros.
struct State {
    std::deque<Estimate> queued;
    Estimate last;
    std::string log;
    int32_t initCode = 0;
    int32_t normalizeCode = 0;
    int contexts = 0;
};

State& S() {
    static State s;
    return s;
}

void Note(const std::string& line) { S().log += line + "\n"; }

std::string Frame(const uint8_t* data, int32_t w, int32_t h) {
    std::string s = std::to_string(w) + "x" + std::to_string(h);
    // Null is logged before data[0] would be read.
    if (!data) return s + " null";
    return s + " first=" + std::to_string(data[0]);
}

}  // namespace

// --- control, for the tests
API void replay_push(int32_t code, const float* raw) {
    Estimate e;
    e.code = code;
    // Copies 59 floats, so the caller's buffer may go right after the call. A null pointer keeps
    // the zeros.
    if (raw) e.raw.assign(raw, raw + 59);
    S().queued.push_back(e);
}
// The pointer reaches into the log string and holds only until the next logged call or reset, so
// callers copy the text at once.
API const char* replay_log() { return S().log.c_str(); }
// Clears the queue, the last estimate, the log, both codes and the context count together.
API void replay_reset() { S() = State{}; }
API void replay_set_codes(int32_t init, int32_t normalize) {
    S().initCode = init;
    S().normalizeCode = normalize;
}
API int32_t replay_contexts() { return S().contexts; }

// --- the estimator's entry points
API void* createExpressionEstimator() {
    ++S().contexts;
    Note("create");
    // Gives a non-null handle without allocating. Every context gets the same address, so the
    // handle cannot tell two contexts apart.
    static int token;
    return &token;
}
API int32_t initExpressionEstimator(void*, int32_t setPath, const char* path, int32_t mt, int32_t large) {
    Note("init " + std::to_string(setPath) + " " + (path ? path : "null") + " " + std::to_string(mt) + " " +
         std::to_string(large));
    // The context is counted and logged even when a test has set a failing code here.
    return S().initCode;
}
API int32_t getExpressionFromByte(void*, const uint8_t* data, int32_t w, int32_t h, int32_t len, float* out,
                                  int32_t smooth, int32_t color, int32_t flip, int32_t rotate, int32_t tongue) {
    Note("estimate " + Frame(data, w, h) + " len=" + std::to_string(len) + " smooth=" + std::to_string(smooth) +
         " color=" + std::to_string(color) + " flip=" + std::to_string(flip) + " rotate=" + std::to_string(rotate) +
         " tongue=" + std::to_string(tongue));
    // Each call takes one queued estimate. With A and B queued, the first call gives A, the second
    // B, and the third B again.
    if (!S().queued.empty()) {
        S().last = S().queued.front();
        S().queued.pop_front();
    }
    // A failed estimate writes nothing, as the estimator's do.
    if (S().last.code == 0 && out) std::memcpy(out, S().last.raw.data(), 59 * sizeof(float));
    return S().last.code;
}
API int32_t getExpressionBboxFromByte(void*, const uint8_t* data, int32_t w, int32_t h, int32_t len, float* out,
                                      float* box, int32_t smooth, int32_t color, int32_t flip, int32_t rotate,
                                      int32_t tongue) {
    Note("box " + Frame(data, w, h) + " len=" + std::to_string(len) + " out=" + (out ? "set" : "null") +
         " box=" + (box ? "set" : "null") + " smooth=" + std::to_string(smooth) + " color=" + std::to_string(color) +
         " flip=" + std::to_string(flip) + " rotate=" + std::to_string(rotate) + " tongue=" + std::to_string(tongue));
    // Only logs: neither buffer is written and the queue keeps its estimates.
    return 0;
}
API int32_t normalizeFaceFromByte(void*, const uint8_t* data, int32_t w, int32_t h, int32_t color, int32_t flip,
                                  int32_t rotate, int32_t pose, int32_t pupil) {
    Note("normalize " + Frame(data, w, h) + " color=" + std::to_string(color) + " flip=" + std::to_string(flip) +
         " rotate=" + std::to_string(rotate) + " pose=" + std::to_string(pose) + " pupil=" + std::to_string(pupil));
    return S().normalizeCode;
}
API int32_t cancelNormalizeFace(void*) {
    Note("cancel");
    return 0;
}
API int32_t switchMultiThread(void*) {
    Note("multithread");
    return 0;
}
API int32_t deleteExpressionEstimator(void*) {
    // The count is creations minus deletions since the last reset, so 0 means that every context
    // was given back.
    --S().contexts;
    Note("delete");
    return 0;
}
API int32_t switchModelSize(void*, int32_t setPath, const char* path, int32_t large) {
    Note("modelsize " + std::to_string(setPath) + " " + (path ? path : "null") + " " + std::to_string(large));
    return 0;
}
API int32_t setHeadSensitivity(void*, int32_t high) {
    Note("head " + std::to_string(high));
    return 0;
}
API int32_t setSensitivity(void*, float, float, float, float, float) {
    // The five values are not logged, only that the call was made.
    Note("sensitivity");
    return 0;
}
