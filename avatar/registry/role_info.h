#pragma once
// RoleInfo: a data component of public fields that the animation side reads
// to find a role object by its `roleID`. The registry never adds or fills
// it; the legacy role editor's load completion does. The makeup and cloth
// fields copy those of the appearance record. Main thread only.

#include <map>
#include <string>

#include "records/role_types.h"
#include "engine/core/mono_behaviour.h"
#include "records/custom_color.pb.h"

namespace avatar {

class RoleInfo : public engine::MonoBehaviour {
    ENGINE_COMPONENT(RoleInfo)

public:
    RoleInfo() = default;
    RoleInfo(const RoleInfo& other) = default;

    std::string roleID;
    std::string pos;
    ModelType roleName = ModelType::None;
    std::map<std::string, float> FaceParameter;

    float EyebrowAlpha = 0;
    Tutorial::CustomColor EyebrowColor;
    std::string EBrowTexture;
    float FacelinerAlpha = 0;
    Tutorial::CustomColor FacelinerColor;
    std::string FaceLineTexture;
    float EyelineAlpha = 0;
    Tutorial::CustomColor EyelinerColor;
    std::string EyelinerTexture;
    float EyeMakeupeAlpha = 0;
    Tutorial::CustomColor EyeMakeupeColor;
    std::string EyeMakeupeTexture;
    std::string EyeLidTexture;
    std::string EyeLidBumpTexture;
    std::string EyeLashesTexture;
    float PupilSize = 0;
    float CorneaSize = 0;
    float WhitesLight = 0;
    Tutorial::CustomColor PupileColor;
    std::string PupilTexture;
    std::string PupilMaskTexture;
    float BlushAlpha = 0;
    Tutorial::CustomColor BlushColor;
    std::string BlushTexture;
    float LipGlossAlpha = 0;
    Tutorial::CustomColor LipGlossColor;
    std::string LipGlossTexture;
    float LipGlossWettability = 0;
    float LipGlossLacque = 0;
    float FlashPointSize = 0;
    float FlashPointLight = 0;
    float FlashPointDensity = 0;
    bool IsFlashPoint = false;
    std::string SkinTexture;
    std::string SkinBodyTexture;
    float SkinLight = 0;
    float PermStrength = 0;
    float PermFrequency = 0;
    float DyeStrength = 0;
    Tutorial::CustomColor DyeColor;
    std::string DyeRegion;
    float FadeOffset = 0;
    Tutorial::CustomColor FadeColor;
    Tutorial::CustomColor HairColor;

    std::string Hair, UpCloth, DownCloth, Socks, Shoes, Suit, OrnEye, OrnMouth, OrnEar, OrnWaist, OrnHand, OrnShoulder,
        OrnBack;
};

}  // namespace avatar
