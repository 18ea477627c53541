/*
 * Turns the '#'-separated text of a command into fields and reads them as text, integers or
 * floats. The parse functions report bad input as an empty optional, and the CommandFields readers
 * turn that into a FieldError carrying the field's index and text. Parsing uses its own character
 * tests and std::from_chars, so the process locale has no influence on the result.
 */
#include "bridge/dispatcher/command_fields.h"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <system_error>

namespace stage {

namespace {

// Written out instead of using std::isspace, which depends on the locale and is undefined for
// negative char values.
bool IsSpace(char c) noexcept { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

std::string_view Trim(std::string_view s) noexcept {
    while (!s.empty() && IsSpace(s.front())) s.remove_prefix(1);
    while (!s.empty() && IsSpace(s.back())) s.remove_suffix(1);
    return s;
}

bool IsDigit(char c) noexcept { return c >= '0' && c <= '9'; }

}  // namespace

std::vector<std::string> SplitFields(std::string_view text) {
    std::vector<std::string> out;
    std::size_t start = 0;
    for (;;) {
        const std::size_t hash = text.find('#', start);
        if (hash == std::string_view::npos) {
            // The rest after the last '#' is added even when empty, so the result has at least one
            // field: "a#" gives "a" and "".
            out.emplace_back(text.substr(start));
            return out;
        }
        out.emplace_back(text.substr(start, hash - start));
        start = hash + 1;
    }
}

std::optional<std::int32_t> ParseCommandInt(std::string_view text) noexcept {
    std::string_view s = Trim(text);
    bool negative = false;
    if (!s.empty() && (s.front() == '+' || s.front() == '-')) {
        negative = s.front() == '-';
        s.remove_prefix(1);
    }
    if (s.empty()) return std::nullopt;
    std::int64_t value = 0;
    for (char c : s) {
        if (!IsDigit(c)) return std::nullopt;
        value = value * 10 + (c - '0');
        // The limit is one above the largest int, so that "-2147483648" gets through before its
        // sign is applied. Checking after each digit also keeps a very long number from
        // overflowing the 64-bit value.
        if (value > std::int64_t{std::numeric_limits<std::int32_t>::max()} + 1) return std::nullopt;
    }
    if (negative) value = -value;
    // Settles the one magnitude let through above: 2147483648 fails without a minus sign and
    // passes with one.
    if (value < std::numeric_limits<std::int32_t>::min() || value > std::numeric_limits<std::int32_t>::max())
        return std::nullopt;
    return static_cast<std::int32_t>(value);
}

std::optional<float> ParseCommandFloat(std::string_view text) {
    std::string_view s = Trim(text);
    // The sign is kept apart because std::from_chars accepts a leading '-' but no '+'.
    std::string sign;
    if (!s.empty() && (s.front() == '+' || s.front() == '-')) {
        if (s.front() == '-') sign = "-";
        s.remove_prefix(1);
    }
    if (s == "Infinity" || s == "∞") return sign.empty() ? std::numeric_limits<float>::infinity()
                                                         : -std::numeric_limits<float>::infinity();
    if (s == "NaN") return std::numeric_limits<float>::quiet_NaN();

    // Integer part (group separators dropped), fraction, exponent.
    std::string plain = sign;
    std::size_t i = 0;
    bool digits = false;
    // A comma counts only after a digit and is dropped: "1,234.5" becomes "1234.5", while ",5"
    // fails for want of a digit.
    while (i < s.size() && (IsDigit(s[i]) || (s[i] == ',' && digits))) {
        if (s[i] != ',') plain += s[i], digits = true;
        ++i;
    }
    if (i < s.size() && s[i] == '.') {
        plain += '.';
        ++i;
        while (i < s.size() && IsDigit(s[i])) plain += s[i++], digits = true;
    }
    // One digit on either side of the point is enough: ".5" and "5." pass, "." does not.
    if (!digits) return std::nullopt;
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        plain += 'e';
        ++i;
        if (i < s.size() && (s[i] == '+' || s[i] == '-')) plain += s[i++];
        const std::size_t expStart = i;
        while (i < s.size() && IsDigit(s[i])) plain += s[i++];
        // An exponent mark needs digits after it, so "1e" and "1e+" fail.
        if (i == expStart) return std::nullopt;
    }
    // Anything left over makes the whole text invalid, as in "1.5f".
    if (i != s.size()) return std::nullopt;
    // Parse in double, then round once to single precision as the device does.
    double value = 0;
    const auto [end, ec] = std::from_chars(plain.data(), plain.data() + plain.size(), value);
    if (end != plain.data() + plain.size()) return std::nullopt;
    if (ec == std::errc::result_out_of_range) {
        // Magnitude beyond double: infinity or zero with the text's sign.
        const bool tiny = plain.find("e-") != std::string::npos;
        // "1e-400" gives zero and "1e400" gives infinity.
        const float mag = tiny ? 0.f : std::numeric_limits<float>::infinity();
        return sign.empty() ? mag : -mag;
    }
    if (ec != std::errc()) return std::nullopt;
    // Tested before the cast, because converting a double outside float's range is undefined
    // behaviour. "1e39" fits a double and takes this branch.
    if (std::fabs(value) > std::numeric_limits<float>::max()) {
        // Beyond single precision: infinity, as the device reads it.
        return value < 0 ? -std::numeric_limits<float>::infinity() : std::numeric_limits<float>::infinity();
    }
    return static_cast<float>(value);
}

const std::string& CommandFields::Text(std::size_t i) const {
    if (i >= fields_.size())
        throw FieldError("field " + std::to_string(i) + " is missing (" + std::to_string(fields_.size()) +
                         " given)");
    return fields_[i];
}

std::int32_t CommandFields::Int(std::size_t i) const {
    // A missing field throws inside Text, so the error below is only about text that does not
    // parse.
    const std::string& t = Text(i);
    if (auto v = ParseCommandInt(t)) return *v;
    throw FieldError("field " + std::to_string(i) + " is not an integer: \"" + t + "\"");
}

float CommandFields::Float(std::size_t i) const {
    const std::string& t = Text(i);
    if (auto v = ParseCommandFloat(t)) return *v;
    throw FieldError("field " + std::to_string(i) + " is not a number: \"" + t + "\"");
}

}  // namespace stage
