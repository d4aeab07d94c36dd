// SPDX-License-Identifier: GPL-2.0-or-later
#include "intake/formats.h"

#include <cstdio>

namespace {

struct t_AudioFormatName {
  uint16_t tag;
  const wchar_t* name;
};

// The formats met in AVI files, by their format tags.
constexpr t_AudioFormatName kAudioFormats[] = {
    {0x0002, L"MS ADPCM"},   {0x0006, L"A-law"},   {0x0007, L"\u00B5-law"},      {0x0011, L"IMA ADPCM"},
    {0x0031, L"GSM 6.10"},   {0x0050, L"MPEG audio (MP2)"}, {0x0055, L"MP3"}, {0x00FF, L"AAC"},
    {0x0160, L"WMA"},        {0x0161, L"WMA"},     {0x0162, L"WMA Pro"},         {0x1610, L"AAC"},
    {0x2000, L"AC-3"},       {0x2001, L"DTS"},     {0x674F, L"Vorbis"},          {0xF1AC, L"FLAC"},
};

}  // namespace

std::wstring CompressionName(uint32_t code) {
  bool printable = true;
  std::wstring name;
  for (int i = 0; i < 4; ++i) {
    // The lowest byte is the first character: 0x48564646 gives 46 46 56 48, which is "FFVH".
    const uint32_t byte = code >> (8 * i) & 0xFF;
    if (byte < 0x20 || byte > 0x7E) printable = false;
    name += static_cast<wchar_t>(byte);
  }
  if (printable) return name;
  wchar_t hex[16];
  std::swprintf(hex, sizeof hex / sizeof hex[0], L"0x%08X", code);
  return hex;
}

std::wstring AudioFormatProblem(const t_SourceInfo& info) {
  // The tag is the first audio format's, but audio_extractable is set by any stream that can be
  // taken. An unsupported first stream therefore gives no message when a later one is usable.
  if (!info.has_audio || info.audio_extractable || info.audio_format == 0) return std::wstring();
  const std::wstring bits = std::to_wstring(info.audio_bits) + L"-bit ";
  // The two PCM tags are handled before the table, which has no entry for them; without this they
  // would come out as bare numbers such as 0x0001.
  if (info.audio_format == 1) return bits + L"PCM is not supported";
  if (info.audio_format == 3) return bits + L"float PCM is not supported";
  for (const t_AudioFormatName& format : kAudioFormats) {
    if (format.tag == info.audio_format) return std::wstring(format.name) + L" is not supported";
  }
  wchar_t hex[8];
  // The tag is 16 bits wide, so "0x", four digits and the terminator take 7 of the 8 places.
  std::swprintf(hex, sizeof hex / sizeof hex[0], L"0x%04X", info.audio_format);
  return L"sound format " + std::wstring(hex) + L" is not supported";
}
