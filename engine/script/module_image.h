#pragma once
// The signed script-module file ("HotFix_Project.dll" on the wire and on
// disk): a zip archive holding
//   index.json   {"format": 1, "chunks": [{"name": "Main.lua", "sha256": "<hex>"}, ...]}
//                the chunks in load order with the SHA-256 of each
//   index.sig    the Ed25519 signature of index.json's bytes (64 bytes)
//   chunks/NAME  each chunk's Lua source text
// Opening checks the signature against a public key that ships with the
// app (never with the module), then every chunk against its digest, and
// refuses precompiled chunks, empty files and anything that is not such an
// archive. Any thread.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace engine::script {

using Ed25519Key = std::array<std::uint8_t, 32>;

struct ModuleChunk {
    std::string name;  // a safe relative entry name, e.g. "Main.lua"
    std::string source;
};

struct SigningKeyPair {
    Ed25519Key privateKey{};
    Ed25519Key publicKey{};
};

// A fresh random key pair; nothing on failure of the random source.
std::optional<SigningKeyPair> GenerateSigningKey();
std::optional<Ed25519Key> PublicKeyOf(const Ed25519Key& privateKey);

// Keys as stored in files: 64 lower-case hex digits (whitespace around is
// ignored).
std::string KeyToHex(const Ed25519Key& key);
std::optional<Ed25519Key> KeyFromHex(const std::string& text);

std::optional<std::vector<std::uint8_t>> PackModule(const std::vector<ModuleChunk>& chunks,
                                                    const Ed25519Key& privateKey, std::string* error = nullptr);

// The chunks in load order, or nothing with the reason in `*error`.
std::optional<std::vector<ModuleChunk>> OpenModule(std::span<const std::uint8_t> bytes, const Ed25519Key& publicKey,
                                                   std::string* error = nullptr);

}  // namespace engine::script
