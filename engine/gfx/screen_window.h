#pragma once
// ScreenWindow: an optional desktop window (SDL2) that shows the off-screen
// screen after every frame, for watching a headless run (stage-player
// --window). Closing the window asks the application to quit. Without a
// display Open fails with a logged error and the run goes on headless.
// Needs Graphics::Initialize first. Main thread only.

#include <string>

namespace engine {

class ScreenWindow {
public:
    // Opens the window at the screen's size (scaled down to fit `maxHeight`
    // pixels when it is taller) and hooks it to the frame's Present step.
    static bool Open(const std::string& title, int maxHeight = 960);
    static void Close();
    static bool isOpen() noexcept;
};

}  // namespace engine
