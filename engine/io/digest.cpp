/*
 * Computes SHA-256, MD5 and CRC-32 values and turns digests into hex text. Sha256Stream keeps an
 * OpenSSL context that takes input in pieces, and Sha256FileHex feeds it a file chunk by chunk,
 * while Sha256 and Md5 hash a whole span in one call. The hex forms all go through ToHex.
 */
#include "engine/io/digest.h"

#include <fstream>
#include <vector>

#include <openssl/evp.h>
#include <zlib.h>

namespace engine {

struct Sha256Stream::State {
    EVP_MD_CTX* ctx = nullptr;
    State() : ctx(EVP_MD_CTX_new()) { EVP_DigestInit_ex(ctx, EVP_sha256(), nullptr); }
    ~State() { EVP_MD_CTX_free(ctx); }
};

Sha256Stream::Sha256Stream() : state_(std::make_unique<State>()) {}
// Defined here, where State is complete, because unique_ptr needs the full type to delete it.
Sha256Stream::~Sha256Stream() = default;

void Sha256Stream::Update(std::span<const std::uint8_t> bytes) {
    if (!bytes.empty()) EVP_DigestUpdate(state_->ctx, bytes.data(), bytes.size());
}

Sha256Digest Sha256Stream::Finish() {
    Sha256Digest digest{};
    unsigned int size = 0;
    EVP_DigestFinal_ex(state_->ctx, digest.data(), &size);
    // A finalised context takes no more input, so it is set up again at once for the next stream.
    EVP_DigestInit_ex(state_->ctx, EVP_sha256(), nullptr);
    return digest;
}

std::string Sha256Stream::FinishHex() {
    const Sha256Digest digest = Finish();
    return ToHex(digest);
}

Sha256Digest Sha256(std::span<const std::uint8_t> bytes) {
    Sha256Digest digest{};
    unsigned int size = 0;
    EVP_Digest(bytes.data(), bytes.size(), digest.data(), &size, EVP_sha256(), nullptr);
    return digest;
}

std::array<std::uint8_t, 16> Md5(std::span<const std::uint8_t> bytes) {
    std::array<std::uint8_t, 16> digest{};
    unsigned int size = 0;
    EVP_Digest(bytes.data(), bytes.size(), digest.data(), &size, EVP_md5(), nullptr);
    return digest;
}

std::string Sha256Hex(std::span<const std::uint8_t> bytes) { return ToHex(Sha256(bytes)); }

// The high half of a byte comes first: 0xAF gives 10 and 15, hence "af".
std::string ToHex(std::span<const std::uint8_t> bytes) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string hex;
    hex.reserve(bytes.size() * 2);
    for (std::uint8_t b : bytes) {
        hex += kDigits[b >> 4];
        hex += kDigits[b & 0xF];
    }
    return hex;
}

std::optional<std::string> Sha256FileHex(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    Sha256Stream stream;
    std::vector<std::uint8_t> chunk(1 << 16);
    while (in) {
        in.read(reinterpret_cast<char*>(chunk.data()), static_cast<std::streamsize>(chunk.size()));
        // The last read usually falls short and sets the fail bit, yet its bytes count: 100000
        // bytes arrive as 65536 and 34464.
        const auto got = in.gcount();
        if (got > 0) stream.Update({chunk.data(), static_cast<std::size_t>(got)});
    }
    // Reaching the end also stops the loop; only bad() marks a read error.
    if (in.bad()) return std::nullopt;
    return stream.FinishHex();
}

// Each piece continues from the value before it, so splitting does not change the result; 2.5 GiB
// takes three calls. Empty input returns the seed.
std::uint32_t Crc32(std::span<const std::uint8_t> bytes, std::uint32_t seed) {
    uLong crc = seed;
    // zlib takes a uInt length: feed large spans in pieces.
    std::size_t offset = 0;
    while (offset < bytes.size()) {
        const std::size_t n = std::min<std::size_t>(bytes.size() - offset, 1u << 30);
        crc = crc32(crc, bytes.data() + offset, static_cast<uInt>(n));
        offset += n;
    }
    return static_cast<std::uint32_t>(crc);
}

std::uint32_t Crc32(const std::string& text) {
    return Crc32({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
}

}  // namespace engine
