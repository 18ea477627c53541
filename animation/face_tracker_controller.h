#pragma once
// FaceTrackerController: face capture driven by the script module. It has no
// frame step of its own: the module binds it to a role's bones with one of
// the `Init` forms and hands it the device camera's texture every frame.
//
// - `UpdateSkin` (3D roles): the 52 head blendshapes, the neck target of the
//   role's IKController and the head bone (both only with neck roll), and
//   both pupil bones.
// - `UpdateSpineFace` (2D roles): turns the head control bone by the roll and
//   sends the eye and mouth codes to the module as the game event
//   "SpineFaceTraker" on every call; a code that never changed travels as
//   nil.
//
// The estimator is made by the first `Init` and initialised once the
// model-file copy has completed; until then both frame calls do nothing.
// Only bones that were bound are turned. Owned by its scene object (the
// main scene's face-capture object); the estimator goes with it. Main
// thread only.

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "animation/face_capture/expression_estimator.h"
#include "animation/neck_follow.h"
#include "engine/core/math.h"
#include "engine/core/mono_behaviour.h"
#include "engine/core/object.h"

namespace engine {
class SkinnedMeshRenderer;
class Transform;
class WebCamTexture;
}  // namespace engine

namespace ZEKA {
class InitializeProcess;
}

namespace animation {

class IKController;

class FaceTrackerController : public engine::MonoBehaviour, public NeckFollow {
    ENGINE_COMPONENT(FaceTrackerController)

public:
    FaceTrackerController() = default;
    // A copy keeps the public factors; bones, estimator and codes start afresh.
    FaceTrackerController(const FaceTrackerController& other);
    ~FaceTrackerController() override;

    // The orientation codes passed with every frame.
    void SetCodes(int f, int r);

    // 3D roles: pupils, head, neck, the IK controller, neck roll and the six
    // factors. The first call of this form takes the rest poses. Leaves the
    // controller's enabled state alone.
    void Init(engine::Transform* lp, engine::Transform* rp, engine::Transform* h, engine::Transform* neckTrans,
              IKController* iKController, bool toggleNeckRoll, float lerpParam, float XFactor, float YFactor,
              float ZFactor, float lerpParam_spine, float factorSpine);
    // 2D roles: the head control bone and the spine factors.
    void Init(engine::Transform* neckTrans, float lerpParam_spine, float factorSpine);
    // As the host-path capture binds: the controller is enabled exactly when
    // neck roll is asked.
    void Init(engine::Transform* neckTrans, IKController* iKController, bool toggleNeckRoll, float lerpParam,
              float XFactor, float YFactor, float ZFactor, float lerpParam_spine, float factorSpine);

    // One frame each.
    void UpdateSkin(engine::WebCamTexture* _webCamTex, engine::SkinnedMeshRenderer* skin);
    void UpdateSpineFace(engine::WebCamTexture* _webCamTex);

    // The 2D codes as the last call sent them: [left eye, right eye, mouth].
    const std::array<std::optional<std::string>, 3>& spineCodes() const noexcept { return spineFaceInfoArr; }
    ZEKA::ExpressionEstimator* estimator() const noexcept { return exp.get(); }

    // Public as the component's fields are.
    bool animOn = false;
    int resize_len = 640;
    std::vector<std::uint8_t> arr;
    int flipCode = 0;
    int rotateCode = 3;
    std::array<float, ZEKA::ExpressionEstimator::kVectorSize> faceInfo{};
    bool inited = false;
    bool first_inited = false;
    bool spineLEyeOpen = true, spineREyeOpen = true, spineMouthOpen = false;
    engine::Vector3 vc_headCtr_origin{};
    engine::Ref<engine::Transform> transform_headCtr;
    engine::Ref<engine::Transform> leftPupil, rightPupil, head;
    engine::Quaternion LeftRotation, LeftRotationLocal, RightRotation, RightRotationLocal, HeadRotation,
        HeadRotationLocal;
    std::shared_ptr<ZEKA::InitializeProcess> process;

private:
    // `logResult`: only the twelve-argument form logs a failed initialisation.
    void StartEstimator(bool logResult);
    // False before the estimator is initialised; otherwise the vector holds
    // this frame's estimate (a failed one too).
    bool Estimate(engine::WebCamTexture* texture);
    void TurnPupil(engine::Transform* pupil, float h, float v, engine::Quaternion rest, engine::Quaternion restLocal);

    std::array<std::optional<std::string>, 3> spineFaceInfoArr;
    std::unique_ptr<ZEKA::ExpressionEstimator> exp;
};

}  // namespace animation
