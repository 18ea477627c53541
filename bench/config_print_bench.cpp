// The record printer: one full appearance print (every field of the record
// set, colours and the face-parameter map included) from the file to the
// lines on the panel and the log, the old lines cleared at the frame's end.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>

#include <unistd.h>

#include "devtools/panels/config_print.h"
#include "engine/core/application.h"
#include "engine/core/debug.h"
#include "engine/core/game_object.h"
#include "engine/core/player.h"
#include "engine/core/transform.h"
#include "engine/ui/text.h"
#include "engine/ui/widgets.h"
#include "records/record_codec.h"
#include "records/role_info.pb.h"

namespace {

namespace fs = std::filesystem;
namespace pb = google::protobuf;

// Every field given a value: texts named after their field, numbers by field
// number, every colour present, eight map entries.
Tutorial::RoleInfoPB FullRecord() {
    Tutorial::RoleInfoPB r;
    const pb::Reflection* refl = r.GetReflection();
    const pb::Descriptor* d = r.GetDescriptor();
    // Walking the descriptor fills the fields by kind, so a new text, float, bool or enum field
    // joins the benchmark without a change here.
    for (int i = 0; i < d->field_count(); ++i) {
        const pb::FieldDescriptor* f = d->field(i);
        // Protobuf presents a map as a repeated message field, which the singular setters below
        // cannot handle; the map is filled after the loop.
        if (f->is_map()) continue;
        switch (f->cpp_type()) {
            case pb::FieldDescriptor::CPPTYPE_STRING: refl->SetString(&r, f, "Female_" + f->name() + "_01"); break;
            // Dividing by 7 mostly gives long fractions, so number formatting has real work to do:
            // field number 3 becomes about 0.428571.
            case pb::FieldDescriptor::CPPTYPE_FLOAT: refl->SetFloat(&r, f, f->number() / 7.f); break;
            case pb::FieldDescriptor::CPPTYPE_BOOL: refl->SetBool(&r, f, true); break;
            case pb::FieldDescriptor::CPPTYPE_ENUM: refl->SetEnumValue(&r, f, 1); break;
            case pb::FieldDescriptor::CPPTYPE_MESSAGE: {
                // The cast is unchecked and holds only while every singular message field of the
                // record is a CustomColor. A field of another message type would need its own
                // case.
                auto* c = static_cast<Tutorial::CustomColor*>(refl->MutableMessage(&r, f));
                c->set_r(0.25f);
                c->set_g(0.5f);
                c->set_b(0.75f);
                c->set_a(1);
                break;
            }
            // Other kinds, such as integers, keep their default value.
            default: break;
        }
    }
    for (int k = 0; k < 8; ++k) (*r.mutable_faceparameter())["param_" + std::to_string(k)] = k / 3.f;
    return r;
}

void BM_FullAppearancePrint(benchmark::State& state) {
    const fs::path temp = fs::temp_directory_path() / ("config-print-bench-" + std::to_string(::getpid()));
    engine::PlayerSettings settings;
    settings.persistentDataPath = (temp / "persistent").string();
    settings.dataPath = (temp / "data").string();
    settings.clock = std::make_shared<engine::SteppedClock>(1.0 / 30);
    engine::Player::Start(settings);
    // An empty sink swallows the log lines, so the speed of the terminal does not enter the
    // timing.
    engine::Debug::SetConsoleSink([](engine::LogType, std::string_view) {});

    const auto bytes = records::Encode(FullRecord());
    fs::create_directories(temp / "data" / "Editor");
    // The stream is a temporary: it is closed, and the file complete, at the end of this
    // statement, before the printer reads it.
    std::ofstream(temp / "data" / "Editor" / "full.config", std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));

    auto* root = engine::GameObject::Create("ConfigPrintPanel");
    // Kept inactive while the panel is put together; it is switched on only after the named
    // children and the printer component are in place.
    root->SetActive(false);
    auto child = [root](const char* name) {
        auto* go = engine::GameObject::Create(name);
        go->transform()->SetParent(root->transform(), false);
        return go;
    };
    for (const char* n : {"RoleConfigToggle", "EmojiConfigToggle", "CameraLineConfigToggle", "ColorConfigToggle"})
        child(n)->AddComponent<engine::Toggle>()->SetIsOnWithoutNotify(false);
    child("ConfigInputField")->AddComponent<engine::InputField>()->setText("Editor/full");
    child("ReadConfigButton")->AddComponent<engine::Button>();
    engine::GameObject* panel = child("ConfigPanel");
    engine::GameObject* line = child("ConfigText");
    line->AddComponent<engine::Text>();
    line->SetActive(false);
    auto* printer = root->AddComponent<stage::ConfigPrint>();
    root->SetActive(true);
    // Relative to the data folder and without the extension; the file written above is
    // full.config.
    printer->configPath = "Editor/full";

    for (auto _ : state) {
        // The timing covers the print and the frame after it. Without that frame, the lines of
        // earlier prints would pile up on the panel.
        printer->PrintProperty();
        engine::Player::Frame();  // the previous lines go at the frame's end
    }
    // Read after the last frame, when the lines of earlier prints are gone, so it shows the size
    // of one print.
    state.counters["lines"] = panel->transform()->childCount();
    state.counters["bytes"] = static_cast<double>(bytes.size());
    engine::Player::Shutdown();
    engine::Debug::SetConsoleSink(nullptr);
    // Removed only after the player, whose paths lie in this folder, has shut down.
    fs::remove_all(temp);
}
BENCHMARK(BM_FullAppearancePrint)->Unit(benchmark::kMicrosecond);

}  // namespace
