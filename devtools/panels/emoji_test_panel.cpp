/*
 * Lists sticker templates as clickable items and creates the clicked one from a record file. The
 * create button fetches the folder's names and hands them to the shared list with OnStickerClick
 * as the item action. A click then takes one of two routes: outside bundle mode the file is read
 * at once, while in bundle mode a web request is queued in reads_ and Update finishes it in a
 * later frame. Both routes end in Create, which calls the registered target.
 */
#include "devtools/panels/emoji_test_panel.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <iterator>

#include "core/app_const.h"
#include "core/util.h"
#include "devtools/console/test_interface.h"
#include "engine/core/application.h"
#include "engine/core/debug.h"
#include "engine/core/game_object.h"
#include "engine/io/web_request.h"
#include "engine/ui/text.h"
#include "engine/ui/widgets.h"

namespace stage {

namespace {

bool EqualsIgnoringCase(const std::string& a, const std::string& b) {
    // The sizes are compared first because std::equal reads as many characters of b as a has. The
    // characters are taken as unsigned since std::tolower is undefined for negative values other
    // than EOF.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](unsigned char x, unsigned char y) {
               return std::tolower(x) == std::tolower(y);
           });
}

}  // namespace

// The constructors and destructor are defined here, where WebRequest is a complete type, as the
// unique_ptr in reads_ requires. A copy takes over only the base part: its controls, inputValue
// and pending reads start empty.
EmojiTestController::EmojiTestController() : TestListPanel("EmojiTestController") {}
EmojiTestController::EmojiTestController(const EmojiTestController& o) : TestListPanel(o) {}
EmojiTestController::~EmojiTestController() = default;

void EmojiTestController::OnEnable() { Init(); }

void EmojiTestController::Init() {
    ConfigInputField = FindComponent<engine::InputField>("InputFieldName");
    EmojiCreatButton1 = FindComponent<engine::Button>("EmojiCreat");
    Warn = FindComponent<engine::Text>("warn");
    ItemPrefab = Find("ItemPrefab");
    ItemsPanel = Find("ItemsPanel");
    if (auto* field = ConfigInputField.get())
        engine::Debug::Log(field->gameObject()->name());
    OnClick("EmojiCreat", [this] { EmojiCreatEvent(); });
    OnEdit("InputFieldName", [this](const std::string& text) { inputValue = text; });
}

void EmojiTestController::EmojiCreatEvent() {
    EmojiTestButtonClick(GetAssetFileName("Emoji"), [this](const std::string& n) { OnStickerClick(n); });
}

std::optional<std::vector<std::string>> EmojiTestController::GetAssetFileName(const std::string& path) {
    auto names = ListFolder(path, false);
    // No value is passed on as it is, so the caller can tell it from a folder with an empty list.
    if (!names) return names;
    // The sticker base template is no sticker of its own.
    auto it = std::find_if(names->begin(), names->end(),
                           [](const std::string& n) { return EqualsIgnoringCase(n, "NewEmojiBase"); });
    if (it != names->end()) names->erase(it);
    return names;
}

void EmojiTestController::EmojiTestButtonClick(const std::optional<std::vector<std::string>>& names,
                                               NameAction action) {
    // Both sides can be empty when nothing is selected, so the empty case is excluded first;
    // otherwise the first click could be taken for a repeat.
    if (!currentPanel.empty() && currentPanel == SelectedName()) return;
    ShowList(names, std::move(action));
}

void EmojiTestController::OnStickerClick(const std::string& name) {
    if (AppConst::BundleMode) {
        // The packaged record, whatever the record field says. The packaged
        // address ("jar:file://...!/assets/" on the phone) is read here from
        // the package folder it stands for.
        auto request = std::make_unique<engine::WebRequest>(
            Util::ResolvePackagedAddress(UnityPath::DeviceStreamingAssetsPath() + "/EmojiInfo1.config"));
        request->SendWebRequest();
        // The name travels with the request, because other items may be clicked before the read
        // finishes.
        reads_.push_back({std::move(request), name});
        return;
    }
    const std::string editor = engine::Application::dataPath() + "/Editor/";
    std::string path;
    // Tests whether the field was ever edited, not whether it holds text. Text "A" reads
    // "A.config", a field cleared again reads ".config", and only an untouched field falls back to
    // "EmojiInfo1.config" with a hint.
    if (inputValue) {
        path = editor + *inputValue + ".config";
    } else {
        path = editor + "EmojiInfo1.config";
        if (auto* w = Warn.get()) w->setText("配置文件请放在Editor文件夹下");
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        if (auto* w = Warn.get()) w->setText("未找到配置文件!!!");
        return;
    }
    const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    Create(name, bytes);
}

void EmojiTestController::Create(const std::string& name, const std::vector<std::uint8_t>& record) {
    auto& T = TestInterface::targets();
    // The target is a callback set from outside, and calling an empty std::function would throw.
    if (!T.EmojiCreate) {
        engine::Debug::LogWarning(Prefix() + "no target for EmojiCreate");
        return;
    }
    // Every sticker goes on role "1".
    T.EmojiCreate("1", "", name, record);
}

void EmojiTestController::Update() {
    // Finished reads are taken out before their sticker is made, so a
    // create that starts another read cannot disturb the walk.
    std::vector<PendingRead> done;
    for (auto it = reads_.begin(); it != reads_.end();) {
        if (it->request->isDone()) {
            done.push_back(std::move(*it));
            // erase returns the element after the removed one, so the iterator isn't advanced
            // here; doing so would skip a read.
            it = reads_.erase(it);
        } else {
            ++it;
        }
    }
    for (auto& d : done) {
        // A failed read is logged and dropped without a retry, and the others finished in this
        // frame still go on.
        if (d.request->error() != engine::WebRequest::Error::None) {
            engine::Debug::LogError(d.request->errorText());
            continue;
        }
        Create(d.name, d.request->bytes());
    }
}

}  // namespace stage
