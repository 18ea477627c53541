#pragma once
// Base64 (RFC 4648, standard alphabet "A-Z a-z 0-9 + /", "=" padding).
//
// Encode writes the padded form on one line, without line breaks. Decode
// accepts the padded form with white space (CR, LF, space, tab) anywhere, so
// text wrapped at 76 columns by common encoders reads back; it refuses any
// other character outside the alphabet, a length that is not a whole number
// of 4-character groups, and "=" anywhere but in the last one or two places.
// Bits below the last whole byte are ignored. Pure functions; any thread.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

class Base64 {
public:
    Base64() = delete;

    static std::string Encode(std::span<const std::uint8_t> bytes);
    // The bytes, or nothing with the reason (what, at which character) in
    // `error`.
    static std::optional<std::vector<std::uint8_t>> Decode(std::string_view text, std::string* error = nullptr);
};

}  // namespace engine
