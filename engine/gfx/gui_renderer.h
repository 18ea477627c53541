#pragma once
// The GUI layer's renderer on the graphics device: draws each frame's
// recorded GUI calls over the screen (boxes, buttons, toggles, windows and
// labels with rich-text colours), in call order, with the given font.
// Install with GUI::SetRenderer(std::make_shared<GLGUIRenderer>()).
// Main thread only.

#include <memory>
#include <vector>

#include "engine/gfx/font.h"
#include "engine/gfx/material.h"
#include "engine/gfx/mesh.h"
#include "engine/gui/gui.h"

namespace engine {

class GLGUIRenderer final : public GUIRenderer {
public:
    // A null font takes Font::Default(), loaded when text is first measured
    // or drawn; `defaultFontSize` in pixels serves styles with font size 0.
    explicit GLGUIRenderer(std::shared_ptr<Font> font = nullptr, int defaultFontSize = 16);

    Vector2 CalcSize(std::string_view text, const GUIStyle& style) override;
    void Draw(const std::vector<GUIDrawCall>& calls) override;

private:
    int SizeOf(const GUIStyle& style) const { return style.fontSize > 0 ? style.fontSize : defaultSize_; }
    void AddRect(Rect r, Color c);
    void AddText(Rect r, std::string_view text, const GUIStyle& style, Color tint);
    void Flush(bool text);
    Font* font();

    std::shared_ptr<Font> font_;
    bool defaultFont_ = false;
    int defaultSize_;
    std::shared_ptr<Material> material_;
    std::shared_ptr<Mesh> mesh_;
    std::vector<Vector3> verts_;
    std::vector<Vector2> uvs_;
    std::vector<Color> colors_;
    std::vector<int> tris_;
    std::vector<Rect> clips_;  // scroll views, screen pixels, origin upper left
};

}  // namespace engine
