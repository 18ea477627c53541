// Pinyin transliteration over the generated syllable table.

#include <gtest/gtest.h>

#include "core/chinese_to_pinyin.h"

namespace {

using stage::ChineseToPinYin;

// The keys are GB2312 codes less 65536: 0xB0A1 is 45217 and gives -20319, and 0xD7F2 is 55282 and
// gives -10254. The map is ordered, so its first and last entries are the bounds.
TEST(PinyinTest, TableHasTheExpectedBoundsAndRows) {
    const auto& table = ChineseToPinYin::CodeCollections();
    EXPECT_EQ(table.size(), 396u);
    EXPECT_EQ(table.begin()->first, -20319);
    EXPECT_EQ(table.rbegin()->first, -10254);
    const std::pair<int, const char*> telling[] = {{-20319, "a"},  {-20317, "ai"},  {-20304, "an"}, {-20295, "ang"},
                                                   {-20292, "ao"}, {-20283, "ba"},  {-10256, "zun"}, {-10254, "zuo"}};
    for (auto [key, syllable] : telling) EXPECT_EQ(table.at(key), syllable) << key;
}

// A syllable's key opens a range that runs up to the next key: 0xB0A2 is -20318, between -20319
// for "a" and -20317 for "ai", and so reads "a". Text without a syllable passes through unchanged.
TEST(PinyinTest, Transliterates) {
    struct Case {
        const char* what;
        std::string in, out;
    } cases[] = {
        {"0xB0A1, the first key", "啊", " a "},
        {"0xB0A2, between the keys of a and ai", "阿", " a "},
        {"0xD7F2, the last key", "昨", " zuo "},
        {"0xD7F3..0xD7F9 lie above the range", "左佐柞做作坐座", "左佐柞做作坐座"},
        {"second level", "亍", "亍"},
        {"ü is written v", "绿", " lv "},
        {"a syllable inside the table", "中国", " zhong  guo "},
        {"two in a row: two spaces between", "啊阿", " a  a "},
        {"é: two GB2312 bytes below the range", "é", "é"},
        {"α: a symbol row of GB2312", "α", "α"},
        {"€: not in GB2312", "€", "€"},
        {"outside the basic plane", "\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},
        {"Latin letters, digits, punctuation", "Ab1,.!", "Ab1,.!"},
        {"outer white space dropped, inner kept", " \t 啊 x \r\n", " a  x"},
        {"ideographic spaces are white space too", "\u3000啊\u3000", " a "},
        {"empty", "", ""},
    };
    // Each syllable brings a space on either side, so neighbours end up two spaces apart. Outer
    // white space goes before the conversion: what is left of the mixed case is the character, a
    // space and x, which gives " a  x" with its leading space intact.
    for (const auto& c : cases) EXPECT_EQ(ChineseToPinYin::ToPinYin(c.in), c.out) << c.what;
}

}  // namespace
