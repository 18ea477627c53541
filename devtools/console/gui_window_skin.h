#pragma once
// What the consoles' immediate-mode windows share: the skin's font size for
// one window's pass, put back after it, and the height of the title strip
// (the window's strip and one line under it) at that size. Header only, so
// every devtools library can use it without linking the console.
// Main thread only (OnGUI).

#include "engine/gui/gui.h"

namespace stage {

class GuiSkinScope {
public:
    explicit GuiSkinScope(int fontSize) : saved_(engine::GUI::skin()) {
        auto& s = engine::GUI::skin();
        for (engine::GUIStyle* style : {&s.label, &s.button, &s.toggle, &s.box, &s.window, &s.textField})
            style->fontSize = fontSize;
    }
    ~GuiSkinScope() { engine::GUI::skin() = saved_; }
    GuiSkinScope(const GuiSkinScope&) = delete;
    GuiSkinScope& operator=(const GuiSkinScope&) = delete;

private:
    engine::GUISkin saved_;
};

inline float GuiTitleHeight(int fontSize) { return 20 + static_cast<float>(fontSize) * 1.25f + 8; }

}  // namespace stage
