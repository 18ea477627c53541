/*
 * Converts records by handing the text side to protobuf's TextFormat and the binary side to the
 * records codec. Both readers fill a new message made from the prototype, which sets the type and
 * stays unchanged, and pass its ownership to the caller.
 */
#include "tools/record-text/record_text.h"

#include <fmt/format.h>
#include <google/protobuf/io/tokenizer.h>
#include <google/protobuf/text_format.h>

#include "records/record_codec.h"

namespace record_text {
namespace {

class FirstError : public google::protobuf::io::ErrorCollector {
public:
    void AddError(int line, int column, const std::string& message) override {
        if (message_.empty()) message_ = fmt::format("line {}, column {}: {}", line + 1, column + 1, message);
    }
    const std::string& message() const { return message_; }

private:
    std::string message_;
};

}  // namespace

std::string ToText(const google::protobuf::Message& record) {
    google::protobuf::TextFormat::Printer printer;
    printer.SetUseUtf8StringEscaping(true);
    std::string text;
    printer.PrintToString(record, &text);
    return text;
}

std::unique_ptr<google::protobuf::Message> FromText(const google::protobuf::Message& prototype,
                                                    std::string_view text) {
    std::unique_ptr<google::protobuf::Message> record(prototype.New());
    FirstError errors;
    google::protobuf::TextFormat::Parser parser;
    // The parser keeps this pointer, so the collector must live until parsing ends.
    parser.RecordErrorsTo(&errors);
    if (!parser.ParseFromString(std::string(text), record.get())) {
        throw records::ParseError(fmt::format("{} text is malformed: {}", prototype.GetTypeName(),
                                              errors.message().empty() ? "unreadable" : errors.message()));
    }
    return record;
}

std::unique_ptr<google::protobuf::Message> FromBinary(const google::protobuf::Message& prototype,
                                                      std::span<const std::uint8_t> bytes) {
    std::unique_ptr<google::protobuf::Message> record(prototype.New());
    records::MergeFrom(*record, bytes);
    return record;
}

std::vector<std::uint8_t> ToBinary(const google::protobuf::Message& record) { return records::Encode(record); }

}  // namespace record_text
