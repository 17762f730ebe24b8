// Reading and writing JSON lines.
#include "vesk-protocol/json_line.h"

#include "platform-stdio/line_writer.h"
#include "vesk-pal/text.h"

namespace vesk_protocol {

std::string_view strip_line_end(std::string_view line) {
  if (!line.empty() && line.back() == '\n') line.remove_suffix(1);
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  return line;
}

Json frame_json_line(std::string_view line) {
  Json value = Json::parse(line.begin(), line.end(), nullptr, false);
  if (!value.is_discarded()) return value;
  Json raw = Json::object();
  raw["kind"] = "raw";
  raw["text"] = std::string(line);
  return raw;
}

Json stderr_output_message(std::string_view line) {
  Json m = Json::object();
  m["kind"] = "output";
  m["stream"] = "stderr";
  m["text"] = std::string(line) + "\n";
  return m;
}

LineStatus JsonLineLink::read_line(std::string& line) {
  switch (reader_.read_line(line, kMaxLineBytes)) {
    case platform_stdio::ReadLineStatus::Line:
      break;
    case platform_stdio::ReadLineStatus::TooLong:
      return LineStatus::TooLong;
    case platform_stdio::ReadLineStatus::End:
    case platform_stdio::ReadLineStatus::Error:
      return LineStatus::End;
  }
  line.resize(strip_line_end(line).size());
  if (!vesk_pal::is_valid_utf8(line)) return LineStatus::End;
  return LineStatus::Line;
}

std::optional<Json> JsonLineLink::read_message() {
  std::string line;
  for (;;) {
    switch (read_line(line)) {
      case LineStatus::Line:
        return frame_json_line(line);
      case LineStatus::TooLong:
        continue;
      case LineStatus::End:
        return std::nullopt;
    }
  }
}

bool write_json_line(int fd, const Json& value) {
  std::string text = value.dump(-1, ' ', false, Json::error_handler_t::replace);
  text += '\n';
  return platform_stdio::write_all(fd, text);
}

}  // namespace vesk_protocol
