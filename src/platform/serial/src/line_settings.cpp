// termios2 settings: BOTHER takes the baud as a number, so rates outside the Bnnn table work.
#include "line_settings.h"

#include <asm/termios.h>

#include <cerrno>

// Turns plain numbers into kernel terminal settings on an open descriptor. A change starts from
// the settings the driver reports, replaces the bits that matter and writes the whole structure
// back. Results come back as errno values, so the caller can word its own failure text.
extern "C" int ioctl(int fd, unsigned long request, ...) noexcept;

namespace platform_serial {

int read_line_settings(int fd) {
  termios2 tio{};
  return ioctl(fd, TCGETS2, &tio) == 0 ? 0 : errno;
}

int apply_line_settings(int fd, uint32_t baud, Parity parity, uint8_t data_bits,
                        bool two_stop_bits) {
  // Runs before the device is touched and keeps the index into kSizes within 0 to 3.
  if (baud == 0 || data_bits < 5 || data_bits > 8) return EINVAL;
  termios2 tio{};
  if (ioctl(fd, TCGETS2, &tio) != 0) return errno;
  tio.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL |
                                        IXON | IXOFF | IXANY | INPCK | IGNPAR);
  tio.c_oflag &= ~static_cast<tcflag_t>(OPOST);
  tio.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  // The old rate bits must go before BOTHER is set, or the two would mix.
  tio.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | PARODD | CMSPAR | CSTOPB | CRTSCTS |
                                        CBAUD | (CBAUD << IBSHIFT));
  static constexpr tcflag_t kSizes[] = {CS5, CS6, CS7, CS8};
  tio.c_cflag |= kSizes[data_bits - 5] | CREAD | CLOCAL | BOTHER;
  if (parity != Parity::None) {
    tio.c_cflag |= PARENB;
    if (parity == Parity::Odd) tio.c_cflag |= PARODD;
    // With IGNPAR and PARMRK cleared, a byte with a parity error reads as 0.
    tio.c_iflag |= INPCK;
  }
  if (two_stop_bits) tio.c_cflag |= CSTOPB;
  tio.c_ispeed = baud;
  tio.c_ospeed = baud;
  // With VMIN 0 an empty read would return 0, which transfer() takes for a lost line.
  tio.c_cc[VMIN] = 1;
  tio.c_cc[VTIME] = 0;
  return ioctl(fd, TCSETS2, &tio) == 0 ? 0 : errno;
}

void assert_modem_lines(int fd) {
  int lines = TIOCM_DTR | TIOCM_RTS;
  (void)ioctl(fd, TIOCMBIS, &lines);
}

void flush_line(int fd) {
  (void)ioctl(fd, TCFLSH, TCIOFLUSH);
}

int take_exclusive(int fd) {
  return ioctl(fd, TIOCEXCL) == 0 ? 0 : errno;
}

}  // namespace platform_serial
