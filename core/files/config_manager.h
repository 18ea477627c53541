#pragma once
// Record files of the developer tooling: ".config" files in the app's editor
// folder ("<data>/Editor/<configPath>.config"), each one appearance record
// (`RoleInfoPB`) or sticker record (`EmojiInfoPB`) in its binary form,
// handed back as record bytes ready to go where a host payload is expected.
//
// `configPath` must pass `engine::Path::IsSafeRelative`; one that does not
// is refused like a missing file. Failures throw: `std::runtime_error` with
// the file system's reason, `records::ParseError` for bytes that are no
// record. Nothing is logged. Main thread.

#include <cstdint>
#include <string>
#include <vector>

namespace stage {

class ConfigManager {
public:
    // The appearance record with its role id set to `roleid` and each cloth
    // slot's text cut to its file name without folder and extension
    // ("Cloth/Hair/hair_01.data" -> "hair_01"), serialised again.
    static std::vector<std::uint8_t> ReadConfig(const std::string& roleid, const std::string& configPath);
    // The sticker record, serialised again (`roleid` is not used).
    static std::vector<std::uint8_t> ReadEmojiConfig(const std::string& roleid, const std::string& configPath);

    // "<data>/Editor/<configPath>.config", after the path guard.
    static std::string ConfigFilePath(const std::string& configPath);
};

}  // namespace stage
