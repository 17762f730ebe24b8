// The child host's input: one JSON value per line of a descriptor into the link's channel.
#include <string>

#include "platform-stdio/line_reader.h"
#include "vesk-pal/text.h"
#include "vesk-platform/log.h"
#include "vorara-max/host/starters.h"

#include <unistd.h>

namespace vorara_max {

namespace {

void note_dropped_line(std::string note) {
  note = "host link: dropped a line " + note;
  vesk_platform::log_line(note);
  note += '\n';
  // Standard error is unbuffered; a short write of a diagnostic is of no consequence.
  (void)!::write(2, note.data(), note.size());
}

}  // namespace

void host_line_pump(int fd, HostChannelSender sender) {
  platform_stdio::LineReader reader(fd);
  std::string line;
  for (;;) {
    const platform_stdio::ReadLineStatus status = reader.read_line(line, kHostLinkMaxLineBytes);
    if (status == platform_stdio::ReadLineStatus::TooLong) {
      note_dropped_line(vesk_pal::cat("of more than ", kHostLinkMaxLineBytes, " bytes"));
      continue;
    }
    if (status != platform_stdio::ReadLineStatus::Line) return;
    if (!line.empty() && line.back() == '\n') line.pop_back();
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // One bad byte costs its line, not the session.
    if (!vesk_pal::is_valid_utf8(line)) {
      note_dropped_line(vesk_pal::cat("that is not UTF-8 (", line.size(), " bytes)"));
      continue;
    }
    HostJsonRefusal refusal;
    std::optional<Json> value = parse_host_json(line, &refusal);
    if (!value) {
      if (refusal == HostJsonRefusal::TooManyValues)
        note_dropped_line(vesk_pal::cat("of more than ", kHostJsonMaxValues, " values (", line.size(), " bytes)"));
      continue;
    }
    if (!sender.send(std::move(*value))) return;
  }
}

void stdin_line_pump(HostChannelSender sender) { host_line_pump(0, std::move(sender)); }

}  // namespace vorara_max
