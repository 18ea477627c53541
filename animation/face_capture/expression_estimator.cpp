/*
 * Wraps the entry points of a native face expression library, taken from one of two tables by
 * dll_env_, around a context made in the constructor and released in the destructor. Library calls
 * fetch the table and test the function pointer first, and the image calls also check that the
 * buffer covers the frame. getExpressionFromByte rearranges the library's floats for its caller,
 * while getExpressionBboxFromByte hands them out as they come. checkDllEnv stands apart and only
 * logs library files it cannot find.
 */
#include "animation/face_capture/expression_estimator.h"

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <vector>

#include "engine/core/application.h"
#include "engine/core/debug.h"
#include "engine/io/storage.h"

namespace ZEKA {

ExpressionEstimator::ExpressionEstimator() {
    const auto& e = Entries();
    // The handle is not tested: a failed creation shows as failing calls.
    if (e.createExpressionEstimator) context_ = e.createExpressionEstimator();
}

// The context has to go back to the library that made it, so dll_env_ must keep its value for the
// object's whole life.
ExpressionEstimator::~ExpressionEstimator() {
    const auto& e = Entries();
    if (e.deleteExpressionEstimator) (void)e.deleteExpressionEstimator(context_);
}

const PelmoraEntries& ExpressionEstimator::Entries() const {
    return dll_env_ == DLL_ENV::DLL_MNN ? Pelmora_MNN::entries() : Pelmora_Openvino::entries();
}

bool ExpressionEstimator::FrameFits(std::span<const std::uint8_t> data, int width, int height) noexcept {
    // The sign tests must come first: a negative width or height would turn into a huge number in
    // the casts below.
    if (data.empty() || width <= 0 || height <= 0) return false;
    // Counts whole rows at four bytes a pixel, and divides because multiplying the sizes could
    // overflow. For 640 x 480, 1228800 bytes give 480 rows and fit; one byte less gives 479 and
    // does not.
    return data.size() / 4 / static_cast<std::size_t>(width) >= static_cast<std::size_t>(height);
}

std::int32_t ExpressionEstimator::initExpressionEstimator(bool setModelPath, const std::string& path,
                                                          bool useMultiThread, bool useLargeModel) {
    const auto& e = Entries();
    if (!e.initExpressionEstimator) return kNoLibrary;
    return e.initExpressionEstimator(context_, setModelPath, path.c_str(), useMultiThread, useLargeModel);
}

// Spreads 59 raw floats over 67 slots: raw 3 to 54 go to slots 0 to 51, the signed raw 55 to 58
// are split over pairs of slots, and raw 0 to 2 go to the end.
void ExpressionEstimator::Remap(std::span<const float> raw, std::span<float> expression) {
    // Both helpers check bounds: a missing input reads as 0 and a slot past the output is skipped,
    // so a short expression array receives just the first slots.
    auto rawAt = [&](std::size_t i) { return i < raw.size() ? raw[i] : 0.f; };
    auto put = [&](std::size_t i, float v) {
        if (i < expression.size()) expression[i] = v;
    };
    for (std::size_t i = 0; i < 52; ++i) put(i, rawAt(3 + i));
    // Turns one signed value into two slots that are not negative: 0.3 at 52 gives 0.3 and 0,
    // while -0.3 gives 0 and 0.3.
    auto split = [&](std::size_t at, float v) {
        put(at, v >= 0 ? v : 0.f);
        put(at + 1, v >= 0 ? 0.f : -v);
    };
    // The sources are crossed: raw 56 comes before raw 55 here, and raw 58 before raw 57 below.
    // Putting them in input order would swap the pairs.
    split(52, rawAt(56));
    split(54, rawAt(55));
    // Slots without a source are written too, so an array reused between frames keeps no old
    // values there.
    put(56, 0);
    put(57, 0);
    split(58, rawAt(58));
    split(60, rawAt(57));
    put(62, 0);
    put(63, 0);
    put(64, rawAt(0));
    put(65, rawAt(1));
    put(66, rawAt(2));
}

std::int32_t ExpressionEstimator::getExpressionFromByte(std::span<const std::uint8_t> data, int width, int height,
                                                        int resize_len, std::span<float> expression, int color_codes,
                                                        int flip_codes, int rotate_codes, bool use_smooth,
                                                        bool use_tongue) {
    // Zeroed because Remap runs on the error paths as well: with a short frame or no library
    // entry, the caller's array is filled with zeros, not left as it was.
    std::vector<float> raw(kRawSize, 0.f);
    std::int32_t result = kNoLibrary;
    const auto& e = Entries();
    // A short frame is reported here even when the library entry is absent; the other two image
    // calls test in the opposite order.
    if (!FrameFits(data, width, height)) {
        result = kShortFrame;
    } else if (e.getExpressionFromByte) {
        // The library takes use_smooth before the codes.
        result = e.getExpressionFromByte(context_, data.data(), width, height, resize_len, raw.data(), use_smooth,
                                         color_codes, flip_codes, rotate_codes, use_tongue);
    }
    Remap(raw, expression);
    return result;
}

// Gives the raw layout without Remap, so the value at index 3 here is the one
// getExpressionFromByte puts in slot 0. The early error returns leave both arrays untouched.
std::int32_t ExpressionEstimator::getExpressionBboxFromByte(std::span<const std::uint8_t> data, int width, int height,
                                                            int resize_len, std::span<float> expression,
                                                            std::span<float> facebox, int color_codes, int flip_codes,
                                                            int rotate_codes, bool use_smooth, bool use_tongue) {
    const auto& e = Entries();
    if (!e.getExpressionBboxFromByte) return kNoLibrary;
    if (!FrameFits(data, width, height)) return kShortFrame;
    // The library writes 59 and 4 floats; shorter arrays are not handed over.
    float* out = expression.size() >= static_cast<std::size_t>(kRawSize) ? expression.data() : nullptr;
    float* box = facebox.size() >= 4 ? facebox.data() : nullptr;
    return e.getExpressionBboxFromByte(context_, data.data(), width, height, resize_len, out, box, use_smooth,
                                       color_codes, flip_codes, rotate_codes, use_tongue);
}

std::int32_t ExpressionEstimator::normalizeFaceFromByte(std::span<const std::uint8_t> data, int width, int height,
                                                        int color_codes, int flip_codes, int rotate_codes,
                                                        bool calib_headpose, bool calib_pupil) {
    const auto& e = Entries();
    if (!e.normalizeFaceFromByte) return kNoLibrary;
    if (!FrameFits(data, width, height)) return kShortFrame;
    return e.normalizeFaceFromByte(context_, data.data(), width, height, color_codes, flip_codes, rotate_codes,
                                   calib_headpose, calib_pupil);
}

void ExpressionEstimator::cancelNormalizeFace() {
    const auto& e = Entries();
    if (e.cancelNormalizeFace) (void)e.cancelNormalizeFace(context_);
}

std::int32_t ExpressionEstimator::setHeadSensitivity(bool high) {
    const auto& e = Entries();
    return e.setHeadSensitivity ? e.setHeadSensitivity(context_, high) : kNoLibrary;
}

std::int32_t ExpressionEstimator::setSensitivity(float head, float browAndNose, float mouth, float blink, float gaze) {
    const auto& e = Entries();
    return e.setSensitivity ? e.setSensitivity(context_, head, browAndNose, mouth, blink, gaze) : kNoLibrary;
}

std::int32_t ExpressionEstimator::switchMultiThread() {
    const auto& e = Entries();
    return e.switchMultiThread ? e.switchMultiThread(context_) : kNoLibrary;
}

std::int32_t ExpressionEstimator::switchModelSize(bool setModelPath, const std::string& path, bool useLargeModel) {
    const auto& e = Entries();
    return e.switchModelSize ? e.switchModelSize(context_, setModelPath, path.c_str(), useLargeModel) : kNoLibrary;
}

// Looks for each name listed in the file with a fresh walk of the whole data folder, so the cost
// grows with names times files. It ends without a result line when the list cannot be read or
// nothing is missing.
void ExpressionEstimator::checkDllEnv() const {
    engine::Debug::Log("=========================");
    engine::Debug::Log("checking develop environment...");
    engine::Debug::Log("");
    const auto list = engine::File::ReadAllText(engine::Application::streamingAssetsPath() + "/check_dll_list.txt");
    if (!list) return;
    namespace fs = std::filesystem;
    std::vector<std::string> missing;
    std::istringstream lines(*list);
    std::string pattern;
    while (std::getline(lines, pattern)) {
        // getline splits at the line feed and leaves the carriage return of a CRLF file, which
        // would keep the name from matching.
        if (!pattern.empty() && pattern.back() == '\r') pattern.pop_back();
        if (pattern.empty()) continue;
        bool found = false;
        // A failure to open or advance the walk lands in ec and ends the search for this name,
        // which then counts as missing.
        std::error_code ec;
        // Patterns are file names; the search root is the application data folder.
        for (fs::recursive_directory_iterator it(engine::Application::dataPath(), ec), end; !ec && it != end;
             it.increment(ec))
            if (it->path().filename().string() == pattern) {
                found = true;
                break;
            }
        if (!found) missing.push_back(pattern);
    }
    if (missing.empty()) return;
    engine::Debug::Log("missing dll files:");
    for (const auto& m : missing) engine::Debug::Log(m);
}

}  // namespace ZEKA
