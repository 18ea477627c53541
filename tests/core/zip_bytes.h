/*
 * Collects local entries in one buffer and the matching central directory in another, then joins
 * them and closes with the end record. Sizes and offsets are plain 32-bit fields and the entry
 * count is 16-bit, so it suits small archives only.
 */
#pragma once
// Builds zip archives byte by byte (stored entries), so tests can carry
// entry names that no well-behaved writer accepts ("../x", "/x").

#include <zlib.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace stage_test {

// Entries keep the given order, and names are copied without any normalising.
inline std::vector<std::uint8_t> StoredZip(const std::vector<std::pair<std::string, std::string>>& entries) {
    std::vector<std::uint8_t> out, central;
    // Zip fields are little-endian, so the low byte goes first.
    auto u16 = [](std::vector<std::uint8_t>& v, std::uint32_t x) {
        v.push_back(x & 0xFF);
        v.push_back((x >> 8) & 0xFF);
    };
    auto u32 = [&](std::vector<std::uint8_t>& v, std::uint32_t x) {
        u16(v, x & 0xFFFF);
        u16(v, x >> 16);
    };
    for (auto& [name, data] : entries) {
        std::uint32_t crc = crc32(0, reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(data.size()));
        // Taken before the header is written, because the directory must point at its first byte.
        // An entry "a" holding "hi" takes 30 + 1 + 2 bytes, so the next offset is 33.
        std::uint32_t offset = static_cast<std::uint32_t>(out.size());
        u32(out, 0x04034b50);
        // Method 0 means stored, which is why both sizes below are equal; date 0x21 is 1 January
        // 1980.
        u16(out, 20); u16(out, 0); u16(out, 0); u16(out, 0); u16(out, 0x21);
        u32(out, crc); u32(out, static_cast<std::uint32_t>(data.size())); u32(out, static_cast<std::uint32_t>(data.size()));
        u16(out, static_cast<std::uint32_t>(name.size())); u16(out, 0);
        out.insert(out.end(), name.begin(), name.end());
        out.insert(out.end(), data.begin(), data.end());
        u32(central, 0x02014b50);
        u16(central, 20); u16(central, 20); u16(central, 0); u16(central, 0); u16(central, 0); u16(central, 0x21);
        u32(central, crc); u32(central, static_cast<std::uint32_t>(data.size())); u32(central, static_cast<std::uint32_t>(data.size()));
        u16(central, static_cast<std::uint32_t>(name.size())); u16(central, 0); u16(central, 0); u16(central, 0); u16(central, 0);
        u32(central, 0); u32(central, offset);
        central.insert(central.end(), name.begin(), name.end());
    }
    // Must be measured before the directory is appended.
    std::uint32_t centralOffset = static_cast<std::uint32_t>(out.size());
    out.insert(out.end(), central.begin(), central.end());
    u32(out, 0x06054b50);
    u16(out, 0); u16(out, 0);
    u16(out, static_cast<std::uint32_t>(entries.size())); u16(out, static_cast<std::uint32_t>(entries.size()));
    u32(out, static_cast<std::uint32_t>(central.size())); u32(out, centralOffset);
    u16(out, 0);
    return out;
}

inline std::string AsText(const std::vector<std::uint8_t>& b) { return std::string(b.begin(), b.end()); }

}  // namespace stage_test
