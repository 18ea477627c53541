// Texts crossing into and out of Java: UTF-8 <-> UTF-16, malformed input
// replaced rather than passed on.

#include <gtest/gtest.h>

#include "host/android/jni/utf16.h"

namespace {

using stage::jni::Utf16ToUtf8;
using stage::jni::Utf8ToUtf16;

TEST(JavaTexts, RoundTripKeepsEveryPlane) {
    // The empty string is in the list so that zero-length text is checked to come back as
    // zero-length text.
    for (const char* text : {"", "StartApp", "中文参数", "😀 emoji", "mixed 雪😀x"}) {
        SCOPED_TRACE(text);
        EXPECT_EQ(Utf16ToUtf8(Utf8ToUtf16(text)), text);
    }
    // U+1F600 less 0x10000 is 0xF600: its top ten bits, 0x3D, give 0xD83D and its low ten, 0x200,
    // give 0xDE00.
    EXPECT_EQ(Utf8ToUtf16("😀"), (std::u16string{0xD83D, 0xDE00}));
}

TEST(JavaTexts, MalformedInputBecomesReplacementCharacters) {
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
    // An unpaired surrogate has no UTF-8 form, so it becomes EF BF BD, the encoding of U+FFFD.
    EXPECT_EQ(Utf16ToUtf8(std::u16string{u'a', 0xD800, u'b'}), "a\xEF\xBF\xBD" "b");
    EXPECT_EQ(Utf16ToUtf8(std::u16string{0xDC00}), "\xEF\xBF\xBD");
}

}  // namespace
