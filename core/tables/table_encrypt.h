#pragma once
// The table cipher: a table text becomes a marked file (marker XOR key,
// 100 filler bytes 0..254, text XOR key) and back; files without the marker
// pass through as plain text.
//
// The XOR with a fixed key only keeps casual eyes off the tables: it protects
// nothing. Marker and key are build settings (STAGE_TABLE_CIPHER_MARKER, 32
// characters; STAGE_TABLE_CIPHER_KEY, 32 hexadecimal digits) with
// documented, non-secret defaults; every writer and reader of one app must
// use the same pair.
//
// Texts are UTF-8; a leading byte-order mark of a plain file is dropped. The
// batch operations work on the files directly in `TableFolder()` whose names
// end in ".txt" and throw `std::runtime_error` with the file system's reason
// at the first file they cannot read or write. One thread at a time.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/random.h"

namespace stage {

class TableEncrypt {
public:
    static constexpr std::size_t kMarkerSize = 32;
    static constexpr std::size_t kFillerSize = 100;
    static constexpr std::size_t kHeaderSize = kMarkerSize + kFillerSize;  // 132

    // The app's data folder + "/Resources/Tables".
    static std::string TableFolder();

    // Replaces every plain ".txt" table of the folder by its enciphered form
    // (one clock-seeded generator for the run). A file that already carries
    // the marker is left alone: enciphering it again would destroy it.
    static void EncryptAllTables();
    // `inFile` read as text, enciphered into `outFile` (replaced). A missing
    // `inFile` does nothing.
    static void EncryptTables(const std::string& inFile, const std::string& outFile);
    // Replaces every enciphered ".txt" table of the folder by its plain text
    // (UTF-8 without byte-order mark); plain ones stay as they are.
    static void DecryptTableByPathFunc();
    // The file's text, deciphered when it carries the marker; "" for a missing
    // file or a name not ending in ".txt".
    static std::string DecryptTableByPath(const std::string& path);
    static std::string DecryptTableByBytes(const std::vector<std::uint8_t>& bytes);

    // In place: byte i ^= key byte (i mod 32), for i below `nSize` (and below
    // the buffer's size). Both are the same operation.
    static void XorEncrypt(std::vector<std::uint8_t>& buf, std::uint32_t nSize);
    static void XorDecrypt(std::vector<std::uint8_t>& buf, std::uint32_t nSize);

    // The enciphered file of `text` (its byte-order mark dropped), filler
    // drawn from `random`.
    static std::vector<std::uint8_t> Encipher(std::string_view text, engine::Random& random);
    // True when `bytes` holds at least 132 bytes and starts with the
    // enciphered marker.
    static bool IsEnciphered(const std::vector<std::uint8_t>& bytes);

    static std::string_view Marker();
};

}  // namespace stage
