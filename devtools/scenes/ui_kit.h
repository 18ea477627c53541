#pragma once
// Small builders for the development scenes' controls: a canvas over the
// stage and labelled buttons, toggles, input fields, texts and sliders
// placed by their top-left corner in their parent (design pixels, y down).
// The controls are plain UI widgets; the panels find them by name.
// Main thread, while a scene builds.

#include <string>

#include "engine/core/math.h"

namespace engine {
class Button;
class Canvas;
class GameObject;
class InputField;
class RectTransform;
class Slider;
class Text;
class Toggle;
class Transform;
}  // namespace engine

namespace stage::devui {

// Design size of the development canvases (portrait phone).
inline constexpr float kDesignWidth = 1080;
inline constexpr float kDesignHeight = 1920;

// A screen-overlay canvas scaled from the design size, drawn above lower
// sorting orders.
engine::Canvas* AddCanvas(const std::string& name, int sortingOrder);
// An empty rectangle at (x, y) from the parent's top-left, w by h.
engine::RectTransform* Node(engine::Transform* parent, const std::string& name, engine::Rect at);
// An empty rectangle filling its parent.
engine::RectTransform* Fill(engine::Transform* parent, const std::string& name);
engine::Text* AddText(engine::Transform* parent, const std::string& name, const std::string& text, engine::Rect at,
                      int fontSize = 26);
engine::Button* AddButton(engine::Transform* parent, const std::string& name, const std::string& label,
                          engine::Rect at);
engine::Toggle* AddToggle(engine::Transform* parent, const std::string& name, const std::string& label,
                          engine::Rect at, bool on = false);
engine::InputField* AddField(engine::Transform* parent, const std::string& name, const std::string& placeholder,
                             engine::Rect at);
engine::Slider* AddSlider(engine::Transform* parent, const std::string& name, engine::Rect at, float min, float max);

}  // namespace stage::devui
