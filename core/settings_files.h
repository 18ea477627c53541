#pragma once
// The two settings files packaged with the app, Launch.xml and Config.xml:
// UTF-8 XML, normally stored with a byte-order mark, which is dropped before
// parsing (a file saved without one is read as it stands). The document element is `Info`; each
// setting is a child element whose inner text is the value; every key is
// required. Integers are signed 32-bit decimal text, read the same on every
// device locale. A missing element or a non-numeric integer ends the reader
// with an error in the log; fields read before it keep their new values.
// Main thread (the reads block it).

#include <optional>
#include <string>

namespace stage {

struct LaunchSettings {
    int HotFixMode = 0;  // 1: the hot-update main scene
    std::string HFDllUrl;
};

class SettingsFiles {
public:
    // Set by a host that serves the resource package itself (stage-player
    // --resource-server): every read of Launch.xml then yields this address
    // as HFDllUrl, so each reader of the file sees the same server. Unset:
    // the file's own value.
    static inline std::optional<std::string> hfDllUrlOverride;

    // Launch.xml's two keys; nothing when a key is missing or bad.
    static std::optional<LaunchSettings> ReadLaunch();
    // Config.xml into AppConst, in the order DebugMode, BundleMode,
    // BundleOnline, GameFrameRate, GameVesion, SvnVersion (from "SVNVesion").
    // False on the first missing or bad key.
    static bool LoadGameConfig();
};

// The record of a server-list document (root `Root`, one element per
// platform, "Android" used). Nothing reads one yet.
class ServerListConfigData {
public:
    std::string ClientDownLoadAddress;
    std::string ObbDownLoadAddress;
    std::string ObbDownLoadAddressIp;
    std::string minClientVersion;
    std::string maxClientVersion;
    std::string ResourcesVersion;
    std::string UpdateFlag;
    std::string ResVersion;

    std::string ResourceDownLoadAddress() const { return ObbDownLoadAddress + "R_test/BundleAssets/"; }
    std::string ResourceDownLoadAddressIp() const { return ObbDownLoadAddressIp + "R_test/BundleAssets/"; }

    // False when the text is not XML or a listed element or attribute is
    // missing; the properties set before that stay set.
    bool InitServerListConfigData(const std::string& docStr);
};

}  // namespace stage
