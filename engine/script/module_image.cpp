/*
 * Packs Lua chunks into a signed zip archive and opens such archives again, with OpenSSL doing the
 * Ed25519 work. The signature covers the raw bytes of the index and the index holds a SHA-256 for
 * each chunk, so a changed chunk no longer fits its index and a changed index no longer fits its
 * signature. PackModule builds that chain from the chunks up; OpenModule walks it from the
 * signature down and gives up at the first step that fails.
 */
#include "engine/script/module_image.h"

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <cctype>
#include <memory>

#include <nlohmann/json.hpp>

#include "engine/io/digest.h"
#include "engine/io/path.h"
#include "engine/io/zip_archive.h"

namespace engine::script {

namespace {

constexpr const char* kIndex = "index.json";
constexpr const char* kSignature = "index.sig";
// The prefix keeps chunk entries apart from the two above: a chunk named index.json is stored as
// chunks/index.json.
constexpr const char* kChunkFolder = "chunks/";
constexpr char kBytecodeMark = '\x1b';  // the first byte of every precompiled Lua chunk

// With these deleters an early return frees what was created; unique_ptr skips the deleter for
// null, so a failed creation needs no cleanup.
struct KeyFree {
    void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};
struct MdFree {
    void operator()(EVP_MD_CTX* c) const { EVP_MD_CTX_free(c); }
};
using KeyPtr = std::unique_ptr<EVP_PKEY, KeyFree>;
using MdPtr = std::unique_ptr<EVP_MD_CTX, MdFree>;

bool Fail(std::string* error, std::string text) {
    if (error) *error = std::move(text);
    return false;
}

std::optional<std::vector<std::uint8_t>> Sign(std::span<const std::uint8_t> message, const Ed25519Key& privateKey) {
    KeyPtr key(EVP_PKEY_new_raw_private_key(EVP_PKEY_ED25519, nullptr, privateKey.data(), privateKey.size()));
    MdPtr ctx(EVP_MD_CTX_new());
    // Ed25519 hashes inside the algorithm, so the digest argument stays null and the message goes
    // through the one-shot call, not update and final.
    if (!key || !ctx || EVP_DigestSignInit(ctx.get(), nullptr, nullptr, nullptr, key.get()) != 1) return std::nullopt;
    std::vector<std::uint8_t> signature(64);
    std::size_t length = signature.size();
    if (EVP_DigestSign(ctx.get(), signature.data(), &length, message.data(), message.size()) != 1) return std::nullopt;
    signature.resize(length);
    return signature;
}

bool Verify(std::span<const std::uint8_t> message, std::span<const std::uint8_t> signature,
            const Ed25519Key& publicKey) {
    KeyPtr key(EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, publicKey.data(), publicKey.size()));
    MdPtr ctx(EVP_MD_CTX_new());
    if (!key || !ctx || EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, key.get()) != 1) return false;
    // Only 1 means a match; 0 and negative results, for a mismatch or an error, both count as a
    // failed check.
    return EVP_DigestVerify(ctx.get(), signature.data(), signature.size(), message.data(), message.size()) == 1;
}

}  // namespace

std::optional<SigningKeyPair> GenerateSigningKey() {
    SigningKeyPair pair;
    // Any 32 bytes are a valid Ed25519 private key, so one draw is enough and the public half is
    // derived from it.
    if (RAND_bytes(pair.privateKey.data(), static_cast<int>(pair.privateKey.size())) != 1) return std::nullopt;
    auto pub = PublicKeyOf(pair.privateKey);
    if (!pub) return std::nullopt;
    pair.publicKey = *pub;
    return pair;
}

std::optional<Ed25519Key> PublicKeyOf(const Ed25519Key& privateKey) {
    KeyPtr key(EVP_PKEY_new_raw_private_key(EVP_PKEY_ED25519, nullptr, privateKey.data(), privateKey.size()));
    if (!key) return std::nullopt;
    Ed25519Key pub{};
    std::size_t length = pub.size();
    if (EVP_PKEY_get_raw_public_key(key.get(), pub.data(), &length) != 1 || length != pub.size()) return std::nullopt;
    return pub;
}

std::string KeyToHex(const Ed25519Key& key) { return ToHex(key); }

// Whitespace is dropped between digits as well as around them, and upper-case digits are accepted
// too.
std::optional<Ed25519Key> KeyFromHex(const std::string& text) {
    std::string digits;
    for (char c : text)
        if (!std::isspace(static_cast<unsigned char>(c))) digits += c;
    // Checked before decoding, since the loop reads digits up to index 2 * 31 + 1 = 63.
    if (digits.size() != 64) return std::nullopt;
    Ed25519Key key{};
    for (std::size_t i = 0; i < key.size(); ++i) {
        auto nibble = [](char c) -> int {
            if (c >= '0' && c <= '9') return c - '0';
            if (c >= 'a' && c <= 'f') return c - 'a' + 10;
            if (c >= 'A' && c <= 'F') return c - 'A' + 10;
            return -1;
        };
        const int hi = nibble(digits[2 * i]), lo = nibble(digits[2 * i + 1]);
        if (hi < 0 || lo < 0) return std::nullopt;
        // For example "a7" gives 10 * 16 + 7 = 167.
        key[i] = static_cast<std::uint8_t>(hi * 16 + lo);
    }
    return key;
}

std::optional<std::vector<std::uint8_t>> PackModule(const std::vector<ModuleChunk>& chunks,
                                                    const Ed25519Key& privateKey, std::string* error) {
    nlohmann::json index{{"format", 1}, {"chunks", nlohmann::json::array()}};
    ZipWriter zip;
    for (auto& chunk : chunks) {
        const std::string entry = kChunkFolder + chunk.name;
        if (!Path::IsSafeRelative(entry)) {
            Fail(error, "unsafe chunk name " + chunk.name);
            return std::nullopt;
        }
        std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(chunk.source.data()),
                                            chunk.source.size());
        // Array order is the order of `chunks`, and OpenModule returns the chunks in that same
        // order.
        index["chunks"].push_back({{"name", chunk.name}, {"sha256", Sha256Hex(bytes)}});
        zip.Add(entry, chunk.source);
    }
    // Serialized once: the same string is signed and stored, because verification runs over the
    // stored bytes and any difference in spacing or key order would fail it.
    const std::string indexText = index.dump(1);
    std::span<const std::uint8_t> indexBytes(reinterpret_cast<const std::uint8_t*>(indexText.data()), indexText.size());
    auto signature = Sign(indexBytes, privateKey);
    if (!signature) {
        Fail(error, "the index could not be signed");
        return std::nullopt;
    }
    zip.Add(kIndex, indexText);
    zip.Add(kSignature, std::move(*signature), ZipWriter::Method::Stored);
    return zip.Finish(error);
}

std::optional<std::vector<ModuleChunk>> OpenModule(std::span<const std::uint8_t> bytes, const Ed25519Key& publicKey,
                                                   std::string* error) {
    if (bytes.empty()) {
        Fail(error, "the module is empty");
        return std::nullopt;
    }
    std::string why;
    auto zip = ZipArchive::OpenBytes(std::vector<std::uint8_t>(bytes.begin(), bytes.end()), &why);
    if (!zip) {
        Fail(error, "the module is not a module archive: " + why);
        return std::nullopt;
    }
    auto indexBytes = zip->Read(kIndex);
    auto signature = zip->Read(kSignature);
    if (!indexBytes || !signature) {
        Fail(error, "the module is unsigned");
        return std::nullopt;
    }
    if (!Verify(*indexBytes, *signature, publicKey)) {
        Fail(error, "the module's signature does not match");
        return std::nullopt;
    }
    // Only a signed index is parsed.
    auto index = nlohmann::json::parse(indexBytes->begin(), indexBytes->end(), nullptr, false);
    // With exceptions turned off, bad JSON comes back as a discarded value; the tests run left to
    // right, so `chunks` is looked up only in an object that has it.
    if (index.is_discarded() || !index.is_object() || !index.contains("chunks") || !index["chunks"].is_array()) {
        Fail(error, "the module's index is malformed");
        return std::nullopt;
    }
    std::vector<ModuleChunk> chunks;
    for (auto& item : index["chunks"]) {
        // get<std::string>() throws on other types, so both fields are checked before they are
        // read.
        if (!item.is_object() || !item.contains("name") || !item["name"].is_string() || !item.contains("sha256") ||
            !item["sha256"].is_string()) {
            Fail(error, "the module's index is malformed");
            return std::nullopt;
        }
        ModuleChunk chunk;
        chunk.name = item["name"].get<std::string>();
        const std::string entry = kChunkFolder + chunk.name;
        if (!Path::IsSafeRelative(entry)) {
            Fail(error, "unsafe chunk name " + chunk.name);
            return std::nullopt;
        }
        auto body = zip->Read(entry);
        if (!body) {
            Fail(error, "chunk " + chunk.name + " is missing");
            return std::nullopt;
        }
        // Compared as text, so the case of the hex digits counts.
        if (Sha256Hex(*body) != item["sha256"].get<std::string>()) {
            Fail(error, "chunk " + chunk.name + " does not match its digest");
            return std::nullopt;
        }
        // Lua's loader tells binary chunks from source by this first byte; the empty test comes
        // first because an empty chunk is allowed and has no byte 0.
        if (!body->empty() && static_cast<char>((*body)[0]) == kBytecodeMark) {
            Fail(error, "chunk " + chunk.name + " is precompiled");
            return std::nullopt;
        }
        chunk.source.assign(body->begin(), body->end());
        chunks.push_back(std::move(chunk));
    }
    // True only when the index array was empty, as a bad entry has already returned.
    if (chunks.empty()) {
        Fail(error, "the module has no chunks");
        return std::nullopt;
    }
    return chunks;
}

}  // namespace engine::script
