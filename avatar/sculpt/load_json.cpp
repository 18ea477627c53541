/*
 * Fetches the range tables as text and delivers the sculpt answers. Either path first checks for a
 * function set from outside and falls back to the engine when none is set. The functions are
 * static, so one setting holds for the whole program until it is replaced.
 */
#include "avatar/sculpt/load_json.h"

#include "core/callback_manager.h"
#include "engine/assets/asset_types.h"
#include "engine/assets/resources.h"

namespace avatar {

namespace {

std::optional<std::string> BuiltInText(const std::string& path) {
    auto* asset = engine::Resources::Load<engine::TextAsset>(path);
    if (!asset) return std::nullopt;
    return asset->text();
}

}  // namespace

std::optional<std::string> LoadJson::LoadFaceTable(ModelType type, const std::string& female,
                                                  const std::string& male) {
    if (type == ModelType::Female) return LoadJsonFromFile(female);
    if (type == ModelType::Male) return LoadJsonFromFile(male);
    return std::nullopt;
}

std::optional<std::string> LoadJson::LoadJsonFromFile(const std::string& name) {
    const std::string path = "CustomeFace/" + name;
    auto text = reader_ ? reader_(path) : BuiltInText(path);
    // An empty text is treated like a missing one, so callers have one case to test.
    if (!text || text->empty()) return std::nullopt;
    return text;
}

void LoadJson::SetResourceReader(ResourceReader reader) { reader_ = std::move(reader); }

void SculptAnswer::SetSink(Sink sink) { sink_ = std::move(sink); }

void SculptAnswer::Send(const std::string& key, bool success, const std::vector<std::string>& results) {
    if (key.empty()) return;
    if (sink_) {
        // A sink takes the registry's place; the answer is not sent to both.
        sink_(key, success, results);
        return;
    }
    std::vector<stage::CallbackValue> args(results.begin(), results.end());
    stage::CallBackManager::instance().callBack(key, success, args);
}

}  // namespace avatar
