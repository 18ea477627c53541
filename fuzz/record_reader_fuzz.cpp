// Every record type through the stage's reader: the first byte picks the
// type, the rest is the wire input. A record that reads must encode to bytes
// that read back to the same encoding (the wire rules are idempotent).
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <span>

#include "records/record_codec.h"
#include "records/record_errors.h"
#include "records/record_types.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    static const auto names = records::RecordTypeNames();
    const auto* prototype = records::FindRecordType(names[data[0] % names.size()]);
    std::unique_ptr<google::protobuf::Message> record(prototype->New());
    try {
        records::MergeFrom(*record, std::span(data + 1, size - 1));
    } catch (const records::ParseError&) {
        return 0;
    }
    const auto once = records::Encode(*record);
    std::unique_ptr<google::protobuf::Message> again(prototype->New());
    records::MergeFrom(*again, once);  // must not throw: our own encoding
    if (records::Encode(*again) != once) std::abort();
    return 0;
}
