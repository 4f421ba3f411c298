// The locale table: Windows locale identifiers with their POSIX language,
// region and script modifier, and the abbreviated language names Windows
// gives them. Within each language the first row is the language's primary
// locale, used when only the language is known.
#include "os/Locale.h"

#include <cctype>
#include <cstdlib>

namespace velmo::os {

namespace {

// One row ties a Windows identifier to one spelling of its POSIX name. The functions below scan
// the rows from the top, so the order carries meaning: the first row of a language answers for
// names without a usable region, and where two rows share an identifier the upper one supplies the
// POSIX name. A new regional row therefore belongs below its language's primary row.
struct LocaleRow {
    // Not unique: 0x0414 stands in both the "nb" and the "no" row, and 0x042C in both the unmarked
    // and the "latin" row of "az".
    LCID lcid;
    const char* language;  // lower case
    // Compared with the upper-cased region of a name. Digits pass through that unchanged, so "029"
    // can be matched as it stands.
    const char* region;    // upper case, "" for none
    // Compared with the lower-cased text after the '@', so it has to be lower case here. The table
    // also uses "valencia" and "traditional".
    const char* modifier;  // "latin", "cyrillic" or ""
    const char* abbreviation;
};

// clang-format off
constexpr LocaleRow kLocales[] = {
    {0x0436, "af", "ZA", "", "AFK"},
    {0x041C, "sq", "AL", "", "SQI"},
    {0x045E, "am", "ET", "", "AMH"},
    // Arabic
    {0x0401, "ar", "SA", "", "ARA"}, {0x0801, "ar", "IQ", "", "ARI"}, {0x0C01, "ar", "EG", "", "ARE"},
    {0x1001, "ar", "LY", "", "ARL"}, {0x1401, "ar", "DZ", "", "ARG"}, {0x1801, "ar", "MA", "", "ARM"},
    {0x1C01, "ar", "TN", "", "ART"}, {0x2001, "ar", "OM", "", "ARO"}, {0x2401, "ar", "YE", "", "ARY"},
    {0x2801, "ar", "SY", "", "ARS"}, {0x2C01, "ar", "JO", "", "ARJ"}, {0x3001, "ar", "LB", "", "ARB"},
    {0x3401, "ar", "KW", "", "ARK"}, {0x3801, "ar", "AE", "", "ARU"}, {0x3C01, "ar", "BH", "", "ARH"},
    {0x4001, "ar", "QA", "", "ARQ"},
    {0x042B, "hy", "AM", "", "HYE"},
    {0x044D, "as", "IN", "", "ASM"},
    {0x042C, "az", "AZ", "", "AZE"}, {0x042C, "az", "AZ", "latin", "AZE"}, {0x082C, "az", "AZ", "cyrillic", "AZC"},
    {0x046D, "ba", "RU", "", "BAS"},
    {0x042D, "eu", "ES", "", "EUQ"},
    {0x0423, "be", "BY", "", "BEL"},
    {0x0845, "bn", "BD", "", "BNB"}, {0x0445, "bn", "IN", "", "BNG"},
    {0x141A, "bs", "BA", "", "BSB"}, {0x141A, "bs", "BA", "latin", "BSB"}, {0x201A, "bs", "BA", "cyrillic", "BSC"},
    {0x047E, "br", "FR", "", "BRE"},
    {0x0402, "bg", "BG", "", "BGR"},
    {0x0403, "ca", "ES", "", "CAT"}, {0x0803, "ca", "ES", "valencia", "VAL"},
    // Chinese
    {0x0804, "zh", "CN", "", "CHS"}, {0x0404, "zh", "TW", "", "CHT"}, {0x0C04, "zh", "HK", "", "ZHH"},
    {0x1004, "zh", "SG", "", "ZHI"}, {0x1404, "zh", "MO", "", "ZHM"},
    {0x0483, "co", "FR", "", "COS"},
    {0x041A, "hr", "HR", "", "HRV"}, {0x101A, "hr", "BA", "", "HRB"},
    {0x0405, "cs", "CZ", "", "CSY"},
    {0x0406, "da", "DK", "", "DAN"},
    {0x048C, "prs", "AF", "", "PRS"},
    {0x0465, "dv", "MV", "", "DIV"},
    {0x0413, "nl", "NL", "", "NLD"}, {0x0813, "nl", "BE", "", "NLB"},
    // English
    {0x0409, "en", "US", "", "ENU"}, {0x0809, "en", "GB", "", "ENG"}, {0x0C09, "en", "AU", "", "ENA"},
    {0x1009, "en", "CA", "", "ENC"}, {0x1409, "en", "NZ", "", "ENZ"}, {0x1809, "en", "IE", "", "ENI"},
    {0x1C09, "en", "ZA", "", "ENS"}, {0x2009, "en", "JM", "", "ENJ"}, {0x2409, "en", "029", "", "ENB"},
    {0x2809, "en", "BZ", "", "ENL"}, {0x2C09, "en", "TT", "", "ENT"}, {0x3009, "en", "ZW", "", "ENW"},
    {0x3409, "en", "PH", "", "ENP"}, {0x4009, "en", "IN", "", "ENN"}, {0x4409, "en", "MY", "", "ENM"},
    {0x4809, "en", "SG", "", "ENE"},
    {0x0425, "et", "EE", "", "ETI"},
    {0x0438, "fo", "FO", "", "FOS"},
    {0x0464, "fil", "PH", "", "FPO"},
    {0x040B, "fi", "FI", "", "FIN"},
    // French
    {0x040C, "fr", "FR", "", "FRA"}, {0x080C, "fr", "BE", "", "FRB"}, {0x0C0C, "fr", "CA", "", "FRC"},
    {0x100C, "fr", "CH", "", "FRS"}, {0x140C, "fr", "LU", "", "FRL"}, {0x180C, "fr", "MC", "", "FRM"},
    {0x0462, "fy", "NL", "", "FYN"},
    {0x0456, "gl", "ES", "", "GLC"},
    {0x0437, "ka", "GE", "", "KAT"},
    // German
    {0x0407, "de", "DE", "", "DEU"}, {0x0807, "de", "CH", "", "DES"}, {0x0C07, "de", "AT", "", "DEA"},
    {0x1007, "de", "LU", "", "DEL"}, {0x1407, "de", "LI", "", "DEC"},
    {0x0408, "el", "GR", "", "ELL"},
    {0x046F, "kl", "GL", "", "KAL"},
    {0x0447, "gu", "IN", "", "GUJ"},
    {0x0468, "ha", "NG", "", "HAU"},
    {0x040D, "he", "IL", "", "HEB"},
    {0x0439, "hi", "IN", "", "HIN"},
    {0x040E, "hu", "HU", "", "HUN"},
    {0x040F, "is", "IS", "", "ISL"},
    {0x0470, "ig", "NG", "", "IBO"},
    {0x0421, "id", "ID", "", "IND"},
    {0x085D, "iu", "CA", "", "IUK"},
    {0x083C, "ga", "IE", "", "IRE"},
    {0x0434, "xh", "ZA", "", "XHO"},
    {0x0435, "zu", "ZA", "", "ZUL"},
    {0x0410, "it", "IT", "", "ITA"}, {0x0810, "it", "CH", "", "ITS"},
    {0x0411, "ja", "JP", "", "JPN"},
    {0x044B, "kn", "IN", "", "KDI"},
    {0x043F, "kk", "KZ", "", "KKZ"},
    {0x0453, "km", "KH", "", "KHM"},
    {0x0487, "rw", "RW", "", "KIN"},
    {0x0441, "sw", "KE", "", "SWK"},
    {0x0457, "kok", "IN", "", "KNK"},
    {0x0412, "ko", "KR", "", "KOR"},
    {0x0440, "ky", "KG", "", "KYR"},
    {0x0454, "lo", "LA", "", "LAO"},
    {0x0426, "lv", "LV", "", "LVI"},
    {0x0427, "lt", "LT", "", "LTH"},
    {0x082E, "dsb", "DE", "", "DSB"},
    {0x046E, "lb", "LU", "", "LBX"},
    {0x042F, "mk", "MK", "", "MKI"},
    {0x043E, "ms", "MY", "", "MSL"}, {0x083E, "ms", "BN", "", "MSB"},
    {0x044C, "ml", "IN", "", "MYM"},
    {0x043A, "mt", "MT", "", "MLT"},
    {0x0481, "mi", "NZ", "", "MRI"},
    {0x047A, "arn", "CL", "", "MPD"},
    {0x044E, "mr", "IN", "", "MAR"},
    {0x047C, "moh", "CA", "", "MWK"},
    {0x0450, "mn", "MN", "", "MON"}, {0x0850, "mn", "CN", "", "MNG"},
    {0x0461, "ne", "NP", "", "NEP"},
    {0x0414, "nb", "NO", "", "NOR"}, {0x0414, "no", "NO", "", "NOR"}, {0x0814, "nn", "NO", "", "NON"},
    {0x0482, "oc", "FR", "", "OCI"},
    {0x0448, "or", "IN", "", "ORI"},
    {0x0463, "ps", "AF", "", "PAS"},
    {0x0429, "fa", "IR", "", "FAR"},
    {0x0415, "pl", "PL", "", "PLK"},
    {0x0416, "pt", "BR", "", "PTB"}, {0x0816, "pt", "PT", "", "PTG"},
    {0x0446, "pa", "IN", "", "PAN"},
    {0x046B, "quz", "BO", "", "QUB"}, {0x086B, "quz", "EC", "", "QUE"}, {0x0C6B, "quz", "PE", "", "QUP"},
    {0x0418, "ro", "RO", "", "ROM"},
    {0x0417, "rm", "CH", "", "RMC"},
    {0x0419, "ru", "RU", "", "RUS"},
    {0x043B, "se", "NO", "", "SME"}, {0x083B, "se", "SE", "", "SMF"}, {0x0C3B, "se", "FI", "", "SMG"},
    {0x044F, "sa", "IN", "", "SAN"},
    // Serbian: POSIX writes Cyrillic unmarked and Latin with @latin
    {0x281A, "sr", "RS", "", "SRO"}, {0x241A, "sr", "RS", "latin", "SRM"},
    {0x301A, "sr", "ME", "", "SRQ"}, {0x2C1A, "sr", "ME", "latin", "SRP"},
    {0x0C1A, "sr", "CS", "", "SRB"}, {0x081A, "sr", "CS", "latin", "SRL"},
    {0x046C, "nso", "ZA", "", "NSO"},
    {0x0432, "tn", "ZA", "", "TSN"},
    {0x045B, "si", "LK", "", "SIN"},
    {0x041B, "sk", "SK", "", "SKY"},
    {0x0424, "sl", "SI", "", "SLV"},
    // Spanish: Spain has the modern sort (3082) as its default
    {0x0C0A, "es", "ES", "", "ESN"}, {0x040A, "es", "ES", "traditional", "ESP"},
    {0x080A, "es", "MX", "", "ESM"}, {0x100A, "es", "GT", "", "ESG"}, {0x140A, "es", "CR", "", "ESC"},
    {0x180A, "es", "PA", "", "ESA"}, {0x1C0A, "es", "DO", "", "ESD"}, {0x200A, "es", "VE", "", "ESV"},
    {0x240A, "es", "CO", "", "ESO"}, {0x280A, "es", "PE", "", "ESR"}, {0x2C0A, "es", "AR", "", "ESS"},
    {0x300A, "es", "EC", "", "ESF"}, {0x340A, "es", "CL", "", "ESL"}, {0x380A, "es", "UY", "", "ESY"},
    {0x3C0A, "es", "PY", "", "ESZ"}, {0x400A, "es", "BO", "", "ESB"}, {0x440A, "es", "SV", "", "ESE"},
    {0x480A, "es", "HN", "", "ESH"}, {0x4C0A, "es", "NI", "", "ESI"}, {0x500A, "es", "PR", "", "ESU"},
    {0x540A, "es", "US", "", "EST"},
    {0x041D, "sv", "SE", "", "SVE"}, {0x081D, "sv", "FI", "", "SVF"},
    {0x045A, "syr", "SY", "", "SYR"},
    {0x0428, "tg", "TJ", "", "TAJ"},
    {0x085F, "tzm", "DZ", "", "TZA"},
    {0x0449, "ta", "IN", "", "TAI"},
    {0x0444, "tt", "RU", "", "TTT"},
    {0x044A, "te", "IN", "", "TEL"},
    {0x041E, "th", "TH", "", "THA"},
    {0x0451, "bo", "CN", "", "BOB"},
    {0x041F, "tr", "TR", "", "TRK"},
    {0x0442, "tk", "TM", "", "TUK"},
    {0x0480, "ug", "CN", "", "UIG"},
    {0x0422, "uk", "UA", "", "UKR"},
    {0x042E, "hsb", "DE", "", "HSB"},
    {0x0420, "ur", "PK", "", "URD"},
    {0x0443, "uz", "UZ", "", "UZB"}, {0x0443, "uz", "UZ", "latin", "UZB"}, {0x0843, "uz", "UZ", "cyrillic", "UZC"},
    {0x042A, "vi", "VN", "", "VIT"},
    {0x0452, "cy", "GB", "", "CYM"},
    {0x0488, "wo", "SN", "", "WOL"},
    {0x0485, "sah", "RU", "", "SAH"},
    {0x0478, "ii", "CN", "", "III"},
    {0x046A, "yo", "NG", "", "YOR"},
};
// clang-format on

// Language codes that glibc or older systems still use for a language the
// table knows under its current code.
struct LanguageAlias {
    const char* alias;
    // Has to be spelled exactly as in the language column of kLocales, or the lookup after the
    // replacement finds no row.
    const char* language;
};
// Only the language is replaced and the region is kept: "gsw_CH" is looked up as "de" with "CH"
// and gives 0x0807, not the primary German row.
constexpr LanguageAlias kLanguageAliases[] = {
    {"iw", "he"}, {"in", "id"}, {"ji", "yi"}, {"tl", "fil"}, {"gsw", "de"},
};

// Works on a copy, one byte at a time, by the rules of the process's current C locale. The cast to
// unsigned char is needed because std::tolower is undefined for negative values, which a plain
// char can hold for non-ASCII bytes.
std::string Lower(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// Counterpart of Lower for the region part, with the same cast for the same reason.
std::string Upper(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

}  // namespace

// Takes the name apart, then looks for the closest row: language, region and modifier together,
// else the region's unmarked row, else the language's first row, else 0. For example
// "sr_RS.UTF-8@latin" becomes "sr", "RS" and "latin"; the 0x281A row is only remembered as a
// region match, and the next row fits fully and gives 0x241A.
LCID LcidFromPosixLocale(std::string_view posixLocale) {
    std::string name(posixLocale);
    // language[_territory][.codeset][@modifier], also "de-DE" as some
    // desktops write it.
    std::string modifier;
    // The modifier has to come off before the codeset: the cut at the dot removes everything to
    // the end of the name and would take "@latin" with it.
    if (const std::size_t at = name.find('@'); at != std::string::npos) {
        modifier = Lower(std::string_view(name).substr(at + 1));
        name.erase(at);
    }
    if (const std::size_t dot = name.find('.'); dot != std::string::npos)
        name.erase(dot);
    // Tested after both cuts, so "C.UTF-8" counts as "C" too. The comparison is case-sensitive and
    // comes before any lower-casing.
    if (name.empty() || name == "C" || name == "POSIX")
        return kLcidEnglishUs;
    for (char& c : name) {
        if (c == '-')
            c = '_';
    }
    // Without an underscore, find returns npos and substr takes the whole name, so "de" is all
    // language and the region stays empty.
    std::string language = Lower(std::string_view(name).substr(0, name.find('_')));
    std::string region;
    if (const std::size_t underscore = name.find('_'); underscore != std::string::npos) {
        region = Upper(std::string_view(name).substr(underscore + 1));
    }
    // Runs before the table scan, which knows only the current codes.
    for (const LanguageAlias& alias : kLanguageAliases) {
        if (language == alias.alias)
            language = alias.language;
    }
    // "@euro" names a currency, not a script or variant, and no row carries it. Once cleared,
    // "de_DE@euro" fits the unmarked row of its region exactly.
    if (modifier == "euro")
        modifier.clear();

    // Both fallbacks point into the constant table, so they stay valid after the loop.
    const LocaleRow* languageMatch = nullptr;
    const LocaleRow* regionMatch = nullptr;
    for (const LocaleRow& row : kLocales) {
        if (language != row.language)
            continue;
        // Keeps the first row only; this is where the order of rows within a language takes
        // effect.
        if (languageMatch == nullptr)
            languageMatch = &row;
        if (region == row.region) {
            // A full match ends the search at once. The modifier is looked at only where the
            // region already fits.
            if (modifier == row.modifier)
                return row.lcid;
            // Only an unmarked row may stand in for an unknown modifier, so "uz_UZ@other" gives
            // 0x0443 and not the Cyrillic 0x0843.
            if (regionMatch == nullptr && row.modifier[0] == '\0')
                regionMatch = &row;
        }
    }
    if (regionMatch != nullptr)
        return regionMatch->lcid;
    // The region is missing or not listed for this language: "de" and "de_US" both give 0x0407.
    if (languageMatch != nullptr)
        return languageMatch->lcid;
    // Zero tells the caller that the language is unknown, unlike an empty or "C" name, which is
    // answered with US English.
    return 0;
}

// Follows the POSIX precedence for message language: LC_ALL overrides LC_MESSAGES, which overrides
// LANG. The environment is read anew on each call.
LCID GetSystemDefaultLCID() {
    for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(variable);
        // A variable set to an empty string counts as unset, as POSIX has it, and the next one is
        // tried.
        if (value != nullptr && value[0] != '\0') {
            const LCID lcid = LcidFromPosixLocale(value);
            // The first non-empty variable decides even if its language is unknown: with
            // LC_ALL=xx_YY and LANG=de_DE the answer is US English, and LANG is not consulted.
            return lcid != 0 ? lcid : kLcidEnglishUs;
        }
    }
    return kLcidEnglishUs;
}

// Rows that share an identifier also share the abbreviation, so stopping at the first one loses
// nothing. An identifier outside the table gives an empty string.
std::string GetLocaleAbbrevLangName(LCID lcid) {
    for (const LocaleRow& row : kLocales) {
        if (row.lcid == lcid)
            return row.abbreviation;
    }
    return {};
}

// Builds the name without a codeset, such as "sr_RS@latin" for 0x241A. LcidFromPosixLocale turns
// the result back into the same identifier. An unknown identifier gives an empty string.
std::string PosixLocaleFromLcid(LCID lcid) {
    for (const LocaleRow& row : kLocales) {
        // For a shared identifier the upper row wins: 0x0414 becomes "nb_NO", not "no_NO", and
        // 0x042C becomes "az_AZ" without a modifier.
        if (row.lcid != lcid)
            continue;
        std::string name = row.language;
        if (row.region[0] != '\0')
            name += std::string("_") + row.region;
        if (row.modifier[0] != '\0')
            name += std::string("@") + row.modifier;
        return name;
    }
    return {};
}

// Reduces a locale to one identifier per primary language by arithmetic alone, without the table:
// Austrian German 0x0C07 has the low byte 7 and gives 1024 + 7 = 0x0407. An input of 0 gives 1024.
LCID UiLanguageIdForLocale(LCID lcid) {
    const LCID primary = lcid & 0xFF;
    // A Windows language identifier keeps its sublanguage above the low ten bits, so 0x0804 >> 10
    // is 2 and 0x1004 >> 10 is 4.
    const LCID sublanguage = lcid >> 10;
    // Chinese is split by script. China (2) and Singapore (4) write Simplified and share 2048 + 4
    // = 0x0804; Taiwan, Hong Kong and Macao fall through to 1024 + 4 = 0x0404, Traditional.
    if (primary == 4 && (sublanguage == 2 || sublanguage == 4))
        return 2048 + primary;
    return 1024 + primary;
}

}  // namespace velmo::os
