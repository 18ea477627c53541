/*
 * Converts between bytes and padded Base64 text. Encode packs three bytes into 24 bits and emits
 * four 6-bit characters, with a padded group for a remainder of one or two. Decode runs the other
 * way, one character at a time, using a 256-entry table built at compile time that tells values
 * from white space, padding and foreign characters. The first error ends decoding, and no partial
 * output is returned.
 */
#include "engine/core/base64.h"

#include <array>

namespace engine {

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// -1: not in the alphabet; -2: white space to skip; -3: padding.
constexpr std::array<std::int8_t, 256> MakeTable() {
    std::array<std::int8_t, 256> t{};
    for (auto& v : t) v = -1;
    for (int i = 0; i < 64; ++i) t[static_cast<unsigned char>(kAlphabet[i])] = static_cast<std::int8_t>(i);
    for (char c : {'\r', '\n', ' ', '\t'}) t[static_cast<unsigned char>(c)] = -2;
    t[static_cast<unsigned char>('=')] = -3;
    return t;
}
constexpr auto kTable = MakeTable();

bool Fail(std::string* error, std::string message) {
    if (error) *error = std::move(message);
    return false;
}

}  // namespace

std::string Base64::Encode(std::span<const std::uint8_t> bytes) {
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    std::size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3) {
        const std::uint32_t v = (bytes[i] << 16) | (bytes[i + 1] << 8) | bytes[i + 2];
        out += kAlphabet[(v >> 18) & 63];
        out += kAlphabet[(v >> 12) & 63];
        out += kAlphabet[(v >> 6) & 63];
        out += kAlphabet[v & 63];
    }
    const std::size_t rest = bytes.size() - i;
    // One byte leaves 8 bits, filled up with zeros to two characters: 0x4D gives 19 and 16, so
    // "TQ==".
    if (rest == 1) {
        const std::uint32_t v = bytes[i] << 16;
        out += kAlphabet[(v >> 18) & 63];
        out += kAlphabet[(v >> 12) & 63];
        out += "==";
    } else if (rest == 2) {
        const std::uint32_t v = (bytes[i] << 16) | (bytes[i + 1] << 8);
        out += kAlphabet[(v >> 18) & 63];
        out += kAlphabet[(v >> 12) & 63];
        out += kAlphabet[(v >> 6) & 63];
        out += '=';
    }
    return out;
}

std::optional<std::vector<std::uint8_t>> Base64::Decode(std::string_view text, std::string* error) {
    std::vector<std::uint8_t> out;
    out.reserve(text.size() / 4 * 3);
    std::uint32_t group = 0;
    int inGroup = 0;   // characters of the current 4-character group, padding included
    int padding = 0;   // "=" seen so far; only white space may follow the group they end
    for (std::size_t i = 0; i < text.size(); ++i) {
        // The cast keeps bytes above 127 from becoming negative indexes where char is signed.
        const std::int8_t v = kTable[static_cast<unsigned char>(text[i])];
        if (v == -2) continue;
        if (v == -1) {
            // Fail always returns false, so the return is always taken; the call just stores the
            // message when the caller asked for one.
            if (!Fail(error, "character " + std::to_string(i) + " is not Base64")) return std::nullopt;
        }
        if (padding > 0 && inGroup == 0) {
            if (!Fail(error, "character " + std::to_string(i) + " follows the padding")) return std::nullopt;
        }
        if (v == -3) {
            // "=" may stand only in places 3 and 4 of the last group.
            if (inGroup < 2) {
                if (!Fail(error, "padding at character " + std::to_string(i) + " is misplaced")) return std::nullopt;
            }
            ++padding;
        } else {
            if (padding > 0) {
                if (!Fail(error, "character " + std::to_string(i) + " follows the padding")) return std::nullopt;
            }
            group = (group << 6) | static_cast<std::uint32_t>(v);
        }
        // Padding shifts in six zero bits so the bytes stay where a full group has them. "TQ=="
        // becomes 0x4D0000, and with two paddings only the top byte, 0x4D, is written.
        if (v == -3) group <<= 6;
        if (++inGroup == 4) {
            out.push_back(static_cast<std::uint8_t>(group >> 16));
            if (padding < 2) out.push_back(static_cast<std::uint8_t>(group >> 8));
            if (padding < 1) out.push_back(static_cast<std::uint8_t>(group));
            group = 0;
            inGroup = 0;
        }
    }
    // Empty or all-white text gets here with 0 and yields an empty vector, not a failure.
    if (inGroup != 0) {
        if (!Fail(error, "the text ends inside a 4-character group (missing padding)")) return std::nullopt;
    }
    return out;
}

}  // namespace engine
