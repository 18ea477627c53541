/*
 * Holds the parts of table reading that don't depend on the row type, so the TableFile template
 * can share one compiled copy. Bytes come from ReadTableFile, become text in DecodeTableBytes and
 * are cut into header, meta and data cells by SplitTableText; the template then builds the rows.
 * The remaining functions supply names for error reports. The only shared state is the global
 * exception handler, which starts out empty.
 */
#include "core/tables/table_file.h"

#include <cxxabi.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>

#include "engine/core/text_encoding.h"
#include "engine/io/path.h"
#include "engine/io/storage.h"

namespace stage {

TableFileExceptionDelegate TableFileStaticConfig::GlobalExceptionEvent;

// The name opens the message of a thrown TableFileException, as in "NotFoundRow - 12". A new
// enumerator needs its case here, else it reads "Unknown".
const char* TableFileExceptionTypeName(TableFileExceptionType type) noexcept {
    switch (type) {
        case TableFileExceptionType::DuplicatedKey: return "DuplicatedKey";
        case TableFileExceptionType::HeadLineNull: return "HeadLineNull";
        case TableFileExceptionType::MetaLineNull: return "MetaLineNull";
        case TableFileExceptionType::NotFoundHeader: return "NotFoundHeader";
        case TableFileExceptionType::NotFoundGetMethod: return "NotFoundGetMethod";
        case TableFileExceptionType::NotFoundPrimaryKey: return "NotFoundPrimaryKey";
        case TableFileExceptionType::NotFoundRow: return "NotFoundRow";
    }
    return "Unknown";
}

namespace detail {

namespace {

// Gives one cell more than there are separators, so empty cells keep their column: "a", tab, tab,
// "b" yields "a", "", "b". An empty line yields one empty cell.
std::vector<std::string> SplitAt(const std::string& line, const std::vector<char>& separators) {
    std::vector<std::string> cells;
    std::string cell;
    for (char c : line) {
        if (std::find(separators.begin(), separators.end(), c) != separators.end()) {
            cells.push_back(std::move(cell));
            cell.clear();
        } else {
            cell.push_back(c);
        }
    }
    cells.push_back(std::move(cell));
    return cells;
}

// Tabs count as white space, so a row of nothing but empty tab-separated cells is blank too.
bool IsBlank(const std::string& line) {
    return std::all_of(line.begin(), line.end(), [](unsigned char c) { return std::isspace(c); });
}

}  // namespace

std::optional<TableTextLines> SplitTableText(const std::string& text, const std::vector<char>& separators) {
    std::string joined;
    joined.reserve(text.size());
    for (char c : text)
        if (c != '\n') joined.push_back(c);
    // A final line end leaves an empty last piece: header, meta and one row, each ended by CR LF,
    // give four pieces, and the blank test below drops the fourth.
    std::vector<std::string> lines = SplitKeepEmpty(joined, '\r');
    if (lines.size() < 2) return std::nullopt;
    TableTextLines out;
    out.header = SplitAt(lines[0], separators);
    out.meta = SplitAt(lines[1], separators);
    // Fewer meta cells are fine, as the table treats the missing ones as absent.
    if (out.meta.size() > out.header.size())
        throw TableFieldError("the meta line has " + std::to_string(out.meta.size()) + " cells, the header line " +
                              std::to_string(out.header.size()));
    // Data rows aren't checked against the header's width, so a row may be shorter or longer than
    // it.
    for (std::size_t i = 2; i < lines.size(); ++i)
        if (!IsBlank(lines[i])) out.rows.push_back(SplitAt(lines[i], separators));
    return out;
}

std::string DecodeTableBytes(const std::vector<std::uint8_t>& bytes, TableEncoding) {
    const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    return std::string(engine::StripByteOrderMark(text));
}

std::vector<std::uint8_t> ReadTableFile(const std::string& path, std::string* fileName) {
    std::string error;
    auto bytes = engine::File::ReadAllBytes(path, &error);
    if (!bytes) throw TableFieldError(error);
    if (fileName) *fileName = engine::Path::GetFileNameWithoutExtension(path);
    return std::move(*bytes);
}

std::string RowTypeName(const std::type_info& type) {
    int status = 0;
    char* demangled = abi::__cxa_demangle(type.name(), nullptr, nullptr, &status);
    // Falls back to the raw type name when demangling fails. The demangled buffer comes from
    // malloc, hence the free, which accepts null.
    std::string name = status == 0 && demangled ? demangled : type.name();
    std::free(demangled);
    const auto cut = name.rfind("::");
    // Keeps what follows the last "::": "stage::TableObjectRow" becomes "TableObjectRow".
    return cut == std::string::npos ? name : name.substr(cut + 2);
}

}  // namespace detail

}  // namespace stage
