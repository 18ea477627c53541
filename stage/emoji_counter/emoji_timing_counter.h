#pragma once
// EmojiTimingCounter: a sticker player's timing counter, which measures how
// long a sticker's content really runs, for players that keep it apart (a
// player with the fields `isReadyCounter`, `isCounter`, `counterTimer` and
// the two operations of its own needs none). Its player calls three hooks
// from its own steps:
//   - each frame, `Tick(deltaTime)`;
//   - while `holdsCompletion()`, a play whose time is up does not complete;
//   - at the start of every completion, `OnEmojiCompleted()`.
// `EmojiCounter` (the developer panel) arms and stops it. Main thread only.

namespace stage {

struct EmojiTimingCounter {
    bool isReadyCounter = false;  // armed: starts at the next completion
    bool isCounter = false;       // running
    float counterTimer = 0;       // seconds counted

    // Arms the counter from 0 (logged).
    void StartRecordEmojiCounter();
    // Clears the armed and the running flag (logged); the time stays.
    void StopRecordEmojiCounter();

    void OnEmojiCompleted() {
        if (!isReadyCounter) return;
        isReadyCounter = false;
        isCounter = true;
    }
    void Tick(float deltaTime) {
        if (isCounter) counterTimer += deltaTime;
    }
    bool holdsCompletion() const noexcept { return isCounter; }
};

}  // namespace stage
