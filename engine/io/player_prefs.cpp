/*
 * Keeps one JSON object in memory behind a lock and moves it to and from disk as a whole.
 * Configure picks the folder and loads the file, the getters and setters touch memory alone, and
 * Save writes the object back. Before Configure the getters and setters already work on an empty
 * object, but Save fails; a later Configure discards what was set until then.
 */
#include "engine/io/player_prefs.h"

#include <limits>
#include <mutex>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "engine/io/path.h"
#include "engine/io/storage.h"

namespace engine {

// `values` stays a JSON object throughout: it starts as one and is replaced by an empty object or
// by a parse result checked with is_object. The setters rely on this, since indexing another JSON
// kind by key throws.
struct PlayerPrefs::State {
    std::mutex mutex;
    std::string folder;  // empty while not configured
    nlohmann::json values = nlohmann::json::object();
};

PlayerPrefs::State& PlayerPrefs::state() {
    static State instance;
    return instance;
}

namespace {

void Report(std::string* error, std::string text) {
    if (error) *error = std::move(text);
}

}  // namespace

bool PlayerPrefs::Configure(const std::string& folder, std::string* error) {
    auto& s = state();
    std::lock_guard lock(s.mutex);
    // Set before anything can fail, so after an unreadable or malformed file Save still knows
    // where to write.
    s.folder = folder;
    s.values = nlohmann::json::object();
    if (folder.empty()) {
        Report(error, "preferences need a folder");
        return false;
    }

    const std::string file = Path::Combine(folder, kFileName);
    if (!File::Exists(file)) return true;
    std::string readError;
    const auto text = File::ReadAllText(file, &readError);
    if (!text) {
        Report(error, readError);
        return false;
    }
    // Without exceptions a syntax error yields a discarded value, which is not an object, so the
    // one check below catches both broken JSON and valid JSON such as [1, 2].
    auto parsed = nlohmann::json::parse(*text, nullptr, /*allow_exceptions=*/false);
    if (!parsed.is_object()) {
        Report(error, fmt::format("preferences file '{}' is not a JSON object; starting empty", file));
        return false;
    }
    s.values = std::move(parsed);
    return true;
}

int PlayerPrefs::GetInt(std::string_view key, int defaultValue) {
    auto& s = state();
    std::lock_guard lock(s.mutex);
    const auto it = s.values.find(key);
    // Integer covers signed and unsigned values but not floats: a stored 3.0 gives the default.
    if (it == s.values.end() || !it->is_number_integer()) return defaultValue;
    // A hand-edited file may hold numbers beyond int; those read as absent.
    if (it->is_number_unsigned()) {
        // Read as unsigned first: 18446744073709551615 taken as int64 would turn into -1 and pass
        // the range check below.
        const auto v = it->get<std::uint64_t>();
        return v <= static_cast<std::uint64_t>(std::numeric_limits<int>::max()) ? static_cast<int>(v)
                                                                                 : defaultValue;
    }
    const auto v = it->get<std::int64_t>();
    if (v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max()) return defaultValue;
    return static_cast<int>(v);
}

void PlayerPrefs::SetInt(std::string_view key, int value) {
    auto& s = state();
    std::lock_guard lock(s.mutex);
    s.values[std::string(key)] = value;
}

std::string PlayerPrefs::GetString(std::string_view key, std::string_view defaultValue) {
    auto& s = state();
    std::lock_guard lock(s.mutex);
    const auto it = s.values.find(key);
    if (it == s.values.end() || !it->is_string()) return std::string(defaultValue);
    return it->get<std::string>();
}

void PlayerPrefs::SetString(std::string_view key, std::string_view value) {
    auto& s = state();
    std::lock_guard lock(s.mutex);
    s.values[std::string(key)] = std::string(value);
}

bool PlayerPrefs::HasKey(std::string_view key) {
    auto& s = state();
    std::lock_guard lock(s.mutex);
    // Looks at presence, not kind: a text key counts here although GetInt gives its default for
    // it.
    return s.values.contains(key);
}

void PlayerPrefs::DeleteKey(std::string_view key) {
    auto& s = state();
    std::lock_guard lock(s.mutex);
    const auto it = s.values.find(key);
    if (it != s.values.end()) s.values.erase(it);
}

bool PlayerPrefs::Save(std::string* error) {
    auto& s = state();
    std::lock_guard lock(s.mutex);
    if (s.folder.empty()) {
        Report(error, "preferences are not configured with a folder");
        return false;
    }
    // The atomic write needs an existing folder, so this comes first.
    if (!Directory::CreateDirectory(s.folder, error)) return false;
    // Replacing bad UTF-8 keeps dump from throwing; the rest is written as held.
    const std::string text = s.values.dump(2, ' ', false, nlohmann::json::error_handler_t::replace);
    // A view of `text`, not a copy, so `text` must live until the write returns. The lock is held
    // through the write too: other callers wait for the disk, and two Saves cannot write the file
    // at once.
    const std::span bytes(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
    return File::WriteAtomic(Path::Combine(s.folder, kFileName), bytes, error);
}

// The file on disk is untouched, so a later Configure on the same folder loads it again.
void PlayerPrefs::Reset() {
    auto& s = state();
    std::lock_guard lock(s.mutex);
    s.folder.clear();
    s.values = nlohmann::json::object();
}

}  // namespace engine
