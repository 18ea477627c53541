#pragma once
// AsyncLoadScene: loads another scene in the background behind a progress
// slider and lets it activate only once the slider has visibly reached its
// end: the display climbs at most one percent a frame, and a load progress
// of 0.89 or more counts as complete, so even a scene that loads at once
// takes 100 frames. Keeps the on-screen log overlay ("UnityLog(Clone)")
// alive across the switch when there is one. Main thread only.
//
// The slider's value is set to the displayed fraction (0..1) every frame;
// without a slider the display still climbs and the scene still activates.

#include <memory>
#include <string>

#include "engine/core/game_object.h"
#include "engine/core/mono_behaviour.h"
#include "engine/core/scene.h"
#include "engine/ui/widgets.h"

namespace stage {

class AsyncLoadScene : public engine::MonoBehaviour {
    ENGINE_COMPONENT(AsyncLoadScene)

public:
    engine::Ref<engine::GameObject> debugLogUI;
    engine::Ref<engine::Slider> slider;  // set on the scene object
    std::shared_ptr<engine::SceneLoadOperation> async;
    float currentProcess = 0;  // percent shown
    int totalProcess = 0;      // percent aimed at

    // For a control to bind; nothing in the stage calls it.
    void OnButtonOPScene(const std::string& sceneName);

    void Start() override;
    void Update() override;
};

}  // namespace stage
