/*
 * Checks small helpers for text, versions, times, JSON, files and zips by comparing their results
 * with literal values. Cases that need scene objects, a temporary folder or the captured log run
 * on UtilitiesTest, while pure conversions use plain tests with no fixture. The parsing tables
 * hold nullopt where text must be refused. File tests write their input under tempDir_, call the
 * helper, and then read the disk or the log to see what it did.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>

#include <nlohmann/json.hpp>

#include "core/editor_attributes.h"
#include "core/number_text.h"
#include "core/serialize_list.h"
#include "core/util.h"
#include "core/utility_tools.h"
#include "engine/core/application.h"
#include "engine/core/transform.h"
#include "engine/io/zip_archive.h"
#include "tests/core/stage_fixture.h"
#include "tests/core/zip_bytes.h"

namespace stage_test {
namespace {

using stage::Util;
using stage::UtilityTools;

// Adds only a builder for named object trees; the temporary folder, the log check and the package
// folder come from the base fixture.
class UtilitiesTest : public StageFixture {
protected:
    // Objects attached to one parent keep the order of these calls, and the search test depends on
    // that order.
    engine::GameObject* Child(engine::GameObject* parent, const char* name) {
        auto* go = engine::GameObject::Create(name);
        go->transform()->SetParent(parent->transform(), false);
        return go;
    }
};

TEST_F(UtilitiesTest, ChildSearchIsPreOrderAndSkipsTheRoot) {
    // Root ─ A ─ A1 ─ Bip001 (deep, first in pre-order)
    //      └ Bip001 (direct, later)     └ Hand, and a hidden "Hand" under B
    auto* root = engine::GameObject::Create("Root");
    auto* a = Child(root, "A");
    auto* a1 = Child(a, "A1");
    auto* deep = Child(a1, "Bip001");
    Child(root, "Bip001");
    auto* hand = Child(a, "Hand");
    auto* b = Child(root, "B");
    // A second "Hand", inactive and later in the tree, so it competes with the one under A for the
    // same name.
    Child(b, "Hand")->SetActive(false);
    auto* hidden = Child(b, "Hidden");
    hidden->SetActive(false);

    // A was attached before the direct "Bip001", so its whole subtree is searched first and the
    // deep object wins. A level-by-level search would return the direct child instead.
    EXPECT_EQ(UtilityTools::FindChildRecursion(root->transform(), "Bip001"), deep->transform());
    // The start node is no candidate, so its own name gives null. Inactive objects are found, and
    // names must match in case.
    EXPECT_EQ(UtilityTools::FindChildRecursion(root->transform(), "Root"), nullptr);
    EXPECT_EQ(UtilityTools::FindChildRecursion(root->transform(), "Hidden"), hidden->transform());
    EXPECT_EQ(UtilityTools::FindChildRecursion(root->transform(), "bip001"), nullptr);

    // Duplicate names keep the first object met in pre-order. Indexing an absent key inserts null,
    // so a missed name fails the comparison and doesn't crash; "Root" is checked with count
    // because indexing would add it.
    std::map<std::string, engine::Transform*> all;
    UtilityTools::GetAllChild(root->transform(), all);
    EXPECT_EQ(all["Hand"], hand->transform());
    EXPECT_EQ(all["Bip001"], deep->transform());
    EXPECT_EQ(all.count("Root"), 0u);

    // The lookup goes by object name, and an empty list simply gives false.
    std::vector<engine::Transform*> list{a->transform(), b->transform()};
    EXPECT_TRUE(Util::IsExitTrans(list, "B"));
    EXPECT_FALSE(Util::IsExitTrans(std::vector<engine::Transform*>{}, "B"));
}

// True means the first version is equal or higher. 1.2 against 1.10 is false because 2 is below
// 10, though as text it would sort after. A missing component ranks below a zero, so 1.0 is older
// than 1.0.0, and an empty string on either side gives false.
TEST(CompareVersion, ComponentsCompareAsNumbers) {
    struct Case {
        const char* newer;
        const char* older;
        bool result;
    } cases[] = {
        {"1.0.1", "1.0.1", true}, {"", "1.0", false},     {"1.0", "", false},       {"1.2", "1.10", false},
        {"1.10", "1.2", true},    {"1.0", "1.0.0", false}, {"1.0.0", "1.0", true}, {"2.0.0.1", "2.0.0.0", true},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(std::string(c.newer) + " vs " + c.older);
        EXPECT_EQ(Util::CompareVersion(c.newer, c.older), c.result);
    }
    // Malformed text throws where empty text returned false: one component, a letter, five
    // components and a negative number are all refused.
    for (const char* bad : {"1", "1.x", "1.2.3.4.5", "-1.0"}) EXPECT_THROW(Util::CompareVersion(bad, "1.0"), std::invalid_argument);
}

TEST(TimeStamps, SecondsSinceTheEpoch) {
    using namespace std::chrono;
    // The 999 milliseconds must be dropped, not rounded up to 1700000001.
    auto t = system_clock::time_point(seconds(1700000000) + milliseconds(999));
    EXPECT_EQ(Util::ConvertDateTimep(t), 1700000000);
    // Thirteen digits come out as whole seconds with the last three dropped, while a short number
    // such as 42 is taken as seconds directly.
    EXPECT_EQ(Util::GetTime("1700000000123"), system_clock::time_point(seconds(1700000000)));
    EXPECT_EQ(Util::GetTime("42"), system_clock::time_point(seconds(42)));
    // Trailing letters refuse the whole text; the leading 12 is not used.
    EXPECT_THROW(Util::GetTime("12ab"), std::invalid_argument);
}

TEST(NumberText, SameOnEveryLocale) {
    // One leading sign at most: a second one after '+' is refused.
    const std::pair<const char*, std::optional<int>> ints[] = {
        {" -12 ", -12}, {"+7", 7}, {"1,5", std::nullopt}, {"", std::nullopt}, {"+", std::nullopt},
        {"+-5", std::nullopt}, {"++5", std::nullopt}, {"-+5", std::nullopt}, {"--5", std::nullopt},
        {"+ 5", std::nullopt}, {"-2147483648", INT32_MIN}, {"2147483648", std::nullopt},
    };
    // Outer blanks are accepted, but not a blank between sign and digits. -2147483648 just fits,
    // and 2147483648, one past the maximum, is refused and does not wrap. The quotes in the
    // message make blanks visible.
    for (auto& [text, value] : ints) EXPECT_EQ(stage::ParseInt32(text), value) << '"' << text << '"';
    const std::pair<const char*, std::optional<double>> doubles[] = {
        {"0.5", 0.5}, {"+0.5", 0.5}, {" -1e3 ", -1000.}, {"0,5", std::nullopt},
        {"+-0.5", std::nullopt}, {"++0.5", std::nullopt}, {"+", std::nullopt},
    };
    for (auto& [text, value] : doubles) EXPECT_EQ(stage::ParseDouble(text), value) << '"' << text << '"';
    // Seven significant digits are enough here: two thirds ends in a rounded 7, 0.1f hides its
    // binary error, and 1e-5f switches to an exponent with a capital E and two digits.
    const std::pair<float, const char*> floats[] = {{0.f, "0"}, {1.f, "1"}, {0.5f, "0.5"}, {2.f / 3.f, "0.6666667"}, {0.1f, "0.1"}, {1e-5f, "1E-05"}};
    for (auto& [v, text] : floats) EXPECT_EQ(stage::FormatFloat(v), text);
}

TEST(NumberText, FixedDecimalsRoundHalvesAwayFromZero) {
    // 0.35f and 0.45f sit just below their halves in binary; at float
    // precision they are halves and round up. A carry crosses the point.
    const std::pair<float, const char*> floats[] = {
        {0.f, "0.0"},     {0.05f, "0.1"},   {0.04f, "0.0"},  {0.35f, "0.4"},     {0.45f, "0.5"},
        {-0.45f, "-0.5"}, {-0.04f, "0.0"},  {9.96f, "10.0"}, {-19.95f, "-20.0"}, {123.44f, "123.4"},
        {0.004f, "0.0"},  {1e-9f, "0.0"},   {2.5f, "2.5"},   {1e7f, "10000000.0"}, {-0.f, "0.0"},
    };
    // A value that rounds to zero loses its sign, so -0.04 and negative zero both print 0.0.
    for (auto& [v, text] : floats) EXPECT_EQ(stage::FormatFixed(v, 1), text) << v;
    // The double 0.35 also lies just below its half yet rounds to 0.4. -1.25 is an exact half and
    // moves away from zero to -1.3.
    const std::pair<double, const char*> doubles[] = {{0.35, "0.4"}, {2.675, "2.7"}, {-1.25, "-1.3"}, {0.95, "1.0"}};
    for (auto& [v, text] : doubles) EXPECT_EQ(stage::FormatFixed(v, 1), text) << v;
    EXPECT_EQ(stage::FormatFixed(2.675, 2), "2.68");  // binary 2.67499999...
    // With no decimals the point disappears too. Rounding halves to even would give 2 here, and 0
    // for the two cases below.
    EXPECT_EQ(stage::FormatFixed(2.5, 0), "3");
    EXPECT_EQ(stage::FormatFixed(-0.5f, 0), "-1");
    EXPECT_EQ(stage::FormatFixed(0.5f, 0), "1");
}

TEST(PixelCopy, BytesInPixelOrder) {
    engine::Color32 one[] = {{10, 20, 30, 40}};
    EXPECT_EQ(Util::Color32ArrayToByteArray(one), (std::vector<std::uint8_t>{10, 20, 30, 40}));
    // An empty array gives a result that tests false, so callers must check it before reading
    // bytes.
    EXPECT_FALSE(Util::Color32ArrayToByteArray({}));
}

struct Pair {
    int a = 0;
    std::string b;
};
// The JSON library finds these two functions through the namespace of Pair, so they must stay
// beside it.
void to_json(nlohmann::json& j, const Pair& p) { j = {{"a", p.a}, {"b", p.b}}; }
void from_json(const nlohmann::json& j, Pair& p) {
    // An absent key falls back to the default given here; a value that is no JSON object makes
    // this call throw.
    p.a = j.value("a", 0);
    p.b = j.value("b", "");
}

TEST_F(UtilitiesTest, JsonListsTravelUnderTarget) {
    EXPECT_EQ(stage::SerializeList::ListToJson(std::vector<Pair>{}), R"({"target":[]})");
    EXPECT_TRUE(stage::SerializeList::ListFromJson<Pair>(R"({"target":[]})").empty());
    auto back = stage::SerializeList::ListFromJson<Pair>(stage::SerializeList::ListToJson(std::vector<Pair>{{1, "x"}, {2, "雪"}}));
    ASSERT_EQ(back.size(), 2u);
    EXPECT_EQ(back[1].b, "雪");
    // A top-level array lacks the "target" wrapper. The result is empty, just like a valid empty
    // list, and only the logged error tells them apart.
    EXPECT_TRUE(stage::SerializeList::ListFromJson<Pair>("[1]").empty());
    EXPECT_TRUE(LogContains(engine::LogType::Error, "ListFromJson"));

    auto v = Util::JsonToVec(R"({"x":1.5,"z":-2})");
    EXPECT_EQ(v.x, 1.5f);
    // The absent y reads as zero.
    EXPECT_EQ(v.y, 0.f);
    EXPECT_EQ(v.z, -2.f);
}

TEST_F(UtilitiesTest, CreatFileNeedsAFolderPart) {
    std::string path = (tempDir_ / "made" / "deep" / "f.bin").string();
    std::vector<std::uint8_t> bytes{1, 2, 3};
    // Neither "made" nor "deep" exists yet, so the call has to create both.
    EXPECT_TRUE(Util::CreatFile(path, bytes));
    // Writing again replaces the content: three bytes become one, with no old tail left.
    EXPECT_TRUE(Util::CreatFile(path, std::vector<std::uint8_t>{9}));
    EXPECT_EQ(std::filesystem::file_size(path), 1u);
    EXPECT_FALSE(Util::CreatFile("no-slash.bin", bytes));
}

TEST_F(UtilitiesTest, UnpackSkipsEntriesOutsideTheTarget) {
    std::string zip = (tempDir_ / "in.zip").string();
    // The good entry follows an escaping one, so unpacking must carry on after a skip.
    auto bytes = StoredZip({{"../x.txt", "out"}, {"inside/y.txt", "in"}, {"/abs.txt", "abs"}});
    // The unnamed stream closes at the end of this statement, so the archive is complete on disk
    // before it is read.
    std::ofstream(zip, std::ios::binary) << AsText(bytes);
    std::string target = (tempDir_ / "target").string();
    Util::DecompressToDirectory(target, zip);
    // From the target folder, "../x.txt" would land exactly here.
    EXPECT_FALSE(std::filesystem::exists(tempDir_ / "x.txt"));
    EXPECT_TRUE(std::filesystem::exists(tempDir_ / "target" / "inside" / "y.txt"));
    EXPECT_TRUE(LogContains(engine::LogType::Log, "解压完成"));

    // A missing archive is logged as an error and does not throw.
    Util::DecompressToDirectory(target, (tempDir_ / "missing.zip").string());
    EXPECT_TRUE(LogContains(engine::LogType::Error, "Zip不存在: "));
}

TEST_F(UtilitiesTest, ZipFileNamesTheArchiveAfterTheFile) {
    std::string file = (tempDir_ / "notes.txt").string();
    std::ofstream(file) << "hello";
    std::string prefix = (tempDir_ / "out-").string();
    Util::ZipFile(file, prefix);
    // The prefix is joined as plain text, not as a folder: "out-" and the stem "notes" give
    // out-notes.zip.
    auto zip = engine::ZipArchive::OpenFile(prefix + "notes.zip");
    ASSERT_TRUE(zip);
    EXPECT_EQ(zip->EntryNames(), std::vector<std::string>{"notes.txt"});
}

TEST_F(UtilitiesTest, UpdateXMLDateRewritesEveryMatch) {
    std::string path = (tempDir_ / "s.xml").string();
    std::ofstream(path) << "<Info><A>1</A><B>2</B><A>3</A></Info>";
    Util::UpdateXMLDate(path, "A", "9");
    std::ifstream in(path);
    std::string text((std::istreambuf_iterator<char>(in)), {});
    EXPECT_EQ(text.find("<A>1</A>"), std::string::npos);
    EXPECT_NE(text.find("<B>2</B>"), std::string::npos);
    // The source holds no 9, so a count of two means both A elements were rewritten.
    EXPECT_EQ(std::count(text.begin(), text.end(), '9'), 2);
}

TEST_F(UtilitiesTest, PackagedAddressesResolveToThePackageFolder) {
    WritePackageFile("Config.xml", "x");
    EXPECT_EQ(Util::DeviceStreamingAssetsPath(), "jar:file://" + engine::Application::dataPath() + "!/assets/");
    EXPECT_EQ(Util::UnityWebRequestJsonString("Config.xml"), "x");
    // The streaming address already ends in a slash, so this one holds a double slash that
    // resolving has to tolerate.
    EXPECT_EQ(Util::ResolvePackagedAddress(Util::DeviceStreamingAssetsPath() + "/Config.xml"), (packageDir() / "Config.xml").string());
    // A missing packaged file gives an empty result, which a caller can tell from a file with no
    // text.
    EXPECT_FALSE(Util::UnityWebRequestJsonString("Missing.xml"));
    EXPECT_EQ(stage::UnityPath::DevicePersistentPath(), persistentDir().string());
}

}  // namespace
}  // namespace stage_test
