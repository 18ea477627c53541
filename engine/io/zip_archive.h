#pragma once
// Zip archives over libzip: read access to one archive, and a deterministic
// writer for the content builder.
//
// A `ZipArchive` owns its libzip handle (and, when opened from bytes, the
// bytes); it dies with its unique_ptr. One archive may be read from one thread
// at a time (libzip handles are not thread-safe); distinct archives may be
// used from distinct threads. Entry names are the archive's own UTF-8 names
// with "/" separators, exactly as stored.

#include <cstdint>
#include <ctime>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

struct zip;  // libzip's archive handle

namespace engine {

class ZipArchive {
public:
    ~ZipArchive();
    ZipArchive(const ZipArchive&) = delete;
    ZipArchive& operator=(const ZipArchive&) = delete;

    // Null (with `error` filled when given) when the file is missing, is not
    // a regular file (a FIFO or device is refused before it is opened) or is
    // not a zip archive.
    static std::unique_ptr<ZipArchive> OpenFile(const std::string& path, std::string* error = nullptr);
    // The archive keeps `bytes` for its whole life.
    static std::unique_ptr<ZipArchive> OpenBytes(std::vector<std::uint8_t> bytes, std::string* error = nullptr);

    // Every entry name in archive order, folders ("x/") included.
    std::vector<std::string> EntryNames() const;
    bool Contains(const std::string& entry) const;
    // The entry's uncompressed bytes; nullopt when it is missing, damaged (a
    // CRC mismatch counts as damaged) or declares more than `kMaxReadBytes`.
    // Memory grows with the bytes actually inflated, never with the size an
    // entry merely declares.
    std::optional<std::vector<std::uint8_t>> Read(const std::string& entry, std::string* error = nullptr) const;
    static constexpr std::uint64_t kMaxReadBytes = 256ull << 20;

    // One entry as the archive lists it: its place, its name exactly as
    // stored (not checked: callers that join it to a folder guard it
    // themselves) and the size it declares.
    struct EntryInfo {
        std::uint64_t index = 0;
        std::string name;
        std::uint64_t size = 0;
    };
    // Every entry in archive order, folders ("x/") included.
    std::vector<EntryInfo> Entries() const;
    // Streams the uncompressed bytes of entry `index` to `sink`, in chunks of
    // at most `chunkSize` bytes, so memory stays flat whatever the entry
    // declares. False (reason in `error`) when the entry is missing or
    // damaged (CRC included), gives other than the bytes it declares, passes
    // `maxBytes`, or `sink` answers false.
    using ChunkSink = std::function<bool(const std::uint8_t* data, std::size_t size)>;
    bool StreamEntry(std::uint64_t index, const ChunkSink& sink, std::uint64_t maxBytes = kMaxReadBytes,
                     std::size_t chunkSize = 4096, std::string* error = nullptr) const;

    // Default cap on the bytes one unpack may write (see `ExtractToDirectory`).
    static constexpr std::uint64_t kDefaultMaxUnpackBytes = 2ull << 30;

    // Unpacks every entry under `folder` (created when missing); existing files
    // are overwritten. Entries stream to disk in chunks, so memory stays flat
    // whatever an entry declares. Every name passes `Path::IsSafeRelative`
    // (else it is refused and logged), and no link under `folder` is followed.
    // The unpack fails (returns false, reason in `error`) on an unsafe name, a
    // damaged entry, or once the bytes written, or the sizes the entries
    // declare, pass `maxTotalBytes`; entries before the failure may have been
    // written. Up to `threads` entries (1..16) are inflated at once, each
    // worker with its own handle on the archive file; an archive opened from
    // bytes always unpacks on the calling thread.
    bool ExtractToDirectory(const std::string& folder, std::string* error = nullptr,
                            std::uint64_t maxTotalBytes = kDefaultMaxUnpackBytes, int threads = 1) const;

    // As ExtractToDirectory, but all or nothing: the entries go to a fresh
    // folder beside `folder`'s contents ("<folder>/.unpacking-<pid>-<n>"),
    // and only once every entry is written does each top-level entry replace
    // its namesake in `folder`, each in one exchange of names (the replaced
    // copy is deleted afterwards; names the archive lacks stay). When the
    // unpack fails the staging folder is deleted and `folder` is as it was,
    // so a cut or damaged archive never leaves a half-unpacked folder in
    // place of a complete one. (With several top-level entries, a failing
    // exchange after an earlier one leaves the earlier ones replaced; the
    // bundle archive has one, "BundleAssets/".)
    bool ExtractReplacing(const std::string& folder, std::string* error = nullptr,
                          std::uint64_t maxTotalBytes = kDefaultMaxUnpackBytes, int threads = 1) const;

private:
    struct Impl;
    explicit ZipArchive(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

// Builds a zip archive in memory with nothing taken from the clock or the
// file system: every entry carries the same fixed time (1980-01-01 00:00) and
// no extra fields, and entries are written in the order they were added, so
// identical calls give identical bytes. Sorting is the caller's business.
class ZipWriter {
public:
    enum class Method { Stored, Deflated };

    // How one entry is stored. The defaults keep the writer deterministic.
    struct EntryOptions {
        Method method = Method::Deflated;
        int level = 9;  // deflate level, 1 (fastest) to 9 (smallest)
        // The entry's time (stored as local time, as zip tools read it);
        // none: the fixed 1980-01-01 00:00.
        std::optional<std::time_t> time;
        // Store the name exactly as given, past the path guard (names such as
        // "/a/x.txt" that a packer writes on purpose). Never set for names
        // that come from outside.
        bool verbatimName = false;
    };

    ZipWriter();
    ~ZipWriter();
    ZipWriter(const ZipWriter&) = delete;
    ZipWriter& operator=(const ZipWriter&) = delete;

    // Adds one file entry. False (and nothing added) for an empty or unsafe
    // name (see `Path::IsSafeRelative`) or a name already added.
    bool Add(const std::string& entry, std::vector<std::uint8_t> bytes, Method method = Method::Deflated);
    bool Add(const std::string& entry, const std::string& text, Method method = Method::Deflated);
    bool Add(const std::string& entry, std::vector<std::uint8_t> bytes, const EntryOptions& options);
    // An entry whose data is read from the file `sourcePath` while the
    // archive is written (never held whole in memory by `WriteFile`). The file
    // must still be there then; a missing or unreadable one fails the write.
    bool AddFile(const std::string& entry, const std::string& sourcePath, const EntryOptions& options);
    bool AddFile(const std::string& entry, const std::string& sourcePath);
    std::size_t entryCount() const noexcept;

    // The finished archive. The writer stays usable: more entries may be added
    // and `Finish` called again.
    std::optional<std::vector<std::uint8_t>> Finish(std::string* error = nullptr) const;
    // The archive written straight to `path` (its folder created when
    // missing): file entries stream from their files, and the archive goes to
    // a temporary file renamed over `path` at the end, so a failed write
    // leaves an older archive as it was.
    bool WriteFile(const std::string& path, std::string* error = nullptr) const;

private:
    struct Entry {
        std::string name;
        std::vector<std::uint8_t> bytes;
        std::string sourcePath;  // data from this file when not empty
        EntryOptions options;
    };
    bool AddEntry(Entry entry);
    bool AddEntries(::zip* zip, std::string* error) const;
    std::vector<Entry> entries_;
};

}  // namespace engine
