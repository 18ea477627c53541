#pragma once
// Key-value preferences kept across runs: whole numbers and texts under text
// keys, held in memory and written by `Save` to one JSON file, "prefs.json",
// in the folder given to `Configure` (the persistent folder).
//
// Class-level state: there is one set of preferences per process, reset only
// by `Configure` and `Reset`. Changes are lost unless `Save` runs (the
// application saves on quit). Any thread may call; one lock guards the state.
// A key holds one kind of value: `SetInt` on a text key replaces the text, and
// `GetInt` on a text key gives the default.

#include <string>
#include <string_view>

namespace engine {

class PlayerPrefs {
public:
    static constexpr std::string_view kFileName = "prefs.json";

    PlayerPrefs() = delete;

    // Forgets everything held, then loads `folder`/prefs.json when it exists.
    // A file that cannot be read or is not a JSON object is reported and the
    // preferences start empty (the next Save replaces it). The folder itself
    // may be missing; Save creates it.
    static bool Configure(const std::string& folder, std::string* error = nullptr);

    static int GetInt(std::string_view key, int defaultValue = 0);
    static void SetInt(std::string_view key, int value);
    static std::string GetString(std::string_view key, std::string_view defaultValue = {});
    // Texts are UTF-8; invalid sequences are written to the file as U+FFFD.
    static void SetString(std::string_view key, std::string_view value);
    static bool HasKey(std::string_view key);
    static void DeleteKey(std::string_view key);

    // Writes every preference held to the file, replacing it atomically.
    // Fails when not configured.
    static bool Save(std::string* error = nullptr);

    // Back to the start-up state: no folder, no preferences. For tests.
    static void Reset();

private:
    struct State;
    static State& state();
};

}  // namespace engine
