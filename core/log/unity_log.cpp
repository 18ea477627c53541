/*
 * Forwards the component's engine callbacks to its subscriber lists, whose handlers run in the
 * order added.
 */
#include "core/log/unity_log.h"

#include "engine/core/time.h"

namespace stage {

void UnityLog::Update() { onUpdate.Raise(engine::Time::deltaTime()); }
void UnityLog::OnGUI() { onGUI.Raise(); }
void UnityLog::OnDestroy() { onDestroy.Raise(); }
void UnityLog::OnApplicationQuit() { onApplicationQuit.Raise(); }

}  // namespace stage
