#pragma once
// TestListPanel: what the test panels of the development scenes share.
//
// - Controls are found by name, depth-first under the panel's own transform.
// - Wiring: each action is added under the panel's key and remembered; a
//   disable takes off exactly what the enable added, so a re-enabled panel
//   runs every action once.
// - Listing: the file names of one content folder (the bundle folder in
//   bundle mode), made into list items one a frame by the shared
//   instantiation queue and kept per list button (`PanelDic`): a second
//   click on a list button shows the items made the first time.
//
// Main thread only.

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/game_object.h"
#include "engine/core/mono_behaviour.h"
#include "engine/core/object.h"

namespace stage {

class TestListPanel : public engine::MonoBehaviour {
public:
    using NameAction = std::function<void(const std::string& name)>;

    std::string currentPanel;
    std::map<std::string, std::vector<engine::GameObject*>> PanelDic;

    void OnDisable() override;

protected:
    explicit TestListPanel(std::string panelName) : panelName_(std::move(panelName)) {}
    // A copy (an instantiated panel) wires and lists on its own.
    TestListPanel(const TestListPanel& o) : engine::MonoBehaviour(o), panelName_(o.panelName_) {}

    engine::GameObject* Find(const std::string& name) const;
    template <class T>
    T* FindComponent(const std::string& name) const {
        auto* go = Find(name);
        return go ? go->template GetComponent<T>() : nullptr;
    }
    // Sets a text control; a missing one is logged.
    void SetText(const std::string& textName, const std::string& value) const;
    // Wire a control's action under this panel's key; a missing control is
    // logged and skipped.
    void OnClick(const std::string& button, std::function<void()> action);
    void OnToggle(const std::string& toggle, std::function<void(bool)> action);
    void OnEdit(const std::string& field, std::function<void(const std::string&)> action);

    // The file names of a content folder without extension, ".meta" files
    // skipped, no subfolders; nothing for a missing folder ("文件路径有错误").
    // `logFolder` writes the "加载资源路径：" line first.
    std::optional<std::vector<std::string>> ListFolder(const std::string& path, bool logFolder) const;
    // Shows the list of the list button just clicked (the object the event
    // system has selected): its items when made before, else one new item
    // per name, made one a frame.
    void ShowList(const std::optional<std::vector<std::string>>& names, NameAction action);
    // The object name of the selected control, "" when none.
    static std::string SelectedName();
    // "Name: " for this panel's own log lines.
    std::string Prefix() const { return panelName_ + ": "; }

private:
    enum class Control { Button, Toggle, InputField };
    struct Wired {
        engine::Ref<engine::GameObject> go;
        Control kind;
    };
    std::vector<Wired> wired_;
    std::string panelName_;
};

}  // namespace stage
