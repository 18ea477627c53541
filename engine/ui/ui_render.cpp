/*
 * Draws canvases as batches of textured quads in pixel coordinates. The passes handed to Graphics
 * pick the root canvases for a camera or for the overlay, sort them and call DrawCanvas on each.
 * DrawCanvas gathers the graphics in hierarchy order, has their meshes built, then turns the
 * vertices into pixels and appends them to a Batch, which Flush draws whenever the texture,
 * material, kind or clip changes. The materials, the mesh and the draw call counter live in one
 * RenderState shared by every canvas, so the drawing is not reentrant.
 */
#include "engine/ui/ui_render.h"

#include <algorithm>
#include <memory>

#include "engine/core/game_object.h"
#include "engine/gfx/camera.h"
#include "engine/gfx/graphics.h"
#include "engine/gfx/material.h"
#include "engine/gfx/mesh.h"
#include "engine/gfx/shader.h"
#include "engine/gfx/texture.h"
#include "engine/ui/canvas.h"
#include "engine/ui/graphic.h"
#include "engine/ui/rect_transform.h"

namespace engine::ui_detail {

namespace {

std::shared_ptr<Shader> UIShader() {
    static std::shared_ptr<Shader> shader = [] {
        ShaderPass pass;
        // The vertices arrive in target pixels, and zw serves as one over the target's size: x =
        // 400 on a target 800 wide gives 400 / 800 * 2 - 1 = 0, the middle of clip space.
        pass.vertex = R"(
out vec2 v_UV;
out vec4 v_Color;
void main() {
    v_UV = stage_TexCoord;
    v_Color = stage_Color;
    vec2 p = stage_Vertex.xy * stage_TargetSize.zw * 2.0 - 1.0;
    gl_Position = vec4(p, 0.0, 1.0);
}
)";
        // Text takes only its coverage from the texture's red channel and its colour from the
        // vertex; images multiply the whole texel by the vertex colour.
        pass.fragment = R"(
in vec2 v_UV;
in vec4 v_Color;
uniform sampler2D _MainTex;
uniform float _TextMode;
void main() {
    vec4 t = texture(_MainTex, v_UV);
    stage_FragColor = _TextMode > 0.5 ? vec4(v_Color.rgb, v_Color.a * t.r) : v_Color * t;
}
)";
        // With no depth test or depth write, the order of the triangles alone decides what covers
        // what. Culling is off so that mirrored or turned quads still show.
        pass.blend = BlendMode::Alpha;
        pass.zWrite = false;
        pass.zTest = DepthTest::Always;
        pass.cull = CullMode::Off;
        // White is the neutral factor in the shader, so a graphic without a texture shows its
        // plain vertex colour.
        ShaderProperty tex{"_MainTex", ShaderPropertyType::Texture, {}, TextureDefault::White};
        ShaderProperty mode{"_TextMode", ShaderPropertyType::Float, {}, TextureDefault::White};
        return Shader::Register({"UI/Default", {tex, mode}, {pass}, 3000});
    }();
    return shader;
}

struct RenderState {
    std::shared_ptr<Material> imageMaterial, textMaterial;
    std::shared_ptr<Mesh> mesh;
    int drawCalls = 0;
};

// Builds the shared objects on first use. The mesh marks them as ready, which is why it is created
// last.
RenderState& R() {
    static RenderState r;
    if (!r.mesh) {
        r.imageMaterial = std::make_shared<Material>(UIShader());
        r.imageMaterial->setName("UI Default");
        r.textMaterial = std::make_shared<Material>(UIShader());
        r.textMaterial->setName("UI Text");
        r.textMaterial->SetFloat("_TextMode", 1.f);
        r.mesh = std::make_shared<Mesh>("UI batch");
    }
    return r;
}

// A run of consecutive quads that one draw call can cover, with the state they share.
struct Batch {
    Texture* texture = nullptr;
    Material* material = nullptr;  // null: the default for its kind
    bool text = false;
    bool clipped = false;
    Rect clip;
    std::vector<Vector3> verts;
    std::vector<Vector2> uvs;
    std::vector<Color> colors;
    std::vector<int> tris;
    // The rectangles are compared only when both sides are clipped; an unclipped batch may hold a
    // stale clip.
    bool Same(Texture* t, Material* m, bool isText, bool c, const Rect& r) const {
        return texture == t && material == m && text == isText && clipped == c && (!c || clip == r);
    }
};

// Draws the gathered quads and leaves the batch empty for reuse, with its state fields untouched.
// An empty batch returns at once, so DrawCanvas may flush before its first quad.
void Flush(Batch& b) {
    if (b.tris.empty()) return;
    RenderState& r = R();
    Mesh& mesh = *r.mesh;
    mesh.Clear();
    mesh.setVertices(std::move(b.verts));
    mesh.setUv(std::move(b.uvs));
    mesh.setColors(std::move(b.colors));
    mesh.setTriangles(std::move(b.tris));
    // A moved-from vector has unspecified contents, so each is cleared before it is filled again.
    b.verts.clear();
    b.uvs.clear();
    b.colors.clear();
    b.tris.clear();
    Material* mat = b.material ? b.material : (b.text ? r.textMaterial.get() : r.imageMaterial.get());
    // Holds the texture for the length of the draw; it must already be owned by a shared_ptr.
    std::shared_ptr<Texture> tex = b.texture ? b.texture->shared_from_this() : nullptr;
    mat->SetTexture("_MainTex", tex);
    Graphics::DrawPixelMesh(mesh, *mat, b.clipped ? &b.clip : nullptr);
    // The shared materials must not keep the texture alive.
    mat->SetTexture("_MainTex", nullptr);
    ++r.drawCalls;
}

// Walks depth first, parent before children, so children draw over their parent and later siblings
// over earlier ones. An inactive object ends the walk for its whole subtree.
void Collect(Transform* t, std::vector<Graphic*>& out) {
    GameObject* go = t->gameObject();
    if (!go->activeInHierarchy()) return;
    for (std::size_t i = 0; i < go->componentCount(); ++i)
        if (auto* g = dynamic_cast<Graphic*>(go->componentAt(i)); g && g->alive() && g->isActiveAndEnabled()) out.push_back(g);
    for (Transform* c : t->children()) Collect(c, out);
}

bool SortCanvas(Canvas* a, Canvas* b) { return a->sortingOrder() < b->sortingOrder(); }

void CameraPass(Camera& camera) {
    std::vector<Canvas*> mine;
    for (Canvas* c : Canvas::RootCanvases())
        if (c->drawCamera() == &camera) mine.push_back(c);
    // The stable sort keeps canvases of equal sorting order in the order RootCanvases gives them.
    std::stable_sort(mine.begin(), mine.end(), SortCanvas);
    for (Canvas* c : mine) DrawCanvas(*c);
}

void OverlayPass() {
    std::vector<Canvas*> overlays;
    for (Canvas* c : Canvas::RootCanvases())
        if (!c->drawCamera()) overlays.push_back(c);
    std::stable_sort(overlays.begin(), overlays.end(), SortCanvas);
    for (Canvas* c : overlays) DrawCanvas(*c);
}

}  // namespace

void InstallPasses() {
    static bool installed = false;
    if (installed) return;
    installed = true;
    // The last callback tells whether the overlay pass has anything to draw, that is, whether some
    // root canvas has no draw camera.
    Graphics::SetUIPasses(CameraPass, OverlayPass, [] {
        for (Canvas* c : Canvas::RootCanvases())
            if (!c->drawCamera()) return true;
        return false;
    });
}

void CollectGraphics(Canvas& canvas, std::vector<Graphic*>& out) {
    out.clear();
    Collect(canvas.transform(), out);
}

int lastDrawCalls() { return R().drawCalls; }

void DrawCanvas(Canvas& canvas) {
    RenderState& r = R();
    // The counter restarts here, so lastDrawCalls covers one canvas and not a whole frame.
    r.drawCalls = 0;
    canvas.UpdateCanvas();
    std::vector<Graphic*> graphics;
    CollectGraphics(canvas, graphics);
    // Build every mesh first: a text may rebuild the font atlas, which makes
    // texts built before it stale; they rebuild once more.
    for (Graphic* g : graphics) g->mesh();
    for (Graphic* g : graphics)
        if (g->isText()) g->mesh();

    Batch batch;
    for (Graphic* g : graphics) {
        const UIMesh& m = g->mesh();
        if (m.vertices.empty()) continue;
        RectTransform* rt = g->rectTransform();
        if (!rt) continue;
        Rect clip;
        bool clipped = RectMask2D::ClipAt(rt, canvas, clip);
        if (clipped && (clip.width <= 0 || clip.height <= 0)) continue;
        const Matrix4x4 toWorld = rt->localToWorldMatrix();
        // Fully outside its mask: skipped (long scroll lists).
        if (clipped) {
            Vector3 w[4];
            rt->GetWorldCorners(w);
            Vector2 p[4];
            for (int i = 0; i < 4; ++i) p[i] = canvas.WorldToPixel(w[i]);
            Rect b = PixelBounds(p);
            Rect in = Intersect(b, clip);
            // A rect without area has an empty intersection wherever it lies, so it proves nothing
            // about visibility and is not skipped.
            if ((in.width <= 0 || in.height <= 0) && b.width > 0 && b.height > 0) continue;
        }
        Texture* tex = g->mainTexture();
        Material* mat = g->material() ? g->material().get() : nullptr;
        // Only neighbours in draw order merge, since reordering would change what covers what:
        // textures A, A, B, A take three draws.
        if (!batch.Same(tex, mat, g->isText(), clipped, clip)) {
            Flush(batch);
            batch.texture = tex;
            batch.material = mat;
            batch.text = g->isText();
            batch.clipped = clipped;
            batch.clip = clip;
        }
        const float alpha = CanvasGroup::AlphaAt(rt);
        const Color tint = g->tint();
        // Four vertices make one quad; an incomplete group at the end is ignored.
        for (std::size_t q = 0; q + 3 < m.vertices.size(); q += 4) {
            const int base = static_cast<int>(batch.verts.size());
            for (std::size_t k = 0; k < 4; ++k) {
                const UIVertex& v = m.vertices[q + k];
                // Positions become pixels here, so graphics with different transforms can share
                // one mesh.
                Vector2 px = canvas.WorldToPixel(toWorld.MultiplyPoint({v.position.x, v.position.y, 0}));
                batch.verts.push_back({px.x, px.y, 0});
                batch.uvs.push_back(v.uv);
                batch.colors.push_back({v.color.r * tint.r, v.color.g * tint.g, v.color.b * tint.b, v.color.a * tint.a * alpha});
            }
            // Indices count from the batch's start: the second quad has base 4 and gives 4, 5, 6
            // and 4, 6, 7.
            batch.tris.insert(batch.tris.end(), {base, base + 1, base + 2, base, base + 2, base + 3});
        }
    }
    // The loop flushes only on a change of state, so the last run is still waiting here.
    Flush(batch);
}

}  // namespace engine::ui_detail
