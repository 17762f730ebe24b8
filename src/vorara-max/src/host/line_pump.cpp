// The child host's input: one JSON value per line of a descriptor into the link's channel.
#include <string>

#include "platform-stdio/line_reader.h"
#include "vesk-pal/text.h"
#include "vesk-platform/log.h"
#include "vorara-max/host/starters.h"

#include <unistd.h>

namespace vorara_max {

namespace {

void note_dropped_line(size_t bytes) {
  std::string note = "host link: dropped a line that is not UTF-8 (" + std::to_string(bytes) + " bytes)";
  vesk_platform::log_line(note);
  note += '\n';
  // Standard error is unbuffered; a short write of a diagnostic is of no consequence.
  (void)!::write(2, note.data(), note.size());
}

}  // namespace

void host_line_pump(int fd, HostChannelSender sender) {
  platform_stdio::LineReader reader(fd);
  std::string line;
  while (reader.read_line(line) == platform_stdio::ReadLineStatus::Line) {
    if (!line.empty() && line.back() == '\n') line.pop_back();
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // One bad byte costs its line, not the session.
    if (!vesk_pal::is_valid_utf8(line)) {
      note_dropped_line(line.size());
      continue;
    }
    std::optional<Json> value = parse_host_json(line);
    if (!value) continue;
    if (!sender.send(std::move(*value))) return;
  }
}

void stdin_line_pump(HostChannelSender sender) { host_line_pump(0, std::move(sender)); }

}  // namespace vorara_max
