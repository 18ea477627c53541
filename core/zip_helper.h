#pragma once
// Packs a folder or one file into a zip archive and unpacks an archive into a
// folder, with a progress callback and an optional run on a worker thread.
//
// Packing: deflate level 6, every entry stamped with the packing time (local
// now) and streamed from its file. A folder's entries are named by their path
// with the leading `rootPath` removed, so they start with "/" ("/a/x.txt");
// empty folders give no entry.
//
// Unpacking: each entry's folder is joined under the target with leading
// separators dropped, so "/a/x.txt" lands in "<target>/a/x.txt"; an entry
// whose path leaves the target ("../x.txt") is skipped. Existing files are
// replaced. Entry data is streamed in 4096-byte chunks and the whole run is
// capped at `engine::ZipArchive::kDefaultMaxUnpackBytes` written bytes.
//
// Threads: `Decompress` may run on any thread; callbacks run on the thread
// that unpacks. `errorMsg()` is kept under a lock; with two unpackings at
// once it holds the last failure, while each worker run hands its own
// message to `m_finishUnzip`. Packing belongs to one thread at a time.

#include <functional>
#include <string>

#include "engine/io/zip_archive.h"

namespace stage {

using unzipProgressDelegate = std::function<void(float progress)>;
using ZipFinishUnZipDelegate = std::function<void(bool isSucess, const std::string& errorMsg)>;

class ZipHelper {
public:
    // Packs folder `sourceFile` into the archive `targetPath` (its folder made
    // when missing; an existing archive replaced). False, reason in `error`
    // (and in the log), when a file cannot be read or the archive written.
    static bool Compress(const std::string& sourceFile, const std::string& targetPath, std::string* error = nullptr);
    // Adds the content of folder `source` to `s`, naming entries relative to
    // `rootPath`. False when the folder cannot be listed.
    static bool Compress(const std::string& source, engine::ZipWriter& s, const std::string& rootPath,
                         std::string* error = nullptr);
    // Packs one file into `targetPath` as one entry named after the file.
    static bool CompressFile(const std::string& sourceFile, const std::string& targetPath,
                             std::string* error = nullptr);
    // Adds one file to `s`, named by its path with the leading `rootPath`
    // removed.
    static bool CompressFile(const std::string& sourceFile, engine::ZipWriter& s, const std::string& rootPath,
                             std::string* error = nullptr);

    // Unpacks `sourceFile` into `targetPath`. Progress after each entry is
    // written files / all entries (directory entries count in the total).
    // False, with the reason in `errorMsg()`, when an entry fails; throws
    // `std::runtime_error` when the archive cannot be opened or the target
    // folder made.
    static bool Decompress(const std::string& sourceFile, const std::string& targetPath,
                           const unzipProgressDelegate& deleg);
    // `Decompress` on the shared worker pool; returns at once. When it ends,
    // `m_finishUnzip` (if set) gets the result and this run's message; an
    // archive that cannot be opened answers false with the reason.
    static void DecompressionAsyn(const std::string& inFile, const std::string& outFile,
                                  unzipProgressDelegate progress);

    static void SetFinishUnzip(ZipFinishUnZipDelegate callback);
    static std::string errorMsg();

    static constexpr int kLevel = 6;
    static constexpr std::size_t kChunkSize = 4096;

private:
    static bool Unpack(const std::string& sourceFile, const std::string& targetPath,
                       const unzipProgressDelegate& deleg, std::string& message);
};

}  // namespace stage
