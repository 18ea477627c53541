#include "animation/zk_face_manager.h"

namespace animation {

void ZKFaceManager::ResetTables() { skins.clear(); }

}  // namespace animation
