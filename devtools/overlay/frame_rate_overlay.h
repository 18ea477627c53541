#pragma once
// Small components of the model-viewing development scene.
//
// Test: a debug overlay. Each frame it shows the frame rate (frames counted
// over at least m_UpdateShowDeltaTime seconds of real time, so it follows
// wall time under a real-time clock and the stepped clock in scripts and
// tests) and, while the active scene is build index 0 only, shows or hides
// the scene's models and parts as its toggles say, switches the makeup
// component on `Makeup` and places the two models at one of their two
// stands. The first overlay made registers itself in `instance` and is kept
// across scene loads; a later one is not, but still updates. References the
// scene sets are weak: one a load destroyed is skipped.
//
// Tes: at creation, every active object at or below its own whose name holds
// "Finger" or "Hand" (case counts) gets "_01" appended, so the body's bone
// names meet the cloth skeletons' naming.
//
// Test_SaveRoleDataToPB: a placeholder of the face-data scenes. It takes
// the test role record (the "Test_RoleInfo" component of its object) when
// it is enabled; saving does nothing.
//
// Main thread only.

#include <string>

#include "engine/core/math.h"
#include "engine/core/mono_behaviour.h"
#include "engine/core/object.h"

namespace engine {
class Text;
class Toggle;
class Transform;
}  // namespace engine

namespace stage {

class Test : public engine::MonoBehaviour {
    ENGINE_COMPONENT(Test)
public:
    Test() = default;
    Test(const Test& o) = default;

    engine::Vector3 FemaleQSPos{0, 0.8f, 5.45f};
    engine::Vector3 FemalePos{0, 0, 0.26f};
    engine::Vector3 MaleQSPos{0, 0.8f, 6.14f};
    engine::Vector3 MalePos{0, -0.147f, 0.478f};

    engine::Ref<engine::Transform> female_xiezi, Male, Yifu, Female, Mask, Makeup;
    engine::Ref<engine::Toggle> female_xiezi_T, Male_T, Male_QS_T, Yifu_T, Female_T, Female_QS_T, Mask_T, Makeup_T;
    engine::Ref<engine::Text> Text, Log;

    // Shown in Log; nothing in the stage writes it.
    static inline std::string log;
    // The first overlay made (kept across loads).
    static inline engine::Ref<Test> instance;

    float m_LastUpdateShowTime = 0;
    float m_UpdateShowDeltaTime = 0.1f;
    int m_FrameUpdate = 0;
    float m_FPS = 0;

    // Turns the shown model (the female first) by +10 degrees about its local y.
    void RoleRightRotate();
    // Loads the scene of build index 1.
    void ChangeScenes();

    void Awake() override;
    void Start() override;
    void Update() override;

private:
    void ApplyToggles();
};

class Tes : public engine::MonoBehaviour {
    ENGINE_COMPONENT(Tes)
public:
    Tes() = default;
    Tes(const Tes& o) = default;
    void Awake() override;
};

class Test_SaveRoleDataToPB : public engine::MonoBehaviour {
    ENGINE_COMPONENT(Test_SaveRoleDataToPB)
public:
    Test_SaveRoleDataToPB() = default;
    Test_SaveRoleDataToPB(const Test_SaveRoleDataToPB& o) = default;
    // The test role record of this object, found by its type name so this
    // layer needs none of the face-data tools.
    engine::Ref<engine::Component> m_RoleInfo;
    void OnEnable() override;
    void SaveRoleDataToPB() {}
};

}  // namespace stage
