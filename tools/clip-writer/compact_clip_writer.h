#pragma once
// The compact-clip writer: turns a clip description into the compact body
// or face blob the animation SDK decodes, and a body blob into the Base64
// body-clip file the host puts in persistent storage.
//
// A body description holds the frame rate, the frame count and, per bone,
// which channels it carries and one value per frame (or a single value for
// the whole clip). Rotations are written as int16 in units of 1/10000,
// rounded and clamped to -32768..32767; a channel whose values are all equal
// after that rounding is written as constant; the two reserved header
// fields are 0. Identical input gives identical bytes.
//
// Descriptions also come as JSON (ParseDescription; the format is in
// docs/compact-clips.md): per-frame values or key poses, rotations as
// quaternions or Euler angles in degrees, positions in metres.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "engine/core/math.h"

namespace compact_clip {

// The kind byte of a bone record.
enum class BoneKind : std::uint8_t { PositionAndRotation = 0, Rotation = 1, Position = 2 };

struct BoneTrack {
    std::string name;  // 1..255 bytes of UTF-8; "%ROOT" for the role's own movement
    BoneKind kind = BoneKind::Rotation;
    // One per frame, or one for the whole clip; only those the kind carries.
    std::vector<engine::Vector3> positions;
    std::vector<engine::Quaternion> rotations;
};

struct BodyDescription {
    std::int32_t frameRate = 30;  // 0 is read back as 30
    std::int32_t frameCount = 0;
    std::vector<BoneTrack> bones;
};

struct FaceKey {
    std::int16_t frame = 0;     // at 30 frames per second
    std::uint16_t weight = 0;   // blendshape weight, written as it is
};

struct FaceDescription {
    std::int32_t frameCount = 0;
    std::vector<std::vector<FaceKey>> curves;  // curve i drives blendshape i
};

using Description = std::variant<BodyDescription, FaceDescription>;

// Little-endian bytes, for the writers and for fixtures that need blobs the
// writer refuses to make.
class BlobWriter {
public:
    void Int32(std::int32_t v);
    void Int16(std::int16_t v);
    void UInt16(std::uint16_t v);
    void UInt8(std::uint8_t v);
    void Float(float v);
    void Bytes(std::string_view text);
    const std::vector<std::uint8_t>& bytes() const noexcept { return bytes_; }
    std::vector<std::uint8_t> Take() { return std::move(bytes_); }

private:
    std::vector<std::uint8_t> bytes_;
};

// A rotation component in int16 units of 1/10000, rounded, clamped.
std::int16_t RotationUnits(float value) noexcept;

// Nothing, with the reason, for a name of 0 or over 255 bytes, a track whose
// value count is neither 1 nor the frame count, or a non-finite value.
std::optional<std::vector<std::uint8_t>> WriteBody(const BodyDescription& clip, std::string* error = nullptr);
std::optional<std::vector<std::uint8_t>> WriteFace(const FaceDescription& clip, std::string* error = nullptr);
// RFC 4648, padded, on one line.
std::string BodyFileText(const std::vector<std::uint8_t>& blob);

// A description in the JSON form; key poses are expanded to per-frame values
// (positions linearly, rotations by spherical interpolation).
std::optional<Description> ParseDescription(std::string_view json, std::string* error = nullptr);

}  // namespace compact_clip
