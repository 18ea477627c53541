#pragma once
// ZKFaceManager: self-driven face capture for the script module, and the
// stage's register of head renderers.
//
// - `skins`: role id -> the skinned renderer of the role's head (its direct
//   child "H"). The role registry adds the entry at creation and removes it
//   at deletion; face capture and the face recorder read it. Weak handles:
//   a head destroyed with its role reads null.
// - `CaptureExpression(id, isAniOn, methodName)`: opens the front camera
//   when none is open (permission first, then the first front-facing
//   device), shows it on the preview once it delivers a picture wider than
//   100 px, then sets the switch and the captured role and answers
//   `methodName` with true. Calls made while one waits join its wait and
//   are completed in call order with the one camera. A camera that gives no
//   such picture within 10 s of stage time is stopped with an error and the
//   waiting calls go on as for a refused permission.
// - The component (on the main scene's face panel) estimates each frame
//   while a camera runs and writes the 52 weights into the captured role's
//   head. Its estimator is made and initialised only once the model-file
//   copy has completed.
//
// The capture state is class-level, as the module expects; one component
// in the scene drives it. Main thread only.

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "animation/face_capture/expression_estimator.h"
#include "engine/core/mono_behaviour.h"
#include "engine/core/object.h"
#include "engine/gfx/renderer.h"

namespace engine {
class AspectRatioFitter;
class RawImage;
class Transform;
class WebCamTexture;
}  // namespace engine

namespace ZEKA {
class InitializeProcess;
}

namespace animation {

class ZKFaceManager : public engine::MonoBehaviour {
    ENGINE_COMPONENT(ZKFaceManager)

public:
    ZKFaceManager() = default;
    // A copy keeps the preview reference; capture state starts afresh.
    ZKFaceManager(const ZKFaceManager& other);
    ~ZKFaceManager() override;

    // How long the first usable picture may take, in seconds of stage time.
    static constexpr float kFirstFrameTimeout = 10.f;

    // Class-level state.
    static inline std::map<std::string, engine::Ref<engine::SkinnedMeshRenderer>> skins;
    static inline std::map<std::string, engine::Ref<engine::Transform>> leftPupils, rightPupils;
    static inline std::map<std::string, engine::Ref<engine::SkinnedMeshRenderer>> skin_eyelashs, skin_teeths;
    static inline std::string roleID = "-1";
    static inline bool aniOn = false;
    static inline bool started = false;
    static inline bool IsInit = false;
    static inline engine::Ref<engine::RawImage> image;
    static inline engine::Ref<engine::AspectRatioFitter> arf;

    static void CaptureExpression(const std::string& id, bool isAniOn, const std::string& methodName);
    // The role's head renderer from `skins`, or null (no entry, or destroyed).
    static engine::SkinnedMeshRenderer* SkinOf(const std::string& id);
    // The camera's current picture as RGBA bytes into `out` (resized to fit).
    static void CopyCameraBytes(const engine::WebCamTexture& camera, std::vector<std::uint8_t>& out);
    // The 52 expression weights of an estimate onto a head (fewer when the
    // head has fewer blendshapes).
    static void ApplyExpression(engine::SkinnedMeshRenderer& skin,
                                const std::array<float, ZEKA::ExpressionEstimator::kVectorSize>& faceInfo);
    // The open camera, or null.
    static engine::WebCamTexture* webCamTexture() noexcept;
    // The component driving capture (the last one woken), or null.
    static ZKFaceManager* Instance() noexcept;

    // The main scene's face panel, "ZKFacePanel": an overlay canvas carrying
    // the component, its corner "PreviewFrame" holding "Fitter" (the
    // aspect-ratio fitter, inactive until a camera opens) above
    // "CameralTexture", whose child "Preview" is the raw image.
    static ZKFaceManager* BuildPanel();

    // The register emptied (tests, role registry resets).
    static void ResetTables();
    // Every class-level capture state back to its start, the camera closed.
    static void ResetClassState();

    void Awake() override;
    void Start() override;
    void Update() override;
    void OnDestroy() override;
    void RemapReferences(const engine::CloneMap& map) override;

    // The frame step for the captured role (tests drive it too).
    void FrameStep();

    // Set on the scene object: its first child carries the preview, its
    // parent the aspect-ratio fitter.
    engine::Ref<engine::Transform> CameralTexture;
    std::shared_ptr<ZEKA::InitializeProcess> process;
    std::string model_path;
    std::int32_t result = 0;
    std::vector<std::uint8_t> arr;
    bool setupExpEstimator = false;
    int resize_len = 640;
    int flipCode = 0;
    int rotateCode = 3;
    std::array<float, ZEKA::ExpressionEstimator::kVectorSize> faceInfo{};

    ZEKA::ExpressionEstimator* estimator() const noexcept { return exp.get(); }

private:
    struct PendingCapture {
        std::string id;
        bool isAniOn = false;
        std::string methodName;
    };
    engine::Routine OpenCamera();
    static void Complete(const PendingCapture& call);
    static void OpenFrontCamera();

    std::unique_ptr<ZEKA::ExpressionEstimator> exp;
};

}  // namespace animation
