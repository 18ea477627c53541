#include <gtest/gtest.h>

#include <filesystem>

#include "engine/io/storage.h"
#include "engine/io/zip_archive.h"
#include "tests/support/player_fixture.h"

namespace engine {
namespace {

std::vector<std::uint8_t> Bytes(const std::string& s) { return {s.begin(), s.end()}; }

class ZipArchiveTest : public stage_test::PlayerFixture {};

TEST_F(ZipArchiveTest, WrittenEntriesReadBackInOrderWithBothMethods) {
    ZipWriter w;
    ASSERT_TRUE(w.Add("b/second.txt", std::string("stored text"), ZipWriter::Method::Stored));
    ASSERT_TRUE(w.Add("a/first.bin", Bytes(std::string(5000, 'x')), ZipWriter::Method::Deflated));
    ASSERT_TRUE(w.Add("empty", std::vector<std::uint8_t>{}));
    auto bytes = w.Finish();
    ASSERT_TRUE(bytes);
    std::string error;
    auto zip = ZipArchive::OpenBytes(*bytes, &error);
    ASSERT_TRUE(zip) << error;
    EXPECT_EQ(zip->EntryNames(), (std::vector<std::string>{"b/second.txt", "a/first.bin", "empty"}));
    EXPECT_EQ(zip->Read("b/second.txt"), Bytes("stored text"));
    EXPECT_EQ(zip->Read("a/first.bin"), Bytes(std::string(5000, 'x')));
    EXPECT_EQ(zip->Read("empty"), std::vector<std::uint8_t>{});
    EXPECT_FALSE(zip->Read("missing", &error));
    EXPECT_NE(error.find("missing"), std::string::npos);
}

TEST_F(ZipArchiveTest, IdenticalInputGivesIdenticalBytes) {
    auto make = [] {
        ZipWriter w;
        w.Add("x/1.txt", std::string("one"));
        w.Add("x/2.png", Bytes("\x89PNG"), ZipWriter::Method::Stored);
        return *w.Finish();
    };
    const auto first = make();
    std::this_thread::sleep_for(std::chrono::milliseconds(1100));  // a different second on the clock
    EXPECT_EQ(first, make());
}

TEST_F(ZipArchiveTest, WriterRefusesUnsafeAndDuplicateNames) {
    ZipWriter w;
    for (const char* bad : {"", "/abs", "../up", "a/../b", "a\\b", "C:/x", "c:x"}) {
        EXPECT_FALSE(w.Add(bad, std::string("x"))) << bad;
    }
    EXPECT_TRUE(w.Add("ok", std::string("x")));
    EXPECT_FALSE(w.Add("ok", std::string("y")));
    EXPECT_EQ(w.entryCount(), 1u);
}

// Archives from elsewhere may carry any name; build them with libzip's raw
// names by writing a stored archive by hand is overkill, so patch a name in
// place: same length keeps every offset valid.
std::vector<std::uint8_t> ArchiveWithNames(const std::vector<std::string>& names) {
    ZipWriter w;
    std::vector<std::string> placeholders;
    for (std::size_t i = 0; i < names.size(); ++i) {
        std::string p(names[i].size(), 'q');
        p[0] = static_cast<char>('a' + i);
        placeholders.push_back(p);
        w.Add(p, std::string("payload"), ZipWriter::Method::Stored);
    }
    auto bytes = *w.Finish();
    for (std::size_t i = 0; i < names.size(); ++i) {
        for (int copy = 0; copy < 2; ++copy) {  // local header and central directory
            auto it = std::search(bytes.begin(), bytes.end(), placeholders[i].begin(), placeholders[i].end());
            if (it == bytes.end()) break;
            std::copy(names[i].begin(), names[i].end(), it);
        }
    }
    return bytes;
}

TEST_F(ZipArchiveTest, ExtractRefusesEscapingEntries) {
    struct Case {
        const char* name;
        bool safe;
    } cases[] = {
        {"ok/file.txt", true}, {"/etc/abs", false}, {"../escape", false}, {"a/../../b", false},
        {"a\\b.txt", false},   {"C:/drive", false}, {"x/./y.txt", true},
        {"../../escape/", false},  // a folder entry: made before any file would be
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string out = (tempDir_ / "out" / std::to_string(&c - cases)).string();
        auto zip = ZipArchive::OpenBytes(ArchiveWithNames({"first.txt", c.name}));
        ASSERT_TRUE(zip);
        std::string error;
        EXPECT_EQ(zip->ExtractToDirectory(out, &error), c.safe);
        EXPECT_TRUE(File::Exists(out + "/first.txt"));  // entries before the bad one stay written
        if (!c.safe) {
            EXPECT_TRUE(LogContains(LogType::Error, c.name));
            EXPECT_FALSE(std::filesystem::exists(tempDir_ / "escape"));
        } else {
            EXPECT_EQ(File::ReadAllText(out + "/" + c.name), "payload");
        }
    }
}

TEST_F(ZipArchiveTest, DamagedOrForeignBytesAreRefused) {
    std::string error;
    EXPECT_FALSE(ZipArchive::OpenBytes({}, &error));
    EXPECT_FALSE(ZipArchive::OpenBytes(Bytes("not a zip at all"), &error));
    EXPECT_FALSE(ZipArchive::OpenFile((tempDir_ / "none.zip").string(), &error));
    EXPECT_FALSE(error.empty());

    ZipWriter w;
    const std::string payload(200, 'z');
    w.Add("data.txt", payload, ZipWriter::Method::Stored);
    auto bytes = *w.Finish();
    auto at = std::search(bytes.begin(), bytes.end(), payload.begin(), payload.end());
    ASSERT_NE(at, bytes.end());
    at[50] = 'y';  // the stored CRC no longer matches
    auto zip = ZipArchive::OpenBytes(bytes);
    ASSERT_TRUE(zip);
    EXPECT_FALSE(zip->Read("data.txt", &error));
}

TEST_F(ZipArchiveTest, FileRoundTripCreatesFolders) {
    ZipWriter w;
    w.Add("BundleAssets/a/b.data", std::string("B"));
    const std::string path = (tempDir_ / "deep" / "folder" / "x.zip").string();
    ASSERT_TRUE(w.WriteFile(path));
    auto zip = ZipArchive::OpenFile(path);
    ASSERT_TRUE(zip);
    ASSERT_TRUE(zip->ExtractToDirectory((tempDir_ / "persistent").string()));
    EXPECT_EQ(File::ReadAllText((tempDir_ / "persistent/BundleAssets/a/b.data").string()), "B");
}

}  // namespace
}  // namespace engine
