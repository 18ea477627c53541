#pragma once
// Compiled pass programs and the per-draw uniform binding shared by blits,
// cameras and the GUI renderer. Graphics layer internals.

#include <cstdint>
#include <string>
#include <vector>

#include <glm/glm.hpp>

#include "engine/core/math.h"

namespace engine {
class Material;
struct ShaderPass;
}  // namespace engine

namespace engine::detail {

struct UniformSlot {
    std::string name;
    int location = -1;
    unsigned type = 0;  // GL type enum
    int unit = -1;      // texture unit for samplers
};

struct PassProgram {
    unsigned program = 0;
    std::vector<UniformSlot> uniforms;
};

// Values every draw of a camera (or blit) shares.
struct DrawUniforms {
    glm::mat4 view{1.f}, proj{1.f}, viewProj{1.f}, invViewProj{1.f};
    glm::vec3 cameraPos{0.f};
    glm::vec4 lightDir{0, 1, 0, 0}, lightColor{0, 0, 0, 0}, ambient{0.4f, 0.4f, 0.4f, 1};
    glm::vec4 time{0.f};
    glm::vec4 targetSize{1, 1, 1, 1};
};

inline glm::mat4 ToGlm(const Matrix4x4& m) {
    glm::mat4 out;
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r) out[c][r] = m.m[c][r];
    return out;
}

// Uses the material's pass: program, render state and every uniform. False
// when the pass does not exist or does not compile (nothing is bound then).
bool BindMaterialPass(Material& material, int pass, const DrawUniforms& frame, const glm::mat4& objectToWorld);
void ApplyRenderState(const ShaderPass& pass);

// GLSL sources of the built-in shaders, registered on first Find.
void RegisterBuiltinShaders();
void RegisterSkinBlurShader();  // skin_blur_shader.cpp

}  // namespace engine::detail
