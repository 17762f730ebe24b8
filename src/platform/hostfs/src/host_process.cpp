// The process's current directory, environment variables and id.
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "platform-hostfs/hostfs.h"

namespace platform_hostfs {
namespace {

// "=" ends the name in an environment entry, and a NUL would cut the name short once it is passed
// as a C string.
bool acceptable_name(std::string_view name) {
  return !name.empty() && name.find('=') == std::string_view::npos &&
         name.find('\0') == std::string_view::npos;
}

}  // namespace

HostResult<std::string> current_dir() {
  // With null and 0, getcwd allocates a buffer as large as the path needs; it must be released
  // with free.
  char* dir = ::getcwd(nullptr, 0);
  if (!dir) return vesk_pal::fail(host_error_from_errno(errno));
  std::string out(dir);
  std::free(dir);
  return out;
}

HostStatus set_current_dir(std::string_view text) {
  HostResult<std::string> path = native_path(text);
  if (!path) return vesk_pal::fail(std::move(path.error()));
  // The directory belongs to the whole process, so relative paths used by other threads change
  // their meaning as well.
  if (::chdir(path->c_str()) != 0) return vesk_pal::fail(host_error_from_errno(errno));
  return {};
}

// A variable set to nothing gives an empty text, not an absent one. The value is copied because a
// later change of the environment may invalidate getenv's pointer.
std::optional<std::string> env_get(std::string_view name) {
  if (!acceptable_name(name)) return std::nullopt;
  const char* value = std::getenv(std::string(name).c_str());
  if (!value) return std::nullopt;
  return std::string(value);
}

void env_set(std::string_view name, std::string_view value) {
  if (!acceptable_name(name) || value.find('\0') != std::string_view::npos) return;
  ::setenv(std::string(name).c_str(), std::string(value).c_str(), 1);
}

void env_remove(std::string_view name) {
  if (!acceptable_name(name)) return;
  ::unsetenv(std::string(name).c_str());
}

uint32_t process_id() {
  return static_cast<uint32_t>(::getpid());
}

}  // namespace platform_hostfs
