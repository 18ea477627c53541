/*
 * Fills the command table's operation slots, so that a parsed host command reaches the code that
 * carries it out, and joins the role registry to makeup and sculpting. Where a target's parameters
 * already match a slot, its address is stored directly; elsewhere a small lambda converts
 * arguments, fixes extra ones or finds the object to call. Managers and sculpt controllers are
 * looked up when a command runs, not while binding. The callback key travels as the last argument
 * to the operation, which answers through it. The registry hooks are set first and the command
 * queue is connected last, so no queued command can meet a half-filled table.
 */
#include "bridge/dispatcher/stage_services.h"

#include "animation/create_face_animation_tool.h"
#include "animation/unity_ator_manager.h"
#include "animation/zk_ator_manager.h"
#include "avatar/makeup/makeup_component.h"
#include "avatar/makeup_api/makeup_api.h"
#include "avatar/makeup_api/makeup_commands.h"
#include "avatar/sculpt/mesh_control.h"
#include "avatar/dressing/clothes_manager.h"
#include "avatar/registry/role_manager.h"
#include "avatar/registry/role_seams.h"
#include "avatar/sculpt_files/make_face.h"
#include "bridge/dispatcher/native_dispatcher.h"
#include "engine/core/debug.h"
#include "engine/core/game_object.h"
#include "stage/camera/camera_manager.h"
#include "stage/emoji/emoji_manager.h"
#include "stage/recording/screenshot_manager.h"
#include "stage/scenes/scenes_manager.h"
#include "stage/effects/game_effect_manager.h"

namespace stage {

namespace {

// The role's sculpt controller; an unknown role ends the command.
avatar::MeshControl* SculptController(const std::string& roleId, const char* command) {
    // The hook is tested before the call, so an unset lookup and an unknown role both give null
    // and share the error below.
    avatar::MeshControl* control = avatar::MakeFace::findMeshControl ? avatar::MakeFace::findMeshControl(roleId) : nullptr;
    if (!control) engine::Debug::LogError(std::string(command) + ": role " + roleId + " has no sculpt controller");
    // Null is a normal result here: callers must test it, and on null they skip the operation, so
    // the key is not used.
    return control;
}

// The registry's tables feed the makeup API's and the sculpt files' lookups,
// and the registry's hooks reach both modules.
void BindRoleRegistry() {
    // Uses find instead of indexing, so asking about an unknown role answers nullopt and adds no
    // entry to the registry's table.
    avatar::MakeUpManager::roleModelType = [](const std::string& roleId) -> std::optional<avatar::ModelType> {
        const auto& kinds = avatar::RoleManager::role_ModelTypes;
        auto it = kinds.find(roleId);
        if (it == kinds.end()) return std::nullopt;
        return it->second;
    };
    avatar::MakeFace::findRole = &avatar::RoleManager::FindRole;
    // The pointer is borrowed: the registry's table keeps ownership, so look it up again for each
    // command instead of storing it. A missing role gives null, which SculptController turns into
    // a logged error.
    avatar::MakeFace::findMeshControl = [](const std::string& roleId) -> avatar::MeshControl* {
        const auto& controls = avatar::RoleManager::Role_MeshControls();
        auto it = controls.find(roleId);
        return it == controls.end() ? nullptr : it->second.get();
    };
    avatar::RoleSeams::addMakeup = [](const std::string& roleId, engine::GameObject* role) {
        // Indexing inserts or overwrites, so adding the same role id again replaces its makeup
        // pointer. A null role still leaves an entry for the id, holding null.
        avatar::MakeUpManager::makeups()[roleId] = role ? role->GetComponent<avatar::makeup>() : nullptr;
    };
    // Drops only the table entry for the id; erasing an id that has no entry does nothing.
    avatar::RoleSeams::removeMakeup = [](const std::string& roleId) { avatar::MakeUpManager::makeups().erase(roleId); };
    avatar::RoleSeams::initMakeup = &avatar::MakeUpManager::InitMakeup;
    avatar::RoleSeams::initMakeupInfo = &avatar::MakeUpManager::InitMakeupInfo;
    // The same function also serves the sculpt row LoadBonseDataFromJson, so a change to it
    // affects both role creation or reset and the host command.
    avatar::RoleSeams::loadBonesDataFromJson = &avatar::MakeFace::LoadBonseDataFromJson;
}

// The record bytes of a byte-form command as the registry takes them.
avatar::RecordBytes Record(const CommandBytes& data) { return std::span<const std::uint8_t>(data); }

// Role operations that take record bytes go through lambdas because the registry expects its own
// view type; the others with matching parameters are bound by address.
void BindRolesAndClothes(DispatcherServices& s) {
    using avatar::ClothesManager;
    using avatar::RoleManager;
    s.roles.DeleteRole = &RoleManager::DeleteRole;
    s.roles.ResetRoleRotation = &RoleManager::ResetRoleRotation;
    s.roles.SetUserName = &avatar::UserData::SetUserName;
    // Record makes a view over the command's bytes and copies nothing, so the view must not be
    // used after those bytes are gone. The same holds for CreateRole and SetInitClothOfRole.
    s.roles.ResetRole = [](const Text& id, const std::optional<Text>& bones, const CommandBytes& data, const Key& key) {
        RoleManager::ResetRole(id, bones, Record(data), key);
    };
    // The id, file and ab arguments share one type, so swapping two of them still compiles; keep
    // the order equal to the slot's. The result is passed back to the caller.
    s.roles.CreateRole = [](const Text& id, const Text& file, const Text& ab, const CommandBytes& data, const Key& key) {
        return RoleManager::CreateRole(id, file, ab, Record(data), key);
    };
    s.roles.SetInitClothOfRole = [](const Text& id, const CommandBytes& data, const Key& key) {
        RoleManager::SetInitClothOfRole(id, Record(data), key);
    };
    // Takes no key and answers directly. Only the presence of the id in the table counts, not what
    // is stored under it.
    s.roles.HasRole = [](const Text& id) { return RoleManager::Roles().count(id) > 0; };

    // The last two arguments are fixed at false and nullptr, so a host command cannot choose them.
    s.clothes.ChangeCloth = [](const Text& id, avatar::ClothType type, const Text& name, const Text& anim,
                               const Key& key) { ClothesManager::ChangeCloth(id, type, name, anim, key, false, nullptr); };
    s.clothes.DestroyClothByType = &ClothesManager::DestroyClothByType;
    s.clothes.SetClothDynamicBone = &ClothesManager::SetClothDynamicBone;
    // The record arrives by reference and is handed on by address, so the pointer is never null
    // here but is only good while the caller's record lives.
    s.clothes.ChangeCloth_hand = [](const Text& id, avatar::ClothType type, const Text& name,
                                    const Tutorial::RoleInfoPB& record, const Text& anim, const Key& key) {
        ClothesManager::ChangeCloth_hand(id, type, name, &record, anim, key);
    };
}

// The dispatcher's animation rows and the face keyframe recorder's two.
void BindAnimation(DispatcherServices& s) {
    using animation::UnityAtorManager;
    using animation::ZKAtorManager;
    s.animation.AddBodyAnimation = &ZKAtorManager::AddBodyAnimation;
    s.animation.OnPlayZKBodyAnimation = &ZKAtorManager::OnPlayZKBodyAnimation;
    s.animation.OnPlayUnityAni = &ZKAtorManager::OnPlayUnityAni;
    s.animation.AddUnityAnimation = &UnityAtorManager::AddUnityAnimation;
    s.animation.OnPlayUnityAnimation = &UnityAtorManager::OnPlayUnityAnimation;
    s.animation.AddUnityHandAnimation = &UnityAtorManager::AddUnityHandAnimation;
    s.animation.OnPlayUnityHandAnimation = &UnityAtorManager::OnPlayUnityHandAnimation;
    s.animation.OnLoadAnimationArray = &UnityAtorManager::OnLoadAnimationArray;
    s.animation.OnPlayAnimationArray = &UnityAtorManager::OnPlayAnimationArray;
    s.animation.OnStopAnimationArray = &UnityAtorManager::OnStopAnimationArray;
    using animation::CreateFaceAnimationTool;
    s.animation.AddClip = [](const CommandBytes& keyFrames, const Key& key) {
        CreateFaceAnimationTool::AddClip(keyFrames, key);
    };
    // Returns its result directly, without a key. The third argument is fixed here and cannot be
    // set by the command.
    s.animation.GetAnimationClipData = [](const Text& roleId, const Text& anim) {
        return CreateFaceAnimationTool::GetAnimationClipData(roleId, anim, "");
    };
}

// The backdrop and face-capture rows; without a ScenesManager in the scene
// the command ends with an error. The backdrops switch the rig's sky.
void BindScenes(DispatcherServices& s) {
    // Stored as a function, so the sky is read at the moment of a backdrop switch and a later
    // change of the rig's skybox is seen. The pointer is borrowed from the rig.
    ScenesManager::cameraSky = [] { return CameraManager::skybox.get(); };
    // Captures nothing, so the rows can keep copies of it after this function returns. It asks for
    // the instance on every command, so a manager that appears after binding is still found.
    auto manager = [](const char* command) {
        ScenesManager* m = ScenesManager::Instance();
        if (!m) engine::Debug::LogError(std::string(command) + ": no ScenesManager in the scene");
        return m;
    };
    // With no manager the row answers false and the key goes no further, so no report is sent from
    // here.
    s.scenes.SwitchScene2D = [manager](const Text& roleId, const Text& fileName, const Text& abName, const Key& key) {
        auto* m = manager("SwitchScene2D");
        return m ? m->SwitchScene2D(roleId, fileName, abName, key) : false;
    };
    s.scenes.SwitchScene3D = [manager](const Text& roleId, const Text& fileName, const Text& abName, const Key& key) {
        auto* m = manager("SwitchScene3D");
        return m ? m->SwitchScene3D(roleId, fileName, abName, key) : false;
    };
    s.scenes.SetRolePos = [manager](const Text& id, const Text& scene, const Text& pos, const Key& key) {
        if (auto* m = manager("SetRolePos")) m->SetRolePos(id, scene, pos, key);
    };
    // The error text names CaptureExpression, not ToggleAni, so search the log for that name.
    s.scenes.ToggleAni = [manager](bool toggle, bool toggleNeckRoll, const Text& id, const Key& key) {
        if (auto* m = manager("CaptureExpression")) m->ToggleAni(toggle, toggleNeckRoll, id, key);
    };
    s.scenes.SwitchCamera = [manager](const Text& id, bool isFont, const Key& key) {
        if (auto* m = manager("SwitchCamera")) m->SwitchCamera(id, isFont, key);
    };
}

// The camera rig's rows: modes, clips, follow, close-ups, the colour
// filter, the camera line, the recording forwards and the PNG screenshot.
void BindCamera(DispatcherServices& s) {
    s.camera.SetCameraMode = &CameraManager::SetCameraMode;
    s.camera.SetCameraAni = &CameraManager::SetCameraAni;
    s.camera.OnPlayAni = &CameraManager::OnPlayAni;
    s.camera.DeleteCamAni = &CameraManager::DeleteCamAni;
    s.camera.SetCameralDis = &CameraManager::SetCameralDis;
    s.camera.SetFollowPoint = &CameraManager::SetFollowPoint;
    s.camera.SetRotateType = &CameraManager::SetRotateType;
    s.camera.PlayPosCamersAnim = &CameraManager::PlayPosCamersAnim;
    s.camera.ActiveHightLight = [](const Text& id, const Text& isOn, const Key& key) {
        CameraManager::ActiveHightLight(id, isOn, key);
    };
    s.camera.StartRecordGIF = &CameraManager::StartRecordGIF;
    s.camera.StopRecordGIF = &CameraManager::StopRecordGIF;
    s.camera.StartRecordVideo = &CameraManager::StartRecordVideo;
    s.camera.StopRecordVideo = &CameraManager::StopRecordVideo;
    s.camera.PlayCameraLine = &CameraManager::PlayCameraLine;
    s.camera.StopCameraLine = &CameraManager::StopCameraLine;
    s.camera.LoadCameraLine = &CameraManager::LoadCameraLine;
    s.camera.LutFunctionLookup = &CameraManager::LutFunctionLookup;
    s.camera.LutFunctionBlend = &CameraManager::LutFunctionBlend;
    s.camera.LutFunctionNone = &CameraManager::LutFunctionNone;
    // Goes to the screenshot manager, not the rig; the sticker player's screenshot seam below is
    // bound to the same function.
    s.camera.ScreenShotPNG = &ScreenShotManager::ScreenShotPNG;
}

// The sticker rows: each calls the scene's sticker player.
void BindEmoji(DispatcherServices& s) {
    // Run inside each row, so the sticker player is looked up per command and binding itself does
    // not touch it.
    constexpr auto emoji = [] { return EmojiManager::Instance(); };
    s.emoji.EmojiCreate = [emoji](const Text& roleId, const Text& path, const Text& name, const CommandBytes& data,
                                  const Key& key) { return emoji()->EmojiCreate(roleId, path, name, data, key); };
    s.emoji.EmojiPlay = [emoji](const Key& key) { emoji()->EmojiPlay(key); };
    s.emoji.EmojiClose = [emoji](const Key& key) { emoji()->EmojiClose(key); };
    s.emoji.SetEmojiLoop = [emoji](const Text& loop, const Key& key) { emoji()->SetEmojiLoop(loop, key); };
    s.emoji.ChangeSubtitle = [emoji](const Text& text, const Key& key) { emoji()->ChangeSubtitle(text, key); };
    s.emoji.ReadyEmojiMp4Video = [emoji](const Text& micMute, std::int32_t w, std::int32_t h, engine::Rect rect,
                                         const Key& key) { emoji()->ReadyEmojiMp4Video(micMute, w, h, rect, key); };
    s.emoji.ReadyEmojiRecordGif = [emoji](std::int32_t w, std::int32_t h, engine::Rect rect, const Key& key) {
        emoji()->ReadyEmojiRecordGif(w, h, rect, key);
    };
    // Two integers come first, then three floats. Numbers convert silently between the two types,
    // so a swapped pair would compile and pass wrong sizes.
    s.emoji.ReadyEmojiScreenShot = [emoji](std::int32_t sw, std::int32_t sh, float w, float h, float scale,
                                           const Key& key) { emoji()->ReadyEmojiScreenShot(sw, sh, w, h, scale, key); };
    // The sticker player's camera and recording calls go to the rig, its
    // screenshot to the watermarked PNG.
    EmojiSeams::AddEmojiCameraAni = &CameraManager::AddEmojiCameraAni;
    EmojiSeams::OnPlayEmojiAni = &CameraManager::OnPlayEmojiAni;
    // This and OnPlayAni are the same functions as the camera rows use, so sticker playback and
    // direct camera commands drive the same code.
    EmojiSeams::SetCameraAni = &CameraManager::SetCameraAni;
    EmojiSeams::OnPlayAni = &CameraManager::OnPlayAni;
    // The rig takes the rectangle as four separate numbers. For example, w 640, h 480 and a
    // rectangle at 10, 20 sized 300 by 400 arrive as 640, 480, 10, 20, 300, 400.
    EmojiSeams::StartEmojiMp4Video = [](const Text& micMute, std::int32_t w, std::int32_t h, engine::Rect r,
                                        const Key& key) {
        CameraManager::StartEmojiMp4Video(micMute, w, h, r.x, r.y, r.width, r.height, key);
    };
    EmojiSeams::StopEmojiMp4Video = &CameraManager::StopEmojiMp4Video;
    EmojiSeams::StartEmojiRecordGif = [](std::int32_t w, std::int32_t h, engine::Rect r, const Key& key) {
        CameraManager::StartEmojiRecordGif(w, h, r.x, r.y, r.width, r.height, key);
    };
    EmojiSeams::StopEmojiRecordGif = &CameraManager::StopEmojiRecordGif;
    EmojiSeams::ScreenShotPNG = &ScreenShotManager::ScreenShotPNG;
}

// The effect rows reach the scene's effect manager (made on first use).
void BindEffects(DispatcherServices& s) {
    // Instance is called inside the row, so binding does not create the effect manager; the first
    // effect command can.
    s.effects.GenerateEffectFunc = [](const Text& name, const Key& key) {
        GameEffectManager::Instance()->GenerateEffectFunc(name, key);
    };
    s.effects.CloseEffectFunc = [](const Text& name, const Key& key) {
        GameEffectManager::Instance()->CloseEffectFunc(name, key);
    };
}

}  // namespace

void BindDispatcherServices() {
    BindRoleRegistry();

    // A reference to the dispatcher's own table, so every group below fills it in place; a copy
    // would leave the commands unbound.
    DispatcherServices& s = NativeDispatcher::services();
    BindRolesAndClothes(s);
    BindAnimation(s);
    BindCamera(s);
    BindEmoji(s);
    BindScenes(s);
    BindEffects(s);

    s.makeup.SetFloat = &avatar::MakeupCommands::SetFloat;
    s.makeup.SetColorText = &avatar::MakeupCommands::SetColorText;
    s.makeup.SetColorRecord = &avatar::MakeupCommands::SetColorRecord;
    s.makeup.SetTexture = &avatar::MakeupCommands::SetTexture;
    s.makeup.SetFlag = &avatar::MakeupCommands::SetFlag;
    s.makeup.SetPupilInfoTexture = [](const std::string& roleId, const std::string& diff, const std::string& mask,
                                      const std::string& key) {
        avatar::MakeUpManager::SetPupilInfoTexture(roleId, diff, mask, key);
    };

    // The role id only selects the controller; part, value and key go on to it. An unknown role is
    // logged and nothing is changed.
    s.sculpt.UpdateBones = [](const std::string& roleId, const std::string& part, float res, const std::string& key) {
        if (auto* control = SculptController(roleId, "UpdateBones")) control->UpdateBones(part, res, key);
    };
    // Here the role id is used twice: to find the controller and again as an argument to it.
    s.sculpt.FaceBonesToSlider = [](const std::string& roleId, const std::string& jsonPath, const std::string& key) {
        if (auto* control = SculptController(roleId, "FaceBoneToSlider")) control->FaceBonesToSlider(roleId, jsonPath, key);
    };
    s.sculpt.LoadBonseDataFromJson = &avatar::MakeFace::LoadBonseDataFromJson;
    s.sculpt.SaveBonesDataToJson = &avatar::MakeFace::SaveBonesDataToJson;
    s.sculpt.ScreenShot = &avatar::MakeFace::ScreenShot;

    // Must stay last: once connected, queued commands can reach the slots filled above.
    NativeDispatcher::ConnectToCommandQueue();
}

}  // namespace stage
