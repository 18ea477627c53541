/*
 * Draws a role's makeup by layering decals over the face's own colour and bump maps in render
 * targets, and writes the other makeup values straight into the face, body, lash, eye and hair
 * materials. Initialize has to run first: it stores the materials, copies them, and fills the part
 * slots with blend materials, centres and scales. A decal setter changes its slot and then starts
 * a pass. The pass compares the slots with a record of what its target holds and redraws just the
 * differing rectangle where it can. The destructor puts the face's own maps back before it frees
 * the targets.
 */
#include "avatar/makeup/makeup_manager.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/core/debug.h"
#include "engine/gfx/material.h"
#include "engine/gfx/render_texture.h"
#include "engine/gfx/shader.h"
#include "engine/gfx/texture.h"

namespace avatar::MakeUp {
namespace {

using engine::Color;
using engine::Vector2Int;
using engine::Vector4;

// Decal centres in pixels of the base texture, slots 0 to 10.
constexpr Vector2Int kFemaleCenters[11] = {
    {1255, 714},  {798, 712}, {1246, 725},  {804, 725},  {1284, 744}, {764, 744},
    {1024, 1024}, {0, 0},     {1275, 1024}, {1284, 744}, {764, 744},
};
// Serves every model type other than Female. Both tables are indexed by the same slot number, so
// an entry must stay at its part's position in each of them.
constexpr Vector2Int kOtherCenters[11] = {
    {1249, 740},  {799, 740}, {1249, 740}, {799, 740}, {640, 354}, {382, 354},
    {1024, 1024}, {0, 0},     {377, 512},  {640, 354}, {382, 354},
};

// A destroyed texture is no texture.
TexturePtr Live(const TexturePtr& t) { return t && t->alive() ? t : nullptr; }

// Reads a four-component property, replaces one component, writes it back.
void SetComponent(engine::Material* m, std::string_view name, int index, float value) {
    // A null material is a silent no-op, so setters can pass the hair, eye or face material
    // without testing it first.
    if (!m) return;
    // One shader property packs several makeup values, so the other three components must survive.
    // Writing 0.3 to index 1 of (0.5, 0.1, 0, 0) gives (0.5, 0.3, 0, 0).
    Vector4 v = m->GetVector(name);
    (index == 0 ? v.x : index == 1 ? v.y : index == 2 ? v.z : v.w) = value;
    m->SetVector(name, v);
}

Vector4 AsVector(Color c) { return {c.r, c.g, c.b, c.a}; }

// Float pixels to an integer centre, truncated toward zero. Values beyond
// the integer range are held at its ends; a value that is not a number
// leaves the centre where it was.
bool TruncateToPixel(float v, int& out) {
    // NaN has to be caught first: it fails both range comparisons below and would reach the cast,
    // which is undefined for it.
    if (std::isnan(v)) {
        engine::Debug::LogError("贴花位置无效");
        return false;
    }
    // The largest int is not representable as a float and would round up to 2^31, which the cast
    // cannot take, so the limit is the float just below. In range, 1024.9 becomes 1024 and -3.7
    // becomes -3.
    constexpr float kMax = 2147483520.0f;  // largest float below 2^31
    out = v >= kMax             ? std::numeric_limits<int>::max()
          : v <= -2147483648.0f ? std::numeric_limits<int>::min()
                                : static_cast<int>(v);
    return true;
}

MaterialPtr CopyOf(const MaterialPtr& m) { return m ? std::make_shared<engine::Material>(*m) : nullptr; }

}  // namespace

MakeupManager::MakeupManager(std::shared_ptr<MakeupBlitter> blitter)
    : blitter_(blitter ? std::move(blitter) : GpuMakeupBlitter()) {}

// Does nothing for a target that set-up did not create. The map goes back before the target is
// destroyed, so the face material is not left pointing at a dead texture.
MakeupManager::~MakeupManager() {
    // The face keeps living without its makeup: put its own maps back where
    // our targets sit, then free the targets' GPU storage now.
    auto giveBack = [this](const char* name, const std::shared_ptr<engine::RenderTexture>& target, int base) {
        if (!target) return;
        // If something else has since been put in this property, it is left alone; just our own
        // target is replaced.
        if (m_FaceMaterial && m_FaceMaterial->GetTexture(name) == target)
            m_FaceMaterial->SetTexture(name, Live(m_MakeUpImages[base].m_Image));
        engine::DestroyImmediate(target.get());
    };
    giveBack("_MainTex", m_FaceCombined, MMP_FACE_BASE);
    giveBack("_BumpMap", m_BumpCombined, MMP_BUMP_BASE);
}

// ---- tables ----

Vector2Int MakeupManager::MakeupCenterFor(ModelType kind, int p) noexcept {
    // Slots past the tables have no placement of their own and get the origin.
    if (p < 0 || p > 10) return {0, 0};
    return kind == ModelType::Female ? kFemaleCenters[p] : kOtherCenters[p];
}

// Slots 0 to 3 are drawn smaller on models other than Female: an image 200 pixels wide covers 140
// pixels of the base there.
float MakeupManager::MakeupSizeFor(ModelType kind, int p) noexcept {
    return kind != ModelType::Female && p >= 0 && p <= 3 ? 0.7f : 1.0f;
}

Vector2Int MakeupManager::_MakeupCenter(int p) const { return MakeupCenterFor(m_Gender, p); }
float MakeupManager::_MakeupSize(int p) const { return MakeupSizeFor(m_Gender, p); }

// The setters give the left and right slot the same image, and DrawDecal mirrors it for the parts
// named here. A new right-hand part that shares its image must be added.
bool MakeupManager::_MakeupFlip(int p) noexcept {
    return p == MMP_EYELINER_RIGHT || p == MMP_EYESHADOW_RIGHT || p == MMP_EYELID_RIGHT || p == MMP_EYELID_BUMP_RIGHT;
}

// ---- set-up ----

void MakeupManager::Initialize(ModelType g, Unit u, MaterialPtr skin, MaterialPtr body, MaterialPtr lashes,
                               MaterialPtr eye, MaterialPtr hair, MaterialPtr blit, engine::Vector3 c) {
    // Must be set before the slot loop below, because _MakeupCenter and _MakeupSize choose their
    // table by it.
    m_Gender = g;
    m_Center = c;
    m_FaceMaterial = std::move(skin);
    m_BodyMaterial = std::move(body);
    m_LashesMaterial = std::move(lashes);
    m_EyeMaterial = std::move(eye);
    m_HairMaterial = std::move(hair);
    m_DecalScale = u == MMU_CM ? 100.0f : 1.0f;

    // These copies are what ResetMaterials restores, so they are taken before _DecalParam is
    // written and before a pass puts a render target into the face material.
    m_OriEyeMaterial = CopyOf(m_EyeMaterial);
    m_OriFaceMaterial = CopyOf(m_FaceMaterial);
    m_OriBodyMaterial = CopyOf(m_BodyMaterial);
    m_OriLashesMaterial = CopyOf(m_LashesMaterial);
    if (m_HairMaterial) m_OriHairMaterial = CopyOf(m_HairMaterial);

    // Without a blend material the face and bump passes return early and the slots get none
    // either, but setters that write directly to a material keep working.
    if (blit) {
        m_FaceBlitMaterial = CopyOf(blit);
        m_BumpBlitMaterial = CopyOf(blit);
        m_EyeBlitMaterial = CopyOf(blit);
    } else {
        engine::Debug::LogError("妆容混合材质球丢失！");
    }

    TexturePtr faceMap = m_FaceMaterial ? Live(m_FaceMaterial->GetTexture("_MainTex")) : nullptr;
    TexturePtr bumpMap = m_FaceMaterial ? Live(m_FaceMaterial->GetTexture("_BumpMap")) : nullptr;
    TexturePtr bodyMap = m_BodyMaterial ? Live(m_BodyMaterial->GetTexture("_MainTex")) : nullptr;
    // One missing map ends set-up here, before targets are made or slots filled. The materials and
    // their copies are already stored, so the direct material setters still work.
    if (!faceMap || !bumpMap || !bodyMap) {
        engine::Debug::LogError("贴图丢失！");
        return;
    }
    m_MakeUpImages[MMP_FACE_BASE].m_Image = faceMap;
    m_MakeUpImages[MMP_BUMP_BASE].m_Image = bumpMap;
    m_MakeUpImages[MMP_BODY_BASE].m_Image = bodyMap;

    // Without a blit material no pass can draw, so the two targets are not made.
    if (blit) {
        // Each target takes the size of its base map. Decal boxes are computed in base pixels, and
        // a partial redraw is allowed just when both sizes agree.
        m_FaceCombined = blitter_->CreateTarget(faceMap->width(), faceMap->height());
        m_BumpCombined = blitter_->CreateTarget(bumpMap->width(), bumpMap->height());
    }
    m_FaceMaterial->SetFloat("_DecalParam", 0.0f);

    // Image and rotation are not touched here, so the three base images stored above survive the
    // loop.
    for (int p = 0; p < MMP_COUNT; ++p) {
        MakeUpData& slot = m_MakeUpImages[p];
        slot.m_Blit = CopyOf(blit);
        slot.m_Color = Color(1, 1, 1, 1);
        slot.m_Scale = _MakeupSize(p);
        slot.m_Center = _MakeupCenter(p);
        slot.m_isOrignalColor = false;
    }
}

// Copies the properties back into the live material objects instead of swapping pointers, so
// whoever holds those materials sees the set-up state again. A pair with either side null is
// skipped.
void MakeupManager::ResetMaterials() {
    auto restore = [](const MaterialPtr& live, const MaterialPtr& original) {
        if (live && original) live->CopyPropertiesFromMaterial(*original);
    };
    restore(m_FaceMaterial, m_OriFaceMaterial);
    restore(m_BodyMaterial, m_OriBodyMaterial);
    restore(m_LashesMaterial, m_OriLashesMaterial);
    restore(m_EyeMaterial, m_OriEyeMaterial);
}

// Applies a batch of parts and draws once at the end, so a full look costs one face pass instead
// of one per part. Entries with a part number outside the slots are skipped.
void MakeupManager::ChangeMakeUpAsync(const MakeUpInfos& mui) {
    for (const MakeUpInfo& info : mui) {
        if (info.Part < 0 || info.Part >= MMP_COUNT) continue;
        MakeUpData& slot = m_MakeUpImages[info.Part];
        TexturePtr tex = Live(info.texture);
        // With the same texture, or none on both sides, just the colour changes, alpha included; a
        // placement the user has adjusted is kept. A different texture resets the slot to its
        // table centre.
        if (tex == slot.m_Image) {
            slot.m_Color = info.color;
            continue;
        }
        // The assignment replaces the whole slot, so the blend material is carried across it. A
        // slot without one is skipped when drawing.
        MaterialPtr blit = slot.m_Blit;
        slot = MakeUpData(_MakeupCenter(info.Part), tex, info.color, 1.0f, 0.0f, info.isOriginalColor);
        slot.m_Blit = std::move(blit);
    }
    _MargeApplyFaceImages();
    _MargeApplyEyeImages();
}

// ---- slot updates ----

void MakeupManager::_ChangeMakeUpParameter(int p, Color c) {
    // Keeps the slot's alpha, because strength is set separately. Giving (0.8, 0.2, 0.2, 1) to a
    // slot at (1, 1, 1, 0.4) leaves (0.8, 0.2, 0.2, 0.4).
    Color& slot = m_MakeUpImages.at(p).m_Color;
    slot = Color(c.r, c.g, c.b, slot.a);
}

void MakeupManager::_ChangeMakeUpParameter(int p, float a) { m_MakeUpImages.at(p).m_Color.a = a; }

void MakeupManager::_ChangeMakeUpParameter(int p, const TexturePtr& image) {
    m_MakeUpImages.at(p).m_Image = Live(image);
}

// ---- passes ----

MakeupManager::Composition& MakeupManager::CompositionOf(const engine::RenderTexture* target) {
    // Each of the two targets has its own record, so a bump pass never compares itself with what
    // the face target holds. PrefixOf must make the same distinction.
    if (target == m_FaceCombined.get()) return faceDrawn_;
    if (target == m_BumpCombined.get()) return bumpDrawn_;
    return otherDrawn_;
}

MakeupManager::Prefix& MakeupManager::PrefixOf(const engine::RenderTexture* target) {
    if (target == m_FaceCombined.get()) return facePrefix_;
    if (target == m_BumpCombined.get()) return bumpPrefix_;
    return otherPrefix_;
}

namespace {

// Compares ownership, not addresses, so a new texture that lands at a freed one's address is not
// mistaken for it. An expired or empty record matches nothing, which forces a redraw.
bool SameTexture(const std::weak_ptr<engine::Texture>& was, const TexturePtr& now) {
    return !was.owner_before(now) && !now.owner_before(was) && !was.expired();
}

// Only a Texture2D tells when its pixels change.
const engine::Texture2D* Tracked(const TexturePtr& t) { return dynamic_cast<const engine::Texture2D*>(t.get()); }

// The target pixels a decal quad can touch: its box in pixels of the base
// (the decal shader works in the same pixels when target and base agree),
// widened for the device's rounding. A turned quad gets the box of its
// circumscribed circle, whatever the device makes of the angle.
bool DecalBox(Vector2Int center, float scale, float rotate, float w, float h, engine::Rect& box) {
    // A 256 by 128 image at scale 0.5 centred on (1000, 500) has half sizes 64 and 32. The margin
    // is 2 + 0.0001 * 1596, about 2.16, so the box starts near x = 933.84 and is about 132.32
    // wide. Turned, both half sizes become about 71.55.
    const float hx = 0.5f * std::fabs(scale) * w, hy = 0.5f * std::fabs(scale) * h;
    float ex = hx, ey = hy;
    if (rotate != 0.0f) ex = ey = std::sqrt(hx * hx + hy * hy);
    const float cx = static_cast<float>(center.x), cy = static_cast<float>(center.y);
    const float margin = 2.0f + 1e-4f * (std::fabs(cx) + std::fabs(cy) + ex + ey);
    // A size, angle or position that is not finite has no usable box; the decal is then recorded
    // as unbounded and a change to it redraws the whole target.
    if (!std::isfinite(ex) || !std::isfinite(ey) || !std::isfinite(rotate) || !std::isfinite(margin)) return false;
    box = {cx - ex - margin, cy - ey - margin, 2.0f * (ex + margin), 2.0f * (ey + margin)};
    return true;
}

// Returns an empty rectangle when nothing lies inside the target. A box from x = -10 with width 50
// becomes 0 with width 40.
engine::Rect Cut(const engine::Rect& r, float W, float H) {
    const float x0 = std::max(r.x, 0.0f), y0 = std::max(r.y, 0.0f);
    const float x1 = std::min(r.xMax(), W), y1 = std::min(r.yMax(), H);
    if (x1 <= x0 || y1 <= y0) return {};
    return {x0, y0, x1 - x0, y1 - y0};
}

// An empty side is ignored; otherwise the initially empty dirty rectangle at the origin would
// stretch every result to the corner.
engine::Rect Union(const engine::Rect& a, const engine::Rect& b) {
    if (a.width <= 0 || a.height <= 0) return b;
    if (b.width <= 0 || b.height <= 0) return a;
    const float x0 = std::min(a.x, b.x), y0 = std::min(a.y, b.y);
    return {x0, y0, std::max(a.xMax(), b.xMax()) - x0, std::max(a.yMax(), b.yMax()) - y0};
}

bool Meets(const engine::Rect& a, const engine::Rect& b) {
    return a.x < b.xMax() && b.x < a.xMax() && a.y < b.yMax() && b.y < a.yMax();
}

}  // namespace

// Draws baseimage with ob, then slots begin to end, both included, into dst, and sets dst as tm's
// texture under name. Higher slots lie over lower ones, so slot order is layer order.
void MakeupManager::_MargeApplyImages(int begin, int end, engine::Material& ob, engine::Material& tm,
                                      std::string_view name, const std::shared_ptr<engine::RenderTexture>& dst,
                                      const TexturePtr& baseimage) {
    if (!dst || !baseimage) return;
    const float W = static_cast<float>(baseimage->width());
    const float H = static_cast<float>(baseimage->height());

    // What this pass would draw, to redraw only where it differs from what
    // the target holds: the base again under the changed decals' old and new
    // boxes, then every decal in order, all cut to that rectangle. Where
    // anything cannot be told (a source that does not report changes, a
    // target of another size) the whole target is drawn.
    Composition now;
    const engine::Texture2D* base2d = Tracked(baseimage);
    // Boxes are in base pixels, so they hold for the target just when the sizes match. A
    // multisampled target is also drawn whole.
    now.valid = base2d && dst->width() == baseimage->width() && dst->height() == baseimage->height() &&
                dst->antiAliasing() <= 1;
    now.base = baseimage;
    now.baseVersion = base2d ? base2d->updateCount() : 0;
    now.baseWrap = static_cast<int>(baseimage->wrapMode());
    now.baseFilter = static_cast<int>(baseimage->filterMode());
    // The material is compared by address and shader. The properties DrawDecal writes into a
    // decal's material are covered by the slot values recorded below.
    now.baseMaterial = &ob;
    now.baseShader = ob.shader().get();
    now.targetName = dst->nativeTexture();
    now.begin = begin;
    now.end = end;
    for (int p = begin; p <= end; ++p) {
        const MakeUpData& slot = m_MakeUpImages[p];
        TexturePtr image = Live(slot.m_Image);
        // Leaves the decal marked as not drawn. If the last pass drew it, that counts as a change
        // and its old box is redrawn without it.
        if (!image || !slot.m_Blit) continue;
        DrawnDecal& d = now.decals[p];
        const engine::Texture2D* image2d = Tracked(image);
        // This makes the next pass whole as well, since the stored record must be valid too before
        // anything can be compared.
        if (!image2d) now.valid = false;
        d.drawn = true;
        d.image = image;
        d.version = image2d ? image2d->updateCount() : 0;
        d.wrap = static_cast<int>(image->wrapMode());
        d.filter = static_cast<int>(image->filterMode());
        d.width = image->width();
        d.height = image->height();
        d.color = slot.m_Color;
        d.center = slot.m_Center;
        d.scale = slot.m_Scale;
        d.rotate = slot.m_Rotate;
        d.original = slot.m_isOrignalColor;
        d.material = slot.m_Blit.get();
        d.shader = slot.m_Blit->shader().get();
        d.bounded = DecalBox(slot.m_Center, slot.m_Scale, slot.m_Rotate, static_cast<float>(d.width),
                             static_cast<float>(d.height), d.box);
    }

    Composition& was = CompositionOf(dst.get());
    Prefix& prefix = PrefixOf(dst.get());
    bool whole = !blitter_->ClipsBlits() || !now.valid || !was.valid || !SameTexture(was.base, baseimage) ||
                 was.baseVersion != now.baseVersion || was.baseWrap != now.baseWrap ||
                 was.baseFilter != now.baseFilter || was.baseMaterial != now.baseMaterial ||
                 was.baseShader != now.baseShader || was.targetName != now.targetName || was.begin != begin ||
                 was.end != end;
    engine::Rect dirty;
    int first = -1;  // the lowest decal that differs
    for (int p = begin; p <= end && !whole; ++p) {
        const DrawnDecal& a = was.decals[p];
        const DrawnDecal& b = now.decals[p];
        if (!a.drawn && !b.drawn) continue;
        const bool same = a.drawn && b.drawn && SameTexture(a.image, Live(m_MakeUpImages[p].m_Image)) &&
                          a.version == b.version && a.wrap == b.wrap && a.filter == b.filter && a.width == b.width &&
                          a.height == b.height && a.color == b.color && a.center == b.center &&
                          a.scale == b.scale && a.rotate == b.rotate && a.original == b.original &&
                          a.material == b.material && a.shader == b.shader;
        if (same) continue;
        if (first < 0) first = p;
        // Without a box on either side it is unknown which pixels are stale, so the comparison
        // stops and everything is drawn.
        if ((a.drawn && !a.bounded) || (b.drawn && !b.bounded)) {
            whole = true;
            break;
        }
        // The old box has to be redrawn to erase the decal and the new one to show it; a moved
        // decal dirties both and the area between.
        if (a.drawn) dirty = Union(dirty, Cut(a.box, W, H));
        if (b.drawn) dirty = Union(dirty, Cut(b.box, W, H));
    }
    // Past half the target a clipped pass saves little over a whole one.
    if (!whole && dirty.width * dirty.height > 0.5f * W * H) whole = true;
    const bool clipped = !whole;
    // Rounds outward to whole pixels so no partly covered edge pixel is missed: 933.84 to 1066.16
    // becomes 933 to 1067, a width of 134.
    if (clipped) dirty = {std::floor(dirty.x), std::floor(dirty.y), std::ceil(dirty.xMax()) - std::floor(dirty.x),
                          std::ceil(dirty.yMax()) - std::floor(dirty.y)};

    // The prefix holds the base and the decals below its level as the last
    // pass drew them: a whole pass or a change below the level spoils it.
    if (whole || (first >= 0 && first < prefix.level)) prefix.level = -1;
    // The same decal changed twice running: bring the prefix up to it, so
    // the next changes draw only from it up.
    if (clipped && first > begin && first == prefix.lastFirst && prefix.level != first) {
        if (!prefix.target || prefix.target->width() != dst->width() || prefix.target->height() != dst->height())
            prefix.target = blitter_->CreateTarget(dst->width(), dst->height());
        if (prefix.target) {
            // A usable prefix is extended, not rebuilt: at level 3 with first at 6, slots 3, 4 and
            // 5 are added. Slots below first are unchanged, so drawing them from their present
            // values matches what dst holds.
            int from = prefix.level;
            if (from <= begin || from > first) {
                blitter_->Blit(baseimage, *prefix.target, ob, 0);
                from = begin;
            }
            // Drawn without a clip, because later changes may dirty a different rectangle and will
            // copy from this prefix there.
            for (int p = from; p < first; ++p) DrawDecal(p, *prefix.target, W, H, nullptr);
            prefix.level = first;
        }
    }
    if (!whole) {
        // A pass that finds no change keeps lastFirst, so it does not interrupt a run of changes
        // to one decal, such as a dragged slider. A whole pass does end the run.
        if (first >= 0) prefix.lastFirst = first;
    } else {
        prefix.lastFirst = -1;
    }

    // An unchanged composition, or a change lying wholly outside the target, draws nothing.
    if (whole || (dirty.width > 0 && dirty.height > 0)) {
        int from = begin;
        // The prefix may stand in for the base just when it stops at or below the first changed
        // decal; a higher level would contain that decal's old look.
        if (clipped && prefix.target && prefix.level > begin && prefix.level <= first) {
            blitter_->BlitClipped(prefix.target, *dst, ob, 0, dirty);
            from = prefix.level;
        } else if (clipped) {
            blitter_->BlitClipped(baseimage, *dst, ob, 0, dirty);
        } else {
            blitter_->Blit(baseimage, *dst, ob, 0);
        }
        for (int p = from; p <= end; ++p) {
            // Copying the base over the rectangle also erased unchanged decals there, so each
            // decal meeting it is drawn again, in order. The others have no pixels to restore.
            if (clipped && !(now.decals[p].drawn && Meets(now.decals[p].box, dirty))) continue;
            DrawDecal(p, *dst, W, H, clipped ? &dirty : nullptr);
        }
    }
    // Recorded once the drawing is done, as the comparison above still needs the old state. The
    // texture is set even when nothing was drawn, which brings the target back if the material had
    // been given another map.
    was = std::move(now);
    tm.SetTexture(name, dst);
}

// W and H are the base map's size, also when drawing into a prefix. The slot values must be in the
// material before the blit that reads them.
void MakeupManager::DrawDecal(int p, engine::RenderTexture& dest, float W, float H, const engine::Rect* clip) {
    const MakeUpData& slot = m_MakeUpImages[p];
    TexturePtr image = Live(slot.m_Image);
    if (!image || !slot.m_Blit) return;
    engine::Material& m = *slot.m_Blit;
    m.SetColor("_MixColor", slot.m_Color);
    const float w = static_cast<float>(image->width());
    const float h = static_cast<float>(image->height());
    // Maps the centre from pixels to -1..1 and the size to a fraction of the base. On a 2048 base,
    // centre 1024 gives 0, and a 256 pixel image at scale 1 gives 0.125.
    m.SetVector("_Center_Scale", Vector4(2.0f * static_cast<float>(slot.m_Center.x) / W - 1.0f,
                                         2.0f * static_cast<float>(slot.m_Center.y) / H - 1.0f,
                                         slot.m_Scale * w / W, slot.m_Scale * h / H));
    m.SetFloat("_isFlip", _MakeupFlip(p) ? -1.0f : 1.0f);
    m.SetFloat("_ArcAlpha", slot.m_Rotate);
    // Pass 1 is for images that keep their own colours, pass 2 for the rest; pass 0 is used for
    // the base.
    const int pass = slot.m_isOrignalColor ? 1 : 2;
    if (clip)
        blitter_->BlitClipped(image, dest, m, pass, *clip);
    else
        blitter_->Blit(image, dest, m, pass);
}

void MakeupManager::_MargeApplyFaceImages() {
    const TexturePtr& base = m_MakeUpImages[MMP_FACE_BASE].m_Image;
    if (!m_FaceMaterial || !m_FaceBlitMaterial || !Live(base)) return;
    _MargeApplyImages(MMP_EYELINER_LEFT, MMP_TATTOOS, *m_FaceBlitMaterial, *m_FaceMaterial, "_MainTex", m_FaceCombined,
                      Live(base));
}

// Has its own blend material, target and record, so changing the eyelid bump does not redraw the
// face's colour map.
void MakeupManager::_MargeApplyBumpImages() {
    const TexturePtr& base = m_MakeUpImages[MMP_BUMP_BASE].m_Image;
    if (!m_FaceMaterial || !m_BumpBlitMaterial || !Live(base)) return;
    _MargeApplyImages(MMP_EYELID_BUMP_LEFT, MMP_EYELID_BUMP_RIGHT, *m_BumpBlitMaterial, *m_FaceMaterial, "_BumpMap",
                      m_BumpCombined, Live(base));
}

// Nothing is composited for the eyes. Clearing a pupil texture leaves the previous one on the
// material, and the colour is written just while a live diffuse texture is set.
void MakeupManager::_MargeApplyEyeImages() {
    if (!m_EyeMaterial) return;
    const MakeUpData& pupil = m_MakeUpImages[MMP_PUPIL_DIFFUSE];
    if (TexturePtr diff = Live(pupil.m_Image)) {
        m_EyeMaterial->SetVector("_EyeColor", AsVector(pupil.m_Color));
        m_EyeMaterial->SetTexture("_MainTex", diff);
    }
    if (TexturePtr mask = Live(m_MakeUpImages[MMP_PUPIL_MASK].m_Image)) m_EyeMaterial->SetTexture("_Masks", mask);
}

void MakeupManager::_MargeApplyHairImages() {
    TexturePtr dye = Live(m_MakeUpImages[MMP_DYE_REGION].m_Image);
    if (m_HairMaterial && dye) m_HairMaterial->SetTexture("_DyeControl", dye);
}

void MakeupManager::_MargeApplyBodyImages() {
    TexturePtr base = Live(m_MakeUpImages[MMP_BODY_BASE].m_Image);
    if (m_BodyMaterial && base) m_BodyMaterial->SetTexture("_MainTex", base);
}

// ---- decal setters (face and bump passes) ----

void MakeupManager::SetEyelinerInfoTexture(const TexturePtr& t) {
    // Both sides are changed before the single pass, so the target is never drawn with the two
    // eyes differing.
    _ChangeMakeUpParameter(MMP_EYELINER_LEFT, t);
    _ChangeMakeUpParameter(MMP_EYELINER_RIGHT, t);
    _MargeApplyFaceImages();
}
void MakeupManager::SetEyelinerInfoColor(Color c) {
    _ChangeMakeUpParameter(MMP_EYELINER_LEFT, c);
    _ChangeMakeUpParameter(MMP_EYELINER_RIGHT, c);
    _MargeApplyFaceImages();
}
void MakeupManager::SetEyelinerInfoAlpha(float a) {
    _ChangeMakeUpParameter(MMP_EYELINER_LEFT, a);
    _ChangeMakeUpParameter(MMP_EYELINER_RIGHT, a);
    _MargeApplyFaceImages();
}
void MakeupManager::SetEyeMakeupInfoTexture(const TexturePtr& t) {
    _ChangeMakeUpParameter(MMP_EYESHADOW_LEFT, t);
    _ChangeMakeUpParameter(MMP_EYESHADOW_RIGHT, t);
    _MargeApplyFaceImages();
}
void MakeupManager::SetEyeMakeupInfoColor(Color c, bool ori_color) {
    for (int p : {MMP_EYESHADOW_LEFT, MMP_EYESHADOW_RIGHT}) {
        _ChangeMakeUpParameter(p, c);
        // Selects the blit pass in DrawDecal, so switching the flag redraws the decal even when
        // the colour stays the same.
        m_MakeUpImages[p].m_isOrignalColor = ori_color;
    }
    _MargeApplyFaceImages();
}
void MakeupManager::SetEyeMakeupInfoAlpha(float a) {
    _ChangeMakeUpParameter(MMP_EYESHADOW_LEFT, a);
    _ChangeMakeUpParameter(MMP_EYESHADOW_RIGHT, a);
    _MargeApplyFaceImages();
}
void MakeupManager::SetEyeMakeupInfoArea(const TexturePtr&) {}

void MakeupManager::SetEyeLidInfoTexture(const TexturePtr& t) {
    for (int p : {MMP_EYELID_LEFT, MMP_EYELID_RIGHT}) {
        _ChangeMakeUpParameter(p, t);
        // Set along with the texture because a batch change may have replaced the flag; lids are
        // drawn in the image's own colours.
        m_MakeUpImages[p].m_isOrignalColor = true;
    }
    _MargeApplyFaceImages();
}
void MakeupManager::SetEyeLidBumpTexture(const TexturePtr& t) {
    for (int p : {MMP_EYELID_BUMP_LEFT, MMP_EYELID_BUMP_RIGHT}) {
        _ChangeMakeUpParameter(p, t);
        m_MakeUpImages[p].m_isOrignalColor = true;
    }
    _MargeApplyBumpImages();
}
void MakeupManager::SetBlushInfoTexture(const TexturePtr& t) {
    _ChangeMakeUpParameter(MMP_BLUSH, t);
    _MargeApplyFaceImages();
}
void MakeupManager::SetBlushInfoColor(Color c) {
    _ChangeMakeUpParameter(MMP_BLUSH, c);
    _MargeApplyFaceImages();
}
void MakeupManager::SetBlushInfoAlpha(float a) {
    _ChangeMakeUpParameter(MMP_BLUSH, a);
    _MargeApplyFaceImages();
}
void MakeupManager::SetFaceLineInfoTexture(const TexturePtr& t) {
    _ChangeMakeUpParameter(MMP_TATTOOS, t);
    _MargeApplyFaceImages();
}
void MakeupManager::SetFacelinerInfoColor(Color c, bool ori_color) {
    _ChangeMakeUpParameter(MMP_TATTOOS, c);
    m_MakeUpImages[MMP_TATTOOS].m_isOrignalColor = ori_color;
    _MargeApplyFaceImages();
}
void MakeupManager::SetFacelinerInfoAlpha(float a) {
    _ChangeMakeUpParameter(MMP_TATTOOS, a);
    _MargeApplyFaceImages();
}
void MakeupManager::SetFacelinerPosX(float x) {
    // A value that is not a number keeps the old centre and skips the pass. The other axis is
    // untouched either way.
    if (TruncateToPixel(x, m_MakeUpImages[MMP_TATTOOS].m_Center.x)) _MargeApplyFaceImages();
}
void MakeupManager::SetFacelinerPosY(float y) {
    if (TruncateToPixel(y, m_MakeUpImages[MMP_TATTOOS].m_Center.y)) _MargeApplyFaceImages();
}
void MakeupManager::SetFacelinerRot(float r) {
    m_MakeUpImages[MMP_TATTOOS].m_Rotate = r;
    _MargeApplyFaceImages();
}
void MakeupManager::SetFacelinerSize(float s) {
    // Relative to the image's own pixels on the base: 0.5 draws a 256 pixel wide image 128 pixels
    // wide.
    m_MakeUpImages[MMP_TATTOOS].m_Scale = s;
    _MargeApplyFaceImages();
}

// ---- face material setters ----

void MakeupManager::SetLipGlossInfoTexture(const TexturePtr& t) {
    _ChangeMakeUpParameter(MMP_LIPS, t);
    // Changes the texture object itself, so other users of the same texture get clamping too.
    if (TexturePtr tex = Live(t)) tex->setWrapMode(engine::TextureWrapMode::Clamp);
    if (m_FaceMaterial) m_FaceMaterial->SetTexture("_LipGloss", Live(t));
}
void MakeupManager::SetLipGlossInfoColor(Color c) {
    _ChangeMakeUpParameter(MMP_LIPS, c);
    // Uses the slot's colour, not the argument, so the caller's alpha is dropped; strength travels
    // separately in _LipGloss_Param.
    if (m_FaceMaterial) m_FaceMaterial->SetColor("_LipGloss_Color", m_MakeUpImages[MMP_LIPS].m_Color);
}
void MakeupManager::SetLipGlossInfoAlpha(float a) { SetComponent(m_FaceMaterial.get(), "_LipGloss_Param", 1, a); }
void MakeupManager::SetLipGlossWettability(float v) { SetComponent(m_FaceMaterial.get(), "_FacialParams", 1, v); }
void MakeupManager::SetLipGlossLacque(float v) { SetComponent(m_FaceMaterial.get(), "_FacialParams", 2, v); }
void MakeupManager::SetFlashPoint(bool on) {
    if (m_FaceMaterial) m_FaceMaterial->SetFloat("_LipShineActivity", on ? 1.0f : 0.0f);
}
// The three flash-point values share _LipShine: light in x, size in y, density in z. Each setter
// rewrites just its own component.
void MakeupManager::SetFlashPointLight(float v) { SetComponent(m_FaceMaterial.get(), "_LipShine", 0, v); }
void MakeupManager::SetFlashPointSize(float v) { SetComponent(m_FaceMaterial.get(), "_LipShine", 1, v); }
void MakeupManager::SetFlashPointDensity(float v) { SetComponent(m_FaceMaterial.get(), "_LipShine", 2, v); }

void MakeupManager::SetEyebrowInfoTexture(const TexturePtr& t) {
    _ChangeMakeUpParameter(MMP_EYEBROWS, t);
    if (TexturePtr tex = Live(t)) tex->setWrapMode(engine::TextureWrapMode::Clamp);
    if (m_FaceMaterial) m_FaceMaterial->SetTexture("_EyeBronws", Live(t));
}
void MakeupManager::SetEyebrowInfoColor(Color c) {
    _ChangeMakeUpParameter(MMP_EYEBROWS, c);
    if (m_FaceMaterial) m_FaceMaterial->SetColor("_Eyebronw_Color", m_MakeUpImages[MMP_EYEBROWS].m_Color);
}
void MakeupManager::SetEyebrowInfoAlpha(float a) { SetComponent(m_FaceMaterial.get(), "_Eyebronw_Param", 1, a); }
void MakeupManager::SetEyebrowInfoBrightness(float v) { SetComponent(m_FaceMaterial.get(), "_Eyebronw_Param", 0, v); }

void MakeupManager::SetEyeLashesInfoTexture(const TexturePtr& t) {
    _ChangeMakeUpParameter(MMP_LASHES, t);
    if (m_LashesMaterial) m_LashesMaterial->SetTexture("_MainTex", Live(t));
}

// ---- eyes ----

void MakeupManager::SetPupilInfoTexture(const TexturePtr& diff, const TexturePtr& mask) {
    _ChangeMakeUpParameter(MMP_PUPIL_DIFFUSE, diff);
    _ChangeMakeUpParameter(MMP_PUPIL_MASK, mask);
    _MargeApplyEyeImages();
}
void MakeupManager::SetPupilInfoColor(Color c) {
    _ChangeMakeUpParameter(MMP_PUPIL_DIFFUSE, c);
    _MargeApplyEyeImages();
}
void MakeupManager::SetPupilSize(float v) { SetComponent(m_EyeMaterial.get(), "_CombinedProps0", 1, v); }
void MakeupManager::SetCorneaSize(float v) { SetComponent(m_EyeMaterial.get(), "_CombinedProps0", 0, v); }
void MakeupManager::SetWhitesLight(float v) {
    // The whites' brightness is the w of _EyeColor, which the eye pass also writes from the slot's
    // colour. Storing it as the slot's alpha keeps a later colour change from overwriting it.
    _ChangeMakeUpParameter(MMP_PUPIL_DIFFUSE, v);
    SetComponent(m_EyeMaterial.get(), "_EyeColor", 3, v);
}
void MakeupManager::SetPupilAlpha(float) {}

// ---- skin ----

void MakeupManager::SetSkinColor(Color c) {
    _ChangeMakeUpParameter(MMP_FACE_BASE, c);
    _ChangeMakeUpParameter(MMP_BODY_BASE, c);
    if (m_FaceMaterial) m_FaceMaterial->SetColor("_Color", m_MakeUpImages[MMP_FACE_BASE].m_Color);
    if (m_BodyMaterial) m_BodyMaterial->SetColor("_Color", m_MakeUpImages[MMP_BODY_BASE].m_Color);
}
void MakeupManager::SetSkinLight(float v) {
    // Without a face material the body is left alone too, since its other three components are
    // taken from the face.
    if (!m_FaceMaterial) return;
    SetComponent(m_FaceMaterial.get(), "_SSSDiffParam", 3, v);
    // Read back after the write above so that face and body end up with identical values in all
    // four components.
    Vector4 face = m_FaceMaterial->GetVector("_SSSDiffParam");
    if (m_BodyMaterial) m_BodyMaterial->SetVector("_SSSDiffParam", Vector4(face.x, face.y, face.z, v));
}
void MakeupManager::SetSkinBumpScale(float v) {
    if (m_FaceMaterial) m_FaceMaterial->SetFloat("_BumpScale", v);
}

// ---- hair: nothing is written while no hair is worn ----

void MakeupManager::SetHairColor(Color c) {
    if (m_HairMaterial) m_HairMaterial->SetVector("_MainColor", AsVector(c));
}
void MakeupManager::SetPermStrength(float v) { SetComponent(m_HairMaterial.get(), "_PermParam", 0, v); }
void MakeupManager::SetPermFrequency(float v) { SetComponent(m_HairMaterial.get(), "_PermParam", 1, v); }
void MakeupManager::SetDyeStrength(float v) {
    if (m_HairMaterial) m_HairMaterial->SetFloat("_Dye", v);
}
void MakeupManager::SetDyeColor(Color c) {
    if (m_HairMaterial) m_HairMaterial->SetVector("_DyeColor", AsVector(c));
}
void MakeupManager::SetDyeRegion(const TexturePtr& t) {
    _ChangeMakeUpParameter(MMP_DYE_REGION, t);
    _MargeApplyHairImages();
}
void MakeupManager::SetFadeOffset(float v) {
    // The shader property runs the opposite way to the offset: 0.25 is written as 0.75.
    if (m_HairMaterial) m_HairMaterial->SetFloat("_Pos1", 1.0f - v);
}
void MakeupManager::SetFadeColor(Color c) {
    if (m_HairMaterial) m_HairMaterial->SetVector("_FadeColor", AsVector(c));
}

}  // namespace avatar::MakeUp
