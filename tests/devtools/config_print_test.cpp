// The record printer on a small panel and a fixture data folder: a colour,
// an appearance record (enum by name, map as JSON, an absent colour empty,
// the version last), a sticker record, the unprintable type, a missing file,
// a file that is no record; prints replacing each other; what selects a type
// and what sets the name; a re-enabled panel printing once.
#include <gtest/gtest.h>

#include <google/protobuf/descriptor.h>

#include <filesystem>
#include <fstream>

#include "devtools/panels/config_print.h"
#include "engine/core/application.h"
#include "engine/core/game_object.h"
#include "engine/core/player.h"
#include "engine/core/transform.h"
#include "engine/ui/text.h"
#include "engine/ui/widgets.h"
#include "records/custom_color.pb.h"
#include "records/emoji_info.pb.h"
#include "records/record_codec.h"
#include "records/role_info.pb.h"
#include "tests/support/player_fixture.h"

namespace stage {
namespace {

namespace fs = std::filesystem;
using engine::GameObject;

// Builds the panel by hand from named objects, then drives it as a user would: pick a type, enter
// a name, click, and read the lines in the container.
class ConfigPrintTest : public stage_test::PlayerFixture {
protected:
    void SetUp() override {
        // The base fixture comes first, before any object is created.
        PlayerFixture::SetUp();
        root = GameObject::Create("ConfigPrintPanel");
        // Kept inactive while it is built, so a test can preset controls before it turns the panel
        // on.
        root->SetActive(false);
        for (const char* n : {"RoleConfigToggle", "EmojiConfigToggle", "CameraLineConfigToggle", "ColorConfigToggle"}) {
            auto* t = Child(n)->AddComponent<engine::Toggle>();
            // Starts every switch off without raising a change event, so no type is selected by
            // the setup itself.
            t->SetIsOnWithoutNotify(false);
        }
        Child("ConfigInputField")->AddComponent<engine::InputField>();
        Child("ReadConfigButton")->AddComponent<engine::Button>();
        // The line template sits beside the container, hidden, as the scene has it.
        auto* scroll = Child("Scroll");
        panelObject = Child("ConfigPanel", scroll);
        auto* line = Child("ConfigText");
        line->AddComponent<engine::Text>();
        line->SetActive(false);
        // Added last, when all the named controls are already in place.
        printer = root->AddComponent<ConfigPrint>();
    }

    // Without a parent the object goes directly under root, so root must exist before the first
    // call.
    GameObject* Child(const char* name, GameObject* parent = nullptr) {
        auto* go = GameObject::Create(name);
        go->transform()->SetParent((parent ? parent : root)->transform(), false);
        return go;
    }
    template <class T>
    T* Control(const char* name) {
        // Depth-first search by name that also visits inactive objects. It is a std::function so
        // that the lambda can call itself.
        std::function<GameObject*(engine::Transform*)> find = [&](engine::Transform* t) -> GameObject* {
            if (t->gameObject()->name() == name) return t->gameObject();
            for (int i = 0; i < t->childCount(); ++i)
                if (auto* g = find(t->GetChild(i))) return g;
            return nullptr;
        };
        // The name must exist in the tree, since the result is used without a null check.
        return find(root->transform())->GetComponent<T>();
    }
    void Write(const std::string& name, const google::protobuf::Message& record) {
        WriteBytes(name, records::Encode(record));
    }
    void WriteBytes(const std::string& name, const std::vector<std::uint8_t>& bytes) {
        // The extension is appended as text, so "Editor/Colour" becomes Editor/Colour.config in
        // the data folder, and "../outside" lands beside that folder.
        const fs::path file = fs::path(engine::Application::dataPath()) / (name + ".config");
        fs::create_directories(file.parent_path());
        std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    }
    // Types the name, clicks the button and lets the frame end (the old
    // lines go at its end).
    std::vector<std::string> Print(const std::string& name, const char* toggle = nullptr) {
        // With no switch given the earlier choice stands, which on a new panel is the role type.
        if (toggle) Control<engine::Toggle>(toggle)->setIsOn(true);
        Control<engine::InputField>("ConfigInputField")->setText(name);
        Control<engine::Button>("ReadConfigButton")->onClick.Invoke();
        engine::Player::Frame();
        return Lines();
    }
    // Returns the texts in child order, the order shown on screen. Each line has to be active,
    // although the template it sits beside is hidden.
    std::vector<std::string> Lines() {
        std::vector<std::string> out;
        auto* t = panelObject->transform();
        for (int i = 0; i < t->childCount(); ++i) {
            auto* line = t->GetChild(i)->gameObject();
            EXPECT_TRUE(line->activeSelf());
            out.push_back(line->GetComponent<engine::Text>()->text());
        }
        return out;
    }

    GameObject* root = nullptr;
    // The container; its children are the printed lines and nothing else, so a child count is a
    // line count.
    GameObject* panelObject = nullptr;
    ConfigPrint* printer = nullptr;
};

TEST_F(ConfigPrintTest, ColourPrintsItsFourChannels) {
    root->SetActive(true);
    Tutorial::CustomColor c;
    c.set_r(1);
    c.set_g(0.5f);
    c.set_b(0.1f);
    Write("Editor/Colour", c);
    // Alpha was never set and still gets a line, with the value 0.
    EXPECT_EQ(Print("Editor/Colour", "ColorConfigToggle"),
              (std::vector<std::string>{"R:     1", "G:     0.5", "B:     0.1", "A:     0"}));
    // The log has its own form of the line, without the colon.
    EXPECT_TRUE(LogContains(engine::LogType::Log, "G      0.5"));
}

TEST_F(ConfigPrintTest, AppearanceRecordFollowsTheSchema) {
    root->SetActive(true);
    Tutorial::RoleInfoPB r;
    r.set_roleid("r1");
    r.set_modeltype(Tutorial::Male);
    (*r.mutable_faceparameter())["b"] = -1.5f;
    (*r.mutable_faceparameter())["a"] = 0.25f;
    r.mutable_haircolor()->set_r(1);
    r.mutable_haircolor()->set_a(0.5f);
    r.set_isflashpoint(true);
    r.set_pupilsize(2.f / 3.f);
    r.set_hair("Female_toufa_02_chang");
    r.set_version("7");
    Write("role", r);
    const auto lines = Print("role");

    const auto* d = Tutorial::RoleInfoPB::descriptor();
    // Fields that were never set have lines too, so the count must equal the schema's. Stopping
    // here on a mismatch also protects the indexing below.
    ASSERT_EQ(static_cast<int>(lines.size()), d->field_count());
    // Searching backwards from position 0 can only match at the start, so this tests that each
    // line begins with its field's name, in schema order.
    for (int i = 0; i < d->field_count(); ++i) EXPECT_EQ(lines[i].rfind(d->field(i)->name() + ":     ", 0), 0u) << lines[i];
    // Compares whole lines, so extra text after a value would fail.
    const auto has = [&](const std::string& line) { return std::find(lines.begin(), lines.end(), line) != lines.end(); };
    EXPECT_EQ(lines[0], "RoleID:     r1");
    EXPECT_EQ(lines[1], "ModelType:     Male");
    // The keys were inserted as b, then a, and come out sorted, which keeps the text stable
    // whatever order the map iterates in.
    EXPECT_EQ(lines[2], "FaceParameter:     {\"a\":0.25,\"b\":-1.5}");
    EXPECT_EQ(lines.back(), "Version:     7");
    EXPECT_TRUE(has("EyebrowColor:     "));  // absent
    // Inside a colour the unset G and B are left out, unlike a colour printed as its own record,
    // where every channel has a line.
    EXPECT_TRUE(has("HairColor:     {\"R\":1,\"A\":0.5}"));
    EXPECT_TRUE(has("IsFlashPoint:     True"));
    EXPECT_TRUE(has("IsOriEyeMekeupColor:     False"));
    // Two thirds as a float, at seven digits.
    EXPECT_TRUE(has("PupilSize:     0.6666667"));
    EXPECT_TRUE(has("Hair:     Female_toufa_02_chang"));
    // An unset string leaves just the label and its spaces.
    EXPECT_TRUE(has("Model:     "));
}

// Calls ValueText directly, so the panel stays inactive and no file is needed.
TEST_F(ConfigPrintTest, EnumValueOutsideTheListPrintsItsNumber) {
    Tutorial::RoleInfoPB r;
    r.set_modeltype(static_cast<Tutorial::ModelType>(42));
    EXPECT_EQ(ConfigPrint::ValueText(r, *r.GetDescriptor()->FindFieldByName("ModelType")), "42");
    // An empty map prints as an empty object, while an absent colour prints as nothing.
    EXPECT_EQ(ConfigPrint::ValueText(r, *r.GetDescriptor()->FindFieldByName("FaceParameter")), "{}");
}

TEST_F(ConfigPrintTest, StickerRecordInFieldOrder) {
    root->SetActive(true);
    Tutorial::EmojiInfoPB e;
    e.set_emojiid("emoji_wave");
    e.set_totaltime("2.5");
    e.set_rightshouxin("shouchi_0_qiu");
    Write("Editor/Sticker", e);
    // Seven lines for three values set: the four untouched strings print as bare labels in their
    // schema places.
    EXPECT_EQ(Print("Editor/Sticker", "EmojiConfigToggle"),
              (std::vector<std::string>{"EmojiID:     emoji_wave", "Totaltime:     2.5", "OrnEye:     ", "OrnMouth:     ",
                                        "OrnMianJu:     ", "LeftShouXin:     ", "RightShouXin:     shouchi_0_qiu"}));
}

TEST_F(ConfigPrintTest, NothingPrintableGivesNoLines) {
    root->SetActive(true);
    Tutorial::CustomColor c;
    c.set_r(1);
    // A valid record, so the empty result below comes from the chosen type and not from the file.
    Write("colour", c);
    // Raw bytes skip the encoder. The first one, 'n', is 110 = 13 * 8 + 6, and protobuf has no
    // wire type 6, so parsing fails at once.
    WriteBytes("broken", {'n', 'o', 't', ' ', 'a', ' ', 'r', 'e', 'c', 'o', 'r', 'd'});

    // The camera-line type has no record: the file is found, nothing printed.
    EXPECT_TRUE(Print("colour", "CameraLineConfigToggle").empty());
    EXPECT_TRUE(LogContains(engine::LogType::Error, "未识别的配置类型"));
    // A file that does not parse as the chosen record.
    EXPECT_TRUE(Print("broken", "RoleConfigToggle").empty());
    EXPECT_TRUE(LogContains(engine::LogType::Error, "is not a RoleInfoPB record"));
}

TEST_F(ConfigPrintTest, MissingFileGivesOneRedLine) {
    root->SetActive(true);
    const std::string data = engine::Application::dataPath();
    const struct {
        const char* name;
        std::string path;
    } cases[] = {
        {"Editor/none", data + "/Editor/none.config"},
        {"../outside", data + "/../outside.config"},  // refused, shown as missing
    };
    for (const auto& c : cases) {
        // The file really exists outside the data folder, so a check for existence alone would
        // find it. It has to be refused and still reported like a missing one.
        if (std::string(c.name) == "../outside") WriteBytes("../outside", {});
        // The path is shown as it was joined, with its ".." left in.
        EXPECT_EQ(Print(c.name), std::vector<std::string>{"<color=red>未找到配置文件：" + c.path + "</color>"}) << c.name;
        EXPECT_TRUE(LogContains(engine::LogType::Error, "未找到配置文件：" + c.path));
    }
}

TEST_F(ConfigPrintTest, NamePreFilledInTheFieldCountsOnlyOnceEdited) {
    // Fills the field without a change event, and the printer takes its name from that event and
    // not from the field at click time.
    Control<engine::InputField>("ConfigInputField")->SetTextWithoutNotify("colour");
    root->SetActive(true);
    Control<engine::Button>("ReadConfigButton")->onClick.Invoke();
    engine::Player::Frame();
    // With no name recorded the path is the data folder, a slash and the bare extension.
    EXPECT_EQ(Lines(), std::vector<std::string>{"<color=red>未找到配置文件：" + engine::Application::dataPath() +
                                                 "/.config</color>"});
    // Still unset, which is different from an edited field that holds empty text.
    EXPECT_FALSE(printer->configPath.has_value());
}

TEST_F(ConfigPrintTest, ASecondPrintReplacesTheFirst) {
    root->SetActive(true);
    Tutorial::EmojiInfoPB e;
    e.set_emojiid("a");
    Write("sticker", e);
    // No field is set, and the record still prints its four channels.
    Tutorial::CustomColor c;
    Write("colour", c);
    EXPECT_EQ(Print("sticker", "EmojiConfigToggle").size(), 7u);
    // Eleven lines here would mean that the sticker's seven had stayed.
    EXPECT_EQ(Print("colour", "ColorConfigToggle").size(), 4u);
    // Two prints in one frame: the first print's lines go with the frame.
    Control<engine::Button>("ReadConfigButton")->onClick.Invoke();
    Control<engine::Button>("ReadConfigButton")->onClick.Invoke();
    engine::Player::Frame();
    // Four and not eight: the second click has to clear the first one's lines although no frame
    // ran between them.
    EXPECT_EQ(Lines().size(), 4u);
}

TEST_F(ConfigPrintTest, SwitchesSelectOnlyWhenTurnedOn) {
    // Switched on silently before the panel starts, so the printer receives no event for it.
    Control<engine::Toggle>("ColorConfigToggle")->SetIsOnWithoutNotify(true);
    root->SetActive(true);
    EXPECT_EQ(printer->readConfigType, configType::Role);  // on at start: not selected
    Control<engine::Toggle>("EmojiConfigToggle")->setIsOn(true);
    EXPECT_EQ(printer->readConfigType, configType::Emoji);
    Control<engine::Toggle>("EmojiConfigToggle")->setIsOn(false);  // off changes nothing
    EXPECT_EQ(printer->readConfigType, configType::Emoji);
    // The colour switch has been on since before the start, so it goes off first to make the next
    // call a real change.
    Control<engine::Toggle>("ColorConfigToggle")->setIsOn(false);
    Control<engine::Toggle>("ColorConfigToggle")->setIsOn(true);
    EXPECT_EQ(printer->readConfigType, configType::Color);
    // The flag decides: with false the given type is ignored, with true it is taken.
    printer->SetConfigType(configType::CameraLine, false);
    EXPECT_EQ(printer->readConfigType, configType::Color);
    printer->SetConfigType(configType::CameraLine, true);
    EXPECT_EQ(printer->readConfigType, configType::CameraLine);
}

TEST_F(ConfigPrintTest, ReEnabledPanelPrintsOnce) {
    Tutorial::CustomColor c;
    Write("colour", c);
    root->SetActive(true);
    // Disabling must remove the listeners. Otherwise enabling again would wire the button twice,
    // and one click would print twice.
    root->SetActive(false);
    root->SetActive(true);
    // Type and name are entered after the second enabling, so these listeners have to be wired
    // again as well.
    Control<engine::Toggle>("ColorConfigToggle")->setIsOn(true);
    Control<engine::InputField>("ConfigInputField")->setText("colour");
    // Without the frame the destroyed lines of a second print would remain.
    Control<engine::Button>("ReadConfigButton")->onClick.Invoke();
    // Counted before the frame ends, while a doubled print would still show eight children.
    EXPECT_EQ(panelObject->transform()->childCount(), 4);
    root->SetActive(false);
    Control<engine::Button>("ReadConfigButton")->onClick.Invoke();  // disabled: wired to nothing
    engine::Player::Frame();
    EXPECT_EQ(panelObject->transform()->childCount(), 4);
}

}  // namespace
}  // namespace stage
