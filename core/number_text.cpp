#include "core/number_text.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>

namespace stage {

namespace {

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

std::string_view Trim(std::string_view t) {
    while (!t.empty() && IsSpace(t.front())) t.remove_prefix(1);
    while (!t.empty() && IsSpace(t.back())) t.remove_suffix(1);
    return t;
}

// One leading sign: a '+' is dropped here (from_chars takes only '-'), and
// a second sign after it is refused, so "+-5" is not -5.
bool StripPlus(std::string_view& t) {
    if (!t.empty() && t.front() == '+') {
        t.remove_prefix(1);
        if (t.empty() || t.front() == '-') return false;
    }
    return !t.empty();
}

// from_chars writes "1e-05"; the general format writes "1E-05".
std::string General(double value, int digits) {
    if (std::isnan(value)) return "NaN";
    if (std::isinf(value)) return value > 0 ? "Infinity" : "-Infinity";
    char buf[64];
    auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::general, digits);
    std::string s(buf, res.ptr);
    for (char& c : s)
        if (c == 'e') c = 'E';
    return s;
}

// The value's decimal digits at `precision` significant digits, rounded
// half away from zero at `decimals` places after the point.
std::string Fixed(double value, int precision, int decimals) {
    if (std::isnan(value)) return "NaN";
    if (std::isinf(value)) return value > 0 ? "Infinity" : "-Infinity";
    if (decimals < 0) decimals = 0;
    if (decimals > 15) decimals = 15;
    bool negative = std::signbit(value);
    double magnitude = std::fabs(value);
    std::string digits;  // significant digits, no point
    int exponent = 0;    // value = 0.d1d2... x 10^(exponent + 1)
    if (magnitude != 0) {
        char buf[64];
        auto res = std::to_chars(buf, buf + sizeof buf, magnitude, std::chars_format::scientific, precision - 1);
        std::string_view text(buf, res.ptr - buf);
        auto e = text.find('e');
        for (char c : text.substr(0, e))
            if (c != '.') digits += c;
        std::from_chars(text.data() + e + 1 + (text[e + 1] == '+'), text.data() + text.size(), exponent);
    }
    // Lay the digits out as integer part + `decimals` fraction digits, with
    // one spare leading zero for a carry out of the top digit.
    int intDigits = std::max(exponent + 1, 1);
    std::string fixed(1 + intDigits + decimals, '0');
    int firstPos = 1 + intDigits - (exponent + 1);  // position of digits[0], at least 1
    bool roundUp = false;
    for (size_t i = 0; i < digits.size(); ++i) {
        long pos = firstPos + static_cast<long>(i);
        if (pos < static_cast<long>(fixed.size()))
            fixed[pos] = digits[i];
        else if (pos == static_cast<long>(fixed.size()))
            roundUp = digits[i] >= '5';
    }
    if (roundUp) {
        for (long i = static_cast<long>(fixed.size()) - 1; i >= 0; --i) {
            if (fixed[i] == '9') {
                fixed[i] = '0';
            } else {
                ++fixed[i];
                break;
            }
        }
    }
    std::string out = fixed.substr(0, 1 + intDigits);
    size_t nz = out.find_first_not_of('0');
    out = nz == std::string::npos ? "0" : out.substr(std::min(nz, out.size() - 1));
    if (decimals > 0) out += '.' + fixed.substr(1 + intDigits);
    if (negative && out.find_first_not_of("0.") != std::string::npos) out.insert(out.begin(), '-');
    return out;
}

}  // namespace

std::optional<int> ParseInt32(std::string_view text) noexcept {
    text = Trim(text);
    if (!StripPlus(text)) return std::nullopt;
    int value = 0;
    auto res = std::from_chars(text.data(), text.data() + text.size(), value);
    if (res.ec != std::errc() || res.ptr != text.data() + text.size()) return std::nullopt;
    return value;
}

std::optional<double> ParseDouble(std::string_view text) noexcept {
    text = Trim(text);
    if (!StripPlus(text)) return std::nullopt;
    double value = 0;
    auto res = std::from_chars(text.data(), text.data() + text.size(), value);
    if (res.ec != std::errc() || res.ptr != text.data() + text.size()) return std::nullopt;
    return value;
}

std::string FormatFloat(float value) {
    // Round to float precision first so 0.1f prints as "0.1".
    char buf[64];
    auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::general, 7);
    double rounded = 0;
    std::from_chars(buf, res.ptr, rounded);
    return General(rounded, 7);
}

std::string FormatDouble(double value) { return General(value, 15); }

std::string FormatFixed(float value, int decimals) { return Fixed(value, 7, decimals); }

std::string FormatFixed(double value, int decimals) { return Fixed(value, 15, decimals); }

}  // namespace stage
