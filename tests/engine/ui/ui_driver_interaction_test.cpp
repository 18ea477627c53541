// The scripted-input verbs that act on controls (click, type, key, shot,
// scene) against a real canvas and the GUI layer on one screen.

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

#include <unistd.h>

#include "engine/core/mono_behaviour.h"
#include "engine/core/scene.h"
#include "engine/gui/gui.h"
#include "engine/io/storage.h"
#include "engine/ui/text.h"
#include "engine/ui/ui_driver.h"
#include "engine/ui/widgets.h"
#include "tests/engine/ui/ui_fixture.h"

namespace stage_test {
namespace {

using engine::UIDriver;

class Painter final : public engine::MonoBehaviour {
    ENGINE_COMPONENT(Painter)
public:
    Painter() = default;
    std::function<void()> draw;
    void OnGUI() override {
        if (draw) draw();
    }
};

class UIDriverInteraction : public UIFixture {
protected:
    void SetUp() override {
        UIFixture::SetUp();
        engine::InputDriver::Reset();
        engine::GUI::Reset();
        engine::GUI::Install();
        engine::GameObject::Create("EventSystem")->AddComponent<engine::EventSystem>();
        canvas_ = MakeCanvas();
        // The button fills the upper half, the field the lower half.
        auto* b = Node(canvas_, "Go", {0, 0.5f}, {1, 1}, {0.5f, 0.5f}, {0, 0});
        b->gameObject()->AddComponent<engine::Image>();
        button_ = b->gameObject()->AddComponent<engine::Button>();
        button_->onClick.Add([this] { ++clicks_; });
        auto* f = Node(canvas_, "Field", {0, 0}, {1, 0.5f}, {0.5f, 0.5f}, {0, 0});
        f->gameObject()->AddComponent<engine::Image>();
        field_ = f->gameObject()->AddComponent<engine::InputField>();
        auto* t = Node(f, "Text", {0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0});
        field_->setTextComponent(t->gameObject()->AddComponent<engine::Text>());
        field_->onEndEdit.Add([this](const std::string& text) { ended_.push_back(text); });
        painter_ = engine::GameObject::Create("Painter")->AddComponent<Painter>();
        engine::Player::RunFrames(1);
    }
    void TearDown() override {
        engine::GUI::Reset();
        engine::InputDriver::Reset();
        UIFixture::TearDown();
    }

    engine::Canvas* canvas_ = nullptr;
    engine::Button* button_ = nullptr;
    engine::InputField* field_ = nullptr;
    Painter* painter_ = nullptr;
    int clicks_ = 0;
    std::vector<std::string> ended_;
};

TEST_F(UIDriverInteraction, ClickFindsPathsNamesAndGuiControls) {
    bool guiPressed = false;
    std::string guiText;
    painter_->draw = [&] {
        engine::GUI::SetNextControlName("Run");
        if (engine::GUI::Button({2, 2, 30, 20}, "Run")) guiPressed = true;
    };
    engine::Player::RunFrames(1);

    std::string error;
    EXPECT_TRUE(UIDriver::Click("Canvas/Go", &error)) << error;
    EXPECT_EQ(clicks_, 1);
    EXPECT_TRUE(UIDriver::Click("Go", &error)) << error;
    EXPECT_EQ(clicks_, 2) << "a bare name is searched";
    EXPECT_FALSE(UIDriver::Click("Canvas/Nothing", &error));
    EXPECT_NE(error.find("Canvas/Nothing"), std::string::npos);
    EXPECT_FALSE(UIDriver::Click("Nowhere/Go", &error));
    EXPECT_FALSE(UIDriver::Click("gui:Walk", &error));
    EXPECT_EQ(clicks_, 2);
    EXPECT_TRUE(UIDriver::Click("gui:Run", &error)) << error;
    EXPECT_TRUE(guiPressed);
    // The GUI button lies over no window: the UI under it got its click too.
    EXPECT_EQ(clicks_, 3);
}

TEST_F(UIDriverInteraction, APressOnAGuiWindowIsTheGuisAlone) {
    bool inside = false;
    painter_->draw = [&] {
        engine::GUI::Window(1, {0, 0, 120, 60}, [&](int) {
            engine::GUI::SetNextControlName("Inside");
            if (engine::GUI::Button({10, 25, 100, 30}, "x")) inside = true;
        }, "w");
    };
    engine::Player::RunFrames(1);
    std::string error;
    ASSERT_TRUE(UIDriver::Click("gui:Inside", &error)) << error;
    EXPECT_TRUE(inside);
    EXPECT_EQ(clicks_, 0) << "the button under the window saw no press";
    auto* es = engine::EventSystem::current();
    engine::InputDriver::SetPointer({60, kHeight - 30}, false);
    engine::Player::RunFrames(1);
    EXPECT_TRUE(es->IsPointerOverGameObject()) << "a window counts as UI for the stage's own controls";
    // Below the window the UI answers again.
    engine::InputDriver::SetPointer({60, kHeight - 80}, true);
    engine::Player::RunFrames(1);
    engine::InputDriver::SetPointer({60, kHeight - 80}, false);
    engine::Player::RunFrames(1);
    EXPECT_EQ(clicks_, 1);
}

// Typed text has one source: the selected UI field takes it while no GUI
// field has the keyboard, and the GUI field takes it alone when it has.
TEST_F(UIDriverInteraction, TypeClicksTypesAndEndsWithReturnOnEitherLayer) {
    std::string guiText;
    painter_->draw = [&] {
        engine::GUI::SetNextControlName("Name");
        guiText = engine::GUI::TextField({2, 2, 60, 20}, guiText);
    };
    engine::Player::RunFrames(1);
    std::string error;
    ASSERT_TRUE(UIDriver::Type("Canvas/Field", "小明 爱 拍照", &error)) << error;
    EXPECT_EQ(field_->text(), "小明 爱 拍照");
    EXPECT_EQ(ended_, std::vector<std::string>{"小明 爱 拍照"});
    EXPECT_EQ(guiText, "");

    // The field gives up its focus at Return; select it again, then the GUI
    // field takes the keyboard: the UI field gets nothing.
    ASSERT_TRUE(UIDriver::Click("Canvas/Field", &error));
    ASSERT_TRUE(UIDriver::Type("gui:Name", "abc", &error)) << error;
    EXPECT_EQ(guiText, "abc");
    EXPECT_EQ(field_->text(), "小明 爱 拍照") << "no text twice";
    EXPECT_FALSE(engine::GUI::hasKeyboardFocus()) << "Return ended the GUI edit";

    EXPECT_FALSE(UIDriver::Type("gui:Other", "x", &error));
}

TEST_F(UIDriverInteraction, KeySceneAndShot) {
    int escapes = 0;
    painter_->draw = [&] { escapes += engine::Input::GetKeyDown(engine::KeyCode::Escape) ? 1 : 0; };
    auto key = UIDriver::Parse("key", "escape", nullptr);
    ASSERT_TRUE(key);
    std::string error;
    EXPECT_TRUE(UIDriver::Run(*key, &error));
    engine::Player::RunFrames(2);
    EXPECT_EQ(escapes, 1) << "down for one frame";

    // The finished frame as a PNG of the screen's size.
    engine::GUI::skin().box.drawBackground = true;
    painter_->draw = [] { engine::GUI::Box({0, 0, 40, 40}, ""); };
    const auto dir = std::filesystem::temp_directory_path() / ("ui_shot_" + std::to_string(::getpid()));
    const std::string path = (dir / "sub" / "frame.png").string();
    ASSERT_TRUE(UIDriver::Shot(path, &error)) << error;
    auto bytes = engine::File::ReadAllBytes(path);
    ASSERT_TRUE(bytes);
    engine::Texture2D picture(2, 2);
    ASSERT_TRUE(picture.LoadImage(*bytes));
    EXPECT_EQ(picture.width(), kWidth);
    EXPECT_EQ(picture.height(), kHeight);
    std::filesystem::remove_all(dir);

    // Last: the load replaces the scene and its objects.
    int built = 0;
    engine::SceneManager::AddToBuild("Other", [&](engine::Scene&) { ++built; });
    EXPECT_TRUE(UIDriver::LoadScene("Other", &error)) << error;
    EXPECT_EQ(built, 1);
    EXPECT_EQ(engine::SceneManager::GetActiveScene()->name(), "Other");
    EXPECT_FALSE(UIDriver::LoadScene("Missing", &error));
    EXPECT_NE(error.find("Missing"), std::string::npos);
}

}  // namespace
}  // namespace stage_test
