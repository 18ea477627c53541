/*
 * Opens the estimator library on first use and hands out a table of its entry points that is
 * either complete or all null. Both back-end tables go through Bind, which keeps the library, the
 * table and the outcome of the attempt in one static state, so the two return the same object. The
 * path therefore has to be set before the first request; a later change counts only after Reset.
 */
#include "animation/face_capture/pelmora_tables.h"

#include "engine/core/debug.h"
#include "engine/device/native_library.h"

namespace ZEKA {

namespace {

struct Loaded {
    std::unique_ptr<engine::NativeLibrary> library;
    bool tried = false;
    PelmoraEntries entries;
};

Loaded& State() {
    static Loaded state;
    return state;
}

const PelmoraEntries& Bind() {
    Loaded& s = State();
    if (s.tried) return s.entries;
    // Set before opening, so a failed attempt is remembered too: later calls return the null table
    // without another load or log line.
    s.tried = true;
    std::string error;
    s.library = engine::NativeLibrary::Open(PelmoraLibrary::path(), &error);
    if (!s.library) {
        engine::Debug::LogError("Pelmora: " + error);
        return s.entries;
    }
    auto& e = s.entries;
    auto& lib = *s.library;
    e.createExpressionEstimator = lib.Function<PelmoraEntries::Create>("createExpressionEstimator");
    e.initExpressionEstimator = lib.Function<PelmoraEntries::Init>("initExpressionEstimator");
    e.getExpressionFromByte = lib.Function<PelmoraEntries::Expression>("getExpressionFromByte");
    e.getExpressionBboxFromByte = lib.Function<PelmoraEntries::ExpressionBox>("getExpressionBboxFromByte");
    e.normalizeFaceFromByte = lib.Function<PelmoraEntries::Normalize>("normalizeFaceFromByte");
    e.cancelNormalizeFace = lib.Function<PelmoraEntries::Plain>("cancelNormalizeFace");
    e.switchMultiThread = lib.Function<PelmoraEntries::Plain>("switchMultiThread");
    e.deleteExpressionEstimator = lib.Function<PelmoraEntries::Plain>("deleteExpressionEstimator");
    e.switchModelSize = lib.Function<PelmoraEntries::ModelSize>("switchModelSize");
    e.setHeadSensitivity = lib.Function<PelmoraEntries::HeadSensitivity>("setHeadSensitivity");
    e.setSensitivity = lib.Function<PelmoraEntries::Sensitivity>("setSensitivity");
    if (!e.bound()) {
        engine::Debug::LogError("Pelmora: " + PelmoraLibrary::path() + " lacks entry points");
        // One missing entry clears the ten that may have been found, so a caller never meets a
        // half-filled table.
        e = PelmoraEntries{};
    }
    return e;
}

}  // namespace

bool PelmoraEntries::bound() const noexcept {
    return createExpressionEstimator && initExpressionEstimator && getExpressionFromByte &&
           getExpressionBboxFromByte && normalizeFaceFromByte && cancelNormalizeFace && switchMultiThread &&
           deleteExpressionEstimator && switchModelSize && setHeadSensitivity && setSensitivity;
}

std::string& PelmoraLibrary::path() {
    static std::string p = "libPelmora.so";
    return p;
}

// References handed out earlier stay valid, since the static object is assigned in place, but they
// read null entries until the next Bind.
void PelmoraLibrary::Reset() { State() = Loaded{}; }

// One library serves both back-ends here, as on the phone.
const PelmoraEntries& Pelmora_MNN::entries() { return Bind(); }
const PelmoraEntries& Pelmora_Openvino::entries() { return Bind(); }

}  // namespace ZEKA
