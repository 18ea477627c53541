/*
 * Holds the process-wide settings behind Application and Screen in one static struct, created on
 * first use. Getters and setters read and write it directly, with no checking and no effect on the
 * platform; the host has to poll values such as the frame rate or the quit flag and act on them.
 * Configure fills in the three paths, which are empty until then.
 */
#include "engine/core/application.h"

#include <atomic>

namespace engine {

namespace {

struct AppState {
    std::string persistent, streaming, data;
    RuntimePlatform platform = RuntimePlatform::Android;
    bool development = true;
    int targetFrameRate = -1;
    std::atomic<bool> quit{false};
    int width = 1080, height = 1920;
    ScreenOrientation orientation = ScreenOrientation::Portrait;
    int sleepTimeout = Screen::SystemSetting;
};

AppState& A() {
    static AppState a;
    return a;
}

}  // namespace

const std::string& Application::persistentDataPath() { return A().persistent; }
const std::string& Application::streamingAssetsPath() { return A().streaming; }
const std::string& Application::dataPath() { return A().data; }
RuntimePlatform Application::platform() noexcept { return A().platform; }
void Application::setPlatform(RuntimePlatform p) noexcept { A().platform = p; }
bool Application::isDevelopmentBuild() noexcept { return A().development; }
void Application::setDevelopmentBuild(bool dev) noexcept { A().development = dev; }
int Application::targetFrameRate() noexcept { return A().targetFrameRate; }
void Application::setTargetFrameRate(int fps) noexcept { A().targetFrameRate = fps; }
// Only raises a flag, so the caller carries on normally; it stays up until Reset lowers it.
void Application::Quit() { A().quit = true; }
bool Application::quitRequested() noexcept { return A().quit; }
bool Application::isPlaying() noexcept { return true; }

// The path getters return references to these strings, so assigning here changes what earlier
// callers still refer to; other threads must not be reading meanwhile.
void Application::Configure(std::string persistent, std::string streaming, std::string data) {
    A().persistent = std::move(persistent);
    A().streaming = std::move(streaming);
    A().data = std::move(data);
}

// Width and height are not restored, so a size set by SetResolution outlives a Reset.
void Application::Reset() {
    AppState& a = A();
    a.persistent.clear();
    a.streaming.clear();
    a.data.clear();
    a.platform = RuntimePlatform::Android;
    a.development = true;
    a.targetFrameRate = -1;
    a.quit = false;
    a.orientation = ScreenOrientation::Portrait;
    a.sleepTimeout = Screen::SystemSetting;
}

int Screen::width() noexcept { return A().width; }
int Screen::height() noexcept { return A().height; }
void Screen::SetResolution(int width, int height) noexcept {
    A().width = width;
    A().height = height;
}
ScreenOrientation Screen::orientation() noexcept { return A().orientation; }
void Screen::setOrientation(ScreenOrientation o) noexcept { A().orientation = o; }
int Screen::sleepTimeout() noexcept { return A().sleepTimeout; }
void Screen::setSleepTimeout(int value) noexcept { A().sleepTimeout = value; }

}  // namespace engine
