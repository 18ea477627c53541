#include "engine/particles/particle_system.h"

#include <algorithm>
#include <cmath>

#include "engine/core/game_object.h"
#include "engine/core/time.h"

namespace engine {

template <class F>
void ParticleSystem::ForEach(bool withChildren, F&& f) {
    if (!withChildren) {
        f(*this);
        return;
    }
    for (ParticleSystem* ps : gameObject()->GetComponentsInChildren<ParticleSystem>(true)) f(*ps);
}

void ParticleSystem::setTime(float seconds) noexcept { time_ = std::clamp(seconds, 0.f, std::max(main.duration, 0.f)); }

void ParticleSystem::Play(bool withChildren) {
    ForEach(withChildren, [](ParticleSystem& ps) { ps.playing_ = true; });
}

void ParticleSystem::Stop(bool withChildren) {
    ForEach(withChildren, [](ParticleSystem& ps) { ps.playing_ = false; });
}

void ParticleSystem::Clear(bool withChildren) {
    ForEach(withChildren, [](ParticleSystem& ps) { ps.particleCount_ = 0; });
}

void ParticleSystem::Awake() {
    if (main.playOnAwake) playing_ = true;
}

void ParticleSystem::Update() {
    if (!playing_) return;
    time_ += Time::deltaTime();
    if (main.duration <= 0.f || time_ < main.duration) return;
    if (main.loop) {
        time_ = std::fmod(time_, main.duration);
    } else {
        time_ = main.duration;
        playing_ = false;
    }
}

}  // namespace engine
