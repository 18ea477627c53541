/*
 * Turns a label's string into coloured, textured quads and also measures it without drawing.
 * Measuring and mesh building share one layout step, which splits the text into runs, decodes them
 * to code points and records each glyph's advance, so both work from the same widths. Mesh
 * building first requests the characters from the font, then remembers the atlas generation, then
 * places the lines. When the font's generation later differs from the remembered one, the mesh
 * counts as stale, since its texture coordinates belong to the earlier atlas.
 */
#include "engine/ui/text.h"

#include <algorithm>
#include <cmath>

#include "engine/gfx/font.h"

namespace engine {

namespace {

struct Glyph {
    char32_t c;
    Color color;
    float advance;
};

std::vector<TextRun> Runs(const std::string& text, bool rich, Color base) {
    if (rich) return ParseRichText(text, base);
    return {TextRun{text, base}};
}

// Lines after "\n" breaks and, with a width, wrapping.
std::vector<std::vector<Glyph>> Layout(Font& font, const std::string& text, bool rich, Color base, int size,
                                       float wrapWidth) {
    // Starting with one empty line keeps lines.back() valid and gives empty text a height of one
    // line. "A\n" gives two lines, the second empty.
    std::vector<std::vector<Glyph>> lines(1);
    CharacterInfo info;
    for (const TextRun& run : Runs(text, rich, base))
        for (char32_t c : Font::DecodeUtf8(run.text)) {
            if (c == '\n') {
                lines.emplace_back();
                continue;
            }
            font.GetCharacterInfo(c, info, size);
            lines.back().push_back({c, run.color, info.advance});
        }
    if (wrapWidth <= 0) return lines;
    std::vector<std::vector<Glyph>> wrapped;
    for (auto& line : lines) {
        std::vector<Glyph> cur;
        float width = 0;
        for (const Glyph& g : line) {
            // The first glyph of a line is accepted however wide it is, so no empty line is
            // emitted in a very narrow rect. A space never starts a break; it hangs past the edge.
            // The 0.01 absorbs rounding when a line fits exactly.
            if (!cur.empty() && width + g.advance > wrapWidth + 0.01f && g.c != ' ') {
                // Break after the last space when the line has one (words
                // stay whole); else between characters.
                auto space = std::find_if(cur.rbegin(), cur.rend(), [](const Glyph& x) { return x.c == ' '; });
                std::vector<Glyph> rest;
                // With room for four equal glyphs, "ab cd" overflows at 'd': "ab " stays and "c"
                // moves down to be joined by 'd'. If the space is the last glyph, nothing needs to
                // move.
                if (space != cur.rend() && space != cur.rbegin()) {
                    auto cut = space.base();  // first glyph after the space
                    rest.assign(cut, cur.end());
                    cur.erase(cut, cur.end());
                }
                wrapped.push_back(std::move(cur));
                cur = std::move(rest);
                width = 0;
                for (auto& x : cur) width += x.advance;
            }
            cur.push_back(g);
            width += g.advance;
        }
        wrapped.push_back(std::move(cur));
    }
    return wrapped;
}

}  // namespace

void Text::setText(std::string t) {
    if (t == text_) return;
    text_ = std::move(t);
    SetVerticesDirty();
}

std::shared_ptr<Font> Text::font() const { return font_ ? font_ : Font::Default(); }

Texture* Text::mainTexture() const {
    auto f = font();
    return f ? f->texture().get() : nullptr;
}

bool Text::MeshStale() const {
    auto f = font();
    return f && f->atlasGeneration() != atlasGeneration_;
}

float Text::preferredWidth() const {
    auto f = font();
    if (!f) return 0;
    float best = 0;
    for (auto& line : Layout(*f, text_, richText_, color_, fontSize_, 0)) {
        float w = 0;
        for (auto& g : line) w += g.advance;
        best = std::max(best, w);
    }
    return best;
}

float Text::preferredHeight() const {
    auto f = font();
    if (!f) return 0;
    auto lines = Layout(*f, text_, richText_, color_, fontSize_, 0);
    return float(lines.size()) * float(f->lineHeight(fontSize_)) * lineSpacing_;
}

void Text::PopulateMesh(UIMesh& out, const Rect& r) {
    auto f = font();
    lineCount_ = 0;
    if (!f || text_.empty()) {
        // Recorded for empty text too, otherwise MeshStale would go on reporting a label that has
        // nothing to draw.
        atlasGeneration_ = f ? f->atlasGeneration() : -1;
        return;
    }
    std::string plain;
    for (auto& run : Runs(text_, richText_, color_)) plain += run.text;
    f->RequestCharactersInTexture(plain, fontSize_);
    // Read after the request, so a change of atlas caused by the request itself is already
    // counted.
    atlasGeneration_ = f->atlasGeneration();
    auto lines = Layout(*f, text_, richText_, color_, fontSize_, hWrap_ == HorizontalWrapMode::Wrap ? r.width : 0);
    const float lineH = float(f->lineHeight(fontSize_)) * lineSpacing_;
    if (vWrap_ == VerticalWrapMode::Truncate && lineH > 0) {
        // A height of 60 with 20 per line fits 3 lines, 59 fits 2. The max keeps a negative height
        // from reaching the unsigned cast.
        std::size_t fit = static_cast<std::size_t>(std::max(0.f, std::floor((r.height + 0.01f) / lineH)));
        // A single line always shows (a label a little lower than its font).
        if (fit == 0) fit = 1;
        if (lines.size() > fit) lines.resize(fit);
    }
    lineCount_ = static_cast<int>(lines.size());
    const int anchor = static_cast<int>(alignment_);
    // Anchors run row by row from the upper left: 5 (middle right) gives column 2, row 1.
    const int column = anchor % 3, row = anchor / 3;
    const float block = lineH * float(lines.size());
    // y up: the top of the block.
    float top = row == 0 ? r.yMax() : row == 1 ? r.y + (r.height + block) * 0.5f : r.y + block;
    CharacterInfo info;
    for (std::size_t li = 0; li < lines.size(); ++li) {
        float width = 0;
        for (auto& g : lines[li]) width += g.advance;
        float x = column == 0 ? r.x : column == 1 ? r.x + (r.width - width) * 0.5f : r.xMax() - width;
        // Whole pixels keep glyphs crisp.
        x = std::round(x);
        // Extra line spacing is split evenly above and below the glyphs: a font height of 20 at
        // spacing 1.5 gives lines of 30, with the text 5 lower.
        float baseline = std::round(top - lineH * float(li) - float(f->ascent(fontSize_)) -
                                    (lineH - float(f->lineHeight(fontSize_))) * 0.5f);
        for (auto& g : lines[li]) {
            f->GetCharacterInfo(g.c, info, fontSize_);
            // Glyphs with an empty box, such as spaces, add no quad but still move x on.
            if (info.maxX > info.minX && info.maxY > info.minY) {
                out.AddQuad({x + info.minX, baseline + info.minY}, {x + info.maxX, baseline + info.maxY},
                            {info.uv.x, info.uv.y}, {info.uv.xMax(), info.uv.yMax()}, g.color);
            }
            x += g.advance;
        }
    }
}

}  // namespace engine
