#pragma once
// AppConst: the process-wide static settings, filled from Config.xml and
// Launch.xml at start and read everywhere. Main thread, except `Initializes`,
// which the host bridge's queue reads under its own lock and is atomic.
// Field names are the system's own (the script module reads them by name).

#include <atomic>
#include <cstdint>
#include <string>

namespace stage {

struct AppConst {
    static inline bool DebugMode = true;
    static inline int TimerInterval = 1;
    static inline int GameFrameRate = -1;
    static constexpr const char* ConfigXMLPath = "Config.xml";
    static constexpr const char* LaunchXMLPath = "Launch.xml";
    static inline std::string GameVesion;
    static inline bool BundleMode = true;
    static inline bool BundleOnline = true;
    // The gate of the host-command queue; set once the bundle archive is in place.
    static inline std::atomic<bool> Initializes{false};
    static inline bool IsEditor = false;
    static inline std::string SvnVersion;
    static inline std::string ConfigVersion = "1.0.1";
    static inline int Platform = 1;
    static inline int systemType = 1;
    static inline bool spineMode = false;
    static std::string BaseUrl;    // build setting STAGE_BASE_URL
    static std::string HFDllUrl;   // build setting STAGE_HFDLL_URL; replaced from Launch.xml
    static inline std::string getResourceFileUrl = "resource/getResourceFileUrl";
    static inline std::string getExpressionList = "expression/getExpressionList";
    static inline std::string currentRoleID = "1";
    static inline std::string userId = "5627";
    static std::string userToken;  // build setting STAGE_USER_TOKEN
    // Cap on the bytes "BundleAssets.zip" may unpack to at start; a larger
    // archive is not unpacked (a zip bomb fails before it fills the disk).
    static inline std::uint64_t MaxUnpackBytes = 2ull << 30;

    // Platform values: Platform 17, systemType 2, the warning "运行在安卓平台";
    // in bundle mode also the bundle root (persistent + "/BundleAssets/") and
    // the bundle load kind, through StartupSeams::configureBundleLoading.
    static void initPlatform();

    // Every field back to its default.
    static void Reset();
};

}  // namespace stage
