#pragma once
// The one face-slider move: every bone channel of the group `part` goes to
// min + (max - min) * res (res clamped to 0..1), in table order. A group that
// is missing moves nothing; a non-finite value or a missing bone logs an
// error and ends the move. With a callback key the move is answered (also
// for a missing group), without one it is silent. Main thread only.

#include <string>

#include "avatar/sculpt/modify_data.h"

namespace avatar {

void MoveFaceSlider(ModifyDataGroupMap* groups, const std::string& part, float res, const std::string& methodName);

}  // namespace avatar
