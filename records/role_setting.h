#pragma once
// RoleSetting: the role constants shared by the avatar, animation and stage
// sides. Class-level values only; never instantiated. Nothing in the stage
// writes them after start, but the script module may read and write the ones
// its bindings expose, so they are plain statics rather than constants.
// Main thread only. Texts compare ordinally and case-sensitively.

#include <cstdint>
#include <string>

namespace avatar {

class RoleSetting {
public:
    RoleSetting() = delete;

    // Template mesh and bone names.
    static inline std::string ModelHead = "Female_head";
    static inline std::string ModelBody = "Female_body";
    // Root bone of the template skeleton; every transform below it is a role bone.
    static inline std::string BoneName = "Bip001";
    static inline std::string BaseBodyBoneNode = "Bip001_Com";
    static inline std::string BaseFaceBoneNode = "Bip001 Neck_Com";
    static inline std::string BaseAniBodyBoneNode = "Bip001";

    // Blendshapes driven by clothes. Weights are 0..100.
    // Hair blendshape that flattens the hair under a hat.
    static inline std::int32_t HairBSIndex = 0;
    // Leg and socks blendshape that follows high heels.
    static inline std::int32_t XiaoTuiBSIndex = 0;
    static inline float XiaoTui_PD_BS = 0.0f;    // flat shoes
    static inline float XiaoTui_GG_BS = 100.0f;  // high-heeled shoes
    static inline float WearHat = 100.0f;        // hair weight while a hat is worn
    static inline float OffHat = 0.0f;           // hair weight without a hat
    // Name fragment that marks a Shoes or Suit cloth as high-heeled.
    static inline std::string GaoGeng = "gaogenxie";
    static inline std::string MaoZi = "maozi";

    // Body-part letters: single UTF-16 characters naming a template's part
    // meshes; 'c' (a second leg mesh) is a different part from 'C'.
    static inline char16_t XiaoTui = u'C';     // legs
    static inline char16_t BoZi = u'B';        // body; its material is "Body"
    static inline char16_t Head = u'H';        // head: face, lash and eye materials
    static inline char16_t RipplesEff = u'R';  // highlight mesh for close-ups
    static inline std::int32_t RipplesMatIndex = 0;

    // Keys of the per-role material table.
    static inline std::string Face = "Face";
    static inline std::string Lashes = "Lashes";
    static inline std::string Eye = "Eye";
    static inline std::string Body = "Body";
    static inline std::string Ripples = "Ripples";
    static inline std::string Blit = "Blit";
    static inline std::string Hair = "Hair";
    static inline std::int32_t FaceInx = 1;
    static inline std::int32_t LashesInx = 0;
    static inline std::int32_t EyeInx = 2;

    // Bone-range table names.
    static inline std::string FemaleFaceBas = "partmaxmin_Female";
    static inline std::string MaleFaceBas = "partmaxmin_Male";
    static inline std::string FemaleFaceBas_New = "partmaxmin_Female_New";
    static inline std::string FemaleBodyBas_New = "partmaxmin_FemaleBody_New";
    static inline std::string MaleFaceBas_New = "partmaxmin_Male_New";
    static inline std::string MaleBodyBas_New = "partmaxmin_MaleBody_New";
    static inline std::string FemaleFaceBas_Q = "partmaxmin_Female_Q";
    static inline std::string FemaleBodyBas_Q = "partmaxmin_FemaleBody_Q";

    // The collision layer of the roles' picking colliders: its index in the
    // sample bundles and its name (as the scenes spell it).
    static constexpr std::int32_t ClickRoleLayer = 9;
    static constexpr const char* ClickRoleLayerName = "ClickRoleCllider";

    // Animator layers, placeholder states and triggers.
    static inline std::int32_t BodyAnimatorLayer = 1;
    static inline std::int32_t FaceLayer = 2;
    static inline std::int32_t HandLayer = 3;
    static inline std::string DefaultFaceCondition = "stand_face";
    // Body placeholder state whose clip is replaced per role.
    static inline std::string DefaultBodyCondition = "body_change_null";
    static inline std::string DefaultBodyConditionA = "body_change_null_A";
    static inline std::string DefaultBodyConditionB = "body_change_null_B";
    static inline std::string DefaultUnityBodyAnimation = "Female_stand";
    static inline std::string DefaultHandCondition = "hand_change_null";
    static inline std::string DefaultHandConditionA = "hand_change_null_A";
    static inline std::string DefaultHandConditionB = "hand_change_null_B";
    static inline std::string DefaultUnityHandCondition = "hand_Idle";
    static inline std::string BodyAPlay = "BodyAPlay";
    static inline std::string BodyBPlay = "BodyBPlay";
    static inline std::string BodyReturnTrigger = "BodyReturnTrigger";
    static inline std::string HandAPlay = "HandAPlay";
    static inline std::string HandBPlay = "HandBPlay";
    static inline std::string HandReturnTrigger = "HandReturnTrigger";
    static inline std::string Empty = "Empty";
};

}  // namespace avatar
