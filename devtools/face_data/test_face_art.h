#pragma once
// Test_FaceArt: the face-slider panel of the face-data canvas. Once the role
// `_Id` exists it labels and presets the sliders below `_SliderPar` from the
// female face bone-range table (one slider per table entry, in order) and
// wires each to move its slider group; `Stoggle` sets the eye-open slider
// ("眼睛_开合") to 1 once. It can also turn role "1" about its up axis each
// frame. Set up once, also when the set-up stopped early. Main thread only.

#include <string>

#include "avatar/sculpt/mesh_control.h"
#include "engine/core/mono_behaviour.h"
#include "engine/core/transform.h"
#include "engine/ui/widgets.h"
#include "records/role_types.h"

namespace stage {

class Test_FaceArt final : public engine::MonoBehaviour {
    ENGINE_COMPONENT(Test_FaceArt)
public:
    Test_FaceArt() = default;
    Test_FaceArt(const Test_FaceArt& o)
        : engine::MonoBehaviour(o), _ModelType(o._ModelType), _SliderPar(o._SliderPar), _Id(o._Id),
          Stoggle(o.Stoggle), isRoleRotate(o.isRoleRotate), roleRotateSpeed(o.roleRotateSpeed) {}
    void RemapReferences(const engine::CloneMap& map) override {
        map.Remap(_SliderPar);
        map.Remap(Stoggle);
    }

    avatar::ModelType _ModelType = avatar::ModelType::Female;  // not used
    engine::Ref<engine::Transform> _SliderPar;
    std::string _Id = "1";
    engine::Ref<avatar::MeshControl> mesh;
    bool isInit = false;
    engine::Ref<engine::Slider> tempSlider;
    engine::Ref<engine::Toggle> Stoggle;
    bool isRoleRotate = false;
    float roleRotateSpeed = 0;  // degrees per frame
    bool istrue = true;

    void StartRoleRotate(float speed) {
        isRoleRotate = true;
        roleRotateSpeed = speed;
    }
    void OverRoleRotate() { isRoleRotate = false; }

    void Update() override;

private:
    void SetUp();
};

}  // namespace stage
