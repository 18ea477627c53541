/*
 * Checks the SHA-256 and CRC-32 functions against fixed values, then against themselves. One block
 * of data is hashed whole, in pieces and from a file, and the results must agree. The whole-buffer
 * digest is the yardstick there, so the fixed values are what ties it to the standard.
 */
#include "engine/io/digest.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/io/storage.h"
#include "tests/engine/io/temp_folder.h"

namespace {

std::vector<std::uint8_t> Bytes(const std::string& s) { return {s.begin(), s.end()}; }

TEST(Digest, KnownSha256AndCrc32Values) {
    struct Case {
        std::string input;
        std::string sha256;
        std::uint32_t crc32;
    };
    const Case cases[] = {
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855", 0x00000000u},
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad", 0x352441c2u},
        {"The quick brown fox jumps over the lazy dog",
         "d7a8fbb307d7809469ca9abcb0082e4f8d5651e46d3cdb762d02d0bf37c9e592", 0x414fa339u},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        EXPECT_EQ(engine::Sha256Hex(Bytes(c.input)), c.sha256);
        EXPECT_EQ(engine::Crc32(c.input), c.crc32);
    }
}

TEST(Digest, StreamedAndFileDigestsMatchTheWholeBuffer) {
    std::vector<std::uint8_t> data(200000);
    // Cutting to eight bits makes a pattern that repeats every 256 bytes: 7, 38, 69 and so on.
    for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<std::uint8_t>(i * 31 + 7);
    const std::string whole = engine::Sha256Hex(data);

    engine::Sha256Stream stream;
    // Uneven pieces, so a fault at a chunk edge shows.
    std::size_t at = 0;
    // SHA-256 works on 64-byte blocks: 1 + 63 fills one exactly, and 65537 ends one byte into
    // another. The last 34399 bytes follow after the loop.
    for (std::size_t piece : {1u, 63u, 65537u, 100000u}) {
        stream.Update({data.data() + at, piece});
        at += piece;
    }
    stream.Update({data.data() + at, data.size() - at});
    EXPECT_EQ(stream.FinishHex(), whole);

    const std::uint32_t crcWhole = engine::Crc32(data);
    // The inner call covers the first 1000 bytes, and its result is the starting value for the
    // rest.
    const std::uint32_t crcParts = engine::Crc32({data.data() + 1000, data.size() - 1000}, engine::Crc32({data.data(), 1000}));
    EXPECT_EQ(crcParts, crcWhole);

    engine::testing::TempFolder dir;
    const std::string path = dir.path() + "/blob.bin";
    ASSERT_TRUE(engine::File::WriteAllBytes(path, data));
    EXPECT_EQ(engine::Sha256FileHex(path).value_or(""), whole);
    EXPECT_FALSE(engine::Sha256FileHex(dir.path() + "/missing.bin").has_value());
}

}  // namespace
