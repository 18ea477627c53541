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

// What the counter reads and calls of the sticker player: its three counter
// fields and its two counter operations, for any player type that has them
// by those names (the sticker player, EmojiTimingCounter). Empty: no player.
struct EmojiCounterTarget {
    std::function<bool()> isReadyCounter;
    std::function<bool()> isCounter;
    std::function<float()> counterTimer;
    std::function<void()> StartRecordEmojiCounter;
    std::function<void()> StopRecordEmojiCounter;

    explicit operator bool() const { return static_cast<bool>(isCounter); }

    // Valid while `player` lives; null gives an empty target.
    template <class Player>
    static EmojiCounterTarget Of(Player* player) {
        if (!player) return {};
        return {[player] { return player->isReadyCounter; }, [player] { return player->isCounter; },
                [player] { return player->counterTimer; }, [player] { player->StartRecordEmojiCounter(); },
                [player] { player->StopRecordEmojiCounter(); }};
    }
};

class EmojiCounter final : public engine::MonoBehaviour {
    ENGINE_COMPONENT(EmojiCounter)

public:
    EmojiCounter() = default;
    EmojiCounter(const EmojiCounter& other) : engine::MonoBehaviour(other) {}

    // The sticker player as the counter reaches it; the sticker layer sets
    // it, e.g. `[] { return EmojiCounterTarget::Of(MonoSingleton<EmojiManager>::Instance()); }`.
    static inline std::function<EmojiCounterTarget()> findEmojiManager;

    engine::Ref<engine::InputField> inputField;
    EmojiCounterTarget emojiManager;  // taken again at every use

    void SetRecordEmojiCounterButton();
    void OutputEmojiConfigButton();
    // The path written, or nothing (logged).
    std::optional<std::string> OutputEmojiConfig();

    void Start() override;
    void Update() override;

private:
    // Fresh from `findEmojiManager`; logs when there is no sticker player.
    bool Manager();
};

// The built-in panel: a rect "EmojiCounterPanel" under `parent` holding the
// input field "EmojiCounterInput" (with the counter), the buttons
// "CounterButton" and "OutputButton" wired to it. Returns the counter.
EmojiCounter* BuildEmojiCounterPanel(engine::Transform* parent);

}  // namespace stage
