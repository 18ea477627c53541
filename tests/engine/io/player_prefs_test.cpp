/*
 * Tests the stored preferences: typed values held in memory, written to a JSON file by Save and
 * read back by Configure. PlayerPrefs is static and shared by the tests, so the fixture configures
 * it on a temporary folder before each test and resets it afterwards. Calling Configure again on
 * the same folder is how the tests see what really reached the disk.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "engine/io/player_prefs.h"
#include "engine/io/storage.h"
#include "temp_folder.h"

namespace engine {
namespace {

using ::testing::HasSubstr;

class IoPlayerPrefs : public ::testing::Test {
protected:
    // Googletest builds a new fixture for each test, so `dir` is a new folder object each time.
    void SetUp() override { ASSERT_TRUE(PlayerPrefs::Configure(dir.path())); }
    void TearDown() override { PlayerPrefs::Reset(); }
    std::string file() const { return dir / std::string(PlayerPrefs::kFileName); }

    testing::TempFolder dir;
};

TEST_F(IoPlayerPrefs, ValuesSurviveSaveAndReconfigure) {
    PlayerPrefs::SetInt("quality", 3);
    // Written as a subtraction because 2147483648 does not fit an int, so the smallest int cannot
    // be written as one negated literal.
    PlayerPrefs::SetInt("negative", -2147483647 - 1);
    PlayerPrefs::SetString("user", "小明 #1");
    PlayerPrefs::SetString("empty", "");
    ASSERT_TRUE(PlayerPrefs::Save());
    ASSERT_TRUE(File::Exists(file()));

    // Clears the values in memory, so what is read after Configure can only come from the file.
    PlayerPrefs::Reset();
    EXPECT_FALSE(PlayerPrefs::HasKey("quality"));
    ASSERT_TRUE(PlayerPrefs::Configure(dir.path()));
    EXPECT_EQ(PlayerPrefs::GetInt("quality"), 3);
    EXPECT_EQ(PlayerPrefs::GetInt("negative"), -2147483647 - 1);
    EXPECT_EQ(PlayerPrefs::GetString("user"), "小明 #1");
    EXPECT_TRUE(PlayerPrefs::HasKey("empty"));
    // A stored empty string counts as a value, so the default is not used.
    EXPECT_EQ(PlayerPrefs::GetString("empty", "default"), "");
}

// Configure replaces what is in memory with the file's content: 2 goes back to the saved 1, and
// the key that was never saved is gone.
TEST_F(IoPlayerPrefs, UnsavedChangesAreLostOnReconfigure) {
    PlayerPrefs::SetInt("kept", 1);
    ASSERT_TRUE(PlayerPrefs::Save());
    PlayerPrefs::SetInt("kept", 2);
    PlayerPrefs::SetInt("dropped", 1);
    ASSERT_TRUE(PlayerPrefs::Configure(dir.path()));
    EXPECT_EQ(PlayerPrefs::GetInt("kept"), 1);
    EXPECT_FALSE(PlayerPrefs::HasKey("dropped"));
}

TEST_F(IoPlayerPrefs, MissingKeysAndOtherKindsGiveTheDefault) {
    PlayerPrefs::SetString("text", "7");
    PlayerPrefs::SetInt("number", 7);
    EXPECT_EQ(PlayerPrefs::GetInt("absent", 42), 42);
    // Kinds are not converted: the text "7" is not parsed as a number, and the number 7 is not
    // turned into text.
    EXPECT_EQ(PlayerPrefs::GetInt("text", -1), -1);
    EXPECT_EQ(PlayerPrefs::GetString("number", "d"), "d");
    EXPECT_EQ(PlayerPrefs::GetString("absent"), "");

    // Setting another kind replaces the value.
    PlayerPrefs::SetInt("text", 5);
    EXPECT_EQ(PlayerPrefs::GetInt("text"), 5);
    EXPECT_EQ(PlayerPrefs::GetString("text", "d"), "d");

    PlayerPrefs::DeleteKey("number");
    // Deleting a key that was never set is allowed and does nothing.
    PlayerPrefs::DeleteKey("never there");
    EXPECT_FALSE(PlayerPrefs::HasKey("number"));
}

// Configure succeeds for a JSON object even if a value in it is unusable. 4.5 is no integer and
// 3000000000 is above the int limit of 2147483647, so both read as the default. An array or broken
// text makes Configure itself fail, with the file's path in the error.
TEST_F(IoPlayerPrefs, HandEditedFilesReadSafely) {
    const struct {
        const char* content;
        bool configures;
        int quality;  // GetInt("quality", -1) afterwards
    } cases[] = {
        {R"({"quality": 4, "other": "x"})", true, 4},
        {R"({"quality": 4.5})", true, -1},
        {R"({"quality": 3000000000})", true, -1},
        {R"({"quality": -3000000000})", true, -1},
        {R"([1, 2])", false, -1},
        {"not json at all", false, -1},
        {"", false, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.content);
        ASSERT_TRUE(File::WriteAllText(file(), c.content));
        std::string error;
        EXPECT_EQ(PlayerPrefs::Configure(dir.path(), &error), c.configures);
        if (!c.configures) {
            EXPECT_THAT(error, HasSubstr(file()));
        }
        EXPECT_EQ(PlayerPrefs::GetInt("quality", -1), c.quality);
    }
    // A broken file is replaced by the next save.
    PlayerPrefs::SetInt("quality", 2);
    // The last case left Configure failed, yet the folder is still known and Save can write there.
    ASSERT_TRUE(PlayerPrefs::Save());
    ASSERT_TRUE(PlayerPrefs::Configure(dir.path()));
    EXPECT_EQ(PlayerPrefs::GetInt("quality"), 2);
}

// Configure accepts a folder that does not exist yet, and Save then creates both missing levels.
// After Reset there is no folder, so Save fails and fills in the error.
TEST_F(IoPlayerPrefs, SaveCreatesTheFolderAndNeedsOne) {
    const std::string nested = dir / "not/yet";
    ASSERT_TRUE(PlayerPrefs::Configure(nested));
    PlayerPrefs::SetInt("a", 1);
    EXPECT_TRUE(PlayerPrefs::Save());
    EXPECT_TRUE(File::Exists(nested + "/prefs.json"));

    PlayerPrefs::Reset();
    PlayerPrefs::SetInt("a", 1);
    std::string error;
    EXPECT_FALSE(PlayerPrefs::Save(&error));
    EXPECT_FALSE(error.empty());
    EXPECT_FALSE(PlayerPrefs::Configure("", &error));
}

TEST_F(IoPlayerPrefs, InvalidUtf8DoesNotBreakSave) {
    PlayerPrefs::SetString("bad", "\xff\xfe ok");
    ASSERT_TRUE(PlayerPrefs::Save());
    ASSERT_TRUE(PlayerPrefs::Configure(dir.path()));
    // Each of the two bad bytes comes back as U+FFFD, the replacement character, which is EF BF BD
    // in UTF-8. The valid " ok" is kept.
    EXPECT_EQ(PlayerPrefs::GetString("bad"), "\xEF\xBF\xBD\xEF\xBF\xBD ok");
}

}  // namespace
}  // namespace engine
