#pragma once
// Physics queries over the enabled colliders of active scene objects.
// Main thread only.

#include <cstdint>
#include <limits>

#include "engine/core/math.h"
#include "engine/physics/collider.h"

namespace engine {

class Physics {
public:
    static constexpr float kInfinity = std::numeric_limits<float>::infinity();
    static constexpr std::uint32_t kAllLayers = 0xFFFFFFFFu;

    // The nearest collider the ray hits within `maxDistance` world units, on
    // a layer whose bit is set in `layerMask` (LayerMask::GetMask). Triggers
    // count too.
    static bool Raycast(const Ray& ray, RaycastHit& hit, float maxDistance = kInfinity,
                        std::uint32_t layerMask = kAllLayers);
};

}  // namespace engine
