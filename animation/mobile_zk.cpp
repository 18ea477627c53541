/*
 * Carries camera frames through the estimator to a role's face, neck and spine. Awake hooks up the
 * controls and starts the camera coroutine, ToggleAni picks the role's head and prepares the
 * estimator, and Update drives FrameStep, which copies the pixels, estimates into faceInfo and
 * hands over to ApplyVector. Shared state ties the steps together: started and _webCamTex gate the
 * frame, aniOn and exp gate the estimate, skin gates the writing. Init has to supply the neck and
 * the IK controller before a turn can be applied. The last part builds the view's template and
 * registers how its component is saved and read.
 */
#include "animation/mobile_zk.h"

#include <algorithm>
#include <cstring>

#include <fmt/format.h>

#include "animation/unity_ator_manager.h"
#include "animation/zk_ator_manager.h"
#include "animation/ik_controller.h"
#include "content/estimator/asset_manager.h"
#include "engine/anim/animator.h"
#include "engine/anim/animator_controller.h"
#include "engine/anim/animation_clip.h"
#include "engine/assets/template_serialization.h"
#include "engine/core/application.h"
#include "engine/core/debug.h"
#include "engine/core/game_object.h"
#include "engine/core/transform.h"
#include "engine/device/web_cam_texture.h"
#include "engine/gfx/renderer.h"
#include "engine/ui/canvas.h"
#include "engine/ui/graphic.h"
#include "engine/ui/layout.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/widgets.h"
#include "records/role_setting.h"

namespace animation {

namespace {

constexpr const char* kNeckBone = "Bip001 Neck";

// The cast to unsigned makes a negative code print as its 32-bit pattern: -1 becomes "FFFFFFFF".
std::string Hex(std::int32_t code) { return fmt::format("{:X}", static_cast<std::uint32_t>(code)); }

// The role's head renderer: the skinned mesh on the root's child "H".
engine::Animator* AnimatorOf(const std::string& id) {
    // find, not operator[], so asking for an unknown role adds no empty entry to the shared map.
    auto it = ZKAtorManager::UnityAnimators.find(id);
    return it == ZKAtorManager::UnityAnimators.end() ? nullptr : it->second.get();
}

// The role's head renderer: the skinned mesh on the root's child "H". The
// role root is the object carrying the role's engine animator.
engine::SkinnedMeshRenderer* HeadOf(const std::string& id) {
    engine::Animator* animator = AnimatorOf(id);
    if (!animator) return nullptr;
    engine::Transform* head = animator->gameObject()->transform()->Find("H");
    return head ? head->gameObject()->GetComponent<engine::SkinnedMeshRenderer>() : nullptr;
}

// Depth-first search that tests the root itself before its children. With duplicate names the
// first match in child order wins; a null root or no match gives null.
engine::Transform* FindDeep(engine::Transform* root, std::string_view name) {
    if (!root) return nullptr;
    if (root->gameObject()->name() == name) return root;
    for (int i = 0; i < root->childCount(); ++i)
        if (auto* found = FindDeep(root->GetChild(i), name)) return found;
    return nullptr;
}

}  // namespace

// The map is built on first use and shared by all instances, so a controller saved through one
// view can be put back through another.
std::map<std::string, std::shared_ptr<engine::RuntimeAnimatorController>>& Mobile_ZK::runtimeAnimatorControllers() {
    static std::map<std::string, std::shared_ptr<engine::RuntimeAnimatorController>> saved;
    return saved;
}

void Mobile_ZK::ResetClassState() {
    aniOn = false;
    runtimeAnimatorControllers().clear();
}

Mobile_ZK::Mobile_ZK() = default;

// image and arf are copied as they stand in the source; RemapReferences then passes them through
// the clone map. State such as skin, started and faceInfo keeps its default values.
Mobile_ZK::Mobile_ZK(const Mobile_ZK& other)
    : engine::MonoBehaviour(other),
      animation::NeckFollow(other),
      verbose(other.verbose),
      callByIntervalTime(other.callByIntervalTime),
      resize_len(other.resize_len),
      image(other.image),
      arf(other.arf) {}

// Defined here because the header only forward-declares WebCamTexture, and destroying the
// unique_ptr that holds it needs the complete type.
Mobile_ZK::~Mobile_ZK() = default;

void Mobile_ZK::RemapReferences(const engine::CloneMap& map) {
    map.Remap(image);
    map.Remap(arf);
}

void Mobile_ZK::Awake() {
    engine::Debug::Log("Awake");
    WireControls();
    // The handle is kept so that OnButtonEnvent can stop this coroutine before it starts another.
    cameraRoutine_ = StartCoroutine(CameraStart(true));
}

// Finds each control by name below this object and subscribes the matching method, with this as
// the subscription key. A control that is absent, or lacks the expected component, is skipped
// silently.
void Mobile_ZK::WireControls() {
    engine::Transform* root = transform();
    auto button = [&](const char* name, void (Mobile_ZK::*op)()) {
        if (auto* t = FindDeep(root, name))
            if (auto* b = t->gameObject()->GetComponent<engine::Button>()) b->onClick.Add(this, [this, op] { (this->*op)(); });
    };
    auto toggle = [&](const char* name, void (Mobile_ZK::*op)(bool)) {
        if (auto* t = FindDeep(root, name))
            if (auto* b = t->gameObject()->GetComponent<engine::Toggle>())
                b->onValueChanged.Add(this, [this, op](bool on) { (this->*op)(on); });
    };
    button("CalibButton", &Mobile_ZK::OnCalibButtonClick);
    button("CancelButton", &Mobile_ZK::OnCancelButtonClick);
    button("QuitButton", &Mobile_ZK::quit);
    button("SetupButton", &Mobile_ZK::Setup);
    toggle("MultiThreadToggle", &Mobile_ZK::SwitchMultiThread);
    toggle("ModelSizeToggle", &Mobile_ZK::SwitchModelSize);
}

// Runs in stages: wait for permission, open and play the camera, wait for a real picture size,
// then show the texture. Refused permission or a camera that did not open ends it early, with
// started left as it was.
engine::Routine Mobile_ZK::CameraStart(bool front) {
    auto request = engine::CameraPermission::RequestUserAuthorization();
    co_await engine::WaitFor(request);
    if (!engine::CameraPermission::HasUserAuthorization()) co_return;
    engine::Debug::Log("Application.HasUserAuthorization");
    OpenCamera(front);
    if (!_webCamTex) co_return;
    _webCamTex->Play();
    started = true;
    // A width of 100 or less counts as no picture yet. The wait also ends when the camera is gone,
    // since ToggleAni can release it while this coroutine is suspended; the null test that follows
    // handles that case.
    co_await engine::WaitUntil{[this] { return !_webCamTex || _webCamTex->width() > 100; }};
    if (!_webCamTex) co_return;
    if (image) {
        image->setTexture(_webCamTex->texture());
        image->transform()->setLocalScale({1, 1, 1});
        image->transform()->setLocalRotation(engine::Quaternion::Euler(0, 0, 90));
    }
}

void Mobile_ZK::OpenCamera(bool front) {
    // The previous camera is released before another one is opened, so two are never held at once.
    _webCamTex.reset();
    const auto& devices = engine::WebCamTexture::devices();
    if (front) {
        for (std::size_t i = 0; i < devices.size(); ++i) {
            engine::Debug::Log("摄像机：    " + devices[i].name + "摄像头数目：" + std::to_string(devices.size()));
            engine::Debug::Log("cameraIndex: " + std::to_string(i) +
                               ", is frontFace: " + (devices[i].isFrontFacing ? "True" : "False"));
            // The first front-facing device wins. If the list has none, _webCamTex stays null and
            // the error below is logged.
            if (devices[i].isFrontFacing) {
                _webCamTex = std::make_unique<engine::WebCamTexture>(devices[i].name);
                break;
            }
        }
    } else if (!devices.empty()) {
        _webCamTex = std::make_unique<engine::WebCamTexture>(devices[0].name);
        engine::Debug::Log("后置摄像头 开启!!");
    }
    // A camera that failed to open is dropped, so callers need to test only for null.
    if (_webCamTex && !_webCamTex->isOpen()) _webCamTex.reset();
    if (!_webCamTex)
        engine::Debug::LogError("webCamTexture is null");
    else
        engine::Debug::Log("webCamTex inited!!");
}

void Mobile_ZK::Init(engine::Transform* neckTrans, animation::IKController* iKController, bool toggleNeckRoll,
                     float lerpParam, float XFactor, float YFactor, float ZFactor, float lerpParam_spine,
                     float factorSpine) {
    SetNeckFollow(neckTrans, iKController, toggleNeckRoll, lerpParam, XFactor, YFactor, ZFactor, lerpParam_spine,
                  factorSpine);
    // iK was assigned by SetNeckFollow just above, so this acts on the new controller; a null one
    // is left out.
    if (iK) iK->setEnabled(toggleNeckRoll);
}

// Switching on saves the role's controller, silences its default face clip and readies the
// estimator. Switching off puts the controller and the clip back, resets the face and releases the
// camera. Switching on does not open a camera: Awake and OnButtonEnvent do that.
void Mobile_ZK::ToggleAni(bool toggle, bool toggleNeckRoll, const std::string& id, const std::string&) {
    engine::SkinnedMeshRenderer* head = HeadOf(id);
    if (!head) return;  // an unknown role, or one without a head, changes nothing
    m_toggleNeckRoll = toggleNeckRoll;
    skin = head;
    engine::Animator* animator = AnimatorOf(id);
    auto& saved = runtimeAnimatorControllers();
    if (toggle) {
        if (animator) {
            // Saved before the clip is overridden, so the entry holds the controller in place at
            // this moment.
            saved[id] = animator->runtimeAnimatorController();
            // With an empty clip the default face state has no curves of its own to compete with
            // the weights ApplyVector writes.
            UnityAtorManager::ChangeAtorOverrideClip(id, avatar::RoleSetting::DefaultFaceCondition,
                                                     std::make_shared<engine::AnimationClip>());
        }
        engine::Debug::Log("toggle ani on");
        if (image) {
            // Alpha 0 keeps the preview enabled but invisible.
            image->setColor(engine::Color(0, 0, 0, 0));
            image->setEnabled(true);
        }
        // An estimator from an earlier switch-on is reused, so the asset copy and the
        // initialization run only the first time.
        if (exp) {
            aniOn = true;
            return;
        }
        exp = std::make_unique<ZEKA::ExpressionEstimator>();
        engine::Debug::Log("ToggleAni:" + model_path);
        // On the first switch-on aniOn stays as it was until the copy completes, because the
        // callback sets it; FrameStep makes no estimate while it is false.
        process = ZEKA::AssetManager::copy_streaming_asset(*this);
        // The copy runs on this view: were the view gone first, this never runs.
        process->onCompleted([this] {
            engine::Application::setTargetFrameRate(30);
            model_path = engine::Application::persistentDataPath();
            aniOn = true;
            const std::int32_t r = exp ? exp->initExpressionEstimator(true, model_path, true, true) : 0;
            hexResult = Hex(r);
            engine::Debug::Log("Init error code is Ox" + hexResult);
        });
        return;
    }
    if (animator) {
        // operator[] adds a null entry for a role whose capture was never turned on. Filling it
        // with the current controller means the next line sets what is already there instead of
        // null.
        auto& slot = saved[id];
        if (!slot) slot = animator->runtimeAnimatorController();
        animator->setRuntimeAnimatorController(slot);
        // The role's own face clip goes back in place of the empty one.
        auto over = UnityAtorManager::unityAnimatorOverrideControllerMap.find(id);
        if (over != UnityAtorManager::unityAnimatorOverrideControllerMap.end() && over->second)
            over->second->SetClip(avatar::RoleSetting::DefaultFaceCondition, nullptr);
    }
    // Clears the expression left by the last frame before the default state is played again from
    // time 0.
    UnityAtorManager::InitFaceBlendShape(id);
    if (animator) animator->Play(avatar::RoleSetting::DefaultFaceCondition, avatar::RoleSetting::FaceLayer, 0.f);
    engine::Debug::Log("toggle ani off");
    if (_webCamTex) _webCamTex->Stop();
    // FrameStep stops at the null camera from here on. The estimator is kept for the next
    // switch-on.
    _webCamTex.reset();
    if (image) image->setEnabled(false);
    aniOn = false;
}

// Off, new camera, on: the order matters. Switching off restores the role's controller and
// releases the old camera, so switching on again saves the restored controller. For an unknown
// role both ToggleAni calls do nothing, yet the camera still restarts.
void Mobile_ZK::OnButtonEnvent(const std::string& id, bool isFont) {
    // Holds FrameStep back until CameraStart has the new camera playing.
    started = false;
    ToggleAni(false, false, id, "");
    // A coroutine still waiting for permission or for a picture would otherwise go on and open or
    // show a camera of its own.
    StopCoroutine(cameraRoutine_);
    cameraRoutine_ = StartCoroutine(CameraStart(isFont));
    if (arf) arf->transform()->setLocalRotation(engine::Quaternion::Euler(0, 0, isFont ? 0.f : 180.f));
    ToggleAni(true, false, id, "");
}

void Mobile_ZK::Update() {
    if (callByIntervalTime) {
        // In interval mode the counter runs 0, 1, 2: 0 steps, 1 skips, 2 wraps to 0 and steps
        // again. It also counts in the other mode, so switching over at 7 gives 1 and skips the
        // first frame.
        counttwice %= 2;
        if (counttwice == 0) FrameStep();
    } else {
        FrameStep();
    }
    ++counttwice;
}

// One pass from camera to face: choose the orientation codes, copy the pixels, estimate, record
// the outcome, apply.
void Mobile_ZK::FrameStep() {
    switch (engine::Screen::orientation()) {
        case engine::ScreenOrientation::Portrait: flipCode = 0; rotateCode = 3; break;
        case engine::ScreenOrientation::LandscapeLeft: flipCode = 3; rotateCode = 0; break;
        case engine::ScreenOrientation::LandscapeRight: flipCode = 0; rotateCode = 0; break;
        // Other orientations keep the codes of the last one handled.
        default: break;
    }
    // Cleared first, so an error from an earlier frame is not reported again when no estimate
    // runs.
    result = 0;
    if (!started || !_webCamTex) return;
    const auto& pixels = _webCamTex->GetPixels32();
    // An empty frame leaves arr with the previous picture.
    if (!pixels.empty()) {
        // Four bytes for each pixel: a 640 by 480 frame has 307200 pixels and needs 1228800 bytes.
        // While the size stays the same, the buffer is reused.
        arr.resize(pixels.size() * 4);
        std::memcpy(arr.data(), pixels.data(), arr.size());
    }
    if (aniOn && exp)
        result = exp->getExpressionFromByte(arr, _webCamTex->width(), _webCamTex->height(), resize_len, faceInfo, 2,
                                            flipCode, rotateCode, true, true);
    if (result != 0) {
        hexResult = Hex(result);
        engine::Debug::Log("getExpression error code is Ox" + hexResult);
    } else {
        // Opens the gate that OnCalibButtonClick checks.
        setupExpEstimator = true;
    }
    ApplyVector();
}

void Mobile_ZK::ApplyVector() {
    // skin is first set by ToggleAni, so a camera that is already running before then moves no
    // face.
    if (!skin) return;
    // The first 52 values are blend shape weights, with the same index on both sides; ScaleTurn
    // reads the head's turn from 64 to 66.
    for (int i = 0; i < 52; ++i) skin->SetBlendShapeWeight(i, faceInfo[i]);
    if (!m_toggleNeckRoll) return;
    ScaleTurn(faceInfo);
    if (!neck || !iK) return;
    // One reading of the neck serves both bones, so neck and spine ease from the same starting
    // rotation.
    const engine::Quaternion q = neck->rotation();
    iK->quaternion = IKController::FollowTarget(q, diff_X, diff_Y, diff_Z, m_LerpParam, IKController::kNeckRestRoll);
    // The spine takes a fraction of the neck's turn. With the default gains, diff_Z 12 and q.z 0,
    // the neck roll is -20 - 6 = -26, while the spine aims at 12 / 3 = 4 and gets 15 - 0.4 = 14.6.
    iK->quaternion_spine =
        IKController::FollowTarget(q, diff_X / m_factorSpine, diff_Y / m_factorSpine, diff_Z / m_factorSpine,
                                   m_LerpParam_spine, IKController::kSpineRestRoll);
}

// Uses the camera's current picture as the neutral face. It needs an earlier FrameStep that ended
// without an error code, a camera and an estimator.
void Mobile_ZK::OnCalibButtonClick() {
    if (!setupExpEstimator || !_webCamTex || !exp) return;
    const auto& pixels = _webCamTex->GetPixels32();
    std::vector<std::uint8_t> bytes(pixels.size() * 4);
    // The test avoids calling memcpy with the null pointers an empty vector may return.
    if (!bytes.empty()) std::memcpy(bytes.data(), pixels.data(), bytes.size());
    const std::int32_t r =
        exp->normalizeFaceFromByte(bytes, _webCamTex->width(), _webCamTex->height(), 2, 0, 3, false, false);
    engine::Debug::Log(std::to_string(r));
    // Only a successful calibration sets the flag, and OnCancelButtonClick does nothing without
    // it.
    if (r == 0) isCalib = true;
}

void Mobile_ZK::OnCancelButtonClick() {
    if (!isCalib) return;
    if (exp) exp->cancelNormalizeFace();
    isCalib = false;
}

// Flips on each event without reading the toggle's value. The frame interval changes even when
// there is no estimator yet.
void Mobile_ZK::SwitchMultiThread(bool) {
    callByIntervalTime = !callByIntervalTime;
    if (exp) exp->switchMultiThread();
}

void Mobile_ZK::SwitchModelSize(bool toggle) {
    if (exp) exp->switchModelSize(true, model_path, toggle);
}

void Mobile_ZK::quit() {
    _webCamTex.reset();
    engine::Application::Quit();
}

// Replaces the 30 frames per second that ToggleAni sets once the estimator's files are copied.
void Mobile_ZK::Setup() { engine::Application::setTargetFrameRate(60); }

}  // namespace animation

namespace animation {

// Builds the object tree that WireControls and RegisterSerialization rely on: controls found by
// name, and a preview reached by its path below the root.
engine::GameObject* Mobile_ZK::BuildTemplate(const std::string& name) {
    using engine::GameObject;
    using engine::RectTransform;
    GameObject* root = GameObject::CreateTemplate(name);
    RectTransform::ConvertInPlace(root);
    // Instantiated at the scene root: the view brings its own canvas, over the stage.
    auto* canvas = root->AddComponent<engine::Canvas>();
    canvas->setRenderMode(engine::RenderMode::ScreenSpaceOverlay);
    canvas->setSortingOrder(50);
    // The transform is converted before parenting, so the child joins the tree as a RectTransform;
    // that also makes the static_cast below valid.
    auto child = [](GameObject* parent, const std::string& childName) {
        GameObject* go = GameObject::CreateTemplate(childName);
        RectTransform::ConvertInPlace(go);
        go->transform()->SetParent(parent->transform(), false);
        return go;
    };
    // The preview: a raw image under its aspect-ratio fitter, which the back
    // camera turns half round.
    GameObject* fitterObject = child(root, "Preview");
    auto* previewRect = static_cast<RectTransform*>(fitterObject->transform());
    // Anchors and pivot at {1, 1} pin the preview to the top right corner. Its 270 by 480 size has
    // the same 9 to 16 ratio as the fitter.
    previewRect->setAnchorMin({1, 1});
    previewRect->setAnchorMax({1, 1});
    previewRect->setPivot({1, 1});
    previewRect->setSizeDelta({270, 480});
    auto* fitter = fitterObject->AddComponent<engine::AspectRatioFitter>();
    fitter->aspectMode = engine::AspectMode::FitInParent;
    fitter->aspectRatio = 9.f / 16.f;
    GameObject* imageObject = child(fitterObject, "Camera");
    auto* preview = imageObject->AddComponent<engine::RawImage>();
    // Hidden until ToggleAni switches capture on.
    preview->setEnabled(false);
    auto* capture = root->AddComponent<Mobile_ZK>();
    capture->image = preview;
    capture->arf = fitter;
    // These names must match the ones in WireControls; a renamed control would simply stay
    // unconnected.
    for (const char* button : {"CalibButton", "CancelButton", "QuitButton", "SetupButton"}) {
        GameObject* go = child(root, button);
        auto* graphic = go->AddComponent<engine::Image>();
        go->AddComponent<engine::Button>()->setTargetGraphic(graphic);
    }
    for (const char* toggle : {"MultiThreadToggle", "ModelSizeToggle"}) {
        GameObject* go = child(root, toggle);
        auto* graphic = go->AddComponent<engine::Image>();
        go->AddComponent<engine::Toggle>()->setTargetGraphic(graphic);
    }
    return root;
}

// Registers a writer and a reader for the component. References are stored as paths and turned
// back into components on reading. The static flag makes repeated calls harmless.
void Mobile_ZK::RegisterSerialization() {
    static bool done = false;
    if (done) return;
    done = true;
    engine::ComponentSerialization::Register(
        std::string(kTypeName),
        [](const engine::Component& c) {
            const auto& zk = static_cast<const Mobile_ZK&>(c);
            nlohmann::json j = {{"resize_len", zk.resize_len}};
            // Climbs from the target to the component's own object, which is left out, putting
            // each parent's name in front. For the built template, image gives "Preview/Camera"
            // and arf gives "Preview".
            auto pathOf = [&](const engine::Component* target) {
                std::string path;
                for (const engine::Transform* t = target ? target->transform() : nullptr; t && t != zk.transform();
                     t = t->parent())
                    path = path.empty() ? t->gameObject()->name() : t->gameObject()->name() + "/" + path;
                return path;
            };
            // A null reference writes no field; the reader then gets an empty path and leaves its
            // reference null.
            if (zk.image) j["image"] = pathOf(zk.image.get());
            if (zk.arf) j["arf"] = pathOf(zk.arf.get());
            return j;
        },
        [](engine::GameObject& owner, const nlohmann::json& fields, engine::TemplateReadContext& ctx, std::string*) {
            auto* zk = owner.AddComponent<Mobile_ZK>();
            zk->resize_len = fields.value("resize_len", 640);
            const std::string imagePath = fields.value("image", std::string());
            const std::string arfPath = fields.value("arf", std::string());
            engine::Ref<Mobile_ZK> self = zk;
            // The lookup is deferred because the paths name other objects of the template, which
            // need not exist yet while this component is being read. self is tested in case the
            // component is gone by then.
            ctx.Defer([self, imagePath, arfPath, &ctx] {
                if (!self) return;
                if (auto* t = imagePath.empty() ? nullptr : ctx.FindTransform(imagePath))
                    self->image = t->gameObject()->GetComponent<engine::RawImage>();
                if (auto* t = arfPath.empty() ? nullptr : ctx.FindTransform(arfPath))
                    self->arf = t->gameObject()->GetComponent<engine::AspectRatioFitter>();
            });
            return true;
        });
}

}  // namespace animation
