#pragma once
// MeshControl and MeshControl_New: the per-role sculpt components.
//
// The role registry adds a MeshControl to every 3D role and builds its groups
// from the face table of the role's kind; sliders then move the role's bones
// within the table's ranges. MeshControl_New is the script module's variant:
// face groups from the newer tables, keyed by English names in the module's
// value texts, plus body sliders that interpolate through the role's initial
// pose. Bones are bound when the groups are built; a bone created later stays
// unbound until the next build.
//
// Slider values run 0..1 (outside values are clamped); channel values are in
// the bone's local units: metres, degrees, scale factors. Every answer
// reports success; a failure sends no answer and logs an error. Main thread.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "records/role_types.h"
#include "avatar/sculpt/bone_range_table.h"
#include "avatar/sculpt/modify_data.h"
#include "engine/core/mono_behaviour.h"

namespace avatar {

class MeshControl : public engine::MonoBehaviour {
    ENGINE_COMPONENT(MeshControl)

public:
    MeshControl() = default;
    MeshControl(const MeshControl& other);
    void RemapReferences(const engine::CloneMap& clones) override;

    // Groups by name in table order, and the same groups as an array; both
    // null until the first build.
    std::shared_ptr<ModifyDataGroupMap> modifyDataGroups;
    std::shared_ptr<ModifyDataGroupList> modifyDatas;

    // Builds from the face table of the kind: Female and Male have one; any
    // other kind logs "面部骨骼配置信息缺失！" and keeps the groups.
    void InitMesh(ModelType type);
    // Builds from a table text; none logs "面部骨骼配置信息缺失！".
    void InitMesh(const std::optional<std::string>& maxminStr);

    // Moves the bones of group `part` to slider value `res` (0..1).
    void UpdateBones(const std::string& part, float res, const std::string& methodName);

    // Reads a bone-value file (relative to the persistent folder) and answers
    // with the slider values: {"group":0.50,...}. `roleId` is not used.
    void FaceBonesToSlider(const std::string& roleId, const std::string& jsonPath, const std::string& methodName);
    // The same readout from a value text, returned (nothing on failure).
    std::optional<std::string> FaceBonesToSliderByJsonStr(const std::string& roleId, const std::string& readJsonStr,
                                                          const std::string& methodName);

    // First transform named `childName` among `obj` and all below it,
    // inactive included; null when none.
    static engine::Transform* getHiddenObj(engine::GameObject* obj, const std::string& childName);

private:
    friend class ParseJson;
    void Install(const std::shared_ptr<ModifyDataGroupMap>& map, const std::shared_ptr<ModifyDataGroupList>& list);
};

// One bone of the recorded initial body pose.
struct CacheTranform {
    std::string name;
    engine::Vector3 localPosition;
    engine::Vector3 rotation;  // recorded as zero; rotation sliders pivot on 0
    engine::Vector3 localScale;
};

class MeshControl_New : public engine::MonoBehaviour {
    ENGINE_COMPONENT(MeshControl_New)

public:
    MeshControl_New() = default;
    MeshControl_New(const MeshControl_New& other);
    void RemapReferences(const engine::CloneMap& clones) override;

    std::shared_ptr<ModifyDataGroupMap> modifyDataGroups;
    std::shared_ptr<ModifyDataGroupList> modifyDatas;
    std::optional<PART_New> parts_new;
    std::shared_ptr<ModifyDataGroupMap> modifyBodyDataGroups;
    std::shared_ptr<ModifyDataGroupList> modifyBodyDatas;
    std::optional<PART_New> bodyParts_new;
    std::optional<std::vector<CacheTranform>> cacheBodyInitInfo;

    // Female builds from "partmaxmin_Female_New", Male from "partmaxmin_Male".
    void InitMesh(ModelType type);
    void InitMesh(const std::optional<std::string>& maxminStr);
    void InitBodyMesh(const std::optional<std::string>& maxminStr);

    // Records the pose of "Bip001_Com" below `root` and of its active
    // descendants, appending to what an earlier call recorded.
    void InitBodyBoneTrans(engine::Transform* root);

    void UpdateBones(const std::string& part, float res, const std::string& methodName);
    // Slider 0 gives each channel's min, 0.5 the initial pose (0 for
    // rotations), 1 its max.
    void UpdateBodyBones(const std::string& part, float res, const std::string& methodName);

    // min..mid for t in [0, 0.5], mid..max above; t clamped to [0, 1].
    static float ThreeVLerp(float min, float mid, float max, float t);

    void FaceBonesToSlider(const std::string& roleId, const std::string& jsonPath, const std::string& methodName);
    // Readouts of the module's value texts, keyed by the entries' English
    // names: {"PartName":0.50,...}. Nothing on failure.
    std::optional<std::string> FaceBonesToSliderByJsonStr(const std::string& roleId, const std::string& readJsonStr,
                                                          const std::string& methodName);
    std::optional<std::string> BodyBonesToSliderByJsonStr(const std::string& roleId, const std::string& readJsonStr,
                                                          const std::string& methodName);

    static engine::Transform* getHiddenObj(engine::GameObject* obj, const std::string& childName) {
        return MeshControl::getHiddenObj(obj, childName);
    }

private:
    bool Build(const std::optional<std::string>& text, bool body);
};

// A marker component with no behaviour.
class MeshControlConfigCtrl : public engine::MonoBehaviour {
    ENGINE_COMPONENT(MeshControlConfigCtrl)

public:
    MeshControlConfigCtrl() = default;
    MeshControlConfigCtrl(const MeshControlConfigCtrl&) = default;
};

}  // namespace avatar
