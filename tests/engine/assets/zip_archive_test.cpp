/*
 * Builds archives with ZipWriter, some of them altered byte by byte afterwards, and checks how
 * ZipArchive opens, reads and unpacks them. The helpers that alter archives overwrite bytes in
 * place and keep every length, because zip directories locate entries by offset. Refused
 * extractions are judged by the files left on disk as well as by the returned result, so each case
 * unpacks into a folder of its own or one that is rebuilt first.
 */
#include <gtest/gtest.h>

#include <gmock/gmock.h>

#include <sys/stat.h>

#include <array>
#include <chrono>
#include <filesystem>

#include "engine/io/storage.h"
#include "engine/io/zip_archive.h"
#include "tests/support/player_fixture.h"

namespace engine {
namespace {

// The unnamed namespace keeps this from clashing with the helper of the same name in the bundle
// tests.
std::vector<std::uint8_t> Bytes(const std::string& s) { return {s.begin(), s.end()}; }

class ZipArchiveTest : public stage_test::PlayerFixture {};

TEST_F(ZipArchiveTest, WrittenEntriesReadBackInOrderWithBothMethods) {
    ZipWriter w;
    // The names are added out of alphabetical order, so the check on EntryNames tells insertion
    // order from sorted order.
    ASSERT_TRUE(w.Add("b/second.txt", std::string("stored text"), ZipWriter::Method::Stored));
    ASSERT_TRUE(w.Add("a/first.bin", Bytes(std::string(5000, 'x')), ZipWriter::Method::Deflated));
    // An empty entry must read back as a present, zero-length value, distinct from the absent
    // result for a missing name.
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

// Zip headers have a field for the modification time, so equal bytes require the writer to keep
// the current clock out of it.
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
    // Refused are the empty name, an absolute path, parent steps at the start and in the middle, a
    // backslash, and a drive letter with or without a slash.
    for (const char* bad : {"", "/abs", "../up", "a/../b", "a\\b", "C:/x", "c:x"}) {
        EXPECT_FALSE(w.Add(bad, std::string("x"))) << bad;
    }
    EXPECT_TRUE(w.Add("ok", std::string("x")));
    EXPECT_FALSE(w.Add("ok", std::string("y")));
    // The count proves that refused names leave no entry behind.
    EXPECT_EQ(w.entryCount(), 1u);
}

// Archives from elsewhere may carry any name; build them with libzip's raw
// names by writing a stored archive by hand is overkill, so patch a name in
// place: same length keeps every offset valid.
std::vector<std::uint8_t> ArchiveWithNames(const std::vector<std::string>& names) {
    ZipWriter w;
    std::vector<std::string> placeholders;
    for (std::size_t i = 0; i < names.size(); ++i) {
        // The placeholder has the length of the real name and a first letter of its own:
        // "first.txt" and "/etc/abs" become "aqqqqqqqq" and "bqqqqqqq". That keeps the writer from
        // seeing duplicates and the search from hitting the wrong entry. Names must not be empty,
        // since p[0] is overwritten.
        std::string p(names[i].size(), 'q');
        p[0] = static_cast<char>('a' + i);
        placeholders.push_back(p);
        // The checksum covers an entry's data and not its name, so the archive stays readable
        // after the names are patched.
        w.Add(p, std::string("payload"), ZipWriter::Method::Stored);
    }
    auto bytes = *w.Finish();
    for (std::size_t i = 0; i < names.size(); ++i) {
        // The first pass overwrites the earliest match, so the same search then finds the second
        // copy of the name.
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
        // The pointer difference is the index of the case, giving each one a separate output
        // folder.
        const std::string out = (tempDir_ / "out" / std::to_string(&c - cases)).string();
        // The harmless first.txt comes first, so checking names only while unpacking would already
        // have left it on disk.
        auto zip = ZipArchive::OpenBytes(ArchiveWithNames({"first.txt", c.name}));
        ASSERT_TRUE(zip);
        std::string error;
        EXPECT_EQ(zip->ExtractToDirectory(out, &error), c.safe);
        // Every name is checked before a byte is written.
        EXPECT_EQ(File::Exists(out + "/first.txt"), c.safe);
        if (!c.safe) {
            EXPECT_TRUE(LogContains(LogType::Error, c.name));
            // For the last case the output is out/7 below tempDir_, so "../../escape/" would
            // create exactly this folder.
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
    // Neither may block or run forever: a bundle name can point at them.
    ASSERT_EQ(::mkfifo((tempDir_ / "fifo.data").c_str(), 0644), 0);
    // Opening a fifo for reading can wait for a writer, and /dev/zero never ends, so the kind of
    // file has to be settled before any content is read.
    for (const std::string special : {(tempDir_ / "fifo.data").string(), std::string("/dev/zero")}) {
        error.clear();
        EXPECT_FALSE(ZipArchive::OpenFile(special, &error));
        EXPECT_THAT(error, ::testing::HasSubstr("not a regular file")) << special;
    }

    ZipWriter w;
    const std::string payload(200, 'z');
    // Stored keeps the payload as it is in the archive, which lets the search below find it.
    w.Add("data.txt", payload, ZipWriter::Method::Stored);
    auto bytes = *w.Finish();
    auto at = std::search(bytes.begin(), bytes.end(), payload.begin(), payload.end());
    ASSERT_NE(at, bytes.end());
    at[50] = 'y';  // the stored CRC no longer matches
    auto zip = ZipArchive::OpenBytes(bytes);
    // Opening succeeds because the directory is intact; the damage shows only when the entry is
    // read and its checksum compared.
    ASSERT_TRUE(zip);
    EXPECT_FALSE(zip->Read("data.txt", &error));
}

TEST_F(ZipArchiveTest, FileRoundTripCreatesFolders) {
    ZipWriter w;
    w.Add("BundleAssets/a/b.data", std::string("B"));
    const std::string path = (tempDir_ / "deep" / "folder" / "x.zip").string();
    // Neither "deep" nor "folder" exists yet, so WriteFile has to create both.
    ASSERT_TRUE(w.WriteFile(path));
    auto zip = ZipArchive::OpenFile(path);
    ASSERT_TRUE(zip);
    ASSERT_TRUE(zip->ExtractToDirectory((tempDir_ / "persistent").string()));
    EXPECT_EQ(File::ReadAllText((tempDir_ / "persistent/BundleAssets/a/b.data").string()), "B");
}

// The archive of one entry whose headers (local and central) declare
// `declared` uncompressed bytes: what a bomb or a forged header shows.
std::vector<std::uint8_t> WithDeclaredSize(std::vector<std::uint8_t> bytes, std::uint32_t declared) {
    // Finds the first header with this signature and overwrites four bytes at the offset within
    // it. The archive was passed by value, so the caller's copy stays unchanged.
    auto patch = [&](std::array<std::uint8_t, 4> signature, std::size_t offset) {
        auto at = std::search(bytes.begin(), bytes.end(), signature.begin(), signature.end());
        ASSERT_NE(at, bytes.end());
        // Zip numbers are little-endian, lowest byte first: 0xF0000000 is written as 00 00 00 F0.
        for (int i = 0; i < 4; ++i) at[static_cast<std::ptrdiff_t>(offset) + i] = static_cast<std::uint8_t>(declared >> (8 * i));
    };
    // The uncompressed size lies at byte 22 of a local header and at byte 24 of a central
    // directory header. Both are changed so that the two agree on the false size.
    patch({0x50, 0x4b, 0x03, 0x04}, 22);
    patch({0x50, 0x4b, 0x01, 0x02}, 24);
    return bytes;
}

TEST_F(ZipArchiveTest, DeclaredSizesNeverDecideWhatIsAllocatedOrWritten) {
    ZipWriter w;
    // 65536 zero bytes deflate to very little, so the declared size says nothing about the size of
    // the archive.
    w.Add("BundleAssets/bomb.bin", std::string(1 << 16, '\0'), ZipWriter::Method::Deflated);
    const auto honest = *w.Finish();
    // The real size is 65536. A declared size above the cap is refused as it stands, as 65536 is
    // over 32768. A false size that fits the cap fails against the data instead: 1024 is declared
    // but more comes out, or 0xF0000000 is declared and far less does.
    const struct {
        const char* what;
        std::uint32_t declared;
        std::uint64_t cap;
        const char* reason;
    } cases[] = {
        {"3.9 GiB declared, read whole", 0xF0000000u, ZipArchive::kDefaultMaxUnpackBytes, "declares more"},
        {"3.9 GiB declared, under a larger cap", 0xF0000000u, std::uint64_t{1} << 40, "damaged"},
        {"honest size over a small cap", 1u << 16, 1u << 15, "declares more"},
        {"declared small, inflates larger", 1u << 10, ZipArchive::kDefaultMaxUnpackBytes, "damaged"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto zip = ZipArchive::OpenBytes(c.declared == (1u << 16) ? honest : WithDeclaredSize(honest, c.declared));
        ASSERT_TRUE(zip);
        std::string error;
        const auto start = std::chrono::steady_clock::now();
        // Read is called without the small cap, so the honest archive reads fine here and only its
        // capped extraction fails.
        EXPECT_EQ(zip->Read("BundleAssets/bomb.bin", &error).has_value(), c.declared == (1u << 16)) << error;
        const std::string out = (tempDir_ / "bomb" / std::to_string(&c - cases)).string();
        error.clear();
        EXPECT_FALSE(zip->ExtractToDirectory(out, &error, c.cap));
        EXPECT_THAT(error, ::testing::HasSubstr(c.reason));
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5)) << "fails fast";
        EXPECT_FALSE(File::Exists(out + "/BundleAssets/bomb.bin")) << "no partial file is left";
    }
}

TEST_F(ZipArchiveTest, UnpackingStreamsAcrossWorkersAndNeverFollowsPlantedLinks) {
    ZipWriter w;
    std::vector<std::uint8_t> big(3 << 20);
    // The i / 4093 term shifts the pattern as it goes, so blocks written to the wrong place show
    // up: byte 0 is 0, while byte 4096 is 28672 + 1, which is 1 modulo 256.
    for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<std::uint8_t>(i * 7 + i / 4093);
    w.Add("BundleAssets/big.bin", big, ZipWriter::Method::Stored);
    w.Add("BundleAssets/deep/a/b/c.txt", std::string("c"));
    w.Add("BundleAssets/linked/x.txt", std::string("inside"));
    // Sizes run from 0 to 19000 bytes, so the many small files include an empty one.
    for (int i = 0; i < 20; ++i) w.Add("BundleAssets/many/" + std::to_string(i), std::string(i * 1000, 'm'));
    const std::string zipPath = (tempDir_ / "bundles.zip").string();
    ASSERT_TRUE(w.WriteFile(zipPath));
    // The outcome must be the same with one worker as with several.
    for (int threads : {1, 3, 8}) {
        SCOPED_TRACE(threads);
        const std::string out = (tempDir_ / "out" / std::to_string(threads)).string();
        const std::string outside = (tempDir_ / "outside" / std::to_string(threads)).string();
        ASSERT_TRUE(Directory::CreateDirectory(out + "/BundleAssets"));
        ASSERT_TRUE(Directory::CreateDirectory(outside));
        ASSERT_TRUE(File::WriteAllText(outside + "/x.txt", "outside"));
        // If this link were followed, the entry linked/x.txt would overwrite outside/x.txt.
        std::filesystem::create_directory_symlink(outside, out + "/BundleAssets/linked");
        // A second link stands where a file itself belongs. Unlike the folder link it does not
        // block unpacking but gets replaced.
        std::filesystem::create_symlink(outside + "/x.txt", out + "/BundleAssets/big.bin");
        auto zip = ZipArchive::OpenFile(zipPath);
        ASSERT_TRUE(zip);
        std::string error;
        EXPECT_FALSE(zip->ExtractToDirectory(out, &error, ZipArchive::kDefaultMaxUnpackBytes, threads));
        EXPECT_EQ(File::ReadAllText(outside + "/x.txt"), "outside") << "nothing written through a link";

        // remove deletes the link and not the folder it points to, so the outside file can still
        // be checked afterwards.
        std::filesystem::remove(out + "/BundleAssets/linked");
        error.clear();
        ASSERT_TRUE(zip->ExtractToDirectory(out, &error, ZipArchive::kDefaultMaxUnpackBytes, threads)) << error;
        EXPECT_EQ(File::ReadAllBytes(out + "/BundleAssets/big.bin"), big) << "the planted file link was replaced";
        EXPECT_FALSE(std::filesystem::is_symlink(out + "/BundleAssets/big.bin"));
        EXPECT_EQ(File::ReadAllText(outside + "/x.txt"), "outside");
        EXPECT_EQ(File::ReadAllText(out + "/BundleAssets/deep/a/b/c.txt"), "c");
        for (int i = 0; i < 20; ++i)
            EXPECT_EQ(File::Length(out + "/BundleAssets/many/" + std::to_string(i)), std::uint64_t(i * 1000));
    }
}

// All or nothing: the previous folder stays whole unless the new one is complete.
TEST_F(ZipArchiveTest, ReplacingUnpackKeepsThePreviousFolderUnlessComplete) {
    const std::string root = (tempDir_ / "persistent").string();
    // Rebuilds the starting state for every case: old.data sits in the folder the archive also
    // has, keep.txt outside it.
    auto previous = [&] {
        std::filesystem::remove_all(root);
        ASSERT_TRUE(Directory::CreateDirectory(root + "/BundleAssets"));
        ASSERT_TRUE(File::WriteAllText(root + "/BundleAssets/old.data", "old"));
        ASSERT_TRUE(File::WriteAllText(root + "/keep.txt", "mine"));
    };
    auto archive = [](bool withLast) {
        ZipWriter w;
        w.Add("BundleAssets/new.data", std::string("new"));
        w.Add("BundleAssets/sub/more.data", std::string(5000, 'n'));
        // The extra entry comes last and is stored, so its run of z can be found in the bytes and
        // damaged.
        if (withLast) w.Add("BundleAssets/zz.data", std::string(300, 'z'), ZipWriter::Method::Stored);
        return *w.Finish();
    };
    auto damagedBytes = archive(true);
    const std::string z(300, 'z');
    // One changed byte breaks the checksum of the last entry, so the failure comes only after the
    // entries before it could have been unpacked.
    std::search(damagedBytes.begin(), damagedBytes.end(), z.begin(), z.end())[100] = 'y';

    const struct {
        const char* what;
        std::vector<std::uint8_t> bytes;
        std::uint64_t cap;
        bool replaced;
    } cases[] = {
        {"complete", archive(false), ZipArchive::kDefaultMaxUnpackBytes, true},
        {"damaged last entry", damagedBytes, ZipArchive::kDefaultMaxUnpackBytes, false},
        {"over the cap", archive(false), 4000, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        previous();
        auto zip = ZipArchive::OpenBytes(c.bytes);
        ASSERT_TRUE(zip);
        std::string error;
        EXPECT_EQ(zip->ExtractReplacing(root, &error, c.cap), c.replaced) << error;
        // BundleAssets is swapped as a whole and not merged, so a successful unpack also removes
        // old.data, which the archive lacks.
        EXPECT_EQ(File::Exists(root + "/BundleAssets/old.data"), !c.replaced);
        EXPECT_EQ(File::Exists(root + "/BundleAssets/new.data"), c.replaced);
        EXPECT_EQ(File::Exists(root + "/BundleAssets/sub/more.data"), c.replaced);
        EXPECT_EQ(File::ReadAllText(root + "/keep.txt"), "mine") << "names the archive lacks stay";
        std::vector<std::string> left;
        for (const auto& e : std::filesystem::directory_iterator(root)) left.push_back(e.path().filename().string());
        // directory_iterator gives no fixed order, so the names are sorted before comparing.
        std::sort(left.begin(), left.end());
        EXPECT_EQ(left, (std::vector<std::string>{"BundleAssets", "keep.txt"})) << "no staging folder stays";
    }
}

}  // namespace
}  // namespace engine
