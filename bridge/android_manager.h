#pragma once
// AndroidManager: the bridge component. At its start step it registers the
// stage with the host: a new host application object gets a command proxy
// through "RegistrerUnityMethod" and then callBlock("UnityInitFinish",
// ["UnityInitFinish", "true"]). It also makes sure the message bus component
// exists, since the bus hands queued commands out in its frame step.
// IOSManager is its empty twin for the other platform.

#include "core/singleton.h"

namespace stage {

class AndroidManager final : public MonoSingleton<AndroidManager> {
    ENGINE_COMPONENT(AndroidManager)
public:
    AndroidManager() = default;
    void Start() override;
    // The registration, also used by the built-in dispatcher's component.
    static void RegisterWithHost();
};

class IOSManager final : public engine::MonoBehaviour {
    ENGINE_COMPONENT(IOSManager)
public:
    IOSManager() = default;
};

}  // namespace stage
