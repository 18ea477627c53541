#pragma once
// ProtobufHelper: how the role side parses and writes records.
//
// Static operations only; no state. Failures propagate as exceptions
// (records::ParseError, records::OutOfSpaceError, std::invalid_argument,
// std::runtime_error for files), so a command whose bytes are bad ends
// without an answer. The generic operations work on any record type of the
// stage through the runtime's reflection and follow the same wire rules.

#include <concepts>
#include <cstdint>
#include <filesystem>
#include <istream>
#include <span>
#include <vector>

#include <google/protobuf/message.h>

#include "records/emoji_info.pb.h"
#include "records/record_codec.h"
#include "records/role_info.pb.h"

namespace records {

template <class T>
concept Record = std::derived_from<T, google::protobuf::Message>;

class ProtobufHelper {
public:
    ProtobufHelper() = delete;

    // Parses an appearance record. Throws ParseError on malformed bytes.
    static Tutorial::RoleInfoPB DeSerializeRoleInfoPB(std::span<const std::uint8_t> data);

    // Parses a sticker record. Throws ParseError on malformed bytes.
    static Tutorial::EmojiInfoPB DeSerializeEmojiInfoPB(std::span<const std::uint8_t> data);

    // Writes `record` into `bytes`, which must hold exactly CalculateSize(record)
    // bytes: a shorter array throws OutOfSpaceError, a longer one throws
    // std::invalid_argument (its zero tail would not read back as a record).
    // Nothing is written on failure.
    static void WriteToRoleInfoPB(const Tutorial::RoleInfoPB& record, std::span<std::uint8_t> bytes);

    // The value's encoding in a new array of exactly its size.
    template <Record T>
    static std::vector<std::uint8_t> Serialize1(const T& value) {
        return Encode(value);
    }

    // Creates `file` (replacing an existing one) holding the value's encoding.
    // Throws std::runtime_error when the file cannot be written.
    template <Record T>
    static void Serialize(const std::filesystem::path& file, const T& value) {
        WriteRecordFile(file, value);
    }

    template <Record T>
    static T DeSerialize(std::span<const std::uint8_t> bytes) {
        return Parse<T>(bytes);
    }

    // Decodes the rest of `stream`, from its current position to its end.
    template <Record T>
    static T DeSerialize(std::istream& stream) {
        const std::vector<std::uint8_t> bytes = ReadRest(stream);
        return Parse<T>(bytes);
    }

private:
    static void WriteRecordFile(const std::filesystem::path& file, const google::protobuf::Message& value);
    static std::vector<std::uint8_t> ReadRest(std::istream& stream);
};

}  // namespace records
