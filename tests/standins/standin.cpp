// SPDX-License-Identifier: GPL-2.0-or-later
#include "tests/standins/standin.h"

#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <windows.h>

namespace mox::standin {

namespace {

// Changes only A to Z and leaves other characters alone, so the result does not depend on the
// locale.
std::wstring Lower(std::wstring text) {
  for (wchar_t& c : text)
    if (c >= L'A' && c <= L'Z') c = static_cast<wchar_t>(c - L'A' + L'a');
  return text;
}

// An unset variable and an empty one look the same to the callers.
std::wstring Environment(const wchar_t* name) {
  const wchar_t* value = _wgetenv(name);
  return value ? value : L"";
}

}  // namespace

// Returns the exit code KE_STANDIN_FAIL asks of this tool, or -1 for none. Callers test for >= 0,
// so an entry with code 0 also ends the tool early, with success and no output.
int Start() {
  // Unbuffered, so a message is out as soon as it is written.
  setvbuf(stderr, nullptr, _IONBF, 0);
  // Entries "tool:code", separated by commas.
  const std::wstring wanted = Lower(kToolName);
  std::wstring list = Environment(L"KE_STANDIN_FAIL");
  size_t at = 0;
  // An empty list passes once with an empty entry, which has no colon and is ignored. The first
  // entry that names this tool wins.
  while (at <= list.size()) {
    size_t end = list.find(L',', at);
    if (end == std::wstring::npos) end = list.size();
    const std::wstring entry = list.substr(at, end - at);
    const size_t colon = entry.rfind(L':');
    if (colon != std::wstring::npos) {
      std::wstring tool = Lower(entry.substr(0, colon));
      // With the tool name "m4bx", the entry "M4BX.exe:3" is lowered to "m4bx.exe", cut to "m4bx"
      // and returns 3.
      if (tool.size() > 4 && tool.compare(tool.size() - 4, 4, L".exe") == 0) tool.resize(tool.size() - 4);
      if (tool == wanted) {
        const int code = _wtoi(entry.c_str() + colon + 1);
        Complain(L"failing with exit code " + std::to_wstring(code) + L" as KE_STANDIN_FAIL asks");
        return code;
      }
    }
    at = end + 1;
  }
  return -1;
}

// The line is put together first and written by one call, in UTF-8.
void Complain(const std::wstring& text) {
  const std::string line = ToUtf8(std::wstring(kToolName) + L": " + text + L"\n");
  std::fwrite(line.data(), 1, line.size(), stderr);
}

bool FileExists(const std::wstring& path) {
  const DWORD attributes = GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// If the file cannot be opened, `bytes` keeps its old content; after a read error it holds the
// part read so far.
bool ReadWholeFile(const std::wstring& path, std::string& bytes) {
  FILE* file = _wfopen(path.c_str(), L"rb");
  if (!file) return false;
  bytes.clear();
  char buffer[65536];
  size_t got;
  while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0) bytes.append(buffer, got);
  // fread returns 0 at the end of the file and on an error alike; only ferror tells them apart.
  const bool ok = !std::ferror(file);
  std::fclose(file);
  return ok;
}

bool WriteWholeFile(const std::wstring& path, const std::string& bytes) {
  // Written beside the destination and then moved over it, so a failed write leaves an existing
  // file as it was.
  const std::wstring temporary = path + L".standin-tmp";
  FILE* file = _wfopen(temporary.c_str(), L"wb");
  bool ok = file && std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  // Buffered bytes may reach the disk only on closing, so a failure here counts too. The file must
  // also be closed before it can be moved.
  if (file && std::fclose(file) != 0) ok = false;
  if (ok && !MoveFileExW(temporary.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING)) ok = false;
  if (!ok) {
    DeleteFileW(temporary.c_str());
    Complain(L"cannot write " + path + L" (error " + std::to_wstring(GetLastError()) + L")");
  }
  return ok;
}

std::string Placeholder(const std::string& what, const t_Args& args) {
  std::string text = "Kivra Encoder stand-in " + ToUtf8(kToolName) + ": " + what + "\n";
  for (const std::wstring& arg : args) text += "arg: " + ToUtf8(arg) + "\n";
  return text;
}

// The size is big-endian and counts its own four bytes and the four of the type: a body of 5 bytes
// gives 00 00 00 0D. `type` must have exactly four characters.
std::string Mp4Box(const char* type, const std::string& body) {
  const uint32_t size = static_cast<uint32_t>(8 + body.size());
  std::string box;
  for (int shift = 24; shift >= 0; shift -= 8) box += static_cast<char>((size >> shift) & 0xFF);
  return box + type + body;
}

std::string Mp4Placeholder(const std::string& text) {
  const std::string handler = Mp4Box("hdlr", std::string(8, '\0') + "vide" + std::string(13, '\0'));
  // Version and flags, a sample size of 0 (sizes follow), one sample of the
  // text's size.
  const std::string count = std::string(4, '\0') + std::string(7, '\0') + '\1';
  const uint32_t size = static_cast<uint32_t>(text.size());
  std::string sizes = count;
  // The only entry of the size table, big-endian like the box sizes; it must equal the length of
  // the text in "mdat".
  for (int shift = 24; shift >= 0; shift -= 8) sizes += static_cast<char>((size >> shift) & 0xFF);
  const std::string track = Mp4Box("trak", Mp4Box("mdia", handler + Mp4Box("minf", Mp4Box("stbl", Mp4Box("stsz", sizes)))));
  // The length 16 is given because the literal contains zero bytes and would otherwise end after
  // "isom".
  return Mp4Box("ftyp", std::string("isom\0\0\2\0isomiso2", 16)) + Mp4Box("mdat", text) +
         Mp4Box("moov", Mp4Box("mvhd", std::string(100, '\0')) + track);
}

unsigned DelayMilliseconds() {
  const std::wstring value = Environment(L"KE_STANDIN_DELAY_MS");
  // Unset means 20 ms; "0" turns the delay off, as does text that does not start with a number.
  return value.empty() ? 20u : static_cast<unsigned>(_wtoi(value.c_str()));
}

}  // namespace mox::standin
