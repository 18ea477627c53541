#pragma once
// The two role templates ("FemaleRole", "MaleRole"): a small stylised person
// made of skinned parts named by one letter, with the face's blendshapes, the
// materials and textures of face, body, eyes, lashes and highlight, the body,
// face and hand clips and the animator controller with the placeholder
// states the animation side swaps clips into.
//
// Body-part letters: 'H' head (face, lash and eye materials), 'B' upper body
// and neck, 'P' hips, 'A' arms, 'S' hands, 'C' legs with feet (blendshape 0
// lifts the heels), 'R' the face highlight. Cloth names list the letters they
// hide (see clothes.h).

#include <string>
#include <vector>

#include "tools/sample-content/sample_types.h"

namespace sample_content {

// The face capture weights in blendshape order: 52 expression weights, then
// the 12 pupil channels of the expression vector (positions 52 to 63, four of
// which stay 0).
const std::vector<std::string>& HeadBlendShapeNames();
inline constexpr int kHeadBlendShapeCount = 64;
inline constexpr int kExpressionWeightCount = 52;

// The face texture's pixel centres of the left and right eye (origin lower
// left), where the makeup decal centres of the kind expect them.
glm::vec2 EyePixel(Kind kind, bool left);
inline constexpr int kFaceTextureSize = 2048;

// Face UV of a point of the head (template space) of `skeleton`.
glm::vec2 FaceUv(const Skeleton& skeleton, Kind kind, const glm::vec3& position);

RoleTemplate BuildRoleTemplate(Kind kind);

}  // namespace sample_content
