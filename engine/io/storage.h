#pragma once
// Whole-file and folder operations on local storage (the persistent folder,
// the package folder, temporary folders).
//
// Conventions:
// - Paths are UTF-8 texts with "/" as the separator, used as given (joined
//   with `Path::Combine`, guarded with `Path::IsSafeRelative` when they come
//   from the host). Relative paths resolve against the working folder.
// - Nothing throws. Operations that produce a value return std::optional;
//   the others return false on failure. Either way the reason goes to
//   `*error` when `error` is not null, and `*error` is left alone on success.
// - Every function may be called from any thread; two threads writing the
//   same file at once is the caller's race (the last rename wins).
// - Folders listed by `GetFiles` and `WalkFiles` come in byte order of their
//   names, so runs on different file systems see the same order.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace engine::File {

// True when `path` names a regular file (or a link to one).
bool Exists(const std::string& path) noexcept;

// Size in bytes of the file at `path`.
std::optional<std::uint64_t> Length(const std::string& path, std::string* error = nullptr);

// Largest file the whole-file reads accept: a longer file fails with an error
// rather than filling memory.
inline constexpr std::uint64_t kMaxReadAllBytes = 256ull << 20;

// The whole file. Reads until end of file, however short the single reads are.
// Only a regular file or a pipe is read (a device or a folder fails at once),
// and at most `kMaxReadAllBytes` of it. Opening a FIFO waits for its writer:
// host paths go through `ResolveUnder` first, which refuses FIFOs.
std::optional<std::vector<std::uint8_t>> ReadAllBytes(const std::string& path,
                                                      std::string* error = nullptr);

// The whole file as text: its bytes verbatim (a byte-order mark is kept).
std::optional<std::string> ReadAllText(const std::string& path, std::string* error = nullptr);

// Writes or replaces the whole file. The bytes go to a temporary file in the
// same folder, which is then renamed over `path`, so a reader never sees a
// half-written file and a failed write leaves the old file as it was. The
// folder must exist.
bool WriteAllBytes(const std::string& path, std::span<const std::uint8_t> bytes,
                   std::string* error = nullptr);
bool WriteAllText(const std::string& path, std::string_view text, std::string* error = nullptr);

// As WriteAllBytes, and also flushes the file and its folder to the device
// before returning, so the new content survives a crash or power loss. For
// downloads, copied model files and rewritten records; slower.
bool WriteAtomic(const std::string& path, std::span<const std::uint8_t> bytes,
                 std::string* error = nullptr);

// Appends to the file, creating it when missing. The folder must exist.
bool AppendAllBytes(const std::string& path, std::span<const std::uint8_t> bytes,
                    std::string* error = nullptr);
bool AppendAllText(const std::string& path, std::string_view text, std::string* error = nullptr);

// Deletes the file. A missing file counts as deleted; a folder is refused.
bool Delete(const std::string& path, std::string* error = nullptr);

// Copies `from` to `to`, replacing `to` the same way WriteAllBytes does.
// Only a regular file is copied; the bytes stream, so there is no size cap.
bool Copy(const std::string& from, const std::string& to, std::string* error = nullptr);

// What a host path under a root must name.
enum class Expect { File, Folder };

// The guarded form of a host path: `root` joined with `relative`, for a
// `relative` that passes `Path::IsSafeRelative` and whose every component
// below `root` is walked without following links: each folder on the way is
// a real folder (no link), and the last component, when it exists, is a
// regular file (`Expect::File`) or a real folder (`Expect::Folder`), never a
// link, FIFO or device. A missing last component passes (it is about to be
// written); a missing folder on the way fails. `root` itself is trusted as
// given. Nullopt, with the reason in `error`, when any of this fails.
std::optional<std::string> ResolveUnder(const std::string& root, std::string_view relative,
                                        Expect expect = Expect::File, std::string* error = nullptr);

}  // namespace engine::File

namespace engine::Directory {

// True when `path` names a folder (or a link to one).
bool Exists(const std::string& path) noexcept;

// Creates the folder and any missing parents. An existing folder is fine.
bool CreateDirectory(const std::string& path, std::string* error = nullptr);

// Deletes the folder with everything in it. A missing folder counts as
// deleted; a file is refused. Links inside are removed, not followed; when
// `path` itself is a link to a folder (with or without a trailing "/"), only
// the link is removed.
bool Delete(const std::string& path, std::string* error = nullptr);

// The files directly in the folder (no subfolders), each as
// `Path::Combine(path, name)`, in byte order of their names.
std::optional<std::vector<std::string>> GetFiles(const std::string& path,
                                                 std::string* error = nullptr);

// Every file under the folder, depth first: a folder's own files (in name
// order) come before the files of its subfolders (each in name order). Paths
// are `Path::Combine`d from `path`. Linked folders are not entered, so a link
// loop cannot make the walk endless.
std::optional<std::vector<std::string>> WalkFiles(const std::string& path,
                                                  std::string* error = nullptr);

}  // namespace engine::Directory
