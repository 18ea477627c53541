/*
 * Plays short scripts through a real Runner and checks its exit code, its printed lines and the
 * stage frames it used up. Text goes through ParseScript to the runner, which calls the functions
 * in services_; the fake host call posts its answer back to the main loop, where OnAnswer makes it
 * available to a later wait. The output streams and the runner live for a whole test, so answers,
 * claims and printed text carry over from one Run to the next. A test that needs other services
 * has to fill them in before it builds a runner.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <sstream>
#include <thread>

#include "engine/core/application.h"
#include "engine/core/player.h"
#include "engine/io/storage.h"
#include "engine/core/time.h"
#include "host/player/runner.h"
#include "tests/support/player_fixture.h"

namespace stage_player {
namespace {

// A stage stand-in: every host call is answered on the main loop one frame
// later with the call's own method name and parameters.
class RunnerTest : public stage_test::PlayerFixture {
protected:
    // The two fake host calls are in place before the runner is built from services_. The other
    // services stay unset, which VerbsOfMissingSubsystemsFailClearly relies on.
    void SetUp() override {
        PlayerFixture::SetUp();
        services_.hostCall = [this](const std::string& method, const std::string& params) {
            // Once a single call arrives on the main thread the flag stays false, so a later good
            // call cannot hide it.
            offMainThread_ = offMainThread_ && !engine::Player::IsMainThread();
            // The strings are captured by value because the posted function runs after this call
            // has returned, when the references may be dead.
            engine::Player::Post([this, method, params] { runner_->OnAnswer(method, {method, params}); });
        };
        // The result depends on the method name alone: "Yes" gives true, any other name false.
        services_.hostCallBytes = [this](const std::string& method, const std::string&, const Bytes& data) {
            lastData_ = data;
            return method == "Yes";
        };
        // At 30 frames a second, one second of script time is 30 frames. The temporary folder is
        // the data folder, and "package" below it is where a data file is looked for next.
        runner_ = std::make_unique<Runner>(Runner::Options{30, dataFolder(), (tempDir_ / "package").string(), &out_, &err_}, services_);
    }

    // The runner goes first, while the player that the base fixture set up still exists.
    void TearDown() override {
        runner_.reset();
        PlayerFixture::TearDown();
    }

    std::string dataFolder() const { return tempDir_.string(); }

    // Returns the runner's exit code, 0 when the script ran through and 1 when a line failed. A
    // parse error fails the test but does not stop the lines that did parse from running.
    int Run(const std::string& text) {
        const auto script = ParseScript(text);
        EXPECT_TRUE(script.errors.empty());
        return runner_->Run(script.lines);
    }

    StageServices services_;
    std::unique_ptr<Runner> runner_;
    std::ostringstream out_;
    std::ostringstream err_;
    // Starts true, so it proves something only in a test that really makes a host call.
    bool offMainThread_ = true;
    Bytes lastData_;
};

// The wait keeps the script going until the answer has come back. Comparing the whole output also
// shows that nothing else is printed, and that the "#1" inside the parameters is not taken for a
// comment.
TEST_F(RunnerTest, HostCallsComeFromAnotherThreadAndAnswersPrintAsJsonLines) {
    EXPECT_EQ(Run("host CreateRole a 中文 #1\nwait CreateRole 1\n"), 0);
    EXPECT_TRUE(offMainThread_);
    EXPECT_EQ(out_.str(), "{\"frame\":1,\"name\":\"CreateRole\",\"payload\":[\"CreateRole\",\"a 中文 #1\"]}\n");
}

TEST_F(RunnerTest, EachWaitClaimsOneAnswerAndEarlierAnswersCount) {
    EXPECT_EQ(Run("host A\nframes 3\nwait A 0\n"), 0);  // answered during the frames
    EXPECT_EQ(Run("wait A 0.5\n"), 1);                  // already claimed: times out
    EXPECT_NE(err_.str().find("line 1: wait: no answer \"A\" within 0.5 s"), std::string::npos) << err_.str();
}

// One second at 30 frames a second is 30 frames. Had the script gone on after the failed wait, the
// count would be 130.
TEST_F(RunnerTest, WaitTimesOutInStageTimeAndStopsTheScript) {
    const int before = engine::Time::frameCount();
    EXPECT_EQ(Run("wait Never 1\nframes 100\n"), 1);
    EXPECT_EQ(engine::Time::frameCount() - before, 30);
}

// Part of a frame counts as a whole one: 0.01 s is 0.3 of a frame and runs 1, while 0 s runs none.
TEST_F(RunnerTest, SecondsRunWholeFramesOfStageTime) {
    const struct {
        const char* line;
        int frames;
    } cases[] = {{"seconds 1", 30}, {"seconds 0.5", 15}, {"seconds 0.01", 1}, {"seconds 0", 0}};
    for (const auto& c : cases) {
        const int before = engine::Time::frameCount();
        EXPECT_EQ(Run(c.line), 0);
        EXPECT_EQ(engine::Time::frameCount() - before, c.frames) << c.line;
    }
}

TEST_F(RunnerTest, ByteCallReadsItsFileAndPrintsTheResult) {
    // The length is given because the data holds a zero byte; as a plain C string it would end
    // after the first byte.
    std::ofstream(tempDir_ / "d.bin", std::ios::binary) << std::string("\x01\x00\x02", 3);
    EXPECT_EQ(Run("host-bytes Yes p @d.bin\n"), 0);
    EXPECT_EQ(lastData_, (Bytes{1, 0, 2}));
    EXPECT_NE(out_.str().find("\"call\":\"Yes\",\"result\":true"), std::string::npos) << out_.str();

    // Not beside the script: the app package's file of that name.
    std::filesystem::create_directories(tempDir_ / "package" / "Samples");
    std::ofstream(tempDir_ / "package" / "Samples" / "r.bytes", std::ios::binary) << "R";
    EXPECT_EQ(Run("host-bytes Yes p @Samples/r.bytes\n"), 0);
    EXPECT_EQ(lastData_, (Bytes{'R'}));

    EXPECT_EQ(Run("host-bytes Yes p @missing.bin\n"), 1);
    EXPECT_NE(err_.str().find("cannot read data file"), std::string::npos);
}

// The host puts a file into persistent storage, folders made as needed;
// a path that could leave the folder is refused.
TEST_F(RunnerTest, HostFileWritesIntoPersistentStorage) {
    std::ofstream(tempDir_ / "clip.txt", std::ios::binary) << "QUJD";
    EXPECT_EQ(Run("host-file Male/3.txt @clip.txt\n"), 0);
    const auto written = engine::File::ReadAllText(engine::Application::persistentDataPath() + "/Male/3.txt");
    ASSERT_TRUE(written);
    EXPECT_EQ(*written, "QUJD");
    // The source file exists in all three cases, so it is the target path that makes them fail: a
    // parent folder, an absolute path and a backslash.
    for (const char* bad : {"host-file ../x.txt @clip.txt\n", "host-file /tmp/x.txt @clip.txt\n",
                            "host-file a\\b.txt @clip.txt\n"}) {
        EXPECT_EQ(Run(bad), 1) << bad;
    }
    EXPECT_EQ(Run("host-file y.txt @missing.txt\n"), 1);
}

// A value that is UTF-8 text prints as text; any other bytes (a record)
// print as Base64 under "base64"; no value prints null. Both value verbs.
TEST_F(RunnerTest, ValueCallPrintsTextOrBase64) {
    struct Case {
        const char* name;
        std::optional<Bytes> value;
        const char* printed;
    };
    // A record is recognised by its bytes not being UTF-8: 0xFF never occurs in it, and E4 B8
    // lacks the third byte of its character. In Base64, 0A 03 FF splits into the six-bit values 2,
    // 32, 15 and 63, which gives "CgP/".
    const std::vector<Case> cases = {
        {"text", Bytes{'a', 'b', 'c'}, "\"value\":\"abc\""},
        {"Chinese text", Bytes{0xE4, 0xB8, 0xAD}, "\"value\":\"中\""},
        {"zero bytes", Bytes{}, "\"value\":\"\""},
        {"nothing", std::nullopt, "\"value\":null"},
        {"record bytes", Bytes{0x0A, 0x03, 0xFF}, "\"base64\":\"CgP/\""},
        {"a cut character", Bytes{'x', 0xE4, 0xB8}, "\"base64\":\"eOS4\""},
        {"a zero byte is text", Bytes{'a', 0, 'b'}, "\"value\":\"a\\u0000b\""},
    };
    for (const char* verb : {"host-get", "native-get"})
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(verb) + ": " + c.name);
            auto value = [&](const std::string&, const std::string&) { return c.value; };
            services_.hostGetValue = value;
            services_.nativeGetValue = value;
            // A new runner is built for each case so that it starts from the callbacks just set.
            runner_ = std::make_unique<Runner>(Runner::Options{30, dataFolder(), (tempDir_ / "package").string(), &out_, &err_}, services_);
            // Emptied so that the search below cannot find a line printed by an earlier case.
            out_.str("");
            EXPECT_EQ(Run(std::string(verb) + " GetAnimationClipData 1#1\n"), 0);
            EXPECT_NE(out_.str().find(std::string("\"call\":\"GetAnimationClipData\",") + c.printed), std::string::npos) << out_.str();
        }
}

// err_ keeps the messages of all three runs, so each search looks for wording that the other two
// messages do not contain.
TEST_F(RunnerTest, VerbsOfMissingSubsystemsFailClearly) {
    EXPECT_EQ(Run("host-get Value k\n"), 1);
    EXPECT_NE(err_.str().find("line 1: host-get: the host bridge is not part of this build"), std::string::npos);
    EXPECT_EQ(Run("native SetX 1\n"), 1);
    EXPECT_NE(err_.str().find("the native dispatcher queue is not part of this build"), std::string::npos);
    EXPECT_EQ(Run("native-get GetAnimationClipData 1#1\n"), 1);
    EXPECT_NE(err_.str().find("native-get: the native dispatcher is not part of this build"), std::string::npos);
}

}  // namespace
}  // namespace stage_player
