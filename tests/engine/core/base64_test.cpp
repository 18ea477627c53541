// Base64 as RFC 4648 writes it: the test vectors of the RFC, every byte
// value through a round trip, white space skipped where common encoders put
// it, and every other fault refused with a reason.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/base64.h"

namespace {

using engine::Base64;

std::vector<std::uint8_t> Bytes(std::string_view s) { return {s.begin(), s.end()}; }

TEST(Base64Test, EncodesTheRfcVectorsPaddedOnOneLine) {
    const std::pair<const char*, const char*> cases[] = {
        {"", ""},         {"f", "Zg=="},         {"fo", "Zm8="},         {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"},
    };
    for (auto [plain, encoded] : cases) {
        EXPECT_EQ(Base64::Encode(Bytes(plain)), encoded) << plain;
        auto back = Base64::Decode(encoded);
        ASSERT_TRUE(back) << encoded;
        EXPECT_EQ(*back, Bytes(plain)) << encoded;
    }
    // Long input stays on one line (no 76-column wrapping).
    EXPECT_EQ(Base64::Encode(std::vector<std::uint8_t>(300, 0xAB)).find_first_of("\r\n"), std::string::npos);
}

TEST(Base64Test, EveryByteValueAndLengthRoundTrips) {
    std::vector<std::uint8_t> all;
    for (int i = 0; i < 256; ++i) all.push_back(static_cast<std::uint8_t>(255 - i));
    for (std::size_t n : {std::size_t{254}, std::size_t{255}, std::size_t{256}}) {
        std::vector<std::uint8_t> part(all.begin(), all.begin() + static_cast<std::ptrdiff_t>(n));
        const std::string text = Base64::Encode(part);
        EXPECT_EQ(text.size() % 4, 0u);
        auto back = Base64::Decode(text);
        ASSERT_TRUE(back);
        EXPECT_EQ(*back, part);
    }
    // "+" and "/" are the alphabet's last two letters (not the URL-safe "-" and "_").
    EXPECT_EQ(Base64::Encode(std::vector<std::uint8_t>{0xFB, 0xFF}), "+/8=");
}

TEST(Base64Test, SkipsWhiteSpaceAnywhere) {
    // Wrapped at 76 columns with CRLF, as mail-style encoders write it, plus stray blanks and tabs.
    std::vector<std::uint8_t> data(200);
    for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<std::uint8_t>(i * 7);
    const std::string flat = Base64::Encode(data);
    std::string wrapped;
    for (std::size_t i = 0; i < flat.size(); i += 76) wrapped += flat.substr(i, 76) + "\r\n";
    const std::string cases[] = {wrapped, " \t" + flat + "\n", flat.substr(0, 5) + " \t\r\n" + flat.substr(5),
                                 flat.substr(0, flat.size() - 1) + "\n" + flat.substr(flat.size() - 1)};
    for (const std::string& text : cases) {
        std::string why;
        auto back = Base64::Decode(text, &why);
        ASSERT_TRUE(back) << why;
        EXPECT_EQ(*back, data);
    }
    EXPECT_EQ(Base64::Decode("Zm8=\r\n"), Bytes("fo"));
}

TEST(Base64Test, RefusesCharactersOutsideTheAlphabetAndBadPadding) {
    const std::pair<const char*, const char*> cases[] = {
        {"Zm9v-g==", "URL-safe letter"},
        {"Zm9v_g==", "URL-safe letter"},
        {"Zm9v\vYg==", "vertical tab is not one of the skipped blanks"},
        {"Zm9v\0Yg==", "NUL"},
        {"Zm9vYg", "missing padding"},
        {"Zm9vY", "a lone character"},
        {"Zm9vYg=", "one padding character short"},
        {"Z===", "padding in the second place"},
        {"====", "padding only"},
        {"Zg==Zg==", "data after the padding"},
        {"Zm=v", "data between padding characters"},
        {"Zg== =", "padding after a padded group"},
        {"Zm9v\xC3\xA9", "a non-ASCII letter"},
    };
    for (auto [text, what] : cases) {
        std::string why;
        const std::string_view input(text, std::string_view(text).size() + (std::string_view(what) == "NUL" ? 5 : 0));
        EXPECT_FALSE(Base64::Decode(input, &why)) << what;
        EXPECT_FALSE(why.empty()) << what;
    }
}

}  // namespace
