#pragma once
// Digests: SHA-256 and MD5 (OpenSSL's libcrypto) and CRC-32 (zlib), the one
// place the stage computes any of them. Pure functions and a streaming hasher; any thread.
//
// Hex forms are lower case, two digits a byte, as manifests and file lists
// store them.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>

namespace engine {

using Sha256Digest = std::array<std::uint8_t, 32>;

Sha256Digest Sha256(std::span<const std::uint8_t> bytes);
std::string Sha256Hex(std::span<const std::uint8_t> bytes);
std::string ToHex(std::span<const std::uint8_t> bytes);

// The SHA-256 of a whole file, read in chunks; nullopt when it cannot be read.
std::optional<std::string> Sha256FileHex(const std::string& path);

// Feeds bytes as they arrive (a download streamed to disk).
class Sha256Stream {
public:
    Sha256Stream();
    ~Sha256Stream();
    Sha256Stream(const Sha256Stream&) = delete;
    Sha256Stream& operator=(const Sha256Stream&) = delete;

    void Update(std::span<const std::uint8_t> bytes);
    // Ends the stream; further updates start a new one.
    Sha256Digest Finish();
    std::string FinishHex();

private:
    struct State;
    std::unique_ptr<State> state_;
};

// MD5, for the file digests the bundle utilities report (not for safety).
std::array<std::uint8_t, 16> Md5(std::span<const std::uint8_t> bytes);

// CRC-32 (the zlib/PNG polynomial); `seed` continues an earlier value.
std::uint32_t Crc32(std::span<const std::uint8_t> bytes, std::uint32_t seed = 0);
std::uint32_t Crc32(const std::string& text);

}  // namespace engine
