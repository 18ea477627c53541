/*
 * Turns button clicks on the test canvas into panel switches and calls on the sibling components.
 * Init runs on each enable: it looks the controls up by name, rebuilds the camera list, wires the
 * handlers, then sets the starting view, so the later stages rely on the earlier lookups. Three
 * open flags drive the toggle buttons, and each Set function moves flag, panel and caption
 * together. Clothes items arrive asynchronously, so clothesOpening_ ties each queued item to the
 * opening that asked for it, and placedItems_ gives its row.
 */
#include "devtools/face_data/test_canvas_controler.h"

#include "content/init_native_interaction.h"
#include "core/utility_tools.h"
#include "engine/core/debug.h"
#include "engine/core/transform.h"
#include "engine/ui/rect_transform.h"
#include "records/role_types.h"

namespace stage {

namespace {

constexpr const char* kOpenScreenShot = "打开截图面板";
constexpr const char* kCloseScreenShot = "关闭截图面板";
constexpr const char* kOpenClothes = "打开换装面板";
constexpr const char* kCloseClothes = "关闭换装面板";
constexpr const char* kOpenFace = "打开捏脸面板";
constexpr const char* kCloseFace = "关闭捏脸面板";

// Captions are looked up by name and may be null, so callers pass them on unchecked.
void SetCaption(engine::Text* text, const char* caption) {
    if (text) text->setText(caption);
}

}  // namespace

engine::GameObject* Test_CanvasControler::GetTargetInRoot(const std::string& targetName,
                                                          engine::Transform* root) const {
    auto* t = UtilityTools::FindChildRecursion(root ? root : transform(), targetName);
    return t ? t->gameObject() : nullptr;
}

void Test_CanvasControler::OnEnable() { Init(); }

// Walks wired_, not the button fields, because the fields may be looked up afresh while wired_
// holds exactly the buttons that carry a listener. References that no longer resolve are skipped.
void Test_CanvasControler::OnDisable() {
    for (auto& b : wired_)
        if (auto* button = b.get()) button->onClick.Remove(this);
    wired_.clear();
}

// The one place where Init adds listeners. Each button is also recorded for OnDisable; a listener
// added without this record would outlive the disable and run twice per click after the next
// enable. A null button is ignored, so Init need not check its lookups.
void Test_CanvasControler::Wire(engine::Button* button, std::function<void()> action) {
    if (!button) return;
    button->onClick.Add(this, std::move(action));
    wired_.emplace_back(button);
}

void Test_CanvasControler::Init() {
    auto* self = gameObject();
    // The click handlers test these references when they run, so a missing component costs its own
    // action but not the panel switch.
    m_RoleInfoLogic = self->GetComponent<Test_RoleInfoLogic>();
    m_ScreenShot = self->GetComponent<Test_ScreenShot>();
    m_ChangeClothes = self->GetComponent<Test_ChangeClothes>();

    auto object = [this](const char* name) -> engine::GameObject* {
        auto* go = GetTargetInRoot(name);
        if (!go) engine::Debug::LogError(std::string("Test_CanvasControler: no \"") + name + "\"");
        return go;
    };
    // Logs only when the object exists without a Button; a missing object has already been logged
    // by object().
    auto button = [&](const char* name) -> engine::Button* {
        auto* go = object(name);
        auto* b = go ? go->GetComponent<engine::Button>() : nullptr;
        if (go && !b) engine::Debug::LogError(std::string("Test_CanvasControler: \"") + name + "\" is no button");
        return b;
    };
    // Searches below the button itself, not the whole canvas. A missing button therefore logs
    // twice, once for itself and once for its caption.
    auto caption = [this](engine::Button* b, const char* name) -> engine::Text* {
        auto* go = b ? GetTargetInRoot(name, b->transform()) : nullptr;
        auto* t = go ? go->GetComponent<engine::Text>() : nullptr;
        if (!t) engine::Debug::LogError(std::string("Test_CanvasControler: no caption \"") + name + "\"");
        return t;
    };
    CreatRolePanel = object("CreatRolePanel");
    GetRoleInfoPanel = object("GetRoleInfoPanel");
    FeatureMenuPanel = object("FeatureMenuPanel");
    ScreenShotPanel = object("ScreenShotPanel");
    ChangeClothesPanel = object("ChangeClothesPanel");
    ChangeFaceScrollView = object("ChangeFaceScrollView");
    CreatMaleButton = button("CreatMaleButton");
    CreatFemaleButton = button("CreatFemaleButton");
    GetRoleInfoButton = button("GetRoleInfoButton");
    PlayAnimationButton = button("PlayAnimationButton");
    ChangeCameraButton = button("ChangeCameraButton");
    OpenOrCloseScreenShotPanelButton = button("OpenOrCloseScreenShotPanelButton");
    OpenOrCloseChangeClothesPanelButton = button("OpenOrCloseChangeClothesPanelButton");
    OpenOrCloseChangeFaceScrollViewButton = button("OpenOrCloseChangeFaceScrollViewButton");
    StartChangeFaceAndScreenShotAndSaveFaceButton = button("StartChangeFaceAndScreenShotAndSaveFaceButton");
    StartLoadFaceDataAndChangeFaceAndScreenShotButton = button("StartLoadFaceDataAndChangeFaceAndScreenShotButton");
    LoadOneFaceJsonButton = button("LoadOneFaceJsonButton");
    LoadLastFaceJsonButton = button("LoadLastFaceJsonButton");
    LoadNextFaceJsonButton = button("LoadNextFaceJsonButton");
    CloseOneFaceControlButton = button("CloseOneFaceControlButton");
    AmendJsonButton = button("AmendJsonButton");
    DeleteJsonByPngButton = button("DeleteJsonByPngButton");
    // The item template is an object below the canvas, not a separate asset, which is why opening
    // the clothes panel hides it afterwards.
    ChangeClothesItemPrefab = object("ChangeClothesItemPrefab");
    ChangeClothesPanelContent = object("ChangeClothesPanelContent");
    OpenOrCloseScreenShotPanelText = caption(OpenOrCloseScreenShotPanelButton, "OpenOrCloseScreenShotPanelText");
    OpenOrCloseChangeClothesPanelText =
        caption(OpenOrCloseChangeClothesPanelButton, "OpenOrCloseChangeClothesPanelText");
    OpenOrCloseChangeFaceScrollViewText =
        caption(OpenOrCloseChangeFaceScrollViewButton, "OpenOrCloseChangeFaceScrollViewText");

    // The camera list is rebuilt, so a re-enable does not cycle through
    // every camera twice.
    m_AllCameras.clear();
    // The index must go back with the list, since it is used below without a range check.
    m_CurCameraIndex = 0;
    auto* rig = engine::GameObject::Find("CameraController");
    if (!rig) {
        // Init never sets this back to true, so cycling stays off on later enables unless outside
        // code turns it on.
        m_ActiveCameraChange = false;
    } else if (m_ActiveCameraChange) {
        // Only direct children count, with no check for a camera component; their order is the
        // order in which the button cycles.
        for (auto* child : rig->transform()->children()) {
            engine::Debug::Log(child->gameObject()->name());
            m_AllCameras.emplace_back(child->gameObject());
        }
    }

    // Both create buttons lead to the same second step. The panels switch even when no role logic
    // was found.
    Wire(CreatMaleButton, [this] {
        if (auto* logic = m_RoleInfoLogic.get()) logic->CreatMale();
        Show(GetRoleInfoPanel, true);
        Show(CreatRolePanel, false);
    });
    Wire(CreatFemaleButton, [this] {
        if (auto* logic = m_RoleInfoLogic.get()) logic->CreatFemaleRole();
        Show(GetRoleInfoPanel, true);
        Show(CreatRolePanel, false);
    });
    Wire(GetRoleInfoButton, [this] {
        if (auto* logic = m_RoleInfoLogic.get()) logic->GetRoleInfo();
        Show(FeatureMenuPanel, true);
        Show(GetRoleInfoPanel, false);
    });
    Wire(PlayAnimationButton, [this] {
        if (auto* logic = m_RoleInfoLogic.get()) logic->PlayAnimation();
    });
    Wire(ChangeCameraButton, [this] { OnChangeCameraButtonClick(); });
    // Must agree with the panels hidden below: the handlers read the flag at click time, so a
    // first click computes !false and opens.
    screenShotOpen_ = clothesOpen_ = faceOpen_ = false;
    Wire(OpenOrCloseScreenShotPanelButton, [this] { SetScreenShotPanel(!screenShotOpen_); });
    Wire(OpenOrCloseChangeClothesPanelButton, [this] { SetClothesPanel(!clothesOpen_); });
    Wire(OpenOrCloseChangeFaceScrollViewButton, [this] { SetFaceScrollView(!faceOpen_); });
    // Wraps a member function as a click handler. The component is resolved at each click, not
    // when wired, and op is captured by value because the handler outlives this call.
    auto tool = [this](void (Test_ScreenShot::*op)()) {
        return [this, op] {
            if (auto* s = m_ScreenShot.get()) (s->*op)();
        };
    };
    Wire(StartChangeFaceAndScreenShotAndSaveFaceButton, tool(&Test_ScreenShot::StartChangeFaceAndScreenShotAndSaveJson));
    Wire(StartLoadFaceDataAndChangeFaceAndScreenShotButton, tool(&Test_ScreenShot::StartLoadJsonAndScreenShot));
    // Written out instead of using tool() because it also reveals the browse buttons. They go away
    // with the close button or with the next toggle of the screenshot panel.
    Wire(LoadOneFaceJsonButton, [this] {
        if (auto* s = m_ScreenShot.get()) s->LoadOneFaceDataFromJson();
        ShowBrowseButtons(true);
    });
    Wire(LoadLastFaceJsonButton, tool(&Test_ScreenShot::LoadLastFaceDataFromJson));
    Wire(LoadNextFaceJsonButton, tool(&Test_ScreenShot::LoadNextFaceDataFromJson));
    Wire(CloseOneFaceControlButton, [this] { ShowBrowseButtons(false); });
    Wire(AmendJsonButton, tool(&Test_ScreenShot::AmendJson));
    Wire(DeleteJsonByPngButton, tool(&Test_ScreenShot::DeleteJsonByPng));

    SetCaption(OpenOrCloseScreenShotPanelText, kOpenScreenShot);
    SetCaption(OpenOrCloseChangeClothesPanelText, kOpenClothes);

    for (auto* panel : {CreatRolePanel.get(), GetRoleInfoPanel.get(), FeatureMenuPanel.get(), ScreenShotPanel.get(),
                        ChangeClothesPanel.get(), ChangeFaceScrollView.get()})
        Show(panel, false);
    if (!m_ActiveCameraChange) {
        if (auto* b = ChangeCameraButton.get()) b->gameObject()->SetActive(false);
    } else {
        // Leaves exactly the camera at m_CurCameraIndex showing, the state
        // OnChangeCameraButtonClick starts from. With an empty rig nothing is shown and the
        // button's click does nothing.
        for (auto& camera : m_AllCameras) Show(camera, false);
        if (!m_AllCameras.empty()) Show(m_AllCameras[m_CurCameraIndex], true);
    }
    // Has to follow the loop that hides the panels, as this one is among them.
    Show(CreatRolePanel, true);
}

void Test_CanvasControler::OnChangeCameraButtonClick() {
    const int n = static_cast<int>(m_AllCameras.size());
    if (n == 0) return;
    Show(m_AllCameras[m_CurCameraIndex], false);
    // Wraps at the end: with three cameras the index runs 0, 1, 2, 0. With one camera it stays 0,
    // and the camera is switched off and on again.
    m_CurCameraIndex = m_CurCameraIndex < n - 1 ? m_CurCameraIndex + 1 : 0;
    Show(m_AllCameras[m_CurCameraIndex], true);
}

void Test_CanvasControler::ShowBrowseButtons(bool show) {
    for (auto* b : {LoadLastFaceJsonButton.get(), LoadNextFaceJsonButton.get(), CloseOneFaceControlButton.get()})
        if (b) b->gameObject()->SetActive(show);
}

// The caption names what the next click will do, so an open panel carries the close text.
void Test_CanvasControler::SetScreenShotPanel(bool open) {
    screenShotOpen_ = open;
    Show(ScreenShotPanel, open);
    SetCaption(OpenOrCloseScreenShotPanelText, open ? kCloseScreenShot : kOpenScreenShot);
    // Runs on opening as well as closing, so the panel opens without browse buttons whatever state
    // they were left in.
    ShowBrowseButtons(false);
}

void Test_CanvasControler::SetFaceScrollView(bool open) {
    faceOpen_ = open;
    Show(ChangeFaceScrollView, open);
    SetCaption(OpenOrCloseChangeFaceScrollViewText, open ? kCloseFace : kOpenFace);
}

// The panel is shown before items are requested. Closing destroys the placed items, so each
// opening builds its selectors anew.
void Test_CanvasControler::SetClothesPanel(bool open) {
    clothesOpen_ = open;
    Show(ChangeClothesPanel, open);
    SetCaption(OpenOrCloseChangeClothesPanelText, open ? kCloseClothes : kOpenClothes);
    if (open) {
        OnOpenChangeClothesPanelButtonClick();
    } else {
        ++clothesOpening_;  // items still queued belong to no opening now
        if (auto* clothes = m_ChangeClothes.get()) clothes->CloseChangeClothesFeature();
    }
}

void Test_CanvasControler::OnOpenChangeClothesPanelButtonClick() {
    placedItems_ = 0;
    // Opening and closing both advance the number. If the first opening is 1, its close makes 2
    // and a reopen 3, so a late item carrying 1 matches neither.
    const int opening = ++clothesOpening_;
    auto* queue = InitNativeInteraction::Instance();
    auto* prefab = ChangeClothesItemPrefab.get();
    // On this return the panel stays open but empty, and the next click closes it as usual.
    if (!queue || !prefab || !ChangeClothesPanelContent) {
        engine::Debug::LogError("Test_CanvasControler: no instantiation queue, item template or content");
        return;
    }
    // The callbacks run later, when the canvas may be gone; a reference can be tested then, where
    // a captured this could not.
    engine::Ref<Test_CanvasControler> self(this);
    // The end value is inclusive. Numbers in the range that name no member are skipped, so gaps in
    // the enum produce no items.
    for (int number = static_cast<int>(avatar::ClothType::Hair); number <= avatar::kClothSlotEnd; ++number) {
        if (!avatar::ClothTypeMemberName(number)) continue;
        const auto type = static_cast<avatar::ClothType>(number);
        queue->InstantiateGameObject(prefab, [self, opening, type](engine::GameObject* item) {
            if (!item) return;
            auto* canvas = self.get();
            // The canvas test must come first, since the other two read through it. A rejected
            // item belongs to nobody yet and is destroyed here.
            if (!canvas || opening != canvas->clothesOpening_ || !canvas->ChangeClothesPanelContent) {
                engine::Destroy(item);
                return;
            }
            auto* content = canvas->ChangeClothesPanelContent->GetComponent<engine::RectTransform>();
            item->transform()->SetParent(canvas->ChangeClothesPanelContent->transform(), false);
            // Must precede CreateChangeClothesItem: the selector finds its buttons and texts in
            // OnEnable, and its Init fills only those already found.
            item->SetActive(true);
            if (auto* rt = item->GetComponent<engine::RectTransform>()) {
                const float h = rt->rect().height;
                rt->setAnchoredPosition({0, 0});
                // Rows have a gap of 5 above them. With h = 40, row 0 sits at -(20 + 5) = -25 and
                // row 1 at -(20 + 5 + 45) = -70.
                rt->setAnchoredPosition3D({0, -(h * 0.5f + 5 + (h + 5) * canvas->placedItems_), 0});
                ++canvas->placedItems_;
                // Uses the count after the increment, so this row is included: two rows of height
                // 40 give 45 * 2 = 90, the lower edge of row 1 when measured from its centre at
                // -70.
                if (content) content->setSizeDelta({0, (h + 5) * canvas->placedItems_});
            } else {
                // An item without a RectTransform still takes a row number, though the content
                // grows only with the next item that has one.
                ++canvas->placedItems_;
            }
            // Also hands the item over for cleanup: from here on, closing the panel destroys it
            // through Test_ChangeClothes.
            if (auto* clothes = canvas->m_ChangeClothes.get()) clothes->CreateChangeClothesItem(type, item);
        });
    }
    prefab->SetActive(false);
}

}  // namespace stage
