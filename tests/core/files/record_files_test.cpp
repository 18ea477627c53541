// Record files of the editor folder, the local file buffer and the folder
// picker, over the sample package's editor records.

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "core/files/config_manager.h"
#include "core/files/local_file_mgr.h"
#include "core/files/select_file_log.h"
#include "engine/core/application.h"
#include "engine/core/folder_browser.h"
#include "records/cloth_slots.h"
#include "records/emoji_info.pb.h"
#include "records/record_codec.h"
#include "records/role_info.pb.h"

namespace {

namespace fs = std::filesystem;
using stage::ConfigManager;

// A path that cannot be opened gives an empty vector rather than an error, because the iterator
// over a failed stream is at its end from the start.
std::vector<std::uint8_t> ReadFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    // The empty braces are the end-of-stream iterator. An iterator does not convert to a byte, so
    // the pair selects the vector's range constructor and not its initializer list.
    return {std::istreambuf_iterator<char>(in), {}};
}

// Creates the parent folders first, so tests can name nested paths freely, and replaces a file
// that is already there. The stream is a temporary: it is flushed and closed at the end of the
// statement, so the bytes are on disk before the code under test opens the file.
void WriteFile(const fs::path& p, const std::vector<std::uint8_t>& bytes) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                             static_cast<std::streamsize>(bytes.size()));
}

// Every test gets a folder tree of its own below the system's temporary folder, with the
// application's three paths pointing into it. Records written to data/Editor are what
// ConfigManager finds by a name without the ".config" ending. Application, FolderBrowser and
// LocalFileMgr hold process-wide state, so TearDown puts all three back.
class RecordFilesTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id keeps test programs that run at the same time apart. Tests within one
        // process share the name, which is why the tree is removed both before and after each of
        // them.
        root = fs::temp_directory_path() / ("record_files_" + std::to_string(::getpid()));
        fs::remove_all(root);
        fs::create_directories(root / "data" / "Editor");
        engine::Application::Configure((root / "persistent").string(), (root / "package").string(),
                                       (root / "data").string());
    }
    void TearDown() override {
        engine::Application::Reset();
        // The handler set by the folder picker test captures locals of that test by reference.
        // They are gone by now, so the handler must be dropped before anything can call it.
        engine::FolderBrowser::SetHandler(nullptr);
        stage::LocalFileMgr::Reset();
        fs::remove_all(root);
    }
    // The sample package as the app's data folder.
    void UseSamplePackage() {
        // Package and data folder are both the sample here, while the persistent folder stays
        // below root, so it is still removed with the test's own tree.
        engine::Application::Configure((root / "persistent").string(), STAGE_SAMPLE_PACKAGE, STAGE_SAMPLE_PACKAGE);
    }
    fs::path root;
};

// Reads two sample records through ConfigManager and checks them from two sides: the listed slots
// against names written out here, and the whole message against the file on disk with just the
// allowed changes applied.
TEST_F(RecordFilesTest, SampleEditorRecordsComeBackWithBaseNamesAndTheGivenRole) {
    UseSamplePackage();
    struct Case {
        const char* config;
        // Slots left out of the map are not checked by name. An empty string, as for slot 226 of
        // the second record, means the slot must read back empty.
        std::map<int, std::string> cloths;  // slot -> expected base name
    } cases[] = {
        {"templete24600",
         {{201, "Female_toufa_02_chang"}, {204, "Female_wazi_01_chang"}, {205, "Female_xie_02_gaogenxie"},
          {203, "Female_xiashen_P_01"}, {226, "Female_shangyi_B_02"}, {207, "Female_yanbu_0_yanjing"},
          {209, "Female_erchui_0_01"}}},
        {"Female_configuration",
         {{201, "Female_toufa_02_chang"}, {205, "Female_xie_02_gaogenxie"}, {203, "Female_xiashen_P_01"}, {226, ""}}},
    };
    for (const auto& c : cases) {
        // Parsed straight from the file, past ConfigManager, so that it can serve as the reference
        // for what the reader may change.
        const auto original =
            records::Parse<Tutorial::RoleInfoPB>(ReadFile(fs::path(STAGE_SAMPLE_PACKAGE) / "Editor" / (std::string(c.config) + ".config")));
        const auto bytes = ConfigManager::ReadConfig("role 7", c.config);
        const auto record = records::Parse<Tutorial::RoleInfoPB>(bytes);
        EXPECT_EQ(record.roleid(), "role 7") << c.config;
        for (const auto& [slot, name] : c.cloths) EXPECT_EQ(records::ReadClothSlot(record, slot), name) << c.config << " " << slot;
        // Every field but the role id and the cloth slots is untouched.
        auto expected = original;
        expected.set_roleid("role 7");
        // Copies the returned names into the reference, so the comparison below cannot fail on a
        // cloth name. Those are covered by the map above; what is left to differ is any other
        // field.
        records::ForEachClothSlot(record, [&](avatar::ClothType slot, const std::string& name) {
            records::WriteClothSlot(expected, static_cast<std::int32_t>(slot), name);
        });
        EXPECT_EQ(records::Encode(expected), bytes) << c.config;
        // The size worked out in advance must equal the number of bytes really written.
        EXPECT_EQ(bytes.size(), records::CalculateSize(record));
    }
}

// The base name is what follows the last slash, without its last extension. "x.y.data" gives
// "x.y", as one extension goes; "a/b.c/d" gives "d", as the dot belongs to a folder; "dir/" has
// nothing after the slash and gives an empty name.
TEST_F(RecordFilesTest, ClothPathsOfEveryShapeAndEmptyRecords) {
    struct Case {
        std::string stored, expected;
    } cases[] = {
        {"Cloth/Hair/hair_01.data", "hair_01"}, {"hair_01", "hair_01"}, {"a/b.c/d", "d"},
        {"x.y.data", "x.y"},                    {"", ""},               {"dir/", ""},
    };
    for (const auto& c : cases) {
        Tutorial::RoleInfoPB record;
        record.set_roleid("old");
        record.set_hair(c.stored);
        // A text field that is no cloth slot, set to show that it passes through unchanged while
        // the hair path beside it is shortened.
        record.set_skintexture("F2D3C4");
        WriteFile(root / "data" / "Editor" / "one.config", records::Encode(record));
        const auto back = records::Parse<Tutorial::RoleInfoPB>(ConfigManager::ReadConfig("new", "one"));
        EXPECT_EQ(back.hair(), c.expected) << c.stored;
        EXPECT_EQ(back.skintexture(), "F2D3C4");
        EXPECT_EQ(back.roleid(), "new");
    }
    // A record with every cloth field empty: a fresh serialisation with the new id.
    Tutorial::RoleInfoPB bare;
    bare.set_version("1");
    // The record lies one folder further down and is read as "sub/bare", so a slash inside the
    // name is allowed as long as the path stays below Editor.
    WriteFile(root / "data" / "Editor" / "sub" / "bare.config", records::Encode(bare));
    // The id is set after the file was written: the file has none, and the expected bytes differ
    // from it by the id alone.
    bare.set_roleid("r");
    EXPECT_EQ(ConfigManager::ReadConfig("r", "sub/bare"), records::Encode(bare));
}

// Sticker records come back byte for byte, whatever role is passed, while both readers must throw
// on a bad name or bad content.
TEST_F(RecordFilesTest, StickerRecordsAndFailures) {
    Tutorial::EmojiInfoPB emoji;
    emoji.set_emojiid("wave");
    emoji.set_ornmouth("Cloth/zuibu/smile.data");  // sticker records keep their cloth paths
    WriteFile(root / "data" / "Editor" / "EmojiInfo1.config", records::Encode(emoji));
    EXPECT_EQ(ConfigManager::ReadEmojiConfig("ignored", "EmojiInfo1"), records::Encode(emoji));

    // Each 0xFF byte says that another byte follows, so the first field tag is cut off by the end
    // of the file and the record cannot be parsed.
    WriteFile(root / "data" / "Editor" / "junk.config", {0xFF, 0xFF, 0xFF});
    // Gives "../x" something to meet: Editor/../x.config exists, though as a folder, so that path
    // is not just another missing file.
    fs::create_directories(root / "data" / "x.config");
    WriteFile(root / "data" / "x.config" / "ok", {});
    struct Bad {
        const char* path;
    } bad[] = {{"missing"}, {"../x"}, {"/etc/passwd"}, {"a\\b"}, {"junk"}};
    // The five names stand for a missing file, a step out of the folder, an absolute path, a
    // backslash and content that does not parse. The type of the exception is left open; that one
    // is thrown is the rule.
    for (auto [path] : bad) {
        EXPECT_ANY_THROW(ConfigManager::ReadConfig("r", path)) << path;
        EXPECT_ANY_THROW(ConfigManager::ReadEmojiConfig("r", path)) << path;
    }
}

TEST_F(RecordFilesTest, LocalFileBufferReadsWholeFiles) {
    auto& files = stage::LocalFileMgr::Instance();
    // The path ends in a slash, so a file name can be appended to it directly.
    EXPECT_EQ(files.LocalFilePath, (root / "persistent").string() + "/");
    // The odd size of 3145745 bytes is no multiple of any even block size, so a reader working in
    // such blocks has to handle a short last one.
    std::vector<std::uint8_t> big(3 * 1024 * 1024 + 17);
    // The pattern wraps at 256: index 0 gives 7, index 8 gives 255 and index 9 gives 286 - 256 =
    // 30. Neighbouring bytes differ, so dropped or shifted bytes show up in the comparison.
    for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<std::uint8_t>(i * 31 + 7);
    WriteFile(root / "big.bin", big);
    // An empty file is a valid result, an empty buffer, and must be told apart from a missing
    // file, which throws.
    WriteFile(root / "empty.bin", {});
    EXPECT_EQ(files.GetBuffer((root / "big.bin").string()), big);
    EXPECT_TRUE(files.GetBuffer((root / "empty.bin").string()).empty());
    EXPECT_THROW(files.GetBuffer((root / "nope.bin").string()), std::runtime_error);
    EXPECT_THROW(files.GetBuffer(root.string()), std::runtime_error);  // a folder
}

TEST_F(RecordFilesTest, FolderPickerAnswers) {
    EXPECT_EQ(stage::SelectFileLog::GetSelectFileName(), "");  // no shell: cancelled
    std::string title;
    // The last character takes three bytes in UTF-8, which makes 2001 in all. The expected answer
    // keeps the 1998 letters and drops that character whole instead of cutting it in the middle.
    const std::string longName = std::string(1998, 'a') + "文";  // would not fit whole
    struct Case {
        // No value means that the user cancelled, which the caller sees as an empty string.
        std::optional<std::string> answer;
        std::string result;
    } cases[] = {{"/home/dev/资源", "/home/dev/资源"}, {std::nullopt, ""}, {longName, std::string(1998, 'a')}};
    for (const auto& c : cases) {
        // The handler refers to the current case and to title, so it is set anew in each pass
        // before the picker is called.
        engine::FolderBrowser::SetHandler([&](const std::string& t) {
            title = t;
            return c.answer;
        });
        EXPECT_EQ(stage::SelectFileLog::GetSelectFileName(), c.result);
        EXPECT_EQ(title, "选择文件夹");
    }
}

// The editor record as the payload of the byte form of "CreateRole", played
// by the desktop host on the sample package.
TEST_F(RecordFilesTest, ARoleIsMadeFromAnEditorRecord) {
    UseSamplePackage();
    const fs::path work = root / "player";
    fs::create_directories(work);
    // The record goes next to the script under the name that the script gives after the "@".
    WriteFile(work / "templete24600.bytes", ConfigManager::ReadConfig("t24600", "templete24600"));
    // The order matters: the script waits for the engine's start message and wakes it before it
    // sends the record, then waits for the answer named CreateRole. As a temporary, the stream is
    // closed before the player starts.
    std::ofstream(work / "create.stage") << "wait UnityInitFinish\nhost WakeUpUnity\nseconds 1\n"
                                             "native-bytes CreateRole t24600#Model#FemaleRole @templete24600.bytes\n"
                                             "wait CreateRole 30\n";
    // The player's software renderer keeps buffers to the end: the leak check
    // is for this library's own tests, not for the child.
    const std::string command = std::string("ASAN_OPTIONS=detect_leaks=0 '") + STAGE_PLAYER + "' --package '" + STAGE_SAMPLE_PACKAGE +
                                "' --persistent '" + (work / "p").string() + "' --script '" +
                                (work / "create.stage").string() + "' --log '" + (work / "log.txt").string() + "'";
    std::FILE* pipe = ::popen(command.c_str(), "r");
    // Reading from a null pipe would be undefined, so the test stops here if the shell could not
    // be started.
    ASSERT_NE(pipe, nullptr);
    std::string out;
    char buffer[4096];
    while (std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) out.append(buffer, n);
    // Waits for the player to end. The output was read to its end before, so the player cannot
    // hang on a full pipe. The status is 0 only for a normal exit with code 0.
    const int status = ::pclose(pipe);
    EXPECT_EQ(status, 0) << out;
    EXPECT_NE(out.find("\"name\":\"CreateRole\",\"payload\":[\"CreateRole\",\"True\"]"), std::string::npos) << out;
}

}  // namespace
