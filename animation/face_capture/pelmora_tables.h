#pragma once
// The entry tables of the native face estimator: the eleven C entry points of
// libPelmora.so, bound through dlopen once per process. Two tables name the
// same library for its two back-ends; only ExpressionEstimator calls them.
//
// A library that cannot be loaded, or lacks an entry, leaves that table
// unbound (logged once); calls through it then fail with the wrapper's
// "no library" code instead of crashing. Main thread only.

#include <cstdint>
#include <memory>
#include <string>

namespace engine {
class NativeLibrary;
}

namespace ZEKA {

struct PelmoraEntries {
    using Create = void* (*)();
    using Init = std::int32_t (*)(void*, std::int32_t, const char*, std::int32_t, std::int32_t);
    using Expression = std::int32_t (*)(void*, const std::uint8_t*, std::int32_t, std::int32_t, std::int32_t, float*,
                                        std::int32_t, std::int32_t, std::int32_t, std::int32_t, std::int32_t);
    using ExpressionBox = std::int32_t (*)(void*, const std::uint8_t*, std::int32_t, std::int32_t, std::int32_t,
                                           float*, float*, std::int32_t, std::int32_t, std::int32_t, std::int32_t,
                                           std::int32_t);
    using Normalize = std::int32_t (*)(void*, const std::uint8_t*, std::int32_t, std::int32_t, std::int32_t,
                                       std::int32_t, std::int32_t, std::int32_t, std::int32_t);
    using Plain = std::int32_t (*)(void*);
    using ModelSize = std::int32_t (*)(void*, std::int32_t, const char*, std::int32_t);
    using HeadSensitivity = std::int32_t (*)(void*, std::int32_t);
    using Sensitivity = std::int32_t (*)(void*, float, float, float, float, float);

    Create createExpressionEstimator = nullptr;
    Init initExpressionEstimator = nullptr;
    Expression getExpressionFromByte = nullptr;
    ExpressionBox getExpressionBboxFromByte = nullptr;
    Normalize normalizeFaceFromByte = nullptr;
    Plain cancelNormalizeFace = nullptr;
    Plain switchMultiThread = nullptr;
    Plain deleteExpressionEstimator = nullptr;
    ModelSize switchModelSize = nullptr;
    HeadSensitivity setHeadSensitivity = nullptr;
    Sensitivity setSensitivity = nullptr;

    // Every entry was found.
    bool bound() const noexcept;
};

// Where both tables load the library from; set before the first call (the
// host knows where it ships the library). Default: "libPelmora.so", found the
// system's way.
struct PelmoraLibrary {
    static std::string& path();
    // Drops both tables and the loaded library, so the next use binds again
    // (tests switching between the estimator and a test double).
    static void Reset();
};

struct Pelmora_MNN {
    static const PelmoraEntries& entries();
};
struct Pelmora_Openvino {
    static const PelmoraEntries& entries();
};

}  // namespace ZEKA
