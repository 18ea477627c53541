#include "avatar/sculpt/value_text.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <string>
#include <string_view>

namespace avatar {

namespace {

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

// A double as a float without the undefined narrowing of values beyond the
// float range.
float Narrow(double d) {
    constexpr double kMax = std::numeric_limits<float>::max();
    if (d > kMax) return std::numeric_limits<float>::infinity();
    if (d < -kMax) return -std::numeric_limits<float>::infinity();
    return static_cast<float>(d);
}

std::optional<float> ParseText(std::string_view t) {
    while (!t.empty() && IsSpace(t.front())) t.remove_prefix(1);
    while (!t.empty() && IsSpace(t.back())) t.remove_suffix(1);
    // from_chars takes a '-' but no '+'; a second sign after the '+' is refused.
    if (!t.empty() && t.front() == '+') {
        t.remove_prefix(1);
        if (!t.empty() && t.front() == '-') return std::nullopt;
    }
    if (t.empty()) return std::nullopt;
    double d = 0;
    const auto [ptr, ec] = std::from_chars(t.data(), t.data() + t.size(), d);
    if (ptr != t.data() + t.size()) return std::nullopt;
    if (ec == std::errc::result_out_of_range) {
        // Out of the double range either way: a negative exponent makes it
        // tiny, anything else huge.
        const bool negative = t.front() == '-';
        const auto e = t.find_first_of("eE");
        const bool tiny = e != std::string_view::npos && e + 1 < t.size() && t[e + 1] == '-';
        if (tiny) return negative ? -0.f : 0.f;
        return negative ? -std::numeric_limits<float>::infinity() : std::numeric_limits<float>::infinity();
    }
    if (ec != std::errc()) return std::nullopt;
    return Narrow(d);
}

}  // namespace

std::optional<float> MemberValueAsFloat(const nlohmann::json& value) {
    if (value.is_number()) return Narrow(value.get<double>());
    if (!value.is_string()) return std::nullopt;
    return ParseText(value.get_ref<const std::string&>());
}

}  // namespace avatar
