#pragma once
// The painted images of the sample set: face colour and normal maps laid out
// where the head's UVs put the eyes, cheeks, brows and mouth; the body colour
// map; eye, eye mask, lash and hair strand textures; and the makeup decals and
// overlays for every makeup slot. Everything is computed per pixel from the
// kind and a deterministic hash, never from a file.

#include <string>
#include <vector>

#include "tools/sample-content/sample_types.h"

namespace sample_content {

Image MakeImage(const std::string& name, int width, int height);

// Deterministic value in [0, 1) for integer coordinates and a seed.
float Hash01(int x, int y, int seed);

Image FaceDiffuse(Kind kind, const Skeleton& skeleton);
Image FaceNormal(Kind kind, const Skeleton& skeleton);
Image BodyDiffuse(Kind kind);
Image EyeDiffuse(const std::string& name, glm::vec3 iris, float pupilScale);
Image EyeMask(const std::string& name);
Image LashTexture(const std::string& name, float density);
Image HairStrands(const std::string& name, float waviness);
// A hair dye region: red channel 1 where the dye takes (tips, streaks...).
Image DyeRegion(const std::string& name, int pattern);

// The recording watermark's texture ("Texture/WaterMark/WaterMark.png"): a
// white ring around a "play" triangle on transparency, 128x128.
Image WaterMarkImage();

// Every makeup texture of the set (decals white-on-alpha where the compositor
// tints them, own colours where it does not).
std::vector<MakeupTexture> BuildMakeupTextures();

}  // namespace sample_content
