// JSON-line framing: one message is one JSON value as compact UTF-8 text followed by "\n". A
// reader removes the final "\n" and then one final "\r"; text that is not JSON arrives as
// {"kind":"raw","text":…}, so a peer's plain words are never lost and never end the link.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "platform-stdio/line_reader.h"

namespace vesk_protocol {

using Json = nlohmann::ordered_json;

// The longest line a reader keeps ("\n" included). A longer one cannot be a message of ours;
// keeping it would let one peer exhaust the runtime's memory.
inline constexpr size_t kMaxLineBytes = size_t{16} << 20;

// The line without its terminator: the final "\n", then one final "\r".
std::string_view strip_line_end(std::string_view line);

// A line's message: its JSON value, or {"kind":"raw","text": line} when it is not JSON.
Json frame_json_line(std::string_view line);

// {"kind":"output","stream":"stderr","text": line + "\n"} for a line of a child's error stream.
Json stderr_output_message(std::string_view line);

enum class LineStatus {
  Line,     // `line` holds the line without its terminator, valid UTF-8
  TooLong,  // a line past kMaxLineBytes was skipped to its end
  End,      // end of input, a read error, or a line that is not UTF-8
};

// Reads "\n"-ended lines from a descriptor (a pipe, standard input or a socket).
class JsonLineLink {
 public:
  explicit JsonLineLink(int fd) : reader_(fd), fd_(fd) {}
  int fd() const { return fd_; }

  // The next line as text.
  LineStatus read_line(std::string& line);
  // The next message (lines past the limit are skipped); none at the end as above.
  std::optional<Json> read_message();

 private:
  platform_stdio::LineReader reader_;
  int fd_;
};

// The next message of the link, or none at the end of input, on a read error other than an
// interruption, or when the line is not UTF-8.
inline std::optional<Json> read_json_line(JsonLineLink& link) { return link.read_message(); }

// Writes the value as one compact line; false when the descriptor fails (a departed peer).
bool write_json_line(int fd, const Json& value);

}  // namespace vesk_protocol
