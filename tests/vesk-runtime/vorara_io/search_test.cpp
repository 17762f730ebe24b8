// The board search on a fake sysfs tree and COM folder: USB ids read from the tty's nearest
// ancestor that has them, ports kept only when present, and the one, none and many answers.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>

#include "platform-usbserial/usbserial.h"
#include "vesk-runtime/vorara_io.h"

namespace {

namespace fs = std::filesystem;

struct FakeMachine {
  fs::path root = fs::path(::testing::TempDir()) / "vorara_io_sysfs";
  fs::path com = fs::path(::testing::TempDir()) / "vorara_io_com";

  FakeMachine() {
    fs::remove_all(root);
    fs::remove_all(com);
    fs::create_directories(root / "class/tty");
    fs::create_directories(com);
    setenv("TOLVA_SYSFS_ROOT", root.c_str(), 1);
    setenv("TOLVA_COM_DIR", com.c_str(), 1);
  }
  ~FakeMachine() {
    unsetenv("TOLVA_SYSFS_ROOT");
    unsetenv("TOLVA_COM_DIR");
  }
  // A tty under interface 1.0 of a USB device with these ids, present in the COM folder or not.
  void board(const std::string& tty, const std::string& usb, const char* vendor, const char* product, bool present) {
    const fs::path dev = root / "devices/pci0000:00/usb1" / usb;
    fs::create_directories(dev / (usb + ":1.0") / "tty" / tty);
    std::ofstream(dev / "idVendor") << vendor << "\n";
    std::ofstream(dev / "idProduct") << product << "\n";
    fs::create_directories(root / "class/tty" / tty);
    fs::create_directory_symlink(dev / (usb + ":1.0"), root / "class/tty" / tty / "device");
    if (present) std::ofstream(com / tty) << "";
  }
};

TEST(BoardSearch, OneNoneAndMany) {
  FakeMachine m;
  const std::string none =
      "没有找到 VoraRa 板子（USB VID 0483、PID 5740）：检查 USB 线接的是板子的 USB 口（不是 ST-LINK 的），"
      "板上是 VeskVM 固件；或者在“调试串口”写 COM 口，写 虚拟MCU 用虚拟 MCU";
  EXPECT_EQ(vesk_runtime::find_board_port().error(), none);

  m.board("COM3", "1-1", "0483", "5740", true);
  m.board("COM7", "1-2", "0483", "3748", true);   // an ST-LINK, not a board
  m.board("COM8", "1-3", "0483", "5740", false);  // registered but not plugged in
  auto one = vesk_runtime::find_board_port();
  ASSERT_TRUE(one) << one.error();
  EXPECT_EQ(*one, "COM3");

  m.board("COM12", "1-4", "0483", "5740", true);
  EXPECT_EQ(vesk_runtime::find_board_port().error(), "插着 2 块 VoraRa 板子（COM12、COM3）：在“调试串口”写要用的那一个");

  // A tty whose own device has no ids takes them from the USB device above it; /dev names of
  // the port list match too.
  EXPECT_EQ(platform_usbserial::find_usb_serial_ports("0483", "5740", {"/dev/COM3", "COM12", "COM8x"}),
            (std::vector<std::string>{"/dev/COM3", "COM12"}));
}

}  // namespace
