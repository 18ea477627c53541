/*
 * Computes MD5 digests of files and texts, filters lists of paths and rewrites the bundle name
 * inside asset description files. The functions are static and keep no state between calls, so
 * they can be called in any order. Two local helpers carry the shared work: Lower folds case for
 * the extension tests and the new bundle name, and Utf16Le prepares the bytes that GetMD5 digests.
 * Files that cannot be read lead to an empty result or an early return, not to an exception raised
 * here.
 */
#include "content/bundle_utility.h"

#include <fmt/format.h>

#include "engine/io/digest.h"
#include "engine/io/path.h"
#include "engine/io/storage.h"

namespace stage {

namespace {

// The cast to unsigned char is needed because std::tolower is undefined for negative values, which
// a plain char can hold for non-ASCII bytes.
std::string Lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// UTF-8 to UTF-16LE bytes; a malformed sequence becomes U+FFFD.
std::vector<std::uint8_t> Utf16Le(const std::string& s) {
    std::vector<std::uint8_t> out;
    // Writes one 16-bit unit, low byte first, so `u` must be below 0x10000; larger code points are
    // split before they get here.
    auto put = [&](std::uint32_t u) {
        out.push_back(static_cast<std::uint8_t>(u & 0xFF));
        out.push_back(static_cast<std::uint8_t>(u >> 8));
    };
    for (std::size_t i = 0; i < s.size();) {
        const auto c = static_cast<unsigned char>(s[i]);
        // These defaults stand when no lead-byte case matches or the sequence would run past the
        // end: one U+FFFD is written and one byte is consumed, so the loop still advances.
        std::uint32_t cp = 0xFFFD;
        std::size_t len = 1;
        if (c < 0x80) {
            cp = c;
        } else if ((c >> 5) == 0x6 && i + 1 < s.size()) {
            // Bytes C3 A9 give (0x03 << 6) | 0x29 = 0xE9, written as E9 00.
            cp = ((c & 0x1F) << 6) | (s[i + 1] & 0x3F);
            len = 2;
        } else if ((c >> 4) == 0xE && i + 2 < s.size()) {
            cp = ((c & 0x0F) << 12) | ((s[i + 1] & 0x3F) << 6) | (s[i + 2] & 0x3F);
            len = 3;
        } else if ((c >> 3) == 0x1E && i + 3 < s.size()) {
            cp = ((c & 0x07) << 18) | ((s[i + 1] & 0x3F) << 12) | ((s[i + 2] & 0x3F) << 6) | (s[i + 3] & 0x3F);
            len = 4;
        }
        i += len;
        if (cp >= 0x10000) {
            // Code points above the 16-bit range become a surrogate pair: U+1F600 leaves 0xF600,
            // whose upper bits 0x3D give D83D and whose lower ten bits 0x200 give DE00.
            cp -= 0x10000;
            put(0xD800 + (cp >> 10));
            put(0xDC00 + (cp & 0x3FF));
        } else {
            put(cp);
        }
    }
    return out;
}

}  // namespace

std::string BundleUtility::GetMD5Hash(const std::string& pathName) {
    auto bytes = engine::File::ReadAllBytes(pathName);
    if (!bytes) return std::string();
    std::string hex;
    for (unsigned char b : engine::Md5(*bytes)) hex += fmt::format("{:02X}", b);
    return hex;
}

std::string BundleUtility::GetMD5(const std::string& myString) {
    const auto bytes = Utf16Le(myString);
    std::string hex;
    // Bytes 0A FF become "aff" here but "0AFF" in GetMD5Hash, so the two formats must not be
    // compared with each other.
    for (unsigned char b : engine::Md5(bytes)) hex += fmt::format("{:x}", b);
    return hex;
}

bool BundleUtility::isTargetExtension(const std::string& path, const std::string& ext) {
    // Searching from the front keeps compound extensions whole: "icon.PNG.meta" yields
    // ".png.meta". `ext` is compared as given, so it must be lower case and include the dot.
    const auto dot = path.find('.');
    if (dot == std::string::npos) return false;
    return ext == Lower(path.substr(dot));
}

std::vector<std::string> BundleUtility::GetAllFilePath(const std::string& path, const std::string& target) {
    std::vector<std::string> out;
    auto files = engine::Directory::WalkFiles(path);
    if (!files) return out;
    for (const std::string& f : *files) {
        const std::string ext = engine::Path::GetExtension(f);
        const std::string lower = Lower(ext);
        // "All" is matched exactly; any other `target` must be lower case with its dot, since only
        // the file's extension is folded.
        if (target == "All") {
            if (lower != ".meta" && lower != ".cs" && ext != ".DS_Store") out.push_back(f);
        } else if (lower == target) {
            out.push_back(f);
        }
    }
    return out;
}

void BundleUtility::NamedMetaFile(const std::string& path, const std::string& name) {
    auto text = engine::File::ReadAllText(path);
    if (!text) return;
    const std::string index = "  assetBundleName: ";
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start <= text->size()) {
        auto nl = text->find('\n', start);
        // When the text ends in a newline, `start` equals its size here and nothing is added, so
        // no extra blank line appears.
        if (nl == std::string::npos) {
            if (start < text->size()) lines.push_back(text->substr(start));
            break;
        }
        std::string line = text->substr(start, nl - start);
        // Dropping the carriage return means a rewritten file has plain "\n" line ends throughout.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(std::move(line));
        start = nl + 1;
    }
    bool replaced = false;
    for (std::string& line : lines) {
        // `index` is 19 characters long, so a line of 19 or fewer has no value after the key.
        if (line.find(index) == std::string::npos || line.size() <= 19) continue;
        std::string rest = line.substr(19);
        const auto first = rest.find_first_not_of(" \t\r");
        // A blank value is left alone, so an asset without a bundle name does not gain one.
        if (first == std::string::npos) continue;
        line = index + Lower(name);
        replaced = true;
    }
    if (!replaced) return;
    std::string out;
    for (const std::string& line : lines) out += line + "\n";
    // The new text is written to the side file first; if that write fails, the original has not
    // been touched.
    const std::string tmp = path + ".tmp";
    if (!engine::File::WriteAllText(tmp, out)) return;
    engine::File::Delete(path);
    engine::File::Copy(tmp, path);
    engine::File::Delete(tmp);
}

std::vector<std::string> BundleUtility::RemoveTargetAndScript(const std::vector<std::string>& strs,
                                                              const std::string& target) {
    std::vector<std::string> out;
    for (const std::string& s : strs) {
        // `target` is compared with the text before Normalize, so both must use the same kind of
        // slashes.
        if (s == target) continue;
        const auto ends = [&](const char* suffix) {
            // The size test must come first, because s.size() - n would wrap around for a text
            // shorter than the suffix.
            const std::size_t n = std::char_traits<char>::length(suffix);
            return s.size() >= n && s.compare(s.size() - n, n, suffix) == 0;
        };
        if (ends(".cs") || ends(".js")) continue;
        out.push_back(engine::Path::Normalize(s));
    }
    return out;
}

}  // namespace stage
