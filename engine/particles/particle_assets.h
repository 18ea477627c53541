#pragma once
// Template fields of the particle components, registered with the bundle
// container:
//   ParticleSystem {"enabled": b, "duration": 5, "loop": true, "playOnAwake": true,
//                   "startLifetime": 1, "startSpeed": 1, "startSize": 0.1,
//                   "startColor": [r,g,b,a], "gravityModifier": 0,
//                   "maxParticles": 1000, "rateOverTime": 10, "shapeRadius": 0,
//                   "randomSeed": 0}
//   ParticleSystemRenderer {"enabled": b, "material": ref}   (null: the built-in one)
// Absent fields take the defaults shown. An object whose template has a
// particle system but no renderer gets one with the built-in material.
//
// Call once at start-up, on the main thread, before bundles are opened and
// before any layer that registers a reader of its own only when none exists.

namespace engine {

void RegisterParticleTemplateFields();

}  // namespace engine
