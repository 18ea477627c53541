#pragma once
// Numbers as text, independent of the device's locale: a phone set to a
// comma-decimal language must still read "0.5" as one half. Any thread.

#include <optional>
#include <string>
#include <string_view>

namespace stage {

// Signed 32-bit decimal with optional surrounding white space and one
// leading sign; nothing on overflow or any other character.
std::optional<int> ParseInt32(std::string_view text) noexcept;

// Decimal floating-point text ("0.5", "-1e3"), surrounding white space allowed.
std::optional<double> ParseDouble(std::string_view text) noexcept;

// The general format: at most 7 significant digits for float, 15 for double,
// shortest form ("1", "0.5", "0.6666667", "1E-05").
std::string FormatFloat(float value);
std::string FormatDouble(double value);

// Fixed decimals, the pattern "#0.0" for decimals = 1: at least one integer
// digit, exactly `decimals` after the point, halves away from zero. The
// value is first taken at its type's precision (7 significant digits for
// float, 15 for double), so 0.35f gives "0.4" although its binary value is
// a little below one half. A negative value that rounds to zero prints
// without its sign ("0.0").
std::string FormatFixed(float value, int decimals);
std::string FormatFixed(double value, int decimals);

}  // namespace stage
