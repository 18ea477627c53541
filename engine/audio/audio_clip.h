#pragma once
// AudioClip: PCM sound as float samples in -1..1, interleaved by channel,
// at a sample rate in Hz. An asset shared through std::shared_ptr (bundles
// and sources hold the same clip); main thread only.
//
// In a bundle an "AudioClip" payload is JSON: {"channels": N, "frequency":
// Hz, "samples": Base64 of little-endian float32, interleaved}. Sound files
// (WAV, AAC) decode through engine/media's AudioDecoder.

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "engine/core/object.h"

namespace engine {

class AudioClip final : public Object, public std::enable_shared_from_this<AudioClip> {
public:
    static constexpr const char* kTypeName = "AudioClip";

    // `lengthSamples` frames of silence; null for a non-positive length,
    // channel count or rate.
    static std::shared_ptr<AudioClip> Create(std::string name, int lengthSamples, int channels, int frequency);

    int channels() const noexcept { return channels_; }
    int frequency() const noexcept { return frequency_; }
    int samples() const noexcept { return channels_ ? static_cast<int>(data_.size()) / channels_ : 0; }  // frames
    float length() const noexcept { return frequency_ ? static_cast<float>(samples()) / frequency_ : 0.f; }  // seconds

    // Interleaved samples from frame `offsetSamples`; what runs past the end is
    // not written and false is returned.
    bool SetData(std::span<const float> data, int offsetSamples);
    bool GetData(std::span<float> data, int offsetSamples) const;
    const std::vector<float>& data() const noexcept { return data_; }

    // Registers the "AudioClip" bundle type.
    static void RegisterAssetType();

private:
    AudioClip() = default;
    int channels_ = 0;
    int frequency_ = 0;
    std::vector<float> data_;
};

}  // namespace engine
