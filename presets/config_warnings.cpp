// SPDX-License-Identifier: GPL-2.0-or-later
// The configuration report in words, for kivra-encoder-cli's warnings.
#include <system_error>

#include "presets/config.h"
#include "sys/text.h"

namespace {

// A character as a warning shows it: printable ones in quotes, others by
// their code.
std::wstring ShowCharacter(wchar_t c) {
  // The two tests cover the control codes below the space and DEL. Printed raw, one could vanish
  // or disturb the terminal, so its code is shown instead.
  if (c < 0x20 || c == 0x7F) {
    static const wchar_t kDigits[] = L"0123456789ABCDEF";
    // Two hex digits are enough, as no character here exceeds 0x7F: 0x1B gives digits 1 and B,
    // hence "U+001B".
    return std::wstring(L"the control character U+00") + kDigits[(c >> 4) & 0xF] + kDigits[c & 0xF];
  }
  return L"\"" + std::wstring(1, c) + L"\"";
}

std::wstring SystemErrorText(mox::sys::t_SystemError error) {
  // The number follows the message because the message's wording depends on the system.
  return mox::sys::FromUtf8(std::system_category().message(static_cast<int>(error.Code()))) + L" (" +
         std::to_wstring(error.Code()) + L")";
}

std::wstring Quoted(const std::wstring& text) { return L"\"" + text + L"\""; }

// The number is shown even when there is a name, since names may repeat or be empty; an empty one
// is left out rather than shown as "".
std::wstring PresetLead(const std::wstring& file, size_t number, const std::wstring& name) {
  std::wstring line = file + L": preset " + std::to_wstring(number);
  if (!name.empty()) line += L" (" + Quoted(name) + L")";
  return line;
}

// Returns a clause without the preset's lead, which SkipText puts in front.
std::wstring CommandFaultText(const t_SkippedPreset& skip) {
  const std::wstring command = skip.audio ? L"its audio command" : L"its video command";
  switch (skip.fault) {
    case t_CommandFault::FileOption:
      return command + L" holds " + Quoted(skip.text) +
             L", which names a file: only the program chooses the files its tools read and write";
    case t_CommandFault::LooseWord:
      return command + L" holds " + Quoted(skip.text) +
             L", which is neither an option nor an option's value and would be taken for a file to read";
    case t_CommandFault::NoValue:
      return command + L" ends with " + Quoted(skip.text) + L", which needs a value";
    // FindSkipReason reports UnsafeCommand only with a fault other than None, so the sentence
    // after the switch is in practice that of Quotes.
    case t_CommandFault::Quotes:
    case t_CommandFault::None:
      break;
  }
  return command + L" has double quotes that do not pair up, or two in a row";
}

// Which fields of `skip` mean anything depends on its reason: each case reads only those
// FindSkipReason sets for it.
std::wstring SkipText(const std::wstring& file, const t_SkippedPreset& skip) {
  std::wstring line = PresetLead(file, skip.number, skip.name) + L" skipped: ";
  switch (skip.reason) {
    case t_SkipReason::NoName:
      return line + L"it has no name";
    case t_SkipReason::NoVideoCommand:
      return line + L"it has no video command";
    case t_SkipReason::PassCount:
      return line + L"its pass_count " + Quoted(skip.text) + L" is not 1, 2 or 3";
    case t_SkipReason::UnsafeSuffix:
      return line + L"its suffix holds " + ShowCharacter(skip.character) +
             L", which a result's file name may not hold";
    case t_SkipReason::UnsafeCommand:
      return line + CommandFaultText(skip);
    case t_SkipReason::UnknownResizeMethod:
      return line + L"its resize_method " + Quoted(skip.text) + L" is none the encoder knows (" +
             ResizeMethodList() + L")";
  }
  return line;
}

std::wstring UnreadText(const std::wstring& file, const t_UnreadValue& unread) {
  std::wstring expected;
  switch (unread.kind) {
    case t_ValueKind::Number:
      // The upper bound is the largest uint32_t, the type ReadNumber converts to; the two must
      // change together.
      expected = L"a whole number from 0 to 4294967295";
      break;
    case t_ValueKind::PassCount:
      expected = L"1, 2 or 3";
      break;
    case t_ValueKind::Flag:
      expected = L"0 or 1";
      break;
  }
  // `used` is numeric for flags too, so a kept true flag shows as 1. The value may stem from a
  // preset that was itself passed over, as ReadPresets keeps one working record throughout.
  return PresetLead(file, unread.number, unread.name) + L": its " + unread.attribute + L" " + Quoted(unread.text) +
         L" is not " + expected + L"; the value carried over from the presets before, " +
         std::to_wstring(unread.used) + L", is used instead";
}

}  // namespace

std::vector<std::wstring> ConfigWarnings(const t_ConfigReport& report) {
  std::vector<std::wstring> warnings;
  const std::wstring file = L"configuration " + Quoted(report.path);
  // In the file's order; a preset's values before its being passed over.
  size_t u = 0;
  // This merges two lists that ReadPresets has already filled in ascending element number;
  // unsorted lists would come out in the wrong order.
  size_t s = 0;
  while (u < report.unread.size() || s < report.skipped.size()) {
    // The bounds are tested before either list is indexed. With unread numbers 1, 3, 3 and skipped
    // numbers 2, 3, the output is value 1, skip 2, both values of 3, skip 3: `<=` puts the values
    // first on a tie.
    if (s >= report.skipped.size() ||
        (u < report.unread.size() && report.unread[u].number <= report.skipped[s].number)) {
      warnings.push_back(UnreadText(file, report.unread[u++]));
    } else {
      warnings.push_back(SkipText(file, report.skipped[s++]));
    }
  }
  std::wstring problem;
  switch (report.file) {
    // An empty `problem` adds no closing sentence, yet a file that was used may still have
    // produced warnings above.
    case t_ConfigFile::Used:
    case t_ConfigFile::Missing:
      break;
    case t_ConfigFile::NotRegular:
      problem = file + L" is not a regular file and was not read";
      break;
    case t_ConfigFile::Unreadable:
      problem = file + L" cannot be read: " + SystemErrorText(report.system_error);
      break;
    case t_ConfigFile::TooLarge:
      problem = file + L" holds " + std::to_wstring(report.file_size) + L" bytes, more than the " +
                std::to_wstring(kMaxConfigSize) + L" a configuration may hold, and was not read";
      break;
    case t_ConfigFile::Malformed:
      problem = file + L" is not well-formed XML: " + report.parse_error + L" at character " +
                std::to_wstring(report.parse_offset);
      break;
    case t_ConfigFile::NoUsablePreset:
      problem = file + L" holds no usable preset";
      break;
  }
  if (!problem.empty()) {
    // `built_in` stays false when the default gave no preset either, so the sentence then promises
    // no replacement.
    if (report.built_in) problem += L"; the built-in presets are used";
    warnings.push_back(std::move(problem));
  }
  return warnings;
}
