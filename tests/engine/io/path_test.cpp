/*
 * Pins down how the path functions split, join, normalize and vet path strings. The cases are
 * tables of text and expected results, and no file is touched. Splitting accepts both kinds of
 * slash, while Combine and IsSafeRelative treat a backslash differently, so the tables are best
 * read together before one function is changed.
 */
#include <gtest/gtest.h>

#include <string>

#include "engine/io/path.h"

namespace engine {
namespace {

using namespace std::string_literals;

// One path and the five answers expected for it. The two extension fields differ when a file name
// has several dots: "x.prefab.data" gives ".data" from the last dot and ".prefab.data" from the
// first.
struct NameCase {
    std::string path;
    std::string fileName;
    std::string directory;
    std::string withoutExtension;
    std::string extension;
    std::string extensionFromFirstDot;
};

// Edge cases to keep: a trailing slash means an empty file name, a file in the root keeps "/" as
// its directory, and a lone final dot is no extension, though the first-dot form returns ".".
TEST(IoPath, NamesAndExtensionsComeFromTheFileNameOnly) {
    const NameCase cases[] = {
        {"Cloth/Hair/hair_01.data", "hair_01.data", "Cloth/Hair", "hair_01", ".data", ".data"},
        {"Model/x.prefab.data", "x.prefab.data", "Model", "x.prefab", ".data", ".prefab.data"},
        // Dots in folder names never count.
        {"a.b/c", "c", "a.b", "c", "", ""},
        {"a.b/c.d.e", "c.d.e", "a.b", "c.d", ".e", ".d.e"},
        {"plain", "plain", "", "plain", "", ""},
        {"/root.txt", "root.txt", "/", "root", ".txt", ".txt"},
        {"dir/", "", "dir", "", "", ""},
        {"name.", "name.", "", "name", "", "."},
        {".hidden", ".hidden", "", "", ".hidden", ".hidden"},
        // A backslash separates too, as texts from tables may carry it.
        {"C:\\data\\face_61.json", "face_61.json", "C:\\data", "face_61", ".json", ".json"},
        {"", "", "", "", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(Path::GetFileName(c.path), c.fileName);
        EXPECT_EQ(Path::GetDirectoryName(c.path), c.directory);
        EXPECT_EQ(Path::GetFileNameWithoutExtension(c.path), c.withoutExtension);
        EXPECT_EQ(Path::GetExtension(c.path), c.extension);
        EXPECT_EQ(Path::GetExtensionFromFirstDot(c.path), c.extensionFromFirstDot);
    }
}

// An empty side adds no slash, so the other side comes back unchanged.
TEST(IoPath, CombinePutsExactlyOneSlashBetween) {
    const struct {
        std::string a, b, joined;
    } cases[] = {
        {"a", "b", "a/b"},       {"a/", "b", "a/b"},   {"a", "/b", "a/b"},
        {"a/", "/b", "a/b"},     {"", "b", "b"},       {"a", "", "a"},
        {"/p/q", "r/s", "/p/q/r/s"},
        // Backslashes are left for Normalize.
        {"a\\", "b", "a\\/b"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Path::Combine(c.a, c.b), c.joined) << c.a << " + " << c.b;
    }
}

// Replaces one for one and does not merge: two backslashes in a row become two slashes.
TEST(IoPath, NormalizeTurnsEveryBackslashToSlash) {
    EXPECT_EQ(Path::Normalize("a\\b\\\\c/d"), "a/b//c/d");
    EXPECT_EQ(Path::Normalize("plain/path"), "plain/path");
}

TEST(IoPath, SafeRelativeGuardRejectsEscapesAndOddBytes) {
    const struct {
        // Must be std::string: the case with a zero byte has three bytes, and a plain C string
        // would end after "a" and test a different path.
        std::string path;
        bool safe;
    } cases[] = {
        {"face.json", true},
        {"Editor/role_1.config", true},
        {"a/./b", true},
        {"a..b/c...d", true},
        {"..hidden", true},
        {"中文/表情.json", true},
        {"", false},
        {"..", false},
        {"../x", false},
        {"a/..", false},
        {"a/../b", false},
        {"/abs/path", false},
        {"a\\b", false},
        {"..\\x", false},
        {"a\0b"s, false},
        {"c:evil", false},
        {"C:/Windows", false},
        {"z:", false},
        {"1:x", true},
        {"ab:c", true},
        {"a/c:x", true},
    };
    // ".." is refused as a whole segment, while dots inside a name pass. A colon is refused after
    // a single letter at the start, as in "z:", but not after a digit, two letters or a folder.
    for (const auto& c : cases) {
        EXPECT_EQ(Path::IsSafeRelative(c.path), c.safe) << '"' << c.path << '"';
    }
}

}  // namespace
}  // namespace engine
