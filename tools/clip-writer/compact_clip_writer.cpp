/*
 * Turns clip descriptions into little-endian body and face blobs, and reads such descriptions from
 * JSON. ParseDescription checks the outer object and hands each bone to ParseBone, which stores
 * the given values or, for key poses, one value per frame made by ExpandKeys. WriteBody then
 * checks the tracks and writes a header and one record per bone through a BlobWriter; WriteFace
 * does the same for curves of keys. No state is shared between calls, and a failure travels as an
 * empty optional with its reason in the caller's error string.
 */
#include "tools/clip-writer/compact_clip_writer.h"

#include <algorithm>
#include <bit>
#include <cmath>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "engine/core/base64.h"

namespace compact_clip {

namespace {

using nlohmann::json;

// The false result lets a bool reader end with return Fail(...); functions that return an optional
// ignore it. A null error drops the message.
bool Fail(std::string* error, std::string message) {
    if (error) *error = std::move(message);
    return false;
}

template <class T, class Eq>
bool AllEqual(const std::vector<T>& values, Eq eq) {
    return std::all_of(values.begin(), values.end(), [&](const T& v) { return eq(v, values.front()); });
}

// One channel: its constant flag, then one value or one per frame.
template <class Get>
void WriteChannel(BlobWriter& out, std::size_t count, bool isRotation, Get get) {
    // count must be at least 1, because get(0) is read even when the loop does not run;
    // WriteBody's count check ensures it. A single value leaves the flag at 1. Rotations are
    // compared in written units, so 0.50001 and 0.50003 both become 5000 and count as equal, while
    // positions need exactly equal floats.
    bool constant = true;
    for (std::size_t j = 1; j < count && constant; ++j)
        constant = isRotation ? RotationUnits(get(j)) == RotationUnits(get(0)) : get(j) == get(0);
    out.UInt8(constant ? 1 : 0);
    const std::size_t n = constant ? 1 : count;
    for (std::size_t j = 0; j < n; ++j) {
        if (isRotation) out.Int16(RotationUnits(get(j)));
        else out.Float(get(j));
    }
}

// ---- JSON descriptions ----

bool ReadVector(const json& j, std::size_t size, std::vector<float>& out, std::string* error, const std::string& where) {
    if (!j.is_array() || j.size() != size) return Fail(error, fmt::format("{}: needs {} numbers", where, size));
    out.clear();
    for (const json& v : j) {
        if (!v.is_number()) return Fail(error, fmt::format("{}: needs {} numbers", where, size));
        out.push_back(v.get<float>());
    }
    return true;
}

bool ReadPosition(const json& j, engine::Vector3& p, std::string* error, const std::string& where) {
    std::vector<float> v;
    if (!ReadVector(j, 3, v, error, where)) return false;
    p = {v[0], v[1], v[2]};
    return true;
}

// "rotation": [x, y, z, w] as given, or "euler": [x, y, z] in degrees.
bool ReadRotation(const json& key, engine::Quaternion& q, bool& present, std::string* error, const std::string& where) {
    std::vector<float> v;
    // present and the return value answer different questions: false means a malformed value,
    // while true with present false means neither field is there. Per-frame values treat that as
    // an error, a key pose may leave the rotation out. With both fields given, rotation wins and
    // euler is not looked at.
    present = true;
    if (key.contains("rotation")) {
        if (!ReadVector(key["rotation"], 4, v, error, where + " rotation")) return false;
        q = {v[0], v[1], v[2], v[3]};
    } else if (key.contains("euler")) {
        if (!ReadVector(key["euler"], 3, v, error, where + " euler")) return false;
        q = engine::Quaternion::Euler(v[0], v[1], v[2]);
    } else {
        present = false;
    }
    return true;
}

template <class T, class Blend>
std::vector<T> ExpandKeys(const std::vector<std::pair<int, T>>& keys, int frameCount, Blend blend) {
    // keys must be non-empty with strictly rising frames, which ParseBone ensures. Frames up to
    // the first key hold its value and frames from the last key on hold the last value, so the
    // keys need not cover the clip.
    std::vector<T> out;
    out.reserve(static_cast<std::size_t>(frameCount));
    std::size_t k = 0;
    for (int f = 0; f < frameCount; ++f) {
        while (k + 1 < keys.size() && keys[k + 1].first <= f) ++k;
        if (f <= keys.front().first) out.push_back(keys.front().second);
        else if (k + 1 >= keys.size()) out.push_back(keys.back().second);
        else {
            // With keys at frames 10 and 20, frame 14 gives t = 4 / 10 = 0.4. Frame 20 itself
            // moves k on first, so t stays below 1, and the divisor cannot be 0 because the frames
            // strictly rise.
            const float t = static_cast<float>(f - keys[k].first) / static_cast<float>(keys[k + 1].first - keys[k].first);
            out.push_back(blend(keys[k].second, keys[k + 1].second, t));
        }
    }
    return out;
}

std::optional<BoneTrack> ParseBone(const json& b, int frameCount, std::string* error) {
    BoneTrack track;
    if (!b.is_object() || !b.contains("name") || !b["name"].is_string()) {
        Fail(error, "a bone needs a \"name\"");
        return std::nullopt;
    }
    track.name = b["name"].get<std::string>();
    const std::string kind = b.value("channels", std::string("rotation"));
    if (kind == "both") track.kind = BoneKind::PositionAndRotation;
    else if (kind == "rotation") track.kind = BoneKind::Rotation;
    else if (kind == "position") track.kind = BoneKind::Position;
    else {
        Fail(error, fmt::format("bone {}: channels must be \"both\", \"rotation\" or \"position\"", track.name));
        return std::nullopt;
    }
    const bool wantsPosition = track.kind != BoneKind::Rotation;
    const bool wantsRotation = track.kind != BoneKind::Position;
    const std::string where = "bone " + track.name;

    // When frames is present, keys is never read. The number of entries is not compared with
    // frameCount here; WriteBody refuses a track that has neither 1 nor frameCount values. Fields
    // of a channel the kind does not carry are ignored.
    if (b.contains("frames")) {
        // Per-frame (or one) values: {"position": [...], "rotation"|"euler": [...]} each.
        if (!b["frames"].is_array() || b["frames"].empty()) {
            Fail(error, where + ": \"frames\" must be a list of values");
            return std::nullopt;
        }
        for (const json& f : b["frames"]) {
            const std::string at = fmt::format("{} frame {}", where, track.positions.size() + track.rotations.size());
            if (wantsPosition) {
                engine::Vector3 p;
                if (!f.contains("position") || !ReadPosition(f["position"], p, error, at + " position")) {
                    // ReadPosition has already set the reason for a malformed field, so a message
                    // is added just for a missing one.
                    if (!f.contains("position")) Fail(error, at + ": no position");
                    return std::nullopt;
                }
                track.positions.push_back(p);
            }
            if (wantsRotation) {
                engine::Quaternion q;
                bool present = false;
                if (!ReadRotation(f, q, present, error, at)) return std::nullopt;
                if (!present) {
                    Fail(error, at + ": no rotation or euler");
                    return std::nullopt;
                }
                track.rotations.push_back(q);
            }
        }
        return track;
    }
    if (!b.contains("keys") || !b["keys"].is_array() || b["keys"].empty()) {
        Fail(error, where + ": needs \"frames\" or \"keys\"");
        return std::nullopt;
    }
    // Key poses at frames; each channel blends between the keys that give it.
    std::vector<std::pair<int, engine::Vector3>> positionKeys;
    std::vector<std::pair<int, engine::Quaternion>> rotationKeys;
    for (const json& k : b["keys"]) {
        if (!k.is_object() || !k.contains("frame") || !k["frame"].is_number_integer()) {
            Fail(error, where + ": every key needs an integer \"frame\"");
            return std::nullopt;
        }
        const int frame = k["frame"].get<int>();
        const std::string at = fmt::format("{} key at frame {}", where, frame);
        // Order is checked per channel, against the last key that gave the same channel. A
        // rotation key at frame 5 may follow a position key at frame 10, but a second position key
        // at frame 10 is refused, because equal frames would make ExpandKeys divide by 0.
        if ((!positionKeys.empty() && k.contains("position") && frame <= positionKeys.back().first) ||
            (!rotationKeys.empty() && (k.contains("rotation") || k.contains("euler")) &&
             frame <= rotationKeys.back().first)) {
            Fail(error, at + ": keys must ascend in frame");
            return std::nullopt;
        }
        if (k.contains("position")) {
            engine::Vector3 p;
            if (!ReadPosition(k["position"], p, error, at + " position")) return std::nullopt;
            positionKeys.emplace_back(frame, p);
        }
        engine::Quaternion q;
        bool present = false;
        if (!ReadRotation(k, q, present, error, at)) return std::nullopt;
        if (present) rotationKeys.emplace_back(frame, q);
    }
    if (wantsPosition) {
        if (positionKeys.empty()) {
            Fail(error, where + ": no key gives a position");
            return std::nullopt;
        }
        track.positions = ExpandKeys(positionKeys, frameCount, engine::Vector3::LerpUnclamped);
    }
    if (wantsRotation) {
        if (rotationKeys.empty()) {
            Fail(error, where + ": no key gives a rotation");
            return std::nullopt;
        }
        track.rotations = ExpandKeys(rotationKeys, frameCount, engine::Quaternion::Slerp);
    }
    return track;
}

}  // namespace

void BlobWriter::Int32(std::int32_t v) {
    // Shifting the unsigned form gives the same bytes on any host, for negative values too: 258
    // gives 02 01 00 00 and -1 gives four FF bytes.
    const auto u = static_cast<std::uint32_t>(v);
    for (int i = 0; i < 4; ++i) bytes_.push_back(static_cast<std::uint8_t>(u >> (8 * i)));
}
void BlobWriter::UInt16(std::uint16_t v) {
    bytes_.push_back(static_cast<std::uint8_t>(v));
    bytes_.push_back(static_cast<std::uint8_t>(v >> 8));
}
void BlobWriter::Int16(std::int16_t v) { UInt16(static_cast<std::uint16_t>(v)); }
void BlobWriter::UInt8(std::uint8_t v) { bytes_.push_back(v); }
void BlobWriter::Float(float v) { Int32(static_cast<std::int32_t>(std::bit_cast<std::uint32_t>(v))); }
void BlobWriter::Bytes(std::string_view text) { bytes_.insert(bytes_.end(), text.begin(), text.end()); }

std::int16_t RotationUnits(float value) noexcept {
    // 0.70710678 gives 7071.07 and so 7071; 1 gives 10000. The bounds are tested while the value
    // is still a float, because converting an out-of-range float to an integer is undefined.
    const float units = std::round(value * 10000.f);
    // A comparison with NaN is false, so the negated form sends it here, where a plain units <=
    // -32768.f would let it through to the cast.
    if (!(units > -32768.f)) return -32768;  // NaN too, though the writer refuses it earlier
    if (units > 32767.f) return 32767;
    return static_cast<std::int16_t>(units);
}

std::optional<std::vector<std::uint8_t>> WriteBody(const BodyDescription& clip, std::string* error) {
    // At least one frame is needed so that the allowed value counts, 1 or frameCount, never
    // include 0, which WriteChannel cannot take.
    if (clip.frameCount < 1) {
        Fail(error, fmt::format("the frame count must be at least 1, not {}", clip.frameCount));
        return std::nullopt;
    }
    BlobWriter out;
    out.Int32(0);
    out.Int32(0);
    out.Int32(static_cast<std::int32_t>(clip.bones.size()));
    out.Int32(clip.frameCount);
    out.Int32(clip.frameRate);
    const auto frames = static_cast<std::size_t>(clip.frameCount);
    for (const BoneTrack& b : clip.bones) {
        if (b.name.empty() || b.name.size() > 255) {
            Fail(error, fmt::format("bone name \"{}\" must have 1 to 255 bytes", b.name));
            return std::nullopt;
        }
        const bool hasPosition = b.kind != BoneKind::Rotation;
        const bool hasRotation = b.kind != BoneKind::Position;
        // Counts are checked for the channels the kind carries, while the finite checks below run
        // over both lists, so a leftover NaN in a list that is not written still refuses the clip.
        auto countOk = [&](std::size_t n) { return n == 1 || n == frames; };
        if ((hasPosition && !countOk(b.positions.size())) || (hasRotation && !countOk(b.rotations.size()))) {
            Fail(error, fmt::format("bone {}: give 1 or {} values per channel", b.name, frames));
            return std::nullopt;
        }
        for (const auto& p : b.positions)
            if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z)) {
                Fail(error, fmt::format("bone {}: a position is not finite", b.name));
                return std::nullopt;
            }
        for (const auto& q : b.rotations)
            if (!std::isfinite(q.x) || !std::isfinite(q.y) || !std::isfinite(q.z) || !std::isfinite(q.w)) {
                Fail(error, fmt::format("bone {}: a rotation is not finite", b.name));
                return std::nullopt;
            }
        // The record order is name length, name, kind byte, then position x, y, z and rotation x,
        // y, z, w as far as the kind has them. Each axis is a channel with its own constant flag,
        // so a bone that moves along x alone stores one value for y and one for z.
        out.UInt8(static_cast<std::uint8_t>(b.name.size()));
        out.Bytes(b.name);
        out.UInt8(static_cast<std::uint8_t>(b.kind));
        if (hasPosition)
            for (int axis = 0; axis < 3; ++axis)
                WriteChannel(out, b.positions.size(), false, [&](std::size_t j) { return b.positions[j][axis]; });
        if (hasRotation) {
            const auto& r = b.rotations;
            WriteChannel(out, r.size(), true, [&](std::size_t j) { return r[j].x; });
            WriteChannel(out, r.size(), true, [&](std::size_t j) { return r[j].y; });
            WriteChannel(out, r.size(), true, [&](std::size_t j) { return r[j].z; });
            WriteChannel(out, r.size(), true, [&](std::size_t j) { return r[j].w; });
        }
    }
    return out.Take();
}

std::optional<std::vector<std::uint8_t>> WriteFace(const FaceDescription& clip, std::string* error) {
    // The face layout has no frame rate: four int32 fields, then per curve an int16 key count and
    // 4 bytes per key. A curve with 3 keys takes 2 + 12 = 14 bytes. An empty curve still writes
    // its count of 0, which keeps the later curves at their index.
    BlobWriter out;
    out.Int32(0);
    out.Int32(0);
    out.Int32(static_cast<std::int32_t>(clip.curves.size()));
    out.Int32(clip.frameCount);
    for (std::size_t i = 0; i < clip.curves.size(); ++i) {
        const auto& keys = clip.curves[i];
        // The count is written as a signed int16, so a larger list would turn negative.
        if (keys.size() > 32767) {
            Fail(error, fmt::format("curve {} has more than 32767 keys", i));
            return std::nullopt;
        }
        out.Int16(static_cast<std::int16_t>(keys.size()));
        for (const FaceKey& k : keys) {
            out.Int16(k.frame);
            out.UInt16(k.weight);
        }
    }
    return out.Take();
}

std::string BodyFileText(const std::vector<std::uint8_t>& blob) { return engine::Base64::Encode(blob); }

std::optional<Description> ParseDescription(std::string_view text, std::string* error) try {
    // Parsing without exceptions turns bad syntax into a discarded value. Wrong types met later,
    // such as a text frameRate, still throw and end in the handler below, which covers the whole
    // body because the try is on the function.
    json j = json::parse(text, nullptr, false);
    if (j.is_discarded() || !j.is_object()) {
        Fail(error, "the description is not a JSON object");
        return std::nullopt;
    }
    const std::string kind = j.value("kind", std::string("body"));
    if (!j.contains("frameCount") || !j["frameCount"].is_number_integer() || j["frameCount"].get<int>() < 1) {
        Fail(error, "\"frameCount\" must be an integer of at least 1");
        return std::nullopt;
    }
    const int frameCount = j["frameCount"].get<int>();
    if (kind == "face") {
        FaceDescription face;
        face.frameCount = frameCount;
        for (const json& c : j.value("curves", json::array())) {
            std::vector<FaceKey> keys;
            for (const json& k : c) {
                if (!k.is_array() || k.size() != 2 || !k[0].is_number_integer() || !k[1].is_number()) {
                    Fail(error, fmt::format("curve {}: keys are [frame, weight]", face.curves.size()));
                    return std::nullopt;
                }
                const int frame = k[0].get<int>();
                // Rounding comes before the range test, so 65535.4 is accepted as 65535 and
                // 65535.5 is refused; both casts below then stay within their types.
                const double weight = std::round(k[1].get<double>());
                if (frame < -32768 || frame > 32767 || weight < 0 || weight > 65535) {
                    Fail(error, fmt::format("curve {}: frame or weight out of range", face.curves.size()));
                    return std::nullopt;
                }
                keys.push_back({static_cast<std::int16_t>(frame), static_cast<std::uint16_t>(weight)});
            }
            face.curves.push_back(std::move(keys));
        }
        return face;
    }
    if (kind != "body") {
        Fail(error, "\"kind\" must be \"body\" or \"face\"");
        return std::nullopt;
    }
    BodyDescription body;
    body.frameCount = frameCount;
    body.frameRate = j.value("frameRate", 30);
    for (const json& b : j.value("bones", json::array())) {
        auto track = ParseBone(b, frameCount, error);
        if (!track) return std::nullopt;
        body.bones.push_back(std::move(*track));
    }
    return body;
} catch (const nlohmann::json::exception& e) {
    Fail(error, std::string("the description has a value of the wrong type: ") + e.what());
    return std::nullopt;
}

}  // namespace compact_clip
