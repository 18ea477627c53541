#pragma once
// Text: a UTF-8 label on the font atlas (the system CJK font unless set).
//
// Lines break at "\n"; with horizontal wrap, also where the next character
// would cross the rect's width (after the last space on the line when there
// is one, else between characters, which suits Chinese). Lines are placed
// by `alignment` inside the rect; overflow draws past it, truncate drops
// lines that do not fit. With rich text, "<color=…>…</color>" runs colour
// their characters (other tags are stripped). Characters are code points.
// Main thread only.

#include <memory>
#include <string>

#include "engine/gui/gui.h"
#include "engine/ui/graphic.h"

namespace engine {

class Font;

enum class HorizontalWrapMode { Wrap, Overflow };
enum class VerticalWrapMode { Truncate, Overflow };

class Text final : public Graphic {
    ENGINE_COMPONENT(Text)

public:
    Text() = default;
    Text(const Text&) = default;

    const std::string& text() const noexcept { return text_; }
    void setText(std::string t);
    int fontSize() const noexcept { return fontSize_; }
    void setFontSize(int s) noexcept {
        fontSize_ = s < 1 ? 1 : s;
        SetVerticesDirty();
    }
    TextAnchor alignment() const noexcept { return alignment_; }
    void setAlignment(TextAnchor a) noexcept {
        alignment_ = a;
        SetVerticesDirty();
    }
    HorizontalWrapMode horizontalOverflow() const noexcept { return hWrap_; }
    void setHorizontalOverflow(HorizontalWrapMode m) noexcept {
        hWrap_ = m;
        SetVerticesDirty();
    }
    VerticalWrapMode verticalOverflow() const noexcept { return vWrap_; }
    void setVerticalOverflow(VerticalWrapMode m) noexcept {
        vWrap_ = m;
        SetVerticesDirty();
    }
    bool supportRichText() const noexcept { return richText_; }
    void setSupportRichText(bool on) noexcept {
        richText_ = on;
        SetVerticesDirty();
    }
    float lineSpacing() const noexcept { return lineSpacing_; }
    void setLineSpacing(float s) noexcept {
        lineSpacing_ = s;
        SetVerticesDirty();
    }
    // Null: Font::Default().
    std::shared_ptr<Font> font() const;
    void setFont(std::shared_ptr<Font> f) {
        font_ = std::move(f);
        SetVerticesDirty();
    }

    // Size of the text unwrapped (width of the widest line, height of all lines).
    float preferredWidth() const;
    float preferredHeight() const;
    // Lines of the last layout.
    int lineCount() const noexcept { return lineCount_; }

    Texture* mainTexture() const override;
    bool isText() const override { return true; }

protected:
    void PopulateMesh(UIMesh& out, const Rect& rect) override;
    bool MeshStale() const override;

private:
    std::string text_;
    int fontSize_ = 14;
    TextAnchor alignment_ = TextAnchor::UpperLeft;
    HorizontalWrapMode hWrap_ = HorizontalWrapMode::Wrap;
    VerticalWrapMode vWrap_ = VerticalWrapMode::Truncate;
    bool richText_ = true;
    float lineSpacing_ = 1;
    std::shared_ptr<Font> font_;
    int lineCount_ = 0;
    int atlasGeneration_ = -1;
};

}  // namespace engine
