/*
 * Runs the start-up calls in their required order; the returned instances are not needed.
 */
#include "bridge/stage_boot.h"

#include "bridge/android_manager.h"
#include "core/bootstrap.h"
#include "engine/gui/gui.h"

namespace stage {

void BootStage() {
    engine::GUI::Install();
    SubGameManager::Instance();
    AndroidManager::Instance();
}

}  // namespace stage
