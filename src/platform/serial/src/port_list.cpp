// The machine's serial ports: COMn names in the COM folder, then USB adapters of /dev.
#include <dirent.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>

#include "platform-serial/serial.h"
#include "vesk-pal/text.h"

namespace platform_serial {
namespace {

// The number of a "COM" + digits name (saturating), or none for any other name.
std::optional<uint64_t> com_number(std::string_view name) {
  if (!name.starts_with("COM") || name.size() == 3) return std::nullopt;
  uint64_t n = 0;
  for (char c : name.substr(3)) {
    if (c < '0' || c > '9') return std::nullopt;
    const uint64_t d = static_cast<uint64_t>(c - '0');
    n = n > (UINT64_MAX - d) / 10 ? UINT64_MAX : n * 10 + d;
  }
  return n;
}

template <class F>
bool each_entry(const std::string& dir, F&& f) {
  DIR* d = opendir(dir.c_str());
  if (!d) return false;
  while (const dirent* e = readdir(d)) f(std::string_view(e->d_name));
  closedir(d);
  return true;
}

}  // namespace

vesk_pal::Result<std::vector<std::string>> list_serial_ports() {
  const char* env = std::getenv("TOLVA_COM_DIR");
  const std::string com_dir = env && *env ? env : "/dev";
  std::vector<std::pair<uint64_t, std::string>> coms;
  if (!each_entry(com_dir, [&](std::string_view name) {
        if (auto n = com_number(name)) coms.emplace_back(*n, std::string(name));
      }))
    return vesk_pal::fail(vesk_pal::cat("SerialPort：枚举串口失败（", os_error_text(errno), "）"));
  // By number first, then by name, so that equal numbers ("COM1", "COM01") keep a fixed order.
  std::sort(coms.begin(), coms.end());
  std::vector<std::string> out;
  for (auto& [n, name] : coms)
    if (out.empty() || out.back() != name) out.push_back(std::move(name));
  std::vector<std::string> usb;
  each_entry("/dev", [&](std::string_view name) {
    if (name.starts_with("ttyUSB") || name.starts_with("ttyACM"))
      usb.push_back(vesk_pal::cat("/dev/", name));
  });
  std::sort(usb.begin(), usb.end());
  out.insert(out.end(), usb.begin(), usb.end());
  return out;
}

}  // namespace platform_serial
