/*
 * Splits, joins and checks path texts by scanning for separators and dots. The functions that need
 * a file name share one helper, which returns a view into the caller's text; the public ones copy
 * their piece into a new string. IsSafeRelative stands apart: it yields a verdict, not a text, and
 * refuses backslashes, so a path holding them must go through Normalize first.
 */
#include "engine/io/path.h"

#include <algorithm>

namespace engine::Path {

namespace {

std::string_view FileNamePart(std::string_view p) {
    const auto cut = p.find_last_of("/\\");
    // A trailing separator leaves an empty name: for "a/b/" cut + 1 equals the size, which substr
    // accepts.
    return cut == std::string_view::npos ? p : p.substr(cut + 1);
}

}  // namespace

std::string Normalize(std::string_view p) {
    std::string out(p);
    std::replace(out.begin(), out.end(), '\\', '/');
    return out;
}

std::string Combine(std::string_view a, std::string_view b) {
    if (a.empty()) return std::string(b);
    if (b.empty()) return std::string(a);
    const bool aEnds = a.back() == '/';
    const bool bStarts = b.front() == '/';
    std::string out(a);
    if (aEnds && bStarts) {
        out.append(b.substr(1));
    } else {
        if (!aEnds && !bStarts) out.push_back('/');
        out.append(b);
    }
    return out;
}

std::string GetFileName(std::string_view p) { return std::string(FileNamePart(p)); }

std::string GetDirectoryName(std::string_view p) {
    const auto cut = p.find_last_of("/\\");
    if (cut == std::string_view::npos) return {};
    // Cutting at 0 would give "", the answer for a path without a separator, so "/x" keeps its
    // root.
    if (cut == 0) return std::string(p.substr(0, 1));
    return std::string(p.substr(0, cut));
}

std::string GetFileNameWithoutExtension(std::string_view p) {
    const auto name = FileNamePart(p);
    const auto dot = name.rfind('.');
    return std::string(dot == std::string_view::npos ? name : name.substr(0, dot));
}

std::string GetExtension(std::string_view p) {
    const auto name = FileNamePart(p);
    const auto dot = name.rfind('.');
    if (dot == std::string_view::npos || dot + 1 == name.size()) return {};
    return std::string(name.substr(dot));
}

std::string GetExtensionFromFirstDot(std::string_view p) {
    const auto name = FileNamePart(p);
    const auto dot = name.find('.');
    // Unlike in GetExtension, a lone final dot counts here: "x." gives ".".
    return dot == std::string_view::npos ? std::string() : std::string(name.substr(dot));
}

bool IsSafeRelative(std::string_view p) noexcept {
    if (p.empty() || p.front() == '/') return false;
    if (p.find('\\') != std::string_view::npos) return false;
    if (p.find('\0') != std::string_view::npos) return false;
    // "c:evil" or "C:/x": a drive letter leaves the root on hosts that read one.
    const auto letter = static_cast<unsigned char>(p.front());
    // The size test guards p[1]; | 0x20 folds upper case to lower, 'C' (0x43) to 'c' (0x63).
    if (p.size() >= 2 && p[1] == ':' && ((letter | 0x20) >= 'a' && (letter | 0x20) <= 'z')) return false;
    std::size_t start = 0;
    // Compares whole components: "a/.." is cut into "a" and "..", and the second refuses the path.
    while (start <= p.size()) {
        auto end = p.find('/', start);
        if (end == std::string_view::npos) end = p.size();
        if (p.substr(start, end - start) == "..") return false;
        start = end + 1;
    }
    return true;
}

}  // namespace engine::Path
