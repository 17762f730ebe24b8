/*
 * Copies a terminal's kernel line settings into plain fields; ok stays false when the open or the
 * ioctl fails.
 */
#include "termios_probe.h"

#include <asm/termios.h>
#include <fcntl.h>
#include <unistd.h>

// Declared by hand: <sys/ioctl.h> would define winsize a second time.
extern "C" int ioctl(int fd, unsigned long request, ...) noexcept;

namespace comm_test {

LineProbe probe_line(const std::string& path) {
  LineProbe p;
  // Without O_NONBLOCK the open could wait for a carrier.
  const int fd = open(path.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) return p;
  termios2 t{};
  if (ioctl(fd, TCGETS2, &t) == 0) {
    p.ok = true;
    p.speed = t.c_ospeed;
    p.any_speed = (t.c_cflag & CBAUD) == BOTHER;
    p.odd = t.c_cflag & PARODD;
    p.input_check = t.c_iflag & INPCK;
    p.two_stop = t.c_cflag & CSTOPB;
    // One flag left on, such as ECHO, makes raw false.
    p.raw = !(t.c_lflag & (ICANON | ECHO | ISIG)) && !(t.c_oflag & OPOST) &&
            !(t.c_iflag & (ICRNL | IXON));
  }
  close(fd);
  return p;
}

}  // namespace comm_test
