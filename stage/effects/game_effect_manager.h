#pragma once
// GameEffectManager: plays particle effects by name. An effect is loaded
// once from its bundle ("Effect/<name>.prefab"), instantiated through the
// shared instantiation queue, and every instance it ever made is kept in
// `effectPool` under the name: the first is the bundle's instance, later ones
// are copies of it. An idle instance (object switched off) is reused before a
// new copy is made, oldest first. Pools never shrink, except that entries are
// weak handles: an instance destroyed (with its scene) drops out, and a name
// whose bundle instance is gone is loaded again.
//
// Host commands answer through CallBackManager with "True"/"False" and no
// payload; an empty key answers nothing. A first "GenerateEffect" of a name
// answers in a later frame (the queue makes one template a frame); later
// ones at once. Scene singleton; main thread only.

#include <map>
#include <string>
#include <vector>

#include "core/singleton.h"
#include "engine/core/math.h"
#include "stage/effects/game_effect.h"

namespace stage {

class GameEffectManager final : public MonoSingleton<GameEffectManager> {
    ENGINE_COMPONENT(GameEffectManager)

public:
    GameEffectManager() = default;
    GameEffectManager(const GameEffectManager& other) : MonoSingleton<GameEffectManager>(other) {}

    std::map<std::string, std::vector<engine::Ref<GameEffect>>> effectPool;

    // Host commands.
    void GenerateEffectFunc(const std::string& effectName, const std::string& methodName);
    void CloseEffectFunc(const std::string& effectName, const std::string& methodName);

    // Plays an idle or new instance at `pos` (world) with `scale`, looping;
    // null when the name has no pool.
    GameEffect* AddWorldEffect(const std::string& effectName, engine::Vector3 pos, float scale);
    // With `obj` null the same as AddWorldEffect; otherwise the instance
    // follows obj (from its next frame step).
    GameEffect* AddEffect(const std::string& effectName, engine::GameObject* obj, engine::Vector3 pos, float scale);
    // The first idle instance, else a new copy; null without a pool.
    // `worldPos` is not used.
    GameEffect* GetEffect(const std::string& effectName, engine::Vector3 worldPos = {});
    // A copy of the name's first instance, initialised (off) and appended.
    GameEffect* CreateEffect(const std::string& effectName);

    // The live instances of a name, in pool order (drops the gone ones).
    std::vector<GameEffect*> Instances(const std::string& effectName);

private:
    // Drops destroyed instances; forgets the name (switching off what is
    // left) when its bundle instance is gone. True when the name has a pool.
    bool Prune(const std::string& effectName);
    void Answer(const std::string& methodName, bool ok);
};

}  // namespace stage
