#pragma once
// Test_CanvasControler: the face-data test canvas, a development scene that
// stands in for the host. It leads through three steps (create a test role,
// read its information, the feature menu); the menu plays a test animation,
// cycles the scene's cameras and opens the screenshot panel of the batch
// tool (Test_ScreenShot), the clothes panel with one selector per cloth slot
// (Test_ChangeClothes) and the face-slider scroll view.
//
// Test_CanvasControler, Test_RoleInfoLogic, Test_ScreenShot,
// Test_ChangeClothes and Test_RoleInfo sit on one object and find each other
// there. Every control is found by name below the canvas at each enable; a
// missing one is logged and skipped. Each enable wires its buttons under its
// own key and each disable takes exactly those off, so a re-enabled canvas
// acts once per click. The camera list is rebuilt at each enable.
//
// Clothes items come one a frame from the shared instantiation queue. A
// closing destroys the items placed so far; an item that arrives for an
// opening since closed is destroyed on arrival, also after a quick reopen.
// Main thread only.

#include <string>
#include <vector>

#include "devtools/face_data/test_change_clothes.h"
#include "devtools/face_data/test_role_info_logic.h"
#include "devtools/face_data/test_screen_shot.h"
#include "engine/core/game_object.h"
#include "engine/core/mono_behaviour.h"
#include "engine/ui/text.h"
#include "engine/ui/widgets.h"

namespace stage {

class Test_CanvasControler final : public engine::MonoBehaviour {
    ENGINE_COMPONENT(Test_CanvasControler)
public:
    Test_CanvasControler() = default;
    Test_CanvasControler(const Test_CanvasControler& o)
        : engine::MonoBehaviour(o), m_ActiveCameraChange(o.m_ActiveCameraChange) {}

    engine::Ref<Test_RoleInfoLogic> m_RoleInfoLogic;
    engine::Ref<Test_ScreenShot> m_ScreenShot;
    engine::Ref<Test_ChangeClothes> m_ChangeClothes;
    engine::Ref<engine::GameObject> CreatRolePanel, GetRoleInfoPanel, FeatureMenuPanel;
    engine::Ref<engine::Button> CreatMaleButton, CreatFemaleButton, GetRoleInfoButton, PlayAnimationButton;
    bool m_ActiveCameraChange = true;
    std::vector<engine::Ref<engine::GameObject>> m_AllCameras;
    int m_CurCameraIndex = 0;
    engine::Ref<engine::Button> ChangeCameraButton;
    engine::Ref<engine::GameObject> ScreenShotPanel;
    engine::Ref<engine::Button> OpenOrCloseScreenShotPanelButton;
    engine::Ref<engine::Button> StartChangeFaceAndScreenShotAndSaveFaceButton,
        StartLoadFaceDataAndChangeFaceAndScreenShotButton, LoadOneFaceJsonButton, LoadLastFaceJsonButton,
        LoadNextFaceJsonButton, CloseOneFaceControlButton, AmendJsonButton, DeleteJsonByPngButton;
    engine::Ref<engine::Text> OpenOrCloseScreenShotPanelText;
    engine::Ref<engine::GameObject> ChangeClothesPanel, ChangeClothesItemPrefab, ChangeClothesPanelContent;
    engine::Ref<engine::Button> OpenOrCloseChangeClothesPanelButton;
    engine::Ref<engine::Text> OpenOrCloseChangeClothesPanelText;
    engine::Ref<engine::GameObject> ChangeFaceScrollView;
    engine::Ref<engine::Button> OpenOrCloseChangeFaceScrollViewButton;
    engine::Ref<engine::Text> OpenOrCloseChangeFaceScrollViewText;

    // The first object named `targetName` below `root` (the canvas when
    // null), depth-first in child order; `root` itself never matches.
    engine::GameObject* GetTargetInRoot(const std::string& targetName, engine::Transform* root = nullptr) const;

    void OnChangeCameraButtonClick();
    void OnOpenChangeClothesPanelButtonClick();
    // Open state of the three panels (their buttons' current action).
    bool screenShotPanelOpen() const noexcept { return screenShotOpen_; }
    bool clothesPanelOpen() const noexcept { return clothesOpen_; }
    bool faceScrollViewOpen() const noexcept { return faceOpen_; }

    void OnEnable() override;
    void OnDisable() override;

private:
    void Init();
    void Wire(engine::Button* button, std::function<void()> action);
    void SetScreenShotPanel(bool open);
    void SetClothesPanel(bool open);
    void SetFaceScrollView(bool open);
    void ShowBrowseButtons(bool show);
    static void Show(engine::GameObject* go, bool on) {
        if (go) go->SetActive(on);
    }

    std::vector<engine::Ref<engine::Button>> wired_;
    bool screenShotOpen_ = false, clothesOpen_ = false, faceOpen_ = false;
    int placedItems_ = 0;
    // Which opening of the clothes panel is current; items queued by an
    // earlier one are destroyed when they arrive.
    int clothesOpening_ = 0;
};

}  // namespace stage
