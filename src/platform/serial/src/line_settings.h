// Line settings through termios2, kept in their own file because the kernel's termios
// structures cannot share a translation unit with the C library's <termios.h>.
#pragma once

#include <cstdint>

namespace platform_serial {

enum class Parity : uint8_t { None, Even, Odd };

// 0 when `fd` is a terminal whose settings can be read, else the errno value.
int read_line_settings(int fd);
// Raw mode, `baud` as any rate, parity (with the input check when set), data bits, one or two
// stop bits, receiver on, modem control lines ignored, no flow control. 0 or the errno value.
int apply_line_settings(int fd, uint32_t baud, Parity parity, uint8_t data_bits,
                        bool two_stop_bits);
// DTR and RTS on; devices without modem lines (ptys) ignore it.
void assert_modem_lines(int fd);
// Both driver queues emptied.
void flush_line(int fd);
// Exclusive use against other openers (for processes without CAP_SYS_ADMIN). 0 or errno.
int take_exclusive(int fd);

}  // namespace platform_serial
