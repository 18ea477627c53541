#pragma once
// Drawing helpers shared by Graphics::Blit, cameras and the GUI renderer.
// Graphics layer internal.

#include <glm/glm.hpp>

#include "engine/gfx/detail/program.h"

namespace engine {
class Camera;
class Material;
class RenderTexture;
class Texture;
}  // namespace engine

namespace engine::detail {

// Binds `target` (null = screen) for drawing; returns its size.
void BindTarget(RenderTexture* target, int& width, int& height);
// After drawing into `target`: resolves multisampling.
void FinishTarget(RenderTexture* target);
// A full-viewport quad through one pass of `material` with `source` as _MainTex.
bool DrawFullScreen(Texture* source, Material& material, int pass, const DrawUniforms& uniforms);
// Copy of `source` into the bound target's viewport.
void CopyTexture(Texture* source, const DrawUniforms& uniforms);
// The UI layer's pass for `camera`, if one is set (Graphics::SetUIPasses).
void RunCameraUIPass(Camera& camera);

}  // namespace engine::detail
