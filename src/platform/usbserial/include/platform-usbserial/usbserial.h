// Finding the serial ports of USB devices by their vendor and product id.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace platform_usbserial {

// The ports of the tty devices whose USB device has this `vendor` and `product` id (four
// lower-case hexadecimal digits, as sysfs writes them), among the `present` ports only, each
// once, sorted by bytes. A tty "N" is the present port "N" (a name of the COM folder) or
// "/dev/N". The sysfs root is "/sys", or `TOLVA_SYSFS_ROOT` when set.
std::vector<std::string> find_usb_serial_ports(std::string_view vendor, std::string_view product,
                                               const std::vector<std::string>& present);

}  // namespace platform_usbserial
