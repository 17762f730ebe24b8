// The serial layer on socat pty pairs: opening and its failures, line settings, time-limited
// reads and writes, cancelling, and the port list.
#include <gtest/gtest.h>

#include <fstream>

#include "peers.h"
#include "platform-serial/serial.h"
#include "termios_probe.h"
#include "vesk-comm/serial.h"

namespace {

using namespace comm_test;
namespace ps = platform_serial;
using Clock = std::chrono::steady_clock;

// Exercises the serial layer below the components on pairs of ptys, where bytes written to one end
// come out at the other. A line is opened by COM name, then either split into reader, writer and
// canceller halves that share a stop flag, or wrapped in a ByteLine with a limit per read. COM
// names are looked up through an environment variable that PtyPair sets, so a pair or folder must
// be set up before a name is used. A read that times out is a success with 0 bytes, whereas a
// write that times out is an error.
ps::SerialLine open_or_fail(const std::string& name, uint32_t timeout_ms = 50,
                            std::string_view parity = "none", uint8_t data_bits = 8,
                            uint8_t stop_bits = 1, uint32_t baud = 115200) {
  auto line = ps::open_serial_port(name, baud, parity, data_bits, stop_bits, timeout_ms);
  EXPECT_TRUE(line) << line.error();
  // EXPECT_TRUE records the failure but does not return, so an empty line is handed back and the
  // test runs on.
  return line ? std::move(*line) : ps::SerialLine{};
}

TEST(SerialLine, NamesAndOpenFailures) {
  PtyPair pty;
  ASSERT_TRUE(pty.ready());
  // COM names are mapped into the test's folder, while a full device path is left as it is.
  EXPECT_EQ(ps::serial_device_path(" COM7 "), pty.dir() + "/COM7");
  EXPECT_EQ(ps::serial_device_path("/dev/ttyS0"), "/dev/ttyS0");

  // Blanks around the name are dropped for the device but kept in the texts.
  auto spaced = ps::open_serial_port(" COM7 ", 9600, "none", 8, 1, 50);
  ASSERT_TRUE(spaced) << spaced.error();
  auto again = ps::open_serial_port("COM7", 9600, "none", 8, 1, 50);
  ASSERT_FALSE(again);
  EXPECT_EQ(again.error(), "ModbusRtu：打不开 COM7（Device or resource busy (os error 16)）");
  // Releasing the port is enough to free the device, even though `spaced` itself is still in
  // scope.
  spaced->port.reset();
  EXPECT_TRUE(ps::open_serial_port("COM7", 9600, "none", 8, 1, 50))
      << "the port is free once released";

  // The two blanks in the expected text are the message's own and the one kept from the name.
  EXPECT_EQ(ps::open_serial_port(" COM99", 9600, "none", 8, 1, 50).error(),
            "ModbusRtu：打不开  COM99（No such file or directory (os error 2)）");
  // A plain file can be opened but has no terminal settings, so this reaches the step after the
  // open.
  std::ofstream(pty.dir() + "/COM5") << "not a line";
  EXPECT_EQ(ps::open_serial_port("COM5", 9600, "none", 8, 1, 50).error(),
            "ModbusRtu：读不到 COM5 的设置（Inappropriate ioctl for device (os error 25)）");
  // The refusal quotes the settings as they were given, including the capital in "Even". That
  // spelling is accepted with a valid baud rate, as the settings test shows.
  EXPECT_EQ(ps::open_serial_port("COM8", 0, "Even", 8, 1, 50).error(),
            "ModbusRtu：COM8 不接受 0 波特、Even 校验、8 数据位、1 停止位");
  EXPECT_EQ(ps::open_serial_port("COM8", 9600, "none", 9, 1, 50).error(),
            "ModbusRtu：COM8 不接受 9600 波特、none 校验、9 数据位、1 停止位");
}

TEST(SerialLine, SettingsReachTheDevice) {
  if (geteuid() != 0) GTEST_SKIP() << "the probe's second open needs to pass TIOCEXCL";
  PtyPair pty;
  ASSERT_TRUE(pty.ready());
  struct Case {
    std::string parity;
    uint8_t data_bits, stop_bits;  // data bits are checked by the open, not visible on a pty
    uint32_t baud;
    bool parity_on, odd, two_stop;
  };
  // This layer is lenient: 3 stop bits act as one, and "mark" or an empty parity as none. The
  // SerialPort component refuses "mark" and 3 stop bits before it gets here. Rates such as 12345
  // have to arrive exactly, not rounded to a standard one.
  const std::vector<Case> cases = {
      {"E", 7, 2, 250000, true, false, true},     {" Even ", 8, 1, 9600, true, false, false},
      {"odd", 8, 1, 1000000, true, true, false},  {"O", 6, 3, 300, true, true, false},
      {"mark", 8, 1, 12345, false, false, false}, {"", 5, 1, 115200, false, false, false}};
  for (const Case& c : cases) {
    // `line` is closed at the end of each turn, which lets the next case open COM7 again. The
    // probe has to run while it is still open.
    auto line = ps::open_serial_port("COM7", c.baud, c.parity, c.data_bits, c.stop_bits, 50);
    ASSERT_TRUE(line) << line.error();
    const LineProbe p = probe_line(pty.path_a());
    ASSERT_TRUE(p.ok);
    // A pty keeps eight data bits without parity whatever it is told (the kernel clears CSIZE
    // and PARENB), so the parity shows in its input check and odd flag.
    EXPECT_TRUE(p.raw);
    EXPECT_TRUE(p.any_speed);
    EXPECT_EQ(p.speed, c.baud) << c.parity;
    EXPECT_EQ(p.input_check, c.parity_on) << c.parity;
    EXPECT_EQ(p.odd, c.odd) << c.parity;
    EXPECT_EQ(p.two_stop, c.two_stop) << c.parity;
  }
}

TEST(SerialLine, ReadsTakeWhatArrivedAndTimeOutAsZero) {
  PtyPair pty;
  ASSERT_TRUE(pty.ready());
  ps::SerialHalves h = ps::split_serial_line(open_or_fail("COM7", 80), ps::stop_flag_new());
  const int far = pty.open_far();
  ASSERT_GE(far, 0);
  std::vector<uint8_t> buf(200);
  EXPECT_EQ(*ps::serial_read(h.reader, std::span<uint8_t>()), 0u);
  const auto t0 = Clock::now();
  EXPECT_EQ(*ps::serial_read(h.reader, buf), 0u);
  // The time-out is 80 ms; the check leaves 10 ms of slack.
  EXPECT_GE(Clock::now() - t0, 70ms);

  write_bytes(far, std::string(300, 'z'));
  // Lets all 300 bytes arrive first. A read returns what is there without waiting for a full
  // buffer, so an early one could give fewer than 200.
  std::this_thread::sleep_for(50ms);
  EXPECT_EQ(*ps::serial_read(h.reader, buf), 200u);
  EXPECT_EQ(*ps::serial_read(h.reader, buf), 100u);

  // A write of 10,000 bytes goes out whole, in pieces, within one time-out.
  std::string big(10000, '\0');
  // The cast keeps the low 8 bits, so i = 37 gives 259 and thus 3. All 256 byte values occur,
  // control characters included, and a line that is not raw would alter some of them.
  for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 7);
  // `far` was opened on COM8 before this: the layer opens a line for exclusive use, which can
  // refuse a later open.
  ps::SerialHalves slow = ps::split_serial_line(open_or_fail("COM8", 1000), ps::stop_flag_new());
  EXPECT_TRUE(ps::serial_write_all(slow.writer, bytes_of(big)));
  std::string got;
  while (got.size() < big.size()) {
    std::vector<uint8_t> b(16384);
    auto n = ps::serial_read(h.reader, b);
    ASSERT_TRUE(n);
    // Silence for a whole time-out ends the loop, so lost bytes fail the comparison below and do
    // not hang the test.
    if (*n == 0) break;
    got.append(b.begin(), b.begin() + static_cast<ptrdiff_t>(*n));
  }
  EXPECT_EQ(got, big);
  EXPECT_TRUE(ps::serial_write_all(slow.writer, {}));
  close(far);
}

TEST(SerialLine, StopAndCancelEndTransfers) {
  PtyPair pty;
  ASSERT_TRUE(pty.ready());
  ps::StopFlag stop = ps::stop_flag_new();
  ps::SerialHalves h = ps::split_serial_line(open_or_fail("COM7", 1000), stop);
  std::vector<uint8_t> buf(16);

  // A pending read with a second to go ends at once when cancelled.
  vesk_pal::Result<size_t> pending = size_t{99};
  const auto t0 = Clock::now();
  std::thread reader([&] { pending = ps::serial_read(h.reader, buf); });
  // Gives the thread time to be waiting inside the read before it is cancelled.
  std::this_thread::sleep_for(50ms);
  stop->store(true);
  EXPECT_TRUE(ps::serial_cancel_io(h.canceller));
  // `pending` is written by the reader thread, so it may be looked at only after the join.
  reader.join();
  EXPECT_LT(Clock::now() - t0, 500ms);
  ASSERT_FALSE(pending);
  EXPECT_EQ(pending.error(), "SerialPort：读取已取消");
  // The flag stays set, so later reads and writes on either half are refused without another
  // cancel.
  EXPECT_EQ(ps::serial_read(h.reader, buf).error(), "SerialPort：读取已取消");
  EXPECT_EQ(ps::serial_write_all(h.writer, bytes_of("x")).error(), "SerialPort：发送已取消");
}

TEST(SerialLine, WritesToALineNobodyReadsTimeOut) {
  PtyPair pty;
  ASSERT_TRUE(pty.ready());
  ps::SerialHalves h = ps::split_serial_line(open_or_fail("COM7", 100), ps::stop_flag_new());
  // 1 MiB is more than the ptys and socat take in without a reader, so the write must stall.
  const Bytes megabyte(1 << 20, 0x55);
  const auto t0 = Clock::now();
  EXPECT_EQ(ps::serial_write_all(h.writer, megabyte).error(), "SerialPort：发送超时");
  EXPECT_LT(Clock::now() - t0, 1s);

  // The other end writes in the opposite direction, which nobody reads either, and gives the same
  // error through ByteLine.
  vesk_comm::ByteLine line(open_or_fail("COM8", 100));
  EXPECT_EQ(line.write_all(megabyte).error(), "SerialPort：发送超时");
}

TEST(SerialLine, ByteLineReadsWithinItsLimitAndPurges) {
  PtyPair pty;
  ASSERT_TRUE(pty.ready());
  vesk_comm::ByteLine line(open_or_fail("COM7", 100));
  const int far = pty.open_far();
  std::vector<uint8_t> buf(8);
  EXPECT_EQ(*line.read(buf, 30ms), 0u);
  write_bytes(far, "0123456789");
  std::this_thread::sleep_for(30ms);
  // Ten bytes arrived and the buffer holds eight, so "89" is left for purge() to drop; the read
  // after it finds nothing.
  EXPECT_EQ(*line.read(buf, 30ms), 8u);
  line.purge();
  EXPECT_EQ(*line.read(buf, 30ms), 0u);
  EXPECT_TRUE(line.write_all(bytes_of("abc")));
  EXPECT_EQ(text_of(read_bytes(far, 3, 1s)), "abc");
  close(far);
}

TEST(SerialLine, PortListOrdersComNamesByNumber) {
  TempDir dir;
  setenv("TOLVA_COM_DIR", dir.path().c_str(), 1);
  // Ports of the machine itself are listed too. This first list, taken with an empty folder, is
  // the baseline for the count below.
  auto empty = ps::list_serial_ports();
  ASSERT_TRUE(empty);
  for (const std::string& p : *empty) EXPECT_TRUE(p.starts_with("/dev/tty")) << p;
  // Only "COM" followed by digits alone counts. By number COM2 comes before COM10; sorted as text
  // it would come after.
  for (const char* name : {"COM10", "COM2", "COM1", "COMX", "LPT1", "COM", "com3", "COM2a"})
    std::ofstream(dir.path() + "/" + name) << "";
  auto ports = ps::list_serial_ports();
  ASSERT_TRUE(ports);
  ASSERT_GE(ports->size(), 3u);
  EXPECT_EQ(std::vector<std::string>(ports->begin(), ports->begin() + 3),
            (std::vector<std::string>{"COM1", "COM2", "COM10"}));
  // Checking the total shows that none of the five other names slipped in further down the list.
  EXPECT_EQ(ports->size(), 3 + empty->size());

  // A missing folder is an error, unlike an empty one, which just adds no ports.
  setenv("TOLVA_COM_DIR", (dir.path() + "/missing").c_str(), 1);
  auto missing = ps::list_serial_ports();
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), "SerialPort：枚举串口失败（No such file or directory (os error 2)）");
}

}  // namespace
