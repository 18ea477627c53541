/*
 * Runs one pooled effect through its object's active switch: Init leaves it off, Play turns it on
 * and zeroes the clock, and Update either follows an object or counts towards Die, which turns it
 * off again.
 */
#include "stage/effects/game_effect.h"

#include "engine/core/time.h"

namespace stage {

// A copy follows what the original follows; its particle system is its own,
// which Init takes again.
GameEffect::GameEffect(const GameEffect& other)
    : engine::MonoBehaviour(other), playTime(other.playTime), parent(other.parent) {}

void GameEffect::Init() {
    ps = gameObject()->GetComponent<engine::ParticleSystem>();
    gameObject()->SetActive(false);
}

void GameEffect::Play(float scale, bool isloop) {
    playTime = 0;
    gameObject()->SetActive(true);
    if (auto* system = ps.get()) {
        system->Play();
        system->setLoop(isloop);
    }
    SetScale(transform(), scale);
}

// Each level gets the same local factor, so with 0.5 a root, child and grandchild appear at 0.5,
// 0.25 and 0.125.
void GameEffect::SetScale(engine::Transform* t, float scale) {
    if (!t) return;
    for (int i = 0; i < t->childCount(); ++i) SetScale(t->GetChild(i), scale);
    t->setLocalScale({scale, scale, scale});
}

void GameEffect::Die() { gameObject()->SetActive(false); }

void GameEffect::SetParent(engine::GameObject* obj) { parent = obj; }

void GameEffect::Restart() {
    auto* system = ps.get();
    if (!system) return;
    system->Stop();
    system->setTime(0);
    system->Play();
}

void GameEffect::Update() {
    playTime += engine::Time::deltaTime();
    // Following returns before the duration test, so a followed effect runs until someone calls
    // Die.
    if (auto* followed = parent.get()) {
        transform()->setPosition(followed->transform()->position());
        return;
    }
    auto* system = ps.get();
    if (system && playTime > system->main.duration && !system->loop()) Die();
}

}  // namespace stage
