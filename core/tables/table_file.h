#pragma once
// Tab-separated text tables: a header line with the column names, a meta
// line with one declaration per column, then one row per line. A table builds
// a row object of type T (a `TableFileRow` or subclass) per data line, indexed
// by row number (from 1, in reading order) and by primary key.
//
// Lines end at carriage returns: line feeds are removed first, so a text with
// LF-only line ends is one line. Text read from bytes loses a leading
// byte-order mark (else it would join the first header name).
//
// Failures go to `TableFileStaticConfig::GlobalExceptionEvent`, then to the
// table's own `OnExceptionEvent`; with neither set they throw
// `TableFileException` ("DuplicatedKey - 7") out of the constructor or the
// lookup. A table and its rows belong to one thread at a time; set the
// global handler before reading tables.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <vector>

#include "core/tables/table_row.h"

namespace stage {

enum class TableFileExceptionType {
    DuplicatedKey = 0,       // args: the key's text
    HeadLineNull = 1,        // never reported: a split text always has a header line
    MetaLineNull = 2,        // the text has fewer than two lines
    NotFoundHeader = 3,      // auto parsing: row type name, field name
    NotFoundGetMethod = 4,   // auto parsing: "Get_" + type name
    NotFoundPrimaryKey = 5,  // args: the key's text
    NotFoundRow = 6,         // args: the row number
};
const char* TableFileExceptionTypeName(TableFileExceptionType type) noexcept;

using TableFileExceptionDelegate =
    std::function<void(TableFileExceptionType exceptionType, const std::vector<std::string>& args)>;

class TableFileException : public std::runtime_error {
public:
    TableFileException(TableFileExceptionType type, const std::string& message)
        : std::runtime_error(message), type_(type) {}
    TableFileExceptionType type() const noexcept { return type_; }

private:
    TableFileExceptionType type_;
};

struct TableFileStaticConfig {
    static TableFileExceptionDelegate GlobalExceptionEvent;
};

enum class TableEncoding { UTF8 };

struct TableFileConfig {
    // Read after `Contents`; an empty entry (a missing stream) is skipped.
    std::vector<std::optional<std::vector<std::uint8_t>>> ContentStreams;
    // Read first, in order; an empty or missing text is skipped.
    std::vector<std::optional<std::string>> Contents;
    std::vector<char> Separators{'\t'};
    TableFileExceptionDelegate OnExceptionEvent;
    TableEncoding Encoding = TableEncoding::UTF8;
};

namespace detail {
// One table text's lines split and checked; shared by every row type.
struct TableTextLines {
    std::vector<std::string> header, meta;
    std::vector<std::vector<std::string>> rows;  // data lines, blank ones dropped
};
// Nothing when the text has fewer than two lines; throws `TableFieldError`
// when the meta line has more cells than the header line.
std::optional<TableTextLines> SplitTableText(const std::string& text, const std::vector<char>& separators);
std::string DecodeTableBytes(const std::vector<std::uint8_t>& bytes, TableEncoding encoding);
std::vector<std::uint8_t> ReadTableFile(const std::string& path, std::string* fileName);
std::string RowTypeName(const std::type_info& type);
}  // namespace detail

// `TableFile<>` is the plain table (rows of `TableFileRow`).
template <class T = TableFileRow>
class TableFile {
    static_assert(std::is_base_of_v<TableFileRow, T>, "rows derive from TableFileRow");

public:
    explicit TableFile(TableFileConfig config) : _config(std::move(config)) { Read(); }
    explicit TableFile(const std::string& content) : TableFile(Config({content})) {}
    explicit TableFile(const std::vector<std::string>& contents) : TableFile(Config(contents)) {}
    TableFile() : TableFile(TableFileConfig{}) {}
    // The file's bytes are the one stream; `_fileName` is its name without
    // folder and extension. A file that cannot be read throws
    // `TableFieldError` with the file system's reason.
    TableFile(const std::string& fileFullPath, TableEncoding encoding) {
        _config.Encoding = encoding;
        std::string name;
        auto bytes = detail::ReadTableFile(fileFullPath, &name);
        _fileName = name;
        _config.ContentStreams.push_back(std::move(bytes));
        Read();
    }
    static std::unique_ptr<TableFile> LoadFromString(const std::vector<std::string>& contents) {
        return std::make_unique<TableFile>(contents);
    }
    static std::unique_ptr<TableFile> LoadFromFile(const std::string& fileFullPath,
                                                   TableEncoding encoding = TableEncoding::UTF8) {
        return std::make_unique<TableFile>(fileFullPath, encoding);
    }
    virtual ~TableFile() = default;
    TableFile(const TableFile&) = delete;
    TableFile& operator=(const TableFile&) = delete;

    // Empties the four maps.
    virtual void Dispose() {
        Headers->clear();
        TabInfo.clear();
        Rows.clear();
        PrimaryKey2Row.clear();
    }
    void Close() { Dispose(); }

    // The row under `key`; with none, a reported `NotFoundPrimaryKey` when
    // `throwError`, and null.
    virtual T* FindByPrimaryKey(const TableValue& key, bool throwError = true) {
        auto it = PrimaryKey2Row.find(key);
        if (it != PrimaryKey2Row.end()) return it->second.get();
        if (throwError) OnException(TableFileExceptionType::NotFoundPrimaryKey, {TableValueText(key)});
        return nullptr;
    }
    T* GetByPrimaryKey(const TableValue& key) { return FindByPrimaryKey(key, true); }
    bool HasPrimaryKey(const TableValue& key) const { return PrimaryKey2Row.count(key) > 0; }

    // The row under number `row`, else a reported `NotFoundRow` and null.
    T* GetRow(int row) {
        auto it = Rows.find(row);
        if (it != Rows.end()) return it->second.get();
        OnException(TableFileExceptionType::NotFoundRow, {std::to_string(row)});
        return nullptr;
    }

    std::vector<std::string> HeaderNames() const {
        std::vector<std::string> names;
        for (const auto& [name, info] : *Headers) names.push_back(name);
        return names;
    }
    const std::optional<std::string>& fileName() const { return _fileName; }
    bool HasColumn(const std::string& colName) const { return Headers->count(colName) > 0; }
    int GetRowCount() const { return static_cast<int>(Rows.size()); }
    int GetHeight() const { return GetRowCount(); }
    int GetColumnCount() const { return _colCount; }
    int GetWidth() const { return _colCount; }

    // The rows in reading order (a row standing under two numbers, after a
    // duplicate key, comes twice).
    std::vector<T*> GetAll() const {
        std::vector<T*> all;
        for (const auto& [number, row] : Rows) all.push_back(row.get());
        return all;
    }
    auto begin() const { return RowIterator{Rows.begin()}; }
    auto end() const { return RowIterator{Rows.end()}; }

    TableFileConfig _config;
    std::optional<std::string> _fileName;
    int _colCount = 0;
    std::shared_ptr<TableHeaders> Headers = std::make_shared<TableHeaders>();
    std::map<int, std::vector<std::string>> TabInfo;
    std::map<int, std::shared_ptr<T>> Rows;
    std::map<TableValue, std::shared_ptr<T>> PrimaryKey2Row;
    int _rowIndex = 1;

protected:
    static TableFileConfig Config(const std::vector<std::string>& contents) {
        TableFileConfig config;
        for (const auto& c : contents) config.Contents.emplace_back(c);
        return config;
    }

    void OnException(TableFileExceptionType type, const std::vector<std::string>& args) {
        const bool global = static_cast<bool>(TableFileStaticConfig::GlobalExceptionEvent);
        const bool own = static_cast<bool>(_config.OnExceptionEvent);
        if (global) TableFileStaticConfig::GlobalExceptionEvent(type, args);
        if (own) _config.OnExceptionEvent(type, args);
        if (global || own) return;
        std::string joined;
        for (std::size_t i = 0; i < args.size(); ++i) joined += (i ? "|" : "") + args[i];
        throw TableFileException(type, std::string(TableFileExceptionTypeName(type)) + " - " + joined);
    }

private:
    struct RowIterator {
        typename std::map<int, std::shared_ptr<T>>::const_iterator it;
        T* operator*() const { return it->second.get(); }
        RowIterator& operator++() {
            ++it;
            return *this;
        }
        bool operator!=(const RowIterator& o) const { return it != o.it; }
    };

    void Read() {
        for (const auto& content : _config.Contents)
            if (content && !content->empty()) ParseString(*content);
        for (const auto& stream : _config.ContentStreams)
            if (stream) ParseString(detail::DecodeTableBytes(*stream, _config.Encoding));
    }

    void ParseString(const std::string& content) {
        auto lines = detail::SplitTableText(content, _config.Separators);
        if (!lines) {
            OnException(TableFileExceptionType::MetaLineNull, {});
            return;
        }
        for (std::size_t i = 0; i < lines->header.size(); ++i) {
            HeaderInfo info{static_cast<int>(i), lines->header[i],
                            i < lines->meta.size() ? std::optional<std::string>(lines->meta[i]) : std::nullopt};
            (*Headers)[lines->header[i]] = std::move(info);
        }
        _colCount = static_cast<int>(lines->header.size());
        for (auto& cells : lines->rows) {
            TabInfo[_rowIndex] = cells;
            auto row = std::make_shared<T>(_rowIndex, std::shared_ptr<const TableHeaders>(Headers));
            row->Values = std::move(cells);
            if (row->IsAutoParse())
                AutoParse(*row);
            else
                row->Parse(row->Values);
            if (auto key = row->GetPrimaryKey()) {
                auto existing = PrimaryKey2Row.find(*key);
                if (existing != PrimaryKey2Row.end()) {
                    OnException(TableFileExceptionType::DuplicatedKey,
                                {TableValueText(*existing->second->GetPrimaryKey())});
                    row = existing->second;
                } else {
                    PrimaryKey2Row.emplace(*key, row);
                }
            }
            Rows[_rowIndex] = row;
            ++_rowIndex;
        }
    }

    // Each listed field: its column's cell, read by "Get_" + its type name,
    // with the second comma item of the column's meta cell as default.
    void AutoParse(T& row) {
        for (const TableAutoField& field : row.AutoFields()) {
            auto header = Headers->find(field.name);
            if (header == Headers->end()) {
                OnException(TableFileExceptionType::NotFoundHeader, {detail::RowTypeName(typeid(row)), field.name});
                continue;
            }
            const std::string parserName = "Get_" + field.typeName;
            const auto* parser = TableRowFieldParser::FindParser(parserName);
            if (!parser) {
                OnException(TableFileExceptionType::NotFoundGetMethod, {parserName});
                continue;
            }
            std::string defaultText;
            if (header->second.HeaderMeta) {
                auto items = detail::SplitKeepEmpty(*header->second.HeaderMeta, ',');
                if (items.size() >= 2) defaultText = items[1];
            }
            const int column = header->second.ColumnIndex;
            const std::string cell =
                column < static_cast<int>(row.Values.size()) ? row.Values[static_cast<std::size_t>(column)] : "";
            field.assign(row, (*parser)(cell, defaultText));
        }
    }
};

// Rows of `TableObjectRow`: numeric keys (any integer, float or bool type)
// are looked up as doubles and a miss is never reported.
class TableObject final : public TableFile<TableObjectRow> {
public:
    using TableFile::TableFile;
    using TableFile::FindByPrimaryKey;

    template <class N, class = std::enable_if_t<std::is_arithmetic_v<N>>>
    TableObjectRow* FindByPrimaryKey(N key, bool = true) {
        return TableFile::FindByPrimaryKey(TableValue(static_cast<double>(key)), false);
    }
    TableObjectRow* FindByPrimaryKey(const char* key, bool throwError = true) {
        return TableFile::FindByPrimaryKey(TableValue(std::string(key)), throwError);
    }

    static std::unique_ptr<TableObject> LoadFromString(const std::vector<std::string>& contents) {
        return std::make_unique<TableObject>(contents);
    }
    static std::unique_ptr<TableObject> LoadFromFile(const std::string& fileFullPath,
                                                     TableEncoding encoding = TableEncoding::UTF8) {
        return std::make_unique<TableObject>(fileFullPath, encoding);
    }
};

}  // namespace stage
