#pragma once
// makeup: the makeup state component on every 3D role object.
//
// It holds the role's makeup as value fields, each paired with a field that
// holds the value last handed to the compositor (`m_makeup`, which it
// creates and owns). Whoever changes makeup (the makeup commands, the script
// module, the developer consoles) only writes value fields; once per frame
// the component compares every pair in a fixed order and hands each changed
// value to the compositor, so any number of writes to a property within one
// frame cost at most one compositor call, drawn on the next frame.
//
// Equality as the update compares: floats exactly; colours when the squared
// channel differences add up to less than 9.99999944e-11; textures when they
// are the same object, a destroyed texture counting as none; flags and
// positions by value.
//
// The role registry adds the component (or reuses the template's), then
// calls Init. Values written before Init stay pending and are drawn by the
// first update after it. At application quit the face, body, eyelash and eye
// materials get their set-up properties back. Main thread only.

#include <cstddef>
#include <functional>
#include <memory>
#include <set>
#include <string>

#include "avatar/makeup/makeup_manager.h"
#include "records/role_types.h"
#include "engine/core/math.h"
#include "engine/core/mono_behaviour.h"

namespace avatar {

using MakeUp::MaterialPtr;
using MakeUp::TexturePtr;

// The component's fields, in declaration order; kept apart so a copy of the
// component (Instantiate) copies them all and never the compositor.
struct MakeupFields {
    // Colours start transparent black, like every other field starts at zero.
    static constexpr engine::Color kNoColor{0, 0, 0, 0};

    // Set-up.
    bool isEditor = false;  // set up at engine start from the material fields below
    ModelType Gender = ModelType::Female;
    MaterialPtr m_BlitMaterial, m_HeadMaterial, m_HairMaterial, m_BodyMaterial, m_LashesMaterial, m_EyeMaterial,
        LY_Material;
    engine::Color m_Color = kNoColor, m_LastColor = kNoColor;
    float Region = 0, regionLast = 0;  // face-region grey level of the ripple highlight

    // Value / last pairs.
    TexturePtr EBrowTexture, EBrowTexturelast;
    engine::Color EyebrowColor = kNoColor, EyebrowColorLast = kNoColor;
    float EyebrowAlpha = 0, EyebrowAlphalast = 0;
    TexturePtr EyelinerTexture, EyelinerTexturelast;
    engine::Color EyelinerColor = kNoColor, EyelinerColorLast = kNoColor;
    float EyelineAlpha = 0, EyelineAlphalast = 0;
    TexturePtr EyeMakeupeTexture, EyeMakeupTexturelast;
    bool EyeMakeupeColorOri = false, EyeMakeupColorOrilast = false;
    engine::Color EyeMakeupeColor = kNoColor, EyeMakeupColorlast = kNoColor;
    float EyeMakeupeAlpha = 0, EyeMakeupAlphalast = 0;
    TexturePtr EyeMakeupArea, EyeMakeupArealast;
    TexturePtr EyeLidTexture, EyeLidTexturelast;
    TexturePtr EyeLidBumpTexture, EyeLidBumpTexturelast;
    TexturePtr EyeLashesTexture, EyeLashesTexturelast;
    TexturePtr PupilTexture, PupilTexturelast;
    TexturePtr PupilMaskTexture, PupilMaskTexturelast;
    engine::Color PupileColor = kNoColor, PupilColorlast = kNoColor;
    float PupilSize = 0, PupilSizelast = 0;
    float PupilAlpha = 0, PupilAlphalast = 0;
    float CorneaSize = 0, CorneaSizelast = 0;
    float WhitesLight = 0, WhitesLightlast = 0;
    float m_Rotate = 0, m_LastRotate = 0;                     // face-line rotation
    engine::Vector2Int m_DecalPosition, m_LastDecalPosition;  // face-line centre, pixels of the face texture
    float m_DecalSize = 0, m_LastDecalSize = 0;               // face-line scale
    TexturePtr FaceLineTexture, FaceLineTexturelast;
    engine::Color FacelinerColor = kNoColor, FacelinerColorlast = kNoColor;
    float FacelinerAlpha = 0, FacelinerAlphalast = 0;
    TexturePtr BlushTexture, BlushTexturelast;
    engine::Color BlushColor = kNoColor, BlushColorlast = kNoColor;
    float BlushAlpha = 0, BlushAlphalast = 0;
    TexturePtr LipGlossTexture, LipGlossTexturelast;
    engine::Color LipGlossColor = kNoColor, LipGlossColorlast = kNoColor;
    float LipGlossAlpha = 0, LipGlossAlphalast = 0;
    float LipGlossWettability = 0, LipGlossWettabilitylast = 0;
    float LipGlossLacque = 0, LipGlossLacquelast = 0;
    bool IsFlashPoint = false, IsFlashPointLast = false;
    float FlashPointSize = 0, FlashPointSizeLast = 0;
    float FlashPointLight = 0, FlashPointLightLast = 0;
    float FlashPointDensity = 0, FlashPointDensityLast = 0;
    engine::Color SkinColor = kNoColor, SkinColorlast = kNoColor;
    float SkinLight = 0, SkinLightlast = 0;
    float SkinBumpScale = 0, SkinBumpScalelast = 0;
    engine::Color HairColor = kNoColor, HairColorLast = kNoColor;
    float PermStrength = 0, PermStrengthLast = 0;
    float PermFrequency = 0, PermFrequencyLast = 0;
    float DyeStrength = 0, DyeStrengthLast = 0;
    engine::Color DyeColor = kNoColor, DyeColorLast = kNoColor;
    TexturePtr DyeRegion, DyeRegionLast;
    float FadeOffset = 0, FadeOffsetLast = 0;
    engine::Color FadeColor = kNoColor, FadeColorLast = kNoColor;
};

class makeup : public engine::MonoBehaviour, public MakeupFields {
    ENGINE_COMPONENT(makeup)

public:
    makeup() = default;
    makeup(const makeup& other) : MonoBehaviour(other), MakeupFields(other), handed_(other.handed_) {}
    ~makeup() override;

    // The role's compositor; null until set-up.
    std::unique_ptr<MakeUp::MakeupManager> m_makeup;

    // Sets the component up for the role registered under roleId: materials
    // from the role's material table (unless the head material is already
    // set), face-line placement reset, a new compositor. A second call
    // keeps what was drawn: the old compositor gives the materials back,
    // goes with its render textures, and the new one is handed every value.
    void Init(const std::string& roleId);
    // The engine-start set-up from the component's own materials, only when
    // isEditor is set.
    void InitFunc();

    // Takes over the material of a newly dressed hair: the per-renderer
    // material of the first renderer on hairGo or below it. The user's chosen hair colour, perm, dye, dye
    // region and fade go onto the new hair; values never chosen are read
    // from it.
    void SetHairMaterial(const std::string& roleId, engine::GameObject* hairGo);
    void SetHairMaterial(const std::string& roleId, const MaterialPtr& hairMaterial);

    // Hands the whole state to the compositor again.
    void ApplyMakeUp();
    // persistent folder + "/texture/" + name + ".tga".
    static std::string ReturnTgaPath(const std::string& name);
    // w of the ripple highlight's "_FlowParams" = reg; the value counts as
    // applied, so the next update leaves it.
    void SetRegion(float reg);

    // The setter family: each writes its value and last field and hands the
    // value to the compositor at once. Before set-up only the value field is
    // written, so the value stays pending until the compositor exists.
    void SetEyebrowInfoAlpha(float v);
    void SetEyebrowInfoColor(engine::Color v);
    void SetEyebrowInfoTexture(const TexturePtr& v);
    void SetEyelinerInfoAlpha(float v);
    void SetEyelinerInfoColor(engine::Color v);
    void SetEyelinerInfoTexture(const TexturePtr& v);
    void SetEyeMakeupInfoAlpha(float v);
    void SetEyeMakeupInfoColor(engine::Color v);
    void SetEyeMakeupInfoColorOri(bool v);
    void SetEyeMakeupInfoTexture(const TexturePtr& v);
    void SetEyeMakeupInfoArea(const TexturePtr& v);
    void SetEyeLidInfoTexture(const TexturePtr& v);
    void SetEyeLidBumpTexture(const TexturePtr& v);
    void SetEyeLashesInfoTexture(const TexturePtr& v);
    void SetPupilSize(float v);
    void SetPupilAlpha(float v);
    void SetCorneaSize(float v);
    void SetPupilInfoColor(engine::Color v);
    void SetWhitesLight(float v);
    void SetPupilInfoTexture(const TexturePtr& diffuse, const TexturePtr& mask);
    void SetBlushInfoAlpha(float v);
    void SetBlushInfoColor(engine::Color v);
    void SetBlushInfoTexture(const TexturePtr& v);
    void SetLipGlossInfoAlpha(float v);
    void SetLipGlossInfoColor(engine::Color v);
    void SetLipGlossInfoTexture(const TexturePtr& v);
    void SetLipGlossWettability(float v);
    void SetLipGlossLacque(float v);
    void SetFlashPoint(bool v);
    void SetFlashPointSize(float v);
    void SetFlashPointLight(float v);
    void SetFlashPointDensity(float v);
    void SetFacelinerInfoAlpha(float v);
    void SetFaceLineInfoTexture(const TexturePtr& v);
    void SetFacelinerInfoColor(engine::Color v);
    // These four record the value field as applied and hand the compositor
    // the argument.
    void SetFacelinerRot(float v);
    void SetFacelinerPosX(float v);
    void SetFacelinerPosY(float v);
    void SetFacelinerSize(float v);
    void SetSkinColor(engine::Color v);
    void SetSkinLight(float v);
    void SetSkinBumpScale(float v);
    void SetHairColor(engine::Color v);
    void SetPermStrength(float v);
    void SetPermFrequency(float v);
    void SetDyeStrength(float v);
    void SetDyeColor(engine::Color v);
    void SetDyeRegion(const TexturePtr& v);
    void SetFadeOffset(float v);
    void SetFadeColor(engine::Color v);

    // Engine steps.
    void Start() override { InitFunc(); }
    void Update() override;
    void OnApplicationQuit() override;

    // How set-up makes a compositor; unset, a GPU-backed one. Tests install
    // a recording compositor here.
    using CompositorFactory = std::function<std::unique_ptr<MakeUp::MakeupManager>()>;
    static void SetCompositorFactory(CompositorFactory factory);

private:
    void SetUp(engine::Vector2Int decalPosition);
    void HandDrawnValuesTo(MakeUp::MakeupManager& compositor);
    // The hair values handed on before (colour, perm, dye, fade), again.
    void HandHairValuesTo(MakeUp::MakeupManager& compositor);
    template <class T, class Call>
    void Hand(T& value, T& last, T v, Call&& call);

    // Which values have ever been handed to a compositor, by the place of
    // their last field in MakeupFields (the same in every copy). A second
    // set-up redraws exactly these, and hair values among them follow the
    // user to a new hair.
    template <class T>
    std::ptrdiff_t FieldOffset(const T& last) const {
        return reinterpret_cast<const char*>(&last) -
               reinterpret_cast<const char*>(static_cast<const MakeupFields*>(this));
    }
    template <class T>
    bool Handed(const T& last) const {
        return handed_.contains(FieldOffset(last));
    }
    std::set<std::ptrdiff_t> handed_;

    static inline CompositorFactory factory_;
};

}  // namespace avatar
