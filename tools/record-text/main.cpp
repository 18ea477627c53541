// record-text: converts a stage record between its binary form and the
// protobuf text format.
//
//   record-text to-text RoleInfoPB role.config -o role.txt
//   record-text to-binary RoleInfoPB role.txt -o role.config
//   record-text types
//
// Input "-" (the default) is standard input, output "-" (the default) is
// standard output. Exit status 0 on success, 1 on an unknown record type or
// unreadable input, and the command-line parser's own status on a usage error.

#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

#include "records/record_errors.h"
#include "records/record_types.h"
#include "tools/record-text/record_text.h"

namespace {

// Takes in the whole input before anything is converted. A path that cannot be opened throws,
// while an empty file gives an empty string and no error.
std::string ReadAll(const std::string& path) {
    if (path == "-") return {std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>()};
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot open " + path);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteAll(const std::string& path, const std::string& bytes) {
    if (path == "-") {
        std::cout.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        // Flushing before the test brings out a write error that buffering could otherwise hide
        // until after main had returned 0.
        std::cout.flush();
        if (!std::cout) throw std::runtime_error("cannot write standard output");
        return;
    }
    // An existing file is emptied here. main calls this after the conversion has succeeded, so
    // malformed input leaves the old file alone, and input and output may name the same file.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // A failed open, write or final flush leaves the stream in a failed state, so the one test
    // after closing covers all three.
    out.close();
    if (!out) throw std::runtime_error("cannot write " + path);
}

// Turns the null pointer for an unknown name into an error listing the known ones, so main can use
// the result unchecked.
const google::protobuf::Message& RecordType(const std::string& name) {
    if (const auto* prototype = records::FindRecordType(name)) return *prototype;
    std::string known;
    for (auto type : records::RecordTypeNames()) known += " " + std::string(type);
    throw std::runtime_error("unknown record type \"" + name + "\"; known:" + known);
}

}  // namespace

int main(int argc, char** argv) {
    CLI::App app{"Converts a stage record between its binary form and the protobuf text format."};
    // Exactly one subcommand gets through, so once "types" is ruled out, not being to-text means
    // to-binary.
    app.require_subcommand(1);

    std::string type;
    std::string input = "-";
    std::string output = "-";

    auto* toText = app.add_subcommand("to-text", "binary record to text");
    auto* toBinary = app.add_subcommand("to-binary", "text record to binary");
    for (auto* command : {toText, toBinary}) {
        command->add_option("type", type, "record type, e.g. RoleInfoPB")->required();
        command->add_option("input", input, "input file, - for standard input");
        command->add_option("-o,--output", output, "output file, - for standard output");
    }
    auto* types = app.add_subcommand("types", "list the record types");

    // Returns from main by itself on a usage error or after printing help, so nothing below runs
    // then.
    CLI11_PARSE(app, argc, argv);

    try {
        if (types->parsed()) {
            for (auto name : records::RecordTypeNames()) std::cout << name << '\n';
            return 0;
        }
        // Looked up before reading, so a mistyped name fails at once instead of waiting on
        // standard input.
        const auto& prototype = RecordType(type);
        const std::string data = ReadAll(input);
        if (toText->parsed()) {
            const auto* begin = reinterpret_cast<const std::uint8_t*>(data.data());
            const auto record = record_text::FromBinary(prototype, {begin, data.size()});
            WriteAll(output, record_text::ToText(*record));
        } else {
            const auto record = record_text::FromText(prototype, data);
            const auto bytes = record_text::ToBinary(*record);
            WriteAll(output, std::string(bytes.begin(), bytes.end()));
        }
        return 0;
    } catch (const std::exception& error) {
        std::cerr << "record-text: " << error.what() << '\n';
        return 1;
    }
}
