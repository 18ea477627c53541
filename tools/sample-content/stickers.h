#pragma once
// The sample emoji stickers: templates "Emoji/sample/<name>.prefab", each
// with its body clip, sound, subtitle canvases and, for some, particles and a
// camera clip, as content-builder bundle entries with inline payloads.
//
//   emoji_wave   subtitle "你好！", a wave of the right arm, a short tone,
//                particles ("EnvEffect") and a camera clip "emoji_wave_cam"
//                (the field of view narrows from 30 to 24 degrees);
//                "OnEmojiScreenShot" at 0.5 s
//   emoji_nod    subtitle "好的", a nod, a lower tone; no particles, no camera
//                clip; "OnEmojiScreenShot" at 0.3 s
//   emoji_shrug  subtitle "不知道", both shoulders up; its body clip lacks
//                "OnEmojiScreenShot" (the sticker player adds one at 0)
// Body clips are made on the female skeleton, bones turned only. Their
// records (`EmojiInfoPB`) are tools/sample-content/records/emoji_*.txt.

#include <nlohmann/json.hpp>

#include "tools/sample-content/sample_types.h"

namespace sample_content {

nlohmann::json StickerBundles(const SampleSet& set);

}  // namespace sample_content
