// The built-in shaders: what the stage's content draws with. Property lists
// carry every name the role-material setters write, so HasProperty holds for
// them even where the GLSL uses only a few.

#include "engine/gfx/detail/program.h"
#include "engine/gfx/shader.h"

namespace engine::detail {

namespace {

using T = ShaderPropertyType;

// Defaults to opaque white, the neutral value for a tint that is multiplied in.
ShaderProperty Col(const char* n, Vector4 v = {1, 1, 1, 1}) { return {n, T::Color, v, TextureDefault::White}; }
ShaderProperty Vec(const char* n, Vector4 v = {}) { return {n, T::Vector, v, TextureDefault::White}; }
// A float is stored in the first component: a default of 1 becomes {1, 0, 0, 0}.
ShaderProperty Num(const char* n, float v = 0) { return {n, T::Float, {v, 0, 0, 0}, TextureDefault::White}; }
// Textures carry their default in the last field instead of the vector. White suits a texture that
// is multiplied in; Black suits a mask, where 0 means no effect.
ShaderProperty Tex(const char* n, TextureDefault d = TextureDefault::White) { return {n, T::Texture, {}, d}; }

// ---- shared GLSL -----------------------------------------------------------

constexpr const char* kMeshVertex = R"(
uniform vec4 _MainTex_ST;
out vec3 v_WorldPos;
out vec3 v_Normal;
out vec4 v_Tangent;
out vec2 v_UV;
out vec4 v_Color;
void main() {
    vec4 wp = stage_ObjectToWorld * vec4(stage_Vertex.xyz, 1.0);
    v_WorldPos = wp.xyz;
    v_Normal = stage_NormalMatrix * stage_Normal;
    v_Tangent = vec4(mat3(stage_ObjectToWorld) * stage_Tangent.xyz, stage_Tangent.w);
    v_UV = stage_TexCoord * _MainTex_ST.xy + _MainTex_ST.zw;
    v_Color = stage_Color;
    gl_Position = stage_MatrixVP * wp;
}
)";

// Lambert with an optional tangent-space normal map; `albedo` comes first.
constexpr const char* kLitFunctions = R"(
in vec3 v_WorldPos;
in vec3 v_Normal;
in vec4 v_Tangent;
in vec2 v_UV;
in vec4 v_Color;
vec3 SurfaceNormal(sampler2D bump, float scale) {
    vec3 n = normalize(v_Normal);
    if (dot(v_Tangent.xyz, v_Tangent.xyz) > 1e-8) {
        vec3 t = normalize(v_Tangent.xyz - n * dot(n, v_Tangent.xyz));
        vec3 b = cross(n, t) * (v_Tangent.w < 0.0 ? -1.0 : 1.0);
        vec3 tn = texture(bump, v_UV).xyz * 2.0 - 1.0;
        tn.xy *= scale;
        n = normalize(mat3(t, b, n) * tn);
    }
    return n;
}
vec3 Lit(vec3 albedo, vec3 n) {
    float ndl = max(dot(n, normalize(stage_LightDir.xyz)), 0.0);
    return albedo * (stage_Ambient.rgb + stage_LightColor.rgb * ndl);
}
)";

// Takes vertices as clip coordinates and ignores the matrices. It expects a quad with corners at
// -1 and 1, so that UVs run from -1 * 0.5 + 0.5 = 0 to 1 * 0.5 + 0.5 = 1.
constexpr const char* kBlitVertex = R"(
out vec2 v_UV;
void main() {
    v_UV = stage_Vertex.xy * 0.5 + 0.5;
    gl_Position = vec4(stage_Vertex.xy, 0.0, 1.0);
}
)";

constexpr const char* kSpriteVertex = R"(
uniform vec4 _MainTex_ST;
out vec2 v_UV;
out vec4 v_Color;
void main() {
    v_UV = stage_TexCoord * _MainTex_ST.xy + _MainTex_ST.zw;
    v_Color = stage_Color;
    gl_Position = stage_MatrixVP * (stage_ObjectToWorld * vec4(stage_Vertex.xyz, 1.0));
}
)";

ShaderPass Opaque(const char* vs, std::string fs) { return {vs, std::move(fs), BlendMode::Off, true, DepthTest::LessEqual, CullMode::Back}; }
// Blended passes are tested against the depth already there but leave it unchanged, so one
// transparent surface does not hide another drawn after it. The result therefore depends on
// drawing order.
ShaderPass Blended(const char* vs, std::string fs, BlendMode blend = BlendMode::Alpha, CullMode cull = CullMode::Back) {
    return {vs, std::move(fs), blend, false, DepthTest::LessEqual, cull};
}
// Ignores depth and winding, so the quad covers its area whatever was drawn before. The vs
// parameter lets a pass place the quad itself, as the makeup decals do.
ShaderPass FullScreen(std::string fs, BlendMode blend = BlendMode::Off, const char* vs = kBlitVertex) {
    return {vs, std::move(fs), blend, false, DepthTest::Always, CullMode::Off};
}

// The shared functions go first because GLSL needs a function declared before it is called. They
// already declare v_WorldPos, v_Normal, v_Tangent, v_UV and v_Color, so a body passed here must
// not declare those again.
std::string LitFragment(const char* body) {
    return std::string(kLitFunctions) + body;
}

// ---- the shaders -----------------------------------------------------------

void Unlit() {
    // The vertex stage still computes UVs from _MainTex_ST, which this shader has no property for;
    // the colour does not depend on them.
    Shader::Register({"Unlit/Color", {Col("_Color")}, {Opaque(kMeshVertex, R"(
in vec2 v_UV;
uniform vec4 _Color;
void main() { stage_FragColor = _Color; }
)")}});
    // Shared by the opaque and the transparent shader. The text writes the same alpha for both,
    // and only the pass's blend mode decides whether it affects the picture.
    const char* textured = R"(
in vec2 v_UV;
uniform sampler2D _MainTex;
uniform vec4 _Color;
void main() { stage_FragColor = texture(_MainTex, v_UV) * _Color; }
)";
    Shader::Register({"Unlit/Texture", {Tex("_MainTex"), Col("_Color")}, {Opaque(kMeshVertex, textured)}});
    Shader::Register({"Unlit/Transparent", {Tex("_MainTex"), Col("_Color")},
                      {Blended(kMeshVertex, textured)}, 3000});
}

void Lit() {
    // Used unchanged by Stage/Lit, Stage/Face and Stage/Body, so an edit shows in all three.
    // Lighting scales the colour and leaves alpha alone: with ambient 0.2, light 1 and a surface
    // turned 60 degrees from the light, the albedo is multiplied by 0.2 + 0.5 = 0.7.
    const char* lit = R"(
uniform sampler2D _MainTex;
uniform sampler2D _BumpMap;
uniform vec4 _Color;
uniform float _BumpScale;
void main() {
    vec4 albedo = texture(_MainTex, v_UV) * _Color;
    stage_FragColor = vec4(Lit(albedo.rgb, SurfaceNormal(_BumpMap, _BumpScale)), albedo.a);
}
)";
    // A normal map texel of (0.5, 0.5, 1) decodes to (0, 0, 1) and keeps the mesh normal.
    // _BumpScale multiplies the sideways part, so 1 takes the map as it is and 0 flattens it. On a
    // mesh with zero tangents the map is ignored and the vertex normal is used; a negative tangent
    // w flips the bitangent, as mirrored UVs need.
    std::vector<ShaderProperty> base = {Tex("_MainTex"), Tex("_BumpMap", TextureDefault::Bump), Col("_Color"),
                                        Num("_BumpScale", 1)};
    Shader::Register({"Stage/Lit", base, {Opaque(kMeshVertex, LitFragment(lit))}});

    // Head skin: every property the makeup compositor writes.
    std::vector<ShaderProperty> face = base;
    // These names are lookup keys, spellings such as _EyeBronws and _Eyebronw_Color included:
    // changing one here alone would part it from the code that writes it.
    for (auto p : {Num("_DecalParam"), Vec("_SSSDiffParam", {1, 1, 1, 1}), Vec("_FacialParams"),
                   Tex("_LipGloss", TextureDefault::Black), Col("_LipGloss_Color"), Vec("_LipGloss_Param"),
                   Vec("_LipShine"), Num("_LipShineActivity"), Tex("_EyeBronws", TextureDefault::Black),
                   Col("_Eyebronw_Color"), Vec("_Eyebronw_Param")})
        face.push_back(p);
    // Draws just as Stage/Lit does, because the fragment text is the same and has no uniform for
    // the added properties. Setting them changes nothing on screen.
    Shader::Register({"Stage/Face", face, {Opaque(kMeshVertex, LitFragment(lit))}});

    std::vector<ShaderProperty> body = base;
    body.push_back(Vec("_SSSDiffParam", {1, 1, 1, 1}));
    Shader::Register({"Stage/Body", body, {Opaque(kMeshVertex, LitFragment(lit))}});

    // The red channel of _Masks says how far _EyeColor tints the texture: albedo 0.8, eye colour
    // 0.5 and mask 0.5 give mix(0.8, 0.4, 0.5) = 0.6. The black default mask leaves the texture
    // untinted. _CombinedProps0 is declared but not read, and the mesh normal is used without a
    // normal map.
    Shader::Register({"Stage/Eye",
                      {Tex("_MainTex"), Col("_EyeColor"), Tex("_Masks", TextureDefault::Black), Vec("_CombinedProps0"),
                       Col("_Color")},
                      {Opaque(kMeshVertex, LitFragment(R"(
uniform sampler2D _MainTex;
uniform sampler2D _Masks;
uniform vec4 _EyeColor;
uniform vec4 _Color;
void main() {
    vec4 albedo = texture(_MainTex, v_UV) * _Color;
    float iris = texture(_Masks, v_UV).r;
    albedo.rgb = mix(albedo.rgb, albedo.rgb * _EyeColor.rgb, iris);
    stage_FragColor = vec4(Lit(albedo.rgb, normalize(v_Normal)), albedo.a);
}
)"))}});

    // Culling is off so that the thin lash cards show from both sides. The normal is not flipped
    // for the back, so both sides are lit alike.
    Shader::Register({"Stage/Eyelash", {Tex("_MainTex"), Col("_Color")},
                      {Blended(kMeshVertex, LitFragment(R"(
uniform sampler2D _MainTex;
uniform vec4 _Color;
void main() {
    vec4 albedo = texture(_MainTex, v_UV) * _Color;
    stage_FragColor = vec4(Lit(albedo.rgb, normalize(v_Normal)), albedo.a);
}
)"), BlendMode::Alpha, CullMode::Off)},
                      3000});

    // Dye multiplies the hair colour first, then the fade replaces it, so the fade colour itself
    // is never dyed. The dye weight is mask times _Dye, capped at 1: mask 0.6 with _Dye 2 counts
    // as 1. The fade grows over a quarter of the v range: with _Pos1 at 1 it is 0 at v = 1, 0.4 at
    // v = 0.9 and full from v = 0.75 down, each times the alpha of _FadeColor. An alpha of 0
    // switches the fade off.
    Shader::Register({"Stage/Hair",
                      {Tex("_MainTex"), Tex("_BumpMap", TextureDefault::Bump), Col("_MainColor"), Vec("_PermParam"),
                       Num("_Dye"), Col("_DyeColor"), Tex("_DyeControl", TextureDefault::Black), Num("_Pos1", 1),
                       Col("_FadeColor"), Num("_BumpScale", 1)},
                      {Opaque(kMeshVertex, LitFragment(R"(
uniform sampler2D _MainTex;
uniform sampler2D _BumpMap;
uniform sampler2D _DyeControl;
uniform vec4 _MainColor;
uniform vec4 _DyeColor;
uniform vec4 _FadeColor;
uniform float _Dye;
uniform float _Pos1;
uniform float _BumpScale;
void main() {
    vec4 albedo = texture(_MainTex, v_UV) * _MainColor;
    float dye = clamp(texture(_DyeControl, v_UV).r * _Dye, 0.0, 1.0);
    albedo.rgb = mix(albedo.rgb, albedo.rgb * _DyeColor.rgb, dye);
    // Fade towards the tips: below _Pos1 along v the fade colour takes over.
    float fade = clamp((_Pos1 - v_UV.y) * 4.0, 0.0, 1.0) * _FadeColor.a;
    albedo.rgb = mix(albedo.rgb, _FadeColor.rgb, fade);
    stage_FragColor = vec4(Lit(albedo.rgb, SurfaceNormal(_BumpMap, _BumpScale)), albedo.a);
}
)"))}});

    // _Center is a world position, as it is compared with v_WorldPos. The glow falls off linearly:
    // with a radius of 0.1, a point 0.025 away gets 0.75 and one at 0.1 or beyond gets 0. The
    // lower limit on the radius avoids dividing by zero when _FlowParams.x is unset, which leaves
    // practically nothing visible.
    Shader::Register({"Stage/HighLight", {Tex("_MainTex"), Col("_Color"), Vec("_Center"), Vec("_FlowParams")},
                      {Blended(kMeshVertex, R"(
in vec3 v_WorldPos;
in vec2 v_UV;
uniform sampler2D _MainTex;
uniform vec4 _Color;
uniform vec4 _Center;
uniform vec4 _FlowParams;
void main() {
    // A soft glow around the followed point; _FlowParams.x is its radius in metres.
    float radius = max(_FlowParams.x, 1e-4);
    float glow = 1.0 - clamp(distance(v_WorldPos, _Center.xyz) / radius, 0.0, 1.0);
    stage_FragColor = texture(_MainTex, v_UV) * _Color * vec4(1.0, 1.0, 1.0, glow);
}
)", BlendMode::Additive)},
                      3000});
}

void SpritesAndParticles() {
    const char* sprite = R"(
in vec2 v_UV;
in vec4 v_Color;
uniform sampler2D _MainTex;
uniform vec4 _Color;
void main() { stage_FragColor = texture(_MainTex, v_UV) * _Color * v_Color; }
)";
    // With the depth test at Always, drawing order alone decides what covers what. Culling is off
    // so that a quad mirrored by a negative scale still shows.
    ShaderPass ui = {kSpriteVertex, sprite, BlendMode::Alpha, false, DepthTest::Always, CullMode::Off};
    // Both names share one pass, so a change to ui reaches interface and sprite drawing alike.
    Shader::Register({"UI/Default", {Tex("_MainTex"), Col("_Color")}, {ui}, 3000});
    Shader::Register({"Sprites/Default", {Tex("_MainTex"), Col("_Color")}, {ui}, 3000});

    // The factor 2 belongs with the default tint of 0.5: 2 * 0.5 = 1, so an untouched material
    // shows texture times vertex colour. A tint of 0.75 brightens to 1.5 times, which a plain
    // multiply by a colour up to 1 could not do.
    const char* particle = R"(
in vec2 v_UV;
in vec4 v_Color;
uniform sampler2D _MainTex;
uniform vec4 _TintColor;
void main() { stage_FragColor = 2.0 * v_Color * _TintColor * texture(_MainTex, v_UV); }
)";
    std::vector<ShaderProperty> props = {Tex("_MainTex"), Col("_TintColor", {0.5f, 0.5f, 0.5f, 0.5f})};
    // The two particle shaders differ only in blend mode; both skip culling, so a particle shows
    // whichever way its quad faces.
    Shader::Register({"Particles/Alpha Blended", props,
                      {Blended(kSpriteVertex, particle, BlendMode::Alpha, CullMode::Off)}, 3000});
    Shader::Register({"Particles/Additive", props,
                      {Blended(kSpriteVertex, particle, BlendMode::Additive, CullMode::Off)}, 3000});
}

// Rebuilds the view direction for each pixel: a point on the far plane is taken back to world
// space, divided by w, and the camera position subtracted. The direction's height then picks the
// colour: at dir.y 0.5 an exponent of 1 gives an even mix of middle and top, and 2 gives a quarter
// of the top. The exponent is kept above 0 because GLSL leaves pow(0, 0) undefined. The pass
// ignores depth and does not blend, so it covers whatever was drawn before it.
void Sky() {
    Shader::Register({"Skybox/Gradient",
                      {Col("_TopColor", {0.35f, 0.55f, 0.9f, 1}), Col("_MiddleColor", {0.8f, 0.85f, 0.9f, 1}),
                       Col("_BottomColor", {0.3f, 0.3f, 0.3f, 1}), Num("_Exponent", 1)},
                      {FullScreen(R"(
in vec2 v_UV;
uniform mat4 stage_InvMatrixVP;
uniform vec4 _TopColor;
uniform vec4 _MiddleColor;
uniform vec4 _BottomColor;
uniform float _Exponent;
void main() {
    vec4 far = stage_InvMatrixVP * vec4(v_UV * 2.0 - 1.0, 1.0, 1.0);
    vec3 dir = normalize(far.xyz / far.w - stage_CameraPos);
    float up = pow(clamp(dir.y, 0.0, 1.0), max(_Exponent, 1e-3));
    float down = pow(clamp(-dir.y, 0.0, 1.0), max(_Exponent, 1e-3));
    vec4 c = dir.y >= 0.0 ? mix(_MiddleColor, _TopColor, up) : mix(_MiddleColor, _BottomColor, down);
    stage_FragColor = vec4(c.rgb, 1.0);
}
)")},
                      1000});
}

void Blits() {
    const char* copy = R"(
in vec2 v_UV;
uniform sampler2D _MainTex;
void main() { stage_FragColor = texture(_MainTex, v_UV); }
)";
    ShaderPass copyPass = FullScreen(copy);
    // Set before the two registrations below, which both copy copyPass; pass 0 of
    // Hidden/MakeupBlit therefore carries the flag too.
    copyPass.copiesSource = true;
    Shader::Register({"Hidden/BlitCopy", {Tex("_MainTex")}, {copyPass}});

    // Makeup decals: pass 0 copies the base; passes 1 and 2 draw _MainTex as
    // one quad centred at _Center_Scale.xy (NDC) with size _Center_Scale.zw
    // (fractions of the target), turned by _ArcAlpha radians counter-clockwise
    // in pixel space, mirrored left-right when _isFlip < 0.
    const char* decalVertex = R"(
uniform vec4 _Center_Scale;
uniform float _isFlip;
uniform float _ArcAlpha;
out vec2 v_UV;
void main() {
    vec2 corner = stage_Vertex.xy;
    vec2 halfPixels = corner * 0.5 * _Center_Scale.zw * stage_TargetSize.xy;
    float c = cos(_ArcAlpha), s = sin(_ArcAlpha);
    vec2 turned = vec2(c * halfPixels.x - s * halfPixels.y, s * halfPixels.x + c * halfPixels.y);
    vec2 ndc = _Center_Scale.xy + turned * 2.0 * stage_TargetSize.zw;
    v_UV = corner * 0.5 + 0.5;
    if (_isFlip < 0.0) v_UV.x = 1.0 - v_UV.x;
    gl_Position = vec4(ndc, 0.0, 1.0);
}
)";
    // The _Center_Scale default centres the quad and fills the target: on a 1024 pixel width,
    // corner 1 gives 1 * 0.5 * 1 * 1024 = 512 pixels, and 512 * 2 / 1024 = 1 in NDC. Turning in
    // pixels and converting afterwards keeps a decal's shape on a target that is not square.
    std::vector<ShaderProperty> decal = {Tex("_MainTex"), Col("_MixColor"), Vec("_Center_Scale", {0, 0, 1, 1}),
                                         Num("_isFlip", 1), Num("_ArcAlpha")};
    // Callers choose a pass by its place in this list, so the order must stay. Pass 1 takes only
    // the alpha of _MixColor and keeps the texture's own colours; pass 2 tints all four channels.
    // With texel (0.2, 0.4, 0.6, 1) and mix (1, 0, 0, 0.5), pass 1 gives (0.2, 0.4, 0.6, 0.5) and
    // pass 2 gives (0.2, 0, 0, 0.5).
    Shader::Register({"Hidden/MakeupBlit",
                      decal,
                      {copyPass, FullScreen(R"(
in vec2 v_UV;
uniform sampler2D _MainTex;
uniform vec4 _MixColor;
void main() {
    vec4 c = texture(_MainTex, v_UV);
    stage_FragColor = vec4(c.rgb, c.a * _MixColor.a);
}
)", BlendMode::Decal, decalVertex),
                       FullScreen(R"(
in vec2 v_UV;
uniform sampler2D _MainTex;
uniform vec4 _MixColor;
void main() { stage_FragColor = texture(_MainTex, v_UV) * _MixColor; }
)", BlendMode::Decal, decalVertex)}});

    // Separable Gaussian blur: pass 0 horizontal, pass 1 vertical; _BlurSize in texels.
    auto blur = [](const char* axis) {
        // The axis is spliced in as GLSL text, so both passes share one kernel. The weights add up
        // to 0.4026 + 2 * 0.2442 + 2 * 0.0545 = 1, which keeps the brightness; a changed weight
        // needs the others adjusted. With _BlurSize 2 the samples lie 0, 2 and 4 texels to either
        // side.
        return std::string(R"(
in vec2 v_UV;
uniform sampler2D _MainTex;
uniform vec4 _MainTex_TexelSize;
uniform float _BlurSize;
void main() {
    vec2 d = )") + axis + R"( * _MainTex_TexelSize.xy * _BlurSize;
    vec4 sum = texture(_MainTex, v_UV) * 0.4026;
    sum += (texture(_MainTex, v_UV + d) + texture(_MainTex, v_UV - d)) * 0.2442;
    sum += (texture(_MainTex, v_UV + 2.0 * d) + texture(_MainTex, v_UV - 2.0 * d)) * 0.0545;
    stage_FragColor = sum;
}
)";
    };
    // A full blur runs both passes, the second on the first's result: 5 + 5 samples per pixel do
    // the work of a 5 by 5 kernel with 25.
    Shader::Register({"Hidden/GaussianBlur", {Tex("_MainTex"), Num("_BlurSize", 1)},
                      {FullScreen(blur("vec2(1.0, 0.0)")), FullScreen(blur("vec2(0.0, 1.0)"))}});

    // The scene depth a camera with depth-texture mode Depth lays down for
    // its image effects: view depth / _Far, packed into RGBA8 (see shader.h).
    Shader::Register({"Hidden/CameraDepth", {Num("_Far", 1000)},
                      {{R"(
out float v_ViewDepth;
void main() {
    vec4 wp = stage_ObjectToWorld * vec4(stage_Vertex.xyz, 1.0);
    v_ViewDepth = abs((stage_MatrixV * wp).z);
    gl_Position = stage_MatrixVP * wp;
}
)",
                        R"(
in float v_ViewDepth;
uniform float _Far;
void main() {
    float d = clamp(v_ViewDepth / _Far, 0.0, 1.0);
    vec4 enc = fract(d * vec4(1.0, 255.0, 65025.0, 16581375.0));
    enc -= enc.yzww * vec4(1.0 / 255.0, 1.0 / 255.0, 1.0 / 255.0, 0.0);
    stage_FragColor = d >= 1.0 ? vec4(1.0) : enc;
}
)",
                        BlendMode::Off, true, DepthTest::LessEqual, CullMode::Off}}});

    // Colour lookup strip N*N wide, N high (layout in lut_filter.h); _Blend
    // mixes it in, unclamped.
    Shader::Register({"Hidden/LutFilter", {Tex("_MainTex"), Tex("_LutTex"), Num("_Blend", 1)},
                      {FullScreen(R"(
in vec2 v_UV;
uniform sampler2D _MainTex;
uniform sampler2D _LutTex;
uniform vec4 _LutTex_TexelSize;
uniform float _Blend;
vec3 Lookup(vec3 c) {
    float n = _LutTex_TexelSize.w;
    float b = clamp(c.b, 0.0, 1.0) * (n - 1.0);
    float s0 = floor(b), s1 = min(s0 + 1.0, n - 1.0);
    float x = clamp(c.r, 0.0, 1.0) * (n - 1.0) + 0.5;
    float y = (clamp(c.g, 0.0, 1.0) * (n - 1.0) + 0.5) / n;
    // Level 0 always: neighbouring pixels jump between slices, which would
    // pick a blurred mip level.
    vec3 a = textureLod(_LutTex, vec2((s0 * n + x) / (n * n), y), 0.0).rgb;
    vec3 d = textureLod(_LutTex, vec2((s1 * n + x) / (n * n), y), 0.0).rgb;
    return mix(a, d, b - s0);
}
void main() {
    vec4 c = texture(_MainTex, v_UV);
    stage_FragColor = vec4(mix(c.rgb, Lookup(c.rgb), _Blend), c.a);
}
)")}});

    // Immediate-mode GUI: quads in screen pixels, origin upper left.
    // _TextMode 1 samples a one-channel glyph atlas as coverage.
    Shader::Register({"Hidden/GUI", {Tex("_MainTex"), Num("_TextMode")},
                      {{R"(
out vec2 v_UV;
out vec4 v_Color;
void main() {
    v_UV = stage_TexCoord;
    v_Color = stage_Color;
    vec2 p = stage_Vertex.xy * stage_TargetSize.zw * 2.0 - 1.0;
    gl_Position = vec4(p.x, -p.y, 0.0, 1.0);
}
)",
                        R"(
in vec2 v_UV;
in vec4 v_Color;
uniform sampler2D _MainTex;
uniform float _TextMode;
void main() {
    vec4 t = texture(_MainTex, v_UV);
    stage_FragColor = _TextMode > 0.5 ? vec4(v_Color.rgb, v_Color.a * t.r) : v_Color * t;
}
)",
                        BlendMode::Alpha, false, DepthTest::Always, CullMode::Off}},
                      4000});
}

}  // namespace

// Nothing above registers itself, so these shaders exist under their names only once this has run;
// a new group needs its call here.
void RegisterBuiltinShaders() {
    Unlit();
    Lit();
    SpritesAndParticles();
    Sky();
    Blits();
    RegisterSkinBlurShader();
}

}  // namespace engine::detail
