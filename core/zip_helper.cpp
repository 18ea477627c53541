/*
 * Packs a folder or a single file into a zip archive and unpacks archives, on the calling thread
 * or on the shared worker pool. Packing collects entries in a writer and creates the archive file
 * only once each of them was added. Both ways of unpacking run the same Unpack loop, which streams
 * entries to disk and reports progress. Unpacking leaves its last error in a state shared by the
 * whole process, guarded by one lock, together with the finish callback that background runs call;
 * packing errors go to the log and the caller's string instead.
 */
#include "core/zip_helper.h"

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <stdexcept>
#include <system_error>

#include "engine/core/debug.h"
#include "engine/core/worker_pool.h"
#include "engine/io/path.h"
#include "engine/io/storage.h"

namespace stage {

namespace {

namespace fs = std::filesystem;

// Worker tasks and callers both touch these fields, so they are read and written only with `lock`
// held.
struct SharedState {
    std::mutex lock;
    std::string errorMsg;
    ZipFinishUnZipDelegate finishUnzip;
};

SharedState& State() {
    static SharedState state;
    return state;
}

void SetErrorMsg(const std::string& message) {
    std::lock_guard guard(State().lock);
    State().errorMsg = message;
}

// The result is always false, so a caller can log, store the reason and leave in a single return
// statement. `error` may be null.
bool Fail(std::string* error, const std::string& message) {
    engine::Debug::LogError(message);
    if (error) *error = message;
    return false;
}

// `path` without a leading `rootPath`; only the leading one goes, so a root
// text that recurs deeper in the path stays where it is.
std::string EntryName(const std::string& path, const std::string& rootPath) {
    // The separator after the root stays: root "/d" and path "/d/x/a.txt" give "/x/a.txt".
    if (!rootPath.empty() && path.compare(0, rootPath.size(), rootPath) == 0) return path.substr(rootPath.size());
    return path;
}

engine::ZipWriter::EntryOptions PackingOptions() {
    engine::ZipWriter::EntryOptions options;
    options.level = ZipHelper::kLevel;
    // Entries carry the time of packing, not the file's own modification time.
    options.time = std::time(nullptr);
    options.verbatimName = true;  // names start with the separator
    return options;
}

std::string ParentFolder(const std::string& path) {
    const auto cut = path.find_last_of('/');
    return cut == std::string::npos ? std::string() : path.substr(0, cut);
}

}  // namespace

// There is one callback for the whole process and a new one replaces it. A background run looks it
// up when it ends, so a change made meanwhile applies to runs already started.
void ZipHelper::SetFinishUnzip(ZipFinishUnZipDelegate callback) {
    std::lock_guard guard(State().lock);
    State().finishUnzip = std::move(callback);
}

// Returns a copy, as a worker may change the text once the lock is released. Each unpacking run
// clears it at its start, so with several runs at once it may belong to another one.
std::string ZipHelper::errorMsg() {
    std::lock_guard guard(State().lock);
    return State().errorMsg;
}

// ---- packing ----

bool ZipHelper::Compress(const std::string& source, engine::ZipWriter& s, const std::string& rootPath,
                         std::string* error) {
    std::error_code ec;
    std::vector<fs::directory_entry> entries;
    // A failing increment sets ec and ends the loop, so the test behind it covers both opening the
    // folder and walking it.
    for (fs::directory_iterator it(source, ec), end; !ec && it != end; it.increment(ec)) entries.push_back(*it);
    if (ec) return Fail(error, "cannot list " + source + ": " + ec.message());
    // Byte order of the names, so packing the same folder twice gives the
    // same entry order on any file system.
    std::sort(entries.begin(), entries.end(),
              [](const fs::directory_entry& a, const fs::directory_entry& b) { return a.path() < b.path(); });
    for (const auto& entry : entries) {
        // Built from `source` and "/" so that the path begins with the exact root text that
        // EntryName strips.
        const std::string path = source + "/" + entry.path().filename().string();
        // Linked folders are not entered: a link loop would never end.
        if (entry.is_directory(ec) && !entry.is_symlink(ec)) {
            // The root is passed down unchanged, which keeps nested names relative to the top
            // folder and not to the one being listed.
            if (!Compress(path, s, rootPath, error)) return false;
        } else if (entry.is_regular_file(ec)) {
            // is_regular_file follows links, so a linked file is packed with its target's content.
            // Other kinds are passed over, and an empty folder leaves no entry.
            if (!CompressFile(path, s, rootPath, error)) return false;
        }
    }
    return true;
}

bool ZipHelper::CompressFile(const std::string& sourceFile, engine::ZipWriter& s, const std::string& rootPath,
                             std::string* error) {
    if (!engine::File::Exists(sourceFile)) return Fail(error, "cannot read " + sourceFile + ": no such file");
    if (!s.AddFile(EntryName(sourceFile, rootPath), sourceFile, PackingOptions()))
        return Fail(error, "cannot add " + sourceFile + " to the archive");
    return true;
}

bool ZipHelper::Compress(const std::string& sourceFile, const std::string& targetPath, std::string* error) {
    engine::ZipWriter writer;
    // The source folder is also the root, so entry names begin with "/". A failed walk returns
    // before anything is written to targetPath.
    if (!Compress(sourceFile, writer, sourceFile, error)) return false;
    std::string reason;
    if (!writer.WriteFile(targetPath, &reason)) return Fail(error, reason);
    return true;
}

bool ZipHelper::CompressFile(const std::string& sourceFile, const std::string& targetPath, std::string* error) {
    engine::ZipWriter writer;
    const std::string folder = ParentFolder(sourceFile);
    // Here the root includes the slash, so "/d/a.txt" is stored as "a.txt", without the leading
    // separator that folder packing leaves.
    if (!CompressFile(sourceFile, writer, folder.empty() ? std::string() : folder + "/", error)) return false;
    std::string reason;
    if (!writer.WriteFile(targetPath, &reason)) return Fail(error, reason);
    return true;
}

// ---- unpacking ----

bool ZipHelper::Unpack(const std::string& sourceFile, const std::string& targetPath,
                       const unzipProgressDelegate& deleg, std::string& message) {
    std::string reason;
    auto archive = engine::ZipArchive::OpenFile(sourceFile, &reason);
    // Failures before the first entry throw; later ones return false with the reason in `message`.
    // Callers have to handle both.
    if (!archive) throw std::runtime_error(reason);
    const auto entries = archive->Entries();
    const std::size_t total = entries.size();
    if (!engine::Directory::CreateDirectory(targetPath, &reason)) throw std::runtime_error(reason);

    // One allowance for the whole archive: each entry is given what the earlier ones left over.
    std::uint64_t budget = engine::ZipArchive::kDefaultMaxUnpackBytes;
    std::size_t written = 0;
    for (const auto& entry : entries) {
        // Leading separators dropped: the packer's own names start with one.
        std::string name = entry.name;
        // For a name made only of slashes the search gives npos and the whole name is erased; it
        // then counts as the target folder itself.
        name.erase(0, name.find_first_not_of('/'));
        const bool isDirectory = name.empty() || name.back() == '/';
        const std::string folderPart = isDirectory ? name : ParentFolder(name);
        // For "a/b/c.txt" the folder part "a/b" has 3 characters, so the file name starts at 4,
        // behind the slash.
        const std::string fileName = isDirectory ? std::string() : name.substr(folderPart.empty() ? 0 : folderPart.size() + 1);
        const std::string stripped = folderPart.empty() ? fileName : folderPart + (fileName.empty() ? "" : "/" + fileName);
        // Checked before the path is used, since the steps below delete and create files at it. A
        // skipped entry makes no progress call.
        if (!stripped.empty() && !engine::Path::IsSafeRelative(stripped)) {
            engine::Debug::LogWarning("zip entry skipped, it leaves the target folder: " + entry.name);
            continue;
        }
        std::string folder = targetPath;
        if (!folderPart.empty()) folder += "/" + folderPart;
        while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
        if (!fileName.empty()) {
            const std::string file = folder + "/" + fileName;
            if (!engine::File::Delete(file, &reason)) {
                message = reason;
                return false;
            }
            if (!engine::Directory::Exists(folder) && !engine::Directory::CreateDirectory(folder, &reason)) {
                message = reason;
                return false;
            }
            std::ofstream out(file, std::ios::binary | std::ios::trunc);
            if (!out) {
                message = "cannot write " + file;
                return false;
            }
            std::uint64_t entryBytes = 0;
            const bool ok = archive->StreamEntry(
                entry.index,
                [&](const std::uint8_t* data, std::size_t size) {
                    entryBytes += size;
                    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
                    // Hands back the stream's state, so a failed write is reported to StreamEntry
                    // as false.
                    return static_cast<bool>(out);
                },
                budget, kChunkSize, &reason);
            // Closing flushes the buffer, so a full disk may show only now; the stream is
            // therefore tested after it.
            out.close();
            if (!ok || !out) {
                message = ok ? "cannot write " + file : reason;
                return false;
            }
            budget -= entryBytes;
            ++written;
        } else if (!folderPart.empty() && !engine::Directory::CreateDirectory(folder, &reason)) {
            message = reason;
            return false;
        }
        // `total` counts all entries but `written` only files: with four entries, one of them a
        // folder, the last call reports 0.75. The return value, not 1.0, tells that unpacking is
        // complete.
        if (deleg) deleg(static_cast<float>(written) / static_cast<float>(total));
    }
    return true;
}

bool ZipHelper::Decompress(const std::string& sourceFile, const std::string& targetPath,
                           const unzipProgressDelegate& deleg) {
    // If Unpack throws, the exception reaches the caller and the shared message stays empty; it is
    // filled only when Unpack returns false.
    SetErrorMsg("");
    std::string message;
    const bool ok = Unpack(sourceFile, targetPath, deleg, message);
    if (!ok) SetErrorMsg(message);
    return ok;
}

void ZipHelper::DecompressionAsyn(const std::string& inFile, const std::string& outFile,
                                  unzipProgressDelegate progress) {
    // The shared state is made before the pool, so it outlives the pool's
    // last tasks at exit.
    State();
    // Everything is captured by value because the task may run after the caller has returned. The
    // progress callback and the finish callback both run on the worker thread.
    engine::WorkerPool::Shared().Submit([inFile, outFile, progress = std::move(progress)] {
        SetErrorMsg("");
        std::string message;
        bool ok = false;
        try {
            ok = Unpack(inFile, outFile, progress, message);
        } catch (const std::exception& e) {
            message = e.what();
        }
        // Stored before the finish callback is called, so the callback can already read it through
        // errorMsg().
        if (!ok) SetErrorMsg(message);
        ZipFinishUnZipDelegate finish;
        {
            std::lock_guard guard(State().lock);
            // Copied under the lock but called outside it: the callback may call errorMsg() or
            // SetFinishUnzip, which take the same non-recursive mutex and would deadlock.
            finish = State().finishUnzip;
        }
        if (finish) finish(ok, message);
    });
}

}  // namespace stage
