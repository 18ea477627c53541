/*
 * Encodes and decodes protobuf records through reflection, so one set of functions serves every
 * record type. Writing goes through Writable, which swaps in a cleaned copy if the record holds a
 * -0.0, then SizeOf, which measures it and caches the sizes, then WriteCached, which relies on
 * those sizes. The message must not change between the last two steps. Reading builds the result
 * in a separate message and swaps it in only after the whole input has parsed.
 */
#include "records/record_codec.h"

#include <climits>
#include <cmath>
#include <memory>
#include <mutex>
#include <string>

#include <fmt/format.h>
#include <google/protobuf/io/coded_stream.h>
#include <google/protobuf/io/zero_copy_stream_impl_lite.h>
#include <google/protobuf/stubs/logging.h>

#include "engine/core/debug.h"

namespace records {
namespace {

using google::protobuf::FieldDescriptor;
using google::protobuf::Message;
using google::protobuf::Reflection;

// Both zeros compare equal to 0.0, so the sign bit is what tells them apart. NaN fails the
// comparison and is kept.
bool IsNegativeZero(double value) { return value == 0.0 && std::signbit(value); }

// Only singular floats are defaults-checked on the wire; elements of a
// repeated float list are written as they are, so they are left alone.
bool HasNegativeZero(const Message& message) {
    const Reflection* reflection = message.GetReflection();
    const auto* descriptor = message.GetDescriptor();
    for (int i = 0; i < descriptor->field_count(); ++i) {
        const FieldDescriptor* field = descriptor->field(i);
        // Reflection presents a map as a repeated list of entry messages, so map values are
        // searched as well. A singular message is entered only when present: an unset one reads as
        // its default instance, and a type containing itself would then recurse without end.
        if (field->cpp_type() == FieldDescriptor::CPPTYPE_MESSAGE) {
            if (field->is_repeated()) {
                const int count = reflection->FieldSize(message, field);
                for (int j = 0; j < count; ++j) {
                    if (HasNegativeZero(reflection->GetRepeatedMessage(message, field, j))) return true;
                }
            } else if (reflection->HasField(message, field) &&
                       HasNegativeZero(reflection->GetMessage(message, field))) {
                return true;
            }
        } else if (!field->is_repeated()) {
            if (field->cpp_type() == FieldDescriptor::CPPTYPE_FLOAT &&
                IsNegativeZero(reflection->GetFloat(message, field))) {
                return true;
            }
            if (field->cpp_type() == FieldDescriptor::CPPTYPE_DOUBLE &&
                IsNegativeZero(reflection->GetDouble(message, field))) {
                return true;
            }
        }
    }
    return false;
}

void ClearNegativeZeros(Message& message) {
    const Reflection* reflection = message.GetReflection();
    const auto* descriptor = message.GetDescriptor();
    for (int i = 0; i < descriptor->field_count(); ++i) {
        const FieldDescriptor* field = descriptor->field(i);
        // This walk must match HasNegativeZero, or a value found there would survive here. The
        // HasField test also matters because MutableMessage creates an unset message, which would
        // then be present and written out.
        if (field->cpp_type() == FieldDescriptor::CPPTYPE_MESSAGE) {
            if (field->is_repeated()) {
                const int count = reflection->FieldSize(message, field);
                for (int j = 0; j < count; ++j) {
                    ClearNegativeZeros(*reflection->MutableRepeatedMessage(&message, field, j));
                }
            } else if (reflection->HasField(message, field)) {
                ClearNegativeZeros(*reflection->MutableMessage(&message, field));
            }
        } else if (!field->is_repeated()) {
            if (field->cpp_type() == FieldDescriptor::CPPTYPE_FLOAT &&
                IsNegativeZero(reflection->GetFloat(message, field))) {
                reflection->SetFloat(&message, field, 0.0f);
            }
            if (field->cpp_type() == FieldDescriptor::CPPTYPE_DOUBLE &&
                IsNegativeZero(reflection->GetDouble(message, field))) {
                reflection->SetDouble(&message, field, 0.0);
            }
        }
    }
}

// The record as it is to be written: itself, or a copy without -0.0 floats
// when it holds any (rare, so the common path copies nothing).
const Message& Writable(const Message& record, std::unique_ptr<Message>& copy) {
    // The result refers either to the caller's record or to the message owned by `copy`, so both
    // must outlive its use. The caller's record is never modified.
    if (!HasNegativeZero(record)) return record;
    copy.reset(record.New());
    copy->CopyFrom(record);
    ClearNegativeZeros(*copy);
    return *copy;
}

std::size_t SizeOf(const Message& writable) {
    // ByteSizeLong also stores the sizes of nested messages, which SerializeWithCachedSizes later
    // reads instead of computing them.
    const std::size_t size = writable.ByteSizeLong();
    // The protobuf streams take their length as an int, so a larger size could not be passed on.
    if (size > static_cast<std::size_t>(INT_MAX)) {
        throw OutOfSpaceError(fmt::format("{} record of {} bytes is too large to write",
                                          writable.GetTypeName(), size));
    }
    return size;
}

// Sizes were cached by SizeOf just before.
void WriteCached(const Message& writable, std::uint8_t* out, std::size_t size) {
    google::protobuf::io::ArrayOutputStream stream(out, static_cast<int>(size));
    google::protobuf::io::CodedOutputStream coded(&stream);
    coded.SetSerializationDeterministic(true);  // map entries in key order
    writable.SerializeWithCachedSizes(&coded);
    // Trim hands the unused part of the buffer back and flushes, so the error state and the byte
    // count are final when tested.
    coded.Trim();
    if (coded.HadError() || static_cast<std::size_t>(coded.ByteCount()) != size) {
        throw OutOfSpaceError(fmt::format("writing a {} record did not fill its {} bytes",
                                          writable.GetTypeName(), size));
    }
}

// The runtime reports what it refuses (such as a text field that is not
// UTF-8) through its own log; route that into the stage's log.
void RouteRuntimeLog() {
    static std::once_flag once;
    // The log handler is global to the process, so one installation serves all later calls.
    std::call_once(once, [] {
        google::protobuf::SetLogHandler([](google::protobuf::LogLevel level, const char* /*file*/,
                                           int /*line*/, const std::string& message) {
            if (level >= google::protobuf::LOGLEVEL_ERROR) {
                engine::Debug::LogError(message);
            } else if (level == google::protobuf::LOGLEVEL_WARNING) {
                engine::Debug::LogWarning(message);
            } else {
                engine::Debug::Log(message);
            }
        });
    });
}

}  // namespace

std::size_t CalculateSize(const Message& record) {
    std::unique_ptr<Message> copy;
    // The copy is a local declared outside the call, which keeps it alive while SizeOf measures
    // it.
    return SizeOf(Writable(record, copy));
}

std::size_t WriteTo(const Message& record, std::span<std::uint8_t> out) {
    RouteRuntimeLog();
    std::unique_ptr<Message> copy;
    const Message& writable = Writable(record, copy);
    const std::size_t size = SizeOf(writable);
    // Tested before any byte is written. A larger array is fine: with a size of 10 and room for
    // 16, bytes 0 to 9 are filled and 10 is returned.
    if (out.size() < size) {
        throw OutOfSpaceError(fmt::format("{} record needs {} bytes, the array holds {}",
                                          record.GetTypeName(), size, out.size()));
    }
    WriteCached(writable, out.data(), size);
    return size;
}

std::vector<std::uint8_t> Encode(const Message& record) {
    RouteRuntimeLog();
    std::unique_ptr<Message> copy;
    const Message& writable = Writable(record, copy);
    // The size comes from the cleaned message, so the array fits exactly. A record with nothing to
    // write gives an empty array.
    std::vector<std::uint8_t> bytes(SizeOf(writable));
    WriteCached(writable, bytes.data(), bytes.size());
    return bytes;
}

void MergeFrom(Message& record, std::span<const std::uint8_t> data) {
    RouteRuntimeLog();
    if (data.size() > static_cast<std::size_t>(INT_MAX)) {
        throw ParseError(fmt::format("{} record of {} bytes is too large to read",
                                     record.GetTypeName(), data.size()));
    }
    // Read into a copy so a failure leaves the caller's record untouched; a
    // plain merge of a parsed record would not do, since a scalar read as 0
    // must still overwrite.
    std::unique_ptr<Message> work(record.New());
    work->CopyFrom(record);
    google::protobuf::io::CodedInputStream input(data.data(), static_cast<int>(data.size()));
    // The first test catches broken fields. The second catches input where parsing stopped early,
    // such as at a zero byte in place of a tag. Being a partial merge, it does not report missing
    // required fields.
    if (!work->MergePartialFromCodedStream(&input) || !input.ConsumedEntireMessage()) {
        throw ParseError(fmt::format("{} record is malformed ({} bytes)", record.GetTypeName(),
                                     data.size()));
    }
    // This also drops unknown fields that the caller's record already held, since they were copied
    // into the working message.
    work->DiscardUnknownFields();
    // Swap needs two messages of the same type, which New guarantees. The old contents are freed
    // along with the working message.
    record.GetReflection()->Swap(&record, work.get());
}

}  // namespace records
