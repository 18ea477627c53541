/*
 * Adds exact-size, file and stream handling around the record codec, which does the actual
 * encoding and parsing.
 */
#include "records/protobuf_helper.h"

#include <fstream>
#include <iterator>
#include <stdexcept>

#include <fmt/format.h>

namespace records {

Tutorial::RoleInfoPB ProtobufHelper::DeSerializeRoleInfoPB(std::span<const std::uint8_t> data) {
    return Parse<Tutorial::RoleInfoPB>(data);
}

Tutorial::EmojiInfoPB ProtobufHelper::DeSerializeEmojiInfoPB(std::span<const std::uint8_t> data) {
    return Parse<Tutorial::EmojiInfoPB>(data);
}

void ProtobufHelper::WriteToRoleInfoPB(const Tutorial::RoleInfoPB& record, std::span<std::uint8_t> bytes) {
    const std::size_t size = CalculateSize(record);
    // With a size of 10, an array of 12 is refused here, one of 8 is refused by WriteTo, and 10
    // passes.
    if (bytes.size() > size) {
        throw std::invalid_argument(fmt::format(
            "RoleInfoPB needs an array of exactly {} bytes, got {}", size, bytes.size()));
    }
    WriteTo(record, bytes);  // throws OutOfSpaceError when the array is short
}

void ProtobufHelper::WriteRecordFile(const std::filesystem::path& file,
                                     const google::protobuf::Message& value) {
    // Encoded first, so a record that cannot be encoded leaves an existing file as it was.
    const std::vector<std::uint8_t> bytes = Encode(value);
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    if (!out) throw std::runtime_error(fmt::format("cannot create record file {}", file.string()));
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // Closing flushes the buffered bytes, so a write that fails only at that point still shows in
    // the test below.
    out.close();
    if (!out) throw std::runtime_error(fmt::format("cannot write record file {}", file.string()));
}

std::vector<std::uint8_t> ProtobufHelper::ReadRest(std::istream& stream) {
    std::vector<std::uint8_t> bytes;
    char buffer[4096];
    // The last, short read fails but still delivers bytes, which gcount reveals. A stream of 5000
    // bytes gives 4096, then 904, then 0, which ends the loop.
    while (stream.read(buffer, sizeof buffer) || stream.gcount() > 0) {
        bytes.insert(bytes.end(), buffer, buffer + stream.gcount());
    }
    // Reaching the end sets eofbit and failbit, not badbit, so a normal end does not throw.
    if (stream.bad()) throw std::runtime_error("cannot read the record stream");
    return bytes;
}

}  // namespace records
