#pragma once
// Mobile_ZK: host-path face capture. For now only its class-level switch:
// while capture runs (aniOn), the engine-animator plays leave the head's
// weights and the face layer alone. Main thread only.

namespace animation {

class Mobile_ZK {
public:
    Mobile_ZK() = delete;

    static inline bool aniOn = false;
};

}  // namespace animation
