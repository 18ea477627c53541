#pragma once
// LoadJson: reads the bone-range tables from the app's built-in resources,
// and SculptAnswer: where the sculpt operations send their answers.
//
// Both go through a replaceable function so tests can hand in fixture tables
// and record answers; unset, tables come from the engine's built-in
// resources (Resources.Load of a text asset) and answers go to the callback
// registry (CallBackManager.callBack). Main thread only.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "records/role_types.h"

namespace avatar {

class LoadJson {
public:
    // Text of a built-in text resource by its path ("CustomeFace/partmaxmin_Female"),
    // or nothing when there is no such resource.
    using ResourceReader = std::function<std::optional<std::string>(const std::string& path)>;

    // The text of the built-in resource "CustomeFace/" + name; nothing when it
    // is missing or empty.
    static std::optional<std::string> LoadJsonFromFile(const std::string& name);

    // The face table of a template kind: `female` for Female, `male` for
    // Male; nothing for every other kind, which has no face table.
    static std::optional<std::string> LoadFaceTable(ModelType type, const std::string& female,
                                                    const std::string& male);

    // Null restores the built-in resources.
    static void SetResourceReader(ResourceReader reader);

private:
    static inline ResourceReader reader_;
};

class SculptAnswer {
public:
    // (callback key, success, results): the callback registry's answer.
    using Sink = std::function<void(const std::string& key, bool success, const std::vector<std::string>& results)>;

    // Null restores the callback registry.
    static void SetSink(Sink sink);
    // Answers only when the key is not empty.
    static void Send(const std::string& key, bool success, const std::vector<std::string>& results = {});

private:
    static inline Sink sink_;
};

}  // namespace avatar
