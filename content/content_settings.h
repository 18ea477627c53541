#pragma once
// The start-up settings the bundle loaders read, reached through one seam.
//
// The process-wide settings (bundle mode, online bundle mode, editor flag)
// live with the start-up code; the loaders read them only through these
// getters, which that code points at its own values when it starts. The
// defaults mirror the settings' own defaults. Main thread only.

#include <functional>
#include <string>

namespace stage {

struct ContentSettings {
    // Bundle mode: template paths are built from folder and name.
    static inline std::function<bool()> bundleMode = [] { return true; };
    // Online bundle mode (with bundle mode): every new bundle is downloaded first.
    static inline std::function<bool()> bundleOnline = [] { return true; };
    // Editor runs repair shaders of pooled objects.
    static inline std::function<bool()> isEditor = [] { return false; };
    // Base address of the resource server's bundle folder (ends in
    // "/_Developer/Android/BundleAssets/"); the bundle path is appended as is.
    static inline std::function<std::string()> bundleServerUrl = [] { return std::string(); };
    // How long one blocking bundle download may take, in seconds (0 = no limit).
    static inline int downloadTimeoutSeconds = 30;

    static void Reset() {
        bundleMode = [] { return true; };
        bundleOnline = [] { return true; };
        isEditor = [] { return false; };
        bundleServerUrl = [] { return std::string(); };
        downloadTimeoutSeconds = 30;
    }
};

}  // namespace stage
