#pragma once
// CCTestController: the role test panel of the development scenes.
//
// It creates a test role from a record in the editor folder, then lists the
// content folders (one item per file, made one a frame by the shared
// instantiation queue) and applies what is clicked through the consoles'
// targets (TestInterface::targets()). Every object it uses is found by name
// under its own transform when it is enabled.
//
// Each enable wires its controls; each disable takes off what that enable
// added, so a re-enabled panel runs every action once. The listing, list
// and wiring code is TestListPanel's, which the emoji panel shares.
//
// The 2D role panel (CCTestController_2D) replaces the default creation and
// adds its buttons; the rest is this panel's. Main thread only.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "devtools/panels/test_list_panel.h"
#include "engine/ui/widgets.h"
#include "records/role_info.pb.h"
#include "records/role_types.h"

namespace avatar {
class makeup;
}

namespace stage {

class CCTestChangeMakeUp;

class CCTestController : public TestListPanel {
    ENGINE_COMPONENT(CCTestController)
public:
    CCTestController() : TestListPanel("CCTestController") {}
    CCTestController(const CCTestController& o)
        : TestListPanel(o), roleID(o.roleID), defaultRoleConfigPath(o.defaultRoleConfigPath) {}

    std::string roleID;
    bool useConfigCreat = false;
    bool isExportRoleConfig = false;
    std::string defaultRoleConfigPath;
    std::string roleConfigPath;
    std::string makeUpConfigPath;
    std::string emojiConfigEditorPath;
    std::string emojiConfigPath;
    bool isRoleRotate = false;
    float roleRotateSpeed = 0;

    void StartRoleRotate(float speed) {
        isRoleRotate = true;
        roleRotateSpeed = speed;
    }
    void OverRoleRotate() {
        isRoleRotate = false;
        roleRotateSpeed = 0;
    }

    void OnCreatFemaleButtonClick();
    void CCTestChangeClothOnclick(const std::string& typeName, avatar::ClothType type);
    // The file names of one content folder, or nothing for a missing folder.
    std::optional<std::vector<std::string>> GetAssetFileName(const std::string& path);
    // Shows the list of the list button just clicked (the selected object).
    void CCTestButtonClick(const std::optional<std::vector<std::string>>& names, NameAction action);

    // The makeup record "<data>/Editor/<makeUpConfigPath>.config", or nothing
    // (the tip says so) when the file is missing or does not parse.
    std::optional<Tutorial::RoleInfoPB> ReadMakeUpConfig();
    // A colour record's bytes; an absent colour is all four channels 0.
    static std::vector<std::uint8_t> CustomColorToByte(const Tutorial::CustomColor* color);

    // The live makeup mirror added to the role object on first use, and the
    // role's makeup component. Both are looked up once: a role made later is
    // not seen. Null (and nothing kept) while no role of roleID exists.
    CCTestChangeMakeUp* M_ChangeMakeUp();
    avatar::makeup* M_makeup();

    void StartRecordEmojiJPG();
    void StopRecordEmojiJPG();
    void ChangeRecordEmojiJPGRange(const std::string& parameters);

    void OnEnable() override;
    void Update() override;

protected:
    virtual void Init();
    // The creation with neither the template nor a named record chosen;
    // false when nothing was created (the creation panel stays).
    virtual bool CreateDefaultRole();
    // 3D role "1" from an editor record, under a fresh "CreateRole" key.
    void CreateFromRecord(const std::string& record, const std::string& bundle);
    void ShowTestPanels(bool created);

private:
    void WireMakeUpButtons();

    engine::Ref<CCTestChangeMakeUp> m_ChangeMakeUp;
    engine::Ref<avatar::makeup> m_makeup;
    bool changeMakeUpRead_ = false, makeupRead_ = false;
    bool jpgRecording_ = false;
};

}  // namespace stage
