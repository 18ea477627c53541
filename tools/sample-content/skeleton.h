#pragma once
// The "Bip001" skeleton of the sample roles: the body chain the animation,
// camera and dressing sides name, the mount bones of the props and the face
// bones below "Bip001 Head" that the sculpt tables move.

#include <string>
#include <vector>

#include "tools/sample-content/sample_types.h"

namespace sample_content {

// Body measurements of a kind, in metres.
struct Proportions {
    float scale = 1.f;          // overall (the male is taller)
    float shoulderHalf = 0.17f;  // half the shoulder width
    float hipHalf = 0.09f;       // half the distance between the hip joints
    glm::vec3 headRadii{0.085f, 0.108f, 0.094f};
    float eyeHalf = 0.032f;  // half the distance between the eyes
};

Proportions ProportionsOf(Kind kind);

Skeleton BuildSkeleton(Kind kind);

// Face bones below "Bip001 Head" (sculpted), in skeleton order.
std::vector<std::string> FaceBoneNames();

// Head centre in the template's space.
glm::vec3 HeadCenter(const Skeleton& skeleton, Kind kind);

}  // namespace sample_content
