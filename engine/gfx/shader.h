#pragma once
// Shader: a named GLSL ES 3.0 program with numbered passes, its declared
// properties (with defaults) and its render state per pass.
//
// Ownership: shaders live in a process-wide registry and are never freed;
// Find hands out shared pointers into it. The built-in shaders are
// registered on first use; content may add its own with Register. Programs
// compile on first draw; `isSupported()` compiles now and tells whether that
// worked. Main thread only.
//
// Program conventions (what a pass's GLSL may use):
// - vertex inputs: stage_Vertex (vec4, location 0), stage_Normal (vec3, 1),
//   stage_Tangent (vec4, 2), stage_TexCoord (vec2, 3), stage_Color (vec4, 4);
// - built-in uniforms: stage_ObjectToWorld, stage_MatrixV, stage_MatrixP,
//   stage_MatrixVP, stage_InvMatrixVP (mat4), stage_NormalMatrix (mat3),
//   stage_CameraPos, stage_LightDir (towards the light), stage_LightColor,
//   stage_Ambient, stage_Time, stage_TargetSize (w, h, 1/w, 1/h) (vec4);
// - material properties by their own names; "<tex>_TexelSize" and
//   "<tex>_ST" (tiling, offset; default (1, 1, 0, 0)) follow each texture;
// - global textures (SetGlobalTexture): a sampler the material does not set
//   itself reads the global texture of that name, when one is set, before
//   the property's default. "_CameraDepthTexture" is one: while a camera with
//   depth-texture mode Depth runs its image effects it holds that camera's
//   scene depth, linear in view depth: d = z_view / far (0 at the eye, 1 at
//   the far plane and where nothing was drawn), packed into RGBA8 as
//   fract(d * (1, 255, 255^2, 255^3)) less the carry of the next channel;
//   decode with dot(c, vec4(1, 1/255, 1/255^2, 1/255^3)). Opaque queues
//   (below 2500) only; it is unset again once the camera is done.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/math.h"
#include "engine/core/object.h"

namespace engine {

enum class ShaderPropertyType { Color, Vector, Float, Int, Texture, Matrix };
// What a texture property samples while the material sets none.
enum class TextureDefault { White, Black, Gray, Bump };

struct ShaderProperty {
    std::string name;
    ShaderPropertyType type = ShaderPropertyType::Float;
    Vector4 defaultValue;  // floats and ints in x
    TextureDefault defaultTexture = TextureDefault::White;
};

enum class BlendMode {
    Off,
    Alpha,     // src*a + dst*(1-a)
    Additive,  // src*a + dst
    Decal,     // colour as Alpha, the target's alpha kept
};
enum class CullMode { Off, Back, Front };
enum class DepthTest { LessEqual, Always };

struct ShaderPass {
    std::string vertex;    // GLSL body; "#version 300 es" and precision come first
    std::string fragment;  // writes `out vec4 stage_FragColor`
    BlendMode blend = BlendMode::Off;
    bool zWrite = true;
    DepthTest zTest = DepthTest::LessEqual;
    CullMode cull = CullMode::Back;
    // The pass writes _MainTex to the target texel for texel and nothing
    // else (no blending, no other input): a blit of equal sizes may copy the
    // texels instead of drawing.
    bool copiesSource = false;
};

struct ShaderSource {
    std::string name;
    std::vector<ShaderProperty> properties;
    std::vector<ShaderPass> passes;
    int renderQueue = 2000;  // 2000 geometry, 3000 and up transparent
};

class Texture;

namespace detail {
struct PassProgram;
}

class Shader final : public Object {
public:
    explicit Shader(ShaderSource source);
    ~Shader() override;
    Shader(const Shader&) = delete;

    // Null, with an error logged, when no shader has that name.
    static std::shared_ptr<Shader> Find(std::string_view name);
    // Adds or replaces a shader by its name; materials holding the old one keep it.
    static std::shared_ptr<Shader> Register(ShaderSource source);

    int passCount() const noexcept { return static_cast<int>(source_.passes.size()); }
    int renderQueue() const noexcept { return source_.renderQueue; }
    const std::vector<ShaderProperty>& properties() const noexcept { return source_.properties; }
    const ShaderProperty* FindProperty(std::string_view name) const;
    const ShaderPass& pass(int index) const { return source_.passes.at(index); }
    // The texture samplers of that name read when their material sets none;
    // null unsets it. Never owned past the next set or unset.
    static void SetGlobalTexture(std::string_view name, std::shared_ptr<Texture> texture);
    static std::shared_ptr<Texture> GetGlobalTexture(std::string_view name);

    // Compiles every pass now; false when the device has no context or a pass fails.
    bool isSupported();

    // The compiled program of a pass, or null (errors logged once).
    detail::PassProgram* program(int pass);

private:
    ShaderSource source_;
    std::vector<std::unique_ptr<detail::PassProgram>> programs_;
    std::vector<bool> failed_;
};

}  // namespace engine
