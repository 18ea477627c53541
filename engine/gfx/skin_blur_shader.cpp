// "Hidden/SkinBlur": a full-screen pass that softens the image where a mask
// is bright. The mask (_TexMask, red channel) may be smaller than the image;
// it is stretched over it. _BlurSize is the sampling step in source texels.

#include "engine/gfx/detail/program.h"
#include "engine/gfx/shader.h"

namespace engine::detail {

void RegisterSkinBlurShader() {
    const char* vertex = R"(
out vec2 v_UV;
void main() {
    v_UV = stage_Vertex.xy * 0.5 + 0.5;
    gl_Position = vec4(stage_Vertex.xy, 0.0, 1.0);
}
)";
    // A 5x5 Gaussian (binomial weights) around the pixel, mixed in by the mask.
    const char* fragment = R"(
in vec2 v_UV;
uniform sampler2D _MainTex;
uniform sampler2D _TexMask;
uniform vec4 _MainTex_TexelSize;
uniform float _BlurSize;
void main() {
    vec4 original = texture(_MainTex, v_UV);
    float w[5] = float[5](1.0, 4.0, 6.0, 4.0, 1.0);
    vec4 sum = vec4(0.0);
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 5; ++x) {
            vec2 d = vec2(float(x - 2), float(y - 2)) * _MainTex_TexelSize.xy * _BlurSize;
            sum += texture(_MainTex, v_UV + d) * (w[x] * w[y]);
        }
    vec4 blurred = sum / 256.0;
    float mask = clamp(texture(_TexMask, v_UV).r, 0.0, 1.0);
    stage_FragColor = mix(original, blurred, mask);
}
)";
    using T = ShaderPropertyType;
    Shader::Register({"Hidden/SkinBlur",
                      {{"_MainTex", T::Texture, {}, TextureDefault::White},
                       {"_TexMask", T::Texture, {}, TextureDefault::Black},
                       {"_BlurSize", T::Float, {2, 0, 0, 0}, TextureDefault::White}},
                      {{vertex, fragment, BlendMode::Off, false, DepthTest::Always, CullMode::Off}}});
}

}  // namespace engine::detail
