#pragma once
// ConfigPrint: prints the fields of a ".config" record file (an appearance,
// sticker or colour record) as text lines, one per field, so a developer can
// see what a record holds.
//
// Controls are found by name under the panel's own transform at each
// enable, and wired: the name field sets `configPath` as it is edited, the
// button prints, a type switch selects its type when it is turned on (a
// switch already on at start selects nothing until it is switched). A
// disable takes off what the enable added. Each print clears the lines of
// the one before (the engine removes them at the end of the frame).
//
// A line is the field's schema name, ":     " and the value's text: texts as
// they are, numbers in the stage's number format, flags "True"/"False",
// enumerations by member name, nested records, maps and lists as the record
// runtime's JSON with schema names, an absent record as nothing. Main thread
// only.

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/mono_behaviour.h"
#include "engine/core/object.h"

namespace google::protobuf {
class Message;
class FieldDescriptor;
}  // namespace google::protobuf

namespace engine {
class Button;
class GameObject;
class InputField;
class Text;
class Toggle;
}  // namespace engine

namespace stage {

enum class configType : int { Role = 0, Emoji = 1, CameraLine = 2, Color = 3 };

class ConfigPrint : public engine::MonoBehaviour {
    ENGINE_COMPONENT(ConfigPrint)
public:
    ConfigPrint() = default;
    ConfigPrint(const ConfigPrint& o)
        : engine::MonoBehaviour(o), readConfigType(o.readConfigType), configPath(o.configPath) {}

    configType readConfigType = configType::Role;
    // Relative to the data folder, without ".config"; unset until edited.
    std::optional<std::string> configPath;

    engine::Ref<engine::Toggle> RoleConfigToggle;
    engine::Ref<engine::Toggle> EmojiConfigToggle;
    engine::Ref<engine::Toggle> CameraLineConfigToggle;
    engine::Ref<engine::Toggle> ColorConfigToggle;
    engine::Ref<engine::InputField> ConfigInputField;
    engine::Ref<engine::Button> ReadConfigButton;
    engine::Ref<engine::GameObject> ConfigPanel;
    engine::Ref<engine::Text> ConfigText;

    void SetConfigType(configType type, bool ison) {
        if (ison) readConfigType = type;
    }
    void PrintProperty();

    // One record's lines as (schema name, value text), in field order.
    static std::vector<std::pair<std::string, std::string>> PropertyTexts(const google::protobuf::Message& record);
    // The text of one field's value, as it is printed.
    static std::string ValueText(const google::protobuf::Message& record, const google::protobuf::FieldDescriptor& field);

    void OnEnable() override;
    void OnDisable() override;

private:
    void Init();
    void AddLine(const std::string& text);
    // What this enable wired, so the disable takes off exactly that.
    std::vector<engine::Ref<engine::Toggle>> wiredToggles_;
    engine::Ref<engine::InputField> wiredField_;
    engine::Ref<engine::Button> wiredButton_;
};

}  // namespace stage
