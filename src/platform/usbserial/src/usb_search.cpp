// The USB search: /sys/class/tty/<name>/device leads into the device tree; the first ancestor
// that carries idVendor and idProduct is the USB device the port belongs to.
#include <dirent.h>
#include <limits.h>
#include <stdlib.h>

#include <algorithm>
#include <fstream>

#include "platform-usbserial/usbserial.h"

namespace platform_usbserial {
namespace {

// Matches tty names to USB ids by walking sysfs. Each tty's device link is resolved to a real
// directory, and the walk climbs from there until a directory holds both id files. Matching ttys
// are then kept only if the caller's list knows them, spelled as in that list.
std::string first_line(const std::string& path) {
  std::ifstream in(path);
  std::string line;
  if (in) std::getline(in, line);
  while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
  return line;
}

bool has_file(const std::string& path) { return std::ifstream(path).good(); }

// Gives an empty text when the path does not resolve, which callers treat as no match.
std::string real_path(const std::string& path) {
  char buf[PATH_MAX];
  return realpath(path.c_str(), buf) ? std::string(buf) : std::string();
}

// Whether the tty's device, or the nearest ancestor with USB ids under the sysfs root, has
// these ids.
bool usb_ids_match(const std::string& root, const std::string& tty, std::string_view vendor,
                   std::string_view product) {
  // A tty without a device link, such as a virtual console, ends here as no match.
  std::string dir = real_path(root + "/class/tty/" + tty + "/device");
  const std::string top = real_path(root);
  if (dir.empty() || top.empty()) return false;
  // The climb stops at the resolved root. From .../1-2/1-2:1.0/ttyUSB0 it goes up through the
  // interface 1-2:1.0 to 1-2, which carries the ids.
  while (dir.size() > top.size() && dir.starts_with(top)) {
    if (has_file(dir + "/idVendor") && has_file(dir + "/idProduct"))
      return first_line(dir + "/idVendor") == vendor && first_line(dir + "/idProduct") == product;
    // Cuts the last path component, moving to the parent directory.
    dir.erase(dir.rfind('/'));
  }
  return false;
}

}  // namespace

std::vector<std::string> find_usb_serial_ports(std::string_view vendor, std::string_view product,
                                               const std::vector<std::string>& present) {
  const char* env = std::getenv("TOLVA_SYSFS_ROOT");
  const std::string root = env && *env ? env : "/sys";
  std::vector<std::string> kept;
  DIR* d = opendir((root + "/class/tty").c_str());
  // A missing tty folder gives an empty list, not an error.
  if (!d) return kept;
  std::vector<std::string> ttys;
  while (const dirent* e = readdir(d)) {
    const std::string_view name = e->d_name;
    if (name != "." && name != "..") ttys.emplace_back(name);
  }
  closedir(d);
  for (const std::string& tty : ttys) {
    if (!usb_ids_match(root, tty, vendor, product)) continue;
    std::string port;
    // The bare name is tried first, so it wins when the list holds both forms.
    if (std::find(present.begin(), present.end(), tty) != present.end())
      port = tty;
    else if (std::find(present.begin(), present.end(), "/dev/" + tty) != present.end())
      port = "/dev/" + tty;
    if (!port.empty() && std::find(kept.begin(), kept.end(), port) == kept.end()) kept.push_back(port);
  }
  std::sort(kept.begin(), kept.end());
  return kept;
}

}  // namespace platform_usbserial
