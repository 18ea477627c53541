/*
 * Lists, creates and deletes folders, reporting failures through return values and an optional
 * error text instead of exceptions from the file system calls. List reads and sorts a single
 * folder; GetFiles turns its names into paths, and Walk repeats it down the tree for WalkFiles.
 * Links to folders are neither descended into nor emptied.
 */
#include <algorithm>
#include <filesystem>
#include <system_error>

#include <fmt/format.h>

#include "engine/io/path.h"
#include "engine/io/storage.h"

namespace fs = std::filesystem;

namespace engine::Directory {

namespace {

// Callers that do not want the reason pass null.
void Report(std::string* error, std::string text) {
    if (error) *error = std::move(text);
}

struct Listing {
    std::vector<std::string> files;    // names, sorted
    std::vector<std::string> folders;  // names, sorted; linked folders left out
};

// One folder's entries. Names are compared as bytes so the order is the same
// on every file system and locale.
std::optional<Listing> List(const std::string& path, std::string* error) {
    std::error_code ec;
    if (!fs::is_directory(path, ec)) {
        Report(error, fmt::format("cannot list '{}': {}", path,
                                  ec ? ec.message() : std::string("not a folder")));
        return std::nullopt;
    }
    Listing listing;
    fs::directory_iterator it(path, ec), end;
    for (; !ec && it != end; it.increment(ec)) {
        std::error_code entryError;
        // The entry's own type tells a linked folder from a real one. The file test below follows
        // links, so a link to a regular file is listed as a file. An entry that cannot be examined
        // is left out and the listing goes on.
        const auto own = it->symlink_status(entryError);
        std::string name = it->path().filename().string();
        if (own.type() == fs::file_type::directory) {
            listing.folders.push_back(std::move(name));
        } else if (it->is_regular_file(entryError)) {
            listing.files.push_back(std::move(name));
        }
    }
    // A failed open or step ends the loop through ec; the names gathered so far are dropped rather
    // than passed off as the whole folder.
    if (ec) {
        Report(error, fmt::format("cannot list '{}': {}", path, ec.message()));
        return std::nullopt;
    }
    std::sort(listing.files.begin(), listing.files.end());
    std::sort(listing.folders.begin(), listing.folders.end());
    return listing;
}

// Adds a folder's own files before those of its subfolders: with b.txt and a/c.txt, b.txt comes
// first. As linked folders are left out of the listing, a link back to a parent cannot make the
// recursion circle. After a failure, out may already hold some paths.
bool Walk(const std::string& path, std::vector<std::string>& out, std::string* error) {
    auto listing = List(path, error);
    if (!listing) return false;
    for (const auto& name : listing->files) out.push_back(Path::Combine(path, name));
    for (const auto& name : listing->folders) {
        if (!Walk(Path::Combine(path, name), out, error)) return false;
    }
    return true;
}

}  // namespace

bool Exists(const std::string& path) noexcept {
    std::error_code ec;
    return fs::is_directory(path, ec);
}

// Missing parents are created too, and a folder that already exists counts as success.
bool CreateDirectory(const std::string& path, std::string* error) {
    std::error_code ec;
    fs::create_directories(path, ec);
    // create_directories reports no error for an existing file of that name.
    if (ec || !fs::is_directory(path, ec)) {
        Report(error, fmt::format("cannot create folder '{}': {}", path,
                                  ec ? ec.message() : std::string("a file has that name")));
        return false;
    }
    return true;
}

// A path that does not exist counts as deleted, so repeating the call does no harm.
bool Delete(const std::string& path, std::string* error) {
    // "x/" would make the status follow a link named x: the name itself counts.
    std::string own = path;
    while (own.size() > 1 && own.back() == '/') own.pop_back();
    std::error_code ec;
    const auto status = fs::symlink_status(own, ec);
    if (status.type() == fs::file_type::not_found) return true;
    if (status.type() == fs::file_type::symlink) {
        // A link to a folder goes, the folder it names stays untouched.
        if (!fs::is_directory(own, ec)) {
            Report(error, fmt::format("cannot delete folder '{}': not a folder", path));
            return false;
        }
        if (!fs::remove(own, ec)) {
            Report(error, fmt::format("cannot delete folder link '{}': {}", path, ec.message()));
            return false;
        }
        return true;
    }
    if (status.type() != fs::file_type::directory) {
        Report(error, fmt::format("cannot delete folder '{}': not a folder", path));
        return false;
    }
    // Removes the contents as well; after a failure part of them may already be gone.
    fs::remove_all(own, ec);
    if (ec) {
        Report(error, fmt::format("cannot delete folder '{}': {}", path, ec.message()));
        return false;
    }
    return true;
}

std::optional<std::vector<std::string>> GetFiles(const std::string& path, std::string* error) {
    auto listing = List(path, error);
    if (!listing) return std::nullopt;
    std::vector<std::string> files;
    files.reserve(listing->files.size());
    for (const auto& name : listing->files) files.push_back(Path::Combine(path, name));
    return files;
}

// Returns either the complete walk or nothing: paths gathered before a failure are discarded.
std::optional<std::vector<std::string>> WalkFiles(const std::string& path, std::string* error) {
    std::vector<std::string> files;
    if (!Walk(path, files, error)) return std::nullopt;
    return files;
}

}  // namespace engine::Directory
