#include "core/number_text.h"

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

}  // namespace stage
