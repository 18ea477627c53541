#pragma once
// MakeupCommands: the makeup setters by command name, as the built-in
// dispatcher calls them: one entry per value shape. A name that is not a
// setter of that shape logs an error and answers nothing. Main thread.

#include <string>

#include "avatar/makeup_api/makeup_api.h"

namespace avatar {

class MakeupCommands {
public:
    MakeupCommands() = delete;
    static void SetFloat(const std::string& op, const std::string& roleID, float value, const std::string& key);
    static void SetColorText(const std::string& op, const std::string& roleID, const std::string& colour,
                             const std::string& key);
    static void SetColorRecord(const std::string& op, const std::string& roleID, const ColourBytes& record,
                               const std::string& key);
    static void SetTexture(const std::string& op, const std::string& roleID, const std::string& abName,
                           const std::string& key);
    static void SetFlag(const std::string& op, const std::string& roleID, bool value, const std::string& key);
};

}  // namespace avatar
