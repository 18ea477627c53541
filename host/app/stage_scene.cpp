/*
 * Creates scene objects in code and carries dispatcher calls over the time before their component
 * exists. QueueForDispatcher parks early calls in a backlog, and BuildDispatcherObject, once it
 * has the component, drains them into its queue from the front. ResetDispatcherBacklog empties the
 * backlog without delivering anything. The backlog has no lock, so these functions must share one
 * thread.
 */
#include "host/app/stage_scene.h"

#include <deque>
#include <utility>

#include "content/init_native_interaction.h"
#include "engine/core/game_object.h"
#include "engine/core/transform.h"
#include "engine/gfx/camera.h"
#include "engine/ui/canvas.h"
#include "engine/ui/graphic.h"
#include "engine/ui/rect_transform.h"
#include "stage/scenes/scenes_manager.h"

namespace stage {

namespace {

// Entries that came before the dispatcher's object: main thread only.
std::deque<callUnityData>& Backlog() {
    // Constructed on first use, so a call made while other files' statics are still initialising
    // finds a live deque.
    static std::deque<callUnityData> backlog;
    return backlog;
}

}  // namespace

engine::Camera* BuildMainCamera() {
    engine::GameObject* go = engine::GameObject::Create("Main Camera");
    go->transform()->setPosition({MainCameraPose::x, MainCameraPose::y, MainCameraPose::z});
    auto* camera = go->AddComponent<engine::Camera>();
    camera->setMainCamera(true);
    camera->setOrthographic(false);
    camera->setFieldOfView(MainCameraPose::fieldOfView);
    // The origin is about 4.5 units from the camera (0.88 up, 4.4 back), well inside this range.
    camera->setNearClipPlane(0.1f);
    camera->setFarClipPlane(100);
    camera->setClearFlags(engine::CameraClearFlags::SolidColor);
    camera->setBackgroundColor({0.33f, 0.37f, 0.43f, 1});
    return camera;
}

void BuildDirectionalLight() {
    engine::GameObject* go = engine::GameObject::Create("Directional Light");
    go->transform()->setEulerAngles({35, 20, 0});
    go->AddComponent<engine::Light>();
}

void BuildScenesManager() { ScenesManager::BuildOn(engine::GameObject::Create("ScenesManager")); }

void BuildDispatcherObject() {
    InitNativeInteraction* queue = InitNativeInteraction::Instance();
    if (!queue) {
        engine::GameObject* go = engine::GameObject::Create("InitNativeInteraction");
        engine::DontDestroyOnLoad(go);
        // Taken from AddComponent directly, so the drain below doesn't depend on when Instance()
        // starts to return the new component.
        queue = go->AddComponent<InitNativeInteraction>();
    }
    auto& backlog = Backlog();
    while (!backlog.empty()) {
        // Each entry is moved out and popped before it is handed over, so the backlog never holds
        // an emptied entry while AddCallMethod runs.
        callUnityData entry = std::move(backlog.front());
        backlog.pop_front();
        queue->AddCallMethod(std::move(entry.callMethodName), std::move(entry.methodName), std::move(entry.paramaters),
                             std::move(entry.data));
    }
}

void QueueForDispatcher(std::string callMethodName, std::string methodName, std::string parameters,
                        std::optional<std::vector<std::uint8_t>> data) {
    // Behind earlier entries still waiting, so the order holds.
    if (InitNativeInteraction* queue = InitNativeInteraction::Instance(); queue && Backlog().empty()) {
        queue->AddCallMethod(std::move(callMethodName), std::move(methodName), std::move(parameters), std::move(data));
        return;
    }
    // Stays here until the next BuildDispatcherObject or ResetDispatcherBacklog.
    Backlog().emplace_back(std::move(callMethodName), std::move(methodName), std::move(parameters), std::move(data));
}

void ResetDispatcherBacklog() { Backlog().clear(); }

}  // namespace stage
