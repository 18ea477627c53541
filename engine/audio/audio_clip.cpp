/*
 * Holds a clip's samples in one interleaved array and builds clips from bundle payloads. Offsets
 * and lengths count frames while the spans count single floats, so the methods multiply by the
 * channel count at the border. The loader checks the JSON, decodes the Base64 text, creates a
 * silent clip of the right size and then fills it.
 */
#include "engine/audio/audio_clip.h"

#include <bit>
#include <cstring>

#include <nlohmann/json.hpp>

#include "engine/assets/asset_loaders.h"
#include "engine/core/base64.h"

namespace engine {

std::shared_ptr<AudioClip> AudioClip::Create(std::string name, int lengthSamples, int channels, int frequency) {
    if (lengthSamples <= 0 || channels <= 0 || frequency <= 0) return nullptr;
    std::shared_ptr<AudioClip> clip(new AudioClip());
    clip->setName(std::move(name));
    clip->channels_ = channels;
    clip->frequency_ = frequency;
    // Both factors are widened before multiplying, so a long clip with many channels does not
    // overflow int.
    clip->data_.assign(static_cast<std::size_t>(lengthSamples) * static_cast<std::size_t>(channels), 0.f);
    return clip;
}

bool AudioClip::SetData(std::span<const float> data, int offsetSamples) {
    if (offsetSamples < 0) return false;
    const std::size_t start = static_cast<std::size_t>(offsetSamples) * static_cast<std::size_t>(channels_);
    // At or past the end there is no room, so the call succeeds only for an empty span.
    if (start >= data_.size()) return data.empty();
    // With 10 stereo frames (20 floats) and offset 8, start is 16; of 6 floats given, 4 are copied
    // and the result is false.
    const std::size_t n = std::min(data.size(), data_.size() - start);
    std::copy_n(data.begin(), n, data_.begin() + static_cast<std::ptrdiff_t>(start));
    return n == data.size();
}

bool AudioClip::GetData(std::span<float> data, int offsetSamples) const {
    if (offsetSamples < 0) return false;
    const std::size_t start = static_cast<std::size_t>(offsetSamples) * static_cast<std::size_t>(channels_);
    if (start >= data_.size()) return data.empty();
    const std::size_t n = std::min(data.size(), data_.size() - start);
    std::copy_n(data_.begin() + static_cast<std::ptrdiff_t>(start), n, data.begin());
    return n == data.size();
}

void AudioClip::RegisterAssetType() {
    AssetLoaders::Register(kTypeName, [](const AssetPayload& p, std::string* error) -> std::shared_ptr<Object> {
        auto fail = [&](const std::string& why) -> std::shared_ptr<Object> {
            if (error) *error = "audio clip " + p.name + ": " + why;
            return nullptr;
        };
        // With exceptions off, bad JSON yields a discarded value, which fails the is_object test
        // below.
        const auto j = nlohmann::json::parse(p.bytes.begin(), p.bytes.end(), nullptr, false);
        if (!j.is_object() || !j.contains("channels") || !j["channels"].is_number_integer() ||
            !j.contains("frequency") || !j["frequency"].is_number_integer() || !j.contains("samples") ||
            !j["samples"].is_string())
            return fail("needs integer \"channels\" and \"frequency\" and Base64 \"samples\"");
        std::string why;
        auto bytes = Base64::Decode(j["samples"].get<std::string>(), &why);
        if (!bytes) return fail("samples: " + why);
        const int channels = j["channels"].get<int>();
        // The channel count is tested first, since zero would make the modulo divide by zero. A
        // stereo frame takes 8 bytes, so 20 bytes are refused.
        if (channels <= 0 || bytes->size() % (4 * static_cast<std::size_t>(channels)) != 0)
            return fail("the samples are not whole frames of float32");
        const int frames = static_cast<int>(bytes->size() / (4 * static_cast<std::size_t>(channels)));
        auto clip = Create(p.name, frames, channels, j["frequency"].get<int>());
        // Empty sample data passes the modulo test with 0 frames and is turned down here by
        // Create, as is a rate of zero or less.
        if (!clip) return fail("needs at least one frame, one channel and a positive rate");
        std::vector<float> samples(bytes->size() / 4);
        for (std::size_t i = 0; i < samples.size(); ++i) {
            std::uint32_t u = 0;
            // Assembling by shifts makes the result independent of the host's byte order: 00 00 80
            // 3F becomes 0x3F800000, which is 1.0.
            for (int b = 0; b < 4; ++b) u |= static_cast<std::uint32_t>((*bytes)[i * 4 + b]) << (8 * b);
            samples[i] = std::bit_cast<float>(u);
        }
        clip->SetData(samples, 0);
        return clip;
    });
}

}  // namespace engine
