#pragma once
// Console: the in-app log window, opened and closed by a four-finger touch.
// From `Init` until its component goes it collects every main-thread log
// message (without limit) and lists them in a draggable window: errors and
// exceptions in red, warnings in yellow, the rest in white. Main thread.

#include <functional>
#include <string>
#include <vector>

#include "core/singleton.h"
#include "engine/core/debug.h"
#include "engine/gui/gui.h"

namespace stage {

struct ConsoleMessage {
    std::string message;
    std::string stackTrace;
    engine::LogType type;
};

class Console final : public MonoSingleton<Console> {
    ENGINE_COMPONENT(Console)
public:
    Console();
    Console(const Console& other);

    std::function<void()> onUpdateCallback;
    std::function<void()> onGUICallback;
    bool showGUI = false;
    std::vector<ConsoleMessage> entries;
    engine::Vector2 scrollPos;
    bool scrollToBottom = true;
    bool collapse = false;
    bool mTouching = false;
    engine::Rect windowRect;
    engine::GUIContent clearLabel{"Clear", "Clear the contents of the console."};
    engine::GUIContent collapseLabel{"Collapse", "Hide repeated messages."};
    engine::GUIContent scrollToBottomLabel{"ScrollToBottom", "Scroll bar always at bottom"};

    // Hides the window and starts collecting.
    void Init() override;
    void HandleLog(const std::string& message, const std::string& stackTrace, engine::LogType type);

    void Update() override;
    void OnGUI() override;
    void OnDestroy() override;

private:
    void ConsoleWindow(int windowId);
    bool subscribed_ = false;
};

}  // namespace stage
