#pragma once
// JSON lists in the engine's object mapping: a list travels as an object whose
// one member "target" holds the array. T needs nlohmann to_json / from_json.

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/core/debug.h"
#include "engine/io/storage.h"

namespace stage {

template <class T>
struct SerializationList {
    std::vector<T> target;
};

class SerializeList {
public:
    template <class T>
    static std::string ListToJson(const std::vector<T>& lst) {
        nlohmann::json j;
        j["target"] = nlohmann::json::array();
        for (const T& item : lst) j["target"].push_back(item);
        return j.dump();
    }

    // Text that is not such an object gives an empty list and a logged error.
    template <class T>
    static std::vector<T> ListFromJson(const std::string& str) {
        auto j = nlohmann::json::parse(str, nullptr, false);
        if (!j.is_object() || !j.contains("target") || !j["target"].is_array()) {
            engine::Debug::LogError("ListFromJson: no \"target\" array in " + str);
            return {};
        }
        try {
            return j["target"].get<std::vector<T>>();
        } catch (const nlohmann::json::exception& e) {
            engine::Debug::LogError(std::string("ListFromJson: ") + e.what());
            return {};
        }
    }

    // Creates or replaces the file with `data` and a line end.
    static void SaveDataToFile(const std::string& path, const std::string& data) {
        std::string error;
        if (!engine::File::WriteAllText(path, data + "\n", &error))
            engine::Debug::LogError("SaveDataToFile " + path + ": " + error);
    }
};

}  // namespace stage
