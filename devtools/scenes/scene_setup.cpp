/*
 * Finds the InitNativeInteraction object or creates one, marking it to survive scene loads only
 * when created here; each call switches it to test mode and adds an event system only if none is
 * current.
 */
#include "devtools/scenes/scene_setup.h"

#include "content/init_native_interaction.h"
#include "engine/core/game_object.h"
#include "engine/ui/event_system.h"

namespace stage {

void EnsureTestDispatcher() {
    InitNativeInteraction* dispatcher = InitNativeInteraction::Instance();
    if (!dispatcher) {
        engine::GameObject* go = engine::GameObject::Create("InitNativeInteraction");
        dispatcher = go->AddComponent<InitNativeInteraction>();
        engine::DontDestroyOnLoad(go);
    }
    dispatcher->IsTest = true;
    if (!engine::EventSystem::current()) engine::GameObject::Create("EventSystem")->AddComponent<engine::EventSystem>();
}

}  // namespace stage
