#pragma once
// The legacy face editor. A `CharacterEditor` sits on a loaded role object;
// requests reach it through the class-level queues of `CustomData` and are
// carried out in its per-frame step: face values (moved through the slider
// groups of `modifyDataGroups`) and swaps of the upper-body cloth (the role
// object's fourth child, "ShangYi"), loaded through PrefabLoadMgr from
// "<persistent>/<name>.assetbundle". Its own adjustment `CustomFacePart`
// moves each head bone between two extreme poses of the role's face table
// "CustomeFace/<roleID>" (a `FaceData` list). Main thread only; the queues
// are filled and drained there.

#include <map>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "avatar/sculpt/modify_data.h"
#include "engine/core/game_object.h"
#include "engine/core/math.h"
#include "engine/core/mono_behaviour.h"
#include "engine/core/transform.h"

namespace avatar {

struct BoneData {
    std::string RoleName;
    std::string BoneName;
    engine::Vector3 BoneLocalScale;
    engine::Vector3 BoneLocalEul;  // degrees
    engine::Vector3 BoneLocalPos;
};

struct FaceData {
    std::string PartName;  // a pose name: a part name and "_you", "_zuo", "_shang", "_xia", "_<dir>_da" ...
    float current = 0.5f;  // the value the pose pair was last set to
    std::vector<BoneData> BonesData;
};

void to_json(nlohmann::json& j, const BoneData& b);
void from_json(const nlohmann::json& j, BoneData& b);
void to_json(nlohmann::json& j, const FaceData& f);
void from_json(const nlohmann::json& j, FaceData& f);

// Records of the same design that nothing uses.
struct CustomBoneData {
    std::string bone;
    std::vector<float> pos, ration, scale;
};
struct CustomPartData {
    std::string name;
    std::vector<CustomBoneData> min, max;
};
struct MaxMinClassData {
    std::vector<CustomPartData> data;
};
struct DefaultData {
    std::vector<CustomBoneData> Default;
};
struct FaceParameter {
    std::map<std::string, float> BoneNameTValues;
};

struct CustomConfig {
    static constexpr const char* HeadPath =
        "Bip001/Bip001 Pelvis/Bip001 Spine/Bip001 Spine1/Bip001 Spine2/Bip001 Neck/Bip001 Head";
    static std::string FemaleLeftPupil() { return std::string(HeadPath) + "/zuoyan"; }
    static std::string FemaleRightPupil() { return std::string(HeadPath) + "/youyan"; }
    static constexpr const char* FemaleSkin = "head";
    static constexpr const char* FemaleSkinEyelash = "";
    static constexpr const char* Femaleskin_teeths = "";
    static std::string HairPoint() { return std::string(HeadPath) + "/HairPoint"; }
};

// The request queues, shared by every editor.
class CustomData : public engine::MonoBehaviour {
    ENGINE_COMPONENT(CustomData)

public:
    static inline std::map<float, engine::Ref<engine::GameObject>> Roles;  // never read
    static inline std::vector<FaceData> FaceDatas;
    static inline bool IsCustomFace = false;
    static inline std::vector<std::string> partNames;
    static inline std::vector<float> targetValues;
    static inline bool IsChangeObject = false;
    static inline std::vector<std::string> changePartNames;
    static inline std::vector<std::string> targetNames;

    static void CustomFaceValue(const std::string& partName, float targetValue);
    static void ChangeObjectValue(const std::string& partName, const std::string& targetName);
    // The face readout of the first editor on or below "GameObject"; empty
    // (with an error) when there is no such object or editor.
    static std::map<std::string, float> RequireFaceBoneData();
    static void Reset();  // tests
};

class CharacterEditor : public engine::MonoBehaviour {
    ENGINE_COMPONENT(CharacterEditor)

public:
    std::shared_ptr<ModifyDataGroupMap> modifyDataGroups;  // set on the scene object
    std::map<std::string, float> FaceParameter;
    std::string HeadPath;  // not used
    int ShangYiIndex = 0;  // not used
    float Precision = 0.0002f;
    engine::Ref<engine::Transform> Head;
    engine::Ref<engine::Transform> ShangYi;
    std::vector<engine::Ref<engine::Transform>> Transforms;
    int test = 4, W2 = 4;  // not used

    std::map<std::string, float> RequireFaceData();
    void CustomFacePart(const std::string& partName, const std::string& adjustDir, float targetValue);
    void ChangeObject(const std::string& partName, const std::string& targetName);
    void TestNieL();
    void UpdateBones(const std::string& part, float res);
    bool isNull() const;

    void Start() override;
    void Update() override;

private:
    void Bind();
    engine::Transform* FindInTransforms(const std::string& name) const;
};

// Registers CharacterEditor (and RoleInfo, when nobody has) with the
// template layer, so that both can be added by type name.
void RegisterLegacyEditorComponents();

}  // namespace avatar
