#pragma once
// The bone-range tables of the sample roles, as the built-in text resources
// "CustomeFace/partmaxmin_*": face tables (old and new shape, the new one with
// English keys), body tables and the "_Q" variants. Every channel names a bone
// of the kind's skeleton, and every range is centred on the bone's rest value,
// so the start value 0.5 of each slider leaves the face as modelled. Body
// sliders turn bones only: the body readout takes a rotation's middle value as
// 0 whatever the bone. Also the legacy face editor's face table "CustomeFace/1"
// (pose pairs on the female head's bones).

#include <vector>

#include "tools/sample-content/sample_types.h"

namespace sample_content {

std::vector<TextResource> BuildBoneTables();

}  // namespace sample_content
