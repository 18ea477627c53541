#pragma once
// Rigidbody: marks an object as a physical body. The stage records bodies
// (offline data) and reads their settings; nothing simulates them here.
// Owned by its GameObject. Main thread only.

#include "engine/core/component.h"
#include "engine/core/math.h"

namespace engine {

class Rigidbody : public Component {
    ENGINE_COMPONENT(Rigidbody)

public:
    Rigidbody() = default;
    Rigidbody(const Rigidbody&) = default;

    float mass = 1.f;  // kilograms
    bool useGravity = true;
    bool isKinematic = false;
    Vector3 velocity;  // metres per second, world space
};

}  // namespace engine
