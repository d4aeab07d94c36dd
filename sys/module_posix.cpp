#include "sys/module.h"

#include <cerrno>
#include <climits>
#include <unistd.h>

#include "sys/embedded.h"
#include "sys/text.h"

namespace mox::sys {

std::wstring ProgramFolder() {
  std::string buffer(PATH_MAX, '\0');
  const ssize_t length = readlink("/proc/self/exe", buffer.data(), buffer.size());
  if (length <= 0 || static_cast<size_t>(length) >= buffer.size()) return {};
  buffer.resize(static_cast<size_t>(length));
  const size_t slash = buffer.rfind('/');
  if (slash == std::string::npos) return {};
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
  return ENOENT;
}

}  // namespace mox::sys
