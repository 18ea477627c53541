/*
 * Gathers stateless helpers for storage paths, packaged files, archives, versions, time stamps and
 * small data conversions. Packaged reads go through one chain: an address in the jar form is
 * built, mapped to a local path by ResolvePackagedAddress and read whole as bytes. Both unpacking
 * overloads only open their archive and then share one extraction loop. Most failures are logged
 * and end the call or skip an entry, whereas malformed versions and time stamps throw
 * std::invalid_argument.
 */
#include "core/util.h"

#include <array>
#include <filesystem>
#include <stdexcept>

#include <nlohmann/json.hpp>
#include <pugixml.hpp>

#include "core/number_text.h"
#include "engine/core/application.h"
#include "engine/core/debug.h"
#include "engine/core/game_object.h"
#include "engine/core/transform.h"
#include "engine/io/path.h"
#include "engine/io/storage.h"
#include "engine/io/zip_archive.h"

namespace stage {

namespace {

constexpr std::string_view kJarPrefix = "jar:file://";
constexpr std::string_view kAssetsMark = "!/assets/";

std::string JarAssetsRoot() { return std::string(kJarPrefix) + engine::Application::dataPath() + std::string(kAssetsMark); }

// Writes the entries of an archive under `targetPath`, skipping the ones that
// would land outside it.
void ExtractSkippingUnsafe(const engine::ZipArchive& zip, const std::string& targetPath) {
    std::error_code ec;
    std::filesystem::path root = std::filesystem::absolute(targetPath, ec).lexically_normal();
    for (std::string name : zip.EntryNames()) {
        bool isDir = !name.empty() && (name.back() == '/' || name.back() == '\\');
        // A folder name that starts with a backslash loses all its backslashes, so "\data\"
        // becomes "data". isDir has to be taken before this, because the trailing mark is gone
        // afterwards.
        if (isDir && !name.empty() && name.front() == '\\') std::erase(name, '\\');
        std::string trimmed = name;
        while (!trimmed.empty() && trimmed.back() == '/') trimmed.pop_back();
        // A name made only of slashes stands for the target folder itself and needs no work.
        if (trimmed.empty()) continue;
        // This must come before the join below: with std::filesystem, joining an absolute
        // right-hand path discards the root.
        if (!engine::Path::IsSafeRelative(trimmed)) {
            engine::Debug::LogError("Zip entry outside the target folder skipped: " + name);
            continue;
        }
        std::filesystem::path full = (root / trimmed).lexically_normal();
        // An archive need not list its folders, so the parent is created for each file too. The
        // error code is not looked at here; for a file entry, a missing folder shows up as a
        // failed write.
        std::filesystem::create_directories(isDir ? full : full.parent_path(), ec);
        if (isDir) continue;
        std::string error;
        auto bytes = zip.Read(name, &error);
        // A failed entry is logged and the loop goes on with the next, so one damaged entry does
        // not stop the rest.
        if (!bytes || !engine::File::WriteAllBytes(full.string(), *bytes, &error))
            engine::Debug::LogError("Zip entry " + name + " not unpacked: " + error);
    }
    // Logged even when entries were skipped or failed, so it marks the end of the loop and not
    // success.
    engine::Debug::Log("解压完成");
}

// One version component list: major, minor[, build[, revision]], absent = -1.
std::array<long long, 4> ParseVersion(const std::string& text) {
    // Filling with -1 puts an absent part below a present 0: "1.2" becomes 1, 2, -1, -1 and so
    // ranks below "1.2.0".
    std::array<long long, 4> parts{-1, -1, -1, -1};
    std::size_t count = 0, start = 0;
    while (true) {
        std::size_t dot = text.find('.', start);
        std::string_view part(text.data() + start, (dot == std::string::npos ? text.size() : dot) - start);
        auto value = ParseInt32(part);
        // Refuses a fifth part, signs, and the empty part that "1..2" or a trailing dot produces.
        // The empty test stands before front(), which is undefined on an empty view.
        if (count >= 4 || !value || *value < 0 || part.empty() || part.front() == '+')
            throw std::invalid_argument("not a version: " + text);
        parts[count++] = *value;
        if (dot == std::string::npos) break;
        start = dot + 1;
    }
    // A single number such as "5" is not enough; major and minor are both required.
    if (count < 2) throw std::invalid_argument("not a version: " + text);
    return parts;
}

void CollectText(const pugi::xml_node& node, std::string& out) {
    for (auto child : node.children()) {
        if (child.type() == pugi::node_pcdata || child.type() == pugi::node_cdata) out += child.value();
        else if (child.type() == pugi::node_element) CollectText(child, out);
    }
}

}  // namespace

std::string Util::DevicePersistentPath() { return engine::Application::persistentDataPath(); }

std::string Util::DeviceStreamingAssetsPath() {
    if (engine::Application::platform() == engine::RuntimePlatform::Android) return JarAssetsRoot();
    return engine::Application::streamingAssetsPath() + "/";
}

std::string UnityPath::DevicePersistentPath() { return Util::DevicePersistentPath(); }

std::string UnityPath::DeviceStreamingAssetsPath() {
    if (engine::Application::platform() == engine::RuntimePlatform::Android) return JarAssetsRoot();
    return engine::Application::streamingAssetsPath();
}

std::string Util::ResolvePackagedAddress(const std::string& address) {
    std::string_view a = address;
    if (a.starts_with(kJarPrefix)) {
        std::size_t mark = a.find(kAssetsMark);
        if (mark != std::string_view::npos) {
            std::string_view rest = a.substr(mark + kAssetsMark.size());
            while (!rest.empty() && rest.front() == '/') rest.remove_prefix(1);
            return engine::Path::Combine(engine::Application::streamingAssetsPath(), rest);
        }
        return std::string(a.substr(kJarPrefix.size()));
    }
    if (a.starts_with("file://")) return std::string(a.substr(7));
    return address;
}

std::optional<std::vector<std::uint8_t>> Util::ReadPackaged(const std::string& address, std::string* error) {
    return engine::File::ReadAllBytes(ResolvePackagedAddress(address), error);
}

std::optional<std::string> Util::UnityWebRequestJsonString(const std::string& fileName) {
    // The jar form is used on each platform, since ReadPackaged turns it into a local path before
    // reading.
    std::string address = JarAssetsRoot() + fileName;
    std::string error;
    auto bytes = ReadPackaged(address, &error);
    if (!bytes) {
        engine::Debug::LogError("Packaged file " + fileName + " not read: " + error);
        return std::nullopt;
    }
    return std::string(bytes->begin(), bytes->end());
}

void Util::UpdateXMLDate(const std::string& path, const std::string& key1, const std::string& value) {
    pugi::xml_document doc;
    // parse_default drops the XML declaration; keeping it preserves its attributes when the
    // document is saved.
    auto loaded = doc.load_file(path.c_str(), pugi::parse_default | pugi::parse_declaration);
    // A file that did not load leaves a null node, so a failed parse and a missing Info element
    // share the exit below.
    pugi::xml_node info = loaded ? doc.child("Info") : pugi::xml_node();
    if (!info) {
        engine::Debug::LogError("UpdateXMLDate: " + path + " has no Info element");
        return;
    }
    for (auto child : info.children(key1.c_str())) {
        child.text().set(value.c_str());
        // Children other than the text go, as a whole inner-text replacement would.
        for (auto n = child.first_child(); n;) {
            // The next sibling is fetched first, because removing n makes its handle unusable for
            // moving on.
            auto next = n.next_sibling();
            if (n.type() != pugi::node_pcdata) child.remove_child(n);
            n = next;
        }
        if (!doc.save_file(path.c_str(), "  ", pugi::format_default, pugi::encoding_utf8))
            engine::Debug::LogError("UpdateXMLDate: " + path + " not saved");
    }
}

// The argument order differs between the overloads: target then archive here, source then target
// for the bytes.
void Util::DecompressToDirectory(const std::string& targetPath, const std::string& zipFilePath) {
    if (!engine::File::Exists(zipFilePath)) {
        engine::Debug::LogError("Zip不存在: " + zipFilePath);
        return;
    }
    std::string error;
    auto zip = engine::ZipArchive::OpenFile(zipFilePath, &error);
    if (!zip) {
        engine::Debug::LogError("Zip " + zipFilePath + " not opened: " + error);
        return;
    }
    ExtractSkippingUnsafe(*zip, targetPath);
}

// The bytes are taken by value and moved into the archive; a caller done with its buffer can move
// it in and avoid a copy.
void Util::DecompressToDirectory(std::vector<std::uint8_t> source, const std::string& targetPath) {
    std::string error;
    auto zip = engine::ZipArchive::OpenBytes(std::move(source), &error);
    if (!zip) {
        engine::Debug::LogError("Zip not opened: " + error);
        return;
    }
    ExtractSkippingUnsafe(*zip, targetPath);
}

void Util::ZipFile(const std::string& filePath, const std::string& zipPath) {
    if (!engine::File::Exists(filePath)) engine::Debug::LogError("需要压缩的文件不存在");
    // zipPath is glued on as plain text: "out/" with "a/b.txt" gives "out/b.zip", while "out"
    // gives "outb.zip".
    std::string archive = zipPath + engine::Path::GetFileNameWithoutExtension(filePath) + ".zip";
    engine::Debug::Log(archive);
    std::string error;
    auto bytes = engine::File::ReadAllBytes(filePath, &error);
    engine::ZipWriter writer;
    // The order of the tests matters: the bytes are dereferenced only if the read succeeded, and
    // the archive is written only after its entry was accepted.
    if (!bytes || !writer.Add(engine::Path::GetFileName(filePath), std::move(*bytes)) ||
        !writer.WriteFile(archive, &error)) {
        // Add takes no error string, so an empty text here means that it refused the entry.
        engine::Debug::LogException("ZipFile " + filePath + ": " + (error.empty() ? "entry refused" : error));
    }
}

bool Util::CompareVersion(const std::string& new_version, const std::string& old_version) {
    // Tested before parsing, so an empty version gives false even when the other text would throw.
    if (new_version.empty() || old_version.empty()) return false;
    // The arrays compare number by number from the left, so "1.10" is newer than "1.9", which a
    // text comparison would get wrong.
    return ParseVersion(new_version) >= ParseVersion(old_version);
}

std::optional<std::vector<std::uint8_t>> Util::Color32ArrayToByteArray(std::span<const engine::Color32> colors) {
    if (colors.empty()) return std::nullopt;
    std::vector<std::uint8_t> out;
    out.reserve(colors.size() * 4);
    // Copied channel by channel, so the byte order does not depend on how Color32 is laid out in
    // memory.
    for (const auto& c : colors) out.insert(out.end(), {c.r, c.g, c.b, c.a});
    return out;
}

engine::Vector3 Util::JsonToVec(const std::string& pos) {
    // With exceptions off, bad text yields a discarded value, which is not an object and so takes
    // the same branch as an array or a number.
    auto j = nlohmann::json::parse(pos, nullptr, false);
    if (!j.is_object()) {
        engine::Debug::LogError("JsonToVec: not a JSON object: " + pos);
        return {};
    }
    auto member = [&](const char* key) {
        auto it = j.find(key);
        // A member that is not a number counts as 0 too: {"x":1,"y":"2"} gives (1, 0, 0).
        return it != j.end() && it->is_number() ? it->get<float>() : 0.f;
    };
    return {member("x"), member("y"), member("z")};
}

bool Util::IsExitTrans(std::span<engine::Transform* const> transforms, const std::string& name) {
    for (auto* t : transforms)
        if (t && t->gameObject()->name() == name) return true;
    return false;
}

std::int64_t Util::ConvertDateTimep(std::chrono::system_clock::time_point time) {
    // 100-ns ticks, then whole seconds: the fraction is dropped towards zero.
    auto ticks = std::chrono::duration_cast<std::chrono::duration<std::int64_t, std::ratio<1, 10'000'000>>>(
                     time.time_since_epoch()).count();
    // Integer division cuts towards zero on both sides of the epoch: 1.9 s is 19,000,000 ticks and
    // gives 1, and -1.5 s gives -1.
    return ticks / 10'000'000;
}

std::chrono::system_clock::time_point Util::GetTime(const std::string& timeStamp) {
    // A 13-digit millisecond stamp becomes seconds by losing its last three digits:
    // "1700000000123" gives 1700000000.
    std::string stamp = timeStamp.size() > 10 ? timeStamp.substr(0, 10) : timeStamp;
    bool digits = !stamp.empty();
    // Stricter than std::stoll, which would also take leading blanks, a plus sign or trailing
    // text. A minus counts only in front of something else, and ten characters cannot overflow
    // long long.
    for (std::size_t i = 0; i < stamp.size(); ++i)
        digits = digits && ((stamp[i] >= '0' && stamp[i] <= '9') || (i == 0 && stamp[i] == '-' && stamp.size() > 1));
    if (!digits) throw std::invalid_argument("not a time stamp: " + timeStamp);
    long long seconds = std::stoll(stamp);
    return std::chrono::system_clock::time_point(std::chrono::seconds(seconds));
}

bool Util::CreatFile(const std::string& path, std::span<const std::uint8_t> bytes) {
    std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return false;
    // The slash is kept, so a file directly under the root gives "/" and not an empty folder name.
    std::string folder = path.substr(0, slash + 1);
    if (!engine::Directory::CreateDirectory(folder)) return false;
    // The old file goes before the new one is written, so after a failed write the earlier content
    // is not there to fall back on.
    if (!engine::File::Delete(path)) return false;
    return engine::File::WriteAllBytes(path, bytes);
}

void Util::AnimCopy(const void*, const std::string&) {}

}  // namespace stage
