// The UI manager with the script module's windows: classes made by the
// interpreter and called by name in it, through the seams the stage fills.

#include <gtest/gtest.h>

#include "content/script_host/script_host_bindings.h"
#include "core/ui/ui_manager.h"
#include "core/ui/ui_seams.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/widgets.h"
#include "tests/content/script_host/script_host_fixture.h"

namespace stage_test {
namespace {

using stage::UIManager;
using stage::UISeams;

// Windows of every kind the layer rule cares about, a window that closes
// another and opens a third from OnUpdate, and one without OnClose.
constexpr const char* kWindows = R"(
    local function add(s) Recorder.Add(s) end
    local function args(a, b, c) return tostring(a) .. "," .. tostring(b) .. "," .. tostring(c) end

    local Shop = class("HotFix_Project.ShopUi", "Window")
    function Shop:Awake(a, b, c) add("Shop.Awake " .. args(a, b, c) .. " " .. self.GameObject.name) end
    function Shop:Start(a, b, c) add("Shop.Start") end
    function Shop:OnShow(a, b, c) add("Shop.OnShow " .. args(a, b, c)) end
    function Shop:GetWindowType() return EWindowType.Popup end
    function Shop:OnDisable() add("Shop.OnDisable") end
    function Shop:OnClose() add("Shop.OnClose") end

    local Plain = class("HotFix_Project.Shop.prefab", "Window")
    function Plain:OnShow(a, b, c) add("Plain.OnShow " .. self.Name) end
    function Plain:GetWindowType() return 2 end

    local Bag = class("HotFix_Project.BagUi", "Window")
    function Bag:OnUpdate()
      add("Bag.OnUpdate")
      if not self.done then
        self.done = true
        UIManager.CloseWnd("ShopPanel.prefab", false)
        local opened = UIManager.PopUpWnd("NotePanel.prefab", true, false, "from bag", nil, nil)
        add("opened " .. tostring(opened ~= nil))
      end
    end

    local Note = class("HotFix_Project.NoteUi", "Window")
    function Note:OnShow(a, b, c) add("Note.OnShow " .. tostring(a)) end
    function Note:OnUpdate() add("Note.OnUpdate") end

    local Main = class("HotFix_Project.Main")
    function Main.gmain()
      for _, name in ipairs({"ShopPanel.prefab", "Shop.prefab", "BagPanel.prefab", "NotePanel.prefab",
                             "GhostPanel.prefab"}) do
        UIManager.Register(name)
      end
    end
)";

// Puts five empty templates, a UI root with a normal and a popup layer, and the loaded window
// module in place before a test. The Lua methods report through Recorder.Add into record_, so a
// test opens, updates or closes windows and compares the entries with Take().
class ModuleWindowsTest : public ScriptHostFixture {
protected:
    void SetUp() override {
        // The base SetUp clears the script bindings before it adds Recorder, so it has to run
        // ahead of RegisterScriptHostBindings(); in the other order the bindings registered here
        // would be lost.
        ScriptHostFixture::SetUp();
        UISeams::Reset();
        stage::RegisterScriptHostBindings();
        stage::InstallModuleWindowSeams();
        UISeams::loadWindowTemplate = [this](const std::string& location) -> engine::GameObject* {
            auto it = templates_.find(location);
            return it == templates_.end() ? nullptr : it->second;
        };
        // GhostPanel gets a template although the module has no class for it, so its failure to
        // open comes from the missing class and not from a missing template.
        for (const char* location : {"ShopPanel", "Shop", "BagPanel", "NotePanel", "GhostPanel"}) {
            auto* go = engine::GameObject::Create(location);
            engine::RectTransform::ConvertInPlace(go);
            templates_[location] = go;
        }
        auto* root = engine::RectTransform::ConvertInPlace(engine::GameObject::Create("UIRoot"));
        wnd_ = engine::RectTransform::ConvertInPlace(engine::GameObject::Create("WndRoot"));
        pop_ = engine::RectTransform::ConvertInPlace(engine::GameObject::Create("PopupWndRoot"));
        ui_ = engine::GameObject::Create("GameStart_Digital")->AddComponent<UIManager>();
        ui_->Init(root, wnd_, pop_, nullptr, nullptr);
        // Loading runs Main.gmain, which calls UIManager.Register for the five names, so the
        // bindings, the seams and the UI manager are set up first.
        WritePersistentModule(Module({{"Windows.lua", kWindows}}));
        RunCheckHotUpdate();
        // The routine also finishes after a failed load, hence this check; a fatal failure in
        // SetUp keeps the test body from running.
        ASSERT_TRUE(stage::ILRuntimeManager::Instance().loaded());
    }
    void TearDown() override {
        // loadWindowTemplate captures this, so the seams are cleared before the fixture goes.
        UISeams::Reset();
        ScriptHostFixture::TearDown();
    }
    // Leaves record_ empty, so each comparison sees just the calls since the previous Take().
    std::vector<std::string> Take() { return std::exchange(record_, {}); }

    // Keyed by location without the extension: "ShopPanel.prefab" is looked up as "ShopPanel".
    std::map<std::string, engine::GameObject*> templates_;
    engine::RectTransform* wnd_ = nullptr;
    engine::RectTransform* pop_ = nullptr;
    UIManager* ui_ = nullptr;
};

TEST_F(ModuleWindowsTest, ModuleWindowsOpenInTheirLayerAndAreDrivenByName) {
    Take();
    // The last three arguments go to Awake and OnShow by position; the empty one arrives in Lua as
    // nil, which gives "a,2,nil".
    auto shop = ui_->PopUpWnd("ShopPanel.prefab", true, false, std::string("a"), std::int64_t{2}, {});
    ASSERT_NE(shop, nullptr);
    EXPECT_EQ(Take(), (std::vector<std::string>{"Shop.Awake a,2,nil ShopPanel(Clone)", "Shop.Start",
                                                "Shop.OnShow a,2,nil"}));
    // The class name comes from the window name: "ShopPanel.prefab" becomes "ShopUi", while
    // "Shop.prefab", with no "Panel" in it, keeps its whole name as "HotFix_Project.Shop.prefab".
    EXPECT_EQ(shop->HotFixClassName, "HotFix_Project.ShopUi");
    EXPECT_EQ(shop->Transform->parent(), pop_) << "GetWindowType answered Popup";

    // Open again: the same window, OnShow with the new parameters.
    EXPECT_EQ(ui_->PopUpWnd("ShopPanel.prefab", true, false, std::string("b")), shop);
    // Awake and Start belong to the first opening and do not run again; parameters left out arrive
    // as nil.
    EXPECT_EQ(Take(), std::vector<std::string>{"Shop.OnShow b,nil,nil"});

    auto plain = ui_->PopUpWnd("Shop.prefab");
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(plain->GameObject->name(), "Shop(Clone)");
    EXPECT_EQ(plain->Transform->parent(), wnd_) << "2 is not Popup";
    auto bag = ui_->PopUpWnd("BagPanel.prefab");
    ASSERT_NE(bag, nullptr);
    EXPECT_EQ(bag->Transform->parent(), wnd_) << "no GetWindowType: Normal";
    Take();

    // A registered name whose class the module lacks opens nothing.
    EXPECT_EQ(ui_->PopUpWnd("GhostPanel.prefab"), nullptr);
    EXPECT_TRUE(LogContains(engine::LogType::Error, "HotFix_Project.GhostUi"));
    EXPECT_EQ(ui_->FindWndByName("GhostPanel.prefab"), nullptr);

    // Bag's OnUpdate closes the shop and opens the note from the module; the
    // shop is not driven again, the note from the next step.
    engine::Ref<engine::GameObject> shopObject = shop->GameObject.get();
    ui_->OnUpdate();
    // Closing and opening take effect at once, inside Bag's OnUpdate, so their entries stand
    // between "Bag.OnUpdate" and "opened true". Note is shown in this step but gets no OnUpdate
    // until the next one.
    EXPECT_EQ(Take(), (std::vector<std::string>{"Bag.OnUpdate", "Shop.OnDisable", "Shop.OnClose",
                                                "Note.OnShow from bag", "opened true"}));
    EXPECT_EQ(ui_->FindWndByName("ShopPanel.prefab"), nullptr);
    // The name is gone at once, but the object is checked after a whole frame, through the Ref
    // taken while the window was still open.
    engine::Player::Frame();
    EXPECT_FALSE(shopObject) << "a closed window does not stay on screen";
    ui_->OnUpdate();
    EXPECT_EQ(Take(), (std::vector<std::string>{"Bag.OnUpdate", "Note.OnUpdate"}));

    // A module window without OnClose still drops its listeners.
    auto* button = engine::GameObject::Create("button")->AddComponent<engine::Button>();
    // The button is not a child of the window, so it outlives CloseAllWnd() and its click list can
    // still be read afterwards.
    bag->AddButtonClickListener(button, [] {});
    ui_->CloseAllWnd();
    EXPECT_TRUE(button->onClick.empty());
    EXPECT_TRUE(ui_->windows().empty());
}

}  // namespace
}  // namespace stage_test
