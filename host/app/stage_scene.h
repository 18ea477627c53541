#pragma once
// Builders of the sample app's main-scene objects that belong to no single
// subsystem, and of the dispatcher's object. StartStage adds them to
// `MainScene` (core/main_scene.h) in its list.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace engine {
class Camera;
}

namespace stage {

// The stage's "Main Camera": perspective, marked main, drawing to the screen
// over a plain backdrop, placed so that a role standing at the origin and
// turned to the camera (Euler 0, 180, 0, as "ResetRoleRotation" turns it) is
// seen whole, head and feet inside a portrait frame.
struct MainCameraPose {
    static constexpr float x = 0, y = 0.88f, z = -4.4f;
    static constexpr float fieldOfView = 30;
};
engine::Camera* BuildMainCamera();

// "Directional Light": the light of the lit shaders, from above, behind the
// camera's left shoulder.
void BuildDirectionalLight();

// "InitNativeInteraction": the dispatcher component. Made once and kept
// across loads (its queues and the instance the whole stage reaches live as
// long as the run); a reload of the main scene finds it and makes no second
// one. Entries that came through AddCallMethod before it existed join its
// queue, in order.
void BuildDispatcherObject();

// "ScenesManager" with its 2D backdrop (SpriteTra: a far canvas with one
// image) and the root of the 3D backdrops (SkyboxTra).
void BuildScenesManager();

// Main thread: hands the entry to the dispatcher's queue, or keeps it until
// BuildDispatcherObject.
void QueueForDispatcher(std::string callMethodName, std::string methodName, std::string parameters,
                        std::optional<std::vector<std::uint8_t>> data);
// Drops entries kept for a dispatcher that never came (player restarts).
void ResetDispatcherBacklog();

}  // namespace stage
