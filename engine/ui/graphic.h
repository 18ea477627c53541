#pragma once
// Sprite, Graphic, Image and RawImage: what a canvas draws.
//
// A Graphic builds its quads in its rect transform's local space (the pivot
// at the origin) and keeps them until something it draws from changes; the
// canvas maps them to pixels every frame and batches consecutive graphics
// with the same texture, material and clip into one draw. Colours multiply
// with the canvas groups' alpha and the selectable tint. Graphics with
// `raycastTarget` set take pointers inside their rectangle.
// Main thread only.

#include <memory>
#include <string>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/math.h"
#include "engine/core/object.h"

namespace engine {

class Canvas;
class Material;
class RectTransform;
class Texture;
class Texture2D;

// A rectangle of a texture with its nine-slice border and pivot. `rect` in
// texture pixels, origin lower left; `border` = left, bottom, right, top in
// pixels; `pivot` in fractions of the rect.
class Sprite final : public Object, public std::enable_shared_from_this<Sprite> {
public:
    static std::shared_ptr<Sprite> Create(std::shared_ptr<Texture> texture, Rect rect, Vector2 pivot = {0.5f, 0.5f},
                                          float pixelsPerUnit = 100, Vector4 border = {});

    const std::shared_ptr<Texture>& texture() const noexcept { return texture_; }
    Rect rect() const noexcept { return rect_; }
    Vector2 pivot() const noexcept { return pivot_; }
    Vector4 border() const noexcept { return border_; }
    float pixelsPerUnit() const noexcept { return pixelsPerUnit_; }
    // The rect in UV (0..1 over the texture).
    Rect uv() const;

private:
    std::shared_ptr<Texture> texture_;
    Rect rect_;
    Vector2 pivot_;
    Vector4 border_;
    float pixelsPerUnit_ = 100;
};

// A named set of sprites on one texture.
class SpriteAtlas final : public Object {
public:
    std::vector<std::shared_ptr<Sprite>> sprites;
    std::shared_ptr<Sprite> GetSprite(const std::string& name) const;
    int spriteCount() const noexcept { return static_cast<int>(sprites.size()); }
};

struct UIVertex {
    Vector2 position;
    Vector2 uv;
    Color color;
};

// Quads of a graphic: four vertices each, lower left, upper left, upper
// right, lower right (a fan for radial fills is made of such quads too).
struct UIMesh {
    std::vector<UIVertex> vertices;
    void Clear() { vertices.clear(); }
    void AddQuad(Vector2 min, Vector2 max, Vector2 uvMin, Vector2 uvMax, Color c);
    void AddQuad(const UIVertex v[4]) { vertices.insert(vertices.end(), v, v + 4); }
};

class Graphic : public Behaviour {
public:
    Color color() const noexcept { return color_; }
    void setColor(Color c) noexcept {
        color_ = c;
        SetVerticesDirty();
    }
    bool raycastTarget = true;
    // Null: the UI's default material.
    const std::shared_ptr<Material>& material() const noexcept { return material_; }
    void setMaterial(std::shared_ptr<Material> m) { material_ = std::move(m); }

    // The texture it draws (null: white).
    virtual Texture* mainTexture() const { return nullptr; }
    // Coverage in the texture's red channel (text) rather than colour.
    virtual bool isText() const { return false; }

    RectTransform* rectTransform() const;
    Canvas* canvas() const;

    void SetVerticesDirty() noexcept { dirty_ = true; }
    // The quads in local space, rebuilt when dirty or when the rect changed.
    const UIMesh& mesh();

    // The tint a selectable applies over the colour.
    Color tint() const noexcept { return tint_; }
    void setTint(Color c) noexcept { tint_ = c; }

    // Pointer at `pixel` over this graphic (inside its quad and its masks).
    virtual bool Raycast(Vector2 pixel, const Canvas& canvas) const;

    void OnEnable() override;

protected:
    Graphic() = default;
    Graphic(const Graphic& other)
        : Behaviour(other), raycastTarget(other.raycastTarget), material_(other.material_), color_(other.color_) {}
    virtual void PopulateMesh(UIMesh& out, const Rect& rect) = 0;
    // Something outside the graphic made its quads stale (a rebuilt atlas).
    virtual bool MeshStale() const { return false; }

    std::shared_ptr<Material> material_;
    Color color_ = Color::white();

private:
    Color tint_ = Color::white();
    UIMesh mesh_;
    Rect builtFor_{};
    bool dirty_ = true;
};

enum class ImageType { Simple, Sliced, Tiled, Filled };
enum class FillMethod { Horizontal, Vertical, Radial360 };

class Image : public Graphic {
    ENGINE_COMPONENT(Image)

public:
    Image() = default;
    Image(const Image&) = default;

    const std::shared_ptr<Sprite>& sprite() const noexcept { return sprite_; }
    void setSprite(std::shared_ptr<Sprite> s) {
        sprite_ = std::move(s);
        SetVerticesDirty();
    }
    ImageType type() const noexcept { return type_; }
    void setType(ImageType t) noexcept {
        type_ = t;
        SetVerticesDirty();
    }
    FillMethod fillMethod() const noexcept { return fillMethod_; }
    void setFillMethod(FillMethod m) noexcept {
        fillMethod_ = m;
        SetVerticesDirty();
    }
    // Horizontal: 0 left, 1 right; vertical: 0 bottom, 1 top; radial: 0
    // bottom, 1 right, 2 top, 3 left.
    int fillOrigin() const noexcept { return fillOrigin_; }
    void setFillOrigin(int o) noexcept {
        fillOrigin_ = o;
        SetVerticesDirty();
    }
    bool fillClockwise() const noexcept { return fillClockwise_; }
    void setFillClockwise(bool c) noexcept {
        fillClockwise_ = c;
        SetVerticesDirty();
    }
    float fillAmount() const noexcept { return fillAmount_; }
    void setFillAmount(float f) noexcept;
    bool preserveAspect() const noexcept { return preserveAspect_; }
    void setPreserveAspect(bool p) noexcept {
        preserveAspect_ = p;
        SetVerticesDirty();
    }
    // Sizes the rect to the sprite's pixels.
    void SetNativeSize();

    Texture* mainTexture() const override;

protected:
    void PopulateMesh(UIMesh& out, const Rect& rect) override;

private:
    std::shared_ptr<Sprite> sprite_;
    ImageType type_ = ImageType::Simple;
    FillMethod fillMethod_ = FillMethod::Radial360;
    int fillOrigin_ = 0;
    bool fillClockwise_ = true;
    float fillAmount_ = 1;
    bool preserveAspect_ = false;
};

// Draws any texture (render textures too) through `uvRect`.
class RawImage final : public Graphic {
    ENGINE_COMPONENT(RawImage)

public:
    RawImage() = default;
    RawImage(const RawImage&) = default;

    const std::shared_ptr<Texture>& texture() const noexcept { return texture_; }
    void setTexture(std::shared_ptr<Texture> t) {
        texture_ = std::move(t);
        SetVerticesDirty();
    }
    Rect uvRect() const noexcept { return uvRect_; }
    void setUvRect(Rect r) noexcept {
        uvRect_ = r;
        SetVerticesDirty();
    }
    void SetNativeSize();

    Texture* mainTexture() const override;

protected:
    void PopulateMesh(UIMesh& out, const Rect& rect) override;

private:
    std::shared_ptr<Texture> texture_;
    Rect uvRect_{0, 0, 1, 1};
};

}  // namespace engine
