/*
 * Checks how ParseScript turns script text into lines and errors, without running anything. Each
 * table row of good text is parsed alone and compared field by field, including the fields its
 * verb leaves empty or zero. The remaining tests parse several lines at once, to pin down line
 * numbers and to show that a bad line costs only itself.
 */
#include <gtest/gtest.h>

#include <string>

#include "host/player/script.h"

namespace stage_player {
namespace {

// One script line and all that parsing should yield. A field the verb does not use is expected at
// its empty or zero value, so a value that lands in the wrong field fails the row.
struct LineCase {
    const char* text;
    Verb verb;
    const char* method;
    const char* params;
    const char* file;
    int frames;
    double seconds;
};

class ScriptLineTest : public ::testing::TestWithParam<LineCase> {};

// The ASSERTs come before front() is used, since a line that failed to parse would leave the list
// empty.
TEST_P(ScriptLineTest, ParsesVerbAndKeepsParamsByteForByte) {
    const auto& c = GetParam();
    const auto script = ParseScript(c.text);
    ASSERT_TRUE(script.errors.empty()) << script.errors.front().message;
    ASSERT_EQ(script.lines.size(), 1u);
    const auto& line = script.lines.front();
    EXPECT_EQ(line.verb, c.verb);
    EXPECT_EQ(line.method, c.method);
    EXPECT_EQ(line.params, c.params);
    EXPECT_EQ(line.file, c.file);
    EXPECT_EQ(line.frames, c.frames);
    EXPECT_DOUBLE_EQ(line.seconds, c.seconds);
}

// One space after the method is the separator and the rest is kept, so two spaces before "a" leave
// one in the parameters. The data file is the last word and starts with "@"; an "@" inside an
// earlier word, as in "a@b", stays a parameter. For host-file and orientation the target path or
// the direction is held in method. A trailing carriage return is dropped, and a wait without a
// time gets kDefaultWaitSeconds.
INSTANTIATE_TEST_SUITE_P(
    Verbs, ScriptLineTest,
    ::testing::Values(
        LineCase{"host WakeUpUnity", Verb::Host, "WakeUpUnity", "", "", 0, 0},
        LineCase{"host CreateRole  a  #b 中文 ", Verb::Host, "CreateRole", " a  #b 中文 ", "", 0, 0},
        LineCase{"host-bytes CreateRole 1#x @role.bin", Verb::HostBytes, "CreateRole", "1#x", "role.bin", 0, 0},
        LineCase{"host-bytes CreateRole @role.bin", Verb::HostBytes, "CreateRole", "", "role.bin", 0, 0},
        LineCase{"host-bytes M a@b @c", Verb::HostBytes, "M", "a@b", "c", 0, 0},
        LineCase{"host-get GetValue k", Verb::HostGet, "GetValue", "k", "", 0, 0},
        LineCase{"native SetCamera 1,2", Verb::Native, "SetCamera", "1,2", "", 0, 0},
        LineCase{"native-bytes Load p @d/x.pb", Verb::NativeBytes, "Load", "p", "d/x.pb", 0, 0},
        LineCase{"native-get GetAnimationClipData 1#smile", Verb::NativeGet, "GetAnimationClipData", "1#smile", "", 0, 0},
        LineCase{"host-file Male/idle.txt @Samples/ZKClips/Male/idle.txt", Verb::HostFile, "Male/idle.txt", "",
                 "Samples/ZKClips/Male/idle.txt", 0, 0},
        LineCase{"frames 12", Verb::Frames, "", "", "", 12, 0},
        LineCase{"frames 12\r", Verb::Frames, "", "", "", 12, 0},
        LineCase{"seconds 1.5", Verb::Seconds, "", "", "", 0, 1.5},
        LineCase{"wait UnityInitFinish", Verb::Wait, "UnityInitFinish", "", "", 0, kDefaultWaitSeconds},
        LineCase{"wait CreateRole 2.5", Verb::Wait, "CreateRole", "", "", 0, 2.5},
        LineCase{"orientation landscape-left", Verb::Orientation, "landscape-left", "", "", 0, 0},
        LineCase{"orientation portrait-upside-down", Verb::Orientation, "portrait-upside-down", "", "", 0, 0}),
    [](const ::testing::TestParamInfo<LineCase>& info) {
        // Hyphens are removed because GoogleTest allows only letters, digits and underscores in
        // these names. The index keeps rows with the same verb apart.
        std::string name(VerbName(info.param.verb));
        std::erase(name, '-');
        return name + std::to_string(info.index);
    });

TEST(ScriptTest, SkipsBlankAndCommentLinesAndCountsLinesFromOne) {
    const auto script = ParseScript("# start\n\n   \nframes 1\n#frames 9\nseconds 2\n");
    ASSERT_TRUE(script.errors.empty());
    ASSERT_EQ(script.lines.size(), 2u);
    EXPECT_EQ(script.lines[0].lineNumber, 4);
    EXPECT_EQ(script.lines[1].lineNumber, 6);
}

TEST(ScriptTest, BadLinesAreReportedWithTheirNumbers) {
    const char* bad[] = {
        "fly away", "host", "frames", "frames -1", "frames 2x", "seconds abc", "seconds -1",
        "wait", "wait X soon", "host-bytes M p", "host-bytes M p @", "host-bytes M @a b", "native-bytes @f",
        "host-file a.txt", "host-file a.txt extra @f", "orientation", "orientation sideways", "orientation Portrait",
    };
    for (const char* text : bad) {
        const auto script = ParseScript(std::string("frames 1\n") + text + "\n");
        ASSERT_EQ(script.errors.size(), 1u) << text;
        EXPECT_EQ(script.errors[0].lineNumber, 2) << text;
        EXPECT_FALSE(script.errors[0].message.empty());
        EXPECT_EQ(script.lines.size(), 1u) << text;
    }
}

}  // namespace
}  // namespace stage_player
