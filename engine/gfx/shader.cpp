/*
 * Keeps the named shaders, compiles their passes on demand and binds a material's pass for
 * drawing. Register and Find work on a process-wide registry that the built-in shaders enter on
 * first use. Shader::program compiles a pass once and caches either the program with its list of
 * active uniforms or the failure. BindMaterialPass then walks that list for a draw and fills each
 * uniform from the frame's values, the material, the global textures or a default.
 */
#include "engine/gfx/shader.h"

#include <fmt/format.h>

#include <algorithm>
#include <map>

#include "engine/core/debug.h"
#include "engine/gfx/detail/device.h"
#include "engine/gfx/detail/gl.h"
#include "engine/gfx/detail/program.h"
#include "engine/gfx/material.h"
#include "engine/gfx/texture.h"

namespace engine {

namespace {

struct Registry {
    // std::less<> lets Find look up a string_view without building a string.
    std::map<std::string, std::shared_ptr<Shader>, std::less<>> shaders;
    bool builtinsDone = false;
};

Registry& R() {
    static Registry r;
    return r;
}

void EnsureBuiltins() {
    if (R().builtinsDone) return;
    // Set before the call, because Shader::Register comes through here as well: a built-in
    // registered that way would otherwise recurse without end.
    R().builtinsDone = true;
    detail::RegisterBuiltinShaders();
}

// Put in front of each pass's vertex body, since GLSL wants #version on the first line; a body
// must not bring its own. The fixed locations let meshes bind their attributes without asking the
// program.
constexpr const char* kVertexPrelude = R"(#version 300 es
precision highp float;
layout(location = 0) in vec4 stage_Vertex;
layout(location = 1) in vec3 stage_Normal;
layout(location = 2) in vec4 stage_Tangent;
layout(location = 3) in vec2 stage_TexCoord;
layout(location = 4) in vec4 stage_Color;
uniform mat4 stage_ObjectToWorld;
uniform mat4 stage_MatrixV;
uniform mat4 stage_MatrixP;
uniform mat4 stage_MatrixVP;
uniform mat4 stage_InvMatrixVP;
uniform mat3 stage_NormalMatrix;
uniform vec3 stage_CameraPos;
uniform vec4 stage_TargetSize;
uniform vec4 stage_Time;
)";

// Uniforms that the vertex prelude also declares have the same type and highp precision here; GLSL
// ES refuses to link a uniform whose declarations differ.
constexpr const char* kFragmentPrelude = R"(#version 300 es
precision highp float;
precision mediump sampler2D;
out vec4 stage_FragColor;
uniform vec4 stage_LightDir;
uniform vec4 stage_LightColor;
uniform vec4 stage_Ambient;
uniform vec3 stage_CameraPos;
uniform vec4 stage_TargetSize;
uniform vec4 stage_Time;
)";

// Returns a shader object the caller must delete, or 0 with the compiler's message in `log`, cut
// to the buffer's size.
GLuint CompileStage(GLenum kind, const std::string& source, std::string& log) {
    GLuint s = glCreateShader(kind);
    const char* text = source.c_str();
    glShaderSource(s, 1, &text, nullptr);
    glCompileShader(s);
    GLint ok = 0;
    glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        char buf[2048];
        glGetShaderInfoLog(s, sizeof buf, nullptr, buf);
        log = buf;
        glDeleteShader(s);
        return 0;
    }
    return s;
}

}  // namespace

Shader::Shader(ShaderSource source) : Object(source.name), source_(std::move(source)) {
    // One slot per pass, in step with source_.passes: a null program with failed_ false means not
    // tried yet.
    programs_.resize(source_.passes.size());
    failed_.assign(source_.passes.size(), false);
}

Shader::~Shader() {
    // Program names can be deleted only while there is a GL context.
    if (!detail::Device::Ensure()) return;
    for (auto& p : programs_)
        if (p && p->program) glDeleteProgram(p->program);
}

namespace {
std::map<std::string, std::shared_ptr<Texture>, std::less<>>& GlobalTextures() {
    static std::map<std::string, std::shared_ptr<Texture>, std::less<>> textures;
    return textures;
}
}  // namespace

void Shader::SetGlobalTexture(std::string_view name, std::shared_ptr<Texture> texture) {
    auto& all = GlobalTextures();
    // Null erases the entry, so lookups fall through to the property's default again.
    if (!texture) {
        if (auto it = all.find(name); it != all.end()) all.erase(it);
        return;
    }
    all.insert_or_assign(std::string(name), std::move(texture));
}

std::shared_ptr<Texture> Shader::GetGlobalTexture(std::string_view name) {
    auto& all = GlobalTextures();
    auto it = all.find(name);
    // A texture destroyed while still registered counts as unset, so samplers never get a dead one
    // from here.
    if (it == all.end() || !it->second || !it->second->alive()) return nullptr;
    return it->second;
}

std::shared_ptr<Shader> Shader::Find(std::string_view name) {
    EnsureBuiltins();
    auto it = R().shaders.find(name);
    if (it == R().shaders.end()) {
        Debug::LogError(fmt::format("Shader.Find: no shader named \"{}\"", name));
        return nullptr;
    }
    return it->second;
}

std::shared_ptr<Shader> Shader::Register(ShaderSource source) {
    EnsureBuiltins();
    std::string name = source.name;
    auto shader = std::make_shared<Shader>(std::move(source));
    R().shaders[name] = shader;
    return shader;
}

const ShaderProperty* Shader::FindProperty(std::string_view name) const {
    for (auto& p : source_.properties)
        if (p.name == name) return &p;
    return nullptr;
}

// Stops at the first pass that fails, leaving later passes uncompiled. A shader without passes
// counts as unsupported.
bool Shader::isSupported() {
    if (source_.passes.empty()) return false;
    for (int i = 0; i < passCount(); ++i)
        if (!program(i)) return false;
    return true;
}

detail::PassProgram* Shader::program(int pass) {
    if (pass < 0 || pass >= passCount()) return nullptr;
    if (programs_[pass]) return programs_[pass].get();
    // A missing device is not recorded as a failure, so a later call tries again; a compile error
    // is recorded and not retried.
    if (failed_[pass] || !detail::Device::Ensure()) return nullptr;
    const ShaderPass& src = source_.passes[pass];
    std::string log;
    GLuint vs = CompileStage(GL_VERTEX_SHADER, kVertexPrelude + src.vertex, log);
    // Skipped after a vertex error, so `log` still holds that first message.
    GLuint fs = vs ? CompileStage(GL_FRAGMENT_SHADER, kFragmentPrelude + src.fragment, log) : 0;
    GLuint prog = 0;
    if (vs && fs) {
        prog = glCreateProgram();
        glAttachShader(prog, vs);
        glAttachShader(prog, fs);
        glLinkProgram(prog);
        GLint ok = 0;
        glGetProgramiv(prog, GL_LINK_STATUS, &ok);
        if (!ok) {
            char buf[2048];
            glGetProgramInfoLog(prog, sizeof buf, nullptr, buf);
            log = buf;
            glDeleteProgram(prog);
            prog = 0;
        }
    }
    // A linked program no longer needs its shader objects. While attached they are merely marked
    // for deletion and go away with the program.
    if (vs) glDeleteShader(vs);
    if (fs) glDeleteShader(fs);
    if (!prog) {
        // Remembered so that a broken shader logs once and not on each draw.
        failed_[pass] = true;
        Debug::LogError(fmt::format("Shader \"{}\" pass {} does not compile: {}", name(), pass, log));
        return nullptr;
    }
    auto program = std::make_unique<detail::PassProgram>();
    program->program = prog;
    GLint count = 0;
    glGetProgramiv(prog, GL_ACTIVE_UNIFORMS, &count);
    int unit = 0;
    // GL lists active uniforms only; one that the pass declares but does not use gets no slot and
    // costs nothing at draw time.
    for (GLint i = 0; i < count; ++i) {
        char nameBuf[256];
        GLint size = 0;
        GLenum type = 0;
        glGetActiveUniform(prog, static_cast<GLuint>(i), sizeof nameBuf, nullptr, &size, &type, nameBuf);
        detail::UniformSlot slot;
        slot.name = nameBuf;
        // GL reports an array as "name[0]". The slot keeps the plain name for material lookups,
        // while the location is still asked for with the reported name.
        if (auto bracket = slot.name.find('['); bracket != std::string::npos) slot.name.resize(bracket);
        slot.location = glGetUniformLocation(prog, nameBuf);
        slot.type = type;
        // Samplers get consecutive texture units in GL's listing order: a pass with two of them
        // uses units 0 and 1, whatever other uniforms lie between.
        if (type == GL_SAMPLER_2D) slot.unit = unit++;
        program->uniforms.push_back(std::move(slot));
    }
    ENGINE_GL_CHECK("shader link");
    programs_[pass] = std::move(program);
    return programs_[pass].get();
}

namespace detail {

// Sets blend, depth and cull state in full for each pass, so a draw does not depend on what the
// one before left behind.
void ApplyRenderState(const ShaderPass& pass) {
    switch (pass.blend) {
        case BlendMode::Off: glDisable(GL_BLEND); break;
        case BlendMode::Alpha:
            glEnable(GL_BLEND);
            // Alpha has its own factors so that coverage adds up: a source alpha of 0.5 over a
            // target alpha of 0.5 gives 0.5 + 0.5 * 0.5 = 0.75.
            glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
            break;
        case BlendMode::Additive:
            glEnable(GL_BLEND);
            // Zero and one as the alpha factors leave the target's alpha unchanged.
            glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE, GL_ZERO, GL_ONE);
            break;
        case BlendMode::Decal:
            glEnable(GL_BLEND);
            glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ZERO, GL_ONE);
            break;
    }
    glDepthMask(pass.zWrite ? GL_TRUE : GL_FALSE);
    // GL writes no depth while the depth test is disabled. A pass that ignores depth but writes it
    // must therefore keep the test on with GL_ALWAYS.
    if (pass.zTest == DepthTest::Always && !pass.zWrite) {
        glDisable(GL_DEPTH_TEST);
    } else {
        glEnable(GL_DEPTH_TEST);
        glDepthFunc(pass.zTest == DepthTest::Always ? GL_ALWAYS : GL_LEQUAL);
    }
    if (pass.cull == CullMode::Off) {
        glDisable(GL_CULL_FACE);
    } else {
        glEnable(GL_CULL_FACE);
        glCullFace(pass.cull == CullMode::Back ? GL_BACK : GL_FRONT);
    }
}

namespace {

GLuint DefaultTexture(const ShaderProperty* p) {
    // A sampler the shader did not declare as a property gets white, which is neutral when
    // multiplied.
    switch (p ? p->defaultTexture : TextureDefault::White) {
        case TextureDefault::Black: return Device::BlackTexture();
        case TextureDefault::Gray: return Device::GrayTexture();
        case TextureDefault::Bump: return Device::BumpTexture();
        default: return Device::WhiteTexture();
    }
}

bool EndsWith(std::string_view s, std::string_view suffix) {
    return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

// Uploads as many components as the uniform's GLSL type holds and drops the rest. Ints truncate,
// so 2.9 becomes 2; types not listed keep their current value.
void SetVec4(const UniformSlot& u, glm::vec4 v) {
    switch (u.type) {
        case GL_FLOAT: glUniform1f(u.location, v.x); break;
        case GL_FLOAT_VEC2: glUniform2f(u.location, v.x, v.y); break;
        case GL_FLOAT_VEC3: glUniform3f(u.location, v.x, v.y, v.z); break;
        case GL_FLOAT_VEC4: glUniform4f(u.location, v.x, v.y, v.z, v.w); break;
        case GL_INT:
        case GL_BOOL: glUniform1i(u.location, static_cast<int>(v.x)); break;
        default: break;
    }
}

}  // namespace

// On false neither program nor state has been changed, and the caller must not draw with this
// material. On true the program, its render state, uniforms and textures are in place.
bool BindMaterialPass(Material& material, int pass, const DrawUniforms& f, const glm::mat4& objectToWorld) {
    Shader* shader = material.shader().get();
    if (!shader) return false;
    PassProgram* prog = shader->program(pass);
    if (!prog) return false;
    glUseProgram(prog->program);
    ApplyRenderState(shader->pass(pass));
    for (const UniformSlot& u : prog->uniforms) {
        const std::string& n = u.name;
        // The prefix is reserved: a stage_ uniform that matches none of these names is skipped and
        // not looked up in the material.
        if (n.starts_with("stage_")) {
            if (n == "stage_ObjectToWorld") glUniformMatrix4fv(u.location, 1, GL_FALSE, &objectToWorld[0][0]);
            else if (n == "stage_MatrixV") glUniformMatrix4fv(u.location, 1, GL_FALSE, &f.view[0][0]);
            else if (n == "stage_MatrixP") glUniformMatrix4fv(u.location, 1, GL_FALSE, &f.proj[0][0]);
            else if (n == "stage_MatrixVP") glUniformMatrix4fv(u.location, 1, GL_FALSE, &f.viewProj[0][0]);
            else if (n == "stage_InvMatrixVP") glUniformMatrix4fv(u.location, 1, GL_FALSE, &f.invViewProj[0][0]);
            else if (n == "stage_NormalMatrix") {
                // The inverse transpose keeps normals perpendicular under uneven scale: scaling x
                // by 2 scales a normal's x by 0.5. The result is not unit length, so shaders
                // normalise it.
                glm::mat3 nm = glm::transpose(glm::inverse(glm::mat3(objectToWorld)));
                glUniformMatrix3fv(u.location, 1, GL_FALSE, &nm[0][0]);
            } else if (n == "stage_CameraPos") glUniform3f(u.location, f.cameraPos.x, f.cameraPos.y, f.cameraPos.z);
            else if (n == "stage_LightDir") SetVec4(u, f.lightDir);
            else if (n == "stage_LightColor") SetVec4(u, f.lightColor);
            else if (n == "stage_Ambient") SetVec4(u, f.ambient);
            else if (n == "stage_Time") SetVec4(u, f.time);
            else if (n == "stage_TargetSize") SetVec4(u, f.targetSize);
            continue;
        }
        if (u.type == GL_SAMPLER_2D) {
            // The unit is chosen before nativeTexture, which may upload and so bind and unbind on
            // the active unit. Done later, that would clear the texture just bound for the
            // previous sampler.
            glActiveTexture(GL_TEXTURE0 + u.unit);
            std::shared_ptr<Texture> tex = material.GetTexture(n);
            if (!tex) tex = Shader::GetGlobalTexture(n);
            GLuint name = tex ? tex->nativeTexture() : 0;
            // Name 0 covers both no texture and one without GL storage, such as a Texture2D in a
            // compressed format; either gets the property's default.
            glBindTexture(GL_TEXTURE_2D, name ? name : DefaultTexture(shader->FindProperty(n)));
            glUniform1i(u.location, u.unit);
            continue;
        }
        if (u.type == GL_FLOAT_MAT4) {
            Matrix4x4 m = material.GetMatrix(n);
            glUniformMatrix4fv(u.location, 1, GL_FALSE, &m.m[0][0]);
            continue;
        }
        if (EndsWith(n, "_TexelSize")) {
            // Cuts the 10 characters of "_TexelSize": "_MainTex_TexelSize" looks up "_MainTex".
            // The same material-then-global order as for samplers keeps size and texture matched.
            auto tex = material.GetTexture(std::string_view(n).substr(0, n.size() - 10));
            if (!tex) tex = Shader::GetGlobalTexture(std::string_view(n).substr(0, n.size() - 10));
            Vector4 t = tex ? tex->texelSize() : Vector4{1, 1, 1, 1};
            SetVec4(u, {t.x, t.y, t.z, t.w});
            continue;
        }
        // Identity tiling applies only while the material has no value of its own; a set value
        // falls through to GetVector.
        if (EndsWith(n, "_ST") && !material.FindValue(n)) {
            SetVec4(u, {1, 1, 0, 0});
            continue;
        }
        Vector4 v = material.GetVector(n);
        SetVec4(u, {v.x, v.y, v.z, v.w});
    }
    // Uploads elsewhere bind without choosing a unit, so unit 0 is left active for them.
    glActiveTexture(GL_TEXTURE0);
    return true;
}

}  // namespace detail

}  // namespace engine
