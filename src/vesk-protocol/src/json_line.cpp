// Reading and writing JSON lines.
#include "vesk-protocol/json_line.h"

#include "platform-stdio/line_writer.h"
#include "vesk-pal/text.h"

#include <optional>
#include <string>
#include <vector>

namespace vesk_protocol {

std::string_view strip_line_end(std::string_view line) {
  if (!line.empty() && line.back() == '\n') line.remove_suffix(1);
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  return line;
}

namespace {

// Long plain string values (a video frame's or a file's base64 text: megabytes) cost the JSON
// reader a step per character. They are lifted out before the parse, each replaced by a short
// stand-in, and put back into the parsed value: the same value, at a copy's cost. A stand-in
// begins with U+0001, which a line can only hold written as that escape; a line that holds it
// is read as it is.
constexpr size_t kLongString = 4096;
constexpr std::string_view kStandIn = "\\u0001tolva-long-";

// Printable ASCII other than '"' and '\\': a string made of these reads as itself.
struct PlainTable {
  bool plain[256];
  constexpr PlainTable() : plain() {
    for (int c = 0x20; c < 0x7F; ++c) plain[c] = c != '"' && c != '\\';
  }
};
constexpr PlainTable kPlain;

void put_back(Json& value, std::vector<std::string>& lifted) {
  if (value.is_structured()) {
    for (auto& item : value) put_back(item, lifted);
    return;
  }
  if (!value.is_string()) return;
  const std::string& text = value.get_ref<const std::string&>();
  constexpr std::string_view prefix = "\x01tolva-long-";
  if (text.size() <= prefix.size() || text.compare(0, prefix.size(), prefix) != 0) return;
  size_t index = 0;
  for (size_t i = prefix.size(); i < text.size(); ++i) index = index * 10 + static_cast<size_t>(text[i] - '0');
  if (index < lifted.size()) value = std::move(lifted[index]);
}

// The line with its long plain values lifted out, or nothing when it has none (or holds the
// escape of U+0001).
std::optional<std::string> lift_long_strings(std::string_view line, std::vector<std::string>& lifted) {
  if (line.size() < kLongString || line.find("\\u0001") != std::string_view::npos) return std::nullopt;
  std::string rest;
  size_t copied = 0;  // line[0, copied) is in `rest`
  for (size_t i = 0; i < line.size(); ++i) {
    if (line[i] != '"') continue;
    // A string token: its end is the next unescaped quote.
    size_t j = i + 1;
    bool is_plain = true;
    for (;;) {
      while (j < line.size() && kPlain.plain[static_cast<unsigned char>(line[j])]) ++j;
      if (j >= line.size()) return std::nullopt;  // unterminated: the reader says so
      if (line[j] == '"') break;
      is_plain = false;
      j += line[j] == '\\' ? 2 : 1;
    }
    size_t after = j + 1;
    while (after < line.size() && (line[after] == ' ' || line[after] == '\t' || line[after] == '\r' || line[after] == '\n'))
      ++after;
    const bool is_key = after < line.size() && line[after] == ':';
    if (is_plain && !is_key && j - i - 1 >= kLongString) {
      rest.append(line.substr(copied, i - copied));
      rest += '"';
      rest += kStandIn;
      rest += std::to_string(lifted.size());
      rest += '"';
      lifted.emplace_back(line.substr(i + 1, j - i - 1));
      copied = j + 1;
    }
    i = j;
  }
  if (lifted.empty()) return std::nullopt;
  rest.append(line.substr(copied));
  return rest;
}

}  // namespace

Json frame_json_line(std::string_view line) {
  std::vector<std::string> lifted;
  if (auto rest = lift_long_strings(line, lifted)) {
    Json value = Json::parse(rest->begin(), rest->end(), nullptr, false);
    if (!value.is_discarded()) {
      put_back(value, lifted);
      return value;
    }
  } else {
    Json value = Json::parse(line.begin(), line.end(), nullptr, false);
    if (!value.is_discarded()) return value;
  }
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
