#pragma once
// The failures of record reading and writing. Callers that take bytes from
// the host let these propagate: the command that carried the bytes ends
// without an answer.

#include <stdexcept>
#include <string>

namespace records {

// The bytes are not a well-formed record (truncated data, a bad varint or
// length, a length running past the end, an invalid tag or wire type, a text
// field that is not UTF-8).
class ParseError : public std::runtime_error {
public:
    explicit ParseError(const std::string& what) : std::runtime_error(what) {}
};

// The target array is smaller than the record's encoded size.
class OutOfSpaceError : public std::runtime_error {
public:
    explicit OutOfSpaceError(const std::string& what) : std::runtime_error(what) {}
};

}  // namespace records
