#pragma once
// EmojiTestController: the emoji test panel of the development scenes.
//
// "EmojiCreat" lists the sticker templates of the content folder "Emoji"
// (one item a frame, kept for the life of the panel); an item creates its
// sticker on role "1" with the sticker record of the editor folder, or in
// bundle mode the packaged "EmojiInfo1.config" of the streaming folder,
// read through a web request that the panel polls each frame, so the loop
// never waits for it.
//
// Controls are found by name under the panel's transform at each enable and
// wired under its key; a disable takes them off again. Main thread only.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "devtools/panels/test_list_panel.h"

namespace engine {
class Button;
class InputField;
class Text;
class WebRequest;
}  // namespace engine

namespace stage {

class EmojiTestController final : public TestListPanel {
    ENGINE_COMPONENT(EmojiTestController)
public:
    EmojiTestController();
    EmojiTestController(const EmojiTestController& o);
    ~EmojiTestController() override;

    engine::Ref<engine::GameObject> ItemsPanel;
    engine::Ref<engine::GameObject> ItemPrefab;
    engine::Ref<engine::Text> Warn;
    engine::Ref<engine::InputField> ConfigInputField;
    // The record field's last text; unset until the field is first edited.
    std::optional<std::string> inputValue;
    engine::Ref<engine::Button> EmojiCreatButton1;

    // The sticker list.
    void EmojiCreatEvent();
    // The file names of a content folder, without "NewEmojiBase" (its first
    // occurrence, any letter case: bundle names are lower case).
    std::optional<std::vector<std::string>> GetAssetFileName(const std::string& path);
    // As the shared list, but a click on the list already shown does nothing.
    void EmojiTestButtonClick(const std::optional<std::vector<std::string>>& names, NameAction action);
    // What a sticker item does.
    void OnStickerClick(const std::string& name);
    // Packaged record reads not finished yet.
    std::size_t pendingReads() const noexcept { return reads_.size(); }

    void OnEnable() override;
    void Update() override;

private:
    void Init();
    void Create(const std::string& name, const std::vector<std::uint8_t>& record);

    struct PendingRead {
        std::unique_ptr<engine::WebRequest> request;
        std::string name;
    };
    std::vector<PendingRead> reads_;
};

}  // namespace stage
