// The script module's view of face capture: the tracker, the face manager,
// the head renderers, the IK controller and the device cameras.

#include <memory>

#include "animation/face_tracker_controller.h"
#include "animation/ik_controller.h"
#include "animation/script_bindings.h"
#include "animation/zk_face_manager.h"
#include "engine/device/web_cam_texture.h"
#include "engine/gfx/renderer.h"
#include "engine/script/script_bindings.h"

namespace animation {

namespace {

using engine::script::ScriptError;
using engine::script::ScriptValue;

// A device camera opened by the module. The module's handle owns it; the
// camera closes when the handle is collected or `Stop` is called.
class WebCamTextureBox final : public engine::Object {
public:
    // The camera object exists from construction on, so the lambdas below use it without a null
    // check.
    explicit WebCamTextureBox(const std::string& device) : camera(std::make_unique<engine::WebCamTexture>(device)) {}
    std::unique_ptr<engine::WebCamTexture> camera;
};

// A camera-permission request: done from the frame after it was made.
class PermissionRequestBox final : public engine::Object {
public:
    std::shared_ptr<engine::AsyncOperation> request;
};

// Wraps a native box as a script value. The shared pointer travels beside the object reference,
// because the caller's own pointer ends with the binding call and the box has to outlive it.
template <class Box>
ScriptValue Boxed(std::shared_ptr<Box> box) {
    return engine::script::NativeObject{engine::Ref<engine::Object>(box.get()), box};
}

template <class T>
T Arg(std::span<const ScriptValue> args, std::size_t i) {
    // An index past the end converts an empty script value instead of reading outside the span.
    // The second parameter is the position counted from one, so args[0] is reported as argument 1.
    return engine::script::FromScript<T>(i < args.size() ? args[i] : ScriptValue{}, static_cast<int>(i) + 1);
}

// The camera of argument i, or null.
engine::WebCamTexture* CameraArg(std::span<const ScriptValue> args, std::size_t i) {
    // Unwraps the box because the tracker works on the camera itself. A null result is passed on,
    // and the tracker then estimates from an empty frame.
    auto* box = Arg<WebCamTextureBox*>(args, i);
    return box ? box->camera.get() : nullptr;
}

}  // namespace

// Fills the class tables that scripts see. Calls with plain argument types go through the typed
// helpers; the tracker's Init and its two frame calls are stored as raw methods, since they choose
// by argument count or have to unwrap a camera box.
void RegisterFaceScriptBindings() {
    using B = engine::script::ScriptBindings;
    using engine::Transform;

    // No members are bound here: the class is registered so that a script can hold a controller
    // and pass it to the tracker's Init as the fifth argument.
    B::ObjectClass<IKController>("IKController", "MonoBehaviour");

    auto& renderer = B::ObjectClass<engine::SkinnedMeshRenderer>("SkinnedMeshRenderer", "Component");
    B::MethodFn<engine::SkinnedMeshRenderer>(renderer, "GetBlendShapeWeight", [](engine::SkinnedMeshRenderer* r, int i) {
        return r->GetBlendShapeWeight(i);
    });
    B::Property<engine::SkinnedMeshRenderer>(
        renderer, "blendShapeCount", [](engine::SkinnedMeshRenderer* r) { return r->blendShapeCount(); }, nullptr);

    auto& camera = B::ObjectClass<WebCamTextureBox>("WebCamTexture");
    // Creates the camera for the named device; starting it is a separate Play call.
    B::Function(camera, "new", [](std::string device) {
        return Boxed(std::make_shared<WebCamTextureBox>(device));
    });
    // The device names in list order, and whether one faces the user.
    B::Function(camera, "devices", [] {
        engine::script::ScriptStrings names;
        for (const auto& d : engine::WebCamTexture::devices()) names.push_back(d.name);
        return names;
    });
    B::Function(camera, "isFrontFacing", [](std::string device) {
        // The first device with this name decides, and a name that is not in the list gives false,
        // the same answer as a camera facing away from the user.
        for (const auto& d : engine::WebCamTexture::devices())
            if (d.name == device) return d.isFrontFacing;
        return false;
    });
    B::MethodFn<WebCamTextureBox>(camera, "Play", [](WebCamTextureBox* c) { c->camera->Play(); });
    B::MethodFn<WebCamTextureBox>(camera, "Stop", [](WebCamTextureBox* c) { c->camera->Stop(); });
    B::Property<WebCamTextureBox>(camera, "isOpen", [](WebCamTextureBox* c) { return c->camera->isOpen(); }, nullptr);
    B::Property<WebCamTextureBox>(camera, "isPlaying", [](WebCamTextureBox* c) { return c->camera->isPlaying(); },
                                  nullptr);
    B::Property<WebCamTextureBox>(camera, "width", [](WebCamTextureBox* c) { return c->camera->width(); }, nullptr);
    B::Property<WebCamTextureBox>(camera, "height", [](WebCamTextureBox* c) { return c->camera->height(); }, nullptr);
    B::Property<WebCamTextureBox>(camera, "deviceName", [](WebCamTextureBox* c) { return c->camera->deviceName(); },
                                  nullptr);
    B::Property<WebCamTextureBox>(
        camera, "didUpdateThisFrame", [](WebCamTextureBox* c) { return c->camera->didUpdateThisFrame(); }, nullptr);

    auto& permission = B::ObjectClass<PermissionRequestBox>("CameraPermission");
    B::Function(permission, "RequestUserAuthorization", [] {
        auto box = std::make_shared<PermissionRequestBox>();
        // The request is stored in the box so that isDone can poll it on later frames. Completion
        // and permission are separate questions: a script waits for isDone, then asks
        // HasUserAuthorization.
        box->request = engine::CameraPermission::RequestUserAuthorization();
        return Boxed(box);
    });
    B::Function(permission, "HasUserAuthorization", [] { return engine::CameraPermission::HasUserAuthorization(); });
    // A box without a request counts as done, so a script waiting on it does not wait forever.
    B::Property<PermissionRequestBox>(
        permission, "isDone", [](PermissionRequestBox* r) { return !r->request || r->request->isDone(); }, nullptr);

    auto& tracker = B::ObjectClass<FaceTrackerController>("FaceTrackerController", "MonoBehaviour");
    B::MethodFn<FaceTrackerController>(tracker, "SetCodes",
                                       [](FaceTrackerController* t, int f, int r) { t->SetCodes(f, r); });
    // The module's two Init forms: twelve arguments for 3D roles, three for
    // 2D ones. The nine-argument form has no binding.
    tracker.methods["Init"] = [](engine::Object* self, std::span<const ScriptValue> args) -> ScriptValue {
        auto* t = static_cast<FaceTrackerController*>(self);
        if (args.size() == 12) {
            // The order is left pupil, right pupil, head, neck, controller, neck roll, then six
            // floats: args[6] is the general lerp factor, args[7] to args[9] are the X, Y and Z
            // factors, and args[10] and args[11] are the spine lerp and spine factor. Changing the
            // order here silently changes what existing scripts mean.
            t->Init(Arg<Transform*>(args, 0), Arg<Transform*>(args, 1), Arg<Transform*>(args, 2),
                    Arg<Transform*>(args, 3), Arg<IKController*>(args, 4), Arg<bool>(args, 5), Arg<float>(args, 6),
                    Arg<float>(args, 7), Arg<float>(args, 8), Arg<float>(args, 9), Arg<float>(args, 10),
                    Arg<float>(args, 11));
        } else if (args.size() == 3) {
            t->Init(Arg<Transform*>(args, 0), Arg<float>(args, 1), Arg<float>(args, 2));
        } else {
            // Any other count, nine included, raises a script error that names the count received,
            // so no bone is bound from a partial list.
            throw ScriptError("FaceTrackerController.Init takes 12 or 3 arguments, got " +
                              std::to_string(args.size()));
        }
        return std::monostate{};
    };
    tracker.methods["UpdateSkin"] = [](engine::Object* self, std::span<const ScriptValue> args) -> ScriptValue {
        static_cast<FaceTrackerController*>(self)->UpdateSkin(CameraArg(args, 0),
                                                              Arg<engine::SkinnedMeshRenderer*>(args, 1));
        return std::monostate{};
    };
    tracker.methods["UpdateSpineFace"] = [](engine::Object* self, std::span<const ScriptValue> args) -> ScriptValue {
        static_cast<FaceTrackerController*>(self)->UpdateSpineFace(CameraArg(args, 0));
        return std::monostate{};
    };
    // Lets a script see when the model copy and the initialisation attempt are over; frame calls
    // before that have no effect.
    B::Property<FaceTrackerController>(tracker, "inited", [](FaceTrackerController* t) { return t->inited; }, nullptr);

    auto& manager = B::StaticClass("ZKFaceManager");
    B::Function(manager, "CaptureExpression", [](std::string id, bool isAniOn, std::string methodName) {
        ZKFaceManager::CaptureExpression(id, isAniOn, methodName);
    });
    // `skins[id]` of the register, read by id: the head renderer or nil.
    B::Function(manager, "skins", [](std::string id) { return ZKFaceManager::SkinOf(id); });
    // Of the three static values bound here, this is the one scripts may write; roleID and started
    // are given no setter.
    B::StaticProperty(manager, "aniOn", [] { return ZKFaceManager::aniOn; }, [](bool on) { ZKFaceManager::aniOn = on; });
    B::StaticProperty(manager, "roleID", [] { return ZKFaceManager::roleID; }, nullptr);
    B::StaticProperty(manager, "started", [] { return ZKFaceManager::started; }, nullptr);
}

}  // namespace animation
