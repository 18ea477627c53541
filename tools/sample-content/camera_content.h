#pragma once
// The camera rig's sample content: camera clips that move the rig
// ("Animations/Camera/<name>.anim") and colour lookup strips
// ("Texture/Lut/<name>.png", N*N x N, the slice layout of LutFilter).
//
// Clips animate the rig object itself (empty path): local position in
// metres and Euler angles in degrees, for a rig whose role stands at the
// origin turned to it. "Cam_FullBody_Front" frames the whole role,
// "Cam_HalfBody_Front" head and chest; "Cam_Face_Move" turns the rig only
// and at 0.3 s calls "AnimatonMoveEvent" with a close-up position, so the
// rig's own move carries the camera there.

#include <string>
#include <vector>

#include "tools/sample-content/sample_types.h"

namespace sample_content {

std::vector<Clip> BuildCameraClips();
std::string CameraClipBundlePath(const std::string& clipName);

// "lut_identity_N", "lut_warm_N" and "lut_grey_N" for N = 16 and 32.
std::vector<BundleImage> BuildLookupStrips();

// The graded colour of one strip texel: rgb in 0..1 in, 0..255 out.
void GradeColour(const std::string& grade, float r, float g, float b, std::uint8_t out[3]);

}  // namespace sample_content
