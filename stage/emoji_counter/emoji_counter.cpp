/*
 * Times how long a sticker runs and writes the measured length to a record file, all from a small
 * developer panel. One button arms or stops the player's counter; while the counter runs, Update
 * copies its time into the input field. The other button exports what the field holds, so the
 * number comes from the text and not from the counter, and a length typed by hand exports the same
 * way.
 */
#include "stage/emoji_counter/emoji_counter.h"

#include <cmath>

#include <fmt/format.h>

#include "content/bundle_config.h"
#include "core/number_text.h"
#include "engine/core/debug.h"
#include "engine/core/game_object.h"
#include "engine/core/wall_clock.h"
#include "engine/io/storage.h"
#include "engine/ui/graphic.h"
#include "engine/ui/rect_transform.h"
#include "records/emoji_info.pb.h"
#include "records/record_codec.h"

namespace stage {

// Only arms: time adds up once OnEmojiCompleted has turned the armed flag into the running one.
// isCounter is left alone, so a call during a run sets the time back to 0 and the run goes on.
void EmojiTimingCounter::StartRecordEmojiCounter() {
    engine::Debug::Log("StartRecordEmojiCounter");
    isReadyCounter = true;
    counterTimer = 0;
}

void EmojiTimingCounter::StopRecordEmojiCounter() {
    engine::Debug::Log("StopRecordEmojiCounter");
    // Both flags go, so this also cancels a counter that was armed but had not started yet.
    isReadyCounter = false;
    isCounter = false;
}

bool EmojiCounter::Manager() {
    // Looked up again because the target's lambdas hold a raw player pointer, which is good only
    // while that player lives.
    emojiManager = findEmojiManager ? findEmojiManager() : EmojiCounterTarget{};
    if (!emojiManager) engine::Debug::LogError("EmojiCounter: no sticker player in this build");
    return static_cast<bool>(emojiManager);
}

void EmojiCounter::Start() {
    inputField = gameObject()->GetComponent<engine::InputField>();
    emojiManager = findEmojiManager ? findEmojiManager() : EmojiCounterTarget{};
}

void EmojiCounter::Update() {
    // Manager() is not used here, as it would log its error on each frame without a player.
    emojiManager = findEmojiManager ? findEmojiManager() : EmojiCounterTarget{};
    auto* field = inputField.get();
    // Once the counter stops, the field is no longer overwritten, so the last time shown stays
    // there for the export. Two decimals are kept: 3.456 shows as "3.46".
    if (emojiManager && emojiManager.isCounter() && field)
        field->SetTextWithoutNotify(fmt::format("{:.2f}", emojiManager.counterTimer()));
}

void EmojiCounter::SetRecordEmojiCounterButton() {
    if (!Manager()) return;
    // Armed counts as on: a second press before the sticker completes disarms the counter.
    if (emojiManager.isReadyCounter() || emojiManager.isCounter()) emojiManager.StopRecordEmojiCounter();
    else emojiManager.StartRecordEmojiCounter();
}

void EmojiCounter::OutputEmojiConfigButton() {
    // Without a player the refusal does not apply, and the export still runs on the field's text.
    if (Manager() && emojiManager.isCounter()) {
        engine::Debug::LogError("计时器正在运行");
        return;
    }
    OutputEmojiConfig();
}

std::optional<std::string> EmojiCounter::OutputEmojiConfig() {
    const std::string text = inputField.get() ? inputField->text() : std::string();
    const std::optional<double> seconds = ParseDouble(text);
    if (!seconds || !std::isfinite(*seconds)) {
        engine::Debug::LogError("EmojiCounter: \"" + text + "\" is not a number of seconds; nothing exported");
        return std::nullopt;
    }
    Tutorial::EmojiInfoPB record;
    record.set_totaltime(text);

    const std::string folder = BundleConfig::developOutputConfigPath() + "emojiInfo/";
    const std::tm t = engine::WallClock::Local(engine::WallClock::Now());
    // tm_year counts from 1900 and tm_mon from 0, so 130 and 0 print as "2030-01".
    const std::string path =
        folder + fmt::format("EmojiInfo_{}_{:04}-{:02}-{:02}_{:02}-{:02}-{:02}.config", FormatDouble(*seconds),
                             t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec);
    std::string error;
    // The write is tried only when the folder step succeeded; both report through the same error
    // string.
    if (!engine::Directory::CreateDirectory(folder, &error) ||
        !engine::File::WriteAllBytes(path, records::Encode(record), &error)) {
        engine::Debug::LogError("EmojiCounter: " + error);
        return std::nullopt;
    }
    engine::Debug::Log("导出成功：" + path);
    return path;
}

namespace {

engine::RectTransform* Node(engine::Transform* parent, const char* name, engine::Vector2 size, engine::Vector2 at) {
    auto* go = engine::GameObject::Create(name);
    auto* r = engine::RectTransform::ConvertInPlace(go);
    if (parent) r->SetParent(parent, false);
    r->setSizeDelta(size);
    r->setAnchoredPosition(at);
    return r;
}

// Anchors on opposite corners with a size of 0 stretch the text over its parent, whatever the
// parent's size.
engine::Text* Label(engine::RectTransform* on, const std::string& text) {
    auto* r = Node(on, "Text", {0, 0}, {0, 0});
    r->setAnchorMin({0, 0});
    r->setAnchorMax({1, 1});
    auto* label = r->gameObject()->AddComponent<engine::Text>();
    label->setText(text);
    return label;
}

}  // namespace

EmojiCounter* BuildEmojiCounterPanel(engine::Transform* parent) {
    auto* panel = Node(parent, "EmojiCounterPanel", {320, 180}, {0, 0});
    auto* fieldRect = Node(panel, "EmojiCounterInput", {300, 50}, {0, 55});
    fieldRect->gameObject()->AddComponent<engine::Image>();
    auto* field = fieldRect->gameObject()->AddComponent<engine::InputField>();
    field->setTextComponent(Label(fieldRect, ""));
    auto* counter = fieldRect->gameObject()->AddComponent<EmojiCounter>();
    // The buttons keep this reference instead of the raw pointer, so a press after the counter is
    // gone does nothing.
    const engine::Ref<EmojiCounter> ref(counter);
    const auto button = [&](const char* name, const char* text, engine::Vector2 at, void (EmojiCounter::*press)()) {
        auto* r = Node(panel, name, {145, 50}, at);
        r->gameObject()->AddComponent<engine::Image>();
        Label(r, text);
        r->gameObject()->AddComponent<engine::Button>()->onClick.Add([ref, press] {
            if (auto* c = ref.get()) (c->*press)();
        });
    };
    // Positions 154 apart and a width of 145 leave a gap of 9 between the two buttons.
    button("CounterButton", "计时", {-77, -20}, &EmojiCounter::SetRecordEmojiCounterButton);
    button("OutputButton", "导出", {77, -20}, &EmojiCounter::OutputEmojiConfigButton);
    return counter;
}

}  // namespace stage
