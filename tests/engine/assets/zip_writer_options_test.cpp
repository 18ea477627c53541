// The writer's per-entry options and file sources, and streamed entry reads.

#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>
#include <fstream>

#include "engine/io/storage.h"
#include "engine/io/zip_archive.h"
#include "tests/engine/io/temp_folder.h"

namespace engine {
namespace {

std::vector<std::uint8_t> Bytes(const std::string& s) { return {s.begin(), s.end()}; }

TEST(ZipWriterOptionsTest, DefaultsStayDeterministicAndOptionsChangeOnlyTheirEntry) {
    // Builds a fresh one-entry archive on each call, so two calls share nothing but their
    // arguments and any difference in the bytes comes from the options.
    auto build = [](std::optional<std::time_t> time, int level) {
        ZipWriter w;
        ZipWriter::EntryOptions options;
        options.time = time;
        options.level = level;
        EXPECT_TRUE(w.Add("a.txt", Bytes(std::string(20000, 'a') + "tail"), options));
        return *w.Finish();
    };
    // Whole archives are compared byte for byte, so an entry without a time must not pick up the
    // current one.
    EXPECT_EQ(build(std::nullopt, 9), build(std::nullopt, 9));
    EXPECT_NE(build(std::time_t{1700000000}, 9), build(std::nullopt, 9));   // a stamped time
    EXPECT_NE(build(std::nullopt, 1).size(), 0u);
    // The levels differ in how the data is packed, never in what comes back: the long run of one
    // letter and its tail must read back unchanged at each.
    for (int level : {1, 6, 9}) {
        auto zip = ZipArchive::OpenBytes(build(std::time_t{1700000000}, level));
        ASSERT_TRUE(zip) << level;
        EXPECT_EQ(zip->Read("a.txt"), Bytes(std::string(20000, 'a') + "tail")) << level;
    }
    ZipWriter w;
    ZipWriter::EntryOptions bad;
    // These are the nearest values outside the accepted range of 1 to 9. The refusal comes from
    // Add itself, before anything is finished.
    for (int level : {0, 10}) {
        bad.level = level;
        EXPECT_FALSE(w.Add("x", Bytes("x"), bad)) << level;
    }
}

TEST(ZipWriterOptionsTest, VerbatimNamesOnlyOnRequest) {
    ZipWriter w;
    ZipWriter::EntryOptions verbatim;
    verbatim.verbatimName = true;
    for (const char* name : {"/a/x.txt", "../x.txt"}) {
        // The plain attempt comes first and must leave no trace: the list checked at the end holds
        // each name once, from the verbatim call.
        EXPECT_FALSE(w.Add(name, Bytes("x"), ZipWriter::EntryOptions{})) << name;
        EXPECT_TRUE(w.Add(name, Bytes("x"), verbatim)) << name;
    }
    // verbatimName lifts the check on the path, not the need for a name.
    EXPECT_FALSE(w.Add("", Bytes("x"), verbatim));
    auto zip = ZipArchive::OpenBytes(*w.Finish());
    ASSERT_TRUE(zip);
    EXPECT_EQ(zip->EntryNames(), (std::vector<std::string>{"/a/x.txt", "../x.txt"}));
}

TEST(ZipWriterOptionsTest, FileSourcesStreamIntoAnArchiveWrittenInPlace) {
    testing::TempFolder dir;
    std::string big(3 << 20, 'b');
    // Overwrites every third byte with a value that repeats after 251 steps, so the pattern's
    // period is 753 bytes. A block of 4096 or another power of two lost or swapped on the way
    // would therefore show in the comparison.
    for (std::size_t i = 0; i < big.size(); i += 3) big[i] = static_cast<char>(i % 251);
    ASSERT_TRUE(File::WriteAllBytes(dir / "big.bin", Bytes(big)));
    ZipWriter w;
    ASSERT_TRUE(w.AddFile("big.bin", dir / "big.bin"));
    ASSERT_TRUE(w.Add("note.txt", std::string("n")));
    // The test never creates "sub" itself.
    ASSERT_TRUE(w.WriteFile(dir / "sub/out.zip"));
    auto zip = ZipArchive::OpenFile(dir / "sub/out.zip");
    ASSERT_TRUE(zip);
    EXPECT_EQ(zip->Read("big.bin"), Bytes(big));

    // A source gone before the write fails it and leaves the old archive.
    ZipWriter gone;
    // Adding a missing file succeeds because the source is not looked at until the archive is
    // written; the error belongs to WriteFile.
    ASSERT_TRUE(gone.AddFile("x", dir / "missing.bin"));
    std::string error;
    EXPECT_FALSE(gone.WriteFile(dir / "sub/out.zip", &error));
    EXPECT_FALSE(error.empty());
    EXPECT_TRUE(ZipArchive::OpenFile(dir / "sub/out.zip"));
    // An archive without entries is still an archive.
    ASSERT_TRUE(ZipWriter().WriteFile(dir / "empty.zip"));
    auto empty = ZipArchive::OpenFile(dir / "empty.zip");
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->Entries().empty());
}

TEST(ZipWriterOptionsTest, StreamedEntriesComeInChunksUnderTheCap) {
    ZipWriter w;
    ASSERT_TRUE(w.Add("d.bin", Bytes(std::string(10000, 'd'))));
    ASSERT_TRUE(w.Add("s.txt", std::string("small")));
    auto zip = ZipArchive::OpenBytes(*w.Finish());
    ASSERT_TRUE(zip);
    const auto entries = zip->Entries();
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].name, "d.bin");
    EXPECT_EQ(entries[0].size, 10000u);

    std::string got;
    std::size_t largest = 0;
    // The last two arguments are the size cap and the chunk limit. With 4096 bytes at most per
    // call, the 10000 bytes need at least three calls, which the sink joins in order.
    ASSERT_TRUE(zip->StreamEntry(entries[0].index, [&](const std::uint8_t* p, std::size_t n) {
        got.append(reinterpret_cast<const char*>(p), n);
        largest = std::max(largest, n);
        return true;
    }, 1 << 20, 4096));
    EXPECT_EQ(got, std::string(10000, 'd'));
    EXPECT_LE(largest, 4096u);

    std::string error;
    auto sink = [](const std::uint8_t*, std::size_t) { return true; };
    // One byte less than the entry's 10000. The message must name the entry.
    EXPECT_FALSE(zip->StreamEntry(entries[0].index, sink, 9999, 4096, &error));  // over the cap
    EXPECT_NE(error.find("d.bin"), std::string::npos) << error;
    // A sink that returns false stops the read, and the caller sees that as a failure.
    EXPECT_FALSE(zip->StreamEntry(entries[1].index, [](const std::uint8_t*, std::size_t) { return false; }));
    EXPECT_FALSE(zip->StreamEntry(99, sink));
}

}  // namespace
}  // namespace engine
