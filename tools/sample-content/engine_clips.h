#pragma once
// The engine clips of the sample package, played through the placeholder
// states of a role's engine animator: bundles "Animations/Unity/<name>.anim".
// Made on the female skeleton; they turn bones only, so they fit both kinds.
// Every clip lasts a whole number of frames at 30 fps and plays once.

#include <string>
#include <vector>

#include "tools/sample-content/sample_types.h"

namespace sample_content {

// "wave" (right arm raised, forearm and fingers waving), "hand_ok" (a right
// hand gesture), "hold_ball" (both arms forward round a two-hand prop), and
// the tap reactions "10femaleani_toutong" (hand to the head),
// "5femaleani_dazhaohu" (a greeting) and "16femaleani_shengqi" (hands on hips).
std::vector<Clip> BuildEngineClips(const Skeleton& skeleton);

// The bundle path of an engine clip: "Animations/Unity/<name>.anim".
std::string EngineClipBundlePath(const std::string& clipName);

}  // namespace sample_content
