#pragma once
// Binds the estimator tables to the replaying test double and reaches its
// control entries (queue estimates, read the call log).

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "animation/face_capture/pelmora_tables.h"
#include "engine/device/native_library.h"

namespace stage_test {

class ReplayLibrary {
public:
    ReplayLibrary() {
        ZEKA::PelmoraLibrary::Reset();
        ZEKA::PelmoraLibrary::path() = STAGE_PELMORA_REPLAY;
        lib_ = engine::NativeLibrary::Open(STAGE_PELMORA_REPLAY);
        EXPECT_TRUE(lib_);
        if (lib_) lib_->Function<void (*)()>("replay_reset")();
    }
    ~ReplayLibrary() { ZEKA::PelmoraLibrary::Reset(); }

    // Queues one estimate: code and the 59 raw floats (zeros when empty).
    void Push(int code, std::vector<float> raw = {}) {
        raw.resize(59, 0.f);
        lib_->Function<void (*)(int, const float*)>("replay_push")(code, raw.data());
    }
    void SetCodes(int init, int normalize) { lib_->Function<void (*)(int, int)>("replay_set_codes")(init, normalize); }
    int Contexts() { return lib_->Function<int (*)()>("replay_contexts")(); }
    std::vector<std::string> Calls() {
        std::vector<std::string> out;
        std::string all = lib_->Function<const char* (*)()>("replay_log")();
        std::size_t start = 0;
        for (std::size_t end; (end = all.find('\n', start)) != std::string::npos; start = end + 1)
            out.push_back(all.substr(start, end - start));
        return out;
    }
    // The calls whose text starts with `prefix`.
    std::vector<std::string> CallsOf(const std::string& prefix) {
        std::vector<std::string> out;
        for (auto& c : Calls())
            if (c.rfind(prefix, 0) == 0) out.push_back(c);
        return out;
    }

private:
    std::unique_ptr<engine::NativeLibrary> lib_;
};

}  // namespace stage_test
