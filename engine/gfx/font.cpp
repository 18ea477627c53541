/*
 * Renders glyphs with FreeType into an atlas texture on demand, measures text, decodes UTF-8 and
 * splits rich text into coloured runs. GetCharacterInfo looks a glyph up by character and size and
 * calls Rasterise on a miss, which packs the bitmap into the atlas in rows. texture() uploads
 * pending pixels, so it is called after the glyphs have been requested. ResetAtlas replaces the
 * texture and empties the cache, so rectangles and texture pointers taken before it no longer
 * match; the generation number reveals this.
 */
#include "engine/gfx/font.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <fmt/format.h>

#include <algorithm>
#include <cstring>
#include <filesystem>

#include "engine/core/debug.h"

namespace engine {

namespace {

// Initialised once, on the first call, and kept. A failed initialisation leaves null, which Load
// tests before using it.
FT_Library Library() {
    static FT_Library lib = [] {
        FT_Library l = nullptr;
        if (FT_Init_FreeType(&l) != 0) l = nullptr;
        return l;
    }();
    return lib;
}

// The side doubles from 512 to 1024 to 2048 texels; at the maximum the atlas is emptied instead of
// enlarged.
constexpr int kStartAtlas = 512;
constexpr int kMaxAtlas = 2048;
// One empty texel between glyphs keeps bilinear filtering from picking up a neighbour's coverage.
constexpr int kPadding = 1;

// Size in the high half, code point in the low half: 'A' (0x41) at 16 pixels gives 0x1000000041.
std::uint64_t Key(char32_t c, int size) { return (static_cast<std::uint64_t>(size) << 32) | c; }

}  // namespace

struct Font::Impl {
    FT_Face face = nullptr;
    int currentSize = 0;
    ~Impl() {
        if (face) FT_Done_Face(face);
    }
    // One face serves all sizes, and its metrics and glyph slot follow the last size set. Each
    // user therefore calls this first; the cached value skips repeated FreeType calls. The width
    // of 0 means same as the height.
    void SetSize(int size) {
        if (size != currentSize) {
            FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(size));
            currentSize = size;
        }
    }
};

Font::Font() : impl_(std::make_unique<Impl>()) {}
Font::~Font() = default;

std::shared_ptr<Font> Font::Load(const std::string& path, int faceIndex) {
    if (!Library()) {
        Debug::LogError("Font: FreeType is unavailable");
        return nullptr;
    }
    // The constructor is private, so std::make_shared cannot reach it.
    std::shared_ptr<Font> font(new Font());
    if (FT_New_Face(Library(), path.c_str(), faceIndex, &font->impl_->face) != 0) {
        font->impl_->face = nullptr;
        Debug::LogError(fmt::format("Font: cannot load \"{}\"", path));
        return nullptr;
    }
    font->setName(font->impl_->face->family_name ? font->impl_->face->family_name : path);
    font->ResetAtlas(kStartAtlas);
    return font;
}

std::string Font::FindSystemCJKFont() {
    // Preferred first; any Noto CJK face will do.
    const char* known[] = {"/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc",
                           "/usr/share/fonts/opentype/noto/NotoSerifCJK-Regular.ttc",
                           "/usr/share/fonts/truetype/noto/NotoSansCJK-Regular.ttc"};
    std::error_code ec;
    for (const char* p : known)
        if (std::filesystem::exists(p, ec)) return p;
    // The error_code overloads end the scan on a missing or unreadable directory instead of
    // throwing. The first match wins, in whatever order the file system lists entries.
    for (auto it = std::filesystem::recursive_directory_iterator("/usr/share/fonts", ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
        std::string name = it->path().filename().string();
        if (name.find("CJK") != std::string::npos && name.find("Regular") != std::string::npos) return it->path().string();
    }
    return {};
}

std::shared_ptr<Font> Font::Default() {
    // Never freed: its atlas must not be released during static destruction.
    static auto* font = new std::shared_ptr<Font>([] {
        std::string path = FindSystemCJKFont();
        if (path.empty()) {
            Debug::LogError("Font: no CJK font under /usr/share/fonts (install fonts-noto-cjk)");
            return std::shared_ptr<Font>();
        }
        return Load(path, 0);
    }());
    return *font;
}

// Creates a new texture object rather than clearing the old one, so holders of the old pointer
// keep the old picture. The cache must go with it, because its rectangles point into the old
// atlas.
void Font::ResetAtlas(int size) {
    atlas_ = std::make_shared<Texture2D>(size, size, TextureFormat::R8, false);
    atlas_->setName(name() + " atlas");
    atlas_->setFilterMode(FilterMode::Bilinear);
    atlas_->setWrapMode(TextureWrapMode::Clamp);
    glyphs_.clear();
    penX_ = penY_ = rowHeight_ = 0;
    ++generation_;
    atlasDirty_ = true;
}

bool Font::HasCharacter(char32_t c) const { return impl_->face && FT_Get_Char_Index(impl_->face, c) != 0; }

int Font::lineHeight(int size) const {
    if (!impl_->face) return size;
    impl_->SetSize(size);
    // FreeType metrics are in 1/64 pixel: a height of 1280 becomes 20 pixels.
    return static_cast<int>(impl_->face->size->metrics.height >> 6);
}

int Font::ascent(int size) const {
    if (!impl_->face) return size;
    impl_->SetSize(size);
    return static_cast<int>(impl_->face->size->metrics.ascender >> 6);
}

// Returns true when the font has a real glyph. Glyph 0, the missing-character shape, is still
// drawn and described in `out`, but yields false.
bool Font::Rasterise(char32_t c, int size, CharacterInfo& out) {
    FT_Face face = impl_->face;
    impl_->SetSize(size);
    FT_UInt glyph = FT_Get_Char_Index(face, c);
    if (FT_Load_Glyph(face, glyph, FT_LOAD_RENDER) != 0) return false;
    FT_GlyphSlot slot = face->glyph;
    int w = static_cast<int>(slot->bitmap.width), h = static_cast<int>(slot->bitmap.rows);
    int atlasSize = atlas_->width();
    // Starts a new row above the tallest glyph of this one. In a 512 atlas with the pen at 500, a
    // width of 11 just fits and 12 wraps.
    if (penX_ + w + kPadding > atlasSize) {
        penX_ = 0;
        penY_ += rowHeight_ + kPadding;
        rowHeight_ = 0;
    }
    if (penY_ + h + kPadding > atlasSize) {
        // Full: grow while we may, else start over with only what is asked from now on.
        ResetAtlas(std::min(atlasSize * 2, kMaxAtlas));
        if (atlasSize >= kMaxAtlas) Debug::LogWarning("Font: glyph atlas full; rebuilt from empty");
        // The reset cleared the pen and the texture, so the glyph is rendered and placed again
        // from the start.
        return Rasterise(c, size, out);
    }
    // Bitmap rows are top-down; the atlas is bottom-up.
    for (int row = 0; row < h; ++row) {
        // The pitch is the distance in bytes between rows and may exceed the width.
        const std::uint8_t* src = slot->bitmap.buffer + row * slot->bitmap.pitch;
        // With a height of 10 and the pen at 20, row 0 lands on y 29 and row 9 on y 20.
        int y = penY_ + (h - 1 - row);
        for (int x = 0; x < w; ++x) atlas_->SetPixel(penX_ + x, y, Color(src[x] / 255.f, 0, 0, 1));
    }
    out.index = c;
    out.size = size;
    // A 16x32 glyph at (128, 64) in a 512 atlas gets (0.25, 0.125, 0.03125, 0.0625).
    out.uv = {float(penX_) / atlasSize, float(penY_) / atlasSize, float(w) / atlasSize, float(h) / atlasSize};
    out.minX = slot->bitmap_left;
    out.maxX = slot->bitmap_left + w;
    out.maxY = slot->bitmap_top;
    out.minY = slot->bitmap_top - h;
    out.advance = static_cast<float>(slot->advance.x) / 64.f;
    penX_ += w + kPadding;
    rowHeight_ = std::max(rowHeight_, h);
    atlasDirty_ = true;
    return glyph != 0;
}

bool Font::GetCharacterInfo(char32_t c, CharacterInfo& info, int size) {
    if (!impl_->face || size <= 0) {
        info = {};
        return false;
    }
    auto it = glyphs_.find(Key(c, size));
    if (it == glyphs_.end()) {
        CharacterInfo made;
        Rasterise(c, size, made);
        // Rasterise may have emptied the cache, so the entry is inserted by key afterwards. A
        // glyph that failed to load is cached as an empty entry and is not tried again until the
        // next reset.
        it = glyphs_.emplace(Key(c, size), made).first;
    }
    info = it->second;
    return HasCharacter(c);
}

void Font::RequestCharactersInTexture(std::string_view text, int size) {
    CharacterInfo info;
    for (char32_t c : DecodeUtf8(text))
        if (c != '\n') GetCharacterInfo(c, info, size);
}

// Rasterises the characters it measures. With advances 10, 10 and 8 and a line height of 20,
// "ab\nc" measures 20 by 40. Empty text still counts as one line.
Vector2 Font::MeasureText(std::string_view text, int size) {
    float width = 0, line = 0;
    int lines = 1;
    CharacterInfo info;
    for (char32_t c : DecodeUtf8(text)) {
        if (c == '\n') {
            width = std::max(width, line);
            line = 0;
            ++lines;
            continue;
        }
        GetCharacterInfo(c, info, size);
        line += info.advance;
    }
    return {std::max(width, line), float(lines * lineHeight(size))};
}

const std::shared_ptr<Texture2D>& Font::texture() {
    // Many new glyphs cost a single upload, made when the texture is next asked for.
    if (atlasDirty_) {
        atlas_->Apply(false);
        atlasDirty_ = false;
    }
    return atlas_;
}

std::u32string Font::DecodeUtf8(std::string_view s) {
    std::u32string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size();) {
        unsigned char b = static_cast<unsigned char>(s[i]);
        // The leading bits give the sequence length: 0xE4 >> 4 is 14, so three bytes. A stray
        // continuation byte matches nothing and gives 0.
        int len = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 0;
        if (len == 0 || i + len > s.size()) {
            out.push_back(0xFFFD);
            ++i;
            continue;
        }
        // Keeps the payload bits of the lead byte. For E4 B8 AD that is 4, then 0x138, then
        // 0x4E2D.
        char32_t c = len == 1 ? b : b & (0xFF >> (len + 1));
        bool ok = true;
        for (int k = 1; k < len; ++k) {
            unsigned char cb = static_cast<unsigned char>(s[i + k]);
            if ((cb & 0xC0) != 0x80) {
                ok = false;
                break;
            }
            c = (c << 6) | (cb & 0x3F);
        }
        if (!ok) {
            out.push_back(0xFFFD);
            // Skips just the lead byte, so a valid character starting inside the broken sequence
            // is still found.
            ++i;
            continue;
        }
        out.push_back(c);
        i += static_cast<std::size_t>(len);
    }
    return out;
}

namespace {

// Accepts a lower-case colour name, "#RRGGBB" or "#RRGGBBAA", and leaves `out` untouched on
// failure.
bool ParseColor(std::string_view v, Color& out) {
    struct Named {
        const char* name;
        Color color;
    } names[] = {{"red", {1, 0, 0}},        {"green", {0, 0.5f, 0}},   {"blue", {0, 0, 1}},
                 {"white", {1, 1, 1}},      {"black", {0, 0, 0}},      {"yellow", {1, 0.92f, 0.016f}},
                 {"cyan", {0, 1, 1}},       {"magenta", {1, 0, 1}},    {"grey", {0.5f, 0.5f, 0.5f}},
                 {"gray", {0.5f, 0.5f, 0.5f}}, {"orange", {1, 0.65f, 0}}, {"lime", {0, 1, 0}}};
    for (auto& n : names)
        if (v == n.name) {
            out = n.color;
            return true;
        }
    if (v.size() != 7 && v.size() != 9) return false;
    if (v[0] != '#') return false;
    // Alpha stays 1 when two digits for it are absent: "#FF8000" becomes about (1, 0.5, 0, 1).
    float ch[4] = {1, 1, 1, 1};
    for (std::size_t i = 0; i * 2 + 1 < v.size(); ++i) {
        unsigned value = 0;
        for (int k = 0; k < 2; ++k) {
            char c = v[1 + i * 2 + k];
            int d = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
            if (d < 0) return false;
            value = value * 16 + static_cast<unsigned>(d);
        }
        ch[i] = value / 255.f;
    }
    out = {ch[0], ch[1], ch[2], ch[3]};
    return true;
}

}  // namespace

std::vector<TextRun> ParseRichText(std::string_view text, Color baseColor) {
    std::vector<TextRun> runs;
    // The base colour stays at the bottom; a surplus "</color>" does not pop it and remains as
    // text.
    std::vector<Color> stack{baseColor};
    std::string current;
    // Emits the pending text in the current colour, so it must run before the stack changes. Empty
    // runs are dropped.
    auto flush = [&] {
        if (!current.empty()) runs.push_back({std::move(current), stack.back()});
        current.clear();
    };
    for (std::size_t i = 0; i < text.size();) {
        if (text[i] == '<') {
            std::size_t close = text.find('>', i);
            if (close != std::string_view::npos) {
                std::string_view tag = text.substr(i + 1, close - i - 1);
                Color c;
                if (tag.starts_with("color=") && ParseColor(tag.substr(6), c)) {
                    flush();
                    stack.push_back(c);
                    i = close + 1;
                    continue;
                }
                if (tag == "/color" && stack.size() > 1) {
                    flush();
                    stack.pop_back();
                    i = close + 1;
                    continue;
                }
                if (tag == "b" || tag == "/b" || tag == "i" || tag == "/i" || tag == "/size" || tag.starts_with("size=")) {
                    i = close + 1;
                    continue;
                }
            }
        }
        // An unrecognised "<" is kept alone and scanning resumes right after it, so "<<b>" gives
        // "<".
        current.push_back(text[i]);
        ++i;
    }
    flush();
    return runs;
}

}  // namespace engine
