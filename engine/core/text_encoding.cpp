/*
 * Converts text between UTF-8, code points, UTF-16 and GB2312. Utf8CodePoints is the one UTF-8
 * decoder and Utf8ToUtf16 builds on it; the way back joins surrogate pairs and goes through
 * Utf8Encode. Malformed Unicode input becomes U+FFFD rather than an error, while EncodeGB2312
 * reports failure with an empty optional. Its iconv descriptor belongs to the calling thread.
 */
#include "engine/core/text_encoding.h"

#include <iconv.h>

#include <cerrno>
#include <memory>

namespace engine {

namespace {

constexpr char32_t kReplacement = 0xFFFD;

bool IsContinuation(unsigned char c) { return (c & 0xC0) == 0x80; }

// One converter per thread: an iconv descriptor keeps shift state and may not
// be shared.
class Gb2312Converter {
public:
    // Naming the byte order makes the input match the bytes Convert lays out by hand, whatever the
    // machine's own order.
    Gb2312Converter() : cd_(iconv_open("GB2312", "UTF-32LE")) {}
    ~Gb2312Converter() {
        if (valid()) iconv_close(cd_);
    }
    // Not copyable, because two owners would close the same descriptor twice.
    Gb2312Converter(const Gb2312Converter&) = delete;
    Gb2312Converter& operator=(const Gb2312Converter&) = delete;

    // iconv_open reports failure as -1 cast to iconv_t, not as null.
    bool valid() const { return cd_ != reinterpret_cast<iconv_t>(-1); }

    std::optional<std::vector<std::uint8_t>> Convert(char32_t cp) {
        if (!valid()) return std::nullopt;
        iconv(cd_, nullptr, nullptr, nullptr, nullptr);  // fresh state
        // Lowest byte first: U+4E2D becomes 2D 4E 00 00.
        char in[4] = {static_cast<char>(cp & 0xFF), static_cast<char>((cp >> 8) & 0xFF),
                      static_cast<char>((cp >> 16) & 0xFF), static_cast<char>((cp >> 24) & 0xFF)};
        char out[8] = {};
        char* inPtr = in;
        char* outPtr = out;
        std::size_t inLeft = sizeof in, outLeft = sizeof out;
        if (iconv(cd_, &inPtr, &inLeft, &outPtr, &outLeft) == static_cast<std::size_t>(-1)) return std::nullopt;
        // iconv moved outPtr past the last byte it wrote, so this range is exactly the output.
        std::vector<std::uint8_t> bytes(out, outPtr);
        if (bytes.empty()) return std::nullopt;
        return bytes;
    }

private:
    iconv_t cd_;
};

}  // namespace

std::vector<char32_t> Utf8CodePoints(std::string_view text) {
    std::vector<char32_t> points;
    // An upper bound, as each code point uses up at least one byte.
    points.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        const auto c = static_cast<unsigned char>(text[i]);
        int length = 0;
        // `least` is the smallest value that needs the sequence's length. It exposes overlong
        // forms: C0 80 decodes to 0, below 0x80, and is refused.
        char32_t cp = 0, least = 0;
        if (c < 0x80) {
            points.push_back(c);
            ++i;
            continue;
        } else if ((c & 0xE0) == 0xC0) {
            length = 2, cp = c & 0x1F, least = 0x80;
        } else if ((c & 0xF0) == 0xE0) {
            // For E4 B8 AD, cp runs 0x4, 0x138, 0x4E2D as the loop below adds six bits per byte.
            length = 3, cp = c & 0x0F, least = 0x800;
        } else if ((c & 0xF8) == 0xF0) {
            length = 4, cp = c & 0x07, least = 0x10000;
        }
        // length is still 0 for a stray continuation byte or a lead of F8 and above. The size
        // check keeps the loop inside the text.
        bool ok = length > 0 && i + length <= text.size();
        for (int k = 1; ok && k < length; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            if (!IsContinuation(next)) ok = false;
            cp = (cp << 6) | (next & 0x3F);
        }
        ok = ok && cp >= least && cp <= 0x10FFFF && !(cp >= 0xD800 && cp <= 0xDFFF);
        if (ok) {
            points.push_back(cp);
            i += length;
        } else {
            points.push_back(kReplacement);
            // Steps over one byte only, so a valid character after a broken sequence is not
            // swallowed: E4 B8 41 gives U+FFFD, U+FFFD, 'A'.
            ++i;
        }
    }
    return points;
}

std::string Utf8Encode(char32_t cp) {
    if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = kReplacement;
    std::string out;
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
    return out;
}

std::u16string Utf8ToUtf16(std::string_view text) {
    std::u16string out;
    out.reserve(text.size());
    for (char32_t c : Utf8CodePoints(text)) {
        if (c >= 0x10000) {
            // U+1F600 leaves 0xF600 here; its upper ten bits give D83D and its lower ten DE00.
            c -= 0x10000;
            out += static_cast<char16_t>(0xD800 + (c >> 10));
            out += static_cast<char16_t>(0xDC00 + (c & 0x3FF));
        } else {
            // Fits one unit and is no surrogate, since Utf8CodePoints has replaced those.
            out += static_cast<char16_t>(c);
        }
    }
    return out;
}

std::string Utf16ToUtf8(std::u16string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        char32_t c = text[i];
        if (IsHighSurrogate(text[i]) && i + 1 < text.size() && IsLowSurrogate(text[i + 1])) {
            // The reverse of the split in Utf8ToUtf16: D83D DE00 gives 0x10000 + 0xF400 + 0x200 =
            // U+1F600. The extra ++i skips the low half.
            c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        } else if (IsHighSurrogate(text[i]) || IsLowSurrogate(text[i])) {
            c = kReplacement;
        }
        out += Utf8Encode(c);
    }
    return out;
}

// The result points into the caller's buffer, which must outlive it.
std::string_view StripByteOrderMark(std::string_view text) noexcept {
    if (text.size() >= 3 && text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
    return text;
}

std::optional<std::vector<std::uint8_t>> EncodeGB2312(char32_t codePoint) {
    // ASCII bypasses iconv, so it works even if the converter could not be opened.
    if (codePoint < 0x80) return std::vector<std::uint8_t>{static_cast<std::uint8_t>(codePoint)};
    // Opened at a thread's first non-ASCII character and closed when that thread ends.
    thread_local Gb2312Converter converter;
    return converter.Convert(codePoint);
}

}  // namespace engine
