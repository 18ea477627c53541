#pragma once
// The sticker player as the script module sees it: `EmojiManager.Instance`
// (the scene's sticker player, made on first read), the field
// `currentEmoji` (a transform, read and written), `SetCurrentSubtitle(trans,
// transName)`, `AddSubtitle(trans)` and `EmojiScreenShot()`, which the
// module calls on the game event "OnEmojiScreenShot".
//
// Call once at start-up, after the script host's own bindings and before the
// first wake-up.

namespace stage {

void RegisterEmojiScriptBindings();

}  // namespace stage
