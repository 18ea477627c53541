// The file logger: one file per start, each message once, the record layout.

#include <gtest/gtest.h>

#include <ctime>
#include <fstream>
#include <regex>
#include <thread>

#include "core/log/log.h"
#include "core/log/unity_log.h"
#include "tests/core/stage_fixture.h"

namespace stage_test {
namespace {

// Checks what the file logger leaves on disk: which messages reach the file, how records are laid
// out, how files are named, and what happens on quit or when the folder cannot be used. Tests that
// read records first ask for Log::Instance(), so that the logger exists before the messages are
// written. They read the file back after it has been closed, either through CloseAndPath or by
// engine shutdown.
class FileLoggerTest : public StageFixture {
protected:
    // Empty lines are kept as empty strings, which the layout test counts on. A file that cannot
    // be opened gives an empty list.
    std::vector<std::string> Lines(const std::string& path) {
        std::ifstream in(path);
        std::vector<std::string> lines;
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    }
    // Needs a live logger whose first output is the file output, as the cast is not checked;
    // callers assert that Instance() is not null. Closing flushes the records, so the file can
    // then be read in full.
    std::string CloseAndPath() {
        stage::Log* log = stage::Log::Instance();
        auto* out = static_cast<stage::FileLogOutput*>(log->outputs().front().get());
        std::string path = out->path();
        out->Close();
        return path;
    }
};

TEST_F(FileLoggerTest, EveryMessageIsWrittenOnceWhateverTheThread) {
    ASSERT_NE(stage::Log::Instance(), nullptr);
    engine::Debug::Log("from main");
    // Joined at once, so the worker's message has been sent before the file is closed.
    std::thread([] { engine::Debug::LogWarning("from worker"); }).join();
    auto lines = Lines(CloseAndPath());
    int main = 0, worker = 0;
    for (auto& l : lines) {
        // Adds 1 for each matching line, so a message written twice would give 2.
        main += l.find("from main") != std::string::npos;
        worker += l.find("from worker") != std::string::npos;
    }
    EXPECT_EQ(main, 1);
    EXPECT_EQ(worker, 1);
}

TEST_F(FileLoggerTest, RecordLayoutsByLevel) {
    ASSERT_NE(stage::Log::Instance(), nullptr);
    engine::Debug::Log("plain 雪");
    engine::Debug::Write(engine::LogType::Exception, "it broke", "at Stage.Run()");
    engine::Debug::LogError("bad");
    auto lines = Lines(CloseAndPath());
    const std::regex time(R"(\d\d/\d\d/\d{4} \d\d:\d\d:\d\d)");
    const std::string dashes(117, '-');
    // One line for the plain message and five for each error-level record. The second block
    // therefore starts at index 6, and its message is at index 7.
    ASSERT_EQ(lines.size(), 1u + 5u + 5u);
    // The time takes 10 characters for the date, one space and 8 for the clock: 19 in all, and the
    // tab follows.
    EXPECT_TRUE(std::regex_match(lines[0].substr(0, 19), time));
    EXPECT_EQ(lines[0].substr(19), "\tplain 雪");
    // An error-level record: dashes, time-tab-message, empty line, stack trace, dashes.
    EXPECT_EQ(lines[1], dashes);
    EXPECT_EQ(lines[2].substr(19), "\tit broke");
    EXPECT_EQ(lines[3], "");
    EXPECT_EQ(lines[4], "at Stage.Run()");
    EXPECT_EQ(lines[5], dashes);
    EXPECT_EQ(lines[7].substr(19), "\tbad");
}

TEST_F(FileLoggerTest, NamesArePaddedAndNoEarlierLogIsDeleted) {
    struct Case {
        int month, day, hour, minute, second;  // month 1..12
        const char* name;
    } cases[] = {
        {1, 11, 1, 2, 3, "20240111010203.txt"},
        {11, 1, 1, 2, 3, "20241101010203.txt"},
        {7, 4, 13, 5, 9, "20240704130509.txt"},  // the 24-hour clock: 13, not 01
        {12, 31, 23, 59, 58, "20241231235958.txt"},
    };
    for (const Case& c : cases) {
        std::tm t{};
        // tm_year counts from 1900 and tm_mon from 0, so 124 is 2024 and January is 0.
        t.tm_year = 124, t.tm_mon = c.month - 1, t.tm_mday = c.day;
        t.tm_hour = c.hour, t.tm_min = c.minute, t.tm_sec = c.second;
        EXPECT_EQ(stage::FileLogOutput::FileNameFor(t), c.name);
    }

    std::string folder = (persistentDir() / "Log").string();
    std::filesystem::create_directories(folder);
    std::ofstream(folder + "/20240111010203.txt") << "earlier start";
    // The name is taken, so a number goes in before the extension and the earlier file is not
    // overwritten.
    EXPECT_EQ(stage::FileLogOutput::FreePath(folder, "20240111010203.txt"), folder + "/20240111010203_1.txt");

    // Two starts in the same second keep both files.
    stage::FileLogOutput first, second;
    ASSERT_TRUE(first.isOpen());
    ASSERT_TRUE(second.isOpen());
    EXPECT_NE(first.path(), second.path());
    EXPECT_TRUE(std::filesystem::exists(folder + "/20240111010203.txt"));
}

TEST_F(FileLoggerTest, FileClosesWhenTheApplicationQuits) {
    stage::Log* log = stage::Log::Instance();
    ASSERT_NE(log, nullptr);
    auto* out = static_cast<stage::FileLogOutput*>(log->outputs().front().get());
    // Copied before the shutdown, since the output may not be there to ask afterwards.
    std::string path = out->path();
    engine::Debug::Log("before quit");
    engine::Player::Shutdown();  // raises OnApplicationQuit on the hub
    engine::Debug::Log("after quit");
    auto lines = Lines(path);
    // A single line: the message sent after the quit did not reach the file.
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("before quit"), std::string::npos);
    stage::Log::Reset();
}

TEST_F(FileLoggerTest, UnwritableFolderLeavesNoLogger) {
    // A plain file with the folder's name keeps the folder from being created, so Instance() gives
    // null and the reason goes to the engine log.
    std::ofstream(persistentDir() / "Log") << "a file where the folder should be";
    EXPECT_EQ(stage::Log::Instance(), nullptr);
    EXPECT_TRUE(LogContains(engine::LogType::Error, "Log file not opened"));
}

TEST_F(FileLoggerTest, AssertWritesOnlyOnAFalseCondition) {
    stage::Log::Assert(true, "never");
    stage::Log::Assert(false, "asserted");
    EXPECT_FALSE(LogContains(engine::LogType::Error, "never"));
    EXPECT_TRUE(LogContains(engine::LogType::Error, "asserted"));
}

}  // namespace
}  // namespace stage_test
