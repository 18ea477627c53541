/*
 * Turns hex text into bytes and back, and builds protobuf wire values without calling protobuf.
 * Varint and Float encode single values, LengthPrefixed puts a Varint byte count before a body,
 * and Text does that for a string. Callers supply the tags and join the pieces with Append.
 */
#pragma once
// Byte helpers for record tests: hex text in ("DD 3E 00 00 80 3F") and out,
// and a tiny independent encoder for expected values.

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace records_test {

using Bytes = std::vector<std::uint8_t>;

inline Bytes Hex(std::string_view text) {
    Bytes bytes;
    int high = -1;
    for (char c : text) {
        int digit = -1;
        if (c >= '0' && c <= '9') digit = c - '0';
        if (c >= 'A' && c <= 'F') digit = c - 'A' + 10;
        if (c >= 'a' && c <= 'f') digit = c - 'a' + 10;
        // Non-hex characters are skipped, even between the two digits of a byte, so "0000803F" and
        // "00 00 80 3F" give the same four bytes. A last digit without a partner is dropped.
        if (digit < 0) continue;
        if (high < 0) {
            high = digit;
        } else {
            bytes.push_back(static_cast<std::uint8_t>(high * 16 + digit));
            high = -1;
        }
    }
    return bytes;
}

inline std::string ToHex(const Bytes& bytes) {
    static const char* digits = "0123456789ABCDEF";
    std::string text;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (i > 0) text += ' ';
        text += digits[bytes[i] >> 4];
        text += digits[bytes[i] & 15];
    }
    return text;
}

inline void Append(Bytes& out, const Bytes& more) { out.insert(out.end(), more.begin(), more.end()); }

inline Bytes Varint(std::uint64_t value) {
    Bytes bytes;
    // The loop runs once even for 0, which takes one 00 byte. 300 gives 0x2C with the high bit
    // set, AC, then 02.
    do {
        std::uint8_t b = value & 0x7F;
        value >>= 7;
        if (value != 0) b |= 0x80;
        bytes.push_back(b);
    } while (value != 0);
    return bytes;
}

inline Bytes Float(float value) {
    std::uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    // Shifting puts the low byte first on any host: 1.0f is 0x3F800000 and gives 00 00 80 3F.
    return {static_cast<std::uint8_t>(bits), static_cast<std::uint8_t>(bits >> 8),
            static_cast<std::uint8_t>(bits >> 16), static_cast<std::uint8_t>(bits >> 24)};
}

inline Bytes LengthPrefixed(const Bytes& body) {
    Bytes bytes = Varint(body.size());
    Append(bytes, body);
    return bytes;
}

inline Bytes Text(std::string_view text) { return LengthPrefixed(Bytes(text.begin(), text.end())); }

}  // namespace records_test
