#pragma once
// Conversion of stage records between their binary form and the protobuf
// text format, so ".config" files and host payloads can be read and written
// by hand. Binary output follows the stage's wire rules (records/record_codec.h);
// text output keeps UTF-8 text readable (Chinese cloth names stay as they are).

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <google/protobuf/message.h>

namespace record_text {

// The record's text form, one field per line, ending with a newline (empty
// for an all-default record).
std::string ToText(const google::protobuf::Message& record);

// Reads `text` as a record of the prototype's type. Throws records::ParseError
// naming the line and column of the first problem (unknown field names included).
std::unique_ptr<google::protobuf::Message> FromText(const google::protobuf::Message& prototype,
                                                    std::string_view text);

// Reads binary bytes as a record of the prototype's type. Throws records::ParseError.
std::unique_ptr<google::protobuf::Message> FromBinary(const google::protobuf::Message& prototype,
                                                      std::span<const std::uint8_t> bytes);

// The record's binary form under the stage's wire rules.
std::vector<std::uint8_t> ToBinary(const google::protobuf::Message& record);

}  // namespace record_text
