// SPDX-License-Identifier: GPL-2.0-or-later
#include "texts/texts.h"

#include <cstdlib>
#include <cstring>
#include <initializer_list>

namespace {

// Looks texts up by id in a table compiled into the program, with the language taken from the
// environment at the first ResourceText call and kept for the rest of the process.
struct t_TextRow {
  uint32_t id;
  const wchar_t* english;
  const wchar_t* russian;
};

// Generated from texts/strings.txt.
constexpr t_TextRow kTexts[] = {
#include "strings_table.inc"
};

}  // namespace

t_Language UserLanguage() {
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* value = std::getenv(name);
    // An empty variable counts as unset. The first other one decides alone: LC_ALL=en_US with
    // LANG=ru_RU gives English.
    if (value == nullptr || *value == '\0') continue;
    // The third character keeps out longer codes such as "run"; after two matching characters it
    // is at worst the terminating null.
    const bool russian = std::strncmp(value, "ru", 2) == 0 &&
                         (value[2] == '\0' || value[2] == '_' || value[2] == '.' || value[2] == '@');
    return russian ? t_Language::Russian : t_Language::English;
  }
  return t_Language::English;
}

const wchar_t* ResourceTextIn(uint32_t id, t_Language language) {
  for (const t_TextRow& row : kTexts) {
    if (row.id == id) return language == t_Language::Russian ? row.russian : row.english;
  }
  return nullptr;
}

const wchar_t* ResourceText(uint32_t id) {
  static const t_Language language = UserLanguage();
  return ResourceTextIn(id, language);
}
