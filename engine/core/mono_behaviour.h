#pragma once
// MonoBehaviour: the base of script components, a Behaviour that can run
// routines (see routine.h). Routines die with their owner and stop when its
// object is deactivated.

#include "engine/core/component.h"
#include "engine/core/routine.h"

namespace engine {

class MonoBehaviour : public Behaviour {
public:
    // Runs the first step now. Refused (logged, invalid handle) when the
    // object is not active in a scene.
    RoutineHandle StartCoroutine(Routine routine);
    void StopCoroutine(RoutineHandle handle);
    void StopAllCoroutines();

protected:
    MonoBehaviour() = default;
    MonoBehaviour(const MonoBehaviour& other) : Behaviour(other) {}
};

}  // namespace engine
