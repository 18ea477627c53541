/*
 * Reads XML settings into records and globals. SettingsDocument loads a packaged file and looks up
 * elements under Info; ReadLaunch returns its values as a record, while LoadGameConfig writes
 * straight into AppConst. The server-list parser works apart from this: it takes its text from the
 * caller, reads attributes instead of element text and logs nothing.
 */
#include "core/settings_files.h"

#include <string_view>

#include <pugixml.hpp>

#include "core/app_const.h"
#include "core/number_text.h"
#include "core/util.h"
#include "engine/core/debug.h"

namespace stage {

namespace {

// The byte-order mark that the packaged files are saved with; a file saved
// without one starts straight with its markup, which must be kept.
constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";

// Joins text and CDATA in document order, going down into nested elements: text 12, an inner
// element holding 3, then text 4 give 1234. Comments add nothing.
std::string InnerText(const pugi::xml_node& node) {
    std::string out;
    for (auto child : node.children()) {
        if (child.type() == pugi::node_pcdata || child.type() == pugi::node_cdata) out += child.value();
        else if (child.type() == pugi::node_element) out += InnerText(child);
    }
    return out;
}

// One settings document, read from the package and parsed.
class SettingsDocument {
public:
    explicit SettingsDocument(const char* fileName) : fileName_(fileName) {}

    bool Load() {
        auto text = Util::UnityWebRequestJsonString(fileName_);
        if (!text) return false;
        if (std::string_view(*text).starts_with(kUtf8Bom)) text->erase(0, kUtf8Bom.size());
        // load_buffer copies the bytes, so text may go out of scope while doc_ lives on.
        auto result = doc_.load_buffer(text->data(), text->size(), pugi::parse_default, pugi::encoding_utf8);
        if (!result) {
            engine::Debug::LogError(fileName_ + ": not XML: " + result.description());
            return false;
        }
        return true;
    }

    std::optional<std::string> Text(const char* key) const {
        // A child of a null node is null too, so a document without Info ends in the same check.
        // An element that is present but empty gives an empty text, not a failure.
        pugi::xml_node el = doc_.child("Info").child(key);
        if (!el) {
            engine::Debug::LogError(fileName_ + ": missing element Info/" + key);
            return std::nullopt;
        }
        return InnerText(el);
    }

    std::optional<int> Int(const char* key) const {
        auto text = Text(key);
        if (!text) return std::nullopt;
        // An empty element fails here, as does "5x", while " +5 " gives 5.
        auto value = ParseInt32(*text);
        if (!value) engine::Debug::LogError(fileName_ + ": element " + key + " is not an integer: \"" + *text + "\"");
        return value;
    }

private:
    std::string fileName_;
    pugi::xml_document doc_;
};

}  // namespace

std::optional<LaunchSettings> SettingsFiles::ReadLaunch() {
    SettingsDocument doc(AppConst::LaunchXMLPath);
    if (!doc.Load()) return std::nullopt;
    LaunchSettings s;
    auto mode = doc.Int("HotFixMode");
    if (!mode) return std::nullopt;
    s.HotFixMode = *mode;
    auto url = doc.Text("HFDllUrl");
    if (!url) return std::nullopt;
    // The override is applied only after the element was found, so the file needs HFDllUrl even
    // when its value is not used.
    s.HFDllUrl = hfDllUrlOverride ? *hfDllUrlOverride : *url;
    return s;
}

bool SettingsFiles::LoadGameConfig() {
    SettingsDocument doc(AppConst::ConfigXMLPath);
    if (!doc.Load()) return false;
    auto flag = [&](const char* key, bool& field) {
        auto v = doc.Int(key);
        // Only 1 means true; 0, 2 and -1 give false. Without a value the field keeps what it had.
        if (v) field = *v == 1;
        return v.has_value();
    };
    if (!flag("DebugMode", AppConst::DebugMode)) return false;
    if (!flag("BundleMode", AppConst::BundleMode)) return false;
    if (!flag("BundleOnline", AppConst::BundleOnline)) return false;
    auto rate = doc.Int("GameFrameRate");
    if (!rate) return false;
    AppConst::GameFrameRate = *rate;
    auto version = doc.Text("GameVesion");
    if (!version) return false;
    AppConst::GameVesion = *version;
    auto svn = doc.Text("SVNVesion");
    if (!svn) return false;
    AppConst::SvnVersion = *svn;
    return true;
}

bool ServerListConfigData::InitServerListConfigData(const std::string& docStr) {
    pugi::xml_document doc;
    if (!doc.load_string(docStr.c_str())) return false;
    pugi::xml_node root = doc.child("Root");
    auto attr = [&](const char* group, const char* name, std::string& out) {
        // A missing group, Android element or attribute ends in the same null attribute, and out
        // is then left untouched.
        pugi::xml_attribute a = root.child(group).child("Android").attribute(name);
        if (!a) return false;
        out = a.value();
        return true;
    };
    if (!attr("ClientAddress", "debug", ClientDownLoadAddress)) return false;
    if (!attr("ResourcesAddress", "debug", ObbDownLoadAddress)) return false;
    // The attribute has to bring its own final slash: "x/" becomes "x/Android/". attr has just
    // assigned the whole string, so a repeated call does not append twice.
    ObbDownLoadAddress += "Android/";
    if (!attr("ResourcesAddress", "releaseIp", ObbDownLoadAddressIp)) return false;
    ObbDownLoadAddressIp += "Android/";
    if (!attr("ClientVersion", "minVersion", minClientVersion)) return false;
    if (!attr("ClientVersion", "maxVersion", maxClientVersion)) return false;
    if (!attr("ResourceVersion", "Version", ResourcesVersion)) return false;
    // Set before the lookup, so "0" stands when the attribute is missing, though the call still
    // returns false.
    UpdateFlag = "0";
    if (!attr("UpdateFlag", "Flag", UpdateFlag)) return false;
    // The device list (Root/DeviceList/Android/item) is selected but not used.
    ResVersion.clear();
    return true;
}

}  // namespace stage
