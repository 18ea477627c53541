#pragma once
// The value of one member of a bone-value or slider-value text (the sculpt
// files, the slider readout, the script module's loaders): the member's
// value text parsed as a float, so every reader takes the same members.
// Any thread.

#include <optional>

#include <nlohmann/json.hpp>

namespace avatar {

// A JSON number, or a text holding a decimal number: white space around it,
// at most one leading sign, "." as the decimal point on every device.
// Nothing for anything else ("0,5", "+-5", true, an object). A value beyond
// the float range becomes an infinity of its sign and one too small a zero;
// NaN and infinities are returned as they are, for the caller to leave out
// or refuse.
std::optional<float> MemberValueAsFloat(const nlohmann::json& value);

}  // namespace avatar
