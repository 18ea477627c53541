#pragma once
// Small builders for the development scenes' screens: a portrait canvas
// scaled from 1080x1920, and plain labelled controls placed by their centre
// (anchored to the parent's centre unless said otherwise). Main thread only.

#include <string>

#include "engine/core/math.h"
#include "engine/gui/gui.h"

namespace engine {
class Button;
class GameObject;
class InputField;
class RectTransform;
class Text;
class Toggle;
class ToggleGroup;
class Transform;
}  // namespace engine

namespace stage::devscene {

// "EventSystem" and a screen-space canvas named `name` scaled to 1080x1920.
engine::RectTransform* BuildCanvas(const std::string& name, int sortingOrder = 0);

engine::RectTransform* Node(engine::Transform* parent, const std::string& name, engine::Vector2 size,
                            engine::Vector2 position, engine::Vector2 anchor = {0.5f, 0.5f});
// A panel filling `parent` less `inset` pixels on every side, with a backdrop.
engine::RectTransform* Fill(engine::Transform* parent, const std::string& name, float inset, engine::Color color);
engine::Text* Label(engine::Transform* parent, const std::string& text, int fontSize,
                    engine::TextAnchor alignment = engine::TextAnchor::MiddleCenter);
engine::Button* MakeButton(engine::Transform* parent, const std::string& name, const std::string& caption,
                           engine::Vector2 size, engine::Vector2 position);
engine::Toggle* MakeToggle(engine::Transform* parent, const std::string& name, const std::string& caption,
                           engine::Vector2 size, engine::Vector2 position, bool on,
                           engine::ToggleGroup* group = nullptr);
engine::InputField* MakeField(engine::Transform* parent, const std::string& name, engine::Vector2 size,
                              engine::Vector2 position);

}  // namespace stage::devscene
