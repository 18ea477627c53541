/*
 * Decodes compact body and face clips from little-endian bytes into curves. Both paths read a
 * header, set the duration from the frame count, then move one read position through the records,
 * checking the bytes left before each read. Body records pass their channels to GetJointCurves,
 * which advances the same position; face curves are decoded in place, sorted by frame. Once
 * decoding has begun, malformed data fills the error with a reason and byte offset, logs it and
 * gives null, so no partly read clip reaches the caller.
 */
#include "animation/sdk/zk_animation_clip_loader.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

#include <fmt/format.h>

#include "engine/core/debug.h"

namespace ZK::Animation {

namespace {

// The last body header field read starts at 16 and the last face one at 12, each 4 bytes long,
// which gives 20 and 16. Records and curves start right after.
constexpr std::size_t kBodyHeader = 20;
constexpr std::size_t kFaceHeader = 16;
// Divisor for 16-bit channel values: 7071 becomes 0.7071, and the range is -3.2768 to 3.2767.
constexpr float kRotationUnit = 10000.f;
constexpr float kFaceFramesPerSecond = 30.f;

// Little-endian reads at a position already checked against the size.
std::int32_t Int32At(std::span<const std::uint8_t> b, std::size_t p) {
    // Each byte is widened to unsigned before its shift, so a top byte of 0x80 or more is not
    // shifted into the sign bit of an int.
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(b[p]) | static_cast<std::uint32_t>(b[p + 1]) << 8 |
                                     static_cast<std::uint32_t>(b[p + 2]) << 16 |
                                     static_cast<std::uint32_t>(b[p + 3]) << 24);
}
std::uint16_t UInt16At(std::span<const std::uint8_t> b, std::size_t p) {
    return static_cast<std::uint16_t>(b[p] | b[p + 1] << 8);
}
std::int16_t Int16At(std::span<const std::uint8_t> b, std::size_t p) {
    return static_cast<std::int16_t>(UInt16At(b, p));
}
float FloatAt(std::span<const std::uint8_t> b, std::size_t p) {
    return std::bit_cast<float>(static_cast<std::uint32_t>(Int32At(b, p)));
}

// Fills the caller's error and returns false.
bool Fault(ZKClipError* error, std::size_t offset, std::string what) {
    if (error) *error = {std::move(what), offset};
    return false;
}

void LogRefusal(const char* kind, const ZKClipError& e) {
    engine::Debug::LogError(fmt::format("{} clip refused: {} at byte {}", kind, e.what, e.offset));
}

}  // namespace

std::shared_ptr<ZKBodyAnimationClip> ZKAnimationClipLoader::LoadZKBodyCompressClip(
    const std::vector<std::uint8_t>* bytes, ZKClipError* error) {
    // A null pointer gives null with no log line and leaves the error untouched, unlike a refused
    // blob.
    if (!bytes) return nullptr;
    return UnCompressBodyData(*bytes, error);
}

std::shared_ptr<ZKFaceAnimationClip> ZKAnimationClipLoader::LoadZKFaceCompressClip(
    const std::vector<std::uint8_t>* bytes, ZKClipError* error) {
    if (!bytes) return nullptr;
    return UnCompressFaceData(*bytes, error);
}

// Each channel is one flag byte followed by its values: 2 bytes each where channelFlags holds 1,
// otherwise 4-byte floats. On success p ends just past the last channel, which is where the next
// record begins.
std::optional<std::vector<engine::AnimationCurve>> ZKAnimationClipLoader::GetJointCurves(
    std::span<const std::uint8_t> bytes, float framesPerSecond, int frameCount, std::span<const int> channelFlags,
    std::size_t& p, ZKClipError* error) {
    std::vector<engine::AnimationCurve> curves;
    curves.reserve(channelFlags.size());
    for (std::size_t c = 0; c < channelFlags.size(); ++c) {
        const bool isInt16 = channelFlags[c] == 1;
        const std::size_t width = isInt16 ? 2 : 4;
        if (p >= bytes.size()) {
            Fault(error, p, fmt::format("channel {} has no constant flag (the data ends)", c));
            return std::nullopt;
        }
        const bool constant = bytes[p] != 0;
        ++p;
        // A constant channel does not use the frame count, so a negative one is refused here and
        // not in the header. With 0 frames a changing channel gives a curve without keys.
        if (!constant && frameCount < 0) {
            Fault(error, p - 1, fmt::format("channel {} changes over a negative frame count {}", c, frameCount));
            return std::nullopt;
        }
        const std::uint64_t count = constant ? 1 : static_cast<std::uint64_t>(frameCount);
        // Checked in 64 bits before anything is allocated for the keys.
        const std::uint64_t need = count * width;
        // The flag byte was inside the data, so p is at most the size and the subtraction cannot
        // wrap. Ten frames of floats need 40 bytes.
        if (need > bytes.size() - p) {
            Fault(error, p,
                  fmt::format("channel {} claims {} values ({} bytes), only {} bytes are left", c, count, need,
                              bytes.size() - p));
            return std::nullopt;
        }
        std::vector<engine::Keyframe> keys;
        keys.reserve(static_cast<std::size_t>(count));
        for (std::uint64_t j = 0; j < count; ++j) {
            float value;
            if (isInt16) {
                value = static_cast<float>(Int16At(bytes, p)) / kRotationUnit;
            } else {
                value = FloatAt(bytes, p);
                if (!std::isfinite(value)) {
                    Fault(error, p, fmt::format("channel {} value {} is not a finite number", c, j));
                    return std::nullopt;
                }
            }
            p += width;
            // At 30 frames per second, frame 15 gets time 0.5; a constant channel has its single
            // key at time 0.
            keys.emplace_back(static_cast<float>(j) / framesPerSecond, value);
        }
        // A negative rate gives descending times; hand the curve ascending ones.
        if (framesPerSecond < 0) std::reverse(keys.begin(), keys.end());
        curves.emplace_back(std::move(keys));
    }
    return curves;
}

std::shared_ptr<ZKBodyAnimationClip> ZKAnimationClipLoader::UnCompressBodyData(std::span<const std::uint8_t> bytes,
                                                                               ZKClipError* error) {
    // Stands in when the caller passes no error, so the refusal log still has a reason and an
    // offset.
    ZKClipError local;
    ZKClipError& e = error ? *error : local;
    auto refuse = [&]() -> std::shared_ptr<ZKBodyAnimationClip> {
        LogRefusal("body", e);
        return nullptr;
    };
    if (bytes.size() < kBodyHeader) {
        Fault(&e, bytes.size(), fmt::format("the header needs {} bytes, the blob has {}", kBodyHeader, bytes.size()));
        return refuse();
    }
    const std::int32_t recordCount = Int32At(bytes, 8);
    const std::int32_t frameCount = Int32At(bytes, 12);
    const std::int32_t rate = Int32At(bytes, 16);
    // A rate of 0 would divide by zero in the duration and the key times.
    const float fps = rate == 0 ? 30.f : static_cast<float>(rate);

    auto clip = std::make_shared<ZKBodyAnimationClip>();
    // 60 frames at 30 per second give 2 s, while the last key of a changing channel sits one frame
    // earlier, at 59/30.
    clip->setDuration(static_cast<float>(frameCount) / fps);
    // No records is not a refusal: the clip has no bones but keeps its duration.
    if (recordCount < 1) return clip;

    static constexpr int kBoth[] = {0, 0, 0, 1, 1, 1, 1};
    static constexpr int kRotation[] = {1, 1, 1, 1};
    static constexpr int kPosition[] = {0, 0, 0};
    std::size_t p = kBodyHeader;
    for (std::int32_t r = 0; r < recordCount; ++r) {
        if (p >= bytes.size()) {
            Fault(&e, p, fmt::format("record {} of {} starts past the end", r, recordCount));
            return refuse();
        }
        const std::size_t n = bytes[p];
        if (n == 0) {
            Fault(&e, p, fmt::format("record {} has a bone name of length 0", r));
            return refuse();
        }
        // The 2 covers the length byte and the kind byte, so a 5-byte name needs 7 bytes.
        if (n + 2 > bytes.size() - p) {
            Fault(&e, p, fmt::format("record {} name of {} bytes and its kind run past the end", r, n));
            return refuse();
        }
        std::string name(reinterpret_cast<const char*>(bytes.data() + p + 1), n);
        const std::uint8_t kind = bytes[p + 1 + n];
        p += 2 + n;
        // A record of a kind outside 0 to 2 adds nothing, and the next record is read from the
        // byte after its kind.
        std::span<const int> flags;
        if (kind == 0) flags = kBoth;
        else if (kind == 1) flags = kRotation;
        else if (kind == 2) flags = kPosition;
        else continue;
        auto curves = GetJointCurves(bytes, fps, frameCount, flags, p, &e);
        if (!curves) {
            e.what = fmt::format("record {} (\"{}\"): {}", r, name, e.what);
            return refuse();
        }
        using AnimType = ZKBodyAnimationClip::AnimType;
        if (kind == 0) {
            // The four rotation curves have to be moved out before the resize cuts the list down
            // to the three position curves.
            std::vector<engine::AnimationCurve> rotation(std::make_move_iterator(curves->begin() + 3),
                                                         std::make_move_iterator(curves->end()));
            curves->resize(3);
            clip->Add(name, {AnimType::Position, std::move(*curves)});
            clip->Add(name, {AnimType::Rotation, std::move(rotation)});
        } else {
            clip->Add(name, {kind == 1 ? AnimType::Rotation : AnimType::Position, std::move(*curves)});
        }
    }
    return clip;
}

std::shared_ptr<ZKFaceAnimationClip> ZKAnimationClipLoader::UnCompressFaceData(std::span<const std::uint8_t> bytes,
                                                                               ZKClipError* error) {
    ZKClipError local;
    ZKClipError& e = error ? *error : local;
    if (bytes.size() < kFaceHeader) {
        Fault(&e, bytes.size(), fmt::format("the header needs {} bytes, the blob has {}", kFaceHeader, bytes.size()));
        LogRefusal("face", e);
        return nullptr;
    }
    const std::int32_t curveCount = Int32At(bytes, 8);
    const std::int32_t frameCount = Int32At(bytes, 12);
    auto clip = std::make_shared<ZKFaceAnimationClip>();
    clip->setDuration(static_cast<float>(frameCount) / kFaceFramesPerSecond);
    if (curveCount < 1) return clip;

    std::size_t p = kFaceHeader;
    for (std::int32_t c = 0; c < curveCount; ++c) {
        // The checks in this loop keep p at or below the size, so the subtraction cannot wrap.
        if (2 > bytes.size() - p) {
            Fault(&e, p, fmt::format("curve {} of {} has no key count (the data ends)", c, curveCount));
            LogRefusal("face", e);
            return nullptr;
        }
        const std::int16_t k = Int16At(bytes, p);
        if (k < 0) {
            Fault(&e, p, fmt::format("curve {} has a negative key count {}", c, k));
            LogRefusal("face", e);
            return nullptr;
        }
        p += 2;
        // k is not negative here, so the cast keeps its value. A key takes 4 bytes: a 2-byte
        // frame, then a 2-byte weight.
        if (static_cast<std::size_t>(k) * 4 > bytes.size() - p) {
            Fault(&e, p, fmt::format("curve {} claims {} keys, only {} bytes are left", c, k, bytes.size() - p));
            LogRefusal("face", e);
            return nullptr;
        }
        // Keys in time order, the first of two at one frame kept.
        struct FaceKey {
            std::int16_t frame;
            std::uint16_t weight;
            // Byte position of the key, kept for the warning because sorting loses the stored
            // order.
            std::size_t offset;
        };
        std::vector<FaceKey> keys;
        keys.reserve(static_cast<std::size_t>(k));
        for (int j = 0; j < k; ++j, p += 4) keys.push_back({Int16At(bytes, p), UInt16At(bytes, p + 2), p});
        // The sort must be stable: keys with equal frames stay in stored order, which decides the
        // one that is kept.
        std::stable_sort(keys.begin(), keys.end(), [](const FaceKey& a, const FaceKey& b) { return a.frame < b.frame; });
        std::vector<engine::Keyframe> frames;
        frames.reserve(keys.size());
        std::size_t dropped = 0, firstDropped = 0;
        for (std::size_t j = 0; j < keys.size(); ++j) {
            // Comparing with the sorted neighbour handles longer runs too: frames 3, 3, 3 keep one
            // key and drop two.
            if (j > 0 && keys[j].frame == keys[j - 1].frame) {
                if (dropped++ == 0) firstDropped = keys[j].offset;
                continue;
            }
            // Frame 45 becomes 1.5 s; the weight is converted to float without scaling.
            frames.emplace_back(static_cast<float>(keys[j].frame) / kFaceFramesPerSecond,
                                static_cast<float>(keys[j].weight));
        }
        if (dropped > 0) {
            engine::Debug::LogWarning(fmt::format(
                "face clip: curve {} keys a frame twice; {} later key(s) dropped, the first at byte {}", c, dropped,
                firstDropped));
        }
        // A curve without keys is added as well, since a curve's index selects its blendshape and
        // skipping one would shift those after it.
        clip->Add(engine::AnimationCurve(std::move(frames)));
    }
    return clip;
}

std::optional<std::vector<std::uint8_t>> ZKAnimationClipLoader::GetBytes(int start, int end,
                                                                         const std::vector<std::uint8_t>* bytes) {
    if (start < 0 || !bytes || end <= start) return std::nullopt;
    // Both ends are clamped to the size, with end exclusive. From 10 bytes, 8 to 20 gives the last
    // two, and 12 to 20 gives an empty vector rather than nothing.
    const std::size_t from = std::min(static_cast<std::size_t>(start), bytes->size());
    const std::size_t to = std::min(static_cast<std::size_t>(end), bytes->size());
    return std::vector<std::uint8_t>(bytes->begin() + static_cast<std::ptrdiff_t>(from),
                                     bytes->begin() + static_cast<std::ptrdiff_t>(to));
}

}  // namespace ZK::Animation
