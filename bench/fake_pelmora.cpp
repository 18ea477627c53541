// A stand-in estimator with the library's entry points for the tracker
// benchmark: every call succeeds at once and the estimate is a fixed head
// turn with a few weights, so what is timed is the tracker's own work.

#include <cstdint>
#include <cstring>

#define API extern "C" __attribute__((visibility("default")))

namespace {
int token;
}

API void* createExpressionEstimator() { return &token; }
API int32_t initExpressionEstimator(void*, int32_t, const char*, int32_t, int32_t) { return 0; }
API int32_t getExpressionFromByte(void*, const uint8_t* data, int32_t, int32_t, int32_t, float* out, int32_t, int32_t,
                                  int32_t, int32_t, int32_t) {
    float raw[59] = {};
    raw[0] = 4, raw[1] = -7, raw[2] = 2;
    for (int i = 3; i < 55; ++i) raw[i] = static_cast<float>(i);
    raw[55] = 3, raw[56] = -5, raw[57] = -2, raw[58] = 6;
    // Touch the frame as a real estimator would read it.
    if (data) raw[3] += data[0] * 0.f;
    std::memcpy(out, raw, sizeof raw);
    return 0;
}
API int32_t getExpressionBboxFromByte(void*, const uint8_t*, int32_t, int32_t, int32_t, float*, float*, int32_t,
                                      int32_t, int32_t, int32_t, int32_t) {
    return 0;
}
API int32_t normalizeFaceFromByte(void*, const uint8_t*, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t,
                                  int32_t) {
    return 0;
}
API int32_t cancelNormalizeFace(void*) { return 0; }
API int32_t switchMultiThread(void*) { return 0; }
API int32_t deleteExpressionEstimator(void*) { return 0; }
API int32_t switchModelSize(void*, int32_t, const char*, int32_t) { return 0; }
API int32_t setHeadSensitivity(void*, int32_t) { return 0; }
API int32_t setSensitivity(void*, float, float, float, float, float) { return 0; }
