#include "host/player/stage_services.h"

namespace stage_player {

// The subsystems join here as they are built; until then every host and
// native verb reports that its subsystem is missing.
void BootStage(StageServices& /*services*/, AnswerSink /*answers*/) {}

}  // namespace stage_player
