#pragma once
// Text operations on paths. Nothing here touches the disk; every function is
// pure and may be called from any thread.
//
// Paths are UTF-8 byte strings with "/" as the separator. Functions that look
// for the file name accept "\\" as a separator too, because texts from tables
// and the host sometimes carry it; `Normalize` turns it into "/" for good.

#include <string>
#include <string_view>

namespace engine::Path {

// `p` with every "\\" turned to "/".
std::string Normalize(std::string_view p);

// `a` and `b` joined by exactly one "/" ("a" + "b" -> "a/b", "a/" + "b" ->
// "a/b", "a/" + "/b" -> "a/b"). An empty side yields the other side unchanged.
// `b` is appended even when it starts with "/"; nothing is resolved.
std::string Combine(std::string_view a, std::string_view b);

// The part after the last separator ("a/b/c.txt" -> "c.txt"); `p` itself when
// it has none.
std::string GetFileName(std::string_view p);

// The part before the last separator ("a/b/c.txt" -> "a/b"); "" when `p` has
// no separator; "/" for a file directly under the root.
std::string GetDirectoryName(std::string_view p);

// The file name up to its last "." ("Cloth/Hair/hair_01.data" -> "hair_01",
// "x.prefab.data" -> "x.prefab"). A name without "." is returned whole.
std::string GetFileNameWithoutExtension(std::string_view p);

// The file name from its last "." to its end, dot included ("a/x.prefab.data"
// -> ".data"); "" when the name has no "." or ends in one.
std::string GetExtension(std::string_view p);

// The file name from its first "." to its end, dot included ("a.b/x.prefab.data"
// -> ".prefab.data"); "" when the name has no ".". Only the file name is
// searched, so dots in folder names never count.
std::string GetExtensionFromFirstDot(std::string_view p);

// The one guard for relative paths handed in by the host or read from content
// before they are joined to a root: true only for a non-empty path that is not
// absolute (no leading "/", no drive letter as in "c:evil") and holds no ".."
// component, no "\\" and no NUL. "a/./b" and "a..b" pass; "../x", "a/../b",
// "a\\b", "C:/x" and "" do not. A text check only: opening the path without
// following links is `File::ResolveUnder`'s job (engine/io/storage.h).
bool IsSafeRelative(std::string_view p) noexcept;

}  // namespace engine::Path
