// SPDX-License-Identifier: GPL-2.0-or-later
#include "sys/module.h"

#include <cerrno>
#include <climits>
#include <csignal>
#include <unistd.h>

#include "sys/embedded.h"
#include "sys/text.h"

namespace mox::sys {

std::wstring ProgramFolder() {
  std::string buffer(PATH_MAX, '\0');
  // readlink adds no terminating null and cuts a long target without an error, so a length that
  // fills the buffer counts as cut and gives an empty result.
  const ssize_t length = readlink("/proc/self/exe", buffer.data(), buffer.size());
  if (length <= 0 || static_cast<size_t>(length) >= buffer.size()) return {};
  buffer.resize(static_cast<size_t>(length));
  const size_t slash = buffer.rfind('/');
  if (slash == std::string::npos) return {};
  // The slash is kept: "/opt/app/tool" gives "/opt/app/".
  return FromSystemName(buffer.substr(0, slash + 1));
}

t_SystemError LoadResourceBytes(uint32_t id, t_ResourceBytes& bytes) {
  for (size_t i = 0; i < g_embedded_resource_count; ++i) {
    const t_EmbeddedResource& resource = g_embedded_resources[i];
    if (resource.id == id && resource.size > 0) {
      bytes.data = resource.data;
      bytes.size = resource.size;
      return kSuccess;
    }
  }
  return t_SystemError(ENOENT);
}

uint32_t ProcessId() { return static_cast<uint32_t>(getpid()); }

std::wstring HostName() {
  char name[256] = {};
  // The last byte is held back and stays zero, so the loop below finds an end even when the name
  // was cut.
  if (gethostname(name, sizeof name - 1) != 0) return L"host";
  std::wstring host;
  for (const char* p = name; *p != 0; ++p) {
    const char c = *p;
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '-';
    host += plain ? static_cast<wchar_t>(c) : L'_';
  }
  return host.empty() ? L"host" : host;
}

bool ProcessIsAlive(uint32_t id) {
  // kill takes 0 and negative numbers for process groups, and a number above INT_MAX would turn
  // negative in the cast.
  if (id == 0 || id > static_cast<uint32_t>(INT_MAX)) return false;
  // Signal 0 sends nothing and only checks; EPERM still proves that the process exists.
  return kill(static_cast<pid_t>(id), 0) == 0 || errno != ESRCH;
}

}  // namespace mox::sys
