#pragma once
// Writing and reading any record of the stage under its wire rules.
//
// The generated classes would write a -0.0 float and keep unknown fields, and
// their map order is unspecified; these functions are the one way records are
// written and read so that the bytes follow the record conventions:
// - Encoding: fields in ascending number order, each only when it differs from
//   its default (a -0.0 float counts as 0 and is left out, a NaN is written),
//   present message fields always, map entries sorted by key.
// - Decoding: unknown fields and known numbers with another wire type are
//   dropped; malformed input throws ParseError and leaves the target as it was.
//
// Size records with CalculateSize, never with ByteSizeLong, which counts the
// -0.0 floats that WriteTo leaves out. Main thread or any one thread per
// record; nothing here holds shared state.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include <google/protobuf/message.h>

#include "records/record_errors.h"

namespace records {

// Exact number of bytes WriteTo and Encode produce for `record`.
std::size_t CalculateSize(const google::protobuf::Message& record);

// Writes `record` to the front of `out` and returns the byte count. Throws
// OutOfSpaceError, writing nothing, when `out` is smaller than the size.
std::size_t WriteTo(const google::protobuf::Message& record, std::span<std::uint8_t> out);

// The record's encoding in a new array of exactly its size.
std::vector<std::uint8_t> Encode(const google::protobuf::Message& record);

// Reads fields from `data` into `record`: scalars overwrite, message fields
// merge, repeated fields append, map keys take the later value. Throws
// ParseError on malformed input; `record` is then unchanged.
void MergeFrom(google::protobuf::Message& record, std::span<const std::uint8_t> data);

// A new record of type T read from `data`. Throws ParseError.
template <class T>
T Parse(std::span<const std::uint8_t> data) {
    T record;
    MergeFrom(record, data);
    return record;
}

}  // namespace records
