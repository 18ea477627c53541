#pragma once
// ParticleSystem and TrailRenderer: effects on an object.
//
// A particle system plays for `duration` seconds of scaled time (again and
// again when `loop`), counted in `time`. While it plays it emits
// `emission.rateOverTime` particles a second from a sphere of `shape.radius`
// around its object (outward at `main.startSpeed` metres a second); each
// lives `main.startLifetime` seconds, falls by `main.gravityModifier` times
// 9.81 m/s², and fades out over its life. Particles live in the object's
// local space (they move with it). Stop ends the emission (what was emitted
// lives out its life); Clear drops what was emitted. The *withChildren forms
// act on every particle system of the object and its descendants (inactive
// ones included), self first. Play on a system that is not playing starts a
// new cycle at time 0 with the random source seeded again from `randomSeed`,
// so a run is the same every time.
//
// Drawing: a ParticleSystemRenderer on the same object draws each particle
// as a camera-facing square of `main.startSize` metres through its material
// (none: a built-in additive soft disc, "Particles/Billboard"). A system made
// at run time gets a renderer when it wakes; templates carry their own.
//
// A trail renderer only keeps the points it would draw; Clear drops them.
// Owned by their GameObject. Main thread only.

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/math.h"
#include "engine/core/mono_behaviour.h"
#include "engine/core/random.h"
#include "engine/gfx/renderer.h"

namespace engine {

class Mesh;

class ParticleSystem : public Behaviour {
    ENGINE_COMPONENT(ParticleSystem)

public:
    ParticleSystem() = default;
    ParticleSystem(const ParticleSystem& other);

    struct MainModule {
        float duration = 5.f;  // seconds
        bool loop = true;
        bool playOnAwake = true;
        float startLifetime = 1.f;   // seconds
        float startSpeed = 1.f;      // metres a second
        float startSize = 0.1f;      // metres
        Color startColor = Color::white();
        float gravityModifier = 0.f; // times 9.81 m/s², downwards
        int maxParticles = 1000;
    };
    struct EmissionModule {
        float rateOverTime = 10.f;  // particles a second
    };
    struct ShapeModule {
        float radius = 0.f;  // metres; 0 emits from the object's origin
    };
    MainModule main;
    EmissionModule emission;
    ShapeModule shape;
    std::uint32_t randomSeed = 0;

    struct Particle {
        Vector3 position;  // local to the object
        Vector3 velocity;  // metres a second, local
        float age = 0;     // seconds
        float lifetime = 1;
        float size = 0.1f;
        Color color;       // start colour; alpha fades with age when drawn
    };

    bool loop() const noexcept { return main.loop; }
    void setLoop(bool l) noexcept { main.loop = l; }

    // Seconds into the current cycle, 0..duration.
    float time() const noexcept { return time_; }
    void setTime(float seconds) noexcept;

    bool isPlaying() const noexcept { return playing_; }
    bool isEmitting() const noexcept { return playing_; }
    // Particles alive right now.
    int particleCount() const noexcept { return static_cast<int>(particles_.size()); }
    const std::vector<Particle>& particles() const noexcept { return particles_; }
    // Grows whenever the particles change (the renderer rebuilds on it).
    std::uint64_t changeCount() const noexcept { return changes_; }

    void Play(bool withChildren = true);
    void Stop(bool withChildren = true);
    void Clear(bool withChildren = true);
    // Advances this system alone by `seconds` (what a frame's Update does
    // with the frame's delta time).
    void Simulate(float seconds);

    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;
    void Update() override;

private:
    template <class F>
    void ForEach(bool withChildren, F&& f);
    void Emit(int count);

    float time_ = 0.f;
    bool playing_ = false;
    float emitCarry_ = 0.f;  // fraction of a particle owed to the next frame
    Random random_{0};
    std::vector<Particle> particles_;
    std::uint64_t changes_ = 0;
};

// Draws the particles of the ParticleSystem on its object (see above).
class ParticleSystemRenderer final : public Renderer {
    ENGINE_COMPONENT(ParticleSystemRenderer)

public:
    ParticleSystemRenderer();
    ParticleSystemRenderer(const ParticleSystemRenderer& other);
    ~ParticleSystemRenderer() override;

    // The built-in material every renderer without its own draws with.
    static std::shared_ptr<Material> DefaultMaterial();

    bool PrepareDraw() override;
    detail::GpuMesh* drawMesh() override;
    int drawSubMeshCount() const override;

private:
    std::shared_ptr<Mesh> mesh_;
    const ParticleSystem* builtFrom_ = nullptr;
    std::uint64_t builtChange_ = 0;
};

class TrailRenderer : public Component {
    ENGINE_COMPONENT(TrailRenderer)

public:
    TrailRenderer() = default;
    TrailRenderer(const TrailRenderer&) = default;

    float time = 5.f;  // seconds a point lives
    bool emitting = true;

    int positionCount() const noexcept { return static_cast<int>(points_.size()); }
    void AddPosition(Vector3 p) { points_.push_back(p); }
    void Clear() noexcept { points_.clear(); }

private:
    std::vector<Vector3> points_;
};

}  // namespace engine
