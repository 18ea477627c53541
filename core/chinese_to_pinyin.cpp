#include "core/chinese_to_pinyin.h"

#include <algorithm>
#include <vector>

#include "engine/core/text_encoding.h"

namespace stage {

namespace {

constexpr int kFirstCode = 0xB0A1;  // 45217, the first first-level character
constexpr int kLastCode = 0xD7F2;   // 55282, the start of the last syllable

struct Row {
    int key;
    const char* syllable;
};

constexpr Row kRows[] = {
#include "core/pinyin_table.inc"
};

bool IsWhiteSpace(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

}  // namespace

const std::map<int, std::string>& ChineseToPinYin::CodeCollections() {
    static const std::map<int, std::string> table = [] {
        std::map<int, std::string> m;
        for (const Row& row : kRows) m.emplace(row.key, row.syllable);
        return m;
    }();
    return table;
}

std::string ChineseToPinYin::ToPinYin(const std::string& txt) {
    std::vector<char32_t> points = engine::Utf8CodePoints(txt);
    auto first = std::find_if_not(points.begin(), points.end(), IsWhiteSpace);
    auto last = std::find_if_not(points.rbegin(), std::make_reverse_iterator(first), IsWhiteSpace).base();
    const auto& table = CodeCollections();
    std::string out;
    for (auto it = first; it != last; ++it) {
        const auto bytes = engine::EncodeGB2312(*it);
        // A character GB2312 lacks is kept, like a one-byte one.
        if (!bytes || bytes->size() < 2) {
            out += engine::Utf8Encode(*it);
            continue;
        }
        const int code = (*bytes)[0] * 256 + (*bytes)[1];
        if (code < kFirstCode || code > kLastCode) {
            out += engine::Utf8Encode(*it);
            continue;
        }
        // The syllable whose start key is the greatest at or below this one.
        auto row = std::prev(table.upper_bound(code - 65536));
        out += " " + row->second + " ";
    }
    return out;
}

}  // namespace stage
