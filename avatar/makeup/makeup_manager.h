#pragma once
// MakeUp::MakeupManager: the per-role makeup compositor.
//
// It keeps 19 makeup slots (decals, eye and hair textures, and the three base
// textures of face and body), paints the decal slots onto copies of the
// face's colour and normal maps by blits through the makeup blit material
// into two render textures, and puts those on the face material in place of
// its own maps. It also writes the colour and shading parameters of the
// role's face, body, eyelash, eye and hair materials.
//
// Ownership: created and owned by the role's `makeup` component, its only
// caller. The role's materials belong to its renderers; the compositor only
// writes their properties. It owns its material copies and its two render
// textures, and destroys the render textures when it goes.
//
// Conventions: decal centres are in pixels of the base texture (origin lower
// left); colours are RGBA 0..1; every operation takes effect at once. Slot
// colour setters change red, green and blue only; alpha setters change alpha
// only. Main thread only.
//
// The operations are virtual so the makeup component can be exercised against
// a recording compositor.

#include <array>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "avatar/makeup/makeup_blitter.h"
#include "records/role_types.h"
#include "engine/core/math.h"

namespace engine {
class Material;
class RenderTexture;
class Texture;
}  // namespace engine

namespace avatar::MakeUp {

using MaterialPtr = std::shared_ptr<engine::Material>;
using TexturePtr = std::shared_ptr<engine::Texture>;

// One makeup slot.
struct MakeUpData {
    MakeUpData() = default;
    MakeUpData(engine::Vector2Int p, TexturePtr b, engine::Color color, float scale, float r, bool ori)
        : m_Center(p), m_Color(color), m_isOrignalColor(ori), m_Scale(scale), m_Rotate(r), m_Image(std::move(b)) {}

    engine::Vector2Int m_Center;  // pixels of the base texture
    engine::Color m_Color;
    bool m_isOrignalColor = false;  // true: drawn in its own colours; false: tinted by m_Color
    float m_Scale = 0;
    float m_Rotate = 0;  // handed to the blit material as given
    MaterialPtr m_Blit;  // the slot's own copy of the blit material
    TexturePtr m_Image;  // empty: the slot is not drawn
};

// One entry of a whole-makeup change.
struct MakeUpInfo {
    MakeUpInfo(int item1, engine::Color item2, TexturePtr item3, bool item4)
        : Part(item1), color(item2), texture(std::move(item3)), isOriginalColor(item4) {}
    int Part;
    engine::Color color;
    TexturePtr texture;
    bool isOriginalColor;
};
using MakeUpInfos = std::vector<MakeUpInfo>;

class MakeupManager {
public:
    enum Part : int {
        MMP_EYELINER_LEFT = 0,
        MMP_EYELINER_RIGHT = 1,
        MMP_EYESHADOW_LEFT = 2,
        MMP_EYESHADOW_RIGHT = 3,
        MMP_EYELID_LEFT = 4,
        MMP_EYELID_RIGHT = 5,
        MMP_BLUSH = 6,
        MMP_LIPS = 7,
        MMP_TATTOOS = 8,
        MMP_EYELID_BUMP_LEFT = 9,
        MMP_EYELID_BUMP_RIGHT = 10,
        MMP_LASHES = 11,
        MMP_EYEBROWS = 12,
        MMP_PUPIL_DIFFUSE = 13,
        MMP_PUPIL_MASK = 14,
        MMP_DYE_REGION = 15,
        MMP_FACE_BASE = 16,
        MMP_BUMP_BASE = 17,
        MMP_BODY_BASE = 18,
        MMP_COUNT = 19,
    };
    enum Unit : int { MMU_CM = 0, MMU_M = 1 };

    // Draws with `blitter`; null uses the GPU blitter.
    explicit MakeupManager(std::shared_ptr<MakeupBlitter> blitter = nullptr);
    virtual ~MakeupManager();
    MakeupManager(const MakeupManager&) = delete;
    MakeupManager& operator=(const MakeupManager&) = delete;

    // Sets the compositor up; draws nothing. `hair` may be null; a null
    // `blit` logs an error and leaves the decals undrawn while every
    // material-only setter keeps working.
    virtual void Initialize(ModelType g, Unit u, MaterialPtr skin, MaterialPtr body, MaterialPtr lashes,
                            MaterialPtr eye, MaterialPtr hair, MaterialPtr blit, engine::Vector3 c);
    // Gives the face, body, eyelash and eye materials back the properties
    // they had at set-up (their own maps included). The hair is not restored.
    virtual void ResetMaterials();
    // Applies a list of slot changes, then runs the face and eye passes once.
    virtual void ChangeMakeUpAsync(const MakeUpInfos& mui);

    // ---- setters: one per makeup property ----
    virtual void SetEyelinerInfoTexture(const TexturePtr& t);
    virtual void SetEyelinerInfoColor(engine::Color c);
    virtual void SetEyelinerInfoAlpha(float a);
    virtual void SetEyeMakeupInfoTexture(const TexturePtr& t);
    virtual void SetEyeMakeupInfoColor(engine::Color c, bool ori_color);
    virtual void SetEyeMakeupInfoAlpha(float a);
    virtual void SetEyeMakeupInfoArea(const TexturePtr& t);  // does nothing
    virtual void SetEyeLidInfoTexture(const TexturePtr& t);
    virtual void SetEyeLidBumpTexture(const TexturePtr& t);
    virtual void SetBlushInfoTexture(const TexturePtr& t);
    virtual void SetBlushInfoColor(engine::Color c);
    virtual void SetBlushInfoAlpha(float a);
    virtual void SetFaceLineInfoTexture(const TexturePtr& t);
    virtual void SetFacelinerInfoColor(engine::Color c, bool ori_color);
    virtual void SetFacelinerInfoAlpha(float a);
    // Pixels of the face texture, truncated toward zero.
    virtual void SetFacelinerPosX(float x);
    virtual void SetFacelinerPosY(float y);
    virtual void SetFacelinerRot(float r);
    virtual void SetFacelinerSize(float s);
    virtual void SetLipGlossInfoTexture(const TexturePtr& t);
    virtual void SetLipGlossInfoColor(engine::Color c);
    virtual void SetLipGlossInfoAlpha(float a);
    virtual void SetLipGlossWettability(float v);
    virtual void SetLipGlossLacque(float v);
    virtual void SetFlashPoint(bool on);
    virtual void SetFlashPointLight(float v);
    virtual void SetFlashPointSize(float v);
    virtual void SetFlashPointDensity(float v);
    virtual void SetEyebrowInfoTexture(const TexturePtr& t);
    virtual void SetEyebrowInfoColor(engine::Color c);
    virtual void SetEyebrowInfoAlpha(float a);
    virtual void SetEyebrowInfoBrightness(float v);
    virtual void SetEyeLashesInfoTexture(const TexturePtr& t);
    virtual void SetPupilInfoTexture(const TexturePtr& diff, const TexturePtr& mask);
    virtual void SetPupilInfoColor(engine::Color c);
    virtual void SetPupilSize(float v);
    virtual void SetCorneaSize(float v);
    virtual void SetWhitesLight(float v);
    virtual void SetPupilAlpha(float a);  // does nothing
    virtual void SetSkinColor(engine::Color c);
    virtual void SetSkinLight(float v);
    virtual void SetSkinBumpScale(float v);
    virtual void SetHairColor(engine::Color c);
    virtual void SetPermStrength(float v);
    virtual void SetPermFrequency(float v);
    virtual void SetDyeStrength(float v);
    virtual void SetDyeColor(engine::Color c);
    virtual void SetDyeRegion(const TexturePtr& t);
    virtual void SetFadeOffset(float v);
    virtual void SetFadeColor(engine::Color c);

    // ---- slot updates and table look-ups ----
    void _ChangeMakeUpParameter(int p, engine::Color c);  // red, green, blue
    void _ChangeMakeUpParameter(int p, float a);          // alpha
    void _ChangeMakeUpParameter(int p, const TexturePtr& image);
    // Decal centre of slot p for this role's kind; (0, 0) outside 0..10.
    engine::Vector2Int _MakeupCenter(int p) const;
    float _MakeupSize(int p) const;
    static bool _MakeupFlip(int p) noexcept;
    static engine::Vector2Int MakeupCenterFor(ModelType kind, int p) noexcept;
    static float MakeupSizeFor(ModelType kind, int p) noexcept;

    // ---- passes ----
    void _MargeApplyImages(int begin, int end, engine::Material& ob, engine::Material& tm, std::string_view name,
                           const std::shared_ptr<engine::RenderTexture>& dst, const TexturePtr& baseimage);
    void _MargeApplyFaceImages();
    void _MargeApplyBumpImages();
    void _MargeApplyEyeImages();
    void _MargeApplyHairImages();
    void _MargeApplyBodyImages();

    const MakeUpData& slot(int p) const { return m_MakeUpImages.at(p); }

    // Fields (the makeup component reads and replaces m_HairMaterial).
    ModelType m_Gender = ModelType::Female;
    MaterialPtr m_FaceMaterial, m_BodyMaterial, m_LashesMaterial, m_EyeMaterial, m_HairMaterial;
    MaterialPtr m_OriFaceMaterial, m_OriBodyMaterial, m_OriLashesMaterial, m_OriEyeMaterial, m_OriHairMaterial;
    std::array<MakeUpData, MMP_COUNT> m_MakeUpImages;
    MaterialPtr m_FaceBlitMaterial, m_BumpBlitMaterial, m_EyeBlitMaterial;
    std::shared_ptr<engine::RenderTexture> m_FaceCombined, m_BumpCombined;
    float m_DecalScale = 0;
    engine::Vector3 m_Center;

private:
    // What one decal looked like when it was last drawn into a target.
    struct DrawnDecal {
        bool drawn = false;
        std::weak_ptr<engine::Texture> image;
        std::uint64_t version = 0;
        int wrap = 0, filter = 0, width = 0, height = 0;
        engine::Color color;
        engine::Vector2Int center;
        float scale = 0, rotate = 0;
        bool original = false;
        const engine::Material* material = nullptr;
        const void* shader = nullptr;
        bool bounded = false;  // false: it may reach any pixel
        engine::Rect box;      // the pixels it can touch
    };
    // What a target holds: the base and the decals drawn over it, in order.
    struct Composition {
        bool valid = false;  // false: unknown, the next pass redraws it all
        std::weak_ptr<engine::Texture> base;
        std::uint64_t baseVersion = 0;
        int baseWrap = 0, baseFilter = 0;
        const engine::Material* baseMaterial = nullptr;
        const void* baseShader = nullptr;
        std::uint32_t targetName = 0;
        int begin = 0, end = -1;
        std::array<DrawnDecal, MMP_COUNT> decals;
    };
    Composition& CompositionOf(const engine::RenderTexture* target);
    // A second target beside a composited one, holding its base with the
    // decals below `level` drawn over it. A decal changed pass after pass (a
    // slider dragged) then redraws from itself up, not from the base.
    struct Prefix {
        std::shared_ptr<engine::RenderTexture> target;
        int level = -1;      // -1: holds nothing usable
        int lastFirst = -1;  // the lowest decal the last pass changed, -1: none or a whole pass
    };
    Prefix& PrefixOf(const engine::RenderTexture* target);
    // Draws decal p of this pass into `dest`, cut to `clip` when given.
    void DrawDecal(int p, engine::RenderTexture& dest, float W, float H, const engine::Rect* clip);

    std::shared_ptr<MakeupBlitter> blitter_;
    Composition faceDrawn_, bumpDrawn_, otherDrawn_;
    Prefix facePrefix_, bumpPrefix_, otherPrefix_;
};

}  // namespace avatar::MakeUp
