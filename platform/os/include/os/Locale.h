// Locale identifiers: the system default locale taken from the POSIX locale
// environment and expressed as a Windows locale identifier (LCID), and the
// three-letter abbreviated language name Windows gives each one.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace velmo::os {

using LCID = std::uint32_t;

constexpr LCID kLcidEnglishUs = 1033;

// The system default locale: the first non-empty of LC_ALL, LC_MESSAGES and
// LANG, mapped by LcidFromPosixLocale. Unset, "C", "POSIX" and any locale the
// table does not know give 1033.
LCID GetSystemDefaultLCID();

// The LCID of a POSIX locale name such as "de_DE.UTF-8", "fr_CA",
// "sr_RS@latin" or "de". An unknown region falls back to the language's
// primary LCID ("de_XX" gives 1031). Returns 1033 for "C" and "POSIX" and 0
// for a name the table does not know.
LCID LcidFromPosixLocale(std::string_view posixLocale);

// The three-letter abbreviated language name of an LCID ("DEU" for 1031,
// "CHS" for 2052, "ZHH" for 3076). Empty for an LCID the table does not know.
std::string GetLocaleAbbrevLangName(LCID lcid);

// The POSIX name of an LCID ("de_DE" for 1031), empty when unknown.
std::string PosixLocaleFromLcid(LCID lcid);

// The language id Kamview asks a module for: Chinese PRC and Singapore give
// 2052, every other locale the default sublanguage of its primary language
// (1024 + the low byte), so Taiwan, Hong Kong and Macau give 1028 and
// French Canada gives 1036.
LCID UiLanguageIdForLocale(LCID lcid);

}  // namespace velmo::os
