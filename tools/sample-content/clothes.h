#pragma once
// Cloth templates for every cloth slot of both kinds.
//
// Names: "<Kind>_<folder>_<letters or style>_<variant>"; the third '_' part
// lists, in capitals, the body-part letters the cloth hides ('B' upper body,
// 'P' hips, 'A' arms, 'S' hands, 'C' legs); a lower-case or numeric third part
// hides nothing. A fourth part always follows, so the instance's "(Clone)"
// never joins the letters. High-heeled shoes and suits carry "gaogenxie".
// Skinned cloths hold a copy of the body skeleton under a direct child
// "Bip001" plus their own chain bones (names containing "Bone") with spring
// chains and colliders named after body bones; never skinned to a bone whose
// name contains "Hand" (the bone-name rule would rename it), the palm uses
// "Bip001 L/R shouxin" instead. Mounted cloths (eye, mouth and mask
// ornaments, wrist and palm props) are plain meshes modelled so that the
// mount's local Euler (90, 0, 0) stands them up.

#include <cstdint>
#include <string>
#include <vector>

#include "tools/sample-content/sample_types.h"

namespace sample_content {

// The slot's folder below "Model/Female/" ("toufa" for Hair), "" for a non-slot.
std::string ClothFolder(std::int32_t slot);

std::vector<ClothTemplate> BuildClothes(Kind kind);

}  // namespace sample_content
