/*
 * Turns the text of a bone-range table into a PART or PART_New. Both parsers run the same
 * template, which walks the entry list, reading an entry's own members and then its channels. The
 * small readers below report a wrong type by throwing, and the template catches at one place, so
 * one bad member discards the whole table and its message becomes the caller's error text.
 */
#include "avatar/sculpt/bone_range_table.h"

#include <nlohmann/json.hpp>

namespace avatar {
namespace {

using nlohmann::json;

// Reads member `name` into `out` when present; a present member of another
// type is an error, as the engine's mapping refuses it.
template <class T>
void ReadMember(const json& obj, const char* name, T& out) {
    // JSON null counts as absent, so `out` keeps the default it came with. A fractional number
    // read into an integer is cut, so 2.7 becomes 2.
    auto it = obj.find(name);
    if (it == obj.end() || it->is_null()) return;
    if constexpr (std::is_same_v<T, std::string>) {
        if (!it->is_string()) throw std::invalid_argument(std::string("member ") + name + " is not a text");
        out = it->template get<std::string>();
    } else {
        if (!it->is_number()) throw std::invalid_argument(std::string("member ") + name + " is not a number");
        out = it->template get<T>();
    }
}

const json& ArrayMember(const json& obj, const char* name) {
    // The result refers either to this shared empty list or into `obj`, so `obj` must outlive the
    // loop that walks it.
    static const json empty = json::array();
    auto it = obj.find(name);
    if (it == obj.end() || it->is_null()) return empty;
    if (!it->is_array()) throw std::invalid_argument(std::string("member ") + name + " is not a list");
    return *it;
}

void RequireObject(const json& j, const char* what) {
    if (!j.is_object()) throw std::invalid_argument(std::string(what) + " is not an object");
}

std::vector<BoneMaxMinData> ReadChannels(const json& entry) {
    std::vector<BoneMaxMinData> out;
    for (const json& c : ArrayMember(entry, "BonesDatas")) {
        RequireObject(c, "a channel");
        BoneMaxMinData d;
        ReadMember(c, "BoneName", d.BoneName);
        ReadMember(c, "ModifyType", d.ModifyType);
        ReadMember(c, "Max", d.Max);
        ReadMember(c, "Min", d.Min);
        out.push_back(std::move(d));
    }
    return out;
}

template <class Table, class Entry, bool kNew>
std::optional<Table> Parse(std::string_view text, std::string* error) {
    try {
        json root = json::parse(text);
        RequireObject(root, "the table");
        Table table;
        for (const json& e : ArrayMember(root, "part_BoneLst")) {
            RequireObject(e, "a table entry");
            Entry entry;
            ReadMember(e, "PartName", entry.PartName);
            ReadMember(e, "SlideValue", entry.SlideValue);
            // Decided at compile time, because Part_Bones has no En_Name and the call would not
            // compile for it.
            if constexpr (kNew) ReadMember(e, "En_Name", entry.En_Name);
            entry.BonesDatas = ReadChannels(e);
            table.part_BoneLst.push_back(std::move(entry));
        }
        return table;
    } catch (const std::exception& ex) {
        // Written on failure alone; after a success the caller's text is left as it was.
        if (error) *error = ex.what();
        return std::nullopt;
    }
}

}  // namespace

std::optional<PART> ParsePART(std::string_view text, std::string* error) {
    return Parse<PART, Part_Bones, false>(text, error);
}

std::optional<PART_New> ParsePART_New(std::string_view text, std::string* error) {
    return Parse<PART_New, Part_Bones_New, true>(text, error);
}

}  // namespace avatar
