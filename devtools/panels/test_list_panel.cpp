/*
 * Shared base of the test panels: finds controls by name, wires handlers to them, lists content
 * folders and shows the names as clickable items. Each wired control is recorded in wired_, and
 * OnDisable walks that record to unhook this panel. ShowList keeps one set of items per list
 * button in PanelDic, keyed by the name of the selected object, so a list is built once and
 * afterwards only shown or hidden. Items come from an instantiation queue, so their callbacks
 * check that the panel still exists.
 */
#include "devtools/panels/test_list_panel.h"

#include <cctype>
#include <filesystem>

#include "content/init_native_interaction.h"
#include "core/app_const.h"
#include "core/utility_tools.h"
#include "engine/core/application.h"
#include "engine/core/debug.h"
#include "engine/core/game_object.h"
#include "engine/core/transform.h"
#include "engine/ui/event_system.h"
#include "engine/ui/text.h"
#include "engine/ui/widgets.h"

namespace stage {

namespace fs = std::filesystem;

namespace {

// The cast to unsigned char is needed because tolower is undefined for negative values, which
// bytes of non-ASCII text can be.
std::string Lower(std::string s) {
    for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

}  // namespace

engine::GameObject* TestListPanel::Find(const std::string& name) const {
    auto* t = UtilityTools::FindChildRecursion(transform(), name);
    return t ? t->gameObject() : nullptr;
}

void TestListPanel::SetText(const std::string& textName, const std::string& value) const {
    if (auto* text = FindComponent<engine::Text>(textName))
        text->setText(value);
    else
        engine::Debug::LogError(Prefix() + "no text \"" + textName + "\"");
}

// The panel itself is the handler's owner key, which OnDisable later uses to remove it. A missing
// button is logged and leaves no record, so the rest of the wiring goes on.
void TestListPanel::OnClick(const std::string& name, std::function<void()> action) {
    auto* b = FindComponent<engine::Button>(name);
    if (!b) {
        engine::Debug::LogError(Prefix() + "no button \"" + name + "\"");
        return;
    }
    b->onClick.Add(this, std::move(action));
    wired_.push_back({engine::Ref<engine::GameObject>(b->gameObject()), Control::Button});
}

void TestListPanel::OnToggle(const std::string& name, std::function<void(bool)> action) {
    auto* t = FindComponent<engine::Toggle>(name);
    if (!t) {
        engine::Debug::LogError(Prefix() + "no toggle \"" + name + "\"");
        return;
    }
    t->onValueChanged.Add(this, std::move(action));
    wired_.push_back({engine::Ref<engine::GameObject>(t->gameObject()), Control::Toggle});
}

void TestListPanel::OnEdit(const std::string& name, std::function<void(const std::string&)> action) {
    auto* f = FindComponent<engine::InputField>(name);
    if (!f) {
        engine::Debug::LogError(Prefix() + "no input field \"" + name + "\"");
        return;
    }
    f->onValueChanged.Add(this, std::move(action));
    wired_.push_back({engine::Ref<engine::GameObject>(f->gameObject()), Control::InputField});
}

void TestListPanel::OnDisable() {
    // Take off exactly what the enable added (one handler per entry), so a
    // re-enable wires once.
    for (auto& w : wired_) {
        // A control destroyed since the enable has nothing left to unhook.
        auto* go = w.go.get();
        if (!go) continue;
        if (w.kind == Control::Button) {
            if (auto* b = go->GetComponent<engine::Button>()) b->onClick.Remove(this);
        } else if (w.kind == Control::Toggle) {
            if (auto* t = go->GetComponent<engine::Toggle>()) t->onValueChanged.Remove(this);
        } else if (auto* f = go->GetComponent<engine::InputField>()) {
            f->onValueChanged.Remove(this);
        }
    }
    wired_.clear();
}

// Bundle mode reads the lower-cased path under the persistent data folder, otherwise the path is
// used as written under the project's data folder: "Texture/scenes_2D" becomes "texture/scenes_2d"
// only in the first case. Names come in directory order, which the standard leaves unspecified. An
// existing folder without usable files gives an empty list, a missing one gives nothing.
std::optional<std::vector<std::string>> TestListPanel::ListFolder(const std::string& path, bool logFolder) const {
    const bool bundle = AppConst::BundleMode;
    const std::string folder = bundle ? engine::Application::persistentDataPath() + "/BundleAssets/" + Lower(path)
                                      : engine::Application::dataPath() + "/Main/Part1/" + path;
    if (logFolder) engine::Debug::Log("加载资源路径：" + folder);
    std::error_code ec;
    // The error-code form returns false for a missing path instead of throwing.
    if (!fs::is_directory(folder, ec)) {
        engine::Debug::LogError("文件路径有错误");
        return std::nullopt;
    }
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder, ec)) {
        if (!entry.is_regular_file(ec)) continue;
        const fs::path file = entry.path().filename();
        if (file.extension() == ".meta") continue;
        // stem() drops only the last extension, so a bundle file "walk.anim.x" still carries
        // ".anim" at this point.
        std::string name = file.stem().string();
        if (bundle) {
            // "x_prefab" and "x.prefab" list as "x"; a name that starts with
            // "prefab" has no separator to cut and lists whole.
            const auto at = name.find("prefab");
            // Cuts the separator together with the word: in "hat_prefab" the match is at 4, so the
            // first 3 characters, "hat", remain.
            if (at != std::string::npos && at > 0) name = name.substr(0, at - 1);
            // Clips and backdrops: their loaders add the extension again.
            for (const char* ext : {".anim", ".png"}) {
                const std::string e = ext;
                // The strict size test keeps a name that is nothing but the extension from
                // becoming empty.
                if (name.size() > e.size() && name.ends_with(e)) name.resize(name.size() - e.size());
            }
        }
        names.push_back(std::move(name));
    }
    return names;
}

// During a click the selected object is the list button, so its name serves as the list's key.
// Without an event system or a selection the key is empty.
std::string TestListPanel::SelectedName() {
    auto* es = engine::EventSystem::current();
    auto* selected = es ? es->currentSelectedGameObject() : nullptr;
    return selected ? selected->name() : std::string();
}

// Hides the previous list, then shows the clicked button's own. A list that already has items is
// shown as it is and names is ignored, so files added to the folder later don't appear in it. When
// a build fails no entry is stored, and the next click tries again.
void TestListPanel::ShowList(const std::optional<std::vector<std::string>>& names, NameAction action) {
    if (!currentPanel.empty())
        if (auto it = PanelDic.find(currentPanel); it != PanelDic.end())
            for (auto* item : it->second)
                if (item) item->SetActive(false);
    currentPanel = SelectedName();
    if (auto it = PanelDic.find(currentPanel); it != PanelDic.end()) {
        for (auto* item : it->second)
            if (item) item->SetActive(true);
        return;
    }
    if (!names || names->empty()) {
        engine::Debug::LogError("枚举器为空");
        return;
    }
    auto* queue = InitNativeInteraction::Instance();
    auto* prefab = Find("ItemPrefab");
    auto* parent = Find("ItemsPanel");
    if (!queue || !prefab || !parent) {
        engine::Debug::LogError(Prefix() + "no instantiation queue, \"ItemPrefab\" or \"ItemsPanel\"");
        return;
    }
    // An item made after the panel or its list parent is gone is dropped.
    engine::Ref<TestListPanel> self(this);
    // Held as references, not bare pointers, because the callback may run after either object is
    // destroyed.
    engine::Ref<engine::GameObject> parentRef(parent);
    for (const auto& name : *names) {
        queue->InstantiateGameObject(prefab, [this, self, parentRef, name, action](engine::GameObject* item) {
            if (!item) return;
            // Must come before any use of this, which is valid only while self still resolves.
            if (!self.get() || !parentRef.get()) {
                engine::Destroy(item);
                return;
            }
            item->setName(name);
            if (auto* text = item->GetComponentInChildren<engine::Text>(true)) text->setText(name);
            item->transform()->SetParent(parentRef.get()->transform(), false);
            // The prefab may carry its button on the root or on a child; the root's is preferred.
            // The handler is added without an owner and isn't recorded in wired_, so items keep
            // working after the panel is disabled and enabled again.
            auto* button = item->GetComponent<engine::Button>();
            if (!button) button = item->GetComponentInChildren<engine::Button>(true);
            if (button) button->onClick.Add([action, name] { action(name); });
            // Filed under the list current when the item is made.
            PanelDic[currentPanel].push_back(item);
            item->SetActive(true);
        });
    }
}

}  // namespace stage
