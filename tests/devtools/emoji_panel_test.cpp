// The emoji test panel on a small scene and a fixture folder: the listing
// without the base template, the list made once however often it is
// clicked, which record a sticker gets by mode and field, and the packaged
// read that lands while frames run.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "content/init_native_interaction.h"
#include "core/app_const.h"
#include "devtools/console/test_interface.h"
#include "devtools/panels/emoji_test_panel.h"
#include "engine/core/application.h"
#include "engine/core/game_object.h"
#include "engine/core/player.h"
#include "engine/core/time.h"
#include "engine/core/transform.h"
#include "engine/ui/event_system.h"
#include "engine/ui/text.h"
#include "engine/ui/widgets.h"
#include "tests/support/player_fixture.h"

namespace stage {
namespace {

namespace fs = std::filesystem;
using engine::GameObject;

// Builds the smallest scene the panel can work in and replaces the sticker creation target with a
// recorder, so no real sticker is made. Tests write files into the folder of the current mode,
// click, run frames and then look at the items, the warning text and the recorded creations.
class EmojiPanelTest : public stage_test::PlayerFixture {
protected:
    void SetUp() override {
        PlayerFixture::SetUp();
        TestInterface::Reset();
        // BundleMode is a static shared with other tests, so its value is kept here and put back
        // in TearDown. Tests start from loose files and turn bundles on themselves.
        savedBundle_ = AppConst::BundleMode;
        AppConst::BundleMode = false;
        GameObject::Create("InitNativeInteraction")->AddComponent<InitNativeInteraction>()->IsTest = true;
        // Click() selects the button through the current event system, so one has to exist before
        // the first click.
        GameObject::Create("EventSystem")->AddComponent<engine::EventSystem>();

        root = GameObject::Create("EmojiPanel");
        // The root stays inactive until the children and the panel component are in place, so the
        // panel first becomes active with the objects it needs already there.
        root->SetActive(false);
        Child("ItemsPanel");
        auto* item = Child("ItemPrefab");
        item->AddComponent<engine::Button>();
        Child("Label", item)->AddComponent<engine::Text>();
        // The template is hidden, and the items made from it are expected to be active, so a test
        // can tell a finished item from the template.
        item->SetActive(false);
        Child("warn")->AddComponent<engine::Text>();
        Child("InputFieldName")->AddComponent<engine::InputField>();
        Child("EmojiCreat")->AddComponent<engine::Button>();
        panel = root->AddComponent<EmojiTestController>();
        root->SetActive(true);

        TestInterface::targets().EmojiCreate = [this](auto& id, auto& path, auto& name, auto& bytes) {
            // Each creation becomes one string of id, path in brackets, name and record bytes.
            // Sticker "wave" with the record "default" and an empty path gives "1 [] wave
            // default".
            created.push_back(id + " [" + path + "] " + name + " " + std::string(bytes.begin(), bytes.end()));
        };
    }
    void TearDown() override {
        AppConst::BundleMode = savedBundle_;
        TestInterface::Reset();
        PlayerFixture::TearDown();
    }

    // With no parent given the child goes under root, so root must be created first.
    GameObject* Child(const char* name, GameObject* parent = nullptr) {
        auto* go = GameObject::Create(name);
        go->transform()->SetParent((parent ? parent : root)->transform(), false);
        return go;
    }
    // Invoke runs the button's listeners but does not select the button. A real click does both,
    // so the selection is made by hand, and before the listeners run.
    void Click() {
        auto* go = panel->EmojiCreatButton1->gameObject();
        engine::EventSystem::current()->SetSelectedGameObject(go);
        panel->EmojiCreatButton1->onClick.Invoke();
    }
    // Makes missing folders and replaces an existing file. The stream is a temporary, so the file
    // is flushed and closed when the statement ends and can be read straight after.
    static void Write(const fs::path& file, const std::string& bytes) {
        fs::create_directories(file.parent_path());
        std::ofstream(file, std::ios::binary) << bytes;
    }
    // The answer follows the current BundleMode, so a test has to set the mode before it writes or
    // clears files through this path.
    fs::path StickerFolder() const {
        return AppConst::BundleMode ? fs::path(engine::Application::persistentDataPath()) / "BundleAssets/emoji"
                                    : fs::path(engine::Application::dataPath()) / "Main/Part1/Emoji";
    }
    fs::path Editor() const { return fs::path(engine::Application::dataPath()) / "Editor"; }
    GameObject* Named(const std::string& n) { return root->transform()->Find(n)->gameObject(); }
    // Indexing adds an empty list when the key is missing, so a test that expects no list at all
    // must look at PanelDic itself.
    std::vector<GameObject*>& Items() { return panel->PanelDic["EmojiCreat"]; }
    std::string WarnText() { return panel->Warn->text(); }
    // Runs frames until the packaged reads are done (the transfer runs on
    // its own thread); the frames that took.
    int FramesUntilRead() {
        const int start = engine::Time::frameCount();
        // Runs no frame when nothing is pending. Otherwise it gives up after 500 rounds, at least
        // 2.5 seconds, without failing; the caller's own checks then show that the read did not
        // land.
        for (int i = 0; i < 500 && panel->pendingReads() > 0; ++i) {
            // Frames alone could be used up faster than the other thread can read the file, so
            // each round gives it some real time.
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            engine::Player::RunFrames(1);
        }
        return engine::Time::frameCount() - start;
    }

    GameObject* root = nullptr;
    EmojiTestController* panel = nullptr;
    std::vector<std::string> created;
    bool savedBundle_ = true;
};

TEST_F(EmojiPanelTest, ListingLeavesOutTheBaseTemplateInBothModes) {
    struct Case {
        bool bundle;
        std::vector<std::string> files, expected;
    };
    const std::vector<Case> cases{
        {false, {"NewEmojiBase.prefab", "wave.prefab", "nod.prefab", "wave.prefab.meta"}, {"nod", "wave"}},
        // Bundle names are lower case.
        {true, {"newemojibase.prefab.data", "wave.prefab.data", "nod.prefab.data"}, {"nod", "wave"}},
        {false, {"wave.prefab"}, {"wave"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bundle);
        AppConst::BundleMode = c.bundle;
        // The mode is set first, so this clears the right folder. The third case uses the same
        // folder as the first and would otherwise still list "nod".
        fs::remove_all(StickerFolder());
        for (const auto& f : c.files) Write(StickerFolder() / f, "x");
        auto names = panel->GetAssetFileName("Emoji");
        ASSERT_TRUE(names.has_value());
        // A directory is read in no fixed order, so both sides are compared sorted.
        std::sort(names->begin(), names->end());
        EXPECT_EQ(*names, c.expected);
    }
    // Unlike the role panel's listing, no folder line.
    EXPECT_FALSE(LogContains(engine::LogType::Log, "加载资源路径："));
}

TEST_F(EmojiPanelTest, MissingFolderLogsBothErrors) {
    Click();
    engine::Player::RunFrames(2);
    EXPECT_TRUE(LogContains(engine::LogType::Error, "文件路径有错误"));
    EXPECT_TRUE(LogContains(engine::LogType::Error, "枚举器为空"));
    // The map itself is checked: after a failed listing not even an empty entry is left under the
    // button's name.
    EXPECT_TRUE(panel->PanelDic.empty());
}

TEST_F(EmojiPanelTest, ListIsMadeOnceHoweverOftenItIsClicked) {
    for (const char* f : {"a.prefab", "b.prefab", "c.prefab"}) Write(StickerFolder() / f, "x");
    // Two enables and a click straight after another, before any item exists.
    root->SetActive(false);
    root->SetActive(true);
    Click();
    Click();
    // Eight frames are more than three items need, so a second list started by the extra click
    // would have time to show up as more than 3 items.
    engine::Player::RunFrames(8);
    ASSERT_EQ(Items().size(), 3u);
    for (auto* item : Items()) {
        EXPECT_TRUE(item->activeSelf());
        EXPECT_EQ(item->transform()->parent()->gameObject()->name(), "ItemsPanel");
        EXPECT_EQ(item->GetComponentInChildren<engine::Text>(true)->text(), item->name());
    }
    // A file added later does not appear; the list stays as it is.
    Write(StickerFolder() / "d.prefab", "x");
    // With the new file a fresh listing would give 4 names. The size stays 3, and the click does
    // not hide the items already made either.
    Click();
    engine::Player::RunFrames(3);
    EXPECT_EQ(Items().size(), 3u);
    for (auto* item : Items()) EXPECT_TRUE(item->activeSelf());
}

TEST_F(EmojiPanelTest, ItemsQueuedForAPanelThatIsGoneAreDropped) {
    for (const char* f : {"a.prefab", "b.prefab"}) Write(StickerFolder() / f, "x");
    Click();
    // No frame has run since the click, so the items are still waiting. Only the panel component
    // is destroyed; the root and ItemsPanel stay and can be inspected for stray children.
    engine::DestroyImmediate(panel);
    engine::Player::RunFrames(4);
    EXPECT_EQ(Named("ItemsPanel")->transform()->childCount(), 0);
    // A half-made item would still carry the clone name and a finished one the sticker name, so
    // both are looked for, inactive objects included.
    EXPECT_EQ(GameObject::FindIncludingInactive("ItemPrefab(Clone)"), nullptr);
    EXPECT_EQ(GameObject::FindIncludingInactive("a"), nullptr);
}

TEST_F(EmojiPanelTest, StickerRecordByModeAndField) {
    Write(StickerFolder() / "wave.prefab", "x");
    // The same item is clicked in both modes further down, so its sticker file is put in the
    // bundle folder as well as in the loose one.
    Write(fs::path(engine::Application::persistentDataPath()) / "BundleAssets/emoji/wave.prefab.data", "x");
    Click();
    engine::Player::RunFrames(2);
    ASSERT_EQ(Items().size(), 1u);
    auto* item = Items()[0];
    auto* field = panel->ConfigInputField.get();

    struct Case {
        const char* name;
        bool bundle;
        std::optional<std::string> edit;  // none: the field is not edited
        std::vector<std::pair<std::string, std::string>> files;  // editor records, "<streaming>" the packaged one
        std::string warn, created;  // created: the record bytes, "" none
    };
    // An unedited field means EmojiInfo1, while an edited one is taken literally, even when empty:
    // "" finds nothing although EmojiInfo1 is there. In bundle mode the field has no say and the
    // packaged record is used.
    const std::vector<Case> cases{
        {"default record", false, std::nullopt, {{"EmojiInfo1", "default"}}, "配置文件请放在Editor文件夹下", "default"},
        {"default missing", false, std::nullopt, {}, "未找到配置文件!!!", ""},
        {"named record", false, "Other", {{"EmojiInfo1", "default"}, {"Other", "other"}}, "", "other"},
        {"named missing", false, "Gone", {{"EmojiInfo1", "default"}}, "未找到配置文件!!!", ""},
        {"field emptied", false, "", {{"EmojiInfo1", "default"}}, "未找到配置文件!!!", ""},
        {"bundle ignores the field", true, "Other", {{"Other", "other"}, {"<streaming>", "packaged"}}, "", "packaged"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        AppConst::BundleMode = c.bundle;
        // Records of the row before must go, or "default missing" would still find the file
        // written for "default record".
        fs::remove_all(Editor());
        fs::remove(fs::path(engine::Application::streamingAssetsPath()) / "EmojiInfo1.config");
        for (const auto& [name, bytes] : c.files) {
            if (name == "<streaming>")
                Write(fs::path(engine::Application::streamingAssetsPath()) / "EmojiInfo1.config", bytes);
            else
                Write(Editor() / (name + ".config"), bytes);
        }
        // The rows share one panel, so an edit made for an earlier row is forgotten before this
        // row's text is set.
        panel->inputValue.reset();
        field->SetTextWithoutNotify("Starting text");  // shown, never edited: not used
        if (c.edit) field->setText(*c.edit);
        // Several rows expect no warning, so the text of the previous row has to be cleared for
        // that to mean anything.
        panel->Warn->setText("");
        created.clear();
        item->GetComponent<engine::Button>()->onClick.Invoke();
        FramesUntilRead();
        EXPECT_EQ(WarnText(), c.warn);
        if (c.created.empty())
            EXPECT_TRUE(created.empty());
        else
            EXPECT_EQ(created, (std::vector<std::string>{"1 [] wave " + c.created}));
    }
}

TEST_F(EmojiPanelTest, PackagedReadLandsWhileFramesRun) {
    AppConst::BundleMode = true;
    Write(StickerFolder() / "wave.prefab.data", "x");
    Write(StickerFolder() / "nod.prefab.data", "x");
    Click();
    engine::Player::RunFrames(3);
    ASSERT_EQ(Items().size(), 2u);

    // A failed read: the request's error text, no sticker.
    Items()[0]->GetComponent<engine::Button>()->onClick.Invoke();
    // The read is counted as pending as soon as the click returns, before any frame. No packaged
    // record has been written yet, which is what makes this one fail.
    EXPECT_EQ(panel->pendingReads(), 1u);
    FramesUntilRead();
    EXPECT_TRUE(created.empty());
    EXPECT_EQ(CountLog(engine::LogType::Error), 1);

    // Two stickers clicked in one frame: the click returns at once, and each
    // is created with the packaged bytes once its read has finished.
    const std::string record(64 * 1024, 'r');
    // The same click now finds a file. At 64 KiB the record is long enough for a cut-off read to
    // show in the size check below.
    Write(fs::path(engine::Application::streamingAssetsPath()) / "EmojiInfo1.config", record);
    Items()[0]->GetComponent<engine::Button>()->onClick.Invoke();
    Items()[1]->GetComponent<engine::Button>()->onClick.Invoke();
    EXPECT_TRUE(created.empty());
    EXPECT_EQ(panel->pendingReads(), 2u);
    EXPECT_GE(FramesUntilRead(), 1);
    EXPECT_EQ(panel->pendingReads(), 0u);
    ASSERT_EQ(created.size(), 2u);
    std::vector<std::string> names;
    for (const auto& c : created) {
        EXPECT_EQ(c.substr(0, 5), "1 [] ");
        // The prefix takes 5 characters, then come the name, a space and the record. For "wave"
        // the space is at 9, so the length must be 9 + 1 + 65536 = 65546.
        EXPECT_EQ(c.size(), c.find(' ', 5) + 1 + record.size());
        names.push_back(c.substr(5, c.find(' ', 5) - 5));
    }
    std::vector<std::string> expected{Items()[0]->name(), Items()[1]->name()};
    // The two reads may finish in either order, so the names are compared sorted.
    std::sort(names.begin(), names.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(names, expected);
}

}  // namespace
}  // namespace stage
