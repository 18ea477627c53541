#pragma once
// EmojiCounter: the developer panel that times a sticker and exports the
// measured length as a sticker record file. It sits on a text input field;
// the counter button calls `SetRecordEmojiCounterButton`, the export button
// `OutputEmojiConfigButton` (which refuses while the counter runs).
//
// The export writes an EmojiInfoPB with only `Totaltime` set (the field's
// text as typed) to
//   BundleConfig::developOutputConfigPath() + "emojiInfo/EmojiInfo_" + the
//   text read as a decimal number in the general form ("3.50" -> "3.5") +
//   "_" + local time (engine::WallClock) "yyyy-MM-dd_HH-mm-ss" + ".config",
// replacing a file of that name. Text that is not a finite decimal number
// writes nothing (logged, naming the text).
//
// The sticker player is reached through `findEmojiManager`, which the
// sticker layer sets; unset, the buttons log that there is no sticker player.
// Main thread only.

#include <functional>
#include <optional>
#include <string>

#include "engine/core/mono_behaviour.h"
#include "engine/ui/widgets.h"
#include "stage/emoji_counter/emoji_timing_counter.h"

namespace stage {

class EmojiCounter final : public engine::MonoBehaviour {
    ENGINE_COMPONENT(EmojiCounter)

public:
    EmojiCounter() = default;
    EmojiCounter(const EmojiCounter& other) : engine::MonoBehaviour(other) {}

    // The sticker player's counter (MonoSingleton<EmojiManager>::Instance()'s).
    static inline std::function<EmojiTimingCounter*()> findEmojiManager;

    engine::Ref<engine::InputField> inputField;
    EmojiTimingCounter* emojiManager = nullptr;  // taken again at every use

    void SetRecordEmojiCounterButton();
    void OutputEmojiConfigButton();
    // The path written, or nothing (logged).
    std::optional<std::string> OutputEmojiConfig();

    void Start() override;
    void Update() override;

private:
    EmojiTimingCounter* Manager();
};

// The built-in panel: a rect "EmojiCounterPanel" under `parent` holding the
// input field "EmojiCounterInput" (with the counter), the buttons
// "CounterButton" and "OutputButton" wired to it. Returns the counter.
EmojiCounter* BuildEmojiCounterPanel(engine::Transform* parent);

}  // namespace stage
