/*
 * Passes makeup values from plain fields to a compositor, `m_makeup`, and remembers what was
 * passed. A wanted field is paired with a "last" field; Update compares the pairs and hands on the
 * differences, for the greater part through setters built on Hand. Until Init or InitFunc has made
 * the compositor, such setters change the wanted field alone, and the difference waits for the
 * first Update after set-up. A repeated set-up restores the materials, builds a new compositor and
 * replays the values recorded in `handed_`. Hair can be exchanged at any time through
 * SetHairMaterial, which decides value by value whether the new hair's look or the user's choice
 * wins.
 */
#include "avatar/makeup/makeup_component.h"

#include "avatar/registry/role_manager.h"
#include "records/role_setting.h"
#include "engine/core/application.h"
#include "engine/core/debug.h"
#include "engine/core/game_object.h"
#include "engine/gfx/material.h"
#include "engine/gfx/renderer.h"

namespace avatar {
namespace {

using engine::Color;

// The update's notion of "unchanged".
bool Same(float a, float b) { return a == b; }
bool Same(bool a, bool b) { return a == b; }
bool Same(engine::Vector2Int a, engine::Vector2Int b) { return a == b; }
// Colours are compared by squared distance, so rounding noise does not cause a redraw. One channel
// off by 0.000005 gives 2.5e-11 and counts as unchanged; off by 0.001 it gives 1e-6 and counts as
// changed.
bool Same(const Color& a, const Color& b) {
    float dr = a.r - b.r, dg = a.g - b.g, db = a.b - b.b, da = a.a - b.a;
    return dr * dr + dg * dg + db * db + da * da < 9.99999944e-11f;
}
// A destroyed texture counts as no texture: a null pointer and a pointer to a dead object both
// give null. Callers can therefore test and dereference the result without asking alive()
// themselves.
engine::Texture* Live(const TexturePtr& t) { return t && t->alive() ? t.get() : nullptr; }
// Compares identity, not content. Two dead or missing textures are equal, so a texture destroyed
// while it sits in both fields of a pair does not trigger a new hand-over.
bool Same(const TexturePtr& a, const TexturePtr& b) { return Live(a) == Live(b); }

Color AsColor(engine::Vector4 v) { return {v.x, v.y, v.z, v.w}; }

}  // namespace

makeup::~makeup() = default;

// The factory is used at the next SetUp; a compositor that already exists stays in place. With an
// empty factory SetUp makes a plain MakeupManager.
void makeup::SetCompositorFactory(CompositorFactory factory) { factory_ = std::move(factory); }

// The shared body of the setters. `v` is taken by value because Update passes the wanted field
// itself, by reference for textures, and that field is assigned here. Before set-up `last` keeps
// its old value on purpose: with `last` at 1, a call with 0.5 leaves 0.5 against 1, which Update
// later finds and delivers.
template <class T, class Call>
void makeup::Hand(T& value, T& last, T v, Call&& call) {
    value = v;
    if (!m_makeup) return;  // pending until set-up
    last = v;
    // The record is keyed by the `last` field, so Handed must be asked about that field and not
    // about the wanted one.
    handed_.insert(FieldOffset(last));
    call(*m_makeup, v);
}

// ---- set-up ----

void makeup::Init(const std::string& roleId) {
    // The role's materials are looked up only while no head material is set; otherwise the present
    // ones stay and `roleId` has no effect. An unknown role is logged, and set-up still goes ahead
    // with the materials as they are.
    if (!m_HeadMaterial) {
        auto& tables = RoleManager::Role_Materials();
        auto role = tables.find(roleId);
        if (role == tables.end()) {
            engine::Debug::LogError("角色材质球未找到：" + roleId);
        } else {
            // Uses find rather than indexing, so a material the role lacks comes back as null and
            // no empty entry is added to the shared table.
            auto get = [&role](const std::string& key) -> MaterialPtr {
                auto it = role->second.find(key);
                return it == role->second.end() ? nullptr : it->second;
            };
            m_HeadMaterial = get(RoleSetting::Face);
            m_BodyMaterial = get(RoleSetting::Body);
            m_LashesMaterial = get(RoleSetting::Lashes);
            m_EyeMaterial = get(RoleSetting::Eye);
            m_BlitMaterial = get(RoleSetting::Blit);
            LY_Material = get(RoleSetting::Ripples);
            engine::Debug::Log("材质球设置完成");
        }
    }
    // The face-line position starts at (512, 420) here and at (512, 512) in InitFunc. SetUp stores
    // it as both wanted and last, so it is not sent to the compositor as a change.
    SetUp({512, 420});
}

// Does nothing unless `isEditor` is set; the materials must already be in the fields, because no
// role table is read on this path.
void makeup::InitFunc() {
    if (isEditor) SetUp({512, 512});
}

// Builds the compositor, for the first time or again. Wanted and last placement are reset
// together, so a size, position or rotation assigned before set-up is overwritten and the next
// Update sees no difference.
void makeup::SetUp(engine::Vector2Int decalPosition) {
    m_DecalSize = m_LastDecalSize = 1;
    m_DecalPosition = m_LastDecalPosition = decalPosition;
    m_Rotate = m_LastRotate = 0;
    m_Color = m_LastColor = Color(1, 1, 1, 1);

    MaterialPtr hair = m_HairMaterial;
    const bool again = m_makeup != nullptr;
    if (again) {
        // The old compositor's targets sit on the face material: give the
        // materials their own maps and properties back first, so the new
        // compositor copies the real base maps; keep the hair being worn.
        m_makeup->ResetMaterials();
        // Once a compositor exists, SetHairMaterial stores the hair there and leaves the
        // component's own `m_HairMaterial` alone, so the compositor's copy is the current one.
        if (m_makeup->m_HairMaterial) hair = m_makeup->m_HairMaterial;
        // The old compositor is dropped before the factory runs, so two of them are never attached
        // to the same materials at once.
        m_makeup.reset();
    }
    m_makeup = factory_ ? factory_() : std::make_unique<MakeUp::MakeupManager>();
    m_makeup->Initialize(Gender, MakeUp::MakeupManager::MMU_CM, m_HeadMaterial, m_BodyMaterial, m_LashesMaterial,
                         m_EyeMaterial, hair, m_BlitMaterial, engine::Vector3(-0.001f, -0.076f, 0.031f));
    // A first set-up draws nothing (pending values follow on the next
    // update); a second one redraws what had been drawn.
    if (again) HandDrawnValuesTo(*m_makeup);
}

// Every value as last handed on, in the update's order; the face-line
// placement was just reset and is left at the compositor's table centre.
// Every value ever handed on, as last handed, in the update's order; the
// face-line placement was just reset and is left at the compositor's table
// centre.
void makeup::HandDrawnValuesTo(MakeUp::MakeupManager& m) {
    // Calls the compositor directly, not this class's setters, and reads the last fields. A wanted
    // value that still differs is thus left for Update, and neither the pairs nor `handed_` change
    // during the replay.
    if (Handed(EyebrowAlphalast)) m.SetEyebrowInfoAlpha(EyebrowAlphalast);
    if (Handed(EyebrowColorLast)) m.SetEyebrowInfoColor(EyebrowColorLast);
    if (Handed(EBrowTexturelast)) m.SetEyebrowInfoTexture(EBrowTexturelast);
    if (Handed(EyelineAlphalast)) m.SetEyelinerInfoAlpha(EyelineAlphalast);
    if (Handed(EyelinerColorLast)) m.SetEyelinerInfoColor(EyelinerColorLast);
    if (Handed(EyelinerTexturelast)) m.SetEyelinerInfoTexture(EyelinerTexturelast);
    if (Handed(EyeMakeupAlphalast)) m.SetEyeMakeupInfoAlpha(EyeMakeupAlphalast);
    // The `EyeMakeupeColorOri` flag has no line in this replay because its setter passes nothing
    // to the compositor.
    if (Handed(EyeMakeupColorlast)) m.SetEyeMakeupInfoColor(EyeMakeupColorlast, false);
    if (Handed(EyeMakeupTexturelast)) m.SetEyeMakeupInfoTexture(EyeMakeupTexturelast);
    if (Handed(EyeMakeupArealast)) m.SetEyeMakeupInfoArea(EyeMakeupArealast);
    if (Handed(EyeLidTexturelast)) m.SetEyeLidInfoTexture(EyeLidTexturelast);
    if (Handed(EyeLidBumpTexturelast)) m.SetEyeLidBumpTexture(EyeLidBumpTexturelast);
    if (Handed(EyeLashesTexturelast)) m.SetEyeLashesInfoTexture(EyeLashesTexturelast);
    if (Handed(PupilSizelast)) m.SetPupilSize(PupilSizelast);
    if (Handed(PupilAlphalast)) m.SetPupilAlpha(PupilAlphalast);
    if (Handed(CorneaSizelast)) m.SetCorneaSize(CorneaSizelast);
    if (Handed(PupilColorlast)) m.SetPupilInfoColor(PupilColorlast);
    if (Handed(WhitesLightlast)) m.SetWhitesLight(WhitesLightlast);
    if (Handed(LipGlossColorlast)) m.SetLipGlossInfoColor(LipGlossColorlast);
    if (Handed(LipGlossTexturelast)) m.SetLipGlossInfoTexture(LipGlossTexturelast);
    if (Handed(LipGlossWettabilitylast)) m.SetLipGlossWettability(LipGlossWettabilitylast);
    if (Handed(LipGlossLacquelast)) m.SetLipGlossLacque(LipGlossLacquelast);
    if (Handed(SkinColorlast)) m.SetSkinColor(SkinColorlast);
    if (Handed(SkinLightlast)) m.SetSkinLight(SkinLightlast);
    if (Handed(SkinBumpScalelast)) m.SetSkinBumpScale(SkinBumpScalelast);
    // Texture and mask are handed over in one call and recorded once, under the texture's last
    // field, so this single check covers both.
    if (Handed(PupilTexturelast)) m.SetPupilInfoTexture(PupilTexturelast, PupilMaskTexturelast);
    if (Handed(BlushAlphalast)) m.SetBlushInfoAlpha(BlushAlphalast);
    if (Handed(BlushColorlast)) m.SetBlushInfoColor(BlushColorlast);
    if (Handed(BlushTexturelast)) m.SetBlushInfoTexture(BlushTexturelast);
    if (Handed(LipGlossAlphalast)) m.SetLipGlossInfoAlpha(LipGlossAlphalast);
    if (Handed(FacelinerAlphalast)) m.SetFacelinerInfoAlpha(FacelinerAlphalast);
    if (Handed(FaceLineTexturelast)) m.SetFaceLineInfoTexture(FaceLineTexturelast);
    if (Handed(FacelinerColorlast)) m.SetFacelinerInfoColor(FacelinerColorlast, false);
    // The hair values are replayed by the same helper that SetHairMaterial uses. `Region` is
    // absent from the replay because it lives on `LY_Material`, not in the compositor.
    HandHairValuesTo(m);
    if (Handed(FlashPointSizeLast)) m.SetFlashPointSize(FlashPointSizeLast);
    if (Handed(FlashPointLightLast)) m.SetFlashPointLight(FlashPointLightLast);
    if (Handed(FlashPointDensityLast)) m.SetFlashPointDensity(FlashPointDensityLast);
    if (Handed(IsFlashPointLast)) m.SetFlashPoint(IsFlashPointLast);
}

// The compositor's targets are taken off the materials at quit. Those materials may come from the
// table shared through RoleManager, so they are not this component's alone.
void makeup::OnApplicationQuit() {
    if (m_makeup) m_makeup->ResetMaterials();
}

// Builds the path only and does not look whether the file exists. The name "brow" gives the
// persistent data folder followed by "/texture/brow.tga".
std::string makeup::ReturnTgaPath(const std::string& name) {
    return engine::Application::persistentDataPath() + "/texture/" + name + ".tga";
}

// Works without a compositor, since the value goes straight to the ripple material. The vector is
// read, changed in `w` and written back, which keeps the other three components.
void makeup::SetRegion(float reg) {
    if (LY_Material) {
        engine::Vector4 flow = LY_Material->GetVector("_FlowParams");
        flow.w = reg;
        LY_Material->SetVector("_FlowParams", flow);
    }
    // Stored even when there is no material; otherwise Update would find the same difference and
    // call this method on each frame.
    regionLast = reg;
    // Written too, so a direct call is not undone by the next update.
    Region = reg;
}

// ---- the per-frame update ----

void makeup::Update() {
    if (!m_makeup) return;  // changed values stay pending until set-up
    MakeUp::MakeupManager& m = *m_makeup;
    // The three placement checks call the compositor directly and set the last field themselves.
    // They leave no record in `handed_`, which is why a repeated set-up does not replay the
    // placement.
    if (!Same(m_Rotate, m_LastRotate)) {
        m_LastRotate = m_Rotate;
        m.SetFacelinerRot(m_Rotate);
    }
    // The position is compared as a whole, so a change on one axis sends both: moving from (512,
    // 420) to (512, 430) sends 512 and then 430.
    if (!Same(m_DecalPosition, m_LastDecalPosition)) {
        m_LastDecalPosition = m_DecalPosition;
        m.SetFacelinerPosX(static_cast<float>(m_DecalPosition.x));
        m.SetFacelinerPosY(static_cast<float>(m_DecalPosition.y));
    }
    if (!Same(m_DecalSize, m_LastDecalSize)) {
        m_LastDecalSize = m_DecalSize;
        m.SetFacelinerSize(m_DecalSize);
    }
    // From here on the setters bring the last field up to date, so one change is handed on once.
    // If the alpha goes from 1 to 0.5, this frame sends 0.5 and the next finds 0.5 on both sides.
    // A new value needs its line here, and one in the replay if it must survive a repeated set-up.
    if (!Same(EyebrowAlpha, EyebrowAlphalast)) SetEyebrowInfoAlpha(EyebrowAlpha);
    if (!Same(EyebrowColor, EyebrowColorLast)) SetEyebrowInfoColor(EyebrowColor);
    if (!Same(EBrowTexture, EBrowTexturelast)) SetEyebrowInfoTexture(EBrowTexture);
    if (!Same(EyelineAlpha, EyelineAlphalast)) SetEyelinerInfoAlpha(EyelineAlpha);
    if (!Same(EyelinerColor, EyelinerColorLast)) SetEyelinerInfoColor(EyelinerColor);
    if (!Same(EyelinerTexture, EyelinerTexturelast)) SetEyelinerInfoTexture(EyelinerTexture);
    if (!Same(EyeMakeupeAlpha, EyeMakeupAlphalast)) SetEyeMakeupInfoAlpha(EyeMakeupeAlpha);
    if (!Same(EyeMakeupeColor, EyeMakeupColorlast)) SetEyeMakeupInfoColor(EyeMakeupeColor);
    // Only the pair is brought level; there is nothing to redraw for this flag.
    if (!Same(EyeMakeupeColorOri, EyeMakeupColorOrilast)) EyeMakeupColorOrilast = EyeMakeupeColorOri;
    if (!Same(EyeMakeupeTexture, EyeMakeupTexturelast)) SetEyeMakeupInfoTexture(EyeMakeupeTexture);
    if (!Same(EyeMakeupArea, EyeMakeupArealast)) SetEyeMakeupInfoArea(EyeMakeupArea);
    if (!Same(EyeLidTexture, EyeLidTexturelast)) SetEyeLidInfoTexture(EyeLidTexture);
    if (!Same(EyeLidBumpTexture, EyeLidBumpTexturelast)) SetEyeLidBumpTexture(EyeLidBumpTexture);
    if (!Same(EyeLashesTexture, EyeLashesTexturelast)) SetEyeLashesInfoTexture(EyeLashesTexture);
    if (!Same(PupilSize, PupilSizelast)) SetPupilSize(PupilSize);
    if (!Same(PupilAlpha, PupilAlphalast)) SetPupilAlpha(PupilAlpha);
    if (!Same(CorneaSize, CorneaSizelast)) SetCorneaSize(CorneaSize);
    if (!Same(PupileColor, PupilColorlast)) SetPupilInfoColor(PupileColor);
    if (!Same(WhitesLight, WhitesLightlast)) SetWhitesLight(WhitesLight);
    if (!Same(LipGlossColor, LipGlossColorlast)) SetLipGlossInfoColor(LipGlossColor);
    if (!Same(LipGlossTexture, LipGlossTexturelast)) SetLipGlossInfoTexture(LipGlossTexture);
    if (!Same(LipGlossWettability, LipGlossWettabilitylast)) SetLipGlossWettability(LipGlossWettability);
    if (!Same(LipGlossLacque, LipGlossLacquelast)) SetLipGlossLacque(LipGlossLacque);
    if (!Same(SkinColor, SkinColorlast)) SetSkinColor(SkinColor);
    if (!Same(SkinLight, SkinLightlast)) SetSkinLight(SkinLight);
    if (!Same(SkinBumpScale, SkinBumpScalelast)) SetSkinBumpScale(SkinBumpScale);
    // The compositor takes texture and mask together, so a change in either sends both.
    if (!Same(PupilTexture, PupilTexturelast) || !Same(PupilMaskTexture, PupilMaskTexturelast))
        SetPupilInfoTexture(PupilTexture, PupilMaskTexture);
    if (!Same(BlushAlpha, BlushAlphalast)) SetBlushInfoAlpha(BlushAlpha);
    if (!Same(BlushColor, BlushColorlast)) SetBlushInfoColor(BlushColor);
    if (!Same(BlushTexture, BlushTexturelast)) SetBlushInfoTexture(BlushTexture);
    if (!Same(LipGlossAlpha, LipGlossAlphalast)) SetLipGlossInfoAlpha(LipGlossAlpha);
    if (!Same(FacelinerAlpha, FacelinerAlphalast)) SetFacelinerInfoAlpha(FacelinerAlpha);
    if (!Same(FaceLineTexture, FaceLineTexturelast)) SetFaceLineInfoTexture(FaceLineTexture);
    if (!Same(FacelinerColor, FacelinerColorlast)) SetFacelinerInfoColor(FacelinerColor);
    // A `Region` changed through the field waits for the compositor like the rest, because Update
    // returns early without one; a direct SetRegion call takes effect at once.
    if (!Same(Region, regionLast)) SetRegion(Region);
    if (!Same(PermStrength, PermStrengthLast)) SetPermStrength(PermStrength);
    if (!Same(PermFrequency, PermFrequencyLast)) SetPermFrequency(PermFrequency);
    if (!Same(DyeStrength, DyeStrengthLast)) SetDyeStrength(DyeStrength);
    if (!Same(DyeColor, DyeColorLast)) SetDyeColor(DyeColor);
    if (!Same(DyeRegion, DyeRegionLast)) SetDyeRegion(DyeRegion);
    if (!Same(FadeOffset, FadeOffsetLast)) SetFadeOffset(FadeOffset);
    if (!Same(FadeColor, FadeColorLast)) SetFadeColor(FadeColor);
    if (!Same(HairColor, HairColorLast)) SetHairColor(HairColor);
    if (!Same(FlashPointSize, FlashPointSizeLast)) SetFlashPointSize(FlashPointSize);
    if (!Same(FlashPointLight, FlashPointLightLast)) SetFlashPointLight(FlashPointLight);
    if (!Same(FlashPointDensity, FlashPointDensityLast)) SetFlashPointDensity(FlashPointDensity);
    if (!Same(IsFlashPoint, IsFlashPointLast)) SetFlashPoint(IsFlashPoint);
}

// ---- hair take-over ----

void makeup::SetHairMaterial(const std::string& roleId, engine::GameObject* hairGo) {
    // A null object and an object without a renderer end alike: an error is logged, and the hair
    // in use and the role table stay as they were.
    engine::Renderer* renderer = hairGo ? hairGo->GetComponentInChildren<engine::Renderer>(true) : nullptr;
    if (!renderer) {
        engine::Debug::LogError("头发材质球未找到");
        return;
    }
    SetHairMaterial(roleId, renderer->material());
}

void makeup::SetHairMaterial(const std::string& roleId, const MaterialPtr& hairMaterial) {
    // The table is updated first, whether or not a compositor exists. Indexing adds the role's
    // entry if it is absent.
    RoleManager::Role_Materials()[roleId][RoleSetting::Hair] = hairMaterial;
    if (!m_makeup) {
        m_HairMaterial = hairMaterial;  // handed to the compositor at set-up
        return;
    }
    // Assigned before the null test, so passing null takes the hair away from the compositor. The
    // recorded hair values remain and are applied to the next hair.
    m_makeup->m_HairMaterial = hairMaterial;
    if (!hairMaterial) return;
    // Values never handed on, and not waiting to be, are read from the new
    // hair, so it keeps its own look; chosen ones follow the user.
    auto own = [this](auto& value, auto& last, auto materialValue) {
        // Setting both fields makes the hair's own value the new baseline without counting it as
        // handed on. With an untouched strength and 0.3 in the material, both become 0.3 and
        // Update stays quiet; a strength of 0.8 already handed on is kept and written to the new
        // hair below.
        if (!Handed(last) && Same(value, last)) value = last = materialValue;
    };
    // The vector holds the strength in `x` and the frequency in `y`. Only these two and the main
    // colour are read from the hair; the dye and fade values are not.
    engine::Vector4 perm = hairMaterial->GetVector("_PermParam");
    own(HairColor, HairColorLast, AsColor(hairMaterial->GetVector("_MainColor")));
    own(PermStrength, PermStrengthLast, perm.x);
    own(PermFrequency, PermFrequencyLast, perm.y);
    // Must follow the reading above: writing the chosen values first would let them be read back
    // as the hair's own. Values just adopted are not recorded, so they are skipped here.
    HandHairValuesTo(*m_makeup);
}

// Writes the recorded hair values to whatever hair material the compositor holds now, so that
// material must be in place before the call.
void makeup::HandHairValuesTo(MakeUp::MakeupManager& m) {
    if (Handed(HairColorLast)) m.SetHairColor(HairColorLast);
    if (Handed(PermStrengthLast)) m.SetPermStrength(PermStrengthLast);
    if (Handed(PermFrequencyLast)) m.SetPermFrequency(PermFrequencyLast);
    if (Handed(DyeStrengthLast)) m.SetDyeStrength(DyeStrengthLast);
    if (Handed(DyeColorLast)) m.SetDyeColor(DyeColorLast);
    if (Handed(DyeRegionLast)) m.SetDyeRegion(DyeRegionLast);
    if (Handed(FadeOffsetLast)) m.SetFadeOffset(FadeOffsetLast);
    if (Handed(FadeColorLast)) m.SetFadeColor(FadeColorLast);
}

// ---- whole re-application ----

void makeup::ApplyMakeUp() {
    // Hands values on again even if they have not changed, group by group, and skips a group whose
    // texture is missing or destroyed. Before set-up the setters merely store each field's own
    // value back, so the call has no visible effect.
    if (Live(EBrowTexture)) {
        SetEyebrowInfoTexture(EBrowTexture);
        SetEyebrowInfoColor(EyebrowColor);
        SetEyebrowInfoAlpha(EyebrowAlpha);
    }
    if (Live(EyelinerTexture)) {
        SetEyelinerInfoTexture(EyelinerTexture);
        SetEyelinerInfoColor(EyelinerColor);
        SetEyelinerInfoAlpha(EyelineAlpha);
    }
    if (Live(EyeMakeupeTexture)) {
        SetEyeMakeupInfoTexture(EyeMakeupeTexture);
        // Brought level by hand, as in Update, because the flag needs no compositor call.
        EyeMakeupColorOrilast = EyeMakeupeColorOri;
        SetEyeMakeupInfoColor(EyeMakeupeColor);
        SetEyeMakeupInfoAlpha(EyeMakeupeAlpha);
    }
    // Lid texture and bump texture are sent as a pair; with only one of them alive neither is
    // sent.
    if (Live(EyeLidTexture) && Live(EyeLidBumpTexture)) {
        SetEyeLidInfoTexture(EyeLidTexture);
        SetEyeLidBumpTexture(EyeLidBumpTexture);
    }
    if (Live(EyeLashesTexture)) SetEyeLashesInfoTexture(EyeLashesTexture);
    if (Live(PupilTexture) && Live(PupilMaskTexture)) {
        SetPupilInfoTexture(PupilTexture, PupilMaskTexture);
        SetPupilInfoColor(PupileColor);
        SetPupilSize(PupilSize);
        SetCorneaSize(CorneaSize);
        SetWhitesLight(WhitesLight);
    }
    // The compositor is tested here because the placement calls below use it directly, without the
    // check inside the setters.
    if (Live(FaceLineTexture) && m_makeup) {
        SetFaceLineInfoTexture(FaceLineTexture);
        SetFacelinerInfoColor(FacelinerColor);
        SetFacelinerInfoAlpha(FacelinerAlpha);
        // The last placement fields are not touched, so a placement change still waiting is sent
        // once more by the next Update.
        m_makeup->SetFacelinerPosX(static_cast<float>(m_DecalPosition.x));
        m_makeup->SetFacelinerPosY(static_cast<float>(m_DecalPosition.y));
        m_makeup->SetFacelinerSize(m_DecalSize);
        m_makeup->SetFacelinerRot(m_Rotate);
    }
    if (Live(BlushTexture)) {
        SetBlushInfoTexture(BlushTexture);
        SetBlushInfoColor(BlushColor);
        SetBlushInfoAlpha(BlushAlpha);
    }
    if (Live(LipGlossTexture)) {
        SetLipGlossInfoTexture(LipGlossTexture);
        SetLipGlossInfoColor(LipGlossColor);
        SetLipGlossInfoAlpha(LipGlossAlpha);
        SetLipGlossWettability(LipGlossWettability);
        SetLipGlossLacque(LipGlossLacque);
        // The flash-point values go with the lip texture: without a live one they are not sent
        // here.
        SetFlashPoint(IsFlashPoint);
        SetFlashPointSize(FlashPointSize);
        SetFlashPointLight(FlashPointLight);
        SetFlashPointDensity(FlashPointDensity);
    }
    // Unlike the groups above, the skin colour is sent only when it differs from the one last
    // handed on.
    if (!Same(SkinColor, SkinColorlast)) SetSkinColor(SkinColor);
    // The hair values have no texture condition. Once a compositor exists, this also records all
    // eight as handed on, so a hair put on later receives them instead of keeping its own colour
    // and perm.
    SetHairColor(HairColor);
    SetPermStrength(PermStrength);
    SetPermFrequency(PermFrequency);
    SetDyeStrength(DyeStrength);
    SetDyeColor(DyeColor);
    SetDyeRegion(DyeRegion);
    SetFadeOffset(FadeOffset);
    SetFadeColor(FadeColor);
}

// ---- the setter family ----

using MM = MakeUp::MakeupManager;

// The setters built on Hand differ only in the pair of fields and the compositor method. Their
// lambdas capture nothing and run only when a compositor exists, so they may use `m` without a
// check.
void makeup::SetEyebrowInfoAlpha(float v) {
    Hand(EyebrowAlpha, EyebrowAlphalast, v, [](MM& m, float x) { m.SetEyebrowInfoAlpha(x); });
}
void makeup::SetEyebrowInfoColor(Color v) {
    Hand(EyebrowColor, EyebrowColorLast, v, [](MM& m, Color x) { m.SetEyebrowInfoColor(x); });
}
void makeup::SetEyebrowInfoTexture(const TexturePtr& v) {
    Hand(EBrowTexture, EBrowTexturelast, v, [](MM& m, const TexturePtr& x) {
        // The width is read only from a live texture; a null or destroyed one is still handed on,
        // without the log line.
        if (Live(x)) engine::Debug::Log(std::to_string(x->width()));
        m.SetEyebrowInfoTexture(x);
    });
}
void makeup::SetEyelinerInfoAlpha(float v) {
    Hand(EyelineAlpha, EyelineAlphalast, v, [](MM& m, float x) { m.SetEyelinerInfoAlpha(x); });
}
void makeup::SetEyelinerInfoColor(Color v) {
    Hand(EyelinerColor, EyelinerColorLast, v, [](MM& m, Color x) { m.SetEyelinerInfoColor(x); });
}
// Null is a valid argument: it is stored, handed on and recorded like a texture, and a repeated
// set-up replays it.
void makeup::SetEyelinerInfoTexture(const TexturePtr& v) {
    Hand(EyelinerTexture, EyelinerTexturelast, v, [](MM& m, const TexturePtr& x) { m.SetEyelinerInfoTexture(x); });
}
void makeup::SetEyeMakeupInfoAlpha(float v) {
    Hand(EyeMakeupeAlpha, EyeMakeupAlphalast, v, [](MM& m, float x) { m.SetEyeMakeupInfoAlpha(x); });
}
void makeup::SetEyeMakeupInfoColor(Color v) {
    // The second argument must match the one in HandDrawnValuesTo, or a repeated set-up would hand
    // the colour on differently from the first time. The face-line colour follows the same rule.
    Hand(EyeMakeupeColor, EyeMakeupColorlast, v, [](MM& m, Color x) { m.SetEyeMakeupInfoColor(x, false); });
}
void makeup::SetEyeMakeupInfoColorOri(bool v) {
    // The empty lambda keeps the flag within Hand's bookkeeping while the compositor hears nothing
    // of it.
    Hand(EyeMakeupeColorOri, EyeMakeupColorOrilast, v, [](MM&, bool) {});
}
void makeup::SetEyeMakeupInfoTexture(const TexturePtr& v) {
    Hand(EyeMakeupeTexture, EyeMakeupTexturelast, v, [](MM& m, const TexturePtr& x) { m.SetEyeMakeupInfoTexture(x); });
}
void makeup::SetEyeMakeupInfoArea(const TexturePtr& v) {
    Hand(EyeMakeupArea, EyeMakeupArealast, v, [](MM& m, const TexturePtr& x) { m.SetEyeMakeupInfoArea(x); });
}
void makeup::SetEyeLidInfoTexture(const TexturePtr& v) {
    Hand(EyeLidTexture, EyeLidTexturelast, v, [](MM& m, const TexturePtr& x) { m.SetEyeLidInfoTexture(x); });
}
void makeup::SetEyeLidBumpTexture(const TexturePtr& v) {
    Hand(EyeLidBumpTexture, EyeLidBumpTexturelast, v, [](MM& m, const TexturePtr& x) { m.SetEyeLidBumpTexture(x); });
}
void makeup::SetEyeLashesInfoTexture(const TexturePtr& v) {
    Hand(EyeLashesTexture, EyeLashesTexturelast, v, [](MM& m, const TexturePtr& x) { m.SetEyeLashesInfoTexture(x); });
}
void makeup::SetPupilSize(float v) {
    Hand(PupilSize, PupilSizelast, v, [](MM& m, float x) { m.SetPupilSize(x); });
}
void makeup::SetPupilAlpha(float v) {
    Hand(PupilAlpha, PupilAlphalast, v, [](MM& m, float x) { m.SetPupilAlpha(x); });
}
void makeup::SetCorneaSize(float v) {
    Hand(CorneaSize, CorneaSizelast, v, [](MM& m, float x) { m.SetCorneaSize(x); });
}
void makeup::SetPupilInfoColor(Color v) {
    Hand(PupileColor, PupilColorlast, v, [](MM& m, Color x) { m.SetPupilInfoColor(x); });
}
void makeup::SetWhitesLight(float v) {
    Hand(WhitesLight, WhitesLightlast, v, [](MM& m, float x) { m.SetWhitesLight(x); });
}
void makeup::SetPupilInfoTexture(const TexturePtr& diffuse, const TexturePtr& mask) {
    // Without the copies a call with the two fields swapped would fail: assigning `PupilTexture`
    // first would change what `mask` refers to, and both fields would end up with the same
    // texture.
    TexturePtr d = diffuse, k = mask;  // the arguments may be the fields themselves
    PupilTexture = d;
    PupilMaskTexture = k;
    if (!m_makeup) return;
    PupilTexturelast = d;
    PupilMaskTexturelast = k;
    // One record stands for both textures, and the replay asks for exactly this field. Hand cannot
    // be used here because it deals with one pair at a time.
    handed_.insert(FieldOffset(PupilTexturelast));
    m_makeup->SetPupilInfoTexture(d, k);
}
void makeup::SetBlushInfoAlpha(float v) {
    Hand(BlushAlpha, BlushAlphalast, v, [](MM& m, float x) { m.SetBlushInfoAlpha(x); });
}
void makeup::SetBlushInfoColor(Color v) {
    Hand(BlushColor, BlushColorlast, v, [](MM& m, Color x) { m.SetBlushInfoColor(x); });
}
void makeup::SetBlushInfoTexture(const TexturePtr& v) {
    Hand(BlushTexture, BlushTexturelast, v, [](MM& m, const TexturePtr& x) { m.SetBlushInfoTexture(x); });
}
void makeup::SetLipGlossInfoAlpha(float v) {
    Hand(LipGlossAlpha, LipGlossAlphalast, v, [](MM& m, float x) { m.SetLipGlossInfoAlpha(x); });
}
void makeup::SetLipGlossInfoColor(Color v) {
    Hand(LipGlossColor, LipGlossColorlast, v, [](MM& m, Color x) { m.SetLipGlossInfoColor(x); });
}
void makeup::SetLipGlossInfoTexture(const TexturePtr& v) {
    Hand(LipGlossTexture, LipGlossTexturelast, v, [](MM& m, const TexturePtr& x) { m.SetLipGlossInfoTexture(x); });
}
void makeup::SetLipGlossWettability(float v) {
    Hand(LipGlossWettability, LipGlossWettabilitylast, v, [](MM& m, float x) { m.SetLipGlossWettability(x); });
}
void makeup::SetLipGlossLacque(float v) {
    Hand(LipGlossLacque, LipGlossLacquelast, v, [](MM& m, float x) { m.SetLipGlossLacque(x); });
}
void makeup::SetFlashPoint(bool v) {
    Hand(IsFlashPoint, IsFlashPointLast, v, [](MM& m, bool x) { m.SetFlashPoint(x); });
}
void makeup::SetFlashPointSize(float v) {
    Hand(FlashPointSize, FlashPointSizeLast, v, [](MM& m, float x) { m.SetFlashPointSize(x); });
}
void makeup::SetFlashPointLight(float v) {
    Hand(FlashPointLight, FlashPointLightLast, v, [](MM& m, float x) { m.SetFlashPointLight(x); });
}
void makeup::SetFlashPointDensity(float v) {
    Hand(FlashPointDensity, FlashPointDensityLast, v, [](MM& m, float x) { m.SetFlashPointDensity(x); });
}
void makeup::SetFacelinerInfoAlpha(float v) {
    Hand(FacelinerAlpha, FacelinerAlphalast, v, [](MM& m, float x) { m.SetFacelinerInfoAlpha(x); });
}
void makeup::SetFaceLineInfoTexture(const TexturePtr& v) {
    Hand(FaceLineTexture, FaceLineTexturelast, v, [](MM& m, const TexturePtr& x) { m.SetFaceLineInfoTexture(x); });
}
void makeup::SetFacelinerInfoColor(Color v) {
    Hand(FacelinerColor, FacelinerColorlast, v, [](MM& m, Color x) { m.SetFacelinerInfoColor(x, false); });
}
// Sends `v` without storing it in `m_Rotate`. Marking the wanted value as seen keeps Update from
// overriding it: with `m_Rotate` at 0, a call with 30 gives the compositor 30 and both fields stay
// 0. Before set-up the call is dropped, not kept waiting. ApplyMakeUp sends the field's value
// again.
void makeup::SetFacelinerRot(float v) {
    if (!m_makeup) return;
    m_LastRotate = m_Rotate;
    m_makeup->SetFacelinerRot(v);
}
void makeup::SetFacelinerPosX(float v) {
    if (!m_makeup) return;
    // Only the x half is marked as seen, so a waiting change in y still shows as a difference, and
    // Update then sends both halves from the field.
    m_LastDecalPosition.x = m_DecalPosition.x;
    m_makeup->SetFacelinerPosX(v);
}
void makeup::SetFacelinerPosY(float v) {
    if (!m_makeup) return;
    m_LastDecalPosition.y = m_DecalPosition.y;
    m_makeup->SetFacelinerPosY(v);
}
// Follows the same rule as SetFacelinerRot: `v` reaches the compositor, while `m_DecalSize` keeps
// its value and counts as seen.
void makeup::SetFacelinerSize(float v) {
    if (!m_makeup) return;
    m_LastDecalSize = m_DecalSize;
    m_makeup->SetFacelinerSize(v);
}
void makeup::SetSkinColor(Color v) {
    Hand(SkinColor, SkinColorlast, v, [](MM& m, Color x) { m.SetSkinColor(x); });
}
void makeup::SetSkinLight(float v) {
    Hand(SkinLight, SkinLightlast, v, [](MM& m, float x) { m.SetSkinLight(x); });
}
void makeup::SetSkinBumpScale(float v) {
    Hand(SkinBumpScale, SkinBumpScalelast, v, [](MM& m, float x) { m.SetSkinBumpScale(x); });
}

// After set-up, calling a hair setter marks its value as the user's choice, and SetHairMaterial
// then writes it to the next hair instead of reading that hair's own value.
void makeup::SetHairColor(Color v) {
    Hand(HairColor, HairColorLast, v, [](MM& m, Color x) { m.SetHairColor(x); });
}
void makeup::SetPermStrength(float v) {
    Hand(PermStrength, PermStrengthLast, v, [](MM& m, float x) { m.SetPermStrength(x); });
}
void makeup::SetPermFrequency(float v) {
    Hand(PermFrequency, PermFrequencyLast, v, [](MM& m, float x) { m.SetPermFrequency(x); });
}
void makeup::SetDyeStrength(float v) {
    Hand(DyeStrength, DyeStrengthLast, v, [](MM& m, float x) { m.SetDyeStrength(x); });
}
void makeup::SetDyeColor(Color v) {
    Hand(DyeColor, DyeColorLast, v, [](MM& m, Color x) { m.SetDyeColor(x); });
}
// Takes a texture where the other dye setters take a number or a colour, so Update compares it by
// identity: repainting the same texture object is not noticed, and this setter must be called to
// hand it on again.
void makeup::SetDyeRegion(const TexturePtr& v) {
    Hand(DyeRegion, DyeRegionLast, v, [](MM& m, const TexturePtr& x) { m.SetDyeRegion(x); });
}
void makeup::SetFadeOffset(float v) {
    Hand(FadeOffset, FadeOffsetLast, v, [](MM& m, float x) { m.SetFadeOffset(x); });
}
void makeup::SetFadeColor(Color v) {
    Hand(FadeColor, FadeColorLast, v, [](MM& m, Color x) { m.SetFadeColor(x); });
}

}  // namespace avatar
