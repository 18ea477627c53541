#pragma once
// The start-up objects every host makes on a freshly started player, in this
// order: the GUI pass hooks, the bundle bootstrap (SubGameManager, which reads
// Config.xml at once and unpacks the bundles on the next frame) and the host
// bridge (AndroidManager, which registers with the host at its start step,
// during the first frame). The host sets its AndroidLink factory before.
// Main thread, after engine::Player::Start; again after every restart.

namespace stage {

void BootStage();

}  // namespace stage
