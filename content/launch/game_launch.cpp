/*
 * Sets up the main scene's launcher, brings in the script module's managers and drives them frame
 * by frame. MakeGameStart builds the object tree first and then activates it, which runs Awake
 * over that tree; SwitchOn later enables the component so that the frame steps begin. A wake-up
 * goes from InitFunc through the patch flow and _HotupdateComplete to the script host, whose
 * completion callback has BindManagerFunc append each manager to m_ManagerList. Update, LateUpdate
 * and FixedUpdate walk that list through DriveManagers.
 */
#include "content/launch/game_launch.h"

#include "content/launch/launcher_seams.h"
#include "content/script_host/ilruntime_manager.h"
#include "core/app_const.h"
#include "core/bridge_seams.h"
#include "core/log/debug_overlay.h"
#include "core/message_manager.h"
#include "core/settings_files.h"
#include "core/ui/ui_manager.h"
#include "engine/assets/resources.h"
#include "engine/core/debug.h"
#include "engine/core/input.h"
#include "engine/core/transform.h"
#include "engine/script/script_bindings.h"
#include "engine/gfx/camera.h"
#include "engine/ui/canvas.h"
#include "engine/ui/event_system.h"
#include "engine/ui/graphic.h"
#include "engine/ui/text.h"

namespace stage {

namespace {

template <class T>
T* ComponentOn(engine::Transform* t) {
    return t ? t->gameObject()->GetComponent<T>() : nullptr;
}

// Each root passed only when it is a UI rectangle.
engine::RectTransform* IfRect(engine::Transform* t) { return dynamic_cast<engine::RectTransform*>(t); }

const UIParamList kThreeNulls(3);

}  // namespace

const std::vector<std::string>& GameLaunch::ManagerNames() {
    // The order here is the order of binding and so of driving. ManagerObject compares four of
    // these names by spelling, so a renamed entry must change there too.
    static const std::vector<std::string> names{"CameraMgr",  "ScenesMgr",       "EmojiMgr",  "ObjectMgr",
                                                "ZKFaceMgr",  "FaceMgr",         "GameEffectMgr",
                                                "DynamicVideoMgr", "LogInMgr",   "RoleLibMgr", "TheaterMgr"};
    return names;
}

void GameLaunch::Awake() {
    // Counts finished steps, so its value tells where an early return happened: an unreadable
    // Launch.xml leaves 0, and a Config.xml that fails to load leaves 2, with the object already
    // kept across scene loads.
    setupSteps_ = 0;
    // 1. Launch.xml: HotFixMode must parse but is not used.
    auto launch = SettingsFiles::ReadLaunch();
    if (!launch) return;
    AppConst::HFDllUrl = launch->HFDllUrl;
    setupSteps_ = 1;
    // 2. The singleton's set-up, and the object kept across scene loads.
    Init();
    engine::DontDestroyOnLoad(gameObject());
    setupSteps_ = 2;
    // 3. Config.xml.
    if (!SettingsFiles::LoadGameConfig()) return;
    setupSteps_ = 3;
    // 4. The object cache.
    engine::Transform* self = transform();
    if (LauncherSeams::initObjectCache) {
        LauncherSeams::initObjectCache(self->Find("RecyclePoolTrs"), self->Find("SceneTrs"));
    } else {
        engine::Debug::LogWarning("GameLaunch: the object cache is not part of this build");
    }
    setupSteps_ = 4;
    // 5. The UI manager with the roots under this object; it sits on this
    // object, kept across loads with it.
    gameObject()->GetOrAddComponent<UIManager>();
    // IfRect turns a missing root, or one with a plain transform, into nullptr; the popup root is
    // passed as whatever transform it has.
    UIManager::Instance()->Init(IfRect(self->Find("UIRoot")), IfRect(self->Find("UIRoot/WndRoot")),
                                self->Find("UIRoot/PopupWndRoot"),
                                ComponentOn<engine::Camera>(self->Find("UIRoot/UICamera")),
                                ComponentOn<engine::EventSystem>(self->Find("UIRoot/EventSystem")));
    setupSteps_ = 5;
    // 6. The script host's two entries on the bus.
    ILRuntimeManager* host = &ILRuntimeManager::Instance();
    MessageManager::AddListener(MessageDefine::INTERFACE_INVOCATION,
                                {host, "InvokeHotFixFunc",
                                 Listener3([](const std::string& className, const std::string& funcName,
                                              const ArgArray& args) {
                                     ILRuntimeManager::Instance().InvokeHotFixFunc(className, funcName, args);
                                 })});
    MessageManager::AddListener(MessageDefine::GAMEEVENT_INVOCATION,
                                {host, "InvokeGameEventFunc", Listener1([](const ArgArray& args) {
                                     ILRuntimeManager::Instance().InvokeGameEventFunc(args);
                                 })});
    setupSteps_ = 6;
}

void GameLaunch::InitFunc() { StartCoroutine(InitAsyncFunc()); }

engine::Routine GameLaunch::InitAsyncFunc() {
    if (LauncherSeams::patchInit) LauncherSeams::patchInit();
    co_await engine::WaitForSeconds{2.f};
    // The patch flow may answer long after this routine has ended, so its callback holds a Ref,
    // which tests false once the launcher is destroyed, rather than a bare pointer.
    engine::Ref<GameLaunch> self(this);
    if (LauncherSeams::patchStart) {
        LauncherSeams::patchStart([self] {
            if (self) self->_HotupdateComplete();
        });
    } else {
        engine::Debug::LogWarning("GameLaunch: no resource-package patch flow in this build; the module loads at once");
        _HotupdateComplete();
    }
}

void GameLaunch::_HotupdateComplete() {
    engine::Ref<GameLaunch> self(this);
    // Managers are bound in the host's completion callback, after its update check, because
    // BindManagerFunc creates them from classes of the module that the check brings in.
    StartCoroutine(ILRuntimeManager::Instance().CheckHotUpdate([self] {
        if (!self) return;
        for (auto& name : ManagerNames()) self->BindManagerFunc(self->ManagerObject(name), name);
    }));
}

engine::GameObject* GameLaunch::ManagerObject(const std::string& mgrName) {
    // Four managers get a scene object of their own, which is null while its field is unset; the
    // rest, such as ScenesMgr, share the launcher's object.
    if (mgrName == "CameraMgr") return MainCamera.get();
    if (mgrName == "EmojiMgr") return EmojiBase.get();
    if (mgrName == "ZKFaceMgr") return ZKFaceObj.get();
    if (mgrName == "DynamicVideoMgr") return DynamicVideoBase.get();
    return gameObject();
}

void GameLaunch::BindManagerFunc(engine::GameObject* mgrObj, const std::string& mgrName) {
    const std::string className = "HotFix_Project." + mgrName;
    ILRuntimeManager& host = ILRuntimeManager::Instance();
    std::shared_ptr<Manager> mgr = host.Instantiate<ManagerAdapter::Adapter>(className);
    if (!mgr) {
        // Logged by the host; the empty entry keeps the list in table order
        // and is skipped by every step.
        m_ManagerList.push_back(nullptr);
        return;
    }
    mgr->HotFixClassName = className;
    mgr->IsHotFix = true;
    mgr->GameObject = mgrObj;
    mgr->Transform = mgrObj ? mgrObj->transform() : nullptr;
    mgr->Name = mgrName;
    // The fields above are filled first so that they are already set when the module's Awake runs.
    // The manager joins the list only after OnShow, so DriveManagers does not reach one that is
    // still starting.
    for (const char* step : {"Awake", "Start", "OnShow"}) host.InvokeOn(className, step, mgr.get(), kThreeNulls);
    m_ManagerList.push_back(std::move(mgr));
}

void GameLaunch::DriveManagers(Step step) {
    // Indexed by the value of Step, so both must keep the same order: Step::LateUpdate is 1 and
    // picks OnLateUpdate.
    static const char* const names[] = {"OnUpdate", "OnLateUpdate", "OnFixedUpdate"};
    // By index: a manager's step may bind more managers (a wake-up it starts).
    for (std::size_t i = 0; i < m_ManagerList.size(); ++i) {
        // The copied shared_ptr keeps the manager reachable even if a push_back during its step
        // moves the list's storage. The size is read again each round, so managers added in a step
        // are driven in the same pass.
        std::shared_ptr<Manager> mgr = m_ManagerList[i];
        if (!mgr) continue;
        if (mgr->IsHotFix) {
            ILRuntimeManager::Instance().InvokeOn(mgr->HotFixClassName, names[static_cast<int>(step)], mgr.get(), {});
        } else if (step == Step::Update) {
            mgr->OnUpdate();
        } else if (step == Step::LateUpdate) {
            mgr->OnLateUpdate();
        } else {
            mgr->OnFixedUpdate();
        }
    }
}

void GameLaunch::Update() {
    UIManager::Instance()->OnUpdate();
    if (engine::Input::GetKeyDown(engine::KeyCode::A)) InitFunc();
    DriveManagers(Step::Update);
}

void GameLaunch::LateUpdate() {
    UIManager::Instance()->OnLateUpdate();
    DriveManagers(Step::LateUpdate);
}

void GameLaunch::FixedUpdate() {
    UIManager::Instance()->OnFixedUpdate();
    DriveManagers(Step::FixedUpdate);
}

void GameLaunch::SetDebugFunc(bool isDebug) {
    engine::Debug::setLogEnabled(isDebug);
    // Once the overlay exists it is only shown or hidden. It is made by a call that turns logging
    // on, given a prefab and no copy found in the scene; turning logging off before that changes
    // only the log switch.
    if (unityLogGo) {
        unityLogGo->SetActive(isDebug);
        return;
    }
    if (unityLogPre && isDebug && !engine::GameObject::Find("UnityLog(Clone)")) {
        unityLogGo = engine::Instantiate(unityLogPre.get());
        DebugInfoLog::Instance()->setIsShow(true);
    }
}

engine::Routine GameLaunch::StartGame(engine::Image* image, engine::Text* text) {
    // The routine is suspended between steps and either widget may be destroyed meanwhile; a Ref
    // is tested again at each use, where the raw argument would dangle.
    const engine::Ref<engine::Image> fill(image);
    const engine::Ref<engine::Text> label(text);
    // One step: the text (unchanged for none), then the fill amount after it.
    auto show = [&fill, &label](const char* shown, float amount) {
        if (shown)
            if (engine::Text* t = label.get()) t->setText(shown);
        if (engine::Image* i = fill.get()) i->setFillAmount(amount);
    };
    show(nullptr, 0);
    co_await engine::NextFrame{};
    if (label) label->setText("加载本地数据...");
    if (LauncherSeams::loadAssetBundleConfig) LauncherSeams::loadAssetBundleConfig();
    else engine::Debug::LogWarning("StartGame: no resource cache in this build");
    show(nullptr, 0.1f);
    co_await engine::NextFrame{};
    if (label) label->setText("加载dll...");
    ILRuntimeManager::Instance().Init();
    show(nullptr, 0.2f);
    co_await engine::NextFrame{};
    if (label) label->setText("加载数据表...");
    LoadConfiger();
    show(nullptr, 0.6f);
    co_await engine::NextFrame{};
    show("加载配置文件...", 0.9f);
    co_await engine::NextFrame{};
    show("初始化场景...", 1);
}

void GameLaunch::Test_NoParam() { engine::Debug::Log("no param"); }

void GameLaunch::OpenCommonConfirm(const std::string&, const std::string&, std::function<void()>,
                                   std::function<void()>) {
    auto* confirm = engine::Resources::Load<engine::GameObject>("CommonConfirm");
    if (!confirm) {
        engine::Debug::LogError("OpenCommonConfirm: no built-in resource CommonConfirm");
        return;
    }
    engine::Instantiate(confirm, UIManager::Instance()->wndRoot(), false);
}

void GameLaunch::SwitchOn(engine::GameObject& gameStart) {
    // Awake has already run on the disabled component; enabling it is what lets Update, LateUpdate
    // and FixedUpdate start.
    if (auto* launcher = gameStart.GetComponent<GameLaunch>()) launcher->setEnabled(true);
    else engine::Debug::LogError("StartApp: GameStart_Digital has no launcher");
}

void GameLaunch::InstallSeams() {
    BridgeSeams::launcherInitFunc = [] {
        if (auto* launcher = GameLaunch::Instance()) launcher->InitFunc();
    };
    BridgeSeams::switchOnLauncher = [](engine::GameObject& gameStart) { SwitchOn(gameStart); };
    ILRuntimeManager::offlineMode = [] {
        GameLaunch* launcher = GameLaunch::Existing();
        if (!launcher) launcher = engine::GameObject::FindObjectOfType<GameLaunch>();
        return launcher && launcher->HFOfflineMode;
    };
    auto& c = engine::script::ScriptBindings::StaticClass("GameLaunch");
    engine::script::ScriptBindings::Function(c, "SetDebugFunc", [](bool on) {
        if (auto* launcher = GameLaunch::Instance()) launcher->SetDebugFunc(on);
    });
}

namespace {

// A stretched rect child of `parent`.
engine::RectTransform* StretchedChild(engine::Transform* parent, const char* name) {
    auto* go = engine::GameObject::Create(name);
    auto* r = engine::RectTransform::ConvertInPlace(go);
    r->SetParent(parent, false);
    // Anchors at the parent's two opposite corners with no size difference and no offset make the
    // child follow the parent's rectangle: under a 1080x1920 parent it is 1080x1920, and it
    // resizes with it.
    r->setAnchorMin({0, 0});
    r->setAnchorMax({1, 1});
    r->setSizeDelta({0, 0});
    r->setAnchoredPosition({0, 0});
    return r;
}

// "UIRoot": the windows' canvas, drawn by its own orthographic camera over
// the stage (depth only cleared), scaled from the 1080x1920 design size;
// "WndRoot" and "PopupWndRoot" fill it; "EventSystem" takes the pointers.
void MakeUIRoot(engine::Transform* parent) {
    // Awake finds these objects by path, such as UIRoot/WndRoot, so the names and the nesting made
    // here must match the ones it looks up.
    auto* rootGo = engine::GameObject::Create("UIRoot");
    auto* root = engine::RectTransform::ConvertInPlace(rootGo);
    root->SetParent(parent, false);
    auto* camGo = engine::GameObject::Create("UICamera");
    camGo->transform()->SetParent(root, false);
    camGo->transform()->setLocalPosition({0, 0, -1000});
    auto* cam = camGo->AddComponent<engine::Camera>();
    cam->setOrthographic(true);
    cam->setClearFlags(engine::CameraClearFlags::Depth);
    cam->setCullingMask(0);  // it draws the canvas only
    cam->setDepth(10);
    auto* canvas = rootGo->AddComponent<engine::Canvas>();
    canvas->setRenderMode(engine::RenderMode::ScreenSpaceCamera);
    canvas->setWorldCamera(cam);
    auto* scaler = rootGo->AddComponent<engine::CanvasScaler>();
    scaler->uiScaleMode = engine::ScaleMode::ScaleWithScreenSize;
    scaler->referenceResolution = {1080, 1920};
    // A match of 1 scales by height alone: a 1080x2400 screen gives 2400 / 1920 = 1.25, so the
    // canvas is 1920 units high and 1080 / 1.25 = 864 wide.
    scaler->matchWidthOrHeight = 1;
    StretchedChild(root, "WndRoot");
    StretchedChild(root, "PopupWndRoot");
    auto* es = engine::GameObject::Create("EventSystem");
    es->transform()->SetParent(root, false);
    es->AddComponent<engine::EventSystem>();
}

}  // namespace

GameLaunch* MakeGameStart() {
    // Kept across loads: a reload finds the one made before.
    if (auto* kept = engine::GameObject::FindIncludingInactive("GameStart_Digital"))
        if (auto* launcher = kept->GetComponent<GameLaunch>()) return launcher;
    // The children and fields exist before the component wakes, as scene
    // data would have them: the set-up finds its roots under the object.
    auto* go = engine::GameObject::Create("GameStart_Digital");
    // Adding the component to an active object would wake it at once, before its fields are set,
    // so the object stays inactive until everything is in place.
    go->SetActive(false);
    for (const char* child : {"RecyclePoolTrs", "SceneTrs"})
        engine::GameObject::Create(child)->transform()->SetParent(go->transform(), false);
    MakeUIRoot(go->transform());
    auto* launcher = go->AddComponent<GameLaunch>();
    // Disabled before the activation below, so Awake runs but no frame step does until SwitchOn.
    launcher->setEnabled(false);
    // Of the six object fields only this one is set here; ManagerObject returns null for a manager
    // whose field is still empty, and BindManagerFunc then leaves its Transform null.
    launcher->MainCamera = engine::GameObject::Find("Main Camera");
    launcher->HFOfflineMode = false;
    go->SetActive(true);
    return launcher;
}

}  // namespace stage
