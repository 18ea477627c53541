#pragma once
// Rows of tab-separated text tables and the per-type cell parsers they use.
//
// A row holds its cells as texts. `TableFileRow` gives them back as texts and
// keys itself by its second column; `TableObjectRow` gives a cell that reads
// as a number as a double (its key too). Row classes derive from one of them
// and fill their own fields in `Parse`, or answer `IsAutoParse` true and list
// their fields in `AutoFields` for the table to fill.
//
// Numbers are read in the invariant form ("1.5", never "1,5"), whatever the
// process locale. Failures throw `TableFieldError` (a cell that does not
// parse, an index out of range, an unknown header). Main-thread objects like
// the tables that own them.

#include <any>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

namespace stage {

class TableFieldError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// One column: its index from 0, its header cell and the meta cell below it
// (none when the meta line is shorter).
struct HeaderInfo {
    int ColumnIndex = 0;
    std::string HeaderName;
    std::optional<std::string> HeaderMeta;
};

using TableHeaders = std::map<std::string, HeaderInfo>;

// A cell or key as a value: a text, or a number for `TableObjectRow`.
using TableValue = std::variant<std::string, double>;
std::string TableValueText(const TableValue& value);

// The cell parsers. Each takes the cell and a default text: "the text" is the
// cell when it is not empty, else the default.
class TableRowFieldParser {
public:
    virtual ~TableRowFieldParser() = default;

    static std::string Get_String(const std::string& cell, const std::string& defaultText = "");
    static std::string Get_string(const std::string& cell, const std::string& defaultText = "");
    // 0 for an empty text.
    static double Get_double(const std::string& cell, const std::string& defaultText = "");
    static double Get_number(const std::string& cell, const std::string& defaultText = "");
    static double Get_Number(const std::string& cell, const std::string& defaultText = "");
    static int Get_int(const std::string& cell, const std::string& defaultText = "");
    static int Get_Int32(const std::string& cell, const std::string& defaultText = "");
    static std::int64_t Get_long(const std::string& cell, const std::string& defaultText = "");
    static std::uint32_t Get_uint(const std::string& cell, const std::string& defaultText = "");
    static float Get_float(const std::string& cell, const std::string& defaultText = "");
    // "true"/"false" in any letter case (white space around ignored); any other
    // text is true when it reads as an int other than 0.
    static bool Get_Boolean(const std::string& cell, const std::string& defaultText = "");
    static bool Get_bool(const std::string& cell, const std::string& defaultText = "");
    // Split at ',', empty items kept.
    static std::vector<std::string> Get_string_array(const std::string& cell, const std::string& defaultText = "");
    static std::map<std::string, int> Get_Dictionary_string_int(const std::string& cell,
                                                                const std::string& defaultText = "");

    // The text converted to T: a text as it stands, a number in the invariant
    // form, a bool as "true"/"false" in any case.
    template <class T>
    static T ConvertString(const std::string& text);

    // Items at ',' (empty ones dropped), each "key:value" (empty parts
    // dropped); a later key replaces an earlier one; an item without a value
    // fails.
    template <class TKey, class TValue>
    static std::map<TKey, TValue> GetDictionary(const std::string& cell, const std::string& defaultText = "");

    // The parser named `name` ("Get_" + a type name) for auto parsing: it
    // gives the parsed value in a std::any of the parser's result type.
    using NamedParser = std::function<std::any(const std::string& cell, const std::string& defaultText)>;
    static const NamedParser* FindParser(const std::string& name);
};

class TableFileRow;

// One field a row class fills by auto parsing: the column's name, the type
// name whose parser "Get_" + type name reads it, and where the value goes.
struct TableAutoField {
    std::string name;
    std::string typeName;
    std::function<void(TableFileRow& row, std::any value)> assign;

    // A field `member` of row class R holding a V (the parser's result type).
    template <class R, class V>
    static TableAutoField Of(std::string name, std::string typeName, V R::*member) {
        return {std::move(name), std::move(typeName),
                [member](TableFileRow& row, std::any value) { static_cast<R&>(row).*member = std::any_cast<V>(value); }};
    }
};

class TableFileRow : public TableRowFieldParser {
public:
    // `Values` starts with one empty cell per header entry.
    TableFileRow(int rowNumber, std::shared_ptr<const TableHeaders> headerInfos);

    int RowNumber = 0;
    std::shared_ptr<const TableHeaders> HeaderInfos;
    std::vector<std::string> Values;

    virtual bool IsAutoParse() const { return false; }
    // A row class fills its own fields here; the base does nothing.
    virtual void Parse(const std::vector<std::string>& cellStrs);
    // The second column's cell, as text.
    virtual std::optional<TableValue> GetPrimaryKey() const;
    // The cell at `index`; "Overflow index `i`" outside 0..cells-1.
    virtual TableValue Get(int index) const;
    // The fields auto parsing fills (empty: none).
    virtual std::vector<TableAutoField> AutoFields() const { return {}; }

    std::optional<TableValue> PrimaryKey() const { return GetPrimaryKey(); }
    TableValue Get(const std::string& headerName) const;
    // The index operator: read gives `Get`, write replaces the cell (stored
    // as its text).
    TableValue Item(int index) const { return Get(index); }
    TableValue Item(const std::string& headerName) const { return Get(headerName); }
    void SetItem(int index, const TableValue& value);
    void SetItem(const std::string& headerName, const TableValue& value);

protected:
    const std::string& Cell(int index) const;
    int ColumnOf(const std::string& headerName) const;
};

// Cells that read as numbers come back as doubles; so does the key.
class TableObjectRow : public TableFileRow {
public:
    using TableFileRow::TableFileRow;
    std::optional<TableValue> GetPrimaryKey() const override;
    TableValue Get(int index) const override;
    using TableFileRow::Get;
};

// A standalone base for data models; `initModel` does nothing.
class BaseModel {
public:
    virtual ~BaseModel() = default;
    virtual void initModel(const std::vector<std::string>& data);
};

// ---- templates ----

namespace detail {
std::optional<double> ParseTableNumber(std::string_view text);
[[noreturn]] void ThrowParse(const std::string& text, const char* typeName);
std::vector<std::string> SplitKeepEmpty(const std::string& text, char separator);
}  // namespace detail

template <class T>
T TableRowFieldParser::ConvertString(const std::string& text) {
    if constexpr (std::is_same_v<T, std::string>) {
        return text;
    } else if constexpr (std::is_same_v<T, bool>) {
        return Get_Boolean(text, "");
    } else if constexpr (std::is_same_v<T, int>) {
        return Get_int(text, "");
    } else if constexpr (std::is_same_v<T, std::int64_t>) {
        return Get_long(text, "");
    } else if constexpr (std::is_same_v<T, std::uint32_t>) {
        return Get_uint(text, "");
    } else if constexpr (std::is_same_v<T, float>) {
        return Get_float(text, "");
    } else {
        static_assert(std::is_same_v<T, double>, "ConvertString: no conversion for this type");
        return Get_double(text, "");
    }
}

template <class TKey, class TValue>
std::map<TKey, TValue> TableRowFieldParser::GetDictionary(const std::string& cell, const std::string& defaultText) {
    const std::string& text = cell.empty() ? defaultText : cell;
    std::map<TKey, TValue> result;
    for (const std::string& item : detail::SplitKeepEmpty(text, ',')) {
        if (item.empty()) continue;
        std::vector<std::string> parts;
        for (std::string& part : detail::SplitKeepEmpty(item, ':'))
            if (!part.empty()) parts.push_back(std::move(part));
        if (parts.size() < 2) throw TableFieldError("dictionary item without a value: " + item);
        result[ConvertString<TKey>(parts[0])] = ConvertString<TValue>(parts[1]);
    }
    return result;
}

}  // namespace stage
