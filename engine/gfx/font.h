#pragma once
// Font: FreeType glyph rendering into a glyph atlas, for GUI labels, UI text
// and the watermark. The stage's texts are Chinese, so the default font is
// a CJK face found among the system fonts.
//
// Ownership: an asset shared through std::shared_ptr. Glyphs are rasterised
// on request, per pixel size, into one atlas texture (one channel: coverage
// in red), which grows up to 2048x2048 and is rebuilt from empty when full.
// Metrics are in pixels, y up from the baseline; atlas rectangles are in UV
// with the layer's lower-left origin. Main thread only.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/core/math.h"
#include "engine/core/object.h"
#include "engine/gfx/texture.h"

namespace engine {

struct CharacterInfo {
    char32_t index = 0;
    int size = 0;
    Rect uv;              // in the atlas
    int minX = 0, maxX = 0, minY = 0, maxY = 0;  // glyph box around the pen, pixels
    float advance = 0;    // pixels
};

class Font final : public Object {
public:
    ~Font() override;
    Font(const Font&) = delete;

    // A TrueType/OpenType file (a collection picks `faceIndex`); null and logged on failure.
    static std::shared_ptr<Font> Load(const std::string& path, int faceIndex = 0);
    // The system CJK font (Noto Sans CJK under /usr/share/fonts), loaded once; null when missing.
    static std::shared_ptr<Font> Default();
    // Path of the system CJK font, "" when none is installed.
    static std::string FindSystemCJKFont();

    // Rasterises the characters of `text` (UTF-8) at `size` pixels.
    void RequestCharactersInTexture(std::string_view text, int size);
    // False when the font has no glyph for `c` (the info is then the
    // replacement's, or empty).
    bool GetCharacterInfo(char32_t c, CharacterInfo& info, int size);
    bool HasCharacter(char32_t c) const;

    int lineHeight(int size) const;
    int ascent(int size) const;
    // Width of one line and the height of all lines ("\n" breaks lines).
    Vector2 MeasureText(std::string_view text, int size);

    // The atlas with every glyph requested so far, uploaded.
    const std::shared_ptr<Texture2D>& texture();
    // Bumped when the atlas was rebuilt: glyph rectangles handed out before are stale.
    int atlasGeneration() const noexcept { return generation_; }

    // UTF-8 to code points; invalid bytes become U+FFFD.
    static std::u32string DecodeUtf8(std::string_view text);

private:
    Font();
    bool Rasterise(char32_t c, int size, CharacterInfo& out);
    void ResetAtlas(int size);

    struct Impl;
    std::unique_ptr<Impl> impl_;
    std::unordered_map<std::uint64_t, CharacterInfo> glyphs_;
    std::shared_ptr<Texture2D> atlas_;
    int penX_ = 0, penY_ = 0, rowHeight_ = 0;
    int generation_ = 0;
    bool atlasDirty_ = false;
};

// Rich text: "<color=#RRGGBB[AA]>" or "<color=name>" ... "</color>" runs;
// "<b>", "<i>" and "<size=n>" tags are stripped. Unknown or broken tags stay
// as plain text.
struct TextRun {
    std::string text;
    Color color;
};
std::vector<TextRun> ParseRichText(std::string_view text, Color baseColor);

}  // namespace engine
