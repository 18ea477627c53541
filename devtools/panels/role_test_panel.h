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
// added, so a re-enabled panel runs every action once.
//
// The 2D role panel (CCTestController_2D) replaces the default creation and
// adds its buttons; the rest is this panel's. Main thread only.

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/mono_behaviour.h"
#include "engine/core/object.h"
#include "engine/ui/widgets.h"
#include "records/role_types.h"

namespace stage {

class CCTestController : public engine::MonoBehaviour {
    ENGINE_COMPONENT(CCTestController)
public:
    CCTestController() = default;
    CCTestController(const CCTestController& o)
        : engine::MonoBehaviour(o), roleID(o.roleID), defaultRoleConfigPath(o.defaultRoleConfigPath) {}

    using NameAction = std::function<void(const std::string& name)>;

    std::string roleID;
    bool useConfigCreat = false;
    bool isExportRoleConfig = false;
    std::string defaultRoleConfigPath;
    std::string roleConfigPath;
    std::string makeUpConfigPath;
    std::string emojiConfigEditorPath;
    std::string emojiConfigPath;
    std::string currentPanel;
    std::map<std::string, std::vector<engine::GameObject*>> PanelDic;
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

    void StartRecordEmojiJPG();
    void StopRecordEmojiJPG();
    void ChangeRecordEmojiJPGRange(const std::string& parameters);

    void OnEnable() override;
    void OnDisable() override;
    void Update() override;

protected:
    // Finds a control under the panel's transform by name (depth-first).
    engine::GameObject* Find(const std::string& name) const;
    template <class T>
    T* FindComponent(const std::string& name) const {
        auto* go = Find(name);
        return go ? go->GetComponent<T>() : nullptr;
    }
    void SetText(const std::string& textName, const std::string& value) const;
    // Wires a button's click under this panel's key; missing buttons are
    // logged and skipped.
    void OnClick(const std::string& button, std::function<void()> action);
    void OnToggle(const std::string& toggle, std::function<void(bool)> action);
    void OnEdit(const std::string& field, std::function<void(const std::string&)> action);
    virtual void Init();
    // The creation with neither the template nor a named record chosen;
    // false when nothing was created (the creation panel stays).
    virtual bool CreateDefaultRole();
    // 3D role "1" from an editor record, under a fresh "CreateRole" key.
    void CreateFromRecord(const std::string& record, const std::string& bundle);
    void ShowTestPanels(bool created);

private:
    struct Wired {
        engine::Ref<engine::GameObject> go;
        int kind;  // 0 button, 1 toggle, 2 input field
    };
    std::vector<Wired> wired_;
    bool jpgRecording_ = false;
};

}  // namespace stage
