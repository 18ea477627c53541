#pragma once
// ExpressionEstimator: the one object through which face capture uses the
// native estimator. It owns one native context (created with it, deleted with
// it) and turns the library's 59-float estimate into the 67-float expression
// vector the capture drivers read:
//
//   0..51   the 52 expression weights, 0..100, in the head's blendshape order
//   52, 53  left pupil horizontal split into (v, 0) for v >= 0, (0, -v) below
//   54, 55  left pupil vertical, split the same way
//   56, 57  always 0
//   58..61  right pupil horizontal, then vertical, split the same way
//   62, 63  always 0
//   64..66  pitch, yaw, roll in degrees
//
// Results are the library's codes (0 = success), returned and never logged
// here; the wrapper adds its own two: a frame shorter than width*height*4
// bytes is refused before the library sees it, and an unloadable library
// fails every call. Main thread only.

#include <cstdint>
#include <span>
#include <string>

#include "animation/face_capture/pelmora_tables.h"

namespace ZEKA {

// The orientation codes passed with every frame (flip, rotate).
struct OrientationCodes {
    int flip = 0;
    int rotate = 3;
    bool operator==(const OrientationCodes&) const = default;
};

class ExpressionEstimator {
public:
    enum class DLL_ENV { DLL_NONE = 0, DLL_OPENVINO = 1, DLL_MNN = 2 };

    static constexpr int kVectorSize = 67;
    static constexpr int kRawSize = 59;
    static constexpr std::int32_t kNoLibrary = 0x301;
    static constexpr std::int32_t kShortFrame = 0x302;

    ExpressionEstimator();
    ~ExpressionEstimator();
    ExpressionEstimator(const ExpressionEstimator&) = delete;
    ExpressionEstimator& operator=(const ExpressionEstimator&) = delete;

    DLL_ENV dll_env() const noexcept { return dll_env_; }
    void* context() const noexcept { return context_; }

    std::int32_t initExpressionEstimator(bool setModelPath, const std::string& path, bool useMultiThread,
                                         bool useLargeModel);
    // `data`: RGBA8 rows, bottom first, at least width*height*4 bytes.
    // `expression`: at least kVectorSize floats; every position is rewritten,
    // also when the estimate fails (then from a zero estimate).
    std::int32_t getExpressionFromByte(std::span<const std::uint8_t> data, int width, int height, int resize_len,
                                       std::span<float> expression, int color_codes, int flip_codes, int rotate_codes,
                                       bool use_smooth, bool use_tongue);
    // Hands the caller's arrays straight to the library, without remap; an
    // empty span passes null.
    std::int32_t getExpressionBboxFromByte(std::span<const std::uint8_t> data, int width, int height, int resize_len,
                                           std::span<float> expression, std::span<float> facebox, int color_codes,
                                           int flip_codes, int rotate_codes, bool use_smooth, bool use_tongue);
    std::int32_t normalizeFaceFromByte(std::span<const std::uint8_t> data, int width, int height, int color_codes,
                                       int flip_codes, int rotate_codes, bool calib_headpose, bool calib_pupil);
    void cancelNormalizeFace();
    std::int32_t setHeadSensitivity(bool is_head_sensitivity_high);
    std::int32_t setSensitivity(float head_sensitivity, float brown_and_nose_sensitivity, float mouth_sensitivity,
                                float blink_sensitivity, float gaze_sensitivity);
    std::int32_t switchMultiThread();
    std::int32_t switchModelSize(bool setModelPath, const std::string& path, bool useLargeModel);

    // Logs the patterns of "check_dll_list.txt" (packaged folder) that match
    // no file below the application data folder. A development aid.
    void checkDllEnv() const;

    // The vector written from a raw estimate (exposed for the drivers' tests).
    static void Remap(std::span<const float> raw, std::span<float> expression);

private:
    const PelmoraEntries& Entries() const;
    static bool FrameFits(std::span<const std::uint8_t> data, int width, int height) noexcept;

    DLL_ENV dll_env_ = DLL_ENV::DLL_MNN;
    void* context_ = nullptr;
};

}  // namespace ZEKA
