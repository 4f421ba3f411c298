// The locale table: POSIX names to LCIDs, abbreviations, the language id
// rule and the environment's order of precedence.
#include "os/Locale.h"

#include <gtest/gtest.h>

#include <testsupport/ScopedEnv.h>

namespace velmo::os {
namespace {

using testsupport::ScopedEnv;

struct PosixCase {
    const char* name;
    LCID lcid;
};

TEST(LocaleTest, PosixNamesMapToWindowsLocaleIdentifiers) {
    const PosixCase cases[] = {
        // Plain, with codeset and modifier, and BCP 47 style.
        {"de_DE", 1031},
        {"de_DE.UTF-8", 1031},
        {"de_DE@euro", 1031},
        {"de-DE", 1031},
        {"en_US.UTF-8", 1033},
        {"en_GB", 2057},
        {"fr_FR", 1036},
        {"fr_CA", 3084},
        {"es_ES", 3082},
        {"es_MX", 2058},
        {"pt_BR", 1046},
        {"pt_PT", 2070},
        {"ja_JP.eucJP", 1041},
        {"ko_KR", 1042},
        {"ru_RU", 1049},
        {"it_IT", 1040},
        {"nl_NL", 1043},
        {"pl_PL", 1045},
        {"tr_TR", 1055},
        {"el_GR", 1032},
        {"nb_NO", 1044},
        {"cs_CZ", 1029},
        {"hr_HR", 1050},
        {"sv_SE", 1053},
        {"uk_UA", 1058},
        {"ar_EG", 3073},
        // The five Chinese regions.
        {"zh_CN.UTF-8", 2052},
        {"zh_SG", 4100},
        {"zh_TW", 1028},
        {"zh_HK", 3076},
        {"zh_MO", 5124},
        // Scripts told apart by the modifier.
        {"sr_RS", 0x281A},
        {"sr_RS@latin", 0x241A},
        {"uz_UZ@cyrillic", 0x0843},
        // Language only, or a region the table lacks: the language's primary locale.
        {"de", 1031},
        {"fr", 1036},
        {"zh", 2052},
        {"de_XX", 1031},
        {"en_DK.UTF-8", 1033},
        // Old codes.
        {"iw_IL", 1037},
        {"in_ID", 1057},
        // C, POSIX and empty mean US English; unknown languages nothing.
        {"C", 1033},
        {"C.UTF-8", 1033},
        {"POSIX", 1033},
        {"", 1033},
        {"xx_YY", 0},
        {"klingon", 0},
    };
    for (const PosixCase& c : cases)
        EXPECT_EQ(LcidFromPosixLocale(c.name), c.lcid) << c.name;
}

struct AbbreviationCase {
    LCID lcid;
    const char* abbreviation;
};

TEST(LocaleTest, AbbreviatedLanguageNames) {
    const AbbreviationCase cases[] = {
        {1031, "DEU"}, {1033, "ENU"}, {2057, "ENG"}, {2052, "CHS"}, {1028, "CHT"}, {3076, "ZHH"},
        {4100, "ZHI"}, {5124, "ZHM"}, {1036, "FRA"}, {3084, "FRC"}, {1034, "ESP"}, {3082, "ESN"},
        {1041, "JPN"}, {1042, "KOR"}, {1049, "RUS"}, {1046, "PTB"}, {2070, "PTG"}, {1040, "ITA"},
        {1029, "CSY"}, {1045, "PLK"}, {1055, "TRK"}, {1044, "NOR"}, {1032, "ELL"}, {1051, "SKY"},
        {0, ""},       {0x7777, ""},
    };
    for (const AbbreviationCase& c : cases)
        EXPECT_EQ(GetLocaleAbbrevLangName(c.lcid), c.abbreviation) << c.lcid;
}

TEST(LocaleTest, EveryRowRoundTripsThroughItsPosixName) {
    for (LCID lcid = 1; lcid < 0x6000; ++lcid) {
        const std::string name = PosixLocaleFromLcid(lcid);
        if (name.empty())
            continue;
        EXPECT_EQ(GetLocaleAbbrevLangName(lcid).size(), 3u) << lcid;
        EXPECT_EQ(LcidFromPosixLocale(name), lcid) << name;
    }
}

TEST(LocaleTest, LanguageIdChoosesTheModuleLanguage) {
    const std::pair<LCID, LCID> cases[] = {
        // Chinese PRC and Singapore share the 2052 module; Taiwan, Hong
        // Kong and Macau all ask for 1028.
        {2052, 2052},
        {4100, 2052},
        {1028, 1028},
        {3076, 1028},
        {5124, 1028},
        // Everyone else gets the default sublanguage.
        {1031, 1031},
        {3079, 1031},
        {2057, 1033},
        {1033, 1033},
        {3084, 1036},
        {3082, 1034},
        {2070, 1046},
    };
    for (const auto& [locale, language] : cases)
        EXPECT_EQ(UiLanguageIdForLocale(locale), language) << locale;
}

TEST(LocaleTest, SystemDefaultFollowsLcAllThenLcMessagesThenLang) {
    struct Case {
        std::optional<std::string> lcAll, lcMessages, lang;
        LCID expected;
    };
    const Case cases[] = {
        {std::nullopt, std::nullopt, std::nullopt, 1033},
        {std::nullopt, std::nullopt, "de_DE.UTF-8", 1031},
        {std::nullopt, "fr_FR", "de_DE", 1036},
        {"zh_TW", "fr_FR", "de_DE", 1028},
        {"", "", "zh_CN", 2052},  // empty values do not count
        {"C", std::nullopt, "de_DE", 1033},
        {std::nullopt, std::nullopt, "xx_YY", 1033},  // unknown: US English
    };
    for (const Case& c : cases) {
        ScopedEnv lcAll("LC_ALL", c.lcAll);
        ScopedEnv lcMessages("LC_MESSAGES", c.lcMessages);
        ScopedEnv lang("LANG", c.lang);
        EXPECT_EQ(GetSystemDefaultLCID(), c.expected)
            << c.lcAll.value_or("-") << "/" << c.lcMessages.value_or("-") << "/"
            << c.lang.value_or("-");
    }
}

}  // namespace
}  // namespace velmo::os
