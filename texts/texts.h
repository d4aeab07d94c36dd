// SPDX-License-Identifier: GPL-2.0-or-later
// The program's localised texts (string ids 103 to 162), in English and
// Russian. The texts live as long as the process and must not be written.
#pragma once
#include <cstdint>

// text_id::<name> for every text, made from strings.txt by the build.
#include "texts/text_ids.h"

enum class t_Language { English, Russian };

// The text of `id` in the user's interface language; null for a missing id.
const wchar_t* ResourceText(uint32_t id);

// The text of `id` in the given language; null for a missing id.
const wchar_t* ResourceTextIn(uint32_t id, t_Language language);

// POSIX: Russian when the first of LC_ALL, LC_MESSAGES and LANG that is set
// and not empty names Russian ("ru", "ru_RU.UTF-8", ...), else English.
// Windows: the system's choice of resource language, which this reports.
t_Language UserLanguage();
