// Native helpers of the platform shell.
#include "vesk-platform/native.h"

#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cstdlib>

#include "platform-dialog/message_box.h"
#include "platform-keystore/data_protection.h"
#include "platform-window/window.h"
#include "vesk-pal/text.h"
#include "vesk-platform/log.h"
#include "vesk-platform/splash.h"

namespace vesk_platform {

namespace {

// Changes only the bytes A to Z, whatever the locale, so the bytes of multi-byte UTF-8 characters
// in a path stay as they are.
std::string ascii_lower(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

// stat follows symbolic links, so a link to a regular file passes, while a folder or a dangling
// link does not.
bool is_existing_file(const std::string& path) {
  struct stat st {};
  return !path.empty() && stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// "python311" → "3.11", "python27" → "2.7"; anything else → "".
std::string label_from_folder(const std::string& path) {
  size_t slash = path.find_last_of("/\\");
  // A slash at index 0 has no folder name before it, and slash - 1 below would wrap.
  if (slash == std::string::npos || slash == 0) return {};
  size_t start = path.find_last_of("/\\", slash - 1);
  start = start == std::string::npos ? 0 : start + 1;
  std::string folder = ascii_lower(std::string_view(path).substr(start, slash - start));
  constexpr std::string_view kPrefix = "python";
  if (folder.compare(0, kPrefix.size(), kPrefix) != 0) return {};
  std::string_view digits = std::string_view(folder).substr(kPrefix.size());
  // The first digit is the major version and the rest the minor, so at least two are needed:
  // "/opt/Python311/python3" gives "3.11", a folder "python3" gives no label.
  if (digits.size() < 2) return {};
  for (char c : digits)
    if (c < '0' || c > '9') return {};
  return std::string(1, digits[0]) + "." + std::string(digits.substr(1));
}

}  // namespace

// Matches lower-case text only, so the caller lowers the path first, as add_python_candidate does.
bool is_store_python_stub(std::string_view lower_path) {
  return lower_path.find("\\windowsapps\\") != std::string_view::npos ||
         lower_path.find("/windowsapps/") != std::string_view::npos;
}

// The file check uses the path as given, since its lower-case form may name nothing on a
// case-sensitive file system. The lower-case key serves only the stub test and the duplicate test;
// of two paths that differ only in case, the first added stays.
void add_python_candidate(std::vector<PythonCandidate>& list, const std::string& path,
                          const std::string& label) {
  if (!is_existing_file(path)) return;
  std::string key = ascii_lower(path);
  if (is_store_python_stub(key)) return;
  for (const PythonCandidate& c : list)
    if (ascii_lower(c.path) == key) return;
  list.push_back({path, label.empty() ? label_from_folder(path) : label});
}

// The order of the calls is the order of the list: environment variable, option, project setting,
// then the PATH folders from left to right. A path found twice keeps its earlier place.
std::vector<PythonCandidate> python_candidates(const std::optional<std::string>& python_option,
                                               const std::string& project_python_path) {
  std::vector<PythonCandidate> list;
  if (const char* env = std::getenv("TOLVA_PYTHON")) add_python_candidate(list, env, "");
  if (python_option) add_python_candidate(list, *python_option, "");
  if (!project_python_path.empty()) add_python_candidate(list, project_python_path, "");
  if (const char* path = std::getenv("PATH")) {
    for (std::string_view folder : vesk_pal::split(path, ':')) {
      if (folder.empty() || folder[0] != '/') continue;  // a relative entry would depend on the cwd
      add_python_candidate(list, std::string(folder) + "/python3", "");
    }
  }
  return list;
}

void message_box_warning(std::string_view caption, std::string_view text) {
  const char* scripted = std::getenv("TOLVA_SCRIPTED_INPUT");
  if (scripted && std::string_view(scripted) == "1") return;
  platform_dialog::show_message_box(platform_dialog::MessageBoxIcon::Warning, caption, text);
}

bool message_box_shows() {
  // The same test as in message_box_warning, so a caller learns here whether that call would go on
  // to show a box. Only the exact value "1" counts as scripted.
  const char* scripted = std::getenv("TOLVA_SCRIPTED_INPUT");
  if (scripted && std::string_view(scripted) == "1") return false;
  return platform_dialog::display_available();
}

void attach_parent_console() {}

double local_utc_offset_seconds() {
  time_t now = time(nullptr);
  struct tm local {};
  if (!localtime_r(&now, &local)) return 0.0;
  // tm_gmtoff counts seconds east of UTC and includes daylight saving time in force now: UTC+8
  // gives 28800.
  return static_cast<double>(local.tm_gmtoff);
}

vesk_pal::Result<std::vector<uint8_t>> protect_secret(std::span<const uint8_t> bytes, bool protect) {
  std::string dir = app_data_dir();
  if (dir.empty()) return vesk_pal::fail("data protection: no per-user data folder (HOME is not set)");
  // Both directions must name the same key file, or data protected here could not be read back.
  std::string key_file = dir + "/user.key";
  return protect ? platform_keystore::protect_data(key_file, bytes)
                 : platform_keystore::unprotect_data(key_file, bytes);
}

std::shared_ptr<platform_window::Mailbox> find_splash_window() {
  return platform_window::find_window(splash_class_name());
}

void close_splash_window() {
  if (auto splash = find_splash_window()) platform_window::post_message(splash, {});
}

}  // namespace vesk_platform
