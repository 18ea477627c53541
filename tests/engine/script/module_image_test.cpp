/*
 * Packs two small script chunks with a fresh signing key and checks which variants of the result
 * can be opened again. Rewrite derives damaged archives from the intact one by replacing or
 * dropping a single entry, so a case differs from the good image in one known place. OpenModule
 * then gets the bytes and a public key, and its error text must name the reason for the refusal. A
 * second test covers the text form of keys and the chunk names that packing accepts.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "engine/io/zip_archive.h"
#include "engine/script/module_image.h"

namespace engine::script {
namespace {

using ::testing::HasSubstr;
using Bytes = std::vector<std::uint8_t>;

// Rewrites one entry of a module archive, keeping the others.
Bytes Rewrite(const Bytes& image, const std::string& entry, std::optional<std::string> replacement) {
    auto zip = ZipArchive::OpenBytes(image);
    ZipWriter out;
    // The names match an archive packed from exactly A.lua and B.lua; an entry with another name
    // would not be copied.
    for (const char* name : {"index.json", "index.sig", "chunks/A.lua", "chunks/B.lua"}) {
        if (name == entry) {
            // An empty replacement drops the entry, which is how the missing and unsigned cases
            // are made.
            if (replacement) out.Add(name, *replacement);
            continue;
        }
        if (auto bytes = zip->Read(name)) out.Add(name, std::move(*bytes));
    }
    return *out.Finish();
}

TEST(ModuleImage, OnlyAnIntactModuleSignedByTheShippedKeyOpens) {
    const auto key = *GenerateSigningKey();
    const auto otherKey = *GenerateSigningKey();
    const std::vector<ModuleChunk> chunks{{"A.lua", "a = 1"}, {"B.lua", "b = a + 1"}};
    const Bytes good = *PackModule(chunks, key.privateKey);
    auto zip = ZipArchive::OpenBytes(good);
    std::string index(reinterpret_cast<const char*>(zip->Read("index.json")->data()), zip->Read("index.json")->size());
    std::string changedIndex = index;
    // The position comes straight from find: if the name were absent, replace would throw instead
    // of leaving the index unchanged. Both names have five characters, so the index keeps its
    // length.
    changedIndex.replace(changedIndex.find("B.lua"), 5, "A.lua");  // load order changed
    // Packing and signing succeed here, so the refusal has to come from OpenModule despite a valid
    // signature. The length 6 is explicit because the text ends in a zero byte.
    const Bytes bytecode =
        *PackModule({{"A.lua", std::string("\x1bLuaT\x00", 6)}}, key.privateKey);

    const struct {
        const char* name;
        Bytes bytes;
        Ed25519Key publicKey;
        const char* error;  // nullptr: opens
    } cases[] = {
        {"good", good, key.publicKey, nullptr},
        {"chunk changed", Rewrite(good, "chunks/B.lua", "b = 666"), key.publicKey, "B.lua does not match its digest"},
        {"chunk missing", Rewrite(good, "chunks/A.lua", std::nullopt), key.publicKey, "A.lua is missing"},
        {"index changed", Rewrite(good, "index.json", changedIndex), key.publicKey, "signature does not match"},
        {"signature changed", Rewrite(good, "index.sig", std::string(64, '\x01')), key.publicKey,
         "signature does not match"},
        {"other key", good, otherKey.publicKey, "signature does not match"},
        {"unsigned", Rewrite(good, "index.sig", std::nullopt), key.publicKey, "unsigned"},
        {"bytecode", bytecode, key.publicKey, "precompiled"},
        {"empty", {}, key.publicKey, "empty"},
        {"not a zip", Bytes{'M', 'Z', 0x90, 0}, key.publicKey, "not a module archive"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string error;
        auto opened = OpenModule(c.bytes, c.publicKey, &error);
        if (!c.error) {
            ASSERT_TRUE(opened) << error;
            ASSERT_EQ(opened->size(), 2u);
            EXPECT_EQ((*opened)[0].name, "A.lua");
            EXPECT_EQ((*opened)[1].source, "b = a + 1");
        } else {
            EXPECT_FALSE(opened);
            EXPECT_THAT(error, HasSubstr(c.error));
        }
    }
}

TEST(ModuleImage, KeysRoundTripThroughTheirTextForm) {
    const auto key = *GenerateSigningKey();
    EXPECT_EQ(*PublicKeyOf(key.privateKey), key.publicKey);
    const std::string hex = KeyToHex(key.publicKey);
    EXPECT_EQ(hex.size(), 64u);
    // Surrounding blanks and a line end are tolerated, as in a key read from a text file.
    EXPECT_EQ(*KeyFromHex("  " + hex + "\n"), key.publicKey);
    // 62 digits are too few; the next line has the right length but two characters that are not
    // hex.
    EXPECT_FALSE(KeyFromHex(hex.substr(2)));
    EXPECT_FALSE(KeyFromHex("zz" + hex.substr(2)));
    // The key is valid, so it is the chunk name leading out of its directory that makes packing
    // fail.
    EXPECT_FALSE(PackModule({{"../evil.lua", "x"}}, key.privateKey));
}

}  // namespace
}  // namespace engine::script
