/*
 * Reads the front camera each frame, has an estimator turn the picture into expression weights,
 * and writes those to the blend shapes of the chosen role's skin. CaptureExpression is the way in:
 * with a camera open it completes at once, otherwise the call is queued and OpenCamera empties the
 * queue when the camera is ready or has failed. Complete sets the role and switches that FrameStep
 * reads. The camera, queue and current instance are shared by the whole class, so a manager's
 * Awake must have run before a camera can be opened.
 */
#include "animation/zk_face_manager.h"

#include <algorithm>
#include <cstring>
#include <deque>

#include "content/estimator/asset_manager.h"
#include "core/callback_manager.h"
#include "engine/core/application.h"
#include "engine/core/debug.h"
#include "engine/core/game_object.h"
#include "engine/core/time.h"
#include "engine/core/transform.h"
#include "engine/device/web_cam_texture.h"
#include "engine/ui/canvas.h"
#include "engine/ui/layout.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/widgets.h"

namespace animation {

namespace {

// Held once for the class and not per component, so an open camera outlives the manager that
// opened it and a later manager reads on from it.
struct CaptureState {
    std::unique_ptr<engine::WebCamTexture> camera;
    // Calls waiting for the permission or the first picture, in call order;
    // non-empty exactly while the camera routine runs.
    std::deque<std::function<void()>> waiting;
    engine::Ref<ZKFaceManager> instance;
};

// Built on first use, so it does not depend on the order in which static objects are initialised.
CaptureState& State() {
    static CaptureState state;
    return state;
}

}  // namespace

// Only the scene reference and the resize length are copied; a clone makes its own estimator and
// buffers. CameralTexture still points into the source until RemapReferences moves it to the
// clone's own child.
ZKFaceManager::ZKFaceManager(const ZKFaceManager& other)
    : engine::MonoBehaviour(other), CameralTexture(other.CameralTexture), resize_len(other.resize_len) {}

ZKFaceManager::~ZKFaceManager() = default;

// Borrowed, and null while no camera is open. The camera routine can destroy the object, so do not
// keep the pointer across frames.
engine::WebCamTexture* ZKFaceManager::webCamTexture() noexcept { return State().camera.get(); }

ZKFaceManager* ZKFaceManager::Instance() noexcept { return State().instance.get(); }

void ZKFaceManager::ResetTables() { skins.clear(); }

engine::SkinnedMeshRenderer* ZKFaceManager::SkinOf(const std::string& id) {
    auto it = skins.find(id);
    return it == skins.end() ? nullptr : it->second.get();
}

void ZKFaceManager::CopyCameraBytes(const engine::WebCamTexture& camera, std::vector<std::uint8_t>& out) {
    const auto& pixels = camera.GetPixels32();
    // Four bytes per pixel: 640 x 480 gives 307,200 pixels and 1,228,800 bytes. An empty picture
    // skips the copy, since memcpy must not get a null pointer even for zero bytes.
    out.resize(pixels.size() * 4);
    if (!out.empty()) std::memcpy(out.data(), pixels.data(), out.size());
}

void ZKFaceManager::ApplyExpression(engine::SkinnedMeshRenderer& skin,
                                    const std::array<float, ZEKA::ExpressionEstimator::kVectorSize>& faceInfo) {
    // Weight i goes to blend shape i, with no matching by name. A mesh with 30 shapes gets the
    // first 30 weights; shapes from index 52 on keep their own.
    const int shapes = std::min(52, skin.blendShapeCount());
    for (int i = 0; i < shapes; ++i) skin.SetBlendShapeWeight(i, faceInfo[i]);
}

// Drops waiting calls without completing them, unlike OnDestroy. The skins stay, as ResetTables
// clears those.
void ZKFaceManager::ResetClassState() {
    auto& s = State();
    if (s.camera) s.camera->Stop();
    s.camera.reset();
    s.waiting.clear();
    s.instance = nullptr;
    roleID = "-1";
    aniOn = false;
    started = false;
    IsInit = false;
    image = nullptr;
    arf = nullptr;
    leftPupils.clear();
    rightPupils.clear();
    skin_eyelashs.clear();
    skin_teeths.clear();
}

void ZKFaceManager::RemapReferences(const engine::CloneMap& map) { map.Remap(CameralTexture); }

void ZKFaceManager::Awake() {
    // The latest manager to wake takes over. Set before the early return, so a manager without a
    // preview can still open the camera.
    State().instance = this;
    if (!CameralTexture) return;
    // The preview image sits on the first child of CameralTexture and the fitter on its parent,
    // the layout BuildPanel creates.
    if (CameralTexture->childCount() > 0)
        image = CameralTexture->GetChild(0)->gameObject()->GetComponent<engine::RawImage>();
    if (engine::Transform* parent = CameralTexture->parent())
        arf = parent->gameObject()->GetComponent<engine::AspectRatioFitter>();
}

void ZKFaceManager::Start() {
    // The copy runs on over later frames; FrameStep holds back the estimator until this process
    // has completed.
    process = ZEKA::AssetManager::copy_streaming_asset(*this);
    process->onCompleted([this] {
        engine::Application::setTargetFrameRate(30);
        model_path = engine::Application::persistentDataPath();
    });
}

void ZKFaceManager::OnDestroy() {
    auto& s = State();
    // A manager already replaced by a later one must not clear its successor or complete the calls
    // waiting on it.
    if (s.instance.get() != this) return;
    s.instance = nullptr;
    // The camera routine dies with this component: the calls waiting on it
    // complete now, with whatever camera there is, instead of never.
    auto waiting = std::move(s.waiting);
    // The queue is emptied before the calls run, so one that comes back into CaptureExpression
    // does not join a wait that nobody will end.
    s.waiting.clear();
    for (auto& next : waiting) next();
}

void ZKFaceManager::Update() {
    // A separate method because it returns early in several cases, and the preview check below has
    // to run in each of them.
    FrameStep();
    if (!aniOn && arf && arf->gameObject()->activeSelf()) arf->gameObject()->SetActive(false);
}

void ZKFaceManager::FrameStep() {
    result = 0;
    engine::WebCamTexture* camera = State().camera.get();
    if (!started || !camera) return;
    CopyCameraBytes(*camera, arr);
    // Made only once the model files are in place: an estimator initialised
    // before the copy would never see them.
    if (!exp && aniOn && process && process->completed()) {
        exp = std::make_unique<ZEKA::ExpressionEstimator>();
        exp->initExpressionEstimator(true, model_path, true, true);
    }
    if (exp && aniOn) {
        result = exp->getExpressionFromByte(arr, camera->width(), camera->height(), resize_len, faceInfo, 2, flipCode,
                                            rotateCode, true, true);
        // Zero is the estimator's success value, but result is also zero in frames where it did
        // not run, so the flag is set only here.
        if (result == 0) setupExpEstimator = true;
    }
    // Reached with the switch off too: faceInfo is then not refreshed, and the face holds the same
    // weights.
    engine::SkinnedMeshRenderer* skin = SkinOf(roleID);
    if (!skin) return;
    ApplyExpression(*skin, faceInfo);
}

void ZKFaceManager::OpenFrontCamera() {
    auto& s = State();
    // The old camera is released before a new one is opened, as both may be the same device.
    s.camera.reset();
    const auto& devices = engine::WebCamTexture::devices();
    for (std::size_t i = 0; i < devices.size(); ++i) {
        engine::Debug::Log("cameraIndex: " + std::to_string(i) +
                           ", is frontFace: " + (devices[i].isFrontFacing ? "True" : "False"));
        // The first front camera wins. With back, front, front, indexes 0 and 1 are logged and 1
        // is opened.
        if (devices[i].isFrontFacing) {
            s.camera = std::make_unique<engine::WebCamTexture>(devices[i].name);
            break;
        }
    }
    // A camera that did not open is dropped, so a null camera is the one sign of failure for
    // OpenCamera and Complete.
    if (s.camera && !s.camera->isOpen()) s.camera.reset();
    if (!s.camera)
        engine::Debug::LogError("webCamTexture is null");
    else
        engine::Debug::Log("webCamTex inited!!");
}

engine::Routine ZKFaceManager::OpenCamera() {
    auto& s = State();
    auto request = engine::CameraPermission::RequestUserAuthorization();
    co_await engine::WaitFor(request);
    // A refusal skips to the loop at the end, so waiting calls are answered without a camera.
    if (engine::CameraPermission::HasUserAuthorization()) {
        engine::Debug::Log("Application.HasUserAuthorization");
        OpenFrontCamera();
        if (s.camera) {
            s.camera->Play();
            if (arf) arf->gameObject()->SetActive(true);
            const float deadline = engine::Time::time() + kFirstFrameTimeout;
            co_await engine::WaitUntil{[&s, deadline] {
                // A width of 100 or less counts as no picture yet. The camera is tested each time
                // because ResetClassState can remove it during the wait.
                if (s.camera && s.camera->width() > 100) return true;
                engine::Debug::Log("image.texture == null");
                return !s.camera || engine::Time::time() >= deadline;
            }};
            // The wait also ends on timeout or a lost camera, so the picture is tested again.
            if (s.camera && s.camera->width() > 100) {
                if (image) {
                    image->setTexture(s.camera->texture());
                    image->transform()->setLocalScale({1, 1, 1});
                }
                if (arf)
                    arf->aspectRatio = static_cast<float>(s.camera->width()) / static_cast<float>(s.camera->height());
            } else if (s.camera) {
                engine::Debug::LogError("ZKFaceManager: the camera gave no picture within 10 s; it is stopped");
                // Dropped as well as stopped: a camera left here would make the next
                // CaptureExpression complete at once instead of trying to open it again.
                s.camera->Stop();
                s.camera.reset();
            }
        }
    }
    // Every call that waited, in call order, with the one camera (or none).
    while (!s.waiting.empty()) {
        // Taken out of the queue before it runs, because the call may lead back into
        // CaptureExpression and change the queue.
        auto next = std::move(s.waiting.front());
        s.waiting.pop_front();
        next();
    }
}

// Calls that waited together each overwrite the last: role "1" then role "2" leaves "2" selected,
// and both are answered. The answer is true even without a camera; started is then not set here.
void ZKFaceManager::Complete(const PendingCapture& call) {
    aniOn = call.isAniOn;
    roleID = call.id;
    IsInit = true;
    if (State().camera) {
        started = true;
        // The frame step hid the preview while the switch was still clear.
        if (aniOn && arf) arf->gameObject()->SetActive(true);
    }
    if (!call.methodName.empty()) stage::CallBackManager::instance().callBack(call.methodName, true);
}

void ZKFaceManager::CaptureExpression(const std::string& id, bool isAniOn, const std::string& methodName) {
    auto& s = State();
    PendingCapture call{id, isAniOn, methodName};
    // Tested before the camera, which already exists during the wait but may have no picture yet.
    if (!s.waiting.empty()) {  // joins the wait of the camera being opened
        s.waiting.push_back([call] { Complete(call); });
        return;
    }
    if (s.camera) {
        Complete(call);
        return;
    }
    ZKFaceManager* host = Instance();
    if (!host || !host->gameObject()->activeInHierarchy()) {
        engine::Debug::LogError("ZKFaceManager: no face manager in the scene to open the camera");
        Complete(call);
        return;
    }
    // Queued before the routine starts, since the routine completes only what it finds in the
    // queue.
    s.waiting.push_back([call] { Complete(call); });
    host->StartCoroutine(host->OpenCamera());
}

ZKFaceManager* ZKFaceManager::BuildPanel() {
    using engine::GameObject;
    using engine::RectTransform;
    GameObject* root = GameObject::Create("ZKFacePanel");
    // Awake finds the preview through CameralTexture: set it first.
    root->SetActive(false);
    RectTransform::ConvertInPlace(root);
    auto* canvas = root->AddComponent<engine::Canvas>();
    canvas->setRenderMode(engine::RenderMode::ScreenSpaceOverlay);
    canvas->setSortingOrder(40);
    auto child = [](GameObject* parent, const char* name) {
        GameObject* go = GameObject::Create(name);
        auto* rect = RectTransform::ConvertInPlace(go);
        // With false the child keeps its local values under the new parent instead of its world
        // position.
        go->transform()->SetParent(parent->transform(), false);
        return rect;
    };
    auto stretch = [](RectTransform* rect) {
        // Anchors on opposite corners and no extra size make the rect fill its parent.
        rect->setAnchorMin({0, 0});
        rect->setAnchorMax({1, 1});
        rect->setSizeDelta({0, 0});
    };
    // A corner of the screen, top left; the fitter keeps the camera's shape in it.
    RectTransform* frame = child(root, "PreviewFrame");
    frame->setAnchorMin({0, 1});
    frame->setAnchorMax({0, 1});
    frame->setPivot({0, 1});
    // 180 by 320 is 9:16, the fitter's starting ratio. A 480 x 640 camera sets 0.75 later, which
    // fits the frame as 180 by 240.
    frame->setSizeDelta({180, 320});
    RectTransform* fitterRect = child(frame->gameObject(), "Fitter");
    stretch(fitterRect);
    auto* fitter = fitterRect->gameObject()->AddComponent<engine::AspectRatioFitter>();
    fitter->aspectMode = engine::AspectMode::FitInParent;
    fitter->aspectRatio = 9.f / 16.f;
    RectTransform* cameral = child(fitterRect->gameObject(), "CameralTexture");
    stretch(cameral);
    RectTransform* preview = child(cameral->gameObject(), "Preview");
    stretch(preview);
    preview->gameObject()->AddComponent<engine::RawImage>();
    // Hidden until OpenCamera or Complete shows it. The manager sits on the root, so its Awake and
    // Update run all the same.
    fitterRect->gameObject()->SetActive(false);
    auto* manager = root->AddComponent<ZKFaceManager>();
    manager->CameralTexture = cameral;
    root->SetActive(true);
    return manager;
}

}  // namespace animation
