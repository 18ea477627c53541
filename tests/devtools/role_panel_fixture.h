/*
 * Prepares a role panel that tests can drive by clicking its buttons, and takes it down again
 * afterwards. SetUp resets the shared test interface and callback manager, builds the named
 * controls, calls AddControls and then AddPanel, and activates the root last, so the panel is
 * enabled with its controls in place. A test then binds functions in TestInterface::targets(),
 * presses buttons through Click and compares the recorded calls, texts and lists. TearDown
 * restores the bundle mode and resets both shared objects, so one test's bindings do not reach the
 * next.
 */
#pragma once
// The role test panels' fixture: a small scene with the panel's controls
// under an inactive root, an instantiation queue in test mode, an event
// system, pinned callback keys and the folder mode. Subclasses choose the
// panel and add their own controls.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>

#include "content/init_native_interaction.h"
#include "core/app_const.h"
#include "core/callback_manager.h"
#include "devtools/console/test_interface.h"
#include "devtools/panels/role_test_panel.h"
#include "engine/core/application.h"
#include "engine/core/game_object.h"
#include "engine/core/transform.h"
#include "engine/ui/event_system.h"
#include "engine/ui/text.h"
#include "engine/ui/widgets.h"
#include "tests/support/player_fixture.h"

namespace stage::panel_test {

namespace fs = std::filesystem;
using engine::GameObject;

// The makeup-record buttons, in the panel's order.
inline const char* const kMakeUpButtons[] = {
    "SetEyebrowConfigButton",     "SetEyeLashesConfigButton",       "SetEyelineConfigButton",
    "SetEyeMakeupeConfigButton",  "SetEyeLidConfigButton",          "SetPupilMaskConfigButton",
    "SetWhitesLightConfigButton", "SetPupilCorneaSizeConfigButton", "SetBlushConfigButton",
    "SetFaceLineConfigButton",    "SetLipGlossConfigButton",        "SetFlashPointConfigButton",
    "SetSkinConfigButton",        "SetHairConfigButton",
};

class RolePanelTest : public stage_test::PlayerFixture {
protected:
    void SetUp() override {
        PlayerFixture::SetUp();
        TestInterface::Reset();
        CallBackManager::Reset();
        // Ignores the requested range and counts 1, 2, 3 and so on, so callback keys are the same
        // in every run and the numbers drawn do not repeat within a test.
        CallBackManager::instance().setRandomSource([n = 0](int, int) mutable { return ++n; });
        // BundleMode is static and outlives the test, so its value is saved for TearDown; tests
        // may change it freely in between.
        savedBundle_ = AppConst::BundleMode;
        AppConst::BundleMode = false;

        auto* q = GameObject::Create("InitNativeInteraction");
        q->AddComponent<InitNativeInteraction>()->IsTest = true;
        GameObject::Create("EventSystem")->AddComponent<engine::EventSystem>();

        root = GameObject::Create("CCTestPanel");
        root->SetActive(false);
        for (const char* n : {"CreatRolePanel", "Panels", "TestPanel", "OtherPanel", "SetUIActiveToggle", "ItemsPanel",
                              "RecordEmojiJPGRange"})
            Child(n);
        // The Button sits on the item itself and the Text on a child, the shape the list tests
        // rely on when they click an item and read its caption.
        auto* item = Child("ItemPrefab");
        item->AddComponent<engine::Button>();
        Child("Label", item)->AddComponent<engine::Text>();
        item->SetActive(false);
        for (const char* n : {"ItemTopText", "RoleConfigTipText", "MakeUpConfigTipText", "EmojiConfigTipText",
                              "RecordEmojiJPGText"})
            Child(n)->AddComponent<engine::Text>();
        for (const char* n : {"SetExportRoleConfigToggle", "SetUseRoleConfigToggle", "SetFacialCaptureToggle",
                              "MakeUpToggle", "MakeUpConfigToggle"})
            Child(n)->AddComponent<engine::Toggle>();
        for (const char* n : {"RoleConfigInputField", "MakeUpConfigInputField", "RecordJPGValueInputField",
                              "EmojiConfigInputField"})
            Child(n)->AddComponent<engine::InputField>();
        for (const char* n : {"CreatFemaleButton", "RecordEmojiJPGButton", "ChangeHairButton", "PlayCarmeraAnimButton",
                              "Change2DScenesButton", "ChengeHightLightButton", "PlayHandAnimButton",
                              "PlayBodyAnimButton", "EmojiListButton"})
            Child(n)->AddComponent<engine::Button>();
        for (const char* n : kMakeUpButtons) Child(n)->AddComponent<engine::Button>();
        AddControls();
        // Until this line panel is null, so AddControls must not use it.
        panel = AddPanel(root);
        root->SetActive(true);
    }
    void TearDown() override {
        AppConst::BundleMode = savedBundle_;
        // Targets bound by a test capture its locals, which are gone by now, so they are dropped
        // before the base class takes the player down.
        TestInterface::Reset();
        CallBackManager::Reset();
        PlayerFixture::TearDown();
    }

    // The panel under test, added to the root of its controls (inactive).
    virtual CCTestController* AddPanel(GameObject* panelRoot) { return panelRoot->AddComponent<CCTestController>(); }
    // Controls only some panels have, made before the panel is added.
    virtual void AddControls() {}

    GameObject* Child(const char* name, GameObject* parent = nullptr) {
        auto* go = GameObject::Create(name);
        // Without a parent the object goes under root, so root must be created first.
        go->transform()->SetParent((parent ? parent : root)->transform(), false);
        return go;
    }
    GameObject* Named(const std::string& n) {
        // Searches depth first from root and returns the first match, inactive objects included,
        // or null when there is none. Objects outside root, such as the event system, are not
        // found. The std::function lets the lambda call itself.
        std::function<GameObject*(engine::Transform*)> find = [&](engine::Transform* t) -> GameObject* {
            if (t->gameObject()->name() == n) return t->gameObject();
            for (int i = 0; i < t->childCount(); ++i)
                if (auto* g = find(t->GetChild(i))) return g;
            return nullptr;
        };
        return find(root->transform());
    }
    // A click as the event system makes it: the button is selected first.
    void Click(const std::string& button) {
        auto* go = Named(button);
        // A failed assertion leaves only Click; the calling test goes on with its next line.
        ASSERT_NE(go, nullptr) << button;
        engine::EventSystem::current()->SetSelectedGameObject(go);
        // The event is invoked directly with no check that the object is active, so a button on a
        // hidden panel fires too.
        go->GetComponent<engine::Button>()->onClick.Invoke();
    }
    // Makes the missing parent folders and writes one byte, replacing any earlier content.
    void Touch(const fs::path& file) {
        fs::create_directories(file.parent_path());
        std::ofstream(file) << "x";
    }
    // Only builds the path, for example Main/Part1/Emoji below the data path; the folder need not
    // exist.
    fs::path Part1(const std::string& folder) {
        return fs::path(engine::Application::dataPath()) / "Main/Part1" / folder;
    }
    // Gives the names of the active items in the order they were made; hidden items stay in
    // PanelDic but are left out.
    std::vector<std::string> Shown(const std::string& list) {
        std::vector<std::string> out;
        for (auto* item : panel->PanelDic[list])
            if (item->activeSelf()) out.push_back(item->name());
        return out;
    }
    // Folder listings come in no fixed order, so names are sorted before comparing. The copy
    // leaves the caller's list as it was.
    static std::vector<std::string> Sorted(std::vector<std::string> v) {
        std::sort(v.begin(), v.end());
        return v;
    }

    GameObject* root = nullptr;
    CCTestController* panel = nullptr;
    // The initial value is overwritten in SetUp before TearDown reads it.
    bool savedBundle_ = true;
};

}  // namespace stage::panel_test
