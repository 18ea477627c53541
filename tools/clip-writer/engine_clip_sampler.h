#pragma once
// Samples an engine clip on a role's skeleton into a compact body
// description: the clip is posed on the instance frame by frame at the given
// rate, and every bone the clip moves is read back in local space
// (positions when the clip moves them, rotations when it turns them). A
// looping clip gives length x rate frames (its end pose is its start); a
// clip that ends gets one more, so its last pose is kept. The root object's
// own curves are left out. Main thread; the instance's pose is changed.

#include "engine/anim/animation_clip.h"
#include "engine/core/game_object.h"
#include "tools/clip-writer/compact_clip_writer.h"

namespace compact_clip {

BodyDescription SampleEngineClip(const engine::AnimationClip& clip, engine::GameObject* root, int frameRate = 30);

}  // namespace compact_clip
