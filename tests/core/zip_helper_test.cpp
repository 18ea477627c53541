// Zip packing and unpacking: what goes into an archive (checked with
// Debian's unzip), how an archive comes out again, its progress, the entries
// it refuses, damaged and missing archives, and the worker-thread form.

#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>
#include <mutex>
#include <thread>

#include "core/zip_helper.h"
#include "engine/core/worker_pool.h"
#include "engine/io/zip_archive.h"

namespace {

namespace fs = std::filesystem;
using stage::ZipHelper;

// A file that can't be opened reads as an empty string, so comparing with non-empty text also
// proves that the file exists.
std::string Read(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Creates the parent folders and replaces an existing file; binary mode keeps archive bytes
// unchanged.
void Write(const fs::path& p, const std::string& text) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << text;
}

// Returns standard output only and drops the exit status, so a failed command shows up as
// unexpected text. Commands run in the current directory, which SetUp makes the test root.
std::string Shell(const std::string& command) {
    std::FILE* pipe = ::popen(command.c_str(), "r");
    std::string out;
    char buffer[4096];
    while (std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) out.append(buffer, n);
    ::pclose(pipe);
    return out;
}

// Gives each test an empty folder that is also the current directory. The folder name is the same
// for every test in the process, so it is cleared on the way in as well as on the way out.
class ZipHelperTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id keeps test programs running side by side out of each other's folder.
        root = fs::temp_directory_path() / ("zip_helper_" + std::to_string(::getpid()));
        fs::remove_all(root);
        fs::create_directories(root);
        cwd = fs::current_path();
        fs::current_path(root);  // relative roots, as a caller may pass them
    }
    void TearDown() override {
        // The pool must be idle first: a running job may still write below root or call the finish
        // callback, and both go away next.
        engine::WorkerPool::Shared().WaitIdle();
        ZipHelper::SetFinishUnzip(nullptr);
        // Leave the folder before deleting it, or the process would be left in a directory that no
        // longer exists.
        fs::current_path(cwd);
        fs::remove_all(root);
    }
    // An archive of the given names and texts, names stored as given.
    fs::path MakeArchive(const std::string& file, const std::vector<std::pair<std::string, std::string>>& entries) {
        engine::ZipWriter writer;
        engine::ZipWriter::EntryOptions verbatim;
        // The escaping-entry test depends on this, since names like "../x.txt" must reach the
        // archive unchanged.
        verbatim.verbatimName = true;
        for (const auto& [name, text] : entries)
            EXPECT_TRUE(writer.Add(name, std::vector<std::uint8_t>(text.begin(), text.end()), verbatim)) << name;
        EXPECT_TRUE(writer.WriteFile((root / file).string()));
        return root / file;
    }
    fs::path root, cwd;
};

TEST_F(ZipHelperTest, PackedFolderListsWithUnzipAndUnpacksBack) {
    // "R" recurs below the root: only the leading root text leaves the names.
    const std::map<std::string, std::string> files{
        {"a/x.txt", "x in a"}, {"a/R/x.txt", "deeper R"}, {"b/y.txt", std::string(100000, 'y')}, {"top.txt", "top"}};
    for (const auto& [name, text] : files) Write(root / "R" / name, text);
    fs::create_directories(root / "R" / "empty");
    // The "out" folder does not exist yet, so packing has to create it.
    ASSERT_TRUE(ZipHelper::Compress("R", "out/R.zip"));

    const std::string listing = Shell("unzip -Z1 out/R.zip");
    // Removing the root text from "R/a/x.txt" leaves "/a/x.txt", hence the leading slashes. The
    // order is fixed too, with the folder a/R ahead of the file a/x.txt.
    EXPECT_EQ(listing, "/a/R/x.txt\n/a/x.txt\n/b/y.txt\n/top.txt\n");  // no entry for the empty folder
    const std::string verbose = Shell("unzip -v out/R.zip");
    EXPECT_NE(verbose.find("Defl:N"), std::string::npos) << verbose;  // deflate at the normal level (6)
    EXPECT_NE(verbose.find("100000"), std::string::npos);            // the file's size
    // Stamped with the packing time, not the fixed 1980 one.
    auto archive = engine::ZipArchive::OpenFile("out/R.zip");
    ASSERT_TRUE(archive);
    EXPECT_EQ(verbose.find("1980"), std::string::npos) << verbose;

    std::vector<float> progress;
    ASSERT_TRUE(ZipHelper::Decompress("out/R.zip", "back", [&](float p) { progress.push_back(p); }));
    // Despite their leading slashes, the entries unpack below "back" and not at the file system
    // root.
    for (const auto& [name, text] : files) EXPECT_EQ(Read(root / "back" / name), text) << name;
    // Four entries, each reported once it is done: 1/4, 2/4, 3/4, 4/4.
    EXPECT_EQ(progress, (std::vector<float>{0.25f, 0.5f, 0.75f, 1.0f}));
    EXPECT_EQ(ZipHelper::errorMsg(), "");

    // One file alone: one entry named after it.
    ASSERT_TRUE(ZipHelper::CompressFile((root / "R" / "a" / "x.txt").string(), (root / "one.zip").string()));
    EXPECT_EQ(Shell("unzip -Z1 one.zip"), "x.txt\n");
    // A missing source returns false when packing, whereas a missing archive throws when
    // unpacking.
    EXPECT_FALSE(ZipHelper::CompressFile("R/none.txt", "none.zip"));
    EXPECT_FALSE(ZipHelper::Compress("no-such-folder", "none.zip"));
}

TEST_F(ZipHelperTest, ProgressCountsDirectoryEntriesInTheTotal) {
    Write(root / "src" / "d" / "f.txt", "f");
    Write(root / "src" / "e" / "g.txt", "g");
    Write(root / "src" / "e" / "h.txt", "h");
    // The zip tool writes entries for the folders themselves, which Compress leaves out, so
    // one.zip holds "d/" and "d/f.txt".
    Shell("cd src && zip -q -r ../one.zip d && zip -q -r ../two.zip d e");
    struct Case {
        const char* archive;
        std::vector<float> progress;
    } cases[] = {{"one.zip", {0.0f, 0.5f}}, {"two.zip", {0.0f, 0.2f, 0.2f, 0.4f, 0.6f}}};
    // A folder entry is reported but doesn't advance the count, though it is part of the total. In
    // two.zip the five entries give 0/5 for d, 1/5 for its file, 1/5 for e, then 2/5 and 3/5.
    // Progress can therefore end below 1 and is no sign of completion.
    for (const auto& c : cases) {
        std::vector<float> progress;
        ASSERT_TRUE(ZipHelper::Decompress(c.archive, std::string("out-") + c.archive, [&](float p) { progress.push_back(p); }));
        // Stops here on a length mismatch, so the loop below can't index past the expected values.
        ASSERT_EQ(progress.size(), c.progress.size()) << c.archive;
        for (std::size_t i = 0; i < progress.size(); ++i) EXPECT_FLOAT_EQ(progress[i], c.progress[i]) << c.archive << i;
        EXPECT_TRUE(fs::is_directory(root / (std::string("out-") + c.archive) / "d"));
        EXPECT_EQ(Read(root / (std::string("out-") + c.archive) / "d" / "f.txt"), "f");
    }
    ASSERT_TRUE(ZipHelper::Decompress("one.zip", "quiet", nullptr));  // no progress callback
}

TEST_F(ZipHelperTest, ExistingFilesAreReplacedAndEscapingEntriesSkipped) {
    // Longer than its replacement, so a write that failed to truncate would leave a visible tail.
    Write(root / "target" / "a" / "x.txt", "an old and much longer text");
    // Leading slashes are stripped and those entries kept. Names that climb out through ".." are
    // dropped, including one that first steps into a folder and one that uses backslashes.
    const auto archive = MakeArchive("mixed.zip", {{"/a/x.txt", "new"},
                                                  {"../x.txt", "outside"},
                                                  {"a/../../y.txt", "outside too"},
                                                  {"//b/z.txt", "z"},
                                                  {"c\\..\\w.txt", "backslash"}});
    // Skipped entries do not count as failure; the call still returns true.
    ASSERT_TRUE(ZipHelper::Decompress(archive.string(), "target", nullptr));
    EXPECT_EQ(Read(root / "target" / "a" / "x.txt"), "new");
    EXPECT_EQ(Read(root / "target" / "b" / "z.txt"), "z");
    EXPECT_FALSE(fs::exists(root / "x.txt"));
    EXPECT_FALSE(fs::exists(root / "y.txt"));
    // On Linux a backslash is an ordinary name character, so an unskipped entry would appear under
    // this literal name.
    EXPECT_FALSE(fs::exists(root / "target" / "c\\..\\w.txt"));
}

TEST_F(ZipHelperTest, DamagedAndMissingArchives) {
    const auto good = MakeArchive("good.zip", {{"a.txt", std::string(5000, 'a')}, {"b.txt", std::string(5000, 'b')}});
    // A local header takes 30 bytes and the name "a.txt" five more, so the bytes changed below lie
    // past both.
    std::string bytes = Read(good);
    // Flip bytes inside the first entry's compressed data: the archive still
    // opens, the entry fails its check.
    for (std::size_t i = 40; i < 48; ++i) bytes[i] = static_cast<char>(bytes[i] ^ 0x5A);
    Write(root / "damaged.zip", bytes);
    // A damaged entry returns false and names itself in the message, while an archive that can't
    // be opened at all throws, as further down.
    EXPECT_FALSE(ZipHelper::Decompress((root / "damaged.zip").string(), "out", nullptr));
    EXPECT_NE(ZipHelper::errorMsg(), "");
    EXPECT_NE(ZipHelper::errorMsg().find("a.txt"), std::string::npos) << ZipHelper::errorMsg();
    // The message is cleared by the next unpacking.
    EXPECT_TRUE(ZipHelper::Decompress(good.string(), "out", nullptr));
    EXPECT_EQ(ZipHelper::errorMsg(), "");

    EXPECT_THROW(ZipHelper::Decompress("missing.zip", "out", nullptr), std::runtime_error);
    // The end record sits at the tail of a zip, so half a file can't be opened.
    Write(root / "cut.zip", bytes.substr(0, bytes.size() / 2));
    EXPECT_THROW(ZipHelper::Decompress("cut.zip", "out", nullptr), std::runtime_error);
}

TEST_F(ZipHelperTest, WorkerFormReportsOnTheWorkerThread) {
    const auto archive = MakeArchive("w.zip", {{"/p/q.txt", "q"}});
    const auto testThread = std::this_thread::get_id();
    // Carries the outcome to the test thread, so the checks run there and not inside the worker's
    // callback.
    std::promise<std::tuple<bool, std::string, bool>> done;
    // A plain bool is enough because it is read only after future.get(), which orders the read
    // after everything the worker did before set_value.
    bool progressOffThread = false;
    // Set before the job is queued, or a fast job could finish with nobody listening.
    ZipHelper::SetFinishUnzip([&](bool ok, const std::string& message) {
        done.set_value({ok, message, std::this_thread::get_id() != testThread});
    });
    ZipHelper::DecompressionAsyn(archive.string(), (root / "w").string(),
                                 [&](float) { progressOffThread = engine::WorkerPool::Shared().IsWorkerThread(); });
    auto future = done.get_future();
    // The time limit turns a callback that never comes into a failure instead of a hang.
    ASSERT_EQ(future.wait_for(std::chrono::seconds(20)), std::future_status::ready);
    const auto [ok, message, offThread] = future.get();
    EXPECT_TRUE(ok);
    EXPECT_EQ(message, "");
    EXPECT_TRUE(offThread);
    EXPECT_TRUE(progressOffThread);
    EXPECT_EQ(Read(root / "w" / "p" / "q.txt"), "q");
}

TEST_F(ZipHelperTest, ConcurrentUnpackingsEachGetTheirOwnMessage) {
    std::string big(2 << 20, 'g');
    // Varies every seventh byte, so the comparison at the end would notice misplaced blocks that a
    // uniform fill would hide.
    for (std::size_t i = 0; i < big.size(); i += 7) big[i] = static_cast<char>('a' + i % 26);
    const auto good = MakeArchive("good.zip", {{"big.bin", big}, {"small.txt", "s"}});
    std::string bytes = Read(MakeArchive("bad.zip", {{"x.txt", std::string(5000, 'x')}}));
    for (std::size_t i = 40; i < 48; ++i) bytes[i] = static_cast<char>(bytes[i] ^ 0x5A);
    // Overwrites the intact archive that was just read with its damaged copy.
    Write(root / "bad.zip", bytes);

    std::mutex lock;
    std::map<std::string, std::pair<bool, std::string>> results;
    std::promise<void> allDone;
    // One callback serves all three jobs, possibly from several threads, hence the lock. It is
    // told only the outcome, so the job is recognised by it: success is the good archive, a
    // message naming x.txt the damaged one, and anything else the missing one.
    ZipHelper::SetFinishUnzip([&](bool ok, const std::string& message) {
        std::lock_guard guard(lock);
        const std::string key = ok ? "good" : (message.find("x.txt") != std::string::npos ? "bad" : "missing");
        results[key] = {ok, message};
        // Three different keys mean every job has reported. If messages got mixed up, two jobs
        // could share a key and the wait below would time out.
        if (results.size() == 3) allDone.set_value();
    });
    ZipHelper::DecompressionAsyn(good.string(), (root / "g").string(), nullptr);
    ZipHelper::DecompressionAsyn((root / "bad.zip").string(), (root / "b").string(), nullptr);
    // In the worker form a missing archive arrives as false with a message, not as an exception.
    ZipHelper::DecompressionAsyn((root / "missing.zip").string(), (root / "m").string(), nullptr);
    ASSERT_EQ(allDone.get_future().wait_for(std::chrono::seconds(30)), std::future_status::ready);
    std::lock_guard guard(lock);
    // The good job's message stays empty although two others failed around it.
    EXPECT_EQ(results["good"], (std::pair<bool, std::string>{true, ""}));
    EXPECT_FALSE(results["bad"].first);
    EXPECT_FALSE(results["missing"].first);
    EXPECT_NE(results["missing"].second.find("missing.zip"), std::string::npos) << results["missing"].second;
    EXPECT_EQ(Read(root / "g" / "big.bin"), big);
}

}  // namespace
