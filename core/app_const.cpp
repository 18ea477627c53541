/*
 * Defines the settings that depend on build macros, applies the platform values and restores the
 * defaults.
 */
#include "core/app_const.h"

#include "core/startup_seams.h"
#include "core/util.h"
#include "engine/core/debug.h"

#ifndef STAGE_BASE_URL
#define STAGE_BASE_URL ""
#endif
#ifndef STAGE_HFDLL_URL
#define STAGE_HFDLL_URL ""
#endif
#ifndef STAGE_USER_TOKEN
#define STAGE_USER_TOKEN ""
#endif

namespace stage {

// Defined here and not inline in the header, so the build macros matter to this source file alone.
std::string AppConst::BaseUrl = STAGE_BASE_URL;
std::string AppConst::HFDllUrl = STAGE_HFDLL_URL;
std::string AppConst::userToken = STAGE_USER_TOKEN;

void AppConst::initPlatform() {
    Platform = 17;
    systemType = 2;
    engine::Debug::LogWarning("运行在安卓平台");
    if (BundleMode) {
        std::string root = UnityPath::DevicePersistentPath() + "/BundleAssets/";
        if (StartupSeams::configureBundleLoading) StartupSeams::configureBundleLoading(root);
        else engine::Debug::LogWarning("bundle loading is not part of this build; bundle root " + root + " not handed on");
    }
}

// Repeats the header's initial values by hand, so a changed default has to be changed in both
// places. Clearing Initializes also closes the host-command gate again.
void AppConst::Reset() {
    DebugMode = true;
    TimerInterval = 1;
    GameFrameRate = -1;
    GameVesion.clear();
    BundleMode = true;
    BundleOnline = true;
    Initializes = false;
    IsEditor = false;
    SvnVersion.clear();
    ConfigVersion = "1.0.1";
    Platform = 1;
    systemType = 1;
    spineMode = false;
    BaseUrl = STAGE_BASE_URL;
    HFDllUrl = STAGE_HFDLL_URL;
    getResourceFileUrl = "resource/getResourceFileUrl";
    getExpressionList = "expression/getExpressionList";
    currentRoleID = "1";
    userId = "5627";
    userToken = STAGE_USER_TOKEN;
    // 2 GiB, or 2147483648 bytes. The ull suffix matters, because that number does not fit in a
    // 32-bit int.
    MaxUnpackBytes = 2ull << 30;
}

}  // namespace stage
