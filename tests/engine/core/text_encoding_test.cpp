// UTF-8 decoding and encoding, UTF-16 both ways (malformed input replaced
// rather than passed on), the byte-order mark, and GB2312 bytes.

#include <gtest/gtest.h>

#include "engine/core/text_encoding.h"

namespace {

// Replacement is counted per rejected byte, not per broken sequence: E5 95 lacks its third byte
// and gives two U+FFFD, the encoded surrogate gives three. Decoding resumes at the next byte, so
// the x after a stray 0x80 survives.
TEST(TextEncodingTest, DecodesWellFormedAndReplacesMalformedBytes) {
    struct Case {
        std::string text;
        std::vector<char32_t> points;
    } cases[] = {
        {"", {}},
        {"aZ", {U'a', U'Z'}},
        {"\xC3\xA9", {0xE9}},                  // é
        {"\xE5\x95\x8A", {0x554A}},            // 啊
        {"\xF0\x9F\x98\x80", {0x1F600}},       // four bytes
        {"\x80x", {0xFFFD, U'x'}},             // stray continuation byte
        {"\xC0\xAF", {0xFFFD, 0xFFFD}},        // overlong "/"
        {"\xE5\x95", {0xFFFD, 0xFFFD}},        // cut off
        {"\xED\xA0\x80", {0xFFFD, 0xFFFD, 0xFFFD}},  // surrogate
        {"\xF4\x90\x80\x80", {0xFFFD, 0xFFFD, 0xFFFD, 0xFFFD}},  // above U+10FFFF
    };
    for (const auto& c : cases) EXPECT_EQ(engine::Utf8CodePoints(c.text), c.points) << c.text;
}

TEST(TextEncodingTest, EncodeRoundTripsEveryLength) {
    // The values sit on both sides of each length change: 0x7F and 0x80, 0x7FF and 0x800, 0xFFFF
    // and 0x10000, up to the last code point.
    for (char32_t cp : {U'A', char32_t{0x7F}, char32_t{0x80}, char32_t{0x7FF}, char32_t{0x800}, char32_t{0xFFFF},
                        char32_t{0x10000}, char32_t{0x10FFFF}}) {
        const auto back = engine::Utf8CodePoints(engine::Utf8Encode(cp));
        ASSERT_EQ(back.size(), 1u);
        EXPECT_EQ(back[0], cp);
    }
    // A surrogate is not a character, so it is encoded as U+FFFD, whose UTF-8 form is EF BF BD.
    EXPECT_EQ(engine::Utf8Encode(0xD800), "\xEF\xBF\xBD");
}

TEST(TextEncodingTest, OnlyALeadingByteOrderMarkIsDropped) {
    EXPECT_EQ(engine::StripByteOrderMark("\xEF\xBB\xBFid\tname"), "id\tname");
    EXPECT_EQ(engine::StripByteOrderMark("id\xEF\xBB\xBF"), "id\xEF\xBB\xBF");
    // Two of the mark's three bytes are not a mark and must come back unchanged.
    EXPECT_EQ(engine::StripByteOrderMark("\xEF\xBB"), "\xEF\xBB");
    EXPECT_EQ(engine::StripByteOrderMark(""), "");
}

TEST(TextEncodingTest, Gb2312BytesOrNothing) {
    struct Case {
        char32_t cp;
        // Empty when GB2312 has no code for the character. Otherwise ASCII takes one byte and the
        // rest two, lead byte first.
        std::optional<std::vector<std::uint8_t>> bytes;
    } cases[] = {
        {U'a', std::vector<std::uint8_t>{'a'}},
        {0x554A, std::vector<std::uint8_t>{0xB0, 0xA1}},  // 啊, first of level one
        {0x5EA7, std::vector<std::uint8_t>{0xD7, 0xF9}},  // 座, last of level one
        {0x03B1, std::vector<std::uint8_t>{0xA6, 0xC1}},  // α
        {0x00E9, std::vector<std::uint8_t>{0xA8, 0xA6}},  // é, among the pinyin letters
        {0x20AC, std::nullopt},                            // €
        {0x1F600, std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(engine::EncodeGB2312(c.cp), c.bytes) << std::hex << static_cast<std::uint32_t>(c.cp);
}

using engine::Utf16ToUtf8;
using engine::Utf8ToUtf16;

TEST(Utf16Test, RoundTripKeepsEveryPlane) {
    for (const char* text : {"", "StartApp", "中文参数", "😀 emoji", "mixed 雪😀x"}) {
        SCOPED_TRACE(text);
        EXPECT_EQ(Utf16ToUtf8(Utf8ToUtf16(text)), text);
    }
    // 0x1F600 less 0x10000 is 0xF600. Its upper bits 0x3D give D83D and its lower ten bits 0x200
    // give DE00. The parentheses keep the macro from splitting its arguments at the comma in the
    // braces.
    EXPECT_EQ(Utf8ToUtf16("😀"), (std::u16string{0xD83D, 0xDE00}));
}

TEST(Utf16Test, MalformedInputBecomesReplacementCharacters) {
    // The literal before "b" is closed early because a hex escape takes in all hex digits that
    // follow, and b is one.
    struct Case {
        const char* name;
        std::string utf8;
        std::u16string utf16;
    } cases[] = {
        {"lone continuation byte", "a\x80" "b", u"a\uFFFDb"},
        {"truncated sequence", "\xE4\xB8", u"\uFFFD\uFFFD"},
        {"overlong slash", "\xC0\xAF", u"\uFFFD\uFFFD"},
        {"encoded surrogate", "\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},
        {"past the last plane", "\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Utf8ToUtf16(c.utf8), c.utf16);
    }
    // The high surrogate has no low one after it, so it alone is replaced and the b is kept.
    EXPECT_EQ(Utf16ToUtf8(std::u16string{u'a', 0xD800, u'b'}), "a\xEF\xBF\xBD" "b");
    EXPECT_EQ(Utf16ToUtf8(std::u16string{0xDC00}), "\xEF\xBF\xBD");
}

}  // namespace
