// The UI manager over a fake interpreter domain: module window classes are
// C++ stand-ins whose operations the fake invokes by name and records, with
// a per-class script of answers (GetWindowType, OnClose present or not) and
// hooks (a window that closes or opens windows from OnUpdate). Templates come
// from a fake package, closing goes to a fake object cache.

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <set>

#include "core/ui/ui_manager.h"
#include "core/ui/ui_seams.h"
#include "core/ui/ui_widgets.h"
#include "engine/core/application.h"
#include "engine/core/debug.h"
#include "engine/gfx/camera.h"
#include "engine/gfx/texture.h"
#include "engine/ui/event_system.h"
#include "engine/ui/graphic.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/widgets.h"
#include "tests/support/player_fixture.h"

using namespace engine;
using stage::EWindowType;
using stage::ModuleCall;
using stage::UIManager;
using stage::UIParam;
using stage::UIParamList;
using stage::UISeams;
using stage::Window;

namespace stage_test {
namespace {

// Only texts and 64-bit integers are spelled out; a double prints as "nil" just like an empty
// parameter.
std::string Text(const UIParam& v) {
    if (const auto* s = std::get_if<std::string>(&v)) return *s;
    if (const auto* i = std::get_if<std::int64_t>(&v)) return std::to_string(*i);
    return "nil";
}

// Joins the parameters with commas for the call record: "p", "q" and an empty one become
// "p,q,nil".
std::string Args(const UIParamList& args) {
    std::string out;
    for (const auto& a : args) out += (out.empty() ? "" : ",") + Text(a);
    return out;
}

// A module window as the fake domain makes it: no native behaviour at all.
class ModuleWindow final : public Window {};

// A registered native window: its own operations, recorded.
class NativeWindow : public Window {
public:
    // Shared by all native windows because the manager creates them itself and the test cannot
    // hand them a target. Null means that nothing is recorded.
    static inline std::vector<std::string>* record = nullptr;
    static inline std::string tag = "Native";
    // The name is copied into the instance, so a derived class can change its own without touching
    // the shared tag.
    std::string made = tag;
    // Records the first parameter alone, so native entries are shorter than those of module
    // windows, which list all three.
    void Awake(UIParam a, UIParam, UIParam) override { Add("Awake(" + Text(a) + ")"); }
    void Start(UIParam, UIParam, UIParam) override { Add("Start"); }
    void OnShow(UIParam a, UIParam, UIParam) override { Add("OnShow(" + Text(a) + ")"); }
    void OnDisable() override { Add("OnDisable"); }
    void OnUpdate() override { Add("OnUpdate"); }
    void OnClose() override {
        Add("OnClose");
        // The base must run as well, since it is what drops the listeners the window has
        // remembered.
        Window::OnClose();
    }
    // Places native windows under the popup root, unlike a module window whose script gives no
    // type.
    EWindowType GetWindowType() override { return EWindowType::Popup; }

private:
    void Add(const std::string& what) {
        if (record) record->push_back(made + "." + what);
    }
};
// Records as "Other", so a test can tell which registered class a window was made from.
class OtherNativeWindow final : public NativeWindow {
public:
    OtherNativeWindow() { made = "Other"; }
};

// The script of one module class.
struct ClassScript {
    std::optional<UIParam> windowType;  // GetWindowType's answer; none: the method is missing
    // When false, the fake answers that the method was not found, which leaves the closing work to
    // the base class.
    bool hasOnClose = true;
    std::function<void()> onUpdate;
    std::function<void()> onClose;
};

// Builds a small UI tree with a manager on it and points the static seams at fakes owned by the
// fixture. The fakes write down what the manager asks for, and the maps below decide what they
// answer, so a test first fills the maps, then acts, then compares the records.
class UIManagerTest : public PlayerFixture {
protected:
    void SetUp() override {
        PlayerFixture::SetUp();
        // Manager and seams are static, so they are cleared before anything here registers with
        // them.
        UIManager::Reset();
        UISeams::Reset();
        NativeWindow::record = &record_;
        auto* root = RectTransform::ConvertInPlace(GameObject::Create("UIRoot"));
        auto* wnd = RectTransform::ConvertInPlace(GameObject::Create("WndRoot"));
        // The second argument asks not to keep the world position, so the child takes its place
        // relative to the new parent.
        wnd->SetParent(root, false);
        auto* pop = RectTransform::ConvertInPlace(GameObject::Create("PopupWndRoot"));
        pop->SetParent(root, false);
        auto* camGo = GameObject::Create("UICamera");
        camGo->transform()->SetParent(root, false);
        auto* cam = camGo->AddComponent<Camera>();
        cam->setOrthographic(true);
        // An orthographic size is half the visible height, so 4 gives a view 8 units high; the
        // canvas rate test divides by that 8.
        cam->setOrthographicSize(4);
        auto* es = GameObject::Create("EventSystem")->AddComponent<EventSystem>();
        ui_ = GameObject::Create("GameStart_Digital")->AddComponent<UIManager>();
        ui_->Init(root, wnd, pop, cam, es);

        // The fakes capture `this`, so they may not stay installed longer than the fixture;
        // TearDown removes them. The request is noted before the lookup, and a class without a
        // script gives null, as a module lacking that class would.
        UISeams::makeModuleWindow = [this](const std::string& className) -> std::shared_ptr<Window> {
            made_.push_back(className);
            if (!classes_.count(className)) return nullptr;
            return std::make_shared<ModuleWindow>();
        };
        UISeams::invokeModule = [this](stage::LifecycleObject& target, const std::string& className,
                                       const std::string& method, const UIParamList& args) {
            ModuleCall call;
            auto it = classes_.find(className);
            if (it == classes_.end()) return call;
            // The reference stays valid while a hook adds other classes, because inserting into a
            // std::map does not move its elements.
            const ClassScript& script = it->second;
            // Cuts at the first dot only, so `HotFix_Project.ShopUi` becomes `ShopUi` while
            // `HotFix_Project.Shop.prefab` keeps its later dot as `Shop.prefab`.
            const std::string who = className.substr(className.find('.') + 1);
            if (method == "GetWindowType") {
                // A missing method returns before anything is recorded, which is why most expected
                // call lists have no GetWindowType entry.
                if (!script.windowType) return call;
                record_.push_back(who + ".GetWindowType");
                call.found = call.hasResult = true;
                call.value = *script.windowType;
                return call;
            }
            if (method == "OnClose" && !script.hasOnClose) return call;
            // Recorded before the hook runs, so calls the hook causes come after the call that
            // caused them.
            record_.push_back(who + "." + method + (args.empty() ? "" : "(" + Args(args) + ")"));
            if (method == "OnUpdate" && script.onUpdate) script.onUpdate();
            if (method == "OnClose" && script.onClose) script.onClose();
            // Set on a local after the hook, so calls nested inside the hook cannot disturb this
            // answer.
            call.found = true;
            (void)target;
            return call;
        };
        // Notes the location even when there is no template, which lets a test prove that a
        // template was never asked for.
        UISeams::loadWindowTemplate = [this](const std::string& location) -> GameObject* {
            locations_.push_back(location);
            auto it = templates_.find(location);
            return it == templates_.end() ? nullptr : it->second;
        };
        // Judges by object name, so a test has to enter the name of the copy, such as
        // "XPanel(Clone)", not that of the template.
        UISeams::isObjectManagerCreat = [this](const GameObject* go) { return go && cacheMade_.count(go->name()) > 0; };
        // Only notes the request and leaves the object alive. If the object is gone afterwards, it
        // was the manager that destroyed it.
        UISeams::releaseObject = [this](GameObject* go, int max, bool destroyCache, bool recycleParent) {
            released_.push_back(go->name() + ":" + std::to_string(max) + (destroyCache ? ",destroy" : "") +
                                (recycleParent ? ",recycle" : ""));
        };
    }
    void TearDown() override {
        // Cleared first, so a window that is closed during the rest of the teardown does not write
        // into the record.
        NativeWindow::record = nullptr;
        UISeams::Reset();
        UIManager::Reset();
        PlayerFixture::TearDown();
    }

    // A module class with its template at the window name's location.
    void Module(const std::string& wndName, ClassScript script = {}) {
        // Replaces an earlier script for the same window. Class name and template location both
        // come from the manager's own naming functions, so the fakes answer to exactly the names
        // it will ask for.
        classes_[UIManager::ModuleClassName(wndName)] = std::move(script);
        Template(UIManager::TemplateLocation(wndName));
    }
    void Template(const std::string& location) {
        // Keeps the template already there, so a test may call Module twice for one window without
        // leaving two objects of the same name.
        if (templates_.count(location)) return;
        auto* go = GameObject::Create(location);
        RectTransform::ConvertInPlace(go);
        templates_[location] = go;
    }
    // Hands over the record and empties it, so the next comparison covers only the calls made
    // since this one.
    std::vector<std::string> Take() { return std::exchange(record_, {}); }
    Transform* wndRoot() const { return ui_->wndRoot(); }
    Transform* popRoot() const { return ui_->popupRoot(); }
    // Lists the children in sibling order; the last one is drawn on top.
    static std::vector<std::string> ChildNames(Transform* t) {
        std::vector<std::string> out;
        for (Transform* c : t->children()) out.push_back(c->gameObject()->name());
        return out;
    }

    UIManager* ui_ = nullptr;
    std::map<std::string, ClassScript> classes_;
    std::map<std::string, GameObject*> templates_;
    // Names of the objects the fake cache claims to have made; the manager must not destroy those
    // itself.
    std::set<std::string> cacheMade_;
    std::vector<std::string> record_, made_, locations_, released_;
};

// The class name replaces "Panel.prefab" by "Ui", so a name lacking that exact text is kept whole.
// The location only loses ".prefab". That is why "Shop.prefab" gives the class `Shop.prefab` but
// the location `Shop`.
TEST(UIManagerNames, ModuleClassAndTemplateLocationFollowTheWindowName) {
    const struct {
        const char *wndName, *className, *location;
    } cases[] = {
        {"ShopPanel.prefab", "HotFix_Project.ShopUi", "ShopPanel"},
        {"Shop.prefab", "HotFix_Project.Shop.prefab", "Shop"},
        {"Shop", "HotFix_Project.Shop", "Shop"},
        {"ShopPanel", "HotFix_Project.ShopPanel", "ShopPanel"},
        // Every occurrence is replaced, not only the last.
        {"APanel.prefabBPanel.prefab", "HotFix_Project.AUiBUi", "APanelBPanel"},
        {"Bag/ItemPanel.prefab", "HotFix_Project.Bag/ItemUi", "Bag/ItemPanel"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(UIManager::ModuleClassName(c.wndName), c.className) << c.wndName;
        EXPECT_EQ(UIManager::TemplateLocation(c.wndName), c.location) << c.wndName;
    }
}

TEST_F(UIManagerTest, InitStoresTheRootsAndTheCanvasRate) {
    EXPECT_TRUE(ui_->initialised());
    EXPECT_EQ(wndRoot()->gameObject()->name(), "WndRoot");
    EXPECT_EQ(popRoot()->gameObject()->name(), "PopupWndRoot");
    // The view is twice the orthographic size of 4, so the rate is the number of screen pixels per
    // world unit of height.
    EXPECT_FLOAT_EQ(ui_->canvasRate(), Screen::height() / 8.f);
    ui_->ShowOrHideUI(false);
    EXPECT_FALSE(ui_->uiRoot()->gameObject()->activeSelf());
    ui_->ShowOrHideUI(true);
    auto* pick = GameObject::Create("first");
    ui_->SetNormalSelectObj(pick);
    EXPECT_EQ(ui_->eventSystem()->firstSelectedGameObject(), pick);
}

// Opening needs a registration, then the class, then the template. Each failing case removes one
// of these and must leave a single error, no window in the list and no child under the root.
TEST_F(UIManagerTest, PopUpWndRunsItsStepsOrFailsWithItsMessage) {
    struct Case {
        const char* what;
        std::string wndName;
        bool registered, hasClass, hasTemplate;
        std::vector<std::string> calls;
        const char* error;  // nullptr: it opens
    };
    const Case cases[] = {
        {"a module window opens", "ShopPanel.prefab", true, true, true,
         {"ShopUi.Awake(p,q,nil)", "ShopUi.Start(p,q,nil)", "ShopUi.OnShow(p,q,nil)"}, nullptr},
        {"not registered", "ShopPanel.prefab", false, true, true, {}, "找不到窗口对应的脚本，窗口名是：ShopPanel.prefab"},
        {"no template", "ShopPanel.prefab", true, true, false, {}, "创建窗口Prefab失败：ShopPanel.prefab"},
        {"the module cannot make the class", "ShopPanel.prefab", true, false, true, {},
         "cannot make window class HotFix_Project.ShopUi"},
        {"a name without Panel", "Shop.prefab", true, true, true,
         {"Shop.prefab.Awake(p,q,nil)", "Shop.prefab.Start(p,q,nil)", "Shop.prefab.OnShow(p,q,nil)"}, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        UIManager::Reset();
        // Every case gets a new manager on the same roots, so no registration carries over from
        // the case before. Init is given neither camera nor event system here, as opening a window
        // does not need them.
        ui_ = GameObject::Create("ui")->AddComponent<UIManager>();
        ui_->Init(dynamic_cast<RectTransform*>(GameObject::Find("UIRoot")->transform()),
                  dynamic_cast<RectTransform*>(GameObject::Find("WndRoot")->transform()),
                  GameObject::Find("PopupWndRoot")->transform(), nullptr, nullptr);
        classes_.clear();
        templates_.clear();
        locations_.clear();
        if (c.hasClass) classes_[UIManager::ModuleClassName(c.wndName)] = {};
        if (c.hasTemplate) Template(UIManager::TemplateLocation(c.wndName));
        if (c.registered) ui_->RegisterModuleWindow(c.wndName);
        // The log is not cleared between cases, so the check compares against the count before the
        // opening.
        const int errorsBefore = CountLog(LogType::Error);

        auto w = ui_->PopUpWnd(c.wndName, true, false, std::string("p"), std::string("q"), {});
        // In the failing cases this list is empty: not even Awake may run when the opening cannot
        // be completed.
        EXPECT_EQ(Take(), c.calls);
        if (c.error) {
            EXPECT_EQ(w, nullptr);
            EXPECT_TRUE(LogContains(LogType::Error, c.error));
            EXPECT_EQ(CountLog(LogType::Error), errorsBefore + 1);
            EXPECT_EQ(ui_->FindWndByName(c.wndName), nullptr);
            EXPECT_TRUE(ui_->windows().empty());
            EXPECT_EQ(wndRoot()->childCount(), 0);
            // A window that has no class never asks for its template.
            if (!c.registered || !c.hasClass) EXPECT_TRUE(locations_.empty());
            continue;
        }
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(ui_->FindWndByName(c.wndName), w);
        EXPECT_EQ(w->Name, c.wndName);
        EXPECT_TRUE(w->IsHotFix);
        EXPECT_FALSE(w->Resource);
        EXPECT_EQ(w->HotFixClassName, UIManager::ModuleClassName(c.wndName));
        ASSERT_NE(w->GameObject.get(), nullptr);
        // The suffix shows that the window owns a copy, and the template itself stays unused for
        // the next opening.
        EXPECT_EQ(w->GameObject->name(), UIManager::TemplateLocation(c.wndName) + "(Clone)");
        EXPECT_EQ(w->Transform.get(), w->GameObject->transform());
        EXPECT_EQ(w->Transform->parent(), wndRoot()) << "no GetWindowType: the normal layer";
        // The manager asks for the template exactly once for an opening.
        EXPECT_EQ(locations_, std::vector<std::string>{UIManager::TemplateLocation(c.wndName)});
        ui_->CloseWnd(w.get());
        Take();
        // Lets the closed window's object go before the next case, which may count the children of
        // the root.
        Player::Frame();
    }
}

// Only a numeric 1 selects the popup layer, whether it arrives as an integer or a float. Any other
// answer, including the text "1" and the unknown value 2, falls back to the normal layer without
// failing.
TEST_F(UIManagerTest, GetWindowTypeChoosesTheLayer) {
    const struct {
        const char* what;
        std::optional<UIParam> answer;
        bool popup;
    } cases[] = {
        {"Popup", UIParam(std::int64_t{1}), true},
        {"Popup as a float", UIParam(1.0), true},
        {"Normal", UIParam(std::int64_t{0}), false},
        {"no method", std::nullopt, false},
        {"nil", UIParam(std::monostate{}), false},
        {"2", UIParam(std::int64_t{2}), false},
        {"the text 1", UIParam(std::string("1")), false},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A new name for each case gives W0, W1 and so on; the windows stay open together, so a
        // shared name would show the first one again.
        const std::string name = "W" + std::to_string(n++) + "Panel.prefab";
        Module(name, {c.answer});
        ui_->RegisterModuleWindow(name);
        auto w = ui_->PopUpWnd(name, true, false);
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(w->Transform->parent(), c.popup ? popRoot() : wndRoot());
        // The copy must sit at zero relative to its layer, whichever root it was put under.
        EXPECT_EQ(w->GameObject->transform()->localPosition(), Vector3{}) << "world position not kept";
    }
    // A native window answers through its own operation.
    ui_->Register<NativeWindow>("Native");
    Template("Native");
    // The last flag chooses the native registration instead of the module one, and the window
    // remembers it in Resource.
    auto native = ui_->PopUpWnd("Native", true, true);
    ASSERT_NE(native, nullptr);
    EXPECT_FALSE(native->IsHotFix);
    EXPECT_TRUE(native->Resource);
    EXPECT_EQ(native->Transform->parent(), popRoot());
}

TEST_F(UIManagerTest, OpenAgainShowHideAndTop) {
    for (const char* name : {"APanel.prefab", "BPanel.prefab", "CPanel.prefab"}) {
        Module(name);
        ui_->RegisterModuleWindow(name);
        ui_->PopUpWnd(name, true, false, std::string("first"));
    }
    // Drops the entries from opening the three windows, so the checks below see only what comes
    // later.
    Take();
    EXPECT_EQ(ChildNames(wndRoot()), (std::vector<std::string>{"APanel(Clone)", "BPanel(Clone)", "CPanel(Clone)"}));
    auto a = ui_->FindWndByName("APanel.prefab");

    // Open again without bTop: the same window, shown with the new
    // parameters, in its place.
    EXPECT_EQ(ui_->PopUpWnd("APanel.prefab", false, false, std::string("second")), a);
    EXPECT_EQ(Take(), std::vector<std::string>{"AUi.OnShow(second,nil,nil)"});
    EXPECT_EQ(ui_->windows().size(), 3u);
    EXPECT_EQ(wndRoot()->GetChild(0), a->Transform.get());

    // Hidden: inactive, still open and driven.
    ui_->HideWnd("APanel.prefab");
    EXPECT_EQ(Take(), std::vector<std::string>{"AUi.OnDisable"});
    EXPECT_FALSE(a->GameObject->activeSelf());
    EXPECT_EQ(ui_->FindWndByName("APanel.prefab"), a);
    // Hiding does not take a window out of the list, so it still gets its update in opening order.
    ui_->OnUpdate();
    EXPECT_EQ(Take(), (std::vector<std::string>{"AUi.OnUpdate", "BUi.OnUpdate", "CUi.OnUpdate"}));
    ui_->OnLateUpdate();
    ui_->OnFixedUpdate();
    EXPECT_EQ(Take(), (std::vector<std::string>{"AUi.OnLateUpdate", "BUi.OnLateUpdate", "CUi.OnLateUpdate",
                                                "AUi.OnFixedUpdate", "BUi.OnFixedUpdate", "CUi.OnFixedUpdate"}));

    // Opened again with bTop: active again and drawn on top.
    EXPECT_EQ(ui_->PopUpWnd("APanel.prefab", true, false, std::string("third")), a);
    EXPECT_EQ(Take(), std::vector<std::string>{"AUi.OnShow(third,nil,nil)"});
    EXPECT_TRUE(a->GameObject->activeSelf());
    // Being on top means being the last sibling, so A moves from the first place to the last and B
    // and C keep their order.
    EXPECT_EQ(ChildNames(wndRoot()), (std::vector<std::string>{"BPanel(Clone)", "CPanel(Clone)", "APanel(Clone)"}));
    ui_->ShowWnd("BPanel.prefab", false);
    EXPECT_EQ(wndRoot()->GetChild(0)->gameObject()->name(), "BPanel(Clone)") << "shown without bTop keeps its place";
    ui_->ShowWnd("BPanel.prefab", true);
    EXPECT_EQ(wndRoot()->GetChild(2)->gameObject()->name(), "BPanel(Clone)");

    // Missing windows do nothing.
    Take();
    // Covers both forms, by name and by pointer, for a window that is not there.
    ui_->ShowWnd("Nope");
    ui_->HideWnd("Nope");
    ui_->CloseWnd("Nope");
    // The cast picks the pointer overload; a bare nullptr would not say which form is meant.
    ui_->ShowWnd(static_cast<Window*>(nullptr));
    ui_->HideWnd(static_cast<Window*>(nullptr));
    ui_->CloseWnd(static_cast<Window*>(nullptr));
    // A message to a missing window is answered with false, so the sender can tell that it arrived
    // nowhere.
    EXPECT_FALSE(ui_->SendMessageToWnd("Nope", stage::UIMsgID::None));
    EXPECT_TRUE(Take().empty());
}

// A module window's object is always offered to the cache, with -1 to keep the cached copies or 0
// and both flags to drop them. The manager destroys the object unless the cache made it. A native
// window skips the cache and is destroyed directly.
TEST_F(UIManagerTest, ClosingReleasesThenDestroysWhatTheCacheDidNotMake) {
    const struct {
        const char* what;
        bool resource, cacheMade, destory;
        const char* release;  // nullptr: never handed to the cache
        bool destroyed;
    } cases[] = {
        {"module window, keep cache", false, false, false, "XPanel(Clone):-1", true},
        {"module window, destroy cache", false, false, true, "XPanel(Clone):0,destroy,recycle", true},
        {"made by the cache", false, true, false, "XPanel(Clone):-1", false},
        {"native window", true, false, true, nullptr, true},
    };
    // One name is registered both as a native and as a module window; the resource flag of the
    // case decides which of the two opens.
    ui_->Register<NativeWindow>("XPanel.prefab");
    Module("XPanel.prefab");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        released_.clear();
        cacheMade_.clear();
        if (c.cacheMade) cacheMade_.insert("XPanel(Clone)");
        auto w = ui_->PopUpWnd("XPanel.prefab", true, c.resource);
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(w->IsHotFix, !c.resource);
        // Taken before closing because the window gives up its own reference then. This one turns
        // null once the object is destroyed, which is what the later check reads.
        Ref<GameObject> go = w->GameObject.get();
        Take();
        ui_->CloseWnd("XPanel.prefab", c.destory);
        const std::vector<std::string> closing =
            c.resource ? std::vector<std::string>{"Native.OnDisable", "Native.OnClose"}
                       : std::vector<std::string>{"XUi.OnDisable", "XUi.OnClose"};
        EXPECT_EQ(Take(), closing);
        // The test still holds the window by shared pointer, so it can be inspected after the
        // manager has let go of it.
        EXPECT_EQ(w->GameObject.get(), nullptr);
        EXPECT_EQ(ui_->FindWndByName("XPanel.prefab"), nullptr);
        EXPECT_TRUE(ui_->windows().empty());
        EXPECT_EQ(released_, c.release ? std::vector<std::string>{c.release} : std::vector<std::string>{});
        // The destruction has to pass through a frame before the reference shows it.
        Player::Frame();
        EXPECT_EQ(go.get() == nullptr, c.destroyed);
        // The fake cache never frees what it is given, so the surviving object is removed by hand
        // before the next case.
        if (go) Destroy(go.get());
        Player::Frame();
    }
}

TEST_F(UIManagerTest, CloseAllGoesFromTheLastOpenedAndSwitchReopens) {
    for (const char* name : {"APanel.prefab", "BPanel.prefab", "CPanel.prefab"}) {
        Module(name);
        ui_->RegisterModuleWindow(name);
        ui_->PopUpWnd(name);
    }
    Take();
    // Closing runs in reverse opening order, and each window finishes both of its steps before the
    // next one starts.
    ui_->CloseAllWnd();
    EXPECT_EQ(Take(), (std::vector<std::string>{"CUi.OnDisable", "CUi.OnClose", "BUi.OnDisable", "BUi.OnClose",
                                                "AUi.OnDisable", "AUi.OnClose"}));
    EXPECT_TRUE(ui_->windows().empty());
    ui_->PopUpWnd("APanel.prefab");
    ui_->PopUpWnd("BPanel.prefab");
    Take();
    // The open windows are closed completely before the new one is made, so its Awake comes after
    // their last OnClose.
    ui_->SwitchStateByName("CPanel.prefab", true, false, std::string("x"));
    EXPECT_EQ(Take(), (std::vector<std::string>{"BUi.OnDisable", "BUi.OnClose", "AUi.OnDisable", "AUi.OnClose",
                                                "CUi.Awake(x,nil,nil)", "CUi.Start(x,nil,nil)", "CUi.OnShow(x,nil,nil)"}));
    ASSERT_EQ(ui_->windows().size(), 1u);
    EXPECT_EQ(ui_->windows()[0]->Name, "CPanel.prefab");
}

TEST_F(UIManagerTest, RegisteringAgainReplacesTheClassForLaterOpenings) {
    Template("Dialog");
    ui_->Register<NativeWindow>("Dialog");
    auto first = ui_->PopUpWnd("Dialog", true, true);
    ASSERT_NE(first, nullptr);
    ui_->Register<OtherNativeWindow>("Dialog");
    // The new registration does not touch a window that is already open; it counts from the next
    // creation on.
    EXPECT_EQ(ui_->PopUpWnd("Dialog", true, true), first) << "the open one is shown, not remade";
    ui_->CloseWnd("Dialog");
    auto second = ui_->PopUpWnd("Dialog", true, true, std::string("v"));
    ASSERT_NE(second, nullptr);
    // The window was closed in between, so this opening builds a new object from the class
    // registered last.
    EXPECT_NE(std::dynamic_pointer_cast<OtherNativeWindow>(second), nullptr);
    EXPECT_EQ(ui_->FindWndByName<OtherNativeWindow>("Dialog"), second);
    // The typed lookup also checks the type: the name is open, but the window is not of the class
    // asked for, so the result is null.
    EXPECT_EQ(ui_->FindWndByName<stage::Manager>("Dialog"), nullptr);
    EXPECT_EQ(record_.back(), "Other.OnShow(v)");
}

// Windows that open and close windows from their own OnUpdate: the step
// walks the list as it was, never calls a closed one, and drives a new one
// from the next step on.
TEST_F(UIManagerTest, WindowsClosingAndOpeningWindowsInOnUpdate) {
    // Limits the hook to the first step; otherwise A would close and open windows again in the
    // second step as well.
    bool once = true;
    Module("APanel.prefab", {.onUpdate = [&] {
                                 if (!once) return;
                                 once = false;
                                 ui_->CloseWnd("BPanel.prefab");
                                 ui_->PopUpWnd("DPanel.prefab");
                             }});
    Module("BPanel.prefab");
    // Closes itself during its own update, so the manager is still inside a call on this window
    // when it leaves the list.
    Module("CPanel.prefab", {.onUpdate = [&] { ui_->CloseWnd("CPanel.prefab"); }});
    Module("DPanel.prefab");
    for (const char* name : {"APanel.prefab", "BPanel.prefab", "CPanel.prefab", "DPanel.prefab"})
        ui_->RegisterModuleWindow(name);
    for (const char* name : {"APanel.prefab", "BPanel.prefab", "CPanel.prefab"}) ui_->PopUpWnd(name);
    Take();

    // The step starts with A, B and C. A closes B and opens D, so B gets no update, D has to wait,
    // and C is still reached before it closes itself.
    ui_->OnUpdate();
    EXPECT_EQ(Take(), (std::vector<std::string>{"AUi.OnUpdate", "BUi.OnDisable", "BUi.OnClose", "DUi.Awake(nil,nil,nil)",
                                                "DUi.Start(nil,nil,nil)", "DUi.OnShow(nil,nil,nil)", "CUi.OnUpdate",
                                                "CUi.OnDisable", "CUi.OnClose"}));
    // A and D are the two windows left, and D gets its first update now.
    ui_->OnUpdate();
    EXPECT_EQ(Take(), (std::vector<std::string>{"AUi.OnUpdate", "DUi.OnUpdate"}));

    // Closing all while a closing window opens another: the new one stays
    // open, and one closed by another's OnClose is not closed twice.
    Module("EPanel.prefab");
    ui_->RegisterModuleWindow("EPanel.prefab");
    // The script is looked up at each call, so a hook added now takes effect for the window D that
    // is already open.
    classes_[UIManager::ModuleClassName("DPanel.prefab")].onClose = [&] {
        ui_->PopUpWnd("EPanel.prefab");
        ui_->CloseWnd("APanel.prefab");
    };
    // Closing starts with D, the last opened. Its OnClose opens E and closes A, so when the pass
    // comes to A it is already closed and must be skipped.
    ui_->CloseAllWnd();
    EXPECT_EQ(Take(), (std::vector<std::string>{"DUi.OnDisable", "DUi.OnClose", "EUi.Awake(nil,nil,nil)",
                                                "EUi.Start(nil,nil,nil)", "EUi.OnShow(nil,nil,nil)", "AUi.OnDisable",
                                                "AUi.OnClose"}));
    ASSERT_EQ(ui_->windows().size(), 1u);
    EXPECT_EQ(ui_->windows()[0]->Name, "EPanel.prefab");
}

TEST_F(UIManagerTest, MessagesReachTheOpenWindow) {
    Template("Native");
    ui_->Register<NativeWindow>("Native");
    ui_->PopUpWnd("Native", true, true);
    // The native class does not override message handling, so the answer comes from the base
    // window.
    EXPECT_TRUE(ui_->SendMessageToWnd("Native", stage::UIMsgID::None, {}));
    Module("MPanel.prefab");
    ui_->RegisterModuleWindow("MPanel.prefab");
    ui_->PopUpWnd("MPanel.prefab");
    Take();
    EXPECT_TRUE(ui_->SendMessageToWnd("MPanel.prefab", stage::UIMsgID::None, {}));
    // The entry has no brackets because the fake leaves them out when the parameter list is empty.
    EXPECT_EQ(Take(), std::vector<std::string>{"MUi.OnMessage"});
}

// ---- the window helpers ---------------------------------------------------------

class WindowHelpersTest : public UIManagerTest {
protected:
    // A button on an object of its own, belonging to no window, so its listeners disappear only
    // when something removes them.
    Button* MakeButton() { return GameObject::Create("button")->AddComponent<Button>(); }
};

TEST_F(WindowHelpersTest, ButtonAndToggleListenersAreRememberedOnceAndDroppedOnClose) {
    // Made directly rather than opened through the manager, since the listener helpers need
    // neither a template nor a class.
    auto w = std::make_shared<stage::Window>();
    Button* button = MakeButton();
    int stale = 0, clicks = 0, later = 0;
    // Stands for a listener set up elsewhere before the window takes the button over.
    button->onClick.Add([&] { ++stale; });
    w->AddButtonClickListener(button, [&] { ++clicks; });
    w->AddButtonClickListener(button, [&] { ++later; });
    w->AddButtonClickListener(nullptr, [&] { ++later; });
    // The second call for the same button adds no second entry, and the null button is not
    // remembered at all.
    EXPECT_EQ(w->m_AllButton.size(), 1u);
    button->onClick.Invoke();
    EXPECT_EQ(stale, 0) << "earlier listeners are dropped";
    EXPECT_EQ(clicks, 0) << "a second call replaces the first";
    EXPECT_EQ(later, 1);
    // Three listeners were added before this, yet two remain: each call clears the event, then
    // adds the action and the sound.
    EXPECT_EQ(button->onClick.count(), 2u) << "the action and the click sound";

    auto* toggleGo = GameObject::Create("toggle");
    auto* normal = GameObject::Create("normal");
    auto* on = GameObject::Create("on");
    auto* toggle = toggleGo->AddComponent<Toggle>();
    // Starts the toggle off without notifying anyone, so turning it on below is a real change and
    // raises the event.
    toggle->SetIsOnWithoutNotify(false);
    auto* style = toggleGo->AddComponent<stage::ToggleExtend>();
    style->normalStyle = normal;
    style->onStyle = on;
    std::vector<bool> seen;
    // Adding the listener first drops the others, the style's own included, so the window has to
    // connect the style again.
    w->AddToggleClickListener(toggle, [&](bool v) { seen.push_back(v); });
    toggle->setIsOn(true);
    EXPECT_EQ(seen, std::vector<bool>{true});
    EXPECT_TRUE(on->activeSelf()) << "the style follows the toggle again after the listeners were dropped";
    EXPECT_FALSE(normal->activeSelf());

    // The manager's form has no style step.
    stage::Manager mgr;
    // This call also removes the window's listener and the style step it had restored, so turning
    // the toggle off leaves the "on" object active.
    mgr.AddToggleClickListener(toggle, [](bool) {});
    toggle->setIsOn(false);
    EXPECT_TRUE(on->activeSelf()) << "a manager leaves the style's listener dropped";

    // Closing empties the whole event of every remembered control, so the listener the manager
    // added to the toggle goes as well.
    w->OnClose();
    EXPECT_TRUE(w->m_AllButton.empty());
    EXPECT_TRUE(w->m_AllToggle.empty());
    EXPECT_TRUE(button->onClick.empty());
    EXPECT_TRUE(toggle->onValueChanged.empty());
}

// A module window without OnClose still drops its listeners when closed.
TEST_F(WindowHelpersTest, ClosingAModuleWindowWithoutOnCloseRunsTheBase) {
    // The fake then reports OnClose as not found, and the manager has to run the native base
    // version itself.
    Module("LPanel.prefab", {.hasOnClose = false});
    ui_->RegisterModuleWindow("LPanel.prefab");
    auto w = ui_->PopUpWnd("LPanel.prefab");
    Button* button = MakeButton();
    w->AddButtonClickListener(button, [] {});
    // Closes by pointer; `w` keeps the window alive, so its button list can still be read
    // afterwards.
    ui_->CloseWnd(w.get());
    EXPECT_TRUE(button->onClick.empty());
    EXPECT_TRUE(w->m_AllButton.empty());
}

TEST_F(WindowHelpersTest, ImageSpritesFromTheResourceCache) {
    auto texture = std::make_shared<Texture2D>(64, 32);
    auto sprite = Sprite::Create(texture, {0, 0, 40, 20});
    auto other = Sprite::Create(texture, {0, 0, 10, 10});
    // The map holds bare pointers, which stay good because the shared pointers above live to the
    // end of the test.
    std::map<std::string, Object*> cache{{"ui/icon.png", sprite.get()}, {"ui/tex.png", texture.get()}};
    UISeams::loadSprite = [&](const std::string& path) -> Object* {
        auto it = cache.find(path);
        return it == cache.end() ? nullptr : it->second;
    };
    // Callbacks are parked here instead of being run, so the test decides when a load finishes and
    // with what result.
    std::vector<std::pair<std::string, std::function<void(Object*)>>> pending;
    UISeams::loadSpriteAsync = [&](const std::string& path, int priority, std::function<void(Object*)> done) {
        EXPECT_EQ(priority, 1);
        pending.emplace_back(path, std::move(done));
    };
    auto* go = GameObject::Create("image");
    RectTransform::ConvertInPlace(go);
    auto* image = go->AddComponent<Image>();
    stage::Window w;

    // The first case sizes the image to the sprite's 40 by 20. The two failing ones must leave
    // both sprite and size as they were, even when native sizing is asked for.
    const struct {
        const char* path;
        bool native, ok;
        Vector2 size;
    } cases[] = {
        {"ui/icon.png", true, true, {40, 20}},
        {"ui/missing.png", true, false, {40, 20}},
        {"ui/tex.png", false, false, {40, 20}},  // a texture, not a sprite
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(w.ChangeImageSprite(c.path, image, c.native), c.ok);
        EXPECT_EQ(image->sprite(), sprite) << "a failed load keeps the old sprite";
        EXPECT_EQ(image->rectTransform()->sizeDelta(), c.size);
    }
    // Without an image to fill the call fails, although the sprite itself could be loaded.
    EXPECT_FALSE(w.ChangeImageSprite("ui/icon.png", nullptr, true));

    // Asynchronous: a sprite arrives; a non-sprite clears; an image gone
    // meanwhile is left alone.
    w.ChangImageSpriteAsync("ui/other.png", image, false);
    w.ChangImageSpriteAsync("ui/tex.png", image, false);
    w.ChangImageSpriteAsync("ui/other.png", nullptr, false);
    // Three calls were made but two loads are waiting: the call with a null image asks for
    // nothing.
    ASSERT_EQ(pending.size(), 2u);
    pending[0].second(other.get());
    EXPECT_EQ(image->sprite(), other);
    EXPECT_EQ(image->rectTransform()->sizeDelta(), (Vector2{40, 20})) << "not sized unless asked";
    // The same callback is run again with nothing, which must not clear the sprite, whereas an
    // object of the wrong type does so below.
    pending[0].second(nullptr);
    EXPECT_EQ(image->sprite(), other) << "nothing loaded: nothing changes";
    pending[1].second(texture.get());
    EXPECT_EQ(image->sprite(), nullptr);
    w.ChangImageSpriteAsync("ui/icon.png", image, true);
    // Removes the image at once, with no frame in between, while its load is still waiting.
    DestroyImmediate(go);
    pending[2].second(sprite.get());  // no crash on the dead image
}

}  // namespace
}  // namespace stage_test
