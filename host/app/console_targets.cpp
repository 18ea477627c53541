#include "host/app/console_targets.h"

#include "avatar/registry/role_manager.h"
#include "avatar/roles2d/spine_managers.h"
#include "bridge/dispatcher/native_dispatcher.h"
#include "devtools/console/test_interface.h"
#include "stage/camera/camera_manager.h"

namespace stage {

void BindConsoleTargets() {
    // The consoles reach the same operations the host commands reach; the
    // slots read the dispatcher's services when called, so a later rebind
    // of those services is seen.
    auto& t = TestInterface::targets();
    auto S = [] { return NativeDispatcher::services(); };
    t.dispatch = [](const std::string& m, const std::string& p) { NativeDispatcher::CallUnity(m, p); };
    t.CreateRole = [S](auto& id, auto& file, auto& ab, auto& data, auto& key) {
        auto f = S().roles.CreateRole;
        return f ? f(id, file, ab, data, key) : false;
    };
    t.DeleteRole = [S](auto& id, auto& key) { if (auto f = S().roles.DeleteRole) f(id, key); };
    t.ResetRole = [S](auto& id, auto& bones, auto& data, auto& key) { if (auto f = S().roles.ResetRole) f(id, bones, data, key); };
    t.FindRole = [](const std::string& id) -> engine::GameObject* {
        auto& roles = avatar::RoleManager::Roles();
        auto it = roles.find(id);
        return it == roles.end() ? nullptr : it->second.get();
    };
    t.ChangeCloth = [S](auto& id, auto type, auto& name, auto& anim, auto& key) {
        if (auto f = S().clothes.ChangeCloth) f(id, type, name, anim, key);
    };
    t.DestroyClothByType = [S](auto& id, auto type, auto& key) {
        if (auto f = S().clothes.DestroyClothByType) f(id, type, key);
    };
    t.SetMakeupFloat = [S](auto& op, auto& id, float v, auto& key) { if (auto f = S().makeup.SetFloat) f(op, id, v, key); };
    t.SetMakeupColour = [S](auto& op, auto& id, auto& c, auto& key) {
        if (auto f = S().makeup.SetColorRecord) f(op, id, c, key);
    };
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
    t.IsFollow = [] { return CameraManager::isFollow; };
    t.StartRecordJPG = [](int w, int h, engine::Rect r, int skip, const std::string& key) {
        CameraManager::StartRecordJPG(w, h, r.x, r.y, r.width, r.height, skip, key);
    };
    t.StopRecordJPG = [](const std::string& key) { CameraManager::StopRecordJPG(key); };
    t.StartRecordGIF = [S](int w, int h, float d, int skip, auto& key) {
        if (auto f = S().camera.StartRecordGIF) f(w, h, d, skip, key);
    };
    t.StopRecordGIF = [S](auto& key) { if (auto f = S().camera.StopRecordGIF) f(key); };
    t.CreateSpineRole = [](auto& id, auto& file, auto& ab, auto& data, auto& key) {
        return avatar::SpineRoleManager::Instance()->CreateRole(id, file, ab, data, key);
    };
    t.PlaySpineAnim = [](auto& id, auto& anim, bool loop, auto& key) {
        avatar::SpineAnimationManager::Instance()->PlayAnimFunc(id, anim, loop, key);
    };
    t.LoadSpineAnimArray = [](auto& id, auto& list, auto& key) {
        avatar::SpineAnimationManager::Instance()->OnLoadSpineAnimArrayFunc(id, list, key);
    };
    t.EmojiCreate = [S](auto& id, auto& path, auto& name, auto& bytes) {
        if (auto f = S().emoji.EmojiCreate) f(id, path, name, bytes, "");
    };
    t.ChangeSubtitle = [S](auto& text) { if (auto f = S().emoji.ChangeSubtitle) f(text, ""); };
    t.EmojiPlay = [S] { if (auto f = S().emoji.EmojiPlay) f(""); };
}

}  // namespace stage
