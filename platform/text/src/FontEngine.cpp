// FreeType rendering with fontconfig face resolution and per-code-point
// fallback. Everything runs under one mutex: FreeType faces are not
// thread-safe and texts are rendered rarely (only when they change).
#include "FontEngine.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstdio>
#include <map>
#include <mutex>
#include <string>
#include <utility>

#include "text/Utf8.h"

namespace velmo::text {

namespace {

constexpr int kDpi = 96;

// The language fontconfig should prefer for a Windows charset, so that a
// Chinese mix text picks a Chinese face rather than a Japanese one.
const char* LanguageForCharset(int charset) {
    // A null result leaves the language out of the fontconfig pattern.
    switch (charset) {
        case kShiftJisCharset:
            return "ja";
        case kHangulCharset:
            return "ko";
        case kGb2312Charset:
            return "zh-cn";
        case kChineseBig5Charset:
            return "zh-tw";
        default:
            return nullptr;
    }
}

}  // namespace

// The engine's state and face lookup, used with the mutex held by Family(), Measure() and Draw().
// The map faces owns the FreeType faces; byName and fallback borrow pointers from it, so one face
// may appear under several keys and must be released through faces alone.
struct FontEngine::Impl {
    std::mutex mutex;
    FT_Library library = nullptr;
    bool fontconfigOk = false;
    // Limits the message to one for the engine's lifetime, whichever font is missing first.
    bool reportedMissing = false;
    // (file, index) -> face; null when the file would not load.
    std::map<std::pair<std::string, int>, FT_Face> faces;
    // (name, charset) -> face.
    std::map<std::pair<std::string, int>, FT_Face> byName;
    // (code point, charset) -> fallback face, null when no face has it.
    std::map<std::pair<char32_t, int>, FT_Face> fallback;

    void ReportMissing(const std::string& what) {
        if (reportedMissing)
            return;
        reportedMissing = true;
        std::fprintf(stderr, "velmo text: no usable font for \"%s\"; texts are drawn blank\n",
                     what.c_str());
    }

    // Opens each file and index once. A failure is stored as null as well, so it is not tried
    // again.
    FT_Face LoadFile(const std::string& file, int index) {
        auto key = std::make_pair(file, index);
        auto it = faces.find(key);
        if (it != faces.end())
            return it->second;
        FT_Face face = nullptr;
        if (!library || FT_New_Face(library, file.c_str(), index, &face) != 0)
            face = nullptr;
        // SetSize() asks for arbitrary sizes, so a face made only of fixed bitmaps is refused.
        if (face && !FT_IS_SCALABLE(face)) {
            FT_Done_Face(face);
            face = nullptr;
        }
        faces[key] = face;
        return face;
    }

    // Best match of pattern, or null.
    FT_Face Match(FcPattern* pattern) {
        // Both substitutions have to run before FcFontMatch, which expects a pattern completed
        // with the configuration's rules and the defaults.
        FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
        FcDefaultSubstitute(pattern);
        FcResult result = FcResultNoMatch;
        FcPattern* match = FcFontMatch(nullptr, pattern, &result);
        FT_Face face = nullptr;
        if (match) {
            FcChar8* file = nullptr;
            int index = 0;
            // The file string belongs to match, so the face is loaded before the pattern is
            // destroyed.
            if (FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch && file) {
                FcPatternGetInteger(match, FC_INDEX, 0, &index);
                face = LoadFile(reinterpret_cast<const char*>(file), index);
            }
            FcPatternDestroy(match);
        }
        return face;
    }

    // Finds the face for a name and charset. Size and colour are not part of the key, because
    // callers set the size before each use and the colour matters only when pixels are written.
    FT_Face Primary(const Font& font) {
        // An empty name shares the cache entry of the default face.
        const std::string name = font.name.empty() ? std::string(kDefaultFaceName) : font.name;
        auto key = std::make_pair(name, font.charset);
        auto it = byName.find(key);
        if (it != byName.end())
            return it->second;
        FT_Face face = nullptr;
        if (fontconfigOk) {
            FcPattern* pattern = FcPatternCreate();
            FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(name.c_str()));
            FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
            if (const char* lang = LanguageForCharset(font.charset))
                FcPatternAddString(pattern, FC_LANG, reinterpret_cast<const FcChar8*>(lang));
            face = Match(pattern);
            FcPatternDestroy(pattern);
        }
        if (!face)
            ReportMissing(name);
        // Null is cached too, so a missing font costs one search and not one for each text.
        byName[key] = face;
        return face;
    }

    // Looks for a scalable face that covers cp, with the charset's language as a hint, and
    // remembers the answer, null included.
    FT_Face Fallback(char32_t cp, int charset) {
        auto key = std::make_pair(cp, charset);
        auto it = fallback.find(key);
        if (it != fallback.end())
            return it->second;
        FT_Face face = nullptr;
        if (fontconfigOk) {
            FcPattern* pattern = FcPatternCreate();
            FcCharSet* set = FcCharSetCreate();
            FcCharSetAddChar(set, static_cast<FcChar32>(cp));
            FcPatternAddCharSet(pattern, FC_CHARSET, set);
            FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
            if (const char* lang = LanguageForCharset(charset))
                FcPatternAddString(pattern, FC_LANG, reinterpret_cast<const FcChar8*>(lang));
            face = Match(pattern);
            FcCharSetDestroy(set);
            FcPatternDestroy(pattern);
            // fontconfig returns its closest match even when that lacks the character, so the face
            // itself is asked; glyph index 0 means that it has none.
            if (face && FT_Get_Char_Index(face, cp) == 0)
                face = nullptr;
        }
        fallback[key] = face;
        return face;
    }

    // The face to draw cp with and its glyph index; {null, 0} when none has it
    // (the primary face's missing-glyph box is used then).
    std::pair<FT_Face, FT_UInt> FaceFor(FT_Face primary, char32_t cp, int charset) {
        FT_UInt index = FT_Get_Char_Index(primary, cp);
        if (index != 0)
            return {primary, index};
        if (FT_Face other = Fallback(cp, charset))
            return {other, FT_Get_Char_Index(other, cp)};
        return {primary, 0};
    }

    // FreeType takes sizes in 1/64 point, and a width of 0 means the same as the height: 12 points
    // become 768, which at 96 dpi is 16 pixels per em.
    [[nodiscard]] static bool SetSize(FT_Face face, int points) {
        return FT_Set_Char_Size(face, 0, static_cast<FT_F26Dot6>(points) * 64, kDpi, kDpi) == 0;
    }
};

FontEngine& FontEngine::Instance() {
    // Built at the first call; the language makes that initialisation safe when several threads
    // arrive together.
    static FontEngine engine;
    return engine;
}

FontEngine::FontEngine() : impl_(new Impl) {
    if (FT_Init_FreeType(&impl_->library) != 0)
        impl_->library = nullptr;
    impl_->fontconfigOk = FcInit() == FcTrue;
}

FontEngine::~FontEngine() {
    // Goes through faces alone, since the other two maps hold the same pointers and would release
    // them twice. Faces must be closed before the library that made them.
    for (auto& [key, face] : impl_->faces)
        if (face)
            FT_Done_Face(face);
    if (impl_->library)
        FT_Done_FreeType(impl_->library);
    // Releases fontconfig's caches, so leak checkers see a clean exit.
    if (impl_->fontconfigOk)
        FcFini();
    delete impl_;
}

std::string FontEngine::Family(const Font& font) {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    FT_Face face = impl_->Primary(font);
    // Copies the name while the lock is still held.
    return face && face->family_name ? std::string(face->family_name) : std::string();
}

std::string ResolvedFamily(const Font& font) {
    return FontEngine::Instance().Family(font);
}

TextSize FontEngine::Measure(const Font& font, std::string_view utf8) {
    // Draw() refuses the same sizes, so a text measured as 0 x 0 for its size is not drawn either.
    if (font.size <= 0 || font.size > 2000)
        return {};
    std::lock_guard<std::mutex> lock(impl_->mutex);
    FT_Face primary = impl_->Primary(font);
    if (!primary || !Impl::SetSize(primary, font.size))
        return {};
    TextSize size;
    // Metrics are in 1/64 pixel, and adding 32 before the shift rounds to the nearest pixel. The
    // descender is normally negative, so subtracting it adds the part below the baseline: 960 and
    // -232 give 1224 >> 6 = 19.
    size.height = static_cast<int>(
        (primary->size->metrics.ascender - primary->size->metrics.descender + 32) >> 6);
    long width = 0;
    for (char32_t cp : DecodeUtf8(utf8)) {
        // Control characters take no width, and a line feed does not start a new line; Draw()
        // skips them as well.
        if (cp < 0x20)
            continue;
        auto [face, index] = impl_->FaceFor(primary, cp, font.charset);
        // A fallback face keeps the size of its last use, perhaps from another font size, so it is
        // set again for each glyph.
        if (face != primary && !Impl::SetSize(face, font.size))
            continue;
        if (FT_Load_Glyph(face, index, FT_LOAD_DEFAULT | FT_LOAD_TARGET_MONO) != 0)
            continue;
        // Rounds each advance by itself, as Draw() does when it moves the pen; rounding only the
        // sum would let the two drift apart.
        width += (face->glyph->advance.x + 32) >> 6;
    }
    // Caps the width at 2^30 so that it fits an int.
    size.width = static_cast<int>(width > 1 << 30 ? 1 << 30 : width);
    return size;
}

void FontEngine::Draw(Bitmap& target, int x, int y, const Font& font, std::string_view utf8) {
    if (font.size <= 0 || font.size > 2000 || target.Empty())
        return;
    std::lock_guard<std::mutex> lock(impl_->mutex);
    FT_Face primary = impl_->Primary(font);
    if (!primary || !Impl::SetSize(primary, font.size))
        return;
    // y is the top of the text cell, so the baseline lies the rounded ascender below it.
    const long baseline = y + ((primary->size->metrics.ascender + 32) >> 6);
    long pen = x;
    const int w = target.Width();
    const int h = target.Height();
    for (char32_t cp : DecodeUtf8(utf8)) {
        if (cp < 0x20)
            continue;
        // Later glyphs would start beyond the right edge. Glyphs left of the bitmap are still
        // processed, because their advances bring the pen into view.
        if (pen >= w)
            break;
        auto [face, index] = impl_->FaceFor(primary, cp, font.charset);
        if (face != primary && !Impl::SetSize(face, font.size))
            continue;
        if (FT_Load_Glyph(face, index, FT_LOAD_DEFAULT | FT_LOAD_TARGET_MONO) != 0)
            continue;
        FT_GlyphSlot slot = face->glyph;
        // A glyph that cannot be rendered draws nothing but still moves the pen below.
        if (FT_Render_Glyph(slot, FT_RENDER_MODE_MONO) == 0 &&
            slot->bitmap.pixel_mode == FT_PIXEL_MODE_MONO) {
            const FT_Bitmap& bm = slot->bitmap;
            // bitmap_left counts rightwards from the pen and bitmap_top upwards from the baseline,
            // hence the subtraction for a row counted downwards.
            const long left = pen + slot->bitmap_left;
            const long top = baseline - slot->bitmap_top;
            for (unsigned row = 0; row < bm.rows; ++row) {
                const long ty = top + row;
                if (ty < 0 || ty >= h)
                    continue;
                // pitch is the distance between rows in bytes and may be negative; the cast keeps
                // the product signed.
                const unsigned char* bits = bm.buffer + static_cast<long>(row) * bm.pitch;
                std::uint8_t* out = target.Row(static_cast<int>(ty));
                for (unsigned col = 0; col < bm.width; ++col) {
                    // Eight pixels share a byte, the leftmost in the highest bit: column 10 tests
                    // byte 1 with 0x80 >> 2 = 0x20.
                    if (!(bits[col >> 3] & (0x80 >> (col & 7))))
                        continue;
                    const long tx = left + col;
                    // Clips pixel by pixel, so a glyph that crosses an edge keeps its visible
                    // part.
                    if (tx < 0 || tx >= w)
                        continue;
                    std::uint8_t* p = out + tx * 3;
                    p[0] = font.color.blue;
                    p[1] = font.color.green;
                    p[2] = font.color.red;
                }
            }
        }
        pen += (slot->advance.x + 32) >> 6;
    }
}

}  // namespace velmo::text
