/*
 * Gathers log messages into a list and draws that list in a window. Once Init has subscribed, the
 * log event feeds HandleLog, which appends to entries, and OnGUI passes ConsoleWindow to the
 * window call to draw them. Update only flips showGUI, so collection goes on while the window is
 * hidden.
 */
#include "core/log/console.h"

#include "core/app_const.h"
#include "core/bootstrap.h"
#include "engine/core/application.h"
#include "engine/core/input.h"

namespace stage {

namespace {
constexpr engine::Color kRed{1, 0, 0, 1};
constexpr engine::Color kYellow{1, 0.92f, 0.016f, 1};
constexpr engine::Color kWhite{1, 1, 1, 1};
}  // namespace

Console::Console() {
    float w = static_cast<float>(engine::Screen::width());
    float h = static_cast<float>(engine::Screen::height());
    // On a 1920 by 1080 screen this gives x 980, y 20, width 920 and height 1040: the right half
    // with a margin of 20 on each side.
    windowRect = {w * 0.5f + 20, 20, w * 0.5f - 40, h - 40};
}

// The callbacks, mTouching and subscribed_ keep their defaults, so a copy starts with the
// collected entries but needs its own Init to receive more.
Console::Console(const Console& other)
    : MonoSingleton<Console>(other), showGUI(other.showGUI), entries(other.entries), scrollPos(other.scrollPos),
      scrollToBottom(other.scrollToBottom), collapse(other.collapse), windowRect(other.windowRect) {}

void Console::Init() {
    showGUI = false;
    // A later Init only hides the window again and adds no second handler.
    if (subscribed_) return;
    engine::Debug::logMessageReceived().Add(this, [this](const std::string& m, const std::string& t, engine::LogType type) {
        HandleLog(m, t, type);
    });
    subscribed_ = true;
}

void Console::HandleLog(const std::string& message, const std::string& stackTrace, engine::LogType type) {
    entries.push_back({message, stackTrace, type});
}

void Console::OnDestroy() {
    // The handler captures this, so it has to leave the event before the object goes.
    if (subscribed_) engine::Debug::logMessageReceived().Remove(this);
    subscribed_ = false;
}

void Console::Update() {
    int touches = engine::Input::touchCount();
    // mTouching allows one flip per gesture: going from 4 fingers to 3 and back to 4 changes
    // nothing until the count has read 0.
    if (!mTouching && touches == 4) {
        showGUI = !showGUI;
        mTouching = true;
    } else if (touches == 0) {
        mTouching = false;
    }
    if (onUpdateCallback) onUpdateCallback();
}

void Console::OnGUI() {
    if (!showGUI) return;
    if (onGUICallback) onGUICallback();
    // Closing takes effect on the next pass; the rest of this one still draws the window.
    if (engine::GUI::Button({100, 100, 200, 100}, "关闭")) showGUI = false;
    if (engine::GUI::Button({100, 220, 200, 80}, "修改正式/测试环境")) {
        AppConst::DebugMode = !AppConst::DebugMode;
        SubGameManager::Instance()->SetDebugFunc(AppConst::DebugMode);
    }
    windowRect = engine::GUI::Window(123456, windowRect, [this](int id) { ConsoleWindow(id); }, "Console");
}

void Console::ConsoleWindow(int) {
    // The offset comes from the entry count, not from measured heights: 30 entries ask for y =
    // 3000.
    engine::Vector2 wanted = scrollToBottom ? engine::Vector2{0, static_cast<float>(entries.size()) * 100.f} : scrollPos;
    scrollPos = engine::GUILayout::BeginScrollView(wanted);
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const ConsoleMessage& entry = entries[i];
        // Only direct neighbours are compared, and only by message text: A, A, B, A is listed as
        // A, B, A.
        if (collapse && i > 0 && entry.message == entries[i - 1].message) continue;
        switch (entry.type) {
            case engine::LogType::Error:
            case engine::LogType::Exception: engine::GUI::setContentColor(kRed); break;
            case engine::LogType::Warning: engine::GUI::setContentColor(kYellow); break;
            default: engine::GUI::setContentColor(kWhite); break;
        }
        if (entry.type == engine::LogType::Exception) engine::GUILayout::Label(entry.message + " || " + entry.stackTrace);
        else engine::GUILayout::Label(entry.message);
    }
    engine::GUILayout::EndScrollView();
    // The content colour outlives the loop, so without this reset the controls below would take
    // the last entry's colour.
    engine::GUI::setContentColor(kWhite);
    engine::GUILayout::BeginHorizontal();
    // Clearing waits until the loop is done, since the loop holds references into entries.
    if (engine::GUILayout::Button(clearLabel)) entries.clear();
    collapse = engine::GUILayout::Toggle(collapse, collapseLabel, engine::GUILayout::ExpandWidth(false));
    scrollToBottom = engine::GUILayout::Toggle(scrollToBottom, scrollToBottomLabel, engine::GUILayout::ExpandWidth(false));
    engine::GUILayout::EndHorizontal();
    engine::GUI::DragWindow({0, 0, 10000, 20});
}

}  // namespace stage
