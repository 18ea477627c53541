// pinyin-table --unihan DIR --out FILE
//
// Writes the start codes of the pinyin syllables of GB2312's first level as
// C++ table rows `{key, "syllable"},`, key = GB2312 code - 65536.
//
// The first level (rows 16 to 55) is ordered by reading. Walking it in code
// order, a character that can be read with the current syllable keeps it;
// otherwise the syllable changes to the character's smallest reading that
// sorts after the current one (ü sorts as u, after it on a tie), and the
// character's code starts that syllable. Readings are the toneless forms of
// kXHC1983, kHanyuPinyin and kMandarin; codes come from kGB0. The result is
// checked against the known bounds and row count before it is written.

#include <bzlib.h>

#include <cstdio>
#include <fstream>
#include <iostream>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>
#include <fmt/format.h>

namespace {

std::optional<std::string> ReadBz2(const std::string& path) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) return std::nullopt;
    int status = BZ_OK;
    BZFILE* bz = BZ2_bzReadOpen(&status, file, 0, 0, nullptr, 0);
    std::string text;
    char buffer[1 << 16];
    while (status == BZ_OK) {
        const int n = BZ2_bzRead(&status, bz, buffer, sizeof buffer);
        if (status == BZ_OK || status == BZ_STREAM_END) text.append(buffer, static_cast<std::size_t>(n));
    }
    BZ2_bzReadClose(&status, bz);
    std::fclose(file);
    if (text.empty()) return std::nullopt;
    return text;
}

// The reading without tone marks; ü is written 'v', as the transliteration
// writes it (`SortKey` puts it right after u).
std::string Toneless(const std::string& reading) {
    std::string out;
    for (std::size_t i = 0; i < reading.size();) {
        const auto c = static_cast<unsigned char>(reading[i]);
        if (c < 0x80) {
            out.push_back(static_cast<char>(c));
            ++i;
            continue;
        }
        char32_t cp = 0;
        int length = (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : 4;
        cp = c & (length == 2 ? 0x1F : length == 3 ? 0x0F : 0x07);
        for (int k = 1; k < length && i + static_cast<std::size_t>(k) < reading.size(); ++k)
            cp = (cp << 6) | (static_cast<unsigned char>(reading[i + static_cast<std::size_t>(k)]) & 0x3F);
        i += static_cast<std::size_t>(length);
        switch (cp) {
            case 0xE0: case 0xE1: case 0x101: case 0x1CE: out.push_back('a'); break;
            case 0xE8: case 0xE9: case 0xEA: case 0x113: case 0x11B: case 0x1EBF: case 0x1EC1: out.push_back('e'); break;
            case 0xEC: case 0xED: case 0x12B: case 0x1D0: out.push_back('i'); break;
            case 0xF2: case 0xF3: case 0x14D: case 0x1D2: out.push_back('o'); break;
            case 0xF9: case 0xFA: case 0x16B: case 0x1D4: out.push_back('u'); break;
            case 0xFC: case 0x1D6: case 0x1D8: case 0x1DA: case 0x1DC: out.push_back('v'); break;
            case 0x144: case 0x148: case 0x1F9: out.push_back('n'); break;
            case 0x1E3F: out.push_back('m'); break;
            case 0x300: case 0x301: case 0x304: case 0x30C: break;  // combining tone marks
            case 0x308:  // combining diaeresis: u becomes ü
                if (!out.empty() && out.back() == 'u') out.back() = 'v';
                break;
            default: throw std::runtime_error(fmt::format("unexpected letter U+{:04X} in reading {}", +cp, reading));
        }
    }
    return out;
}

// ü sorts as u, after u on a tie.
std::pair<std::string, std::string> SortKey(const std::string& syllable) {
    std::string asU = syllable;
    for (char& c : asU)
        if (c == 'v') c = 'u';
    return {asU, syllable};
}

}  // namespace

int main(int argc, char** argv) {
    CLI::App app{"Builds the pinyin syllable table from Unihan"};
    std::string unihan, out;
    app.add_option("--unihan", unihan, "folder of Unihan_*.txt.bz2")->required();
    app.add_option("--out", out, "the table rows to write")->required();
    CLI11_PARSE(app, argc, argv);

    try {
        auto mappings = ReadBz2(unihan + "/Unihan_OtherMappings.txt.bz2");
        auto readings = ReadBz2(unihan + "/Unihan_Readings.txt.bz2");
        if (!mappings || !readings) throw std::runtime_error("cannot read the Unihan files in " + unihan);

        std::map<int, unsigned> codePointOfQuwei;  // row * 100 + column -> code point
        std::map<unsigned, std::set<std::string>> readingsOf;
        auto eachField = [](const std::string& text, auto&& fn) {
            std::istringstream lines(text);
            std::string line;
            while (std::getline(lines, line)) {
                if (line.empty() || line[0] == '#') continue;
                const auto t1 = line.find('\t'), t2 = line.find('\t', t1 + 1);
                if (t1 == std::string::npos || t2 == std::string::npos) continue;
                fn(static_cast<unsigned>(std::stoul(line.substr(2, t1 - 2), nullptr, 16)), line.substr(t1 + 1, t2 - t1 - 1),
                   line.substr(t2 + 1));
            }
        };
        eachField(*mappings, [&](unsigned cp, const std::string& field, const std::string& value) {
            if (field == "kGB0") codePointOfQuwei[std::stoi(value)] = cp;
        });
        eachField(*readings, [&](unsigned cp, const std::string& field, const std::string& value) {
            if (field != "kXHC1983" && field != "kHanyuPinyin" && field != "kMandarin") return;
            std::istringstream items(value);
            std::string item;
            while (items >> item) {
                if (auto colon = item.find(':'); colon != std::string::npos) item = item.substr(colon + 1);
                std::size_t start = 0;
                for (;;) {
                    const auto comma = item.find(',', start);
                    readingsOf[cp].insert(Toneless(item.substr(start, comma - start)));
                    if (comma == std::string::npos) break;
                    start = comma + 1;
                }
            }
        });

        std::vector<std::pair<int, std::string>> rows;
        std::optional<std::string> current;
        for (int row = 16; row <= 55; ++row) {
            for (int col = 1; col <= 94; ++col) {
                auto it = codePointOfQuwei.find(row * 100 + col);
                if (it == codePointOfQuwei.end()) continue;
                const auto& mine = readingsOf[it->second];
                if (current && mine.count(*current)) continue;
                std::optional<std::string> next;
                for (const auto& r : mine)
                    if ((!current || SortKey(r) > SortKey(*current)) && (!next || SortKey(r) < SortKey(*next))) next = r;
                if (!next)
                    throw std::runtime_error(fmt::format("no reading after {} for U+{:04X}", current.value_or("-"), it->second));
                current = next;
                const int code = (row + 0xA0) * 256 + col + 0xA0;
                rows.emplace_back(code - 65536, *current);
            }
        }

        // The table the transliteration relies on: its size, bounds and the
        // rows that show the walk went right.
        const std::map<int, std::string> telling{{-20319, "a"},   {-20317, "ai"},  {-20304, "an"},
                                                 {-20295, "ang"}, {-20292, "ao"},  {-20283, "ba"},
                                                 {-10256, "zun"}, {-10254, "zuo"}};
        std::string problem;
        if (rows.size() != 396) problem = fmt::format("{} rows, expected 396", rows.size());
        std::map<int, std::string> byKey(rows.begin(), rows.end());
        for (const auto& [key, syllable] : telling)
            if (byKey[key] != syllable) problem += fmt::format(" row {} is \"{}\", expected \"{}\";", key, byKey[key], syllable);
        if (!rows.empty() && (rows.front().first != -20319 || rows.back().first != -10254)) problem += " bounds differ;";
        if (!problem.empty()) throw std::runtime_error("the syllable table is not the expected one:" + problem);

        std::ofstream file(out, std::ios::trunc);
        file << "// Generated by tools/pinyin-table from Unihan; do not edit.\n";
        for (const auto& [key, syllable] : rows) file << fmt::format("{{{}, \"{}\"}},\n", key, syllable);
        if (!file) throw std::runtime_error("cannot write " + out);
    } catch (const std::exception& e) {
        std::cerr << "pinyin-table: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
