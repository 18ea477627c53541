/*
 * Turns a protobuf record file into lines of text on a panel by walking the record's descriptor,
 * so no field is named in the code. Enabling the component finds the controls and wires their
 * events; the type switches and the name field only store a choice, and the button starts a print
 * from what is stored. A print clears the panel, checks and reads the file, decodes it into the
 * record class of the chosen type, then adds one line per field. Each failure is logged and ends
 * the print early.
 */
#include "devtools/panels/config_print.h"

#include <memory>

#include <google/protobuf/descriptor.h>
#include <google/protobuf/message.h>
#include <google/protobuf/util/json_util.h>
#include <google/protobuf/util/type_resolver.h>
#include <google/protobuf/util/type_resolver_util.h>

#include "core/number_text.h"
#include "core/utility_tools.h"
#include "engine/core/application.h"
#include "engine/core/debug.h"
#include "engine/core/game_object.h"
#include "engine/core/transform.h"
#include "engine/io/path.h"
#include "engine/io/storage.h"
#include "engine/ui/text.h"
#include "engine/ui/widgets.h"
#include "records/custom_color.pb.h"
#include "records/emoji_info.pb.h"
#include "records/record_codec.h"
#include "records/role_info.pb.h"

namespace stage {

namespace pb = google::protobuf;

namespace {

// Looks the name up at or below root and returns the object itself or its component of type T. A
// missing object or component is logged and gives null, so a panel lacking one control still
// starts, and callers must test the result.
template <class T>
T* FindUnder(engine::Transform* root, const char* name) {
    auto* t = UtilityTools::FindChildRecursion(root, name);
    if (!t) {
        engine::Debug::LogError(std::string("ConfigPrint: no object \"") + name + "\"");
        return nullptr;
    }
    if constexpr (std::is_same_v<T, engine::GameObject>) {
        return t->gameObject();
    } else {
        auto* c = t->gameObject()->GetComponent<T>();
        if (!c) engine::Debug::LogError(std::string("ConfigPrint: \"") + name + "\" has no control of its kind");
        return c;
    }
}

// The runtime's JSON with schema names, printed from the record's stage
// encoding so map entries come sorted by key (the runtime's own map order
// is unspecified).
bool Json(const pb::Message& record, std::string* out) {
    // Built once and kept for the whole run. It resolves type addresses through the generated
    // pool, so it serves the record classes compiled into the program.
    static const std::unique_ptr<pb::util::TypeResolver> resolver(
        pb::util::NewTypeResolverForDescriptorPool("type.googleapis.com", pb::DescriptorPool::generated_pool()));
    pb::util::JsonPrintOptions options;
    options.preserve_proto_field_names = true;
    const std::vector<std::uint8_t> bytes = records::Encode(record);
    const std::string binary(bytes.begin(), bytes.end());
    // The resolver looks a type up by address, so the prefix here must match the one it was built
    // with. A failed conversion is reported as false.
    return pb::util::BinaryToJsonString(resolver.get(), "type.googleapis.com/" + record.GetDescriptor()->full_name(),
                                        binary, out, options)
        .ok();
}

// A map or list field in the runtime's JSON: the record cut down to that
// one field, printed, and the field's value taken out of the object.
std::string FieldJson(const pb::Message& record, const pb::FieldDescriptor& field) {
    // Works on a copy because the other fields have to be cleared, and the caller's record is
    // const.
    std::unique_ptr<pb::Message> only(record.New());
    only->CopyFrom(record);
    const pb::Descriptor* d = record.GetDescriptor();
    for (int i = 0; i < d->field_count(); ++i)
        if (d->field(i) != &field) only->GetReflection()->ClearField(only.get(), d->field(i));
    std::string json;
    if (!Json(*only, &json)) return {};
    const std::string head = "{\"" + field.name() + "\":";
    // Strips the wrapper by position. With a field "ids" holding 1 and 2, the JSON {"ids":[1,2]}
    // has 13 characters and the head {"ids": has 7, so 13 - 7 - 1 = 5 characters from position 7
    // give [1,2]. This relies on the JSON having no added whitespace and on keeping the schema
    // names.
    if (json.rfind(head, 0) == 0 && json.size() > head.size() && json.back() == '}')
        return json.substr(head.size(), json.size() - head.size() - 1);
    return field.is_map() ? "{}" : "[]";  // an empty one is left out of the object
}

}  // namespace

std::string ConfigPrint::ValueText(const pb::Message& record, const pb::FieldDescriptor& field) {
    const pb::Reflection* r = record.GetReflection();
    // Must come before the switch: maps and lists count as repeated, and the single-value getters
    // below are a usage error on a repeated field.
    if (field.is_repeated()) return FieldJson(record, field);
    using T = pb::FieldDescriptor::CppType;
    switch (field.cpp_type()) {
        case T::CPPTYPE_INT32: return std::to_string(r->GetInt32(record, &field));
        case T::CPPTYPE_INT64: return std::to_string(r->GetInt64(record, &field));
        case T::CPPTYPE_UINT32: return std::to_string(r->GetUInt32(record, &field));
        case T::CPPTYPE_UINT64: return std::to_string(r->GetUInt64(record, &field));
        case T::CPPTYPE_FLOAT: return FormatFloat(r->GetFloat(record, &field));
        case T::CPPTYPE_DOUBLE: return FormatDouble(r->GetDouble(record, &field));
        case T::CPPTYPE_BOOL: return r->GetBool(record, &field) ? "True" : "False";
        case T::CPPTYPE_ENUM: {
            // Read as a number, since an open enumeration can hold a value its schema doesn't
            // name. Such a value is shown as its number.
            const int value = r->GetEnumValue(record, &field);
            const pb::EnumValueDescriptor* named = field.enum_type()->FindValueByNumber(value);
            return named ? named->name() : std::to_string(value);
        }
        case T::CPPTYPE_STRING:
            // Bytes share the C++ type of strings but need not be readable text, so they go
            // through JSON, which writes them as quoted base64.
            if (field.type() == pb::FieldDescriptor::TYPE_BYTES) return FieldJson(record, field);
            return r->GetString(record, &field);
        case T::CPPTYPE_MESSAGE: {
            // Reading an absent nested record would give its default instance, which prints like
            // an empty record; this test keeps the two apart.
            if (!r->HasField(record, &field)) return {};
            std::string json;
            if (!Json(r->GetMessage(record, &field), &json)) return {};
            return json;
        }
    }
    return {};
}

// Walks the schema rather than the set fields, so a field left at its default still gets its pair.
std::vector<std::pair<std::string, std::string>> ConfigPrint::PropertyTexts(const pb::Message& record) {
    std::vector<std::pair<std::string, std::string>> out;
    const pb::Descriptor* d = record.GetDescriptor();
    out.reserve(d->field_count());
    for (int i = 0; i < d->field_count(); ++i) out.emplace_back(d->field(i)->name(), ValueText(record, *d->field(i)));
    return out;
}

void ConfigPrint::OnEnable() { Init(); }

// Removes by owner and repeats until nothing of this component is left on the event. It goes by
// the wired references, not the public ones, which can be reassigned in between. Without it, a
// second enable would add its handlers to the first ones and a click would print twice.
void ConfigPrint::OnDisable() {
    for (auto& t : wiredToggles_)
        if (t) while (t->onValueChanged.Remove(this)) {}
    if (wiredField_) while (wiredField_->onValueChanged.Remove(this)) {}
    if (wiredButton_) while (wiredButton_->onClick.Remove(this)) {}
    wiredToggles_.clear();
    wiredField_ = nullptr;
    wiredButton_ = nullptr;
}

// Runs at each enable. Lookups come first, then wiring, and each control that is wired is also
// remembered for OnDisable. A control that wasn't found is passed over.
void ConfigPrint::Init() {
    engine::Transform* root = transform();
    RoleConfigToggle = FindUnder<engine::Toggle>(root, "RoleConfigToggle");
    EmojiConfigToggle = FindUnder<engine::Toggle>(root, "EmojiConfigToggle");
    CameraLineConfigToggle = FindUnder<engine::Toggle>(root, "CameraLineConfigToggle");
    ColorConfigToggle = FindUnder<engine::Toggle>(root, "ColorConfigToggle");
    ConfigInputField = FindUnder<engine::InputField>(root, "ConfigInputField");
    ReadConfigButton = FindUnder<engine::Button>(root, "ReadConfigButton");
    ConfigPanel = FindUnder<engine::GameObject>(root, "ConfigPanel");
    ConfigText = FindUnder<engine::Text>(root, "ConfigText");

    if (auto* f = ConfigInputField.get()) {
        f->onValueChanged.Add(this, [this](const std::string& text) { configPath = text; });
        wiredField_ = f;
    }
    if (auto* b = ReadConfigButton.get()) {
        b->onClick.Add(this, [this] { PrintProperty(); });
        wiredButton_ = b;
    }
    const std::pair<engine::Toggle*, configType> switches[] = {
        {RoleConfigToggle.get(), configType::Role},
        {EmojiConfigToggle.get(), configType::Emoji},
        {CameraLineConfigToggle.get(), configType::CameraLine},
        {ColorConfigToggle.get(), configType::Color},
    };
    for (auto [toggle, type] : switches) {
        if (!toggle) continue;
        // The type is copied into the handler, which outlives the loop and the array. A switch
        // turning off also calls it, with on false, and SetConfigType then leaves the choice
        // alone.
        toggle->onValueChanged.Add(this, [this, type = type](bool on) { SetConfigType(type, on); });
        wiredToggles_.emplace_back(toggle);
    }
}

// ConfigText serves as the template: each line is a clone placed under ConfigPanel. The clone is
// activated explicitly, so the template may itself be hidden.
void ConfigPrint::AddLine(const std::string& text) {
    if (!ConfigText || !ConfigPanel) return;
    engine::GameObject* line = engine::Instantiate(ConfigText->gameObject(), ConfigPanel->transform());
    line->SetActive(true);
    if (auto* t = line->GetComponent<engine::Text>()) t->setText(text);
}

void ConfigPrint::PrintProperty() {
    if (ConfigPanel) {
        engine::Transform* panel = ConfigPanel->transform();
        // The destroy is deferred, so childCount and the indexes stay valid during this loop. It
        // runs before the file checks, so a failed print also clears the old lines.
        for (int i = 0; i < panel->childCount(); ++i) engine::Destroy(panel->GetChild(i)->gameObject());
    }
    // A name never edited counts as empty, which makes the path the data folder plus "/.config".
    const std::string name = configPath.value_or("");
    const std::string path = engine::Application::dataPath() + "/" + name + ".config";
    // The name is joined under the data folder: one that climbs out of it or
    // is absolute is treated as a missing file.
    const bool safe = engine::Path::IsSafeRelative(name + ".config");
    if (!safe || !engine::File::Exists(path)) {
        if (!safe) engine::Debug::LogError("ConfigPrint: the record name \"" + name + "\" is not a relative path");
        engine::Debug::LogError("未找到配置文件：" + path);
        AddLine("<color=red>未找到配置文件：" + path + "</color>");
        return;
    }
    std::unique_ptr<pb::Message> record;
    // CameraLine has no record class here, so record stays null and is reported below, once the
    // file has been read.
    switch (readConfigType) {
        case configType::Role: record = std::make_unique<Tutorial::RoleInfoPB>(); break;
        case configType::Emoji: record = std::make_unique<Tutorial::EmojiInfoPB>(); break;
        case configType::Color: record = std::make_unique<Tutorial::CustomColor>(); break;
        default: break;
    }
    std::string error;
    const auto bytes = engine::File::ReadAllBytes(path, &error);
    if (!bytes) {
        engine::Debug::LogError("ConfigPrint: cannot read " + path + ": " + error);
        return;
    }
    if (!record) {
        engine::Debug::LogError("未识别的配置类型");
        return;
    }
    // Decoding reports malformed bytes by throwing. Catching it here keeps the exception out of
    // the button's event, and no line is added from a partly decoded record.
    try {
        records::MergeFrom(*record, *bytes);
    } catch (const std::exception& e) {
        engine::Debug::LogError("ConfigPrint: " + path + " is not a " + record->GetDescriptor()->name() + " record: " +
                                e.what());
        return;
    }
    // Each pair goes to the panel and to the log, so the values can be read even when the panel or
    // its template is missing.
    for (const auto& [field, value] : PropertyTexts(*record)) {
        AddLine(field + ":     " + value);
        engine::Debug::Log(field + "      " + value);
    }
}

}  // namespace stage
