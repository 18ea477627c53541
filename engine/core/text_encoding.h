#pragma once
// Text encodings. Engine texts are UTF-8; these turn them into code points and
// back, into UTF-16 code units and back (Java strings; lengths that the
// system counts in UTF-16 units), drop a leading byte-order mark from text
// read out of files, and give the GB2312 (EUC-CN) bytes of one code point
// through the C library's iconv.
// Every function may be called from any thread.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

// The code points of `text`. A byte that starts no well-formed sequence
// (stray continuation byte, overlong or cut-off sequence, surrogate, value
// above U+10FFFF) becomes U+FFFD and decoding goes on at the next byte.
std::vector<char32_t> Utf8CodePoints(std::string_view text);

// The UTF-8 bytes of one code point; U+FFFD for a surrogate or a value above
// U+10FFFF.
std::string Utf8Encode(char32_t codePoint);

// UTF-16 code units of `text`, malformed bytes replaced as Utf8CodePoints
// does (characters beyond the basic plane become surrogate pairs).
std::u16string Utf8ToUtf16(std::string_view text);
// UTF-8 of UTF-16 code units; a surrogate without its partner becomes U+FFFD.
std::string Utf16ToUtf8(std::u16string_view text);

constexpr bool IsHighSurrogate(char16_t unit) noexcept { return unit >= 0xD800 && unit <= 0xDBFF; }
constexpr bool IsLowSurrogate(char16_t unit) noexcept { return unit >= 0xDC00 && unit <= 0xDFFF; }

// `text` without its leading UTF-8 byte-order mark (EF BB BF), when it has one.
std::string_view StripByteOrderMark(std::string_view text) noexcept;

// The GB2312 bytes of one code point: one byte for ASCII, two bytes (each
// 0xA1..0xFE) for a character the set holds; nothing when GB2312 lacks it.
std::optional<std::vector<std::uint8_t>> EncodeGB2312(char32_t codePoint);

}  // namespace engine
