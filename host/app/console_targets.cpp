/*
 * Fills the table of callables behind TestInterface::targets(), so that console actions end in the
 * stage's own operations. Many slots fetch the dispatcher's services when called, take one
 * function out and run it if it is set. Others go straight to a manager, or to a component looked
 * up on a role or scene object. A service slot without a bound function does nothing, or gives
 * false where it has a result.
 */
#include "host/app/console_targets.h"

#include "animation/create_face_animation_tool.h"
#include "animation/mobile_zk.h"
#include "animation/zk_ator_manager.h"
#include "animation/zk_face_manager.h"
#include "avatar/makeup/makeup_component.h"
#include "avatar/makeup_api/makeup_api.h"
#include "avatar/registry/role_manager.h"
#include "avatar/sculpt/mesh_control.h"
#include "avatar/roles2d/spine_managers.h"
#include "bridge/dispatcher/native_dispatcher.h"
#include "devtools/console/test_interface.h"
#include "engine/anim/animator.h"
#include "engine/core/debug.h"
#include "engine/core/game_object.h"
#include "stage/camera/camera_manager.h"
#include "stage/scenes/scenes_manager.h"

namespace stage {

namespace {

// The face keyframe recorder and the face manager's capture.
void BindFaceRecorderTargets(ConsoleTargets& t) {
    using animation::CreateFaceAnimationTool;
    // The recorder and capture slots call static functions directly, so they work whether or not
    // the dispatcher's services are bound.
    t.StartRecordAnim = [](const std::string& id, const std::string& name, const std::string& key) {
        CreateFaceAnimationTool::StartRecordAnim(id, name, key);
    };
    t.StopRecordAnim = [](const std::string& key) { CreateFaceAnimationTool::StopRecordAnim(key); };
    t.PlayFaceAnim = [](const std::string& id, const std::string& anim, const std::string& key) {
        CreateFaceAnimationTool::PlayFaceAnim(id, anim, key);
    };
    t.CaptureExpression = [](const std::string& id, bool on, const std::string& key) {
        animation::ZKFaceManager::CaptureExpression(id, on, key);
    };
}

}  // namespace

// Calling this again assigns the same slots anew; no lambda here carries state over from an
// earlier call.
void BindConsoleTargets() {
    // The consoles reach the same operations the host commands reach; the
    // slots read the dispatcher's services when called, so a later rebind
    // of those services is seen.
    auto& t = TestInterface::targets();
    // The return type is deduced without a reference, so each S() yields a temporary copy of the
    // services, and nothing may keep a pointer into it. The slots therefore copy the function into
    // f, then test and call that same copy. S captures nothing, so slots can hold it by value
    // after this function returns.
    auto S = [] { return NativeDispatcher::services(); };
    // The general way in, by method name and parameter text. The typed slots below bypass
    // CallUnity and pass their arguments straight to the operation.
    t.dispatch = [](const std::string& m, const std::string& p) { NativeDispatcher::CallUnity(m, p); };
    // Gives back the service's own result. False also stands for an unbound service, so the caller
    // cannot tell the two cases apart.
    t.CreateRole = [S](auto& id, auto& file, auto& ab, auto& data, auto& key) {
        auto f = S().roles.CreateRole;
        return f ? f(id, file, ab, data, key) : false;
    };
    t.DeleteRole = [S](auto& id, auto& key) { if (auto f = S().roles.DeleteRole) f(id, key); };
    t.ResetRole = [S](auto& id, auto& bones, auto& data, auto& key) { if (auto f = S().roles.ResetRole) f(id, bones, data, key); };
    // Looks the role up in the registry at each call. The result can be null, which the slots
    // below that use the same lookup test before going on.
    t.FindRole = [](const std::string& id) { return avatar::RoleManager::FindRole(id); };
    t.ChangeCloth = [S](auto& id, auto type, auto& name, auto& anim, auto& key) {
        if (auto f = S().clothes.ChangeCloth) f(id, type, name, anim, key);
    };
    t.DestroyClothByType = [S](auto& id, auto type, auto& key) {
        if (auto f = S().clothes.DestroyClothByType) f(id, type, key);
    };
    t.SetMakeupFloat = [S](auto& op, auto& id, float v, auto& key) { if (auto f = S().makeup.SetFloat) f(op, id, v, key); };
    // Colours have two slots because the services take them in two forms, a colour record here and
    // text in the next slot. Each tests its own function, so one can be bound without the other.
    t.SetMakeupColour = [S](auto& op, auto& id, auto& c, auto& key) {
        if (auto f = S().makeup.SetColorRecord) f(op, id, c, key);
    };
    t.SetMakeupColourText = [S](auto& op, auto& id, auto& c, auto& key) {
        if (auto f = S().makeup.SetColorText) f(op, id, c, key);
    };
    t.SetMakeupTexture = [S](auto& op, auto& id, auto& ab, auto& key) {
        if (auto f = S().makeup.SetTexture) f(op, id, ab, key);
    };
    t.SetMakeupFlag = [S](auto& op, auto& id, bool v, auto& key) { if (auto f = S().makeup.SetFlag) f(op, id, v, key); };
    t.SetPupilInfoTexture = [S](auto& id, auto& diff, auto& mask, auto& key) {
        if (auto f = S().makeup.SetPupilInfoTexture) f(id, diff, mask, key);
    };
    t.SetDyeColorValue = [](const std::string& id, engine::Color c, const std::string& key) {
        avatar::MakeUpManager::SetDyeColor(id, c, key);
    };
    // Writes the field on the table's entry directly, with no service and no key. Using find
    // rather than operator[] keeps an unknown id from adding an empty entry. An unknown id and a
    // null entry both give false and change nothing.
    t.SetEyeMakeupeColor = [](const std::string& id, engine::Color c) {
        auto& table = avatar::MakeUpManager::makeups();
        auto it = table.find(id);
        if (it == table.end() || !it->second) return false;
        it->second->EyeMakeupeColor = c;
        return true;
    };
    // Reads the colour from one of two places: the manager's table, or the makeup component on the
    // registered role. There is no fallback between them, so an id missing from the table gives
    // nullopt even if its role has the component. The return type is spelled out because the
    // nullopt and colour returns would not deduce to one type.
    t.EyeMakeupeColor = [](const std::string& id, bool fromTable) -> std::optional<engine::Color> {
        avatar::makeup* m = nullptr;
        if (fromTable) {
            auto& table = avatar::MakeUpManager::makeups();
            if (auto it = table.find(id); it != table.end()) m = it->second.get();
        } else if (auto* role = avatar::RoleManager::FindRole(id)) {
            m = role->GetComponent<avatar::makeup>();
        }
        if (!m) return std::nullopt;
        return m->EyeMakeupeColor;
    };

    // Needs both a registered role and a MeshControl on it. True means that UpdateBones was
    // called, not that it knew the part. The console gives no key here, so an empty one is passed.
    t.UpdateBones = [](const std::string& id, const std::string& part, float value) {
        auto* role = avatar::RoleManager::FindRole(id);
        auto* control = role ? role->GetComponent<avatar::MeshControl>() : nullptr;
        if (!control) return false;
        control->UpdateBones(part, value, "");
        return true;
    };
    t.SaveBonesDataToJson = [S](auto& id, auto& path, auto& key) {
        if (auto f = S().sculpt.SaveBonesDataToJson) f(id, path, key);
    };
    t.LoadBonseDataFromJson = [S](auto& id, auto& path, auto& key) {
        if (auto f = S().sculpt.LoadBonseDataFromJson) f(id, path, key);
    };
    t.FaceBonesToSlider = [S](auto& id, auto& path, auto& key) {
        if (auto f = S().sculpt.FaceBonesToSlider) f(id, path, key);
    };

    // The pointer is borrowed from the smart pointer in the table, so the caller must not delete
    // it or count on it after the entry is gone. An unknown id gives null and adds no entry.
    t.FindAnimator = [](const std::string& id) -> engine::Animator* {
        auto& animators = animation::ZKAtorManager::UnityAnimators;
        auto it = animators.find(id);
        return it == animators.end() ? nullptr : it->second.get();
    };
    BindFaceRecorderTargets(t);
    // Acts on the ScenesManager of the object passed in and reports whether there was one. The
    // ToggleAni slot further down takes no object and goes through the scene service instead,
    // without a result.
    t.SceneToggleAni = [](engine::GameObject* host, bool on, bool neck, const std::string& id, const std::string& key) {
        auto* scenes = host ? host->GetComponent<ScenesManager>() : nullptr;
        if (!scenes) return false;
        scenes->ToggleAni(on, neck, id, key);
        return true;
    };
    // A null view and a view without the component are treated alike: false, with no call made.
    t.OnButtonEnvent = [](engine::GameObject* view, const std::string& id, bool isFont) {
        auto* capture = view ? view->GetComponent<animation::Mobile_ZK>() : nullptr;
        if (!capture) return false;
        capture->OnButtonEnvent(id, isFont);
        return true;
    };
    // Each animation slot checks only its own service, so adding can be bound while playing is
    // not, and the other way round.
    t.AddBodyAnimation = [S](auto& id, auto& p, auto& prev, auto& key) {
        if (auto f = S().animation.AddBodyAnimation) f(id, p, prev, key);
    };
    t.OnPlayZKBodyAnimation = [S](auto& id, auto& c, auto& key) {
        if (auto f = S().animation.OnPlayZKBodyAnimation) f(id, c, key);
    };
    t.OnPlayUnityAni = [S](auto& id, auto& key) { if (auto f = S().animation.OnPlayUnityAni) f(id, key); };
    t.AddUnityAnimation = [S](auto& id, auto& p, auto& prev, auto& key) {
        if (auto f = S().animation.AddUnityAnimation) f(id, p, prev, key);
    };
    t.OnPlayUnityAnimation = [S](auto& id, auto& c, auto& key) {
        if (auto f = S().animation.OnPlayUnityAnimation) f(id, c, key);
    };
    t.AddUnityHandAnimation = [S](auto& id, auto& p, auto& prev, auto& key) {
        if (auto f = S().animation.AddUnityHandAnimation) f(id, p, prev, key);
    };
    t.OnPlayUnityHandAnimation = [S](auto& id, auto& c, auto& key) {
        if (auto f = S().animation.OnPlayUnityHandAnimation) f(id, c, key);
    };
    t.SwitchScene2D = [S](auto& id, auto& folder, auto& name, auto& key) {
        if (auto f = S().scenes.SwitchScene2D) f(id, folder, name, key);
    };
    t.SwitchScene3D = [S](auto& id, auto& folder, auto& name, auto& key) {
        if (auto f = S().scenes.SwitchScene3D) f(id, folder, name, key);
    };
    t.ToggleAni = [S](bool on, bool neck, auto& id, auto& key) { if (auto f = S().scenes.ToggleAni) f(on, neck, id, key); };
    t.SetCameraAni = [S](auto& a, auto& key) { if (auto f = S().camera.SetCameraAni) f(a, key); };
    t.OnPlayAni = [S](auto& a, float l, auto& key) { if (auto f = S().camera.OnPlayAni) f(a, l, key); };
    t.DeleteCamAni = [S](auto& a, auto& key) { if (auto f = S().camera.DeleteCamAni) f(a, key); };
    t.PlayPosCamersAnim = [S](auto& id, int p, auto& flag, auto& key) {
        if (auto f = S().camera.PlayPosCamersAnim) f(id, p, flag, key);
    };
    t.SetRotateType = [S](auto& id, auto& flag, auto& key) { if (auto f = S().camera.SetRotateType) f(id, flag, key); };
    t.SetCameralDis = [S](auto& id, bool on, auto& key) { if (auto f = S().camera.SetCameralDis) f(id, on, key); };
    // Reads the static flag at each call, so the console sees its current value and not the one at
    // binding time.
    t.IsFollow = [] { return CameraManager::isFollow; };
    // JPG recording calls CameraManager directly, with the rectangle unpacked into x, y, width and
    // height in that order. GIF recording below goes through the camera service and so depends on
    // it being bound.
    t.StartRecordJPG = [](int w, int h, engine::Rect r, int skip, const std::string& key) {
        CameraManager::StartRecordJPG(w, h, r.x, r.y, r.width, r.height, skip, key);
    };
    t.StopRecordJPG = [](const std::string& key) { CameraManager::StopRecordJPG(key); };
    t.StartRecordGIF = [S](int w, int h, float d, int skip, auto& key) {
        if (auto f = S().camera.StartRecordGIF) f(w, h, d, skip, key);
    };
    t.StopRecordGIF = [S](auto& key) { if (auto f = S().camera.StopRecordGIF) f(key); };
    // The spine slots ask for the manager instance inside the call, so binding them does not touch
    // it. Unlike CreateRole above, this one has no service to test and returns the manager's
    // result as it is.
    t.CreateSpineRole = [](auto& id, auto& file, auto& ab, auto& data, auto& key) {
        return avatar::SpineRoleManager::Instance()->CreateRole(id, file, ab, data, key);
    };
    t.PlaySpineAnim = [](auto& id, auto& anim, bool loop, auto& key) {
        avatar::SpineAnimationManager::Instance()->PlayAnimFunc(id, anim, loop, key);
    };
    t.LoadSpineAnimArray = [](auto& id, auto& list, auto& key) {
        avatar::SpineAnimationManager::Instance()->OnLoadSpineAnimArrayFunc(id, list, key);
    };
    // The emoji and subtitle slots take no key from the console, so the service's last argument is
    // filled with an empty string.
    t.EmojiCreate = [S](auto& id, auto& path, auto& name, auto& bytes) {
        if (auto f = S().emoji.EmojiCreate) f(id, path, name, bytes, "");
    };
    t.ChangeSubtitle = [S](auto& text) { if (auto f = S().emoji.ChangeSubtitle) f(text, ""); };
    t.EmojiPlay = [S] { if (auto f = S().emoji.EmojiPlay) f(""); };
}

}  // namespace stage
