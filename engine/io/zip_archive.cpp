/*
 * Reads, unpacks and writes zip archives through libzip. A reader comes from OpenFile or OpenBytes
 * and holds one zip_t that its listing, reading and unpacking methods share. ExtractToDirectory
 * checks and plans the whole archive first, then lets one or more workers run UnpackEntries over
 * that plan, tied together by one UnpackRun. ExtractReplacing does the same into a staging folder
 * and then swaps each top-level name into place. ZipWriter only gathers entries; Finish and
 * WriteFile build the archive from them through AddEntries.
 */
#include "engine/io/zip_archive.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <system_error>
#include <thread>
#include <unordered_map>

#include <fmt/format.h>

#include "engine/core/debug.h"
#include "engine/io/path.h"
#include "engine/io/storage.h"

namespace engine {

namespace {

// A null `error` means the caller wants no text: the message is dropped and the return value alone
// tells of the failure.
void SetError(std::string* error, std::string text) {
    if (error) *error = std::move(text);
}

// Turns the bare code that zip_open gives into text. The text is copied into a std::string before
// zip_error_fini, because the returned pointer belongs to `err`.
std::string ZipErrorText(int code) {
    zip_error_t err;
    zip_error_init_with_code(&err, code);
    std::string text = zip_error_strerror(&err);
    zip_error_fini(&err);
    return text;
}

// Fixed entry time: 1980-01-01 00:00:00, the first time MS-DOS dates can hold.
constexpr zip_uint16_t kDosTime = 0;
// A DOS date holds the years since 1980 from bit 9, the month from bit 5 and the day in the low
// five bits. Month and day count from 1, so the value is 0 + 32 + 1 = 33; a plain 0 would name no
// real day.
constexpr zip_uint16_t kDosDate = (0 << 9) | (1 << 5) | 1;

}  // namespace

// Owns the libzip handle and whatever it reads from. The destructor body runs before the members
// are destroyed, so the handle is gone before `bytes` is released.
struct ZipArchive::Impl {
    zip_t* zip = nullptr;
    // libzip reads straight from this buffer, so it must not be resized or reassigned while `zip`
    // is open.
    std::vector<std::uint8_t> bytes;  // backing store when opened from bytes
    std::string path;                 // the file, when opened from one (parallel unpacks reopen it)
    ~Impl() {
        if (zip) zip_discard(zip);
    }
};

ZipArchive::ZipArchive(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
ZipArchive::~ZipArchive() = default;

std::unique_ptr<ZipArchive> ZipArchive::OpenFile(const std::string& path, std::string* error) {
    // Regular files only: opening a FIFO would wait for a writer, a device
    // never ends. libzip reads an empty file as an empty archive; it is no
    // archive at all.
    struct stat info {};
    // A failing stat is not reported here: it falls through to zip_open, whose error code then
    // gives the reason, such as a missing file.
    if (::stat(path.c_str(), &info) == 0 && !S_ISREG(info.st_mode)) {
        SetError(error, fmt::format("cannot open zip archive {}: not a regular file", path));
        return nullptr;
    }
    if (::stat(path.c_str(), &info) == 0 && info.st_size == 0) {
        SetError(error, fmt::format("cannot open zip archive {}: empty file", path));
        return nullptr;
    }
    int code = 0;
    // ZIP_CHECKCONS makes libzip compare the archive's own records with each other and refuse it
    // when they disagree, so a broken archive fails here and not at a later read.
    zip_t* zip = zip_open(path.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &code);
    if (!zip) {
        SetError(error, fmt::format("cannot open zip archive {}: {}", path, ZipErrorText(code)));
        return nullptr;
    }
    auto impl = std::make_unique<Impl>();
    impl->zip = zip;
    impl->path = path;
    return std::unique_ptr<ZipArchive>(new ZipArchive(std::move(impl)));
}

std::unique_ptr<ZipArchive> ZipArchive::OpenBytes(std::vector<std::uint8_t> bytes, std::string* error) {
    if (bytes.empty()) {
        SetError(error, "not a zip archive: no bytes");
        return nullptr;
    }
    auto impl = std::make_unique<Impl>();
    // The bytes must reach their final home before the source is made, since the source keeps a
    // pointer into them. Impl lives on the heap, so handing it to the ZipArchive later does not
    // move them.
    impl->bytes = std::move(bytes);
    zip_error_t err;
    zip_error_init(&err);
    // The 0 before `&err` tells libzip not to free the buffer; `impl->bytes` stays its owner.
    zip_source_t* source = zip_source_buffer_create(impl->bytes.data(), impl->bytes.size(), 0, &err);
    if (!source) {
        SetError(error, fmt::format("cannot read zip bytes: {}", zip_error_strerror(&err)));
        zip_error_fini(&err);
        return nullptr;
    }
    zip_t* zip = zip_open_from_source(source, ZIP_RDONLY | ZIP_CHECKCONS, &err);
    if (!zip) {
        SetError(error, fmt::format("not a zip archive: {}", zip_error_strerror(&err)));
        // A source passes to the archive only when the open succeeds. After a failure it is still
        // ours to free; after a success, freeing it here would release it twice.
        zip_source_free(source);
        zip_error_fini(&err);
        return nullptr;
    }
    zip_error_fini(&err);
    impl->zip = zip;
    return std::unique_ptr<ZipArchive>(new ZipArchive(std::move(impl)));
}

// Gives names as the raw bytes stored in the archive. Entries without a readable name are skipped,
// so a position in this list need not be the entry's index.
std::vector<std::string> ZipArchive::EntryNames() const {
    std::vector<std::string> names;
    const zip_int64_t count = zip_get_num_entries(impl_->zip, 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        const char* name = zip_get_name(impl_->zip, static_cast<zip_uint64_t>(i), ZIP_FL_ENC_RAW);
        if (name) names.emplace_back(name);
    }
    return names;
}

// Matches the raw stored name exactly, case included: a folder entry "a/b/" is not found by asking
// for "a/b".
bool ZipArchive::Contains(const std::string& entry) const {
    return zip_name_locate(impl_->zip, entry.c_str(), ZIP_FL_ENC_RAW) >= 0;
}

std::optional<std::vector<std::uint8_t>> ZipArchive::Read(const std::string& entry, std::string* error) const {
    const zip_int64_t index = zip_name_locate(impl_->zip, entry.c_str(), ZIP_FL_ENC_RAW);
    if (index < 0) {
        SetError(error, fmt::format("no entry {}", entry));
        return std::nullopt;
    }
    zip_stat_t st;
    zip_stat_init(&st);
    // libzip marks in `valid` which fields it filled in. Without the size bit `st.size` means
    // nothing, and both the limit and the read loop below depend on it.
    if (zip_stat_index(impl_->zip, static_cast<zip_uint64_t>(index), 0, &st) != 0 || !(st.valid & ZIP_STAT_SIZE)) {
        SetError(error, fmt::format("cannot stat entry {}: {}", entry, zip_strerror(impl_->zip)));
        return std::nullopt;
    }
    // Refused before the entry is opened, so an oversized one costs neither memory nor
    // decompression.
    if (st.size > kMaxReadBytes) {
        SetError(error, fmt::format("entry {} is too large: {} bytes declared, at most {} read whole", entry,
                                    st.size, kMaxReadBytes));
        return std::nullopt;
    }
    zip_file_t* file = zip_fopen_index(impl_->zip, static_cast<zip_uint64_t>(index), 0);
    if (!file) {
        SetError(error, fmt::format("cannot open entry {}: {}", entry, zip_strerror(impl_->zip)));
        return std::nullopt;
    }
    // The declared size is only trusted up to a modest first allocation: a
    // forged header must not reserve memory its data never fills.
    const auto declared = static_cast<std::size_t>(st.size);
    std::vector<std::uint8_t> bytes(std::min<std::size_t>(declared, std::size_t{4} << 20));
    std::size_t done = 0;
    while (done < declared) {
        // Grows only when real data has filled the buffer. An entry declared as 10 MiB goes from 4
        // to 8 to 10 MiB, the last step cut to the declared size. A declared size of 0 never
        // enters the loop.
        if (done == bytes.size()) bytes.resize(std::min(declared, bytes.size() * 2));
        const zip_int64_t n = zip_fread(file, bytes.data() + done, bytes.size() - done);
        // Both an early end (0) and an error (negative) stop here; `done` then falls short of
        // `declared` and the entry is refused below.
        if (n <= 0) break;
        done += static_cast<std::size_t>(n);
    }
    // One more read makes libzip check the CRC of a fully read entry.
    std::uint8_t probe = 0;
    // Only 0 means a proper end. A result of 1 shows that the entry holds more than it declares,
    // and a negative one shows an error, such as a checksum that does not match.
    const zip_int64_t tail = zip_fread(file, &probe, 1);
    const bool ok = done == declared && tail == 0;
    // The text is copied before zip_fclose, because it belongs to `file`.
    std::string why = ok ? std::string() : zip_file_strerror(file);
    zip_fclose(file);
    if (!ok) {
        SetError(error, fmt::format("entry {} is damaged: {}", entry, why));
        return std::nullopt;
    }
    bytes.resize(done);
    return bytes;
}

// Lists entries with the index that StreamEntry takes, which tells entries apart even when two
// share a name. A size of 0 can also mean that the size is unknown.
std::vector<ZipArchive::EntryInfo> ZipArchive::Entries() const {
    std::vector<EntryInfo> entries;
    const zip_int64_t count = zip_get_num_entries(impl_->zip, 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        const auto index = static_cast<zip_uint64_t>(i);
        zip_stat_t st;
        zip_stat_init(&st);
        const char* name = zip_get_name(impl_->zip, index, ZIP_FL_ENC_RAW);
        if (!name || zip_stat_index(impl_->zip, index, 0, &st) != 0) continue;
        entries.push_back(EntryInfo{index, name, (st.valid & ZIP_STAT_SIZE) ? st.size : 0});
    }
    return entries;
}

// Hands one entry to `sink` piece by piece, with no more than one chunk in memory. Damage may show
// only after earlier chunks were delivered, so a caller must throw away what the sink took when
// this returns false.
bool ZipArchive::StreamEntry(std::uint64_t index, const ChunkSink& sink, std::uint64_t maxBytes,
                             std::size_t chunkSize, std::string* error) const {
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat_index(impl_->zip, index, 0, &st) != 0 || !(st.valid & ZIP_STAT_SIZE)) {
        SetError(error, fmt::format("cannot read entry {}: {}", index, zip_strerror(impl_->zip)));
        return false;
    }
    // Used for messages only; an entry without a name is called by its index.
    const std::string name = (st.valid & ZIP_STAT_NAME) && st.name ? st.name : std::to_string(index);
    if (st.size > maxBytes) {
        SetError(error, fmt::format("entry {} is too large: {} bytes declared, at most {}", name, st.size, maxBytes));
        return false;
    }
    zip_file_t* file = zip_fopen_index(impl_->zip, index, 0);
    if (!file) {
        SetError(error, fmt::format("cannot open entry {}: {}", name, zip_strerror(impl_->zip)));
        return false;
    }
    // A chunk size of 0 would make zip_fread return 0 at once, which looks like the end of the
    // entry, so at least one byte is used.
    std::vector<std::uint8_t> buffer(std::max<std::size_t>(chunkSize, 1));
    std::uint64_t done = 0;
    std::string why;
    for (;;) {
        const zip_int64_t n = zip_fread(file, buffer.data(), buffer.size());
        if (n < 0) {
            why = fmt::format("entry {} is damaged: {}", name, zip_file_strerror(file));
            break;
        }
        if (n == 0) break;
        done += static_cast<std::uint64_t>(n);
        // Tested before the sink is called, so it is never given bytes past either limit. With 100
        // bytes declared and chunks of 64, reads of 64 and 36 pass, while a second read of 64
        // makes 128 and stops.
        if (done > maxBytes || done > st.size) {
            why = fmt::format("entry {} gives more bytes than it declares or than {} allowed", name, maxBytes);
            break;
        }
        if (!sink(buffer.data(), static_cast<std::size_t>(n))) {
            why = fmt::format("entry {}: the data could not be taken", name);
            break;
        }
    }
    zip_fclose(file);
    // Catches an entry that ends early without an error from libzip. An earlier reason is kept,
    // since it is the real cause.
    if (why.empty() && done != st.size) why = fmt::format("entry {} is damaged: {} bytes of the {} declared", name, done, st.size);
    if (!why.empty()) {
        SetError(error, why);
        return false;
    }
    return true;
}

namespace {

// Tries again when a signal interrupts the call. O_CLOEXEC keeps the descriptor from leaking into
// a program started meanwhile by another thread.
int OpenAt(int dir, const char* name, int flags, mode_t mode = 0) {
    int fd;
    do {
        fd = ::openat(dir, name, flags | O_CLOEXEC, mode);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

std::string ErrnoText(int code) { return std::error_code(code, std::generic_category()).message(); }

// write may take only part of the data: of 1000 bytes it may accept 600, and the next round offers
// the other 400. On false, errno still holds the reason, which the caller puts in its message.
bool WriteFully(int fd, const std::uint8_t* data, std::size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

// One entry to unpack. `index` is its place in the archive, so it also fits a second handle opened
// on the same file.
struct PlannedEntry {
    zip_uint64_t index;
    std::string name;
    std::uint64_t size;
};

// What every worker of one unpack shares: the first failure stops them all.
struct UnpackRun {
    int root = -1;  // the target folder, opened once
    // Limit on the bytes really unpacked by all workers together, counted in `written`; the
    // declared sizes are checked separately while planning.
    std::uint64_t maxTotalBytes = 0;
    std::atomic<std::uint64_t> written{0};
    // Position in the plan that the next free worker will claim.
    std::atomic<std::size_t> next{0};
    std::atomic<bool> failed{false};
    std::mutex errorLock;
    std::string error;

    void Fail(std::string text) {
        std::lock_guard lock(errorLock);
        // Only the first caller finds the flag unset, so the first reason is kept and later ones
        // are dropped. `error` is read after the workers are joined, which is why that read takes
        // no lock.
        if (!failed.exchange(true)) error = std::move(text);
    }
};

// One worker's open folders below the root, keyed by their relative path.
// Each component is created and opened with no link followed, so an entry
// can never land outside the root through a link planted in it.
class FolderCache {
public:
    explicit FolderCache(int root) : root_(root) {}
    ~FolderCache() {
        // Closes only what the cache opened. The root is borrowed and never stored in `open_`;
        // ExtractToDirectory closes it.
        for (auto& [path, fd] : open_) ::close(fd);
    }
    FolderCache(const FolderCache&) = delete;
    FolderCache& operator=(const FolderCache&) = delete;

    // The descriptor of folder `relative` ("" is the root), made when missing;
    // -1 with errno set on failure.
    int Get(std::string_view relative) {
        if (relative.empty()) return root_;
        if (auto it = open_.find(std::string(relative)); it != open_.end()) return it->second;
        // Works from the parent down by recursion: "a/b/c" asks for "a/b", that for "a", and that
        // for "", the root. Each level is then made and opened relative to its parent's
        // descriptor. The cache keeps ownership of what it returns, so callers must not close it.
        const auto cut = relative.rfind('/');
        const std::string_view parentPath = cut == std::string_view::npos ? std::string_view() : relative.substr(0, cut);
        const std::string leaf(cut == std::string_view::npos ? relative : relative.substr(cut + 1));
        const int parent = Get(parentPath);
        if (parent < 0) return -1;
        // The path means the parent itself, but it gets its own descriptor: storing the parent's
        // number twice would make the destructor close it twice.
        if (leaf.empty() || leaf == ".") return Remember(relative, ::dup(parent));
        // EEXIST is expected, as another worker or an earlier unpack may have made the folder.
        // Whether it really is one is settled by the open below, which fails on a plain file or a
        // link.
        if (::mkdirat(parent, leaf.c_str(), 0755) != 0 && errno != EEXIST) return -1;
        return Remember(relative, OpenAt(parent, leaf.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW));
    }

private:
    int Remember(std::string_view relative, int fd) {
        // A failure is not remembered, so a later call tries again, and errno passes through to
        // the caller untouched.
        if (fd >= 0) open_.emplace(std::string(relative), fd);
        return fd;
    }
    int root_;
    std::unordered_map<std::string, int> open_;
};

// Splits "a/b/c.bin" into its folder "a/b" and name "c.bin", dropping empty
// and "." components so that the cache sees one spelling per folder.
std::pair<std::string, std::string> SplitEntry(const std::string& name) {
    std::string folder, leaf;
    std::size_t start = 0;
    // `<=` with `end + 1` lets the last part be handled and then ends the loop, since `start`
    // moves past the size.
    while (start <= name.size()) {
        auto end = name.find('/', start);
        if (end == std::string::npos) end = name.size();
        std::string_view part(name.data() + start, end - start);
        if (!part.empty() && part != ".") {
            // `leaf` holds the newest component and moves into `folder` once another follows. For
            // "a//b/./c.bin" it is "a", then "b" with folder "a", then "c.bin" with folder "a/b".
            // A closing slash adds nothing: "a/b/" gives "a" and "b".
            if (!leaf.empty()) {
                if (!folder.empty()) folder.push_back('/');
                folder += leaf;
            }
            leaf.assign(part);
        }
        start = end + 1;
    }
    return {folder, leaf};
}

// The loop each worker runs: claim the next plan entry, unpack it, and go on until the plan is
// used up or some worker has failed. Each worker needs its own `zip`, because a libzip handle must
// not be used by two threads at once; folder cache and buffer are its own too.
void UnpackEntries(zip_t* zip, const std::vector<PlannedEntry>& plan, UnpackRun& run) {
    FolderCache folders(run.root);
    std::vector<std::uint8_t> buffer(std::size_t{1} << 20);
    for (;;) {
        // Only a hint to stop early; no other data is read on the strength of it, so relaxed order
        // is enough.
        if (run.failed.load(std::memory_order_relaxed)) return;
        // The atomic add gives each position to exactly one worker.
        const std::size_t i = run.next.fetch_add(1);
        if (i >= plan.size()) return;
        const PlannedEntry& e = plan[i];
        const bool isFolder = e.name.back() == '/';
        auto [folderPath, leaf] = SplitEntry(e.name);
        if (isFolder) {
            // SplitEntry took the last component off, but for a folder entry it is part of the
            // path to make: "a/b/" becomes "a" and "b" and is joined again to "a/b".
            if (!leaf.empty()) folderPath = folderPath.empty() ? leaf : folderPath + "/" + leaf;
            if (folders.Get(folderPath) < 0)
                return run.Fail(fmt::format("cannot create folder for {}: {}", e.name, ErrnoText(errno)));
            continue;
        }
        const int dir = folders.Get(folderPath);
        if (dir < 0) return run.Fail(fmt::format("cannot create folder for {}: {}", e.name, ErrnoText(errno)));
        // A name met before (a duplicate entry, an earlier unpack) is replaced,
        // never written through: whatever sits there, a link included, goes.
        int out = OpenAt(dir, leaf.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, 0644);
        // O_EXCL makes the open fail on anything already there. unlinkat without AT_REMOVEDIR does
        // not remove a folder, so a folder with this name makes the entry fail.
        if (out < 0 && errno == EEXIST && ::unlinkat(dir, leaf.c_str(), 0) == 0)
            out = OpenAt(dir, leaf.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, 0644);
        if (out < 0) return run.Fail(fmt::format("cannot write {}: {}", e.name, ErrnoText(errno)));
        zip_file_t* file = zip_fopen_index(zip, e.index, 0);
        if (!file) {
            ::close(out);
            return run.Fail(fmt::format("cannot open entry {}: {}", e.name, zip_strerror(zip)));
        }
        std::string why;
        std::uint64_t entryBytes = 0;
        for (;;) {
            const zip_int64_t n = zip_fread(file, buffer.data(), buffer.size());
            if (n < 0) {
                why = fmt::format("entry {} is damaged: {}", e.name, zip_file_strerror(file));
                break;
            }
            if (n == 0) break;
            // fetch_add returns the total before the add, so `n` is added once more to get the new
            // one: with a limit of 100, 90 written and 20 read, 110 stops the run. Counting comes
            // before writing, so the chunk that goes over never reaches the disk.
            if (run.written.fetch_add(static_cast<std::uint64_t>(n)) + static_cast<std::uint64_t>(n) > run.maxTotalBytes) {
                why = fmt::format("the archive unpacks to more than {} bytes", run.maxTotalBytes);
                break;
            }
            entryBytes += static_cast<std::uint64_t>(n);
            if (!WriteFully(out, buffer.data(), static_cast<std::size_t>(n))) {
                why = fmt::format("cannot write {}: {}", e.name, ErrnoText(errno));
                break;
            }
        }
        zip_fclose(file);
        if (why.empty() && entryBytes != e.size)
            why = fmt::format("entry {} is damaged: {} bytes of the {} declared", e.name, entryBytes, e.size);
        // close can be the first call to report a failed write, so its result counts, unless an
        // earlier reason is known.
        if (::close(out) != 0 && why.empty()) why = fmt::format("cannot write {}: {}", e.name, ErrnoText(errno));
        // A partly written file is removed; entries finished before it stay in the target folder.
        if (!why.empty()) {
            ::unlinkat(dir, leaf.c_str(), 0);
            return run.Fail(std::move(why));
        }
    }
}

// Gives each staging folder of this process its own number, so unpacks running at the same time do
// not share one.
std::atomic<std::uint64_t> stagingCounter{0};

}  // namespace

// Unpacks straight into `folder`, so a failure midway leaves the files already written.
// ExtractReplacing goes through a staging folder to keep them out of the target.
bool ZipArchive::ExtractToDirectory(const std::string& folder, std::string* error, std::uint64_t maxTotalBytes,
                                    int threads) const {
    if (!Directory::CreateDirectory(folder, error)) return false;
    // Plan first: every name checked and the declared total known before a
    // byte is written, so a bomb fails fast and whole.
    std::vector<PlannedEntry> plan;
    std::uint64_t declared = 0;
    const zip_int64_t count = zip_get_num_entries(impl_->zip, 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        const auto index = static_cast<zip_uint64_t>(i);
        const char* raw = zip_get_name(impl_->zip, index, ZIP_FL_ENC_RAW);
        zip_stat_t st;
        zip_stat_init(&st);
        if (!raw || zip_stat_index(impl_->zip, index, 0, &st) != 0 || !(st.valid & ZIP_STAT_SIZE)) {
            SetError(error, fmt::format("cannot read entry {}: {}", i, zip_strerror(impl_->zip)));
            return false;
        }
        std::string name(raw);
        // One bad name refuses the whole archive, while nothing from it has been written yet.
        if (!Path::IsSafeRelative(name)) {
            const std::string text = fmt::format("zip entry refused (unsafe path): {}", name);
            Debug::LogError(text);
            SetError(error, text);
            return false;
        }
        declared += st.size;
        if (declared > maxTotalBytes) {
            SetError(error, fmt::format("the archive declares more than {} bytes (entry {})", maxTotalBytes, name));
            return false;
        }
        plan.push_back(PlannedEntry{index, std::move(name), st.size});
    }
    // Folders first (in archive order), then the largest files, so parallel
    // workers finish together.
    std::stable_sort(plan.begin(), plan.end(), [](const PlannedEntry& a, const PlannedEntry& b) {
        // Folders "d/" and "e/" with files of 5 and 9 bytes end up as "d/", "e/", 9, 5. Two
        // folders compare as equal, and the stable sort then keeps their archive order.
        const bool af = a.name.back() == '/', bf = b.name.back() == '/';
        if (af != bf) return af;
        return !af && a.size > b.size;
    });

    UnpackRun run;
    run.maxTotalBytes = maxTotalBytes;
    // Everything below is opened relative to this descriptor, so the output stays in this folder
    // even if its path is renamed meanwhile.
    run.root = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (run.root < 0) {
        SetError(error, fmt::format("cannot open folder {}: {}", folder, ErrnoText(errno)));
        return false;
    }
    const std::size_t folderCount = static_cast<std::size_t>(
        std::count_if(plan.begin(), plan.end(), [](const PlannedEntry& e) { return e.name.back() == '/'; }));
    // Folder entries go first on this thread, so workers never race to make them.
    if (folderCount > 0) {
        // The sort put all folder entries in front, so their count is also the length of the part
        // to take.
        std::vector<PlannedEntry> folders(plan.begin(), plan.begin() + static_cast<std::ptrdiff_t>(folderCount));
        UnpackEntries(impl_->zip, folders, run);
        plan.erase(plan.begin(), plan.begin() + static_cast<std::ptrdiff_t>(folderCount));
        // The folder pass moved `next` beyond its own list (two folders leave it at 3). Without
        // the reset the first files would be skipped.
        run.next = 0;
    }
    // An archive opened from bytes has no path to reopen, so it gets one worker. Otherwise 8
    // threads for 3 files give 3, 100 threads for 100 files give 16, and an empty plan still gives
    // 1.
    const int workers = impl_->path.empty() ? 1 : std::clamp(std::min<int>(threads, static_cast<int>(plan.size())), 1, 16);
    if (!run.failed && workers <= 1) {
        UnpackEntries(impl_->zip, plan, run);
    } else if (!run.failed) {
        std::vector<std::thread> pool;
        // Starts at 1 because the calling thread is a worker too, using the archive's own handle
        // below.
        for (int w = 1; w < workers; ++w) {
            pool.emplace_back([&] {
                int code = 0;
                zip_t* own = zip_open(impl_->path.c_str(), ZIP_RDONLY, &code);
                if (!own) return run.Fail(fmt::format("cannot open zip archive {}: {}", impl_->path, ZipErrorText(code)));
                // The same archive must answer: same entries at the same places.
                if (zip_get_num_entries(own, 0) != count) {
                    run.Fail(fmt::format("zip archive {} changed while unpacking", impl_->path));
                } else {
                    UnpackEntries(own, plan, run);
                }
                zip_discard(own);
            });
        }
        UnpackEntries(impl_->zip, plan, run);
        // The threads hold references to `run` and `plan` and use the root descriptor, so they
        // must end before it is closed and these locals go away.
        for (auto& t : pool) t.join();
    }
    ::close(run.root);
    if (run.failed) {
        SetError(error, run.error);
        return false;
    }
    return true;
}

// Unpacks beside the old content and replaces it one top-level name at a time. A failed unpack
// leaves the old entries as they were; a failure during the swaps leaves earlier names already
// replaced. Names that the archive lacks stay, but a top-level folder it has is replaced whole,
// with everything in the old one.
bool ZipArchive::ExtractReplacing(const std::string& folder, std::string* error, std::uint64_t maxTotalBytes,
                                  int threads) const {
    namespace fs = std::filesystem;
    if (!Directory::CreateDirectory(folder, error)) return false;
    // The closing dash keeps process ids apart: ".unpacking-12-" is no prefix of
    // ".unpacking-123-0".
    const std::string prefix = fmt::format(".unpacking-{}-", ::getpid());
    std::error_code ec;
    // Staging folders a killed run left behind hold nothing anyone uses.
    for (const auto& item : fs::directory_iterator(folder, ec)) {
        const std::string name = item.path().filename().string();
        if (name.starts_with(".unpacking-") && !name.starts_with(prefix)) Directory::Delete(item.path().string());
    }
    // Staging lies inside the target folder so that rename can normally move entries without
    // copying; rename does not work across file systems.
    const std::string staging = Path::Combine(folder, prefix + std::to_string(stagingCounter.fetch_add(1)));
    // mkdir fails if the name is taken, so the staging folder is new and empty.
    if (::mkdir(staging.c_str(), 0755) != 0) {
        SetError(error, fmt::format("cannot create folder {}: {}", staging, ErrnoText(errno)));
        return false;
    }
    if (!ExtractToDirectory(staging, error, maxTotalBytes, threads)) {
        Directory::Delete(staging);
        return false;
    }
    std::vector<std::string> names;
    // The names are collected first, because the renames below change the very folder being
    // listed.
    for (const auto& item : fs::directory_iterator(staging, ec)) names.push_back(item.path().filename().string());
    std::sort(names.begin(), names.end());
    bool ok = !ec;
    if (ec) SetError(error, fmt::format("cannot list {}: {}", staging, ec.message()));
    for (const std::string& name : names) {
        if (!ok) break;
        const std::string from = Path::Combine(staging, name), to = Path::Combine(folder, name);
        // One exchange puts the new copy in place and the old one in staging,
        // where it is deleted with the rest; readers never see neither.
        if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_EXCHANGE) == 0) continue;
        // ENOENT is the usual answer when `to` does not exist yet, since an exchange needs both
        // names. EINVAL and ENOSYS mean that the file system or the kernel has no exchange. Other
        // errors are reported as they are.
        if (errno == ENOENT || errno == EINVAL || errno == ENOSYS) {
            struct stat info {};
            // lstat looks at the name itself, so a link counts as existing even when its target is
            // gone, and the link is what gets moved.
            const bool exists = ::lstat(to.c_str(), &info) == 0;
            // No exchange on this file system: move the old copy aside, then in.
            const std::string aside = from + ".replaced";
            // The old copy must leave first: rename cannot put a folder over one that still holds
            // something.
            if (exists && ::rename(to.c_str(), aside.c_str()) != 0) {
                ok = false;
            } else if (::rename(from.c_str(), to.c_str()) != 0) {
                // The new copy did not get in, so the old one is moved back to its name.
                if (exists) ::rename(aside.c_str(), to.c_str());
                ok = false;
            }
            if (ok) continue;
        }
        ok = false;
        SetError(error, fmt::format("cannot put {} in place: {}", to, ErrnoText(errno)));
    }
    // Also removes the old copies that the exchanges left in staging.
    Directory::Delete(staging);
    return ok;
}

// --- ZipWriter -------------------------------------------------------------

ZipWriter::ZipWriter() = default;
ZipWriter::~ZipWriter() = default;

// The one gate through which all Add and AddFile calls pass. False leaves the list unchanged.
// `verbatimName` lifts only the path check; empty and repeated names are still refused.
bool ZipWriter::AddEntry(Entry entry) {
    if (entry.name.empty()) return false;
    if (!entry.options.verbatimName && !Path::IsSafeRelative(entry.name)) return false;
    // Applies to stored entries as well, although their level has no effect on the data.
    if (entry.options.level < 1 || entry.options.level > 9) return false;
    // Compares with every entry so far, so the cost of adding grows with the square of the entry
    // count.
    for (const Entry& e : entries_) {
        if (e.name == entry.name) return false;
    }
    entries_.push_back(std::move(entry));
    return true;
}

bool ZipWriter::Add(const std::string& entry, std::vector<std::uint8_t> bytes, Method method) {
    EntryOptions options;
    options.method = method;
    return AddEntry(Entry{entry, std::move(bytes), {}, options});
}

// Stores the characters as they are, with no terminator added and no line ends changed.
bool ZipWriter::Add(const std::string& entry, const std::string& text, Method method) {
    return Add(entry, std::vector<std::uint8_t>(text.begin(), text.end()), method);
}

bool ZipWriter::Add(const std::string& entry, std::vector<std::uint8_t> bytes, const EntryOptions& options) {
    return AddEntry(Entry{entry, std::move(bytes), {}, options});
}

// An empty source path is refused because AddEntries reads it as the sign of an in-memory entry.
// The file is not opened here, so it must still be there when the archive is written.
bool ZipWriter::AddFile(const std::string& entry, const std::string& sourcePath, const EntryOptions& options) {
    if (sourcePath.empty()) return false;
    return AddEntry(Entry{entry, {}, sourcePath, options});
}

bool ZipWriter::AddFile(const std::string& entry, const std::string& sourcePath) {
    return AddFile(entry, sourcePath, EntryOptions{});
}

std::size_t ZipWriter::entryCount() const noexcept { return entries_.size(); }

// Fills an open archive for both Finish and WriteFile. libzip only borrows the in-memory bytes
// until zip_close, so `entries_` must stay unchanged until then. On false the caller has to
// discard `zip`.
bool ZipWriter::AddEntries(zip_t* zip, std::string* error) const {
    auto fail = [&](const std::string& what) {
        SetError(error, fmt::format("zip writer: {}: {}", what, zip_strerror(zip)));
        return false;
    };
    for (const Entry& e : entries_) {
        zip_source_t* src = nullptr;
        if (!e.sourcePath.empty()) {
            // libzip reads the file when the archive is closed, in chunks.
            src = zip_source_file(zip, e.sourcePath.c_str(), 0, 0);
        } else {
            // An empty entry is passed as a null pointer with length 0, which libzip accepts.
            src = zip_source_buffer(zip, e.bytes.empty() ? nullptr : e.bytes.data(), e.bytes.size(), 0);
        }
        if (!src) return fail(e.sourcePath.empty() ? e.name : e.sourcePath);
        // Once added, the source belongs to the archive; only when the add fails must it be freed
        // here.
        const zip_int64_t index = zip_file_add(zip, e.name.c_str(), src, ZIP_FL_ENC_UTF_8);
        if (index < 0) {
            zip_source_free(src);
            return fail(e.name);
        }
        const auto i = static_cast<zip_uint64_t>(index);
        const zip_int32_t method = e.options.method == Method::Stored ? ZIP_CM_STORE : ZIP_CM_DEFLATE;
        if (zip_set_file_compression(zip, i, method, static_cast<zip_uint32_t>(e.options.level)) != 0) return fail(e.name);
        // Without a time of its own an entry gets the fixed DOS date, so the clock at the time of
        // writing does not show in the output.
        const int timed = e.options.time ? zip_file_set_mtime(zip, i, *e.options.time, 0)
                                         : zip_file_set_dostime(zip, i, kDosTime, kDosDate, 0);
        if (timed != 0) return fail(e.name);
        // Plain file, rw-r--r--, made on Unix: nothing from the local umask.
        if (zip_file_set_external_attributes(zip, i, 0, ZIP_OPSYS_UNIX, (0100644u) << 16) != 0) return fail(e.name);
    }
    return true;
}

// Builds the archive in a libzip memory buffer and copies it out after closing. The entries are
// left as they are, so more can be added and Finish called again.
std::optional<std::vector<std::uint8_t>> ZipWriter::Finish(std::string* error) const {
    zip_error_t err;
    zip_error_init(&err);
    zip_source_t* target = zip_source_buffer_create(nullptr, 0, 0, &err);
    if (!target) {
        SetError(error, fmt::format("zip writer: {}", zip_error_strerror(&err)));
        zip_error_fini(&err);
        return std::nullopt;
    }
    zip_t* zip = zip_open_from_source(target, ZIP_TRUNCATE, &err);
    if (!zip) {
        SetError(error, fmt::format("zip writer: {}", zip_error_strerror(&err)));
        zip_source_free(target);
        zip_error_fini(&err);
        return std::nullopt;
    }
    zip_error_fini(&err);
    // Keep the target alive past zip_close so its bytes can be read back.
    zip_source_keep(target);

    // There are now two references to `target`: the archive's and the one from zip_source_keep.
    // The error paths drop both, the first through zip_discard and the second through
    // zip_source_free.
    if (!AddEntries(zip, error)) {
        zip_discard(zip);
        zip_source_free(target);
        return std::nullopt;
    }
    // zip_close does the real compressing and writing. When it fails the handle stays open, so it
    // has to be discarded.
    if (zip_close(zip) != 0) {
        SetError(error, fmt::format("zip writer: {}", zip_strerror(zip)));
        zip_discard(zip);
        zip_source_free(target);
        return std::nullopt;
    }

    std::vector<std::uint8_t> out;
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_source_stat(target, &st) == 0 && (st.valid & ZIP_STAT_SIZE) && zip_source_open(target) == 0) {
        out.resize(static_cast<std::size_t>(st.size));
        // A read shorter than the reported size counts as a failure, so a cut-off archive is not
        // returned.
        const zip_int64_t n = out.empty() ? 0 : zip_source_read(target, out.data(), out.size());
        zip_source_close(target);
        if (n < 0 || static_cast<std::size_t>(n) != out.size()) {
            zip_source_free(target);
            SetError(error, "zip writer: cannot read back the archive");
            return std::nullopt;
        }
    }
    zip_source_free(target);
    return out;
}

bool ZipWriter::WriteFile(const std::string& path, std::string* error) const {
    const std::string parent = Path::GetDirectoryName(path);
    if (!parent.empty() && !Directory::CreateDirectory(parent, error)) return false;
    int code = 0;
    // libzip writes into a temporary file beside `path` and renames it at close.
    zip_t* zip = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code);
    if (!zip) {
        SetError(error, fmt::format("zip writer: cannot create {}: {}", path, ZipErrorText(code)));
        return false;
    }
    if (!AddEntries(zip, error)) {
        zip_discard(zip);
        return false;
    }
    // Tested after the archive was opened, so the handle is discarded before the file is written
    // directly.
    if (entries_.empty()) {
        // libzip writes no file for an archive without entries: the empty
        // archive is its end record alone.
        zip_discard(zip);
        // An end record without a comment is 22 bytes long; after the signature, zeros say that
        // there are no entries.
        std::vector<std::uint8_t> endRecord(22, 0);
        endRecord[0] = 0x50, endRecord[1] = 0x4B, endRecord[2] = 0x05, endRecord[3] = 0x06;
        return File::WriteAllBytes(path, endRecord, error);
    }
    // Files given to AddFile are read during this call, so a missing or unreadable one can first
    // show up here. Discarding then gives up the new archive and frees the handle.
    if (zip_close(zip) != 0) {
        SetError(error, fmt::format("zip writer: cannot write {}: {}", path, zip_strerror(zip)));
        zip_discard(zip);
        return false;
    }
    return true;
}

}  // namespace engine
