#pragma once
// ParticleSystem and TrailRenderer: playback state of an effect.
//
// A particle system plays for `duration` seconds of scaled time (again and
// again when `loop`), counted in `time`; Stop ends the emission, Clear drops
// what was emitted. The *withChildren forms act on every particle system of
// the object and its descendants (inactive ones included), self first.
// A trail renderer only keeps the points it would draw; Clear drops them.
// Owned by their GameObject. Main thread only.

#include <vector>

#include "engine/core/component.h"
#include "engine/core/math.h"
#include "engine/core/mono_behaviour.h"

namespace engine {

class ParticleSystem : public Behaviour {
    ENGINE_COMPONENT(ParticleSystem)

public:
    ParticleSystem() = default;
    ParticleSystem(const ParticleSystem&) = default;

    struct MainModule {
        float duration = 5.f;  // seconds
        bool loop = true;
        bool playOnAwake = true;
    };
    MainModule main;

    bool loop() const noexcept { return main.loop; }
    void setLoop(bool l) noexcept { main.loop = l; }

    // Seconds into the current cycle, 0..duration.
    float time() const noexcept { return time_; }
    void setTime(float seconds) noexcept;

    bool isPlaying() const noexcept { return playing_; }
    bool isEmitting() const noexcept { return playing_; }
    // Particles alive right now; this layer keeps the count only.
    int particleCount() const noexcept { return particleCount_; }

    void Play(bool withChildren = true);
    void Stop(bool withChildren = true);
    void Clear(bool withChildren = true);

    void Awake() override;
    void Update() override;

private:
    template <class F>
    void ForEach(bool withChildren, F&& f);

    float time_ = 0.f;
    bool playing_ = false;
    int particleCount_ = 0;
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
