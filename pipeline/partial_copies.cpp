// SPDX-License-Identifier: GPL-2.0-or-later
#include "pipeline/partial_copies.h"

#include <vector>

#include "intake/sources.h"
#include "sys/module.h"
#include "sys/paths.h"

namespace {

constexpr const wchar_t* kMark = L".ke-";
constexpr const wchar_t* kEnd = L".partial";

bool AllDigits(const std::wstring& text) {
  if (text.empty() || text.size() > 20) return false;
  // Only plain digits pass: a sign or a leading space, which std::stoull would accept, is refused
  // here.
  for (wchar_t c : text) {
    if (c < L'0' || c > L'9') return false;
  }
  return true;
}

}  // namespace

// ReadPartialCopyName takes this form apart again, so the two must change together. The serial and
// the attempt keep apart the copies one process makes of the same result.
std::wstring PartialCopyName(const std::wstring& result_name, uint64_t serial, unsigned attempt) {
  return L"." + result_name + kMark + mox::sys::HostName() + L"-" + std::to_wstring(mox::sys::ProcessId()) + L"-" +
         std::to_wstring(serial) + L"-" + std::to_wstring(attempt) + kEnd;
}

bool ReadPartialCopyName(const std::wstring& name, std::wstring& host, uint32_t& process) {
  const std::wstring end = kEnd;
  // The length is tested first, because the subtraction after it would wrap for a name shorter
  // than the ending.
  if (name.size() < 2 + end.size() || name[0] != L'.' || name.compare(name.size() - end.size(), end.size(), end) != 0)
    return false;
  const std::wstring body = name.substr(0, name.size() - end.size());
  // The last mark counts, so a result whose own name holds the same text is still read correctly.
  // Only copies of .mp4 results are recognised.
  const size_t mark = body.rfind(L".mp4" + std::wstring(kMark));
  // The leading dot and at least one character of the name must stand before ".mp4".
  if (mark == std::wstring::npos || mark < 2) return false;
  // HOST-PID-SERIAL-N, read from the right: the host may hold hyphens.
  std::wstring rest = body.substr(mark + 4 + std::char_traits<wchar_t>::length(kMark));
  std::wstring numbers[3];
  // From "node-7-4321-12-1" this takes 1, 12 and 4321 in turn, and "node-7" remains as the host.
  for (int i = 2; i >= 0; --i) {
    const size_t dash = rest.rfind(L'-');
    if (dash == std::wstring::npos) return false;
    numbers[i] = rest.substr(dash + 1);
    rest.resize(dash);
    if (!AllDigits(numbers[i])) return false;
  }
  if (rest.empty() || std::stoull(numbers[0]) > 0xFFFFFFFFull) return false;
  // The outputs are written only once the whole name has been accepted.
  host = rest;
  process = static_cast<uint32_t>(std::stoull(numbers[0]));
  return true;
}

void RemoveStalePartialCopies(const std::wstring& folder) {
  std::vector<t_FolderEntry> entries;
  if (!ListFolder(folder, entries)) return;  // the copy itself reports the folder
  const std::wstring here = mox::sys::HostName();
  for (const t_FolderEntry& entry : entries) {
    std::wstring host;
    uint32_t process = 0;
    if (!ReadPartialCopyName(entry.name, host, process)) continue;
    const std::wstring path = folder + entry.name;
    bool stale = false;
    if (host == here) {
      // A process number means something only on the machine that gave it. Age is not asked here:
      // the copy of a live process stays however old it is.
      stale = !mox::sys::ProcessIsAlive(process);
    } else {
      int64_t age = 0;
      // When the age cannot be read the copy is kept. One of 86399 seconds stays, one of 86400
      // goes.
      stale = mox::sys::SecondsSinceLastWrite(path, age) && age >= kStalePartialSeconds;
    }
    // Best effort: one that cannot go now is tried again by the next task here.
    if (stale && !mox::sys::PathIsFolder(path)) mox::sys::IgnoreFailure(mox::sys::DeleteFilePath(path));
  }
}
