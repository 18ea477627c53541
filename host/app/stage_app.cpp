#include "host/app/stage_app.h"

#include "avatar/registry/role_template_components.h"
#include "bridge/dispatcher/stage_services.h"
#include "bridge/stage_boot.h"
#include "content/bundle_manager.h"
#include "content/content_settings.h"
#include "content/content_startup.h"
#include "content/init_native_interaction.h"
#include "core/app_const.h"
#include "engine/anim/animation_assets.h"
#include "engine/core/game_object.h"
#include "engine/gfx/gfx_assets.h"
#include "engine/gfx/graphics.h"
#include "engine/gfx/gui_renderer.h"
#include "engine/gfx/texture.h"
#include "engine/gui/gui.h"

namespace stage {

namespace {
InitNativeInteraction* nativeQueue = nullptr;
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
    engine::RegisterGraphicsAssetTypes();
    avatar::RegisterRoleTemplateComponents();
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

    // The bridge already registers this start with the host; a second
    // registration from the queue would send the host "UnityInitFinish" twice.
    InitNativeInteraction::registerWithHost = [] {};
    auto* queueObject = engine::GameObject::Create("InitNativeInteraction");
    engine::DontDestroyOnLoad(queueObject);
    nativeQueue = queueObject->AddComponent<InitNativeInteraction>();
    // Queued commands go to the built-in dispatcher; the services of the
    // subsystems built so far are bound, the others log per command.
    BindDispatcherServices();

    if (options.graphics && engine::Graphics::Initialize()) {
        engine::GUI::SetRenderer(std::make_shared<engine::GLGUIRenderer>());
    }
    BootStage();
}

InitNativeInteraction* NativeQueue() noexcept { return nativeQueue; }

}  // namespace stage
