// Seeds in fuzz/corpus/compact_clip/. Feeds arbitrary bytes to both compact clip decoders, and through the
// Base64 decoder to the body decoder as the body-clip files arrive. A decoded
// clip is sampled at a few times so its curves are walked too.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "animation/sdk/zk_animation_clip_loader.h"
#include "engine/core/base64.h"
#include "engine/core/debug.h"

// Refusals are logged; the log would only slow the search down.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    engine::Debug::setLogEnabled(false);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using ZK::Animation::ZKAnimationClipLoader;
    const std::span<const std::uint8_t> bytes(data, size);
    if (auto body = ZKAnimationClipLoader::UnCompressBodyData(bytes)) {
        const float d = body->Duration();
        body->ForEach([&](const std::string&, const auto& entries) {
            for (const auto& e : entries)
                for (const auto& c : e.curves) (void)c.Evaluate(d * 0.5f);
        });
    }
    if (auto face = ZKAnimationClipLoader::UnCompressFaceData(bytes)) {
        face->ForeEach([&](int, const auto& c) { (void)c.Evaluate(face->Duration()); });
    }
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    if (auto decoded = engine::Base64::Decode(text)) (void)ZKAnimationClipLoader::UnCompressBodyData(*decoded);
    return 0;
}
