// SPDX-License-Identifier: GPL-2.0-or-later
#include "texts/texts.h"

#include <windows.h>

namespace {

// The string table stores each text with its terminating null, so a pointer
// into the resource is a complete C string.
const wchar_t* TextInBlock(const wchar_t* block, uint32_t id) {
  const wchar_t* entry = block;
  for (uint32_t i = 0; i < (id & 15); ++i) entry += 1 + static_cast<uint16_t>(*entry);
  return *entry ? entry + 1 : nullptr;
}

}  // namespace

const wchar_t* ResourceText(uint32_t id) {
  const wchar_t* text = nullptr;
  const int length = LoadStringW(GetModuleHandleW(nullptr), id, reinterpret_cast<LPWSTR>(&text), 0);
  return length > 0 ? text : nullptr;
}

const wchar_t* ResourceTextIn(uint32_t id, t_Language language) {
  const WORD lang = language == t_Language::Russian ? MAKELANGID(LANG_RUSSIAN, SUBLANG_NEUTRAL)
                                                    : MAKELANGID(LANG_ENGLISH, SUBLANG_NEUTRAL);
  HMODULE module = GetModuleHandleW(nullptr);
  HRSRC info = FindResourceExW(module, RT_STRING, MAKEINTRESOURCEW(id / 16 + 1), lang);
  HGLOBAL handle = info ? LoadResource(module, info) : nullptr;
  const auto* block = handle ? static_cast<const wchar_t*>(LockResource(handle)) : nullptr;
  return block ? TextInBlock(block, id) : nullptr;
}

t_Language UserLanguage() {
  // The loader picks the string table's language; read back which one it is.
  const wchar_t* text = ResourceText(text_id::kNumberHeader);
  const wchar_t* russian = ResourceTextIn(text_id::kNumberHeader, t_Language::Russian);
  return text && russian && text == russian ? t_Language::Russian : t_Language::English;
}
