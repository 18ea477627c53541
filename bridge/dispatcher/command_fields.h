#pragma once
// CommandFields: the parameter text of a dispatcher command, split at every
// '#', and the typed readers the command rows use.
//
// Splitting keeps empty fields: "a##b" is three fields, "" is one empty
// field. Readers throw FieldError, naming the field, when a row needs a field
// the text lacks or one that does not parse; the dispatcher turns that into
// an error in the log and ends the command there.
//
// Numbers are read with the stage's fixed culture (decimal point '.', group
// separator ','), so the same text means the same value on every device:
//   int:   optional white space, an optional sign, decimal digits, optional
//          white space; a value outside the signed 32-bit range fails.
//   float: optional white space and sign, digits with ',' group separators
//          before the point, an optional fraction and exponent, or
//          "Infinity" / "NaN"; rounded to single precision.
//   bool:  true only for exactly "true".

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace stage {

class FieldError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

std::vector<std::string> SplitFields(std::string_view text);
std::optional<std::int32_t> ParseCommandInt(std::string_view text) noexcept;
std::optional<float> ParseCommandFloat(std::string_view text);

class CommandFields {
public:
    explicit CommandFields(std::string_view text) : fields_(SplitFields(text)) {}

    std::size_t count() const noexcept { return fields_.size(); }
    const std::vector<std::string>& all() const noexcept { return fields_; }

    // Field i; throws FieldError when the text has fewer fields.
    const std::string& Text(std::size_t i) const;
    std::int32_t Int(std::size_t i) const;
    float Float(std::size_t i) const;
    bool Bool(std::size_t i) const { return Text(i) == "true"; }

private:
    std::vector<std::string> fields_;
};

}  // namespace stage
