/*
 * Loads a record file, parses it and encodes it again for the caller. Both readers go through
 * ReadRecordFile and so through the path check in ConfigFilePath before the disk is touched. A
 * failure at any step leaves as an exception, so a caller gets a complete record or nothing.
 */
#include "core/files/config_manager.h"

#include <stdexcept>

#include "engine/core/application.h"
#include "engine/io/path.h"
#include "engine/io/storage.h"
#include "records/cloth_slots.h"
#include "records/emoji_info.pb.h"
#include "records/record_codec.h"
#include "records/role_info.pb.h"
#include "records/role_types.h"

namespace stage {

namespace {

std::vector<std::uint8_t> ReadRecordFile(const std::string& configPath) {
    const std::string path = ConfigManager::ConfigFilePath(configPath);
    std::string error;
    auto bytes = engine::File::ReadAllBytes(path, &error);
    if (!bytes) throw std::runtime_error(error);
    return std::move(*bytes);
}

// "Cloth/Hair/hair_01.data" -> "hair_01": the text after the last separator,
// without its last extension.
std::string BaseName(const std::string& path) {
    const auto slash = path.find_last_of("/\\");
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    // Searched only after the folders are cut off, so a dot in a folder name does not count:
    // "a.b/hair" gives "hair", and "hair.v2.data" gives "hair.v2".
    const auto dot = name.rfind('.');
    if (dot != std::string::npos) name.erase(dot);
    return name;
}

}  // namespace

std::string ConfigManager::ConfigFilePath(const std::string& configPath) {
    if (!engine::Path::IsSafeRelative(configPath))
        throw std::runtime_error("Could not find file: Editor/" + configPath + ".config (unsafe path)");
    return engine::Application::dataPath() + "/Editor/" + configPath + ".config";
}

std::vector<std::uint8_t> ConfigManager::ReadConfig(const std::string& roleid, const std::string& configPath) {
    const auto bytes = ReadRecordFile(configPath);
    auto record = records::Parse<Tutorial::RoleInfoPB>(bytes);
    // Replaces whatever role id the file holds.
    record.set_roleid(roleid);
    for (int slot = 201; slot <= 226; ++slot) {
        auto cloth = records::ReadClothSlot(record, slot);
        // A slot that reads as having no value is left alone and not written as empty text.
        if (cloth) records::WriteClothSlot(record, slot, BaseName(*cloth));
    }
    return records::Encode(record);
}

std::vector<std::uint8_t> ConfigManager::ReadEmojiConfig(const std::string&, const std::string& configPath) {
    const auto bytes = ReadRecordFile(configPath);
    // Parsing first makes bytes that are no record throw here and not reach the caller.
    return records::Encode(records::Parse<Tutorial::EmojiInfoPB>(bytes));
}

}  // namespace stage
