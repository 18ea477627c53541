/*
 * Converts table texts to enciphered bytes and back, both for single buffers and for whole files
 * on disk. Encipher lays out the result as marker in bytes 0 to 31, filler in 32 to 131 and text
 * from 132, and IsEnciphered recognises it by the marker alone. The readers and the folder runs
 * ask IsEnciphered first, so plain and enciphered tables can stand side by side. File access goes
 * through two helpers that turn a failed read or write into an exception.
 */
#include "core/tables/table_encrypt.h"

#include <algorithm>
#include <array>
#include <stdexcept>

#include "engine/core/application.h"
#include "engine/core/text_encoding.h"
#include "engine/io/path.h"
#include "engine/io/storage.h"

#ifndef STAGE_TABLE_CIPHER_MARKER
#error "STAGE_TABLE_CIPHER_MARKER is set by the build"
#endif
#ifndef STAGE_TABLE_CIPHER_KEY
#error "STAGE_TABLE_CIPHER_KEY is set by the build"
#endif

namespace stage {

namespace {

constexpr std::string_view kMarker = STAGE_TABLE_CIPHER_MARKER;
// The digits are used as 32 character codes, not decoded into 16 bytes: a '3' in the key XORs with
// 0x33.
constexpr std::string_view kKey = STAGE_TABLE_CIPHER_KEY;
static_assert(kMarker.size() == TableEncrypt::kMarkerSize, "the marker has 32 characters");
static_assert(kKey.size() == 32, "the key has 32 hexadecimal digits");

std::vector<std::uint8_t> Bytes(std::string_view text) { return {text.begin(), text.end()}; }

// Drops a leading byte-order mark and copies into a string of its own, because the view only
// points into the caller's bytes.
std::string Text(const std::uint8_t* data, std::size_t size) {
    return std::string(engine::StripByteOrderMark(std::string_view(reinterpret_cast<const char*>(data), size)));
}

// The length test comes first because a shorter name would make size() - 4 wrap round and compare
// throw. The match is case-sensitive: "a.TXT" is not a table.
bool EndsWithTxt(const std::string& path) { return path.size() >= 4 && path.compare(path.size() - 4, 4, ".txt") == 0; }

std::vector<std::uint8_t> ReadOrThrow(const std::string& path) {
    std::string error;
    auto bytes = engine::File::ReadAllBytes(path, &error);
    if (!bytes) throw std::runtime_error(error);
    // The move is needed: *bytes is an lvalue inside the optional, so returning it plainly would
    // copy the whole file.
    return std::move(*bytes);
}

void WriteOrThrow(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    std::string error;
    if (!engine::File::WriteAllBytes(path, bytes, &error)) throw std::runtime_error(error);
}

std::vector<std::string> TablesOfFolder() {
    std::string error;
    auto files = engine::Directory::GetFiles(TableEncrypt::TableFolder(), &error);
    if (!files) throw std::runtime_error(error);
    std::vector<std::string> tables;
    for (auto& f : *files)
        if (EndsWithTxt(f)) tables.push_back(std::move(f));
    return tables;
}

}  // namespace

std::string_view TableEncrypt::Marker() { return kMarker; }

std::string TableEncrypt::TableFolder() { return engine::Application::dataPath() + "/Resources/Tables"; }

void TableEncrypt::XorEncrypt(std::vector<std::uint8_t>& buf, std::uint32_t nSize) {
    const std::size_t n = std::min<std::size_t>(nSize, buf.size());
    // The key position restarts at 0 for each buffer, not at the file offset: the first text byte
    // sits at file byte 132 but uses key character 0, not 132 mod 32 = 4. Marker and text must
    // therefore be passed as separate buffers in both directions.
    for (std::size_t i = 0; i < n; ++i) buf[i] ^= static_cast<std::uint8_t>(kKey[i % kKey.size()]);
}

void TableEncrypt::XorDecrypt(std::vector<std::uint8_t>& buf, std::uint32_t nSize) { XorEncrypt(buf, nSize); }

std::vector<std::uint8_t> TableEncrypt::Encipher(std::string_view text, engine::Random& random) {
    text = engine::StripByteOrderMark(text);
    auto marker = Bytes(kMarker);
    XorEncrypt(marker, static_cast<std::uint32_t>(marker.size()));
    auto body = Bytes(text);
    XorEncrypt(body, static_cast<std::uint32_t>(body.size()));
    std::vector<std::uint8_t> out;
    out.reserve(kHeaderSize + body.size());
    out.insert(out.end(), marker.begin(), marker.end());
    // The filler is never read back; only its length matters, since it puts the text at byte 132.
    for (std::size_t i = 0; i < kFillerSize; ++i) out.push_back(random.Byte());
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

bool TableEncrypt::IsEnciphered(const std::vector<std::uint8_t>& bytes) {
    // Guards the marker copy below and the cut at byte 132 in DecryptTableByBytes. Exactly 132
    // bytes still pass: that is an enciphered empty text.
    if (bytes.size() < kHeaderSize) return false;
    // Works on a copy of the first 32 bytes, so the caller's bytes stay enciphered.
    std::vector<std::uint8_t> head(bytes.begin(), bytes.begin() + kMarkerSize);
    XorDecrypt(head, static_cast<std::uint32_t>(head.size()));
    return std::equal(head.begin(), head.end(), kMarker.begin(), kMarker.end());
}

std::string TableEncrypt::DecryptTableByBytes(const std::vector<std::uint8_t>& bytes) {
    if (!IsEnciphered(bytes)) return Text(bytes.data(), bytes.size());
    std::vector<std::uint8_t> body(bytes.begin() + kHeaderSize, bytes.end());
    XorDecrypt(body, static_cast<std::uint32_t>(body.size()));
    return Text(body.data(), body.size());
}

std::string TableEncrypt::DecryptTableByPath(const std::string& path) {
    // A missing file and a wrong ending give an empty text, while a file that exists but can't be
    // read throws.
    if (!engine::File::Exists(path) || !EndsWithTxt(path)) return {};
    return DecryptTableByBytes(ReadOrThrow(path));
}

void TableEncrypt::EncryptTables(const std::string& inFile, const std::string& outFile) {
    if (!engine::File::Exists(inFile)) return;
    const auto bytes = ReadOrThrow(inFile);
    engine::Random random;
    WriteOrThrow(outFile, Encipher(Text(bytes.data(), bytes.size()), random));
}

void TableEncrypt::EncryptAllTables() {
    engine::Random random;
    // The list is complete before the first write, so replacing files doesn't disturb the walk. If
    // a run stops at a failing file, the ones already done carry the marker and a second run skips
    // them.
    for (const std::string& path : TablesOfFolder()) {
        const auto bytes = ReadOrThrow(path);
        if (IsEnciphered(bytes)) continue;
        WriteOrThrow(path, Encipher(Text(bytes.data(), bytes.size()), random));
    }
}

void TableEncrypt::DecryptTableByPathFunc() {
    for (const std::string& path : TablesOfFolder()) {
        const auto bytes = ReadOrThrow(path);
        if (!IsEnciphered(bytes)) continue;
        WriteOrThrow(path, Bytes(DecryptTableByBytes(bytes)));
    }
}

}  // namespace stage
