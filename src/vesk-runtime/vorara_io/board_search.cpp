// Finding the board: the serial ports of USB devices with the board's vendor and product id.
#include "platform-serial/serial.h"
#include "platform-usbserial/usbserial.h"
#include "vesk-pal/text.h"
#include "vesk-runtime/vorara_io.h"

namespace vesk_runtime {

// Turns the list of serial ports found for the board's USB ids into one choice. Exactly one match
// is returned; none or several become an error telling the user what to do, with the candidates
// listed in the second case.
vesk_pal::Result<std::string> choose_board_port(const std::vector<std::string>& found) {
  if (found.size() == 1) return found[0];
  if (found.empty())
    return vesk_pal::fail(
        "没有找到 VoraRa 板子（USB VID 0483、PID 5740）：检查 USB 线接的是板子的 USB 口（不是 ST-LINK 的），"
        "板上是 VeskVM 固件；或者在“调试串口”写 COM 口，写 虚拟MCU 用虚拟 MCU");
  std::string names;
  for (size_t i = 0; i < found.size(); ++i) names += (i ? "、" : "") + found[i];
  return vesk_pal::fail(vesk_pal::cat("插着 ", found.size(), " 块 VoraRa 板子（", names, "）：在“调试串口”写要用的那一个"));
}

// A failed port listing is passed on as an empty list.
vesk_pal::Result<std::string> find_board_port() {
  auto present = platform_serial::list_serial_ports();
  const std::vector<std::string> none;
  return choose_board_port(platform_usbserial::find_usb_serial_ports("0483", "5740", present ? *present : none));
}

}  // namespace vesk_runtime
