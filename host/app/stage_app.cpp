#include "host/app/stage_app.h"
#include "stage/effects/music_manager.h"
#include "stage/emoji/emoji_manager.h"
#include "stage/emoji_counter/emoji_counter.h"
#include "stage/script/stage_script_bindings.h"

#include "host/app/console_targets.h"
#include "devtools/scenes/development_scenes.h"

#include "animation/script_bindings.h"
#include "animation/sdk/zk_animator_controller.h"
#include "avatar/legacy/character_editor.h"
#include "avatar/registry/role_template_components.h"
#include "bridge/android_manager.h"
#include "bridge/dispatcher/stage_services.h"
#include "content/bundle_manager.h"
#include "content/cache/offline_data.h"
#include "content/package/main_scene_objects.h"
#include "content/package/yoo_asset_manager.h"
#include "content/content_settings.h"
#include "content/content_startup.h"
#include "content/init_native_interaction.h"
#include "content/cache/asset_bundle_manager.h"
#include "content/cache/object_manager.h"
#include "content/cache/resource_manager.h"
#include "content/launch/game_launch.h"
#include "content/launch/launcher_seams.h"
#include "content/package/hot_update_manager.h"
#include "content/script_host/script_host_bindings.h"
#include "content/legacy/load_mgr_driver.h"
#include "core/app_const.h"
#include "core/bootstrap.h"
#include "core/hotfix_helper.h"
#include "core/main_scene.h"
#include "core/ui/ui_seams.h"
#include "core/ui/ui_widgets.h"
#include "avatar/registry/role_manager.h"
#include "avatar/registry/role_script_bindings.h"
#include "engine/skeleton2d/skeleton_format.h"
#include "engine/core/scene.h"
#include "core/message_manager.h"
#include "engine/anim/animation_assets.h"
#include "engine/audio/audio_assets.h"
#include "engine/audio/audio_clip.h"
#include "engine/audio/audio_mixer.h"
#include "engine/audio/audio_source.h"
#include "engine/core/debug.h"
#include "engine/core/game_object.h"
#include "engine/core/player.h"
#include "engine/gfx/gfx_assets.h"
#include "engine/gfx/graphics.h"
#include "engine/gfx/gui_renderer.h"
#include "engine/gfx/texture.h"
#include "engine/gui/gui.h"
#include "engine/gfx/camera.h"
#include "engine/particles/particle_assets.h"
#include "engine/gfx/material.h"
#include "engine/gfx/shader.h"
#include "engine/ui/graphic.h"
#include "engine/ui/ui_assets.h"
#include "animation/face_scene_objects.h"
#include "animation/mobile_zk.h"
#include "host/app/stage_scene.h"
#include "engine/core/layer_mask.h"
#include "engine/core/application.h"
#include "engine/io/player_prefs.h"
#include "records/role_setting.h"
#include "stage/effects/screen_effects.h"
#include "stage/camera/camera_rig.h"
#include "stage/emoji/emoji_script_bindings.h"
#include "stage/camera/touch_control.h"
#include "stage/recording/watermark_scene.h"

namespace stage {

namespace {

// A root object of the main scene carrying one component.
template <class T>
void AddObjectWith(const char* name) {
    MainScene::Add(name, [name] { engine::GameObject::Create(name)->AddComponent<T>(); });
}

}  // namespace

void StartStage(const StageAppOptions& options) {
    // The loaders see the settings Config.xml put into AppConst.
    ContentSettings::bundleMode = [] { return AppConst::BundleMode; };
    ContentSettings::bundleOnline = [] { return AppConst::BundleOnline; };
    ContentSettings::isEditor = [] { return AppConst::IsEditor; };
    ContentSettings::bundleServerUrl = [] { return std::string(STAGE_BUNDLE_SERVER_URL); };
    InstallContentStartupSeams();
    // Clip, controller and avatar assets must be readable before any bundle opens.
    engine::RegisterAnimationAssetTypes();
    // Controller graphs and the templates' ZKAnimator and ZKAnimation fields.
    ZK::Animation::RegisterAnimationSdkTypes();
    engine::RegisterGraphicsAssetTypes();
    // 2D skeleton data, animation references and the templates' SkeletonComponent.
    engine::skeleton2d::SkeletonFormat::RegisterAssetTypes();
    engine::RegisterUIAssetTypes();
    RegisterUIWidgetComponents();
    UISeams::deleteRole = [](const std::string& roleID) { avatar::RoleManager::DeleteRole(roleID, ""); };
    UISeams::forgetRoleModelType = [](const std::string& roleID) { avatar::RoleManager::role_ModelTypes.erase(roleID); };
    // The UI manager's windows: module classes from the interpreter, templates
    // from the resource package, closing through the object cache; the
    // window helpers' sprites from the resource cache.
    InstallModuleWindowSeams();
    UISeams::loadWindowTemplate = [](const std::string& location) {
        return YooAssetManager::Instance().LoadResouceSync<engine::GameObject>(location);
    };
    UISeams::releaseObject = [](engine::GameObject* obj, int maxCacheCount, bool destoryCache, bool recycleParent) {
        ObjectManager::Instance().ReleaseObject(obj, maxCacheCount, destoryCache, recycleParent);
    };
    UISeams::isObjectManagerCreat = [](const engine::GameObject* obj) {
        return ObjectManager::Instance().IsObjectManagerCreat(obj);
    };
    UISeams::loadSprite = [](const std::string& path) -> engine::Object* {
        return ResourceManager::Instance().LoadResource<engine::Sprite>(path);
    };
    UISeams::loadSpriteAsync = [](const std::string& path, int priority, std::function<void(engine::Object*)> done) {
        ResourceManager::Instance().AsyncLoadResource(
            path,
            [done = std::move(done)](const std::string&, engine::Object* obj, const std::any&, const std::any&,
                                     const std::any&) { done(obj); },
            static_cast<LoadResPriority>(priority), true);
    };
    engine::AudioClip::RegisterAssetType();
    // Sticker and effect templates carry audio sources and particle systems;
    // before the offline-data types, which add a particle reader only when
    // none exists.
    engine::RegisterAudioTemplateFields();
    engine::RegisterParticleTemplateFields();
    avatar::RegisterRoleTemplateComponents();
    // The face-capture view's template carries its capture component.
    animation::Mobile_ZK::RegisterSerialization();
    avatar::RegisterLegacyEditorComponents();
    stage::RegisterScreenEffectComponents();
    // The stored preferences (the gesture hint's "UIKey") live in persistent storage.
    engine::PlayerPrefs::Configure(engine::Application::persistentDataPath());
    engine::LayerMask::SetLayerName(avatar::RoleSetting::ClickRoleLayer, avatar::RoleSetting::ClickRoleLayerName);
    // Templates record their offline data when they load.
    RegisterOfflineDataTypes();
    InstallResourcePackageSeams();
    // With the graphics types registered, bundle textures are the graphics
    // layer's own textures; the facade's texture loads must look for those.
    BundleAssetKinds::isTexture = [](engine::Object* o) { return dynamic_cast<engine::Texture*>(o) != nullptr; };
    BundleAssetKinds::decodeImage = [](std::vector<std::uint8_t> bytes,
                                       const std::string& name) -> std::shared_ptr<engine::Object> {
        auto texture = std::make_shared<engine::Texture2D>(2, 2);
        if (!texture->LoadImage(bytes)) return nullptr;
        texture->setName(name);
        return texture;
    };
    BundleAssetKinds::isSprite = [](engine::Object* o) { return dynamic_cast<engine::Sprite*>(o) != nullptr; };
    BundleAssetKinds::recoverUIImageShaders = [](engine::GameObject* go) {
        for (engine::Image* image : go->GetComponentsInChildren<engine::Image>(true)) {
            const auto& material = image->material();
            if (!material || !material->shader()) continue;
            if (auto shader = engine::Shader::Find(material->shader()->name())) material->setShader(std::move(shader));
        }
    };

    // The bridge already registers this start with the host; a second
    // registration from the queue would send the host "UnityInitFinish" twice.
    InitNativeInteraction::registerWithHost = [] {};
    // Queued commands go to the built-in dispatcher; the services of the
    // subsystems built so far are bound, the others log per command.
    BindDispatcherServices();
    BindConsoleTargets();
    // The rig's clip events, the highlight switch and the region presets.
    InstallCameraRig();

    // The launcher answers the bridge's wake-up and start; the script
    // module's view of the stage is bound before any domain is made.
    GameLaunch::InstallSeams();
    RegisterScriptHostBindings();
    animation::RegisterAnimationScriptBindings();
    avatar::RegisterRoleScriptBindings();
    RegisterEmojiScriptBindings();
    RegisterStageScriptBindings();
    // The sticker timing panel times the scene's sticker player.
    EmojiCounter::findEmojiManager = [] { return EmojiCounterTarget::Of(EmojiManager::Instance()); };
    LauncherSeams::initObjectCache = [](engine::Transform* recycleTrs, engine::Transform* sceneTrs) {
        ObjectManager::Instance().Init(recycleTrs, sceneTrs);
    };
    LauncherSeams::loadAssetBundleConfig = [] { AssetBundleManager::Instance().LoadAssetBundleConfig(); };
    // The patch flow's object is made with the main scene; without one the
    // module loads at once, as in a build without the resource package.
    LauncherSeams::patchInit = [] {
        if (auto* patch = HotUpdate::HotUpdateManager::instance()) patch->Init();
        else engine::Debug::LogWarning("GameLaunch: no HotUpdateManager in the scene");
    };
    LauncherSeams::patchStart = [](std::function<void()> onComplete) {
        if (auto* patch = HotUpdate::HotUpdateManager::instance()) patch->StartHotUpate(std::move(onComplete));
        else onComplete();
    };

    engine::AudioMixer::Install();
    // The GL stack loads at the first draw, not here: the host hears
    // "UnityInitFinish" without waiting for it.
    if (options.graphics && engine::Graphics::Initialize(engine::DeviceStart::OnFirstUse)) {
        engine::GUI::SetRenderer(std::make_shared<engine::GLGUIRenderer>());
    }
    engine::GUI::Install();

    // The main scene, in creation order (docs/architecture.md, "The main
    // scene"). Awake steps run in this order; every Start step after all of
    // them, so the bridge's registration comes once everything is made.
    ResetDispatcherBacklog();
    MainScene::Reset();
    // The watermark camera first: the rig's creation sets the recording
    // manager up ("_RecordManager"), which finds it by name.
    MainScene::Add("WaterMarkCamera", [] { BuildWaterMarkCamera(); });
    // The rig takes the main camera over: clips, filter, "camera0", CameraManager.
    // The rig's set-up finds the gesture hint and the orbit centre.
    MainScene::Add("GestureUIPanel", [] { TouchControl::BuildGestureUI(); });
    MainScene::Add("QMBControl", [] { TouchControl::BuildOrbitCentre(); });
    MainScene::Add("Main Camera", [] { BuildCameraRig(BuildMainCamera()->gameObject()); });
    MainScene::Add("Directional Light", BuildDirectionalLight);
    MainScene::Add("GameStart_Digital", [] { MakeGameStart(); });
    // The launcher's face-capture object (tracker, recorder) and the face
    // manager's panel.
    MainScene::Add("ZKFaceObj", [] { animation::BuildFaceCaptureObject(); });
    MainScene::Add("ZKFacePanel", [] { animation::BuildFacePanel(); });
    MainScene::Add("InitNativeInteraction", BuildDispatcherObject);
    MainScene::Add("ScenesManager", BuildScenesManager);
    // The legacy loading stack's driver: its manifest at start, its updates every frame.
    AddObjectWith<LoadMgrDriver>("LoadMgrDriver");
    AddObjectWith<MessageManager>("MessageManager");
    AddObjectWith<HotFixHelper>("HotFixHelper");
    AddObjectWith<SubGameManager>("SubGameManager");
    // After SubGameManager: its start-up has read GameVesion from Config.xml.
    MainScene::Add("HotUpdateManager",
                   [] { HotUpdate::AddHotUpdateManager(engine::GameObject::Create("HotUpdateManager")); });
    // The script module's music player: its audio source waits for a clip.
    MainScene::Add("MusicManager", [] {
        auto* go = engine::GameObject::Create("MusicManager");
        go->AddComponent<engine::AudioSource>()->setPlayOnAwake(false);
        go->AddComponent<MusicManager>();
    });
    AddObjectWith<AndroidManager>("AndroidManager");
    // The development scenes head the build list; the bootstrap loads the
    // start scene when one is named.
    RegisterDevelopmentScenes();
    MainScene::SetStartScene(options.startScene);
    // "Launch" now; its MainLaunch loads "Main" or "Main_HF" by Launch.xml.
    MainScene::Load();
    // The transition scene the stage leaves for: empty here.
    engine::SceneManager::AddToBuild("Transition_scence", [](engine::Scene&) {});
}

void AddCallMethod(std::string callMethodName, std::string methodName, std::string parameters,
                   std::optional<std::vector<std::uint8_t>> data) {
    engine::Player::Post([callMethodName = std::move(callMethodName), methodName = std::move(methodName),
                          parameters = std::move(parameters), data = std::move(data)]() mutable {
        QueueForDispatcher(std::move(callMethodName), std::move(methodName), std::move(parameters), std::move(data));
    });
}

}  // namespace stage
