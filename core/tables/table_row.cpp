/*
 * Turns the text cells of a table row into values and gives access to them by column index or
 * header name. For auto-parsed rows, the table looks up a parser by name in FindParser and hands
 * it the cell and the column's default text; the parsers share one pattern, in which an empty cell
 * takes the default. Rows keep their cells as text in Values, and each read or write by index
 * passes the range check in Cell. TableObjectRow differs in reading numeric cells as doubles,
 * which also decides the type of its primary key. Malformed cells, bad indexes and unknown headers
 * end in a TableFieldError.
 */
#include "core/tables/table_row.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <limits>

#include "core/number_text.h"

namespace stage {

namespace detail {

namespace {

// Returns a view into the same characters, so the text passed in must outlive it. The casts keep
// bytes above 127, as in UTF-8 text, from reaching isspace as negative values.
std::string_view Trim(std::string_view text) {
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.remove_suffix(1);
    return text;
}

// Integers as decimal text with white space around and one leading sign,
// read by from_chars so the locale never takes part.
template <class T>
std::optional<T> ParseInteger(std::string_view text) {
    text = Trim(text);
    // from_chars accepts a leading minus for signed types but no plus, so the plus is removed by
    // hand.
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    if (text.empty() || text.front() == '+') return std::nullopt;
    T value{};
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Text left over counts as failure, since from_chars stops at the first foreign character:
    // "12a" and "1.5" are rejected, as are numbers too large for T and "-1" for an unsigned T.
    if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

}  // namespace

// Get_double, Get_float and TableObjectRow::Get all come through here, so they agree on which
// texts are numbers.
std::optional<double> ParseTableNumber(std::string_view text) { return ParseDouble(text); }

// Must not return: the parsers dereference their empty result right after calling it.
void ThrowParse(const std::string& text, const char* typeName) {
    throw TableFieldError("Input string was not in a correct format (" + std::string(typeName) + "): \"" + text + "\"");
}

// Gives one part more than there are separators and never an empty list: "a,,b" yields "a", "",
// "b", and "" yields one empty part.
std::vector<std::string> SplitKeepEmpty(const std::string& text, char separator) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (;;) {
        const auto cut = text.find(separator, start);
        parts.push_back(text.substr(start, cut == std::string::npos ? std::string::npos : cut - start));
        if (cut == std::string::npos) break;
        start = cut + 1;
    }
    return parts;
}

template <class T>
T IntegerOrThrow(const std::string& cell, const std::string& defaultText, const char* typeName) {
    // Only a truly empty cell takes the default. A cell holding a single space is not empty, trims
    // to nothing and throws. A malformed default throws as well, with its own text in the message.
    const std::string& text = cell.empty() ? defaultText : cell;
    if (text.empty()) return 0;
    auto value = ParseInteger<T>(text);
    if (!value) ThrowParse(text, typeName);
    return *value;
}

}  // namespace detail

// Text comes back unchanged and a number is formatted. Used for keys in error reports and for
// cells written by SetItem.
std::string TableValueText(const TableValue& value) {
    if (const auto* text = std::get_if<std::string>(&value)) return *text;
    return FormatDouble(std::get<double>(value));
}

// ---- parsers ----

std::string TableRowFieldParser::Get_String(const std::string& cell, const std::string& defaultText) {
    return cell.empty() ? defaultText : cell;
}
std::string TableRowFieldParser::Get_string(const std::string& cell, const std::string& defaultText) {
    return Get_String(cell, defaultText);
}

double TableRowFieldParser::Get_double(const std::string& cell, const std::string& defaultText) {
    const std::string& text = cell.empty() ? defaultText : cell;
    if (text.empty()) return 0;
    auto value = detail::ParseTableNumber(text);
    if (!value) detail::ThrowParse(text, "double");
    return *value;
}
double TableRowFieldParser::Get_number(const std::string& cell, const std::string& defaultText) {
    return Get_double(cell, defaultText);
}
double TableRowFieldParser::Get_Number(const std::string& cell, const std::string& defaultText) {
    return Get_double(cell, defaultText);
}

int TableRowFieldParser::Get_int(const std::string& cell, const std::string& defaultText) {
    return detail::IntegerOrThrow<int>(cell, defaultText, "int");
}
int TableRowFieldParser::Get_Int32(const std::string& cell, const std::string& defaultText) {
    return Get_int(cell, defaultText);
}
std::int64_t TableRowFieldParser::Get_long(const std::string& cell, const std::string& defaultText) {
    return detail::IntegerOrThrow<std::int64_t>(cell, defaultText, "long");
}
std::uint32_t TableRowFieldParser::Get_uint(const std::string& cell, const std::string& defaultText) {
    return detail::IntegerOrThrow<std::uint32_t>(cell, defaultText, "uint");
}

float TableRowFieldParser::Get_float(const std::string& cell, const std::string& defaultText) {
    const std::string& text = cell.empty() ? defaultText : cell;
    if (text.empty()) return 0;
    auto value = detail::ParseTableNumber(text);
    // A finite number beyond float's range is an overflow, as the parser of
    // the type reports it.
    if (!value || (std::isfinite(*value) && std::fabs(*value) > std::numeric_limits<float>::max()))
        detail::ThrowParse(text, "float");
    return static_cast<float>(*value);
}

bool TableRowFieldParser::Get_Boolean(const std::string& cell, const std::string& defaultText) {
    // With cell and default both empty, the text falls through to Get_int, which gives 0 and so
    // false.
    const std::string& text = cell.empty() ? defaultText : cell;
    std::string lowered(detail::Trim(text));
    std::transform(lowered.begin(), lowered.end(), lowered.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (lowered == "true") return true;
    if (lowered == "false") return false;
    // Any other text has to be an integer: "2" is true, "0" is false, and "yes" throws, naming
    // "int" as the type. The default is passed as "" because it has already been applied.
    return Get_int(text, "") != 0;
}
bool TableRowFieldParser::Get_bool(const std::string& cell, const std::string& defaultText) {
    return Get_Boolean(cell, defaultText);
}

std::vector<std::string> TableRowFieldParser::Get_string_array(const std::string& cell,
                                                                const std::string& defaultText) {
    // With cell and default both empty, the result is a list of one empty string, not an empty
    // list.
    return detail::SplitKeepEmpty(cell.empty() ? defaultText : cell, ',');
}

std::map<std::string, int> TableRowFieldParser::Get_Dictionary_string_int(const std::string& cell,
                                                                         const std::string& defaultText) {
    return GetDictionary<std::string, int>(cell, defaultText);
}

// Names are matched exactly, including case, and an unknown one gives null. The pointer stays
// valid for the rest of normal running, as the map is built once on first use and not changed
// afterwards.
const TableRowFieldParser::NamedParser* TableRowFieldParser::FindParser(const std::string& name) {
    using P = TableRowFieldParser;
    static const std::map<std::string, NamedParser> parsers = [] {
        std::map<std::string, NamedParser> m;
        auto add = [&m](const char* n, auto fn) {
            // The std::any holds exactly the parser's return type, so whoever unpacks it must ask
            // for that type: Get_long gives std::int64_t, Get_float gives float and not double.
            m[n] = [fn](const std::string& cell, const std::string& def) { return std::any(fn(cell, def)); };
        };
        // A parser can only be reached by auto parsing once it is listed here; the name must be
        // "Get_" plus the field's type name, because that is how the table builds its lookup.
        add("Get_String", &P::Get_String);
        add("Get_string", &P::Get_string);
        add("Get_double", &P::Get_double);
        add("Get_number", &P::Get_number);
        add("Get_Number", &P::Get_Number);
        add("Get_int", &P::Get_int);
        add("Get_Int32", &P::Get_Int32);
        add("Get_long", &P::Get_long);
        add("Get_uint", &P::Get_uint);
        add("Get_float", &P::Get_float);
        add("Get_Boolean", &P::Get_Boolean);
        add("Get_bool", &P::Get_bool);
        add("Get_string_array", &P::Get_string_array);
        add("Get_Dictionary_string_int", &P::Get_Dictionary_string_int);
        return m;
    }();
    auto it = parsers.find(name);
    return it == parsers.end() ? nullptr : &it->second;
}

// ---- rows ----

TableFileRow::TableFileRow(int rowNumber, std::shared_ptr<const TableHeaders> headerInfos)
    : RowNumber(rowNumber), HeaderInfos(std::move(headerInfos)) {
    // Reads the member, since the parameter has been moved from. Each known header gets an empty
    // cell; the table then replaces Values with the cells actually read, which may be fewer.
    Values.resize(HeaderInfos ? HeaderInfos->size() : 0);
}

// Nothing to do by default: the table has already stored the cells in Values before it calls this.
void TableFileRow::Parse(const std::vector<std::string>&) {}

// Indexes start at 0, so the key is the second cell, and it is text here: a cell "7" is found
// under the string "7", not the number. A row with a single cell throws from the range check.
std::optional<TableValue> TableFileRow::GetPrimaryKey() const { return Get(1); }

// The limit is this row's own cell count, not the header's: in a five-column table, a row of three
// cells throws at index 3. The reference points into Values and lasts only until that changes.
const std::string& TableFileRow::Cell(int index) const {
    if (index < 0 || static_cast<std::size_t>(index) >= Values.size())
        throw TableFieldError("Overflow index `" + std::to_string(index) + "`");
    return Values[static_cast<std::size_t>(index)];
}

TableValue TableFileRow::Get(int index) const { return Cell(index); }

// A row without header information fails in the same way as an unknown name.
int TableFileRow::ColumnOf(const std::string& headerName) const {
    if (HeaderInfos) {
        auto it = HeaderInfos->find(headerName);
        if (it != HeaderInfos->end()) return it->second.ColumnIndex;
    }
    throw TableFieldError("not found header: " + headerName);
}

TableValue TableFileRow::Get(const std::string& headerName) const { return Get(ColumnOf(headerName)); }

void TableFileRow::SetItem(int index, const TableValue& value) {
    Cell(index);  // range check
    // Only this row's Values change. The table's TabInfo copy and its primary-key index keep what
    // was read from the file.
    Values[static_cast<std::size_t>(index)] = TableValueText(value);
}

void TableFileRow::SetItem(const std::string& headerName, const TableValue& value) {
    SetItem(ColumnOf(headerName), value);
}

// Goes through this class's own Get, so a cell "7" becomes the number 7 as key. That is why
// TableObject turns numeric keys into doubles before looking them up.
std::optional<TableValue> TableObjectRow::GetPrimaryKey() const { return Get(1); }

TableValue TableObjectRow::Get(int index) const {
    const std::string& cell = Cell(index);
    // The number is tried first; a cell that isn't one comes back as its unchanged text.
    if (auto number = detail::ParseTableNumber(cell)) return *number;
    return cell;
}

void BaseModel::initModel(const std::vector<std::string>&) {}

}  // namespace stage
