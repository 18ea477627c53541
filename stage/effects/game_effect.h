#pragma once
// GameEffect: the component on every pooled effect instance. It plays the
// particle system on its own root object (children play with it), scales
// every transform of the effect, follows an object or, as a free one-shot,
// switches its object off once the system's duration has run. An idle
// instance is one whose object is switched off.
//
// Conventions: scale is a plain factor applied as the local scale of every
// transform of the effect at every depth, so it compounds with depth in world
// space; times are seconds of scaled time. A followed object destroyed since
// reads as unset (weak handle): the effect stays where it is and ends as a
// free one. An effect without a particle system plays empty and never ends by
// itself. Owned by its GameObject; main thread only.

#include "engine/core/game_object.h"
#include "engine/core/mono_behaviour.h"
#include "engine/core/transform.h"
#include "engine/particles/particle_system.h"

namespace stage {

class GameEffect final : public engine::MonoBehaviour {
    ENGINE_COMPONENT(GameEffect)

public:
    GameEffect() = default;
    GameEffect(const GameEffect& other);

    engine::Ref<engine::ParticleSystem> ps;
    float playTime = 0;                      // seconds since the last Play
    engine::Ref<engine::GameObject> parent;  // followed object; empty for a free effect

    // Takes the particle system of its own object and switches it off.
    void Init();
    void Play(float scale, bool isloop);
    void SetScale(engine::Transform* t, float scale);
    void Die();
    void SetParent(engine::GameObject* obj);
    void Restart();

    void Update() override;
};

}  // namespace stage
