// The local file list: which bundle files the device holds under the
// persistent bundle root, with MD5 and size, in "LocalFileList.txt".
#include <fmt/format.h>
#include <zlib.h>

#include "content/bundle_config.h"
#include "content/bundle_loader.h"
#include "content/bundle_utility.h"
#include "engine/assets/asset_types.h"
#include "engine/assets/resources.h"
#include "engine/core/debug.h"
#include "engine/io/path.h"
#include "engine/io/storage.h"

namespace stage {

namespace {

// Appended to the root with no separator between, so `localPathRoot()` has to end with one.
constexpr const char* kListFile = "LocalFileList.txt";
// The first line of the list, which every reader skips. One field, so that a
// reader that took it for an entry would still ignore it.
constexpr const char* kListHeader = "LocalFileList\n";

// Works byte by byte. The cast to unsigned char is needed because `tolower` is undefined for
// negative values other than EOF.
std::string Lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// Empty fields are kept and the result is never empty: "a\t\tb" gives three fields, "" gives one.
// A text ending in a newline therefore yields a last empty line, which callers drop by requiring
// three fields.
std::vector<std::string> Split(const std::string& s, char sep) {
    std::vector<std::string> out;
    std::size_t start = 0;
    for (;;) {
        auto at = s.find(sep, start);
        out.push_back(s.substr(start, at == std::string::npos ? std::string::npos : at - start));
        if (at == std::string::npos) break;
        start = at + 1;
    }
    return out;
}

// Returns nothing for data without the gzip signature as well as for damaged or cut-off data, so
// the caller can fall back to the plain text.
std::optional<std::string> Gunzip(const std::vector<std::uint8_t>& bytes) {
    if (bytes.size() < 2 || bytes[0] != 0x1f || bytes[1] != 0x8b) return std::nullopt;
    z_stream zs{};
    // Adding 16 to the window bits makes zlib expect a gzip wrapper instead of a zlib one.
    if (inflateInit2(&zs, 16 + MAX_WBITS) != Z_OK) return std::nullopt;
    zs.next_in = const_cast<Bytef*>(bytes.data());
    zs.avail_in = static_cast<uInt>(bytes.size());
    std::string out;
    char buffer[16384];
    int rc = Z_OK;
    // Unpacks one buffer at a time: 40000 bytes come out as 16384, 16384 and 7232. Input that ends
    // early makes `inflate` report a buffer error once it can make no progress, so the loop ends
    // and the result is refused.
    while (rc == Z_OK) {
        zs.next_out = reinterpret_cast<Bytef*>(buffer);
        zs.avail_out = sizeof buffer;
        rc = inflate(&zs, Z_NO_FLUSH);
        out.append(buffer, sizeof buffer - zs.avail_out);
    }
    inflateEnd(&zs);
    if (rc != Z_STREAM_END) return std::nullopt;
    return out;
}

// The name of a list line: the first field lower-cased, except the manifest
// bundle's name, kept as written.
std::string ListName(const std::string& field) {
    return Lower(field) == Lower(BundleConfig::mainManifestFile) ? field : Lower(field);
}

// Builds one entry: name, MD5 and size, separated by tabs. The file is read through its full path,
// so it must be completely written by now; if its length cannot be read, the size is 0.
std::string Line(const std::string& name, const std::string& fullPath) {
    const auto length = engine::File::Length(fullPath);
    return fmt::format("{}\t{}\t{}\n", name, BundleUtility::GetMD5Hash(fullPath), length ? *length : 0);
}

}  // namespace

// Returns the names relative to `path`, lower-cased, and appends an entry for each to
// `localfileDoc` without clearing it. Under root "/data/b", the file "/data/b/UI/Main.x" is listed
// as "ui/main.x". A missing folder is created and gives an empty result, as does a failed walk.
std::vector<std::string> BundleLoader::GetAllFilePath(const std::string& path, std::string& localfileDoc) {
    std::vector<std::string> found;
    if (!engine::Directory::Exists(path)) {
        engine::Directory::CreateDirectory(path);
        return found;
    }
    const std::string root = engine::Path::Normalize(path);
    auto files = engine::Directory::WalkFiles(path);
    if (!files) return found;
    std::string folder;
    std::vector<std::string> inFolder;
    for (const std::string& f : *files) {
        const std::string full = engine::Path::Normalize(f);
        std::string name = full;
        if (name.compare(0, root.size(), root) == 0) name = name.substr(root.size());
        while (!name.empty() && name.front() == '/') name.erase(0, 1);
        name = Lower(name);
        const std::string dir = engine::Path::GetDirectoryName(full);
        if (dir != folder) {
            folder = dir;
            inFolder.clear();
        }
        // Files of one folder whose names differ only in case, such as "A.x" and "a.x", share one
        // entry: the first one met wins.
        if (std::find(inFolder.begin(), inFolder.end(), name) != inFolder.end()) continue;
        inFolder.push_back(name);
        found.push_back(name);
        // Hashes the path with its case kept; the lower-cased name might not open on a
        // case-sensitive file system.
        localfileDoc += Line(name, full);
    }
    return found;
}

// Fills the in-memory list from the saved list if there is one. Otherwise it scans the root,
// merges in the packaged "version" list when that exists, and writes the result as the new saved
// list.
void BundleLoader::readVersionText() {
    auto& list = mStreamBundleList();
    list.clear();
    std::string buffer;
    const std::string root = BundleConfig::localPathRoot();
    const std::string listPath = root + kListFile;
    std::vector<std::string> lines;
    std::string packaged;
    const bool listExists = engine::File::Exists(listPath);
    if (listExists) {
        lines = Split(engine::File::ReadAllText(listPath).value_or(""), '\n');
    } else if (auto* version = engine::Resources::Load<engine::TextAsset>("version")) {
        auto text = Gunzip(version->bytes());
        packaged = text ? *text : version->text();
        lines = Split(packaged, '\n');
        for (std::size_t i = 1; i < lines.size(); ++i) {
            auto fields = Split(lines[i], '\t');
            if (fields.size() < 3) continue;
            const std::string stale = root + ListName(fields[0]);
            // Has to happen before the scan: a file left in place would get a line from the scan
            // besides its packaged one.
            if (engine::File::Exists(stale)) engine::File::Delete(stale);
        }
        for (const std::string& name : GetAllFilePath(root, buffer)) list.push_back(name);
    } else {
        for (const std::string& name : GetAllFilePath(root, buffer)) list.push_back(name);
    }
    // Starts at 1 to skip the header. Names the scan already found are not added twice.
    for (std::size_t i = 1; i < lines.size(); ++i) {
        auto fields = Split(lines[i], '\t');
        if (fields.size() < 3) continue;
        const std::string name = ListName(fields[0]);
        if (std::find(list.begin(), list.end(), name) == list.end()) list.push_back(name);
    }
    if (!listExists) {
        // The packaged list brings its own header; without one the file gets
        // ours, so that its first entry is not taken for the header.
        std::string text = packaged.empty() ? std::string(kListHeader) : packaged;
        // Keeps the first scanned entry from running into the last packaged line. `text` is never
        // empty here, so `back()` is valid.
        if (text.back() != '\n') text += '\n';
        engine::Directory::CreateDirectory(root);
        std::string why;
        if (!engine::File::AppendAllText(listPath, text + buffer, &why)) {
            engine::Debug::LogError(fmt::format("{} not written: {}", listPath, why));
        }
    }
}

// Records a finished download in memory and in the saved list. Call it once the file is complete
// on disk, since its digest and size are taken here.
void BundleLoader::AddFilePath(const std::string& path) {
    const std::string file = BundleConfig::WithDataExtension(path);
    const std::string root = BundleConfig::localPathRoot();
    std::string name = file;
    if (name.compare(0, root.size(), root) == 0) name = name.substr(root.size());
    name = Lower(name);
    auto& list = mStreamBundleList();
    // Done before the file is written, so the name counts as downloaded in this run even if saving
    // the list fails.
    if (std::find(list.begin(), list.end(), name) == list.end()) list.push_back(name);
    // One line per file: a file downloaded again (in this run or an earlier
    // one, whose names this run may not have read) replaces its line, so the
    // digest and size are the new copy's.
    const std::string listPath = root + kListFile;
    const std::string line = Line(name, file);
    std::string text = engine::File::ReadAllText(listPath).value_or("");
    std::string kept = text.empty() ? std::string(kListHeader) : std::string();
    std::size_t start = 0;
    // Copies the old text line by line. The first line is kept whatever it holds, and so are lines
    // with fewer than three fields; only entries with this name are left out.
    for (bool first = true; start < text.size(); first = false) {
        std::size_t end = text.find('\n', start);
        end = end == std::string::npos ? text.size() : end + 1;
        std::string current = text.substr(start, end - start);
        start = end;
        if (!first) {
            const auto fields = Split(current, '\t');
            if (fields.size() >= 3 && ListName(fields[0]) == name) continue;
        }
        // A last line without a newline gets one, or the new entry would be glued to it.
        if (current.back() != '\n') current += '\n';
        kept += current;
    }
    kept += line;
    // Equal only when the same entry already stood last; an entry further up moves to the end and
    // the file is rewritten.
    if (kept == text) return;
    engine::Directory::CreateDirectory(root);
    std::string why;
    if (!engine::File::WriteAtomic(listPath, std::vector<std::uint8_t>(kept.begin(), kept.end()), &why)) {
        engine::Debug::LogError(fmt::format("{} not written: {}", listPath, why));
    }
}

// Answers from the in-memory list without looking at the disk, so names taken from the packaged
// list count as present too. `readVersionText` must have run first for earlier downloads to be
// known.
bool BundleLoader::IsAlreadyDownLoad(const std::string& path) const {
    const std::string root = BundleConfig::localPathRoot();
    std::string name = path;
    if (name.compare(0, root.size(), root) == 0) name = name.substr(root.size());
    name = BundleConfig::WithDataExtension(Lower(name));
    const auto& list = mStreamBundleList();
    return std::find(list.begin(), list.end(), name) != list.end();
}

}  // namespace stage
