// Text tables: line splitting, row numbers and keys, failure reports with
// and without handlers, the cell parsers and auto parsing.

#include <gtest/gtest.h>

#include <clocale>
#include <filesystem>
#include <locale>

#include "core/tables/table_file.h"

namespace {

using stage::TableFieldError;
using stage::TableFile;
using stage::TableFileException;
using stage::TableFileExceptionType;
using stage::TableObject;
using stage::TableValue;

// The defaulted comparison lets a test check a whole list of reports at once, including their
// order and arguments.
struct Report {
    TableFileExceptionType type;
    std::vector<std::string> args;
    bool operator==(const Report&) const = default;
};

// A table config whose failures land in `reports`.
stage::TableFileConfig Collecting(std::vector<Report>& reports, std::vector<std::string> texts) {
    stage::TableFileConfig config;
    for (auto& t : texts) config.Contents.emplace_back(std::move(t));
    // The handler keeps a reference to `reports`, so that vector must outlive the table built from
    // this config. With a handler present, failures are reported here and the read goes on.
    config.OnExceptionEvent = [&reports](TableFileExceptionType type, const std::vector<std::string>& args) {
        reports.push_back({type, args});
    };
    return config;
}

// Throws std::bad_variant_access when the cell holds a number, so a value of the wrong type fails
// the test instead of being converted.
std::string Text(const TableValue& v) { return std::get<std::string>(v); }

// Lines end at CR LF or at a lone CR, but not at a lone LF, so an LF-only text is one long header
// line and lacks its meta line. A line of spaces is skipped, while a line holding only tabs counts
// as a line of empty cells.
TEST(TablesTest, LinesRowNumbersKeysAndHeaders) {
    struct Case {
        const char* what;
        std::string text;
        int rows;                             // -1: MetaLineNull reported
        std::vector<std::string> keys;        // key of row 1, 2, ...
        int columns;
    } cases[] = {
        {"CR LF ends, blank line takes no number", "id\tname\r\nint\tstring\r\n1\tA\r\n   \r\n2\tB\r\n", 2, {"A", "B"}, 2},
        {"LF-only ends make one line", "id\tname\nint\tstring\n1\tA\n2\tB\n", -1, {}, 0},
        {"CR-only ends", "id\tname\rint\tstring\r7\tX", 1, {"X"}, 2},
        {"header and meta only", "a\tb\tc\r\nx\ty", 0, {}, 3},
        {"empty cells kept", "a\tb\tc\r\n\t\t\r\n\t\tz\r\n", 1, {""}, 3},
        {"one line", "id\tname", -1, {}, 0},
    };
    for (const auto& c : cases) {
        std::vector<Report> reports;
        TableFile<> table(Collecting(reports, {c.text}));
        // A text without a meta line leaves an empty table and exactly one report, so there are no
        // rows left to check.
        if (c.rows < 0) {
            EXPECT_EQ(reports, (std::vector<Report>{{TableFileExceptionType::MetaLineNull, {}}})) << c.what;
            EXPECT_EQ(table.GetRowCount(), 0) << c.what;
            continue;
        }
        EXPECT_TRUE(reports.empty()) << c.what;
        EXPECT_EQ(table.GetRowCount(), c.rows) << c.what;
        EXPECT_EQ(table.GetWidth(), c.columns) << c.what;
        for (std::size_t i = 0; i < c.keys.size(); ++i) {
            // Row numbers start at 1 and count data lines only, hence the shift from the index of
            // the expected key.
            auto* row = table.GetRow(static_cast<int>(i) + 1);
            ASSERT_NE(row, nullptr) << c.what;
            EXPECT_EQ(row->RowNumber, static_cast<int>(i) + 1) << c.what;
            // The key is the second cell of the line, not the first: the row `7`, `X` is found
            // under `X`.
            EXPECT_EQ(Text(*row->PrimaryKey()), c.keys[i]) << c.what;
            EXPECT_EQ(table.FindByPrimaryKey(std::string(c.keys[i])), row) << c.what;
        }
    }
}

TEST(TablesTest, MetaCellsAndLaterColumnsOfTheSameName) {
    TableFile<> table(std::string("a\tb\tc\tb\r\nint\tstring\r\n"));
    ASSERT_TRUE(table.HasColumn("c"));
    EXPECT_EQ((*table.Headers)["a"].HeaderMeta, "int");
    // The meta line has two cells for four columns; a column beyond them has no meta at all rather
    // than an empty one.
    EXPECT_EQ((*table.Headers)["c"].HeaderMeta, std::nullopt);
    EXPECT_EQ((*table.Headers)["b"].ColumnIndex, 3);  // the later "b" replaces the earlier one
    // The count is of columns, not of distinct names, so the repeated "b" still counts twice.
    EXPECT_EQ(table.GetColumnCount(), 4);
    EXPECT_THROW(TableFile<>(std::string("a\r\nint\tstring\r\n")), TableFieldError);  // meta wider than header
}

TEST(TablesTest, DuplicateKeysKeepTheEarlierRowUnderBothNumbers) {
    std::vector<Report> reports;
    TableFile<> table(Collecting(reports, {"id\tname\r\nint\tstring\r\n1\tSame\r\n2\tSame\r\n"}));
    // The handler keeps the duplicate from ending the read; without one the constructor would
    // throw.
    EXPECT_EQ(reports, (std::vector<Report>{{TableFileExceptionType::DuplicatedKey, {"Same"}}}));
    EXPECT_EQ(table.GetRowCount(), 2);
    // Number 2 leads to the row object that first took the key, and that object still carries its
    // own number 1.
    EXPECT_EQ(table.GetRow(2)->RowNumber, 1);
    EXPECT_EQ(table.TabInfo.at(2)[0], "2");  // the new row's own cells stay in TabInfo
}

TEST(TablesTest, ContentsAndStreamsFormOneTable) {
    std::vector<Report> reports;
    // The empty text adds nothing and reports nothing. The third text brings its own header and
    // meta lines, and its row continues the numbering as row 2.
    auto config = Collecting(reports, {"id\tname\r\nint\tstring\r\n1\tA\r\n", "", "x\ty\tz\r\n-\r\n3\tC\t\r\n"});
    const std::string streamed = "\xEF\xBB\xBFid\tname\r\nint\tstring\r\n4\tA\r\n";
    config.ContentStreams.emplace_back(std::vector<std::uint8_t>(streamed.begin(), streamed.end()));
    // A stream without a value is passed over without a report.
    config.ContentStreams.emplace_back(std::nullopt);
    TableFile<> table(std::move(config));
    // Rows `1 A`, `3 C` and `4 A` are counted; the last one repeats a key but still takes number
    // 3.
    EXPECT_EQ(table.GetRowCount(), 3);
    // The line `3`, `C` ends in a tab, so its third cell exists and is empty.
    EXPECT_EQ(table.GetRow(2)->Get("z"), TableValue(std::string("")));
    EXPECT_EQ(reports, (std::vector<Report>{{TableFileExceptionType::DuplicatedKey, {"A"}}}));  // keys span texts
    EXPECT_TRUE(table.HasColumn("id"));  // the stream's byte-order mark did not join "id"
    EXPECT_FALSE(table.HasColumn("\xEF\xBB\xBFid"));
}

TEST(TablesTest, FailuresThrowWithoutHandlersAndReachBothHandlers) {
    const std::string text = "id\tname\r\nint\tstring\r\n1\tA\r\n2\tA\r\n";
    try {
        // With no handler set, the first failure leaves the constructor as an exception, so no
        // table comes into being.
        TableFile<> table(text);
        FAIL() << "no error";
    } catch (const TableFileException& e) {
        EXPECT_EQ(e.type(), TableFileExceptionType::DuplicatedKey);
        EXPECT_STREQ(e.what(), "DuplicatedKey - A");
    }
    std::vector<Report> global, own;
    // The static handler refers to locals of this test, so it must be cleared before they go out
    // of scope; otherwise a later failure would call into dead variables.
    stage::TableFileStaticConfig::GlobalExceptionEvent = [&](TableFileExceptionType t, const std::vector<std::string>& a) {
        global.push_back({t, a});
    };
    TableFile<> table(Collecting(own, {text}));
    EXPECT_EQ(table.GetRow(9), nullptr);
    EXPECT_EQ(table.FindByPrimaryKey(std::string("B"), true), nullptr);
    // The second argument turns the report off. The two misses for "B" therefore add one report,
    // not two.
    EXPECT_EQ(table.FindByPrimaryKey(std::string("B"), false), nullptr);
    stage::TableFileStaticConfig::GlobalExceptionEvent = nullptr;
    const std::vector<Report> expected{{TableFileExceptionType::DuplicatedKey, {"A"}},
                                       {TableFileExceptionType::NotFoundRow, {"9"}},
                                       {TableFileExceptionType::NotFoundPrimaryKey, {"B"}}};
    // Both handlers see the same failures in the same order; setting one does not silence the
    // other.
    EXPECT_EQ(global, expected);
    EXPECT_EQ(own, expected);
    try {
        TableFile<> plain(std::string("id\tname\r\nint\tstring\r\n1\tA\r\n"));
        plain.GetByPrimaryKey(std::string("x|y"));
        FAIL() << "no error";
    } catch (const TableFileException& e) {
        // The argument appears in the message as it was given, the bar included.
        EXPECT_STREQ(e.what(), "NotFoundPrimaryKey - x|y");
    }
}

TEST(TablesTest, CellAccessByIndexAndHeader) {
    TableFile<> table(std::string("id\tname\tnote\r\nint\tstring\tstring\r\n1\tA\tn\r\n"));
    auto* row = table.GetRow(1);
    EXPECT_EQ(row->Item("note"), TableValue(std::string("n")));
    row->SetItem("note", TableValue(2.5));
    // In this kind of table a number is stored back as text, so 2.5 reads as "2.5".
    EXPECT_EQ(row->Item(2), TableValue(std::string("2.5")));
    struct Bad {
        int index;
        const char* message;
    } bad[] = {{-1, "Overflow index `-1`"}, {3, "Overflow index `3`"}};
    // The row has three cells, so -1 and 3 are the nearest indexes outside the valid range of 0 to
    // 2.
    for (auto [index, message] : bad) {
        try {
            row->Get(index);
            FAIL() << index;
        } catch (const TableFieldError& e) {
            EXPECT_STREQ(e.what(), message);
        }
    }
    try {
        row->Get("nope");
        FAIL();
    } catch (const TableFieldError& e) {
        EXPECT_STREQ(e.what(), "not found header: nope");
    }
    // A single-cell data line has no key column: the read ends with the error.
    EXPECT_THROW(TableFile<>(std::string("id\tname\r\nint\tstring\r\nlonely\r\n")), TableFieldError);
}

TEST(TablesTest, TableObjectKeysAndCellsAsNumbers) {
    // Cells that read as numbers become numbers whatever the meta says: "7" is the key 7.0 and
    // "1e2" in a string column is 100. "x" does not parse and stays text.
    TableObject table(std::string("id\tkey\tname\r\nint\tint\tstring\r\n1\t7\tseven\r\n2\tx\t1e2\r\n"));
    auto* seven = table.FindByPrimaryKey(7);
    ASSERT_NE(seven, nullptr);
    EXPECT_EQ(seven->PrimaryKey(), TableValue(7.0));
    // Integer and float arguments of different types find the same row, since they meet the key as
    // one numeric value.
    EXPECT_EQ(table.FindByPrimaryKey(7u), seven);
    EXPECT_EQ(table.FindByPrimaryKey(7.0f), seven);
    EXPECT_EQ(table.FindByPrimaryKey(std::int64_t{7}), seven);
    EXPECT_EQ(table.FindByPrimaryKey("7", false), nullptr);  // the text "7" is not the number 7
    EXPECT_EQ(table.FindByPrimaryKey("x"), table.GetRow(2));
    EXPECT_EQ(table.GetRow(2)->Get(2), TableValue(100.0));
    EXPECT_EQ(table.GetRow(1)->Item("name"), TableValue(std::string("seven")));
    // A numeric miss is never reported, even with no handler to catch it.
    EXPECT_EQ(table.FindByPrimaryKey(8, true), nullptr);
    // A text key is different: with the report asked for and no handler set, the miss throws.
    EXPECT_THROW(table.FindByPrimaryKey("8", true), TableFileException);
}

TEST(TablesTest, FileFormNamesTheTableAndDisposeEmptiesIt) {
    const auto dir = std::filesystem::temp_directory_path() / ("tables_test_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const auto path = (dir / "Roles.txt").string();
    {
        // Binary mode keeps the CR LF pairs as written on platforms that translate line ends.
        std::FILE* f = std::fopen(path.c_str(), "wb");
        std::fputs("\xEF\xBB\xBFid\tname\r\nint\tstring\r\n1\tA\r\n", f);
        std::fclose(f);
    }
    auto table = TableFile<>::LoadFromFile(path);
    // The table takes its name from the path without folder and extension.
    EXPECT_EQ(table->fileName(), "Roles");
    EXPECT_TRUE(table->HasColumn("id"));
    EXPECT_EQ(table->GetAll().size(), 1u);
    table->Close();
    EXPECT_EQ(table->GetRowCount(), 0);
    EXPECT_FALSE(table->HasColumn("id"));
    // A missing file is an exception here, not a null table.
    EXPECT_THROW(TableFile<>::LoadFromFile((dir / "missing.txt").string()), TableFieldError);
    std::filesystem::remove_all(dir);
}

TEST(TablesTest, CellParsers) {
    using P = stage::TableRowFieldParser;
    // The default stands in only for an empty cell; the next check shows a filled cell winning
    // over it.
    EXPECT_EQ(P::Get_String("", "def"), "def");
    EXPECT_EQ(P::Get_string("x", "def"), "x");
    // An empty cell with an empty default reads as 0. Spaces around a number and a leading plus
    // sign are accepted.
    struct Number {
        const char* cell;
        const char* def;
        double value;
    } numbers[] = {{"", "", 0}, {"", "2.5", 2.5}, {" -3 ", "", -3}, {"+4", "", 4}, {"1e3", "", 1000}};
    for (auto [cell, def, value] : numbers) EXPECT_DOUBLE_EQ(P::Get_double(cell, def), value) << cell;
    // The lowest int is written as a difference because 2147483648 by itself does not fit an int.
    EXPECT_EQ(P::Get_int("-2147483648"), -2147483647 - 1);
    EXPECT_EQ(P::Get_long("9000000000"), 9000000000LL);
    EXPECT_EQ(P::Get_uint("4294967295"), 4294967295u);
    EXPECT_FLOAT_EQ(P::Get_float("0.25"), 0.25f);
    // The first value is one above the highest int. The others show that fractions, inner spaces
    // and doubled signs are refused rather than read up to the first odd character.
    for (const char* bad : {"2147483648", "1.5", "abc", "1 2", "++1"}) EXPECT_THROW(P::Get_int(bad), TableFieldError) << bad;
    EXPECT_THROW(P::Get_uint("-1"), TableFieldError);
    // A double can hold 1e40, but the highest float is about 3.4e38, so the value is refused
    // instead of becoming infinity.
    EXPECT_THROW(P::Get_float("1e40"), TableFieldError);
    EXPECT_THROW(P::Get_double("1,5"), TableFieldError);

    // Words are matched without regard to case, and a number is true when it is not zero, so "2"
    // and "-1" are both true.
    struct Flag {
        const char* cell;
        const char* def;
        bool value;
    } flags[] = {{"TRUE", "", true}, {" false ", "", false}, {"2", "", true}, {"0", "", false},
                 {"", "false", false}, {"", "1", true},   {"-1", "", true}};
    for (auto [cell, def, value] : flags) EXPECT_EQ(P::Get_Boolean(cell, def), value) << cell << "/" << def;
    EXPECT_THROW(P::Get_bool("yes"), TableFieldError);

    EXPECT_EQ(P::Get_string_array("a,,b"), (std::vector<std::string>{"a", "", "b"}));
    // Unlike the string array above, which keeps its empty item, a dictionary skips the empty
    // piece between two commas.
    EXPECT_EQ(P::Get_Dictionary_string_int("a:1,,b:2"), (std::map<std::string, int>{{"a", 1}, {"b", 2}}));
    // When a key repeats, the last value wins and nothing is reported.
    EXPECT_EQ(P::Get_Dictionary_string_int("a:1,a:3"), (std::map<std::string, int>{{"a", 3}}));
    // The empty piece between the two colons is dropped, so `1::0.5` still gives 1 and 0.5. The
    // outer brackets keep the macro from splitting at the template comma.
    EXPECT_EQ((P::GetDictionary<int, float>("1::0.5,2:1")), (std::map<int, float>{{1, 0.5f}, {2, 1.0f}}));
    EXPECT_THROW(P::Get_Dictionary_string_int("a:1,b"), TableFieldError);
    EXPECT_THROW(P::Get_Dictionary_string_int("a:x"), TableFieldError);
}

// A decimal-comma numpunct installed as the global locale must not change how
// cells read.
struct CommaDecimal : std::numpunct<char> {
    char do_decimal_point() const override { return ','; }
    // The point now groups thousands, so a parser that followed the locale would not take "1.5"
    // for one and a half.
    char do_thousands_sep() const override { return '.'; }
};

TEST(TablesTest, NumbersReadTheSameUnderADecimalCommaLocale) {
    // The new locale owns the facet and deletes it, so there is no delete here. The call returns
    // the old global locale, which is needed for the restore.
    const std::locale previous = std::locale::global(std::locale(std::locale::classic(), new CommaDecimal));
    // The name is copied because a later setlocale call may overwrite the buffer it points to.
    const std::string cLocale = std::setlocale(LC_NUMERIC, nullptr);
    // The German locale may not be installed. The call then returns null and changes nothing, and
    // the test still covers the C++ locale.
    const bool commaC = std::setlocale(LC_NUMERIC, "de_DE.UTF-8") != nullptr;
    EXPECT_DOUBLE_EQ(stage::TableRowFieldParser::Get_double("1.5"), 1.5);
    EXPECT_FLOAT_EQ(stage::TableRowFieldParser::Get_float("1.5"), 1.5f);
    TableObject table(std::string("id\tkey\r\n-\t-\r\n1\t1.5\r\n"));
    EXPECT_NE(table.FindByPrimaryKey(1.5), nullptr);
    EXPECT_THROW(stage::TableRowFieldParser::Get_double("1,5"), TableFieldError);
    // Both locales are global to the process, so leaving them changed would affect the tests that
    // run afterwards.
    if (commaC) std::setlocale(LC_NUMERIC, cLocale.c_str());
    std::locale::global(previous);
}

struct AutoRow : stage::TableFileRow {
    using TableFileRow::TableFileRow;
    // Starts at -1, a value absent from the test table, so a field that was not filled shows up.
    int Id = -1;
    std::string Name;
    float Speed = -1;
    bool IsAutoParse() const override { return true; }
    // Ties a header name to the type name that picks the parser and to the member that receives
    // the value.
    std::vector<stage::TableAutoField> AutoFields() const override {
        return {stage::TableAutoField::Of("Id", "int", &AutoRow::Id),
                stage::TableAutoField::Of("Name", "string", &AutoRow::Name),
                stage::TableAutoField::Of("Speed", "float", &AutoRow::Speed)};
    }
};

// Keeps one good field and breaks the other two in different ways: a header the table does not
// have, and a type with no parser.
struct MissingPieces : AutoRow {
    using AutoRow::AutoRow;
    std::vector<stage::TableAutoField> AutoFields() const override {
        return {stage::TableAutoField::Of("Id", "int", &AutoRow::Id),
                stage::TableAutoField::Of("Absent", "string", &AutoRow::Name),
                stage::TableAutoField::Of("Speed", "Vector3", &AutoRow::Speed)};
    }
};

TEST(TablesTest, AutoParsingFillsFieldsWithMetaDefaults) {
    // A meta cell holds the type, then a comma and the default. Row 1 leaves two cells empty to
    // use the defaults, and row 2 fills them to override them.
    const std::string text = "Id\tName\tSpeed\r\nint\tstring,anon\tfloat,1.25\r\n3\t\t\r\n4\tBob\t2\r\n";
    TableFile<AutoRow> table(text);
    auto* first = table.GetRow(1);
    EXPECT_EQ(first->Id, 3);
    EXPECT_EQ(first->Name, "anon");   // empty cell: the meta's second item
    EXPECT_FLOAT_EQ(first->Speed, 1.25f);
    EXPECT_EQ(table.GetRow(2)->Name, "Bob");
    EXPECT_FLOAT_EQ(table.GetRow(2)->Speed, 2.0f);

    std::vector<Report> reports;
    TableFile<MissingPieces> missing(Collecting(reports, {text}));
    // Fields are filled row by row, so two rows with two broken fields each give four reports, in
    // field order within a row.
    EXPECT_EQ(reports, (std::vector<Report>{{TableFileExceptionType::NotFoundHeader, {"MissingPieces", "Absent"}},
                                            {TableFileExceptionType::NotFoundGetMethod, {"Get_Vector3"}},
                                            {TableFileExceptionType::NotFoundHeader, {"MissingPieces", "Absent"}},
                                            {TableFileExceptionType::NotFoundGetMethod, {"Get_Vector3"}}}));
    EXPECT_EQ(missing.GetRow(2)->Id, 4);  // the fields that were found are filled
}

}  // namespace
