/*
 * Reads, writes, copies and deletes whole files, and checks relative paths against a root folder.
 * Replacing writes and Copy both fill a temporary file beside the target and rename it into place,
 * so readers of the target see the old content or the new, not a mixture. Appending works on the
 * file itself. Failures come back as false or nullopt, with a reason in the caller's optional
 * error string.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#include <fmt/format.h>

#include "engine/io/path.h"
#include "engine/io/storage.h"

namespace fs = std::filesystem;

namespace engine::File {

namespace {

// A null pointer means that the caller does not want the reason.
void Report(std::string* error, std::string text) {
    if (error) *error = std::move(text);
}

std::string ErrnoText(int code) { return std::error_code(code, std::generic_category()).message(); }

// Owns a POSIX descriptor; closes it on every way out.
class Descriptor {
public:
    // Takes over the descriptor; a negative one, from a failed open, is allowed and is not closed.
    // Copying is deleted because two owners would close the same number twice.
    explicit Descriptor(int fd) noexcept : fd_(fd) {}
    ~Descriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const noexcept { return fd_; }
    // Closes now, so that a failing close can be reported.
    bool Close() noexcept {
        // The member is cleared before the close, so the destructor does not close the number
        // again, even after a failure. Call this only while a valid descriptor is held.
        const int fd = fd_;
        fd_ = -1;
        return ::close(fd) == 0;
    }

private:
    int fd_;
};

// A signal can interrupt an open before it succeeds, and that is no reason to fail. O_CLOEXEC
// keeps the descriptor from passing to a program started through exec.
int OpenRetrying(const char* path, int flags, mode_t mode = 0) {
    int fd;
    do {
        fd = ::open(path, flags | O_CLOEXEC, mode);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

// One write may take only part of the data, so the loop goes on from the first unwritten byte: if
// 4096 of 10000 bytes are taken, the next call offers 5904. On failure errno still holds the cause
// for the caller.
bool WriteFully(int fd, std::span<const std::uint8_t> bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

// Syncing a file does not by itself make its directory entry durable; after a rename the folder
// needs its own fsync.
bool FlushFolder(const char* folder) {
    Descriptor dir(OpenRetrying(folder, O_RDONLY | O_DIRECTORY));
    return dir.get() >= 0 && ::fsync(dir.get()) == 0;
}

// A name beside `path` that no other writer in this or another process picks:
// pool tasks may replace files in the same folder at once.
std::string TemporaryNameFor(const std::string& path) {
    // The process id separates processes and the counter separates calls within one, across
    // threads too.
    static std::atomic<std::uint64_t> counter{0};
    return fmt::format("{}.tmp-{}-{}", path, ::getpid(), counter.fetch_add(1));
}

// Steps: write the temporary file, sync it if durable, close it, rename it over the target, then
// sync the folder if durable. Syncing the data before the rename keeps a crash from leaving the
// new name on content that never reached the disk.
bool ReplaceWhole(const std::string& path, std::span<const std::uint8_t> bytes, bool durable,
                  std::string* error) {
    const std::string temp = TemporaryNameFor(path);
    {
        // O_EXCL makes the open fail if the name is already taken, rather than write into someone
        // else's file. The replaced file's mode is not carried over; the new one gets 0644 less
        // the umask.
        Descriptor out(OpenRetrying(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644));
        if (out.get() < 0) {
            Report(error, fmt::format("cannot write '{}': {}", path, ErrnoText(errno)));
            return false;
        }
        bool ok = WriteFully(out.get(), bytes);
        if (ok && durable) ok = ::fsync(out.get()) == 0;
        // Saved before the close, which may overwrite errno. The first failure is the one
        // reported.
        int code = ok ? 0 : errno;
        // A failing close can be the first sign of a full disk, so it counts.
        if (!out.Close() && ok) {
            ok = false;
            code = errno;
        }
        if (!ok) {
            ::unlink(temp.c_str());
            Report(error, fmt::format("cannot write '{}': {}", path, ErrnoText(code)));
            return false;
        }
    }
    // Both names lie in the same folder, which lets the rename swap them in one step. If the
    // target is a link, the link itself is replaced, not the file it points to.
    if (::rename(temp.c_str(), path.c_str()) != 0) {
        const int code = errno;
        ::unlink(temp.c_str());
        Report(error, fmt::format("cannot replace '{}': {}", path, ErrnoText(code)));
        return false;
    }
    if (durable) {
        // The file system's own parent: a "\\" in a name here is a plain byte.
        const fs::path folder = fs::path(path).parent_path();
        // At this point the new content is already in place, so a false from here means that its
        // durability is unconfirmed, not that the old file was kept. A bare file name has an empty
        // parent, hence ".".
        if (!FlushFolder(folder.empty() ? "." : folder.c_str())) {
            Report(error, fmt::format("cannot flush folder of '{}': {}", path, ErrnoText(errno)));
            return false;
        }
    }
    return true;
}

std::span<const std::uint8_t> AsBytes(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

}  // namespace

// Follows links, so a link to a regular file counts; a folder, or a path that cannot be examined,
// gives false.
bool Exists(const std::string& path) noexcept {
    std::error_code ec;
    return fs::is_regular_file(path, ec);
}

std::optional<std::uint64_t> Length(const std::string& path, std::string* error) {
    std::error_code ec;
    if (!fs::is_regular_file(path, ec)) {
        Report(error, fmt::format("cannot measure '{}': {}", path,
                                  ec ? ec.message() : std::string("not a file")));
        return std::nullopt;
    }
    const auto size = fs::file_size(path, ec);
    if (ec) {
        Report(error, fmt::format("cannot measure '{}': {}", path, ec.message()));
        return std::nullopt;
    }
    return static_cast<std::uint64_t>(size);
}

// Type and size are taken from the open descriptor, not from the path, so they describe the very
// file being read even if the name is replaced meanwhile.
std::optional<std::vector<std::uint8_t>> ReadAllBytes(const std::string& path, std::string* error) {
    Descriptor in(OpenRetrying(path.c_str(), O_RDONLY));
    if (in.get() < 0) {
        Report(error, fmt::format("cannot read '{}': {}", path, ErrnoText(errno)));
        return std::nullopt;
    }
    struct stat info {};
    if (::fstat(in.get(), &info) != 0) {
        Report(error, fmt::format("cannot read '{}': {}", path, ErrnoText(errno)));
        return std::nullopt;
    }
    // Regular files and pipes (a script on standard input) only: a device
    // such as /dev/zero never ends, a folder or socket has no bytes.
    if (!S_ISREG(info.st_mode) && !S_ISFIFO(info.st_mode)) {
        Report(error, fmt::format("cannot read '{}': {}", path, S_ISDIR(info.st_mode) ? "is a folder" : "not a regular file"));
        return std::nullopt;
    }
    if (static_cast<std::uint64_t>(info.st_size) > kMaxReadAllBytes) {
        Report(error, fmt::format("cannot read '{}': {} bytes, more than the {} read whole", path,
                                  static_cast<std::uint64_t>(info.st_size), kMaxReadAllBytes));
        return std::nullopt;
    }
    // The size is only a hint: the file may grow meanwhile or report 0, and a
    // single read may return fewer bytes than asked. Read until end of file,
    // but never past the cap.
    std::vector<std::uint8_t> bytes;
    try {
        // The extra byte leaves room for the read that finds the end: a 100-byte file gets 101
        // bytes, the first read fills 100 and the second returns 0 without the buffer growing. A
        // pipe that reports size 0 starts with 1 byte and doubles.
        bytes.resize(static_cast<std::size_t>(info.st_size > 0 ? info.st_size : 0) + 1);
        std::size_t filled = 0;
        for (;;) {
            if (filled == bytes.size()) {
                // The buffer may grow to one byte past the cap. Filling that byte proves that the
                // input is too long, while input of exactly the cap still passes.
                if (filled > kMaxReadAllBytes) {
                    Report(error, fmt::format("cannot read '{}': grew past the {} bytes read whole", path, kMaxReadAllBytes));
                    return std::nullopt;
                }
                bytes.resize(std::min<std::size_t>(bytes.size() * 2, kMaxReadAllBytes + 1));
            }
            const ssize_t n = ::read(in.get(), bytes.data() + filled, bytes.size() - filled);
            if (n < 0) {
                if (errno == EINTR) continue;
                Report(error, fmt::format("cannot read '{}': {}", path, ErrnoText(errno)));
                return std::nullopt;
            }
            if (n == 0) break;
            filled += static_cast<std::size_t>(n);
        }
        if (filled > kMaxReadAllBytes) {
            Report(error, fmt::format("cannot read '{}': grew past the {} bytes read whole", path, kMaxReadAllBytes));
            return std::nullopt;
        }
        // Cuts off the spare room, so the result's size is the number of bytes read.
        bytes.resize(filled);
    } catch (const std::bad_alloc&) {
        Report(error, fmt::format("cannot read '{}': out of memory", path));
        return std::nullopt;
    }
    return bytes;
}

std::optional<std::string> ReadAllText(const std::string& path, std::string* error) {
    auto bytes = ReadAllBytes(path, error);
    if (!bytes) return std::nullopt;
    return std::string(bytes->begin(), bytes->end());
}

// Not durable: the replacement is still a single step, but no sync is made, so a power failure may
// lose it. WriteAtomic pays for both syncs.
bool WriteAllBytes(const std::string& path, std::span<const std::uint8_t> bytes, std::string* error) {
    return ReplaceWhole(path, bytes, false, error);
}

bool WriteAllText(const std::string& path, std::string_view text, std::string* error) {
    return ReplaceWhole(path, AsBytes(text), false, error);
}

bool WriteAtomic(const std::string& path, std::span<const std::uint8_t> bytes, std::string* error) {
    return ReplaceWhole(path, bytes, true, error);
}

// O_APPEND places each write at the current end of the file, even when another writer has extended
// it. There is no temporary file here, so a failure may leave part of the bytes appended.
bool AppendAllBytes(const std::string& path, std::span<const std::uint8_t> bytes, std::string* error) {
    Descriptor out(OpenRetrying(path.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644));
    // The chain stops at the first failing call, which leaves that call's errno for the message;
    // the destructor closes the descriptor only later.
    if (out.get() < 0 || !WriteFully(out.get(), bytes) || !out.Close()) {
        Report(error, fmt::format("cannot append to '{}': {}", path, ErrnoText(errno)));
        return false;
    }
    return true;
}

bool AppendAllText(const std::string& path, std::string_view text, std::string* error) {
    return AppendAllBytes(path, AsBytes(text), error);
}

// Looks at the name itself, so a link is removed and its target stays, even when that target is a
// folder. A missing file counts as deleted.
bool Delete(const std::string& path, std::string* error) {
    std::error_code ec;
    const auto status = fs::symlink_status(path, ec);
    if (status.type() == fs::file_type::not_found) return true;
    if (status.type() == fs::file_type::directory) {
        Report(error, fmt::format("cannot delete '{}': is a folder", path));
        return false;
    }
    // A false without an error code means that the file vanished after the status check, which is
    // the wanted result.
    if (!fs::remove(path, ec) && ec) {
        Report(error, fmt::format("cannot delete '{}': {}", path, ec.message()));
        return false;
    }
    return true;
}

// Follows a link in from, and replaces an existing file at to only once the copy is complete.
bool Copy(const std::string& from, const std::string& to, std::string* error) {
    std::error_code ec;
    if (!fs::is_regular_file(from, ec)) {
        Report(error, fmt::format("cannot copy '{}': {}", from,
                                  ec ? ec.message() : std::string("not a file")));
        return false;
    }
    const std::string temp = TemporaryNameFor(to);
    if (!fs::copy_file(from, temp, fs::copy_options::none, ec)) {
        // A separate code, so that the cleanup does not overwrite the reason reported below.
        std::error_code ignored;
        fs::remove(temp, ignored);
        Report(error, fmt::format("cannot copy '{}' to '{}': {}", from, to, ec.message()));
        return false;
    }
    fs::rename(temp, to, ec);
    if (ec) {
        std::error_code ignored;
        fs::remove(temp, ignored);
        Report(error, fmt::format("cannot copy '{}' to '{}': {}", from, to, ec.message()));
        return false;
    }
    return true;
}

// Checks relative one part at a time below root. For "a/b.txt" with Expect::File, a must be an
// existing folder and b.txt a regular file or not there yet. The root itself is not examined, so
// its condition is up to the caller.
std::optional<std::string> ResolveUnder(const std::string& root, std::string_view relative, Expect expect,
                                        std::string* error) {
    if (!Path::IsSafeRelative(relative)) {
        Report(error, fmt::format("path refused, it must stay inside '{}': \"{}\"", root, relative));
        return std::nullopt;
    }
    std::vector<std::string_view> parts;
    // The bound includes the end of the string, so "a/" yields "a" and then an empty part, which
    // is skipped. Each pass moves start beyond a slash, so the loop ends.
    for (std::size_t start = 0; start <= relative.size();) {
        auto end = relative.find('/', start);
        if (end == std::string_view::npos) end = relative.size();
        const auto part = relative.substr(start, end - start);
        if (!part.empty() && part != ".") parts.push_back(part);
        start = end + 1;
    }
    // With Expect::Folder, a path such as "." leaves no parts and stands for the root itself.
    if (parts.empty() && expect == Expect::File) {
        Report(error, fmt::format("path refused, it names no file: \"{}\"", relative));
        return std::nullopt;
    }
    std::string walked = root;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        walked = Path::Combine(walked, parts[i]);
        // lstat does not follow a link in the last position, and walked grows by one part per
        // turn, so each link below root is met as a link. It is refused wherever it points, even
        // back inside root.
        struct stat info {};
        if (::lstat(walked.c_str(), &info) != 0) {
            // Only the last part may be missing, so that a file or folder about to be created can
            // be resolved; a missing parent is an error.
            if (errno == ENOENT && i + 1 == parts.size()) break;
            Report(error, fmt::format("cannot use '{}': {}", walked, ErrnoText(errno)));
            return std::nullopt;
        }
        const bool last = i + 1 == parts.size();
        // Each part before the last has to be a folder, whatever the caller expects of the last
        // one.
        const bool wantFolder = !last || expect == Expect::Folder;
        if (S_ISLNK(info.st_mode)) {
            Report(error, fmt::format("path refused, '{}' is a link", walked));
            return std::nullopt;
        }
        if (wantFolder ? !S_ISDIR(info.st_mode) : !S_ISREG(info.st_mode)) {
            Report(error, fmt::format("path refused, '{}' is not a {}", walked, wantFolder ? "folder" : "regular file"));
            return std::nullopt;
        }
    }
    // Built from relative as given, not from the filtered parts, so "." parts and doubled slashes
    // are not dropped by this function.
    return Path::Combine(root, relative);
}

}  // namespace engine::File
