#pragma once
// The sample 2D role and its parts, as bundle descriptions:
//   "Spine/Role/spine_role_4.prefab"          the role: template "spine_role_4.prefab" (a SkeletonComponent,
//                                              skin "Base_skin", 0.01 m per unit, 1.6 m tall), its skeleton
//                                              data "spine_role_4" (the event "targetEvent", the five
//                                              animations) and atlas page "spine_role_4_page"
//   "Spine/Anim/role_3/<name>.asset"          one animation reference "<name>.asset" per animation
//   "Spine/Cloth/<slot name>/<cloth>.prefab"  a cloth: template "<cloth>.prefab" whose skeleton data
//                                              "<cloth>" has the role's bones and slots and one skin
//                                              named after the cloth, on its own atlas page
// Data units are centimetres, y up; the role stands on y = 0 facing the
// viewer. Deterministic, like the rest of the set.

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "tools/sample-content/sample_types.h"

namespace sample_content {

struct SpineAsset {
    std::string name;
    std::string type;
    nlohmann::json json;  // a JSON payload, unless `isImage`
    Image image;          // a PNG payload
    bool isImage = false;
};

struct SpineBundle {
    std::string path;
    std::vector<SpineAsset> assets;
};

// The five animation names, in the order the 2D role panel lists them.
const std::vector<std::string>& SpineAnimationNames();

struct SpineCloth {
    std::string slotFolder;  // the 2D part slot's name ("HairJson")
    std::string name;        // cloth and skin name
};
const std::vector<SpineCloth>& SpineCloths();

std::vector<SpineBundle> BuildSpineBundles();

}  // namespace sample_content
