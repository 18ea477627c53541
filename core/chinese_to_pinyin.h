#pragma once
// Chinese characters to toneless pinyin: each character GB2312's first level
// holds becomes its syllable wrapped in spaces ("啊" -> " a "); every other
// character is kept. Syllables come from a table of start codes (the GB2312
// code of the first character read with a syllable, minus 65536), built at
// build time from the Unihan data; ü is written "v". Any thread.

#include <map>
#include <string>

namespace stage {

class ChineseToPinYin {
public:
    // `txt` without white space at either end, transliterated.
    static std::string ToPinYin(const std::string& txt);

    // Syllable by start key: 396 rows from -20319 ("a") to -10254 ("zuo").
    static const std::map<int, std::string>& CodeCollections();
};

}  // namespace stage
