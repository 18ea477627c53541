#pragma once
// ZKAnimationClipLoader: decodes the compact body and face clip blobs.
//
// Body blob (little-endian): int32 reserved, int32 reserved, int32 bone
// record count, int32 frame count, int32 frames per second (0 means 30);
// then per record: uint8 name length (1..255), the UTF-8 name, uint8 kind
// (0: position + rotation, 1: rotation, 2: position, other: no channels),
// then per channel a uint8 constant flag and one value (flag set) or one per
// frame: float32 for positions, int16 / 10000 for quaternion components.
// Face blob: int32 reserved x2, int32 curve count, int32 frame count (at 30
// fps); per curve an int16 key count and per key an int16 frame and a uint16
// weight (kept as it is).
//
// Every read is bounds-checked before it is made: a count claiming more
// values than the bytes left can hold is refused before anything is
// allocated for it. A malformed blob gives no clip, is logged, and, when the
// caller asks, fills a ZKClipError (what, at which byte) so it can be told
// apart from missing input (which gives no clip and no error). Non-finite
// position values count as malformed. Face keys are kept in time order; a
// second key at a frame already keyed is dropped with a warning.
// Pure functions of their input; any thread (logging is thread-safe).

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "animation/sdk/zk_animation_clip.h"

namespace ZK::Animation {

struct ZKClipError {
    std::string what;
    std::size_t offset = 0;  // byte of the blob where the fault was found
};

class ZKAnimationClipLoader {
public:
    ZKAnimationClipLoader() = delete;

    // Null `bytes` (no input): no clip, no error.
    static std::shared_ptr<ZKBodyAnimationClip> LoadZKBodyCompressClip(const std::vector<std::uint8_t>* bytes,
                                                                       ZKClipError* error = nullptr);
    static std::shared_ptr<ZKFaceAnimationClip> LoadZKFaceCompressClip(const std::vector<std::uint8_t>* bytes,
                                                                       ZKClipError* error = nullptr);

    static std::shared_ptr<ZKBodyAnimationClip> UnCompressBodyData(std::span<const std::uint8_t> bytes,
                                                                   ZKClipError* error = nullptr);
    static std::shared_ptr<ZKFaceAnimationClip> UnCompressFaceData(std::span<const std::uint8_t> bytes,
                                                                   ZKClipError* error = nullptr);

    // Channel flags: 0 a float32 channel, 1 an int16 channel. Reads one
    // channel per flag from `position`, which ends after the last one read.
    // Key j sits at j / framesPerSecond seconds.
    static std::optional<std::vector<engine::AnimationCurve>> GetJointCurves(std::span<const std::uint8_t> bytes,
                                                                             float framesPerSecond, int frameCount,
                                                                             std::span<const int> channelFlags,
                                                                             std::size_t& position,
                                                                             ZKClipError* error = nullptr);

    // Bytes [start, end), with `end` held to the source's size; nothing when
    // start is negative, the source missing or end <= start.
    static std::optional<std::vector<std::uint8_t>> GetBytes(int start, int end,
                                                             const std::vector<std::uint8_t>* bytes);
};

}  // namespace ZK::Animation
