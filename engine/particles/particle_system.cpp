/*
 * Simulates particles on the CPU and turns them into a mesh of camera-facing squares. Each frame
 * Update passes the delta time to Simulate, which ages and moves the living particles, then
 * advances the cycle and hands the whole particles now due to Emit. Any change to the list raises
 * a counter; the renderer's PrepareDraw compares it with the value it last built from and refills
 * its mesh only when they differ. The vertex shader then spreads each particle's four coincident
 * vertices in view space.
 */
#include "engine/particles/particle_system.h"

#include <algorithm>
#include <cmath>

#include "engine/core/game_object.h"
#include "engine/core/time.h"
#include "engine/gfx/detail/gpu_mesh.h"
#include "engine/gfx/material.h"
#include "engine/gfx/mesh.h"
#include "engine/gfx/shader.h"

namespace engine {

namespace {

constexpr float kGravity = 9.81f;

// Each particle is four vertices at its centre; the normal carries the
// corner's offset in view space, so the square always faces the camera.
constexpr const char* kBillboardVertex = R"(
uniform vec4 _MainTex_ST;
out vec2 v_UV;
out vec2 v_Corner;
out vec4 v_Color;
void main() {
    vec4 view = stage_MatrixV * (stage_ObjectToWorld * vec4(stage_Vertex.xyz, 1.0));
    view.xy += stage_Normal.xy;
    v_Corner = stage_TexCoord;
    v_UV = stage_TexCoord * _MainTex_ST.xy + _MainTex_ST.zw;
    v_Color = stage_Color;
    gl_Position = stage_MatrixP * view;
}
)";

// The disc is cut from v_Corner, not v_UV, so the material's texture tiling and offset do not move
// it. Alpha is full up to 0.2 from the centre and reaches zero at 0.5, the middle of each edge.
constexpr const char* kBillboardFragment = R"(
in vec2 v_UV;
in vec2 v_Corner;
in vec4 v_Color;
uniform sampler2D _MainTex;
uniform vec4 _TintColor;
void main() {
    float disc = 1.0 - smoothstep(0.2, 0.5, length(v_Corner - 0.5));
    vec4 c = texture(_MainTex, v_UV) * v_Color * _TintColor;
    stage_FragColor = vec4(c.rgb, c.a * disc);
}
)";

// The function-local static builds and registers the shader on the first call; later calls share
// that one.
std::shared_ptr<Shader> BillboardShader() {
    static std::shared_ptr<Shader> shader = [] {
        ShaderSource source;
        source.name = "Particles/Billboard";
        source.properties = {{"_MainTex", ShaderPropertyType::Texture, {}, TextureDefault::White},
                             {"_TintColor", ShaderPropertyType::Color, {1, 1, 1, 1}, TextureDefault::White}};
        ShaderPass pass;
        pass.vertex = kBillboardVertex;
        pass.fragment = kBillboardFragment;
        pass.blend = BlendMode::Additive;
        // Without depth writes, overlapping squares do not hide one another, so their additive
        // colours can sum in whatever order they are drawn.
        pass.zWrite = false;
        pass.cull = CullMode::Off;
        source.passes = {pass};
        source.renderQueue = 3000;
        return Shader::Register(std::move(source));
    }();
    return shader;
}

// A direction spread evenly over the sphere.
Vector3 RandomDirection(Random& random) {
    // Slices of a sphere of equal height have equal area, so an even z with an even angle favours
    // no direction; picking two even angles would crowd the poles.
    const float z = random.Range(-1.f, 1.f);
    const float angle = random.Range(0.f, 6.2831853f);
    // The max keeps rounding from handing sqrt a negative value when z is close to 1 or -1.
    const float r = std::sqrt(std::max(0.f, 1.f - z * z));
    return {r * std::cos(angle), r * std::sin(angle), z};
}

}  // namespace

// ---- ParticleSystem --------------------------------------------------------

// A copy starts with no particles and its own random source.
ParticleSystem::ParticleSystem(const ParticleSystem& other)
    : Behaviour(other),
      main(other.main),
      emission(other.emission),
      shape(other.shape),
      randomSeed(other.randomSeed),
      time_(other.time_),
      playing_(other.playing_),
      random_(other.randomSeed) {}

// Runs f on this system alone, or on those the object search returns. The second form dereferences
// gameObject(), so the system must be attached to an object.
template <class F>
void ParticleSystem::ForEach(bool withChildren, F&& f) {
    if (!withChildren) {
        f(*this);
        return;
    }
    for (ParticleSystem* ps : gameObject()->GetComponentsInChildren<ParticleSystem>(true)) f(*ps);
}

// Raising a negative duration to 0 keeps the upper bound from falling below the lower one, which
// std::clamp requires.
void ParticleSystem::setTime(float seconds) noexcept { time_ = std::clamp(seconds, 0.f, std::max(main.duration, 0.f)); }

void ParticleSystem::Play(bool withChildren) {
    ForEach(withChildren, [](ParticleSystem& ps) {
        // A system that is already playing keeps its time and random state. One that restarts
        // keeps its living particles too, since only Clear and OnDisable drop them outright.
        if (ps.playing_) return;
        ps.playing_ = true;
        ps.time_ = 0;
        ps.emitCarry_ = 0;
        ps.random_.Seed(ps.randomSeed);
    });
}

void ParticleSystem::Stop(bool withChildren) {
    ForEach(withChildren, [](ParticleSystem& ps) { ps.playing_ = false; });
}

void ParticleSystem::Clear(bool withChildren) {
    ForEach(withChildren, [](ParticleSystem& ps) {
        if (ps.particles_.empty()) return;
        ps.particles_.clear();
        ++ps.changes_;
    });
}

void ParticleSystem::Awake() {
    GameObject* go = gameObject();
    if (go && !go->isTemplate() && !go->GetComponent<ParticleSystemRenderer>()) go->AddComponent<ParticleSystemRenderer>();
}

void ParticleSystem::OnEnable() {
    // A copy of a playing system arrives with playing_ set, so it carries on from the copied time
    // instead of starting a new cycle.
    if (main.playOnAwake && !playing_) Play(false);
}

void ParticleSystem::OnDisable() {
    // Resetting this lets the next OnEnable start a fresh cycle when playOnAwake is set.
    playing_ = false;
    if (!particles_.empty()) {
        particles_.clear();
        ++changes_;
    }
}

void ParticleSystem::Update() { Simulate(Time::deltaTime()); }

void ParticleSystem::Emit(int count) {
    // The max covers a limit lowered below the number already alive. With 998 alive, a limit of
    // 1000 and 5 asked for, 2 are made; the other 3 are dropped, not owed, because Simulate has
    // already taken them off the carry.
    const int room = std::max(0, main.maxParticles - static_cast<int>(particles_.size()));
    count = std::min(count, room);
    for (int i = 0; i < count; ++i) {
        // Position and velocity share one direction, so particles fly straight out from the
        // centre, even when the radius is 0.
        const Vector3 dir = RandomDirection(random_);
        Particle p;
        p.position = dir * (shape.radius * random_.Range(0.f, 1.f));
        p.velocity = dir * main.startSpeed;
        // Kept above zero because the renderer divides age by lifetime.
        p.lifetime = std::max(main.startLifetime, 1e-3f);
        p.size = main.startSize;
        p.color = main.startColor;
        particles_.push_back(p);
    }
}

void ParticleSystem::Simulate(float seconds) {
    if (seconds < 0 || !std::isfinite(seconds)) return;
    // Noted before the erase, so that a step in which the last particle dies still counts as a
    // change.
    const bool hadParticles = !particles_.empty();
    // Age and move what lives; the dead leave in order.
    std::erase_if(particles_, [&](Particle& p) {
        p.age += seconds;
        if (p.age >= p.lifetime) return true;
        // Velocity changes before position, so a step already moves with its own gravity.
        p.velocity.y -= kGravity * main.gravityModifier * seconds;
        p.position = p.position + p.velocity * seconds;
        return false;
    });
    if (playing_) {
        // Emission covers only the part of the step inside the cycle when it ends here.
        float emitting = seconds;
        time_ += seconds;
        // With a duration of 0 or less the cycle has no end: time keeps growing and emission goes
        // on until stopped.
        if (main.duration > 0.f && time_ >= main.duration) {
            if (main.loop) {
                // The remainder keeps the overshoot: 5.15 s in a 5 s cycle becomes 0.15. It also
                // copes with a step longer than the whole cycle.
                time_ = std::fmod(time_, main.duration);
            } else {
                // From 4.9 s, a step of 0.25 s reaches 5.15 s in a 5 s cycle, so only 0.25 - 0.15
                // = 0.1 s of it emits.
                emitting = std::max(0.f, seconds - (time_ - main.duration));
                time_ = main.duration;
                playing_ = false;
            }
        }
        // The fraction is carried over so that low rates still emit. At 10 a second and 0.016 s
        // steps each adds 0.16; the seventh reaches 1.12, emits one and keeps 0.12. New particles
        // start at age 0 because ageing ran first.
        emitCarry_ += emission.rateOverTime * emitting;
        const int count = static_cast<int>(std::floor(emitCarry_));
        emitCarry_ -= static_cast<float>(count);
        Emit(count);
    }
    if (hadParticles || !particles_.empty()) ++changes_;
}

// ---- ParticleSystemRenderer ------------------------------------------------

std::shared_ptr<Material> ParticleSystemRenderer::DefaultMaterial() {
    // One instance is shared by the renderers that use it, so changing it changes them all.
    static std::shared_ptr<Material> material = [] {
        auto m = std::make_shared<Material>(BillboardShader());
        m->setName("Default-Particle");
        return m;
    }();
    return material;
}

ParticleSystemRenderer::ParticleSystemRenderer() : mesh_(std::make_shared<Mesh>("Particles")) {
    setSharedMaterial(DefaultMaterial());
}

// The copy gets a mesh of its own, as sharing one would let two systems overwrite each other's
// geometry. builtFrom_ stays null, which forces a build on its first draw with particles.
ParticleSystemRenderer::ParticleSystemRenderer(const ParticleSystemRenderer& other)
    : Renderer(other), mesh_(std::make_shared<Mesh>("Particles")) {}

ParticleSystemRenderer::~ParticleSystemRenderer() = default;

bool ParticleSystemRenderer::PrepareDraw() {
    auto* system = gameObject() ? gameObject()->GetComponent<ParticleSystem>() : nullptr;
    if (!system || system->particleCount() == 0) return false;
    // The pointer is compared as well because two different systems can have the same change
    // count.
    if (system != builtFrom_ || system->changeCount() != builtChange_) {
        builtFrom_ = system;
        builtChange_ = system->changeCount();
        const auto& particles = system->particles();
        std::vector<Vector3> centres, corners;
        std::vector<Vector2> uv;
        std::vector<Color> colours;
        std::vector<int> triangles;
        centres.reserve(particles.size() * 4);
        corners.reserve(particles.size() * 4);
        uv.reserve(particles.size() * 4);
        colours.reserve(particles.size() * 4);
        triangles.reserve(particles.size() * 6);
        static constexpr Vector2 kCorners[4] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
        for (const auto& p : particles) {
            const int first = static_cast<int>(centres.size());
            Color c = p.color;
            // A particle at age 0.25 of a 1 s lifetime is drawn with 75% of its start alpha.
            c.a *= 1.f - std::clamp(p.age / p.lifetime, 0.f, 1.f);
            for (const Vector2& k : kCorners) {
                centres.push_back(p.position);
                // For size 0.1, corner (1, 0) gives the offset (0.05, -0.05).
                corners.push_back({(k.x - 0.5f) * p.size, (k.y - 0.5f) * p.size, 0});
                uv.push_back(k);
                colours.push_back(c);
            }
            // Two triangles share the diagonal from corner 0 to corner 2; the second particle,
            // with first = 4, adds 4, 5, 6, 4, 6, 7.
            for (int i : {0, 1, 2, 0, 2, 3}) triangles.push_back(first + i);
        }
        mesh_->Clear();
        mesh_->setVertices(std::move(centres));
        mesh_->setNormals(std::move(corners));
        mesh_->setUv(std::move(uv));
        mesh_->setColors(std::move(colours));
        mesh_->setTriangles(std::move(triangles));
    }
    return detail::UploadMesh(mesh_->gpu(), *mesh_);
}

detail::GpuMesh* ParticleSystemRenderer::drawMesh() { return &mesh_->gpu(); }

int ParticleSystemRenderer::drawSubMeshCount() const { return mesh_->subMeshCount(); }

}  // namespace engine
