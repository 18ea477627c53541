/*
 * Turns a frame's GUI calls into quads and draws them over the screen. Draw walks the list in
 * order; AddRect and AddText append to shared vertex, uv, colour and index buffers, and Flush
 * sends these through one mesh and material and leaves them empty. A call's shapes are flushed
 * before its text, so a label lies on top of its background. Rects are in screen pixels with y
 * growing downwards, and clips_ is a stack whose last entry, if there is one, limits each flush.
 */
#include "engine/gfx/gui_renderer.h"

#include <algorithm>

#include "engine/gfx/detail/device.h"
#include "engine/gfx/detail/gl.h"
#include "engine/gfx/detail/gpu_mesh.h"
#include "engine/gfx/detail/render_pass.h"

namespace engine {

namespace {
constexpr Color kBoxColor{0.1f, 0.1f, 0.1f, 0.7f};
constexpr Color kButtonColor{0.25f, 0.25f, 0.25f, 0.85f};
// Gap in pixels between a rect's edge and its text. CalcSize adds it on both sides, so a rect of
// the measured size has room for the inset AddText applies.
constexpr float kPadding = 4;
}  // namespace

// defaultFont_ tests the member, not the moved-from parameter; this relies on font_ being declared
// before it.
GLGUIRenderer::GLGUIRenderer(std::shared_ptr<Font> font, int defaultFontSize)
    : font_(std::move(font)), defaultFont_(!font_), defaultSize_(std::max(1, defaultFontSize)) {
    material_ = std::make_shared<Material>(Shader::Find("Hidden/GUI"));
    mesh_ = std::make_shared<Mesh>("GUI");
}

Font* GLGUIRenderer::font() {
    // The system font is large; a stage that never shows text never reads it.
    if (defaultFont_) {
        // Cleared before the load, so a default font that comes back null is not requested again
        // on each call.
        defaultFont_ = false;
        font_ = Font::Default();
    }
    return font_.get();
}

Vector2 GLGUIRenderer::CalcSize(std::string_view text, const GUIStyle& style) {
    // Without a font the size is an estimate, half the font size per byte: 10 bytes at size 16
    // give 80 x 16.
    if (!font()) return {float(text.size()) * SizeOf(style) * 0.5f, float(SizeOf(style))};
    std::string plain;
    // Only the text of the runs is measured, so markup takes up no width.
    for (auto& run : ParseRichText(text, style.textColor)) plain += run.text;
    Vector2 s = font()->MeasureText(plain, SizeOf(style));
    return {s.x + 2 * kPadding, s.y + 2 * kPadding};
}

void GLGUIRenderer::AddRect(Rect r, Color c) {
    // Indices count from the first vertex of this quad, so several rects can share one batch: the
    // second rect starts at 4.
    int base = static_cast<int>(verts_.size());
    verts_.insert(verts_.end(), {{r.x, r.y, 0}, {r.xMax(), r.y, 0}, {r.xMax(), r.yMax(), 0}, {r.x, r.yMax(), 0}});
    uvs_.insert(uvs_.end(), {{0, 0}, {1, 0}, {1, 1}, {0, 1}});
    colors_.insert(colors_.end(), {c, c, c, c});
    tris_.insert(tris_.end(), {base, base + 1, base + 2, base, base + 2, base + 3});
}

void GLGUIRenderer::AddText(Rect r, std::string_view text, const GUIStyle& style, Color tint) {
    if (!font() || text.empty()) return;
    int size = SizeOf(style);
    auto runs = ParseRichText(text, style.textColor);
    // Lines of (code point, colour), then placed by the style's anchor.
    struct Glyph {
        char32_t c;
        Color color;
    };
    // Starts with one line, so text without a line break still has somewhere to go; a trailing
    // break adds an empty line that counts towards the block height.
    std::vector<std::vector<Glyph>> lines(1);
    for (auto& run : runs)
        for (char32_t c : Font::DecodeUtf8(run.text)) {
            if (c == '\n') lines.emplace_back();
            else lines.back().push_back({c, run.color});
        }
    int lineHeight = font()->lineHeight(size);
    float blockHeight = float(lineHeight * static_cast<int>(lines.size()));
    int anchor = static_cast<int>(style.alignment);
    // The anchor value is read as a 3 x 3 grid, row by row: 5 gives column 2 and row 1, which is
    // right-aligned and vertically centred.
    int column = anchor % 3, row = anchor / 3;
    float top = row == 0 ? r.y + kPadding : row == 1 ? r.y + (r.height - blockHeight) * 0.5f : r.yMax() - kPadding - blockHeight;
    CharacterInfo info;
    for (std::size_t li = 0; li < lines.size(); ++li) {
        // The line is measured before it is placed, because centred and right-aligned starts
        // depend on its full width.
        float width = 0;
        for (auto& g : lines[li]) {
            font()->GetCharacterInfo(g.c, info, size);
            width += info.advance;
        }
        float x = column == 0 ? r.x + kPadding : column == 1 ? r.x + (r.width - width) * 0.5f : r.xMax() - kPadding - width;
        float baseline = top + float(lineHeight) * float(li) + float(font()->ascent(size));
        for (auto& g : lines[li]) {
            font()->GetCharacterInfo(g.c, info, size);
            // A glyph with an empty box, such as a space, adds no quad but still moves the pen.
            if (info.maxX > info.minX && info.maxY > info.minY) {
                int base = static_cast<int>(verts_.size());
                float x0 = x + info.minX, x1 = x + info.maxX;
                float y0 = baseline - info.maxY, y1 = baseline - info.minY;  // y grows downwards
                verts_.insert(verts_.end(), {{x0, y0, 0}, {x1, y0, 0}, {x1, y1, 0}, {x0, y1, 0}});
                float u0 = info.uv.x, u1 = info.uv.xMax(), vTop = info.uv.yMax(), vBottom = info.uv.y;
                // The upper screen edge y0 takes the larger v, since v grows upwards while screen
                // y grows downwards.
                uvs_.insert(uvs_.end(), {{u0, vTop}, {u1, vTop}, {u1, vBottom}, {u0, vBottom}});
                Color c{g.color.r * tint.r, g.color.g * tint.g, g.color.b * tint.b, g.color.a * tint.a};
                colors_.insert(colors_.end(), {c, c, c, c});
                tris_.insert(tris_.end(), {base, base + 1, base + 2, base, base + 2, base + 3});
            }
            x += info.advance;
        }
    }
}

void GLGUIRenderer::Flush(bool text) {
    if (tris_.empty()) return;
    mesh_->Clear();
    mesh_->setVertices(std::move(verts_));
    mesh_->setUv(std::move(uvs_));
    mesh_->setColors(std::move(colors_));
    mesh_->setTriangles(std::move(tris_));
    // A moved-from vector has no guaranteed content, so each is cleared to make the next batch's
    // indices start at 0 again.
    verts_.clear();
    uvs_.clear();
    colors_.clear();
    tris_.clear();
    material_->SetFloat("_TextMode", text ? 1.f : 0.f);
    material_->SetTexture("_MainTex", text && font() ? std::static_pointer_cast<Texture>(font()->texture()) : nullptr);
    auto& gpu = mesh_->gpu();
    // The buffers are already empty here, so a failed upload drops this batch without carrying it
    // into the next.
    if (!detail::UploadMesh(gpu, *mesh_)) return;
    int w = 0, h = 0;
    detail::BindTarget(nullptr, w, h);
    detail::DrawUniforms u;
    u.targetSize = {float(w), float(h), 1.f / w, 1.f / h};
    if (!clips_.empty()) {
        // Scissor rectangles count from the lower left.
        const Rect& c = clips_.back();
        glEnable(GL_SCISSOR_TEST);
        // Flips y: on a 1080 pixel high screen a clip from y 100 to 300 starts at 1080 - 300 =
        // 780.
        glScissor(static_cast<GLint>(c.x), static_cast<GLint>(float(h) - c.yMax()), static_cast<GLsizei>(c.width),
                  static_cast<GLsizei>(c.height));
    }
    if (detail::BindMaterialPass(*material_, 0, u, glm::mat4(1.f))) detail::DrawSubMesh(gpu, 0);
    // Switched off even when the pass did not bind, so the clip does not leak into later drawing.
    glDisable(GL_SCISSOR_TEST);
    detail::FinishTarget(nullptr);
}

void GLGUIRenderer::Draw(const std::vector<GUIDrawCall>& calls) {
    // Nothing to draw must not start the device (hosts start it lazily).
    if (calls.empty() || !detail::Device::Ensure()) return;
    // A scroll view left open in the previous list must not clip this one.
    clips_.clear();
    for (const GUIDrawCall& call : calls) {
        Color tint = call.color;
        // A control scrolled out of its view draws nothing: skip its draws.
        if (call.kind != GUIDrawKind::BeginScrollView && call.kind != GUIDrawKind::EndScrollView && !clips_.empty()) {
            // Scroll view calls are exempt from this test, since skipping one would unbalance the
            // stack. A rect that only touches the clip's edge counts as outside.
            const Rect& c = clips_.back();
            if (call.rect.x >= c.xMax() || call.rect.xMax() <= c.x || call.rect.y >= c.yMax() ||
                call.rect.yMax() <= c.y)
                continue;
        }
        switch (call.kind) {
            case GUIDrawKind::Box:
            case GUIDrawKind::Window:
                if (call.style.drawBackground) AddRect(call.rect, kBoxColor);
                break;
            case GUIDrawKind::Button:
                if (call.style.drawBackground) AddRect(call.rect, kButtonColor);
                break;
            case GUIDrawKind::Toggle: {
                float s = std::min(call.rect.height, 16.f);
                // The box is at most 16 pixels and centred vertically: a 20 pixel high rect puts
                // it 2 pixels down.
                Rect box{call.rect.x, call.rect.y + (call.rect.height - s) * 0.5f, s, s};
                AddRect(box, kButtonColor);
                if (call.value) AddRect({box.x + 3, box.y + 3, box.width - 6, box.height - 6}, Color(0.9f, 0.9f, 0.9f, 1));
                break;
            }
            case GUIDrawKind::TextField:
                // A light field; the one with the keyboard gets a frame.
                if (call.focused) AddRect({call.rect.x - 2, call.rect.y - 2, call.rect.width + 4, call.rect.height + 4},
                                          Color(0.3f, 0.6f, 1, 1));
                if (call.style.drawBackground) AddRect(call.rect, Color(0.93f, 0.93f, 0.9f, 1));
                break;
            case GUIDrawKind::HorizontalSlider: {
                const Rect& r = call.rect;
                AddRect({r.x, r.y + r.height * 0.4f, r.width, r.height * 0.2f}, kButtonColor);
                const float thumb = std::min(r.height, 16.f);
                // The thumb travels the width less its own size, so it stays within the track: 116
                // wide with a 16 pixel thumb and number 0.5 puts it 50 pixels in.
                AddRect({r.x + (r.width - thumb) * std::clamp(call.number, 0.f, 1.f), r.y + (r.height - thumb) * 0.5f,
                         thumb, thumb},
                        Color(0.85f, 0.85f, 0.85f, 1));
                break;
            }
            default: break;
        }
        // Shapes and text need different _TextMode and _MainTex values, so they cannot share a
        // batch.
        Flush(false);
        if (call.kind == GUIDrawKind::BeginScrollView) {
            Rect r = call.rect;
            if (!clips_.empty()) {
                const Rect& o = clips_.back();
                float x0 = std::max(r.x, o.x), y0 = std::max(r.y, o.y);
                float x1 = std::min(r.xMax(), o.xMax()), y1 = std::min(r.yMax(), o.yMax());
                // A nested view is cut to its parent: 80 to 150 inside 0 to 100 leaves 80 to 100.
                // Disjoint views give a zero size, which hides their content.
                r = {x0, y0, std::max(0.f, x1 - x0), std::max(0.f, y1 - y0)};
            }
            clips_.push_back(r);
            continue;
        }
        if (call.kind == GUIDrawKind::EndScrollView) {
            // An end without a matching begin is ignored.
            if (!clips_.empty()) clips_.pop_back();
            continue;
        }
        Rect textRect = call.rect;
        GUIStyle style = call.style;
        // Must use the same box size as the Toggle case above, plus a 4 pixel gap.
        if (call.kind == GUIDrawKind::Toggle) textRect.x += std::min(call.rect.height, 16.f) + 4;
        if (call.kind == GUIDrawKind::HorizontalSlider) continue;
        if (call.kind == GUIDrawKind::TextField) {
            // Together with AddText's own padding this insets the text 8 pixels from either side.
            textRect.x += kPadding;
            textRect.width = std::max(0.f, textRect.width - 2 * kPadding);
        }
        if (call.kind == GUIDrawKind::Window) {
            // Limits the text to a title strip at the window's top: a 20 pixel line gives 28. The
            // alignment is changed on a local copy of the style.
            textRect.height = float(font() ? font()->lineHeight(SizeOf(style)) : 16) + 2 * kPadding;
            style.alignment = TextAnchor::UpperCenter;
        }
        AddText(textRect, call.text, style, tint);
        Flush(true);
    }
}

}  // namespace engine
