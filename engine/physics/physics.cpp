/*
 * Finds the nearest hit by testing the colliders one by one and copying each closer candidate to
 * the caller.
 */
#include "engine/physics/physics.h"

#include "engine/core/game_object.h"

namespace engine {

bool Physics::Raycast(const Ray& ray, RaycastHit& hit, float maxDistance, std::uint32_t layerMask) {
    bool found = false;
    for (Collider* c : GameObject::FindObjectsOfType<Collider>()) {
        if (!c->enabled()) continue;
        const int layer = c->gameObject()->layer();
        // The range check comes first because shifting by a negative count or by 32 is undefined.
        if (layer < 0 || layer > 31 || !(layerMask & (1u << layer))) continue;
        RaycastHit candidate;
        if (c->Raycast(ray, candidate, maxDistance) && (!found || candidate.distance < hit.distance)) {
            hit = candidate;
            found = true;
        }
    }
    return found;
}

}  // namespace engine
