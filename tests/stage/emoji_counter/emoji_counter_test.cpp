// The sticker timing counter through its panel: taps arm, run and stop it
// against a looping fixture sticker, the field shows the count, and the
// export writes the measured length as a sticker record named by the number
// and the local time, or nothing.

#include <gtest/gtest.h>

#include <filesystem>

#include <fmt/format.h>

#include "content/bundle_config.h"
#include "engine/core/game_object.h"
#include "engine/core/time.h"
#include "engine/core/wall_clock.h"
#include "engine/gfx/graphics.h"
#include "engine/io/storage.h"
#include "engine/ui/canvas.h"
#include "engine/ui/event_system.h"
#include "engine/ui/rect_transform.h"
#include "stage/emoji_counter/emoji_counter.h"
#include "tests/support/player_fixture.h"

namespace stage_test {
namespace {

using stage::EmojiCounter;

// A looping sticker of 2.5 s that keeps the sticker player's counter rule:
// a play whose time is up completes unless the counter runs.
class FixtureSticker final : public engine::MonoBehaviour {
    ENGINE_COMPONENT(FixtureSticker)
public:
    FixtureSticker() = default;
    FixtureSticker(const FixtureSticker& o) : engine::MonoBehaviour(o) {}
    stage::EmojiTimingCounter counter;
    float timer = 2.5f;
    int completions = 0;
    void Update() override {
        const float dt = engine::Time::deltaTime();
        if (timer >= 0) timer -= dt;
        if (timer < 0 && !counter.holdsCompletion()) {
            counter.OnEmojiCompleted();
            timer = 2.5f;  // looping: plays again from this moment
            ++completions;
        }
        counter.Tick(dt);
    }
};

class EmojiCounterPanel : public PlayerFixture {
protected:
    void Configure(engine::PlayerSettings& s) override {
        s.screenWidth = 400;
        s.screenHeight = 400;
    }
    void SetUp() override {
        PlayerFixture::SetUp();
        ASSERT_TRUE(engine::Graphics::Initialize());
        stage::BundleConfig::Reset();
        auto* canvasObject = engine::GameObject::Create("Canvas");
        engine::RectTransform::ConvertInPlace(canvasObject);
        canvas_ = canvasObject->AddComponent<engine::Canvas>();
        engine::GameObject::Create("EventSystem")->AddComponent<engine::EventSystem>();
        sticker_ = engine::GameObject::Create("sticker")->AddComponent<FixtureSticker>();
        EmojiCounter::findEmojiManager = [this] { return stage::EmojiCounterTarget::Of(&sticker_->counter); };
        counter_ = stage::BuildEmojiCounterPanel(canvasObject->transform());
        engine::Player::RunFrames(1);
    }
    void TearDown() override {
        EmojiCounter::findEmojiManager = nullptr;
        engine::WallClock::Reset();
        stage::BundleConfig::Reset();
        engine::Graphics::Reset();
        PlayerFixture::TearDown();
    }
    // A tap on the named button, through the event system.
    void Tap(const char* button) {
        auto* go = engine::GameObject::Find(button);
        ASSERT_TRUE(go);
        auto* r = static_cast<engine::RectTransform*>(go->transform());
        engine::Vector3 w[4];
        r->GetWorldCorners(w);
        const engine::Vector2 a = canvas_->WorldToPixel(w[0]), b = canvas_->WorldToPixel(w[2]);
        const engine::Vector2 centre{(a.x + b.x) / 2, (a.y + b.y) / 2};
        engine::EventSystem::InjectPointerDown(0, centre);
        engine::EventSystem::InjectPointerUp(0, centre);
        engine::Player::RunFrames(1);
    }
    std::string Field() { return counter_->inputField->text(); }
    static std::filesystem::path Folder() { return stage::BundleConfig::developOutputConfigPath() + "emojiInfo/"; }

    engine::Canvas* canvas_ = nullptr;
    FixtureSticker* sticker_ = nullptr;
    EmojiCounter* counter_ = nullptr;
};

TEST_F(EmojiCounterPanel, TapsArmCountAndStop) {
    auto& c = sticker_->counter;
    engine::Player::RunFrames(30);  // 1 s into the first play
    Tap("CounterButton");
    EXPECT_TRUE(c.isReadyCounter);
    EXPECT_FALSE(c.isCounter);
    EXPECT_EQ(c.counterTimer, 0.f);
    EXPECT_TRUE(LogContains(engine::LogType::Log, "StartRecordEmojiCounter"));

    // The next completion starts it; that play then runs past its length.
    engine::Player::RunFrames(45);
    ASSERT_TRUE(c.isCounter);
    const int completions = sticker_->completions;
    engine::Player::RunFrames(120);
    EXPECT_EQ(sticker_->completions, completions) << "no completion while the counter runs";
    EXPECT_GT(c.counterTimer, 3.9f);
    EXPECT_EQ(Field(), fmt::format("{:.2f}", c.counterTimer));

    // A second tap stops it; the field keeps the value and the play completes next frame.
    const std::string shown = Field();
    Tap("CounterButton");
    EXPECT_FALSE(c.isCounter);
    EXPECT_FALSE(c.isReadyCounter);
    EXPECT_TRUE(LogContains(engine::LogType::Log, "StopRecordEmojiCounter"));
    EXPECT_EQ(sticker_->completions, completions + 1);
    engine::Player::RunFrames(10);
    EXPECT_EQ(Field(), shown);
}

TEST_F(EmojiCounterPanel, ATapWhileArmedDisarmsWithoutCounting) {
    auto& c = sticker_->counter;
    Tap("CounterButton");
    Tap("CounterButton");
    EXPECT_FALSE(c.isReadyCounter);
    engine::Player::RunFrames(120);
    EXPECT_FALSE(c.isCounter);
    EXPECT_EQ(c.counterTimer, 0.f);
    EXPECT_GE(sticker_->completions, 1);
}

TEST_F(EmojiCounterPanel, ExportWritesTheMeasuredLength) {
    engine::WallClock::SetSource([] { return engine::WallClock::FromLocal(2026, 1, 5, 14, 3, 9); });
    struct Case {
        const char* text;
        const char* file;  // null: nothing written
    };
    const std::vector<Case> cases = {
        {"3.50", "EmojiInfo_3.5_2026-01-05_14-03-09.config"},
        {"4.00", "EmojiInfo_4_2026-01-05_14-03-09.config"},
        {" 12.25", "EmojiInfo_12.25_2026-01-05_14-03-09.config"},
        {"abc", nullptr},
        {"", nullptr},
        {"1e999", nullptr},
        {"3,5", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::filesystem::remove_all(Folder());
        counter_->inputField->setText(c.text);
        const int errors = CountLog(engine::LogType::Error);
        Tap("OutputButton");
        if (!c.file) {
            EXPECT_FALSE(std::filesystem::exists(Folder()) && !std::filesystem::is_empty(Folder()));
            EXPECT_GT(CountLog(engine::LogType::Error), errors);
            EXPECT_TRUE(LogContains(engine::LogType::Error, std::string("\"") + c.text + "\""));
            continue;
        }
        const std::string path = (Folder() / c.file).string();
        auto bytes = engine::File::ReadAllBytes(path);
        ASSERT_TRUE(bytes) << path;
        std::vector<std::uint8_t> expected = {0x12, static_cast<std::uint8_t>(std::string(c.text).size())};
        expected.insert(expected.end(), c.text, c.text + std::string(c.text).size());
        EXPECT_EQ(*bytes, expected) << "only Totaltime, the text as typed";
        EXPECT_TRUE(LogContains(engine::LogType::Log, "导出成功：" + path));
    }

    // Two exports in one second with one value share a file.
    std::filesystem::remove_all(Folder());
    counter_->inputField->setText("3.50");
    Tap("OutputButton");
    Tap("OutputButton");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(Folder()), {}), 1);
}

TEST_F(EmojiCounterPanel, ExportIsRefusedWhileCounting) {
    Tap("CounterButton");
    engine::Player::RunFrames(80);
    ASSERT_TRUE(sticker_->counter.isCounter);
    counter_->inputField->setText("2.00");
    Tap("OutputButton");
    EXPECT_TRUE(LogContains(engine::LogType::Error, "计时器正在运行"));
    EXPECT_FALSE(std::filesystem::exists(Folder()));
}

}  // namespace
}  // namespace stage_test
