// The makeup mirror's editor, driven as a developer drives it: scripted
// clicks and typing on its named GUI controls; the mirror then writes the
// edits into the role's makeup.
#include <gtest/gtest.h>

#include "devtools/panels/makeup_mirror_editor.h"
#include "devtools/panels/makeup_mirror.h"
#include "engine/core/game_object.h"
#include "engine/core/input.h"
#include "engine/core/player.h"
#include "engine/gfx/texture.h"
#include "engine/gui/gui.h"
#include "engine/ui/ui_driver.h"
#include "tests/support/player_fixture.h"

namespace stage {
namespace {

class MakeupEditorTest : public stage_test::PlayerFixture {
protected:
    void Configure(engine::PlayerSettings& s) override {
        s.screenWidth = 1080;
        s.screenHeight = 1920;
    }
    void SetUp() override {
        PlayerFixture::SetUp();
        engine::GUI::Reset();
        engine::GUI::Install();
        engine::InputDriver::Reset();
        role = engine::GameObject::Create("FemaleRole(Clone)");
        mu = role->AddComponent<avatar::makeup>();
        mu->EyebrowAlpha = 0.4f;
        mu->LipGlossColor = engine::Color{1, 0, 0.25f, 1};
        mu->m_DecalPosition = {12, 34};
        mu->IsFlashPoint = true;
        mu->BlushTexture = std::make_shared<engine::Texture2D>(4, 2);
        editor = engine::GameObject::Create("QMBControl")->AddComponent<MakeupMirrorEditor>();
        // Every value on screen at once.
        editor->fontSize = 10;
        editor->windowRect = {0, 0, 1080, 1920};
    }
    void TearDown() override {
        engine::GUI::Reset();
        engine::InputDriver::Reset();
        PlayerFixture::TearDown();
    }
    // Clears a text field's contents with Backspace, then types `text`.
    static void Retype(const std::string& control, const std::string& text, int clear = 8) {
        std::string error;
        ASSERT_TRUE(engine::UIDriver::Click("gui:" + control, &error)) << error;
        for (int i = 0; i < clear; ++i) engine::UIDriver::Key(static_cast<int>(engine::KeyCode::Backspace));

        ASSERT_TRUE(engine::UIDriver::Type("gui:" + control, text, &error)) << error;
    }
    engine::GameObject* role = nullptr;
    avatar::makeup* mu = nullptr;
    MakeupMirrorEditor* editor = nullptr;
};

TEST_F(MakeupEditorTest, AFoldedWindowClaimsOnlyItsTitleStrip) {
    role->AddComponent<CCTestChangeMakeUp>();
    editor->windowRect = {100, 100, 400, 600};
    engine::Player::RunFrames(2);
    const float h = 1920;
    EXPECT_TRUE(engine::GUI::IsOverWindow({300, h - 500}));
    std::string error;
    ASSERT_TRUE(engine::UIDriver::Click("gui:Mirror.fold", &error)) << error;
    engine::Player::RunFrames(1);
    EXPECT_TRUE(editor->folded);
    EXPECT_FALSE(engine::GUI::IsOverWindow({300, h - 500})) << "the UI below takes presses again";
    EXPECT_TRUE(engine::GUI::IsOverWindow({300, h - 110}));
    engine::Rect r;
    EXPECT_FALSE(engine::GUI::FindNamedControl("Mirror.EyebrowAlpha", r));
    ASSERT_TRUE(engine::UIDriver::Click("gui:Mirror.fold", &error)) << error;
    EXPECT_TRUE(engine::GUI::IsOverWindow({300, h - 500}));
}

TEST_F(MakeupEditorTest, DrawsNothingWithoutAnEnabledMirror) {
    engine::Player::RunFrames(2);
    EXPECT_TRUE(engine::GUI::lastFrame().empty());
    auto* mirror = role->AddComponent<CCTestChangeMakeUp>();
    engine::Player::RunFrames(2);
    EXPECT_EQ(MakeupMirrorEditor::Target(), mirror);
    engine::Rect r;
    EXPECT_TRUE(engine::GUI::FindNamedControl("Mirror.EyebrowAlpha", r));
    mirror->setEnabled(false);
    engine::Player::RunFrames(2);
    EXPECT_FALSE(engine::GUI::FindNamedControl("Mirror.EyebrowAlpha", r));
}

// One edit per kind of value through the window's controls; each reaches
// the makeup through the mirror, and nothing else changes.
TEST_F(MakeupEditorTest, EditsEveryKindOfValueThroughItsControls) {
    auto* mirror = role->AddComponent<CCTestChangeMakeUp>();
    engine::Player::RunFrames(2);
    // Every one of the 37 values has its control.
    int named = 0;
    for (const auto& c : engine::GUI::lastFrame())
        if (c.name.starts_with("Mirror.") && c.name != "Mirror.fold") ++named;
    // 16 numbers and 2 flags once, 7 colours by channel, the position by x
    // and y, 11 textures by their clear button.
    EXPECT_EQ(named, 16 + 2 + 7 * 4 + 2 + 11);

    Retype("Mirror.EyebrowAlpha", "0.75");
    Retype("Mirror.LipGlossColor.g", "0.5");
    Retype("Mirror.m_DecalPosition.y", "-7");
    std::string error;
    ASSERT_TRUE(engine::UIDriver::Click("gui:Mirror.IsFlashPoint", &error)) << error;
    ASSERT_TRUE(engine::UIDriver::Click("gui:Mirror.BlushTexture.none", &error)) << error;
    engine::Player::RunFrames(1);

    EXPECT_FLOAT_EQ(mirror->EyebrowAlpha, 0.75f);
    EXPECT_FLOAT_EQ(mu->EyebrowAlpha, 0.75f);
    EXPECT_FLOAT_EQ(mu->LipGlossColor.g, 0.5f);
    EXPECT_FLOAT_EQ(mu->LipGlossColor.r, 1) << "the other channels stay";
    EXPECT_EQ(mu->m_DecalPosition.y, -7);
    EXPECT_EQ(mu->m_DecalPosition.x, 12);
    EXPECT_FALSE(mu->IsFlashPoint);
    EXPECT_EQ(mu->BlushTexture, nullptr);
    EXPECT_EQ(mirror->RefreshMashData(), 0);
}

// A half-typed or wrong number stays in its field and is not applied; the
// field shows the value again once it loses the keyboard unchanged.
TEST_F(MakeupEditorTest, ATextThatIsNoNumberIsKeptAndNotApplied) {
    auto* mirror = role->AddComponent<CCTestChangeMakeUp>();
    engine::Player::RunFrames(2);
    std::string error;
    ASSERT_TRUE(engine::UIDriver::Click("gui:Mirror.PupilSize", &error)) << error;
    for (int i = 0; i < 4; ++i) engine::UIDriver::Key(static_cast<int>(engine::KeyCode::Backspace));
    engine::InputDriver::TypeText("x1");
    engine::Player::RunFrames(1);
    const float before = mu->PupilSize;
    engine::Player::RunFrames(1);
    EXPECT_EQ(mirror->PupilSize, before);
    engine::Rect r;
    ASSERT_TRUE(engine::GUI::FindNamedControl("Mirror.PupilSize", r));
    bool shown = false;
    for (const auto& c : engine::GUI::lastFrame())
        if (c.name == "Mirror.PupilSize") shown = c.text == "x1";
    EXPECT_TRUE(shown) << "the typed text stays in the field";
}

}  // namespace
}  // namespace stage
