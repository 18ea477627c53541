/*
 * Checks the File and Directory calls against a real file system: whole-file reads and writes,
 * replacement, append, copy, delete, listing, and resolving a relative path under a root. The
 * fixture hands every test a new temporary folder, so tests do not disturb one another. A test
 * builds its starting state, makes the call, then looks at the outcome through the same interface
 * and often through a raw folder listing, which exposes leftover temporary files. Setup calls that
 * report failure by their return value sit in ASSERT, so a test stops rather than judge a state
 * that was never built.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

#include "engine/io/storage.h"
#include "temp_folder.h"

namespace engine {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

// Deterministic test bytes. 131 is odd, so the first term runs through 256 different values before
// repeating, and i / 251 shifts the sequence so that blocks differ: byte 0 is 0 and byte 1 is 131,
// but byte 256 is 1. A read that drops, repeats or swaps a block therefore shows up in a
// comparison.
std::vector<std::uint8_t> Pattern(std::size_t n) {
    std::vector<std::uint8_t> bytes(n);
    for (std::size_t i = 0; i < n; ++i) bytes[i] = static_cast<std::uint8_t>((i * 131 + i / 251) & 0xff);
    return bytes;
}

// Lists the direct entries of a folder, files and subfolders alike, by bare name. It uses
// std::filesystem rather than Directory, so it can witness what the code under test left behind.
// It throws if the folder cannot be opened.
std::vector<std::string> NamesIn(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    // Iteration order is unspecified, and ElementsAre compares position by position.
    std::sort(names.begin(), names.end());
    return names;
}

// Inside namespace engine, plain "testing" finds engine::testing, the home of TempFolder. Names
// from GoogleTest therefore need the leading "::".
class IoStorage : public ::testing::Test {
protected:
    // GoogleTest builds a new fixture object for every test, so the folder starts empty and is
    // removed when that object is destroyed.
    testing::TempFolder dir;
};

TEST_F(IoStorage, WholeFilesRoundTripByteForByte) {
    // The sizes and values cover the edges: no bytes at all, zero and high bytes that text
    // handling could cut short or translate, and 3145745 bytes, which is not a round block size.
    const struct {
        const char* name;
        std::vector<std::uint8_t> bytes;
    } cases[] = {
        {"empty.bin", {}},
        {"nul-and-high.bin", {0, 0xff, 0, '\n', '\r', 0x80}},
        {"large.bin", Pattern(3 * 1024 * 1024 + 17)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir / c.name;
        ASSERT_TRUE(File::WriteAllBytes(path, c.bytes));
        EXPECT_TRUE(File::Exists(path));
        EXPECT_EQ(File::Length(path), c.bytes.size());
        EXPECT_EQ(File::ReadAllBytes(path), c.bytes);
    }
    // Text is kept verbatim: a byte-order mark and Chinese survive.
    const std::string text = "\xEF\xBB\xBF本地未发现热更文件\r\nline 2";
    ASSERT_TRUE(File::WriteAllText(dir / "t.txt", text));
    EXPECT_EQ(File::ReadAllText(dir / "t.txt"), text);
}

TEST_F(IoStorage, FullReadLoopsUntilEndOfFileThroughShortReads) {
    // A pipe reports size 0 and hands out its bytes in small pieces.
    const std::string fifo = dir / "pipe";
    // Opening a pipe for writing blocks until a reader opens it. The writer needs its own thread,
    // because ReadAllBytes on the main thread is that reader.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const auto expected = Pattern(300 * 1024);
    std::thread writer([&] {
        FILE* out = std::fopen(fifo.c_str(), "wb");
        ASSERT_NE(out, nullptr);
        // 307200 bytes go out as 307 pieces of 1000 and a last one of 200, which is why the length
        // is clamped. The flush after each piece pushes it into the pipe instead of leaving it in
        // the stdio buffer.
        for (std::size_t at = 0; at < expected.size(); at += 1000) {
            std::fwrite(expected.data() + at, 1, std::min<std::size_t>(1000, expected.size() - at), out);
            std::fflush(out);
        }
        // Closing the only write end is what gives the reader its end of file. Without it the read
        // would wait for more bytes.
        std::fclose(out);
    });
    const auto read = File::ReadAllBytes(fifo);
    // Join before the first ASSERT: a fatal failure returns from the test, and destroying a thread
    // that is still joinable terminates the process.
    writer.join();
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(read->size(), expected.size());
    // Comparing inside EXPECT_TRUE keeps a mismatch from printing both large buffers.
    EXPECT_TRUE(*read == expected);
}

TEST_F(IoStorage, ReplacingWriteLeavesNoPartOfTheOldFileNorTemporaries) {
    const std::string path = dir / "record.json";
    ASSERT_TRUE(File::WriteAllText(path, "a much longer first version"));
    // 5 bytes over 27: if the old file were overwritten in place without truncation, its tail
    // would still follow "short".
    ASSERT_TRUE(File::WriteAllText(path, "short"));
    EXPECT_EQ(File::ReadAllText(path), "short");
    const std::string bytes = "durable";
    // The view covers exactly the 7 characters, without a terminating zero. The bytes live in a
    // named string, so they stay valid for the whole call.
    ASSERT_TRUE(File::WriteAtomic(path, {reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()}));
    EXPECT_EQ(File::ReadAllText(path), "durable");
    // One name in the listing means that none of the three writes left a helper file beside the
    // target.
    EXPECT_THAT(NamesIn(dir.path()), ElementsAre("record.json"));
}

TEST_F(IoStorage, FailedReplaceKeepsTheTargetAndCleansUp) {
    // The rename fails because the target is a non-empty folder.
    const std::string target = dir / "taken";
    ASSERT_TRUE(Directory::CreateDirectory(target + "/inner"));
    std::string error;
    EXPECT_FALSE(File::WriteAllText(target, "x", &error));
    EXPECT_THAT(error, HasSubstr(target));
    // The refused write must leave the folder's contents in place, not clear them to make room.
    EXPECT_TRUE(Directory::Exists(target + "/inner"));
    EXPECT_THAT(NamesIn(dir.path()), ElementsAre("taken"));
}

TEST_F(IoStorage, AppendCreatesThenExtends) {
    const std::string path = dir / "log.txt";
    ASSERT_TRUE(File::AppendAllText(path, "one\n"));
    ASSERT_TRUE(File::AppendAllText(path, "two\n"));
    const std::vector<std::uint8_t> raw{'3', 0};
    ASSERT_TRUE(File::AppendAllBytes(path, raw));
    // The length is given explicitly because the expected text ends in a zero byte: 4 + 4 + 2 =
    // 10. Built from the literal alone, the string would stop before that zero.
    EXPECT_EQ(File::ReadAllText(path), std::string("one\ntwo\n3\0", 10));
}

TEST_F(IoStorage, DeleteAndCopy) {
    const std::string a = dir / "a.txt", b = dir / "b.txt";
    ASSERT_TRUE(File::WriteAllText(a, "source"));
    // The old target has 18 characters and the source 6, so a copy that did not truncate would
    // leave 12 old ones behind.
    ASSERT_TRUE(File::WriteAllText(b, "old target, longer"));
    ASSERT_TRUE(File::Copy(a, b));
    EXPECT_EQ(File::ReadAllText(b), "source");
    EXPECT_EQ(File::ReadAllText(a), "source");

    ASSERT_TRUE(File::Delete(a));
    EXPECT_FALSE(File::Exists(a));
    EXPECT_TRUE(File::Delete(a)) << "a missing file counts as deleted";
    EXPECT_THAT(NamesIn(dir.path()), ElementsAre("b.txt"));
}

TEST_F(IoStorage, FailuresReturnFalseOrNothingAndNameThePath) {
    // The parent folder does not exist either, so this one path makes reads, writes, appends and
    // listings fail.
    const std::string missing = dir / "missing/file.txt";
    const std::string folder = dir / "folder";
    ASSERT_TRUE(Directory::CreateDirectory(folder));
    ASSERT_TRUE(File::WriteAllText(dir / "file", "x"));
    const std::string file = dir / "file";

    // Each row wraps one call as a function that is true on success, whether the call itself
    // returns a bool or an optional. The lambdas capture the local paths by reference, so the
    // table must not outlive this test.
    const struct {
        const char* what;
        std::string path;
        std::function<bool(std::string*)> run;
    } cases[] = {
        {"length of missing", missing, [&](auto e) { return File::Length(missing, e).has_value(); }},
        {"length of folder", folder, [&](auto e) { return File::Length(folder, e).has_value(); }},
        {"read missing", missing, [&](auto e) { return File::ReadAllBytes(missing, e).has_value(); }},
        {"read folder", folder, [&](auto e) { return File::ReadAllText(folder, e).has_value(); }},
        {"write into missing folder", missing, [&](auto e) { return File::WriteAllText(missing, "x", e); }},
        {"append into missing folder", missing, [&](auto e) { return File::AppendAllText(missing, "x", e); }},
        {"delete a folder as file", folder, [&](auto e) { return File::Delete(folder, e); }},
        {"copy from missing", missing, [&](auto e) { return File::Copy(missing, dir / "to", e); }},
        {"copy into missing folder", missing, [&](auto e) { return File::Copy(file, missing, e); }},
        {"create folder over a file", file, [&](auto e) { return Directory::CreateDirectory(file, e); }},
        {"delete a file as folder", file, [&](auto e) { return Directory::Delete(file, e); }},
        {"list missing", missing, [&](auto e) { return Directory::GetFiles(missing, e).has_value(); }},
        {"list a file", file, [&](auto e) { return Directory::GetFiles(file, e).has_value(); }},
        {"walk missing", missing, [&](auto e) { return Directory::WalkFiles(missing, e).has_value(); }},
    };
    // Each call runs twice, with and without a place for the error, so it must fail the same way
    // both times and leave nothing that lets the second attempt succeed.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::string error;
        EXPECT_FALSE(c.run(&error));
        EXPECT_THAT(error, HasSubstr(c.path));
        EXPECT_FALSE(c.run(nullptr)) << "a null error pointer is allowed";
    }
    // The listing also shows that a failed write does not create "missing" on the way, and that
    // copying from a missing source leaves no "to".
    EXPECT_THAT(NamesIn(dir.path()), ElementsAre("file", "folder")) << "failures leave no temporaries";
}

TEST_F(IoStorage, FoldersAreCreatedWithParentsAndDeletedWithContents) {
    const std::string deep = dir / "a/b/c";
    ASSERT_TRUE(Directory::CreateDirectory(deep));
    EXPECT_TRUE(Directory::Exists(deep));
    EXPECT_TRUE(Directory::CreateDirectory(deep)) << "an existing folder is fine";
    ASSERT_TRUE(File::WriteAllText(deep + "/f.txt", "x"));
    // The two Exists calls are kind-specific: a file is not a folder here, and a folder is not a
    // file in the next check.
    EXPECT_FALSE(Directory::Exists(deep + "/f.txt"));
    EXPECT_FALSE(File::Exists(deep));

    ASSERT_TRUE(Directory::Delete(dir / "a"));
    EXPECT_FALSE(Directory::Exists(dir / "a"));
    EXPECT_TRUE(Directory::Delete(dir / "a")) << "a missing folder counts as deleted";
}

TEST_F(IoStorage, DeletingAFolderRemovesLinksWithoutFollowingThem) {
    const std::string kept = dir / "kept";
    ASSERT_TRUE(Directory::CreateDirectory(kept));
    ASSERT_TRUE(File::WriteAllText(kept + "/precious.txt", "x"));
    ASSERT_TRUE(Directory::CreateDirectory(dir / "doomed"));
    // The link sits inside the folder to be deleted and points to a sibling. A recursive delete
    // that entered it would remove precious.txt.
    std::filesystem::create_directory_symlink(kept, dir / "doomed/link");
    ASSERT_TRUE(Directory::Delete(dir / "doomed"));
    EXPECT_TRUE(File::Exists(kept + "/precious.txt"));
}

TEST_F(IoStorage, DeletingALinkedFolderRemovesTheLinkOnly) {
    // Start-up deletes "<persistent>/BundleAssets/" with its trailing "/".
    for (const char* spelling : {"link", "link/", "link//"}) {
        SCOPED_TRACE(spelling);
        const std::string target = dir / "target";
        ASSERT_TRUE(Directory::CreateDirectory(target + "/inner"));
        ASSERT_TRUE(File::WriteAllText(target + "/inner/precious.txt", "x"));
        // This throws if "link" already exists, so each round relies on the previous one having
        // removed it. The target folder is reused, which CreateDirectory accepts.
        std::filesystem::create_directory_symlink(target, dir / "link");
        EXPECT_TRUE(Directory::Delete(dir / spelling));
        // symlink_status looks at the link itself. A plain exists() follows it and would report a
        // link whose target was gone as absent.
        EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(dir / "link")));
        EXPECT_EQ(File::ReadAllText(target + "/inner/precious.txt"), "x");
    }
    // A link to a file is not a folder, with or without the "/".
    ASSERT_TRUE(File::WriteAllText(dir / "file", "f"));
    std::filesystem::create_symlink(dir / "file", dir / "filelink");
    EXPECT_FALSE(Directory::Delete(dir / "filelink/"));
    EXPECT_EQ(File::ReadAllText(dir / "file"), "f");
}

// Whole-file reads take no device and no more than the cap; none of these
// may fill memory.
TEST_F(IoStorage, WholeFileReadsRefuseDevicesAndOversizedFiles) {
    // Reading /dev/zero never reaches an end of file, so a loop that reads to the end would not
    // stop. Pipes must stay readable, as the short-read test shows.
    std::filesystem::create_symlink("/dev/zero", dir / "zero");
    ASSERT_TRUE(Directory::CreateDirectory(dir / "folder"));
    {
        // Sparse: one byte past the cap costs no disk.
        std::filesystem::path big = dir / "big";
        // The temporary stream closes at the end of this statement, so the byte is on disk before
        // the file is resized.
        std::ofstream(big).put('x');
        std::filesystem::resize_file(big, File::kMaxReadAllBytes + 1);
    }
    const struct {
        const char* name;
        const char* reason;
    } cases[] = {
        {"zero", "not a regular file"},
        {"folder", "is a folder"},
        {"big", "read whole"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string error;
        EXPECT_FALSE(File::ReadAllBytes(dir / c.name, &error));
        EXPECT_THAT(error, HasSubstr(c.reason));
        EXPECT_FALSE(File::ReadAllText(dir / c.name));
    }
}

// Host paths under a root: every component is walked without following a
// link, and the last one must be what the caller asks for.
TEST_F(IoStorage, HostPathsResolveOnlyThroughRealFoldersToRegularFiles) {
    // A second folder beside the root gives the links somewhere real to escape to. Its file
    // exists, so a refusal cannot come from a missing target.
    testing::TempFolder outside;
    ASSERT_TRUE(File::WriteAllText(outside / "secret.json", "{}"));
    const std::string root = dir / "persistent";
    ASSERT_TRUE(Directory::CreateDirectory(root + "/real/sub"));
    ASSERT_TRUE(File::WriteAllText(root + "/real/file.json", "{}"));
    std::filesystem::create_directory_symlink(outside.path(), root + "/dirlink");
    std::filesystem::create_symlink(outside / "secret.json", root + "/filelink.json");
    std::filesystem::create_symlink("/dev/zero", root + "/zero");
    ASSERT_EQ(::mkfifo((root + "/fifo").c_str(), 0644), 0);
    // The link exists although its target does not. A check that followed it would see nothing
    // there and take the name for a new file.
    std::filesystem::create_symlink(root + "/missing", root + "/dangling");

    // A missing last component is accepted when a file is expected, but a missing folder on the
    // way is not: "real/new.json" passes and "missing/new.json" fails. The real/sub and
    // real/file.json rows appear with both expectations, so the kind is checked as well as the
    // location.
    const struct {
        const char* relative;
        File::Expect expect;
        bool ok;
    } cases[] = {
        {"real/file.json", File::Expect::File, true},
        {"real/./file.json", File::Expect::File, true},
        {"real/new.json", File::Expect::File, true},  // about to be written
        {"new.json", File::Expect::File, true},
        {"real/sub", File::Expect::Folder, true},
        {"real/sub/", File::Expect::Folder, true},
        {"dirlink/secret.json", File::Expect::File, false},
        {"dirlink/new.json", File::Expect::File, false},
        {"dirlink", File::Expect::Folder, false},
        {"filelink.json", File::Expect::File, false},
        {"dangling", File::Expect::File, false},
        {"zero", File::Expect::File, false},
        {"fifo", File::Expect::File, false},
        {"real/sub", File::Expect::File, false},
        {"real/file.json", File::Expect::Folder, false},
        {".", File::Expect::File, false},
        {"real/", File::Expect::File, false},
        {"missing/new.json", File::Expect::File, false},
        {"../outside.json", File::Expect::File, false},
        {"c:evil", File::Expect::File, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.relative);
        std::string error;
        const auto path = File::ResolveUnder(root, c.relative, c.expect, &error);
        EXPECT_EQ(path.has_value(), c.ok) << error;
        // The result is the root joined with the text as given, not a normalised path:
        // "real/./file.json" keeps its "." and "real/sub/" its slash.
        if (path) EXPECT_EQ(*path, root + "/" + c.relative);
        else EXPECT_FALSE(error.empty());
    }
}

// Adds a fixed tree of eight files and one empty folder to the base fixture, for the listing and
// walking tests.
class IoStorageTree : public IoStorage {
protected:
    void SetUp() override {
        // Created out of order, so only sorting gives the expected order.
        for (const char* f : {"root/z.txt", "root/B.txt", "root/a.txt", "root/sub2/x.txt", "root/sub1/deep/d.txt",
                              "root/sub1/c.txt", "root/sub1/b.txt", "root/中文.txt"}) {
            const std::string path = dir / f;
            // Parents are made per file, since the order reaches sub1/deep before sub1's own
            // files. Repeated calls for an existing folder succeed.
            ASSERT_TRUE(Directory::CreateDirectory(std::filesystem::path(path).parent_path().string()));
            ASSERT_TRUE(File::WriteAllText(path, f));
        }
        ASSERT_TRUE(Directory::CreateDirectory(dir / "root/empty"));
        root = dir / "root";
    }
    std::string root;
};

TEST_F(IoStorageTree, ListingGivesDirectFilesInByteOrder) {
    const auto files = Directory::GetFiles(root);
    ASSERT_TRUE(files.has_value());
    // Order follows unsigned byte values, not a locale: 'B' is 0x42, 'a' 0x61, 'z' 0x7A, and the
    // UTF-8 name starts with 0xE4. The subfolders do not appear.
    EXPECT_THAT(*files, ElementsAre(root + "/B.txt", root + "/a.txt", root + "/z.txt", root + "/中文.txt"));
    // An empty folder is a successful, empty result, distinct from the missing value that reports
    // failure. value() throws on the latter and so fails the test.
    EXPECT_THAT(Directory::GetFiles(root + "/empty").value(), IsEmpty());
    // A trailing "/" on the folder does not double the separator.
    EXPECT_EQ(Directory::GetFiles(root + "/sub2/").value(), std::vector<std::string>{root + "/sub2/x.txt"});
}

TEST_F(IoStorageTree, WalkIsDepthFirstWithFilesBeforeSubfolders) {
    const auto files = Directory::WalkFiles(root);
    ASSERT_TRUE(files.has_value());
    // In each folder the files come first, then the subfolders in order, so deep/d.txt follows
    // b.txt and c.txt although the three lie under sub1. The empty folder adds nothing.
    EXPECT_THAT(*files, ElementsAre(root + "/B.txt", root + "/a.txt", root + "/z.txt", root + "/中文.txt",
                                    root + "/sub1/b.txt", root + "/sub1/c.txt", root + "/sub1/deep/d.txt",
                                    root + "/sub2/x.txt"));
}

TEST_F(IoStorageTree, WalkDoesNotEnterLinkedFolders) {
    // The link points back to the root, so a walk that followed it would meet the same tree again
    // at every level.
    std::filesystem::create_directory_symlink(root, root + "/sub2/loop");
    const auto files = Directory::WalkFiles(root);
    ASSERT_TRUE(files.has_value());
    // The eight files from SetUp and nothing more: the link is neither entered nor listed as a
    // file.
    EXPECT_EQ(files->size(), 8u);
}

}  // namespace
}  // namespace engine
