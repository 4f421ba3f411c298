// Strict UTF-8 / UTF-16 conversions used by the .reg reader and writer.
#include "TextCodec.h"

namespace velmo::reg::internal {

namespace {

// Decodes one code point at in[*pos]; false on malformed input.
[[nodiscard]] bool NextCodePoint(const std::string& in, size_t* pos, char32_t* cp) {
    // char may be signed; without the cast, bytes from 0x80 up would turn negative and break the
    // comparisons. The caller guarantees that *pos is inside the string.
    auto byte = [&](size_t i) { return static_cast<unsigned char>(in[i]); };
    unsigned char b0 = byte(*pos);
    int extra;
    char32_t value;
    if (b0 < 0x80) {
        *cp = b0;
        ++*pos;
        return true;
    } else if ((b0 & 0xE0) == 0xC0) {
        extra = 1;
        value = b0 & 0x1F;
    } else if ((b0 & 0xF0) == 0xE0) {
        extra = 2;
        value = b0 & 0x0F;
    } else if ((b0 & 0xF8) == 0xF0) {
        extra = 3;
        value = b0 & 0x07;
    } else {
        // A continuation byte without a lead, or a byte from 0xF8 up, cannot start a character.
        return false;
    }
    // Checks that the last continuation byte exists before the loop reads it.
    if (*pos + static_cast<size_t>(extra) >= in.size())
        return false;
    for (int i = 1; i <= extra; ++i) {
        unsigned char b = byte(*pos + static_cast<size_t>(i));
        if ((b & 0xC0) != 0x80)
            return false;
        // Each continuation byte adds six bits: E2 82 AC goes from 0x2 to 0x82 to 0x20AC.
        value = (value << 6) | (b & 0x3F);
    }
    static const char32_t kMin[] = {0, 0x80, 0x800, 0x10000};
    // kMin holds the smallest value allowed for each number of extra bytes, so C0 80, which yields
    // 0, is refused as overlong. *pos and *cp change only after this test.
    if (value < kMin[extra] || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) {
        return false;
    }
    *pos += static_cast<size_t>(extra) + 1;
    *cp = value;
    return true;
}

}  // namespace

bool IsValidUtf8(const std::string& bytes) {
    size_t pos = 0;
    char32_t cp;
    while (pos < bytes.size()) {
        if (!NextCodePoint(bytes, &pos, &cp))
            return false;
    }
    return true;
}

bool Utf8ToUtf16(const std::string& in, std::u16string* out) {
    out->clear();
    // Enough for the whole result: one to three bytes become one unit and four bytes become two.
    // On failure out keeps what was converted so far.
    out->reserve(in.size());
    size_t pos = 0;
    char32_t cp;
    while (pos < in.size()) {
        if (!NextCodePoint(in, &pos, &cp))
            return false;
        if (cp >= 0x10000) {
            // U+1F600 leaves 0xF600, whose upper ten bits 0x3D give D83D and lower ten bits 0x200
            // give DE00.
            cp -= 0x10000;
            out->push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
            out->push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
        } else {
            out->push_back(static_cast<char16_t>(cp));
        }
    }
    return true;
}

bool Utf16ToUtf8(const std::u16string& in, std::string* out) {
    out->clear();
    out->reserve(in.size());
    for (size_t i = 0; i < in.size(); ++i) {
        char32_t cp = in[i];
        if (cp >= 0xD800 && cp <= 0xDBFF) {
            if (i + 1 >= in.size() || in[i + 1] < 0xDC00 || in[i + 1] > 0xDFFF)
                return false;
            // Reverses the split above: D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600. The
            // extra step of i skips the low half.
            cp = 0x10000 + ((cp - 0xD800) << 10) + (in[i + 1] - 0xDC00);
            ++i;
        } else if (cp >= 0xDC00 && cp <= 0xDFFF) {
            return false;
        }
        // The limits match kMin in NextCodePoint, so the shortest form is written and the output
        // decodes again.
        if (cp < 0x80) {
            out->push_back(static_cast<char>(cp));
        } else if (cp < 0x800) {
            out->push_back(static_cast<char>(0xC0 | (cp >> 6)));
            out->push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else if (cp < 0x10000) {
            out->push_back(static_cast<char>(0xE0 | (cp >> 12)));
            out->push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out->push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else {
            out->push_back(static_cast<char>(0xF0 | (cp >> 18)));
            out->push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
            out->push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out->push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        }
    }
    return true;
}

}  // namespace velmo::reg::internal
