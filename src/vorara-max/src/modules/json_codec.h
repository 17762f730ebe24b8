// The json module's codec: the encoder that writes VM values as JSON text into one growing
// buffer, and the recursive-descent decoder that reads JSON text (UTF-8 bytes) straight into
// VM values.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "vorara-max/errors.h"
#include "vorara-max/value.h"

namespace vorara_max {

struct Machine;

// A value nested this deep (the outermost at depth 0) is refused; a container that holds
// itself ends here too, since nothing else looks for cycles.
inline constexpr int kJsonEncodeDepthLimit = 201;
// Arrays and objects nested deeper than this are refused by the decoder, long before the
// native stack is at risk (text from a socket may hold a million "[").
inline constexpr int kJsonDecodeNestingLimit = 1000;
// The largest text a str may hold; an indent or an output beyond it is a MemoryError.
inline constexpr uint64_t kJsonMaxTextBytes = uint64_t{1} << 30;

struct JsonEncodeOptions {
  bool ensure_ascii = true;
  bool sort_keys = false;
  std::optional<std::string> indent;  // absent: compact output
  std::optional<Value> default_fn;    // borrowed; called for values without a JSON form
};

// Appends the encoding of `v` (borrowed) at nesting depth `depth`. On failure the buffer holds
// a partial text that the caller drops.
VmResult<void> json_encode_value(Machine& m, Value v, std::string& out,
                                 const JsonEncodeOptions& options, int depth);
// Appends one JSON string literal of the UTF-8 text.
void json_write_string(std::string_view text, bool ensure_ascii, std::string& out);
// The whole text of `v`, or the error that ended it.
VmResult<std::string> json_encode_text(Machine& m, Value v, const JsonEncodeOptions& options);

// The decoder's position in the text, how many arrays and objects are open around it, and the
// key texts met so far: equal keys share one str object (with its dict hash), as most
// documents repeat a few keys many times. Each memo entry holds one reference.
struct JsonDecoder {
  struct Key {
    Value str;
    uint64_t hash;
  };
  JsonDecoder(Machine& machine, std::string_view document);
  ~JsonDecoder();
  JsonDecoder(const JsonDecoder&) = delete;
  JsonDecoder& operator=(const JsonDecoder&) = delete;

  Machine& m;
  std::string_view text;
  size_t pos = 0;
  int nesting = 0;
  std::unordered_map<std::string_view, Key> keys;  // views into the memo's own strs
  std::string scratch;                             // the key being read
};

// One value at the current position (white space before it skipped), as a new reference.
VmResult<Value> json_decode_value(JsonDecoder& d);
// Appends the string whose opening quote is at the current position to `out`; the position
// ends after the closing quote.
VmResult<void> json_decode_string(JsonDecoder& d, std::string& out);
// ValueError "{message}: line {n} char {offset}" for the byte offset `at`.
PyErr json_syntax_error(const JsonDecoder& d, std::string_view message, size_t at);
// The whole text as one value, white space around it allowed; "Extra data: char {n}" when
// anything else follows.
VmResult<Value> json_decode_text(Machine& m, std::string_view text);

}  // namespace vorara_max
