#pragma once
// Application: process-wide values of the running app. Main thread, except
// the path getters, which any thread may read once the player has started.

#include <string>

namespace engine {

enum class RuntimePlatform { Android, LinuxPlayer };

class Application {
public:
    // Writable data folder (the device's persistent path).
    static const std::string& persistentDataPath();
    // The app package folder, standing in for the packaged streaming assets.
    static const std::string& streamingAssetsPath();
    // Application data folder.
    static const std::string& dataPath();

    // The stage is built for the phone; path code picks its Android branch.
    static RuntimePlatform platform() noexcept;
    static void setPlatform(RuntimePlatform p) noexcept;
    static bool isMobilePlatform() noexcept { return platform() == RuntimePlatform::Android; }
    static bool isEditor() noexcept { return false; }
    static bool isDevelopmentBuild() noexcept;
    static void setDevelopmentBuild(bool dev) noexcept;

    // Frames per second the host should pace to; -1 = platform default. The
    // value is kept as given.
    static int targetFrameRate() noexcept;
    static void setTargetFrameRate(int fps) noexcept;

    // Asks the host to end the run after this frame.
    static void Quit();
    static bool quitRequested() noexcept;
    static bool isPlaying() noexcept;

    static void Configure(std::string persistent, std::string streaming, std::string data);
    static void Reset();
};

// Screen size and orientation, set by the host; never-sleep setting.
enum class ScreenOrientation { Portrait, PortraitUpsideDown, LandscapeLeft, LandscapeRight, AutoRotation };

class Screen {
public:
    static constexpr int NeverSleep = -1;
    static constexpr int SystemSetting = -2;

    static int width() noexcept;   // pixels
    static int height() noexcept;  // pixels
    static void SetResolution(int width, int height) noexcept;
    static ScreenOrientation orientation() noexcept;
    static void setOrientation(ScreenOrientation o) noexcept;
    // No effect on this machine; kept for what the stage asks of the device.
    static int sleepTimeout() noexcept;
    static void setSleepTimeout(int value) noexcept;
};

}  // namespace engine
