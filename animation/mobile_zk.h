#pragma once
// Mobile_ZK: host-path face capture, the component of the face-capture view
// ("Arf"). For one role at a time it opens a device camera, shows it on the
// view's preview, runs the expression estimator on every frame (or every
// second one) and writes the 52 weights into the role's head, and, when neck
// roll is asked, turns the neck and upper spine through the role's
// IKController. While capture runs, the role's default face state plays an
// empty clip and `aniOn` tells the engine-animator plays to leave the face
// alone.
//
// Ownership: the view owns the component, which owns the camera and the
// estimator; both go with the view. The class-level switch and the saved
// animator controllers outlive it. Main thread only.

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "animation/face_capture/expression_estimator.h"
#include "animation/neck_follow.h"
#include "engine/core/mono_behaviour.h"
#include "engine/core/object.h"

namespace engine {
class AspectRatioFitter;
class RawImage;
class RuntimeAnimatorController;
class SkinnedMeshRenderer;
class Transform;
class WebCamTexture;
class GameObject;
}  // namespace engine

namespace ZEKA {
class InitializeProcess;
}

namespace animation {

class IKController;

class Mobile_ZK : public engine::MonoBehaviour, public animation::NeckFollow {
    ENGINE_COMPONENT(Mobile_ZK)

public:
    Mobile_ZK();
    // Instantiate copies the settings and the template's references; the
    // camera, estimator and capture state start afresh.
    Mobile_ZK(const Mobile_ZK& other);
    ~Mobile_ZK() override;

    // The capture switch, read and written by the script module and read by
    // the engine-animator plays.
    static inline bool aniOn = false;
    // The controller each role's animator had when its capture turned on,
    // keyed by role id so that one role's switch never hands another role's
    // controller over.
    static std::map<std::string, std::shared_ptr<engine::RuntimeAnimatorController>>& runtimeAnimatorControllers();
    static void ResetClassState();

    // The view's template: a UI root with the preview (a raw image under an
    // aspect-ratio fitter) and its controls, named "CalibButton",
    // "CancelButton", "QuitButton", "SetupButton", "MultiThreadToggle" and
    // "ModelSizeToggle". Outside every scene.
    static engine::GameObject* BuildTemplate(const std::string& name = "Arf");
    // Lets templates carry the component (fields "image" and "arf": paths
    // from the template root).
    static void RegisterSerialization();

    void Awake() override;
    void Update() override;
    void RemapReferences(const engine::CloneMap& map) override;

    // Stores the neck, the IK controller and the follow factors; the IK
    // controller is enabled exactly when neck roll is asked.
    void Init(engine::Transform* neckTrans, animation::IKController* iKController, bool toggleNeckRoll, float lerpParam,
              float XFactor, float YFactor, float ZFactor, float lerpParam_spine, float factorSpine);
    // Capture on or off for role `id`; `methodName` is not read.
    void ToggleAni(bool toggle, bool toggleNeckRoll, const std::string& id, const std::string& methodName);
    // Restarts capture on the front (`isFont`) or back camera, neck roll off.
    void OnButtonEnvent(const std::string& id, bool isFont);

    // The template's controls.
    void OnCalibButtonClick();
    void OnCancelButtonClick();
    void SwitchMultiThread(bool toggle);
    void SwitchModelSize(bool toggle);
    void quit();
    void Setup();

    // State, public as the view's fields are.
    bool verbose = false;
    bool isCalib = false;
    bool setupExpEstimator = false;
    bool callByIntervalTime = false;
    std::string model_path;
    std::array<float, ZEKA::ExpressionEstimator::kVectorSize> faceInfo{};
    int resize_len = 640;
    engine::Ref<engine::SkinnedMeshRenderer> skin;
    bool started = false;
    engine::Ref<engine::RawImage> image;
    engine::Ref<engine::AspectRatioFitter> arf;
    std::int32_t result = 0;
    std::string hexResult;
    int counttwice = 0;
    std::vector<std::uint8_t> arr;
    int flipCode = 0;
    int rotateCode = 3;
    std::shared_ptr<ZEKA::InitializeProcess> process;

    engine::WebCamTexture* webCamTexture() const noexcept { return _webCamTex.get(); }
    ZEKA::ExpressionEstimator* estimator() const noexcept { return exp.get(); }
    // Runs the per-frame estimate now (tests drive it frame by frame too).
    void FrameStep();

private:
    engine::Routine CameraStart(bool front);
    void OpenCamera(bool front);
    void ApplyVector();
    void WireControls();

    std::unique_ptr<engine::WebCamTexture> _webCamTex;
    std::unique_ptr<ZEKA::ExpressionEstimator> exp;
    engine::RoutineHandle cameraRoutine_;
};

}  // namespace animation
