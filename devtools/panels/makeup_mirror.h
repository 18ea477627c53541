#pragma once
// CCTestChangeMakeUp: an editable copy of 37 values of the role's makeup
// component. Each frame every value of the copy that differs from the
// component is written into it, so the copy leads while it is enabled.
// The copy is taken at each enable, and again when the component is first
// found later (writing an empty copy would wipe the role's makeup).
// Main thread.

#include "avatar/makeup/makeup_component.h"
#include "engine/core/mono_behaviour.h"

namespace stage {

// The mirrored fields, in the order they are walked.
#define STAGE_MAKEUP_MIRROR_FIELDS(X)                                                                     \
    X(float, EyebrowAlpha) X(engine::Color, EyebrowColor) X(avatar::TexturePtr, EBrowTexture)              \
    X(float, FacelinerAlpha) X(engine::Color, FacelinerColor) X(engine::Vector2Int, m_DecalPosition)        \
    X(float, m_DecalSize) X(float, m_Rotate) X(avatar::TexturePtr, FaceLineTexture)                         \
    X(float, EyelineAlpha) X(engine::Color, EyelinerColor) X(avatar::TexturePtr, EyelinerTexture)           \
    X(bool, EyeMakeupeColorOri) X(float, EyeMakeupeAlpha) X(engine::Color, EyeMakeupeColor)                 \
    X(avatar::TexturePtr, EyeMakeupeTexture) X(avatar::TexturePtr, EyeLidTexture)                           \
    X(avatar::TexturePtr, EyeLidBumpTexture) X(engine::Color, PupileColor) X(avatar::TexturePtr, PupilTexture) \
    X(avatar::TexturePtr, PupilMaskTexture) X(avatar::TexturePtr, EyeLashesTexture) X(float, PupilSize)     \
    X(float, CorneaSize) X(float, WhitesLight) X(float, BlushAlpha) X(engine::Color, BlushColor)            \
    X(avatar::TexturePtr, BlushTexture) X(float, LipGlossAlpha) X(engine::Color, LipGlossColor)             \
    X(avatar::TexturePtr, LipGlossTexture) X(float, LipGlossWettability) X(float, LipGlossLacque)           \
    X(bool, IsFlashPoint) X(float, FlashPointSize) X(float, FlashPointLight) X(float, FlashPointDensity)

class CCTestChangeMakeUp final : public engine::MonoBehaviour {
    ENGINE_COMPONENT(CCTestChangeMakeUp)
public:
    CCTestChangeMakeUp() = default;

#define STAGE_MIRROR_DECLARE(T, name) T name{};
    STAGE_MAKEUP_MIRROR_FIELDS(STAGE_MIRROR_DECLARE)
#undef STAGE_MIRROR_DECLARE

    avatar::makeup* mu = nullptr;

    void Init();
    // Writes every differing value into the component; the count written.
    int RefreshMashData();

    void OnEnable() override { Init(); }
    void Update() override;
};

}  // namespace stage
