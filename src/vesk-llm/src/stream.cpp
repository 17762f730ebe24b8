// Server-sent events into reply text, tool calls and usage; status sentences; the reply that
// was not streamed.
#include <algorithm>

#include "vesk-llm/stream.h"
#include "vesk-pal/text.h"

namespace vesk_llm {
namespace {

// Bounds the recursion of ChunkView::value, and with it the stack a deeply nested body can use.
// 128 nested arrays or objects are accepted; the 129th fails the parse.
constexpr int kMaxDepth = 128;

}  // namespace

// A JSON text read in place: the whole text is checked as strictly as the JSON parser checks
// it, but only the members a chunk is read for are ever decoded. Streams are made of many small
// chunks, and building a document for each one costs several times the reading itself.
class ChunkView {
 public:
  enum Kind : uint8_t { Null, False, True, Number, String, Array, Object };
  // Nodes sit in one vector and link by index. For [1,2] the array is node 0 with first = 1, and
  // node 1 has next = 2.
  struct Node {
    Kind kind = Null;
    bool escaped = false;      // the string holds escapes
    bool key_escaped = false;  // the member name holds escapes
    uint32_t first = 0;        // first child; 0: none (the root is never a child)
    uint32_t next = 0;         // next sibling; 0: none
    std::string_view text;     // a string's raw contents, a number's literal
    std::string_view key;      // raw member name inside an object
  };

  // Nodes hold views into the given text, which must stay alive and unchanged while they are read.
  // Each call drops the previous tree but keeps the vector's capacity, so one view can serve many
  // lines cheaply. After false the tree may be partial and is not to be read.
  bool parse(std::string_view text) {
    text_ = text;
    pos_ = 0;
    nodes_.clear();
    if (!value(0)) return false;
    skip_space();
    // Anything but white space after the value fails the parse, as in "{} x".
    return pos_ == text_.size();
  }
  const Node& node(uint32_t i) const { return nodes_[i]; }

  // The member of an object (the last of equal names, as the document reader keeps), or none.
  std::optional<uint32_t> member(std::optional<uint32_t> object, std::string_view name) const {
    // Accepting an absent object lets apply_chunk chain lookups: with no choice there is no delta,
    // and with no delta no calls.
    if (!object || nodes_[*object].kind != Object) return std::nullopt;
    std::optional<uint32_t> found;
    // Runs to the end instead of stopping at a match, since the last duplicate counts. Index 0
    // ends the list.
    for (uint32_t c = nodes_[*object].first; c; c = nodes_[c].next) {
      const Node& n = nodes_[c];
      if (n.key_escaped ? decode(n.key) == name : n.key == name) found = c;
    }
    return found;
  }
  bool is(std::optional<uint32_t> i, Kind kind) const { return i && nodes_[*i].kind == kind; }
  // A string member's text, decoded.
  std::optional<std::string> string_of(std::optional<uint32_t> i) const {
    if (!is(i, String)) return std::nullopt;
    const Node& n = nodes_[*i];
    return n.escaped ? decode(n.text) : std::string(n.text);
  }
  // A number written as a non-negative integer that fits 64 bits.
  std::optional<uint64_t> unsigned_of(std::optional<uint32_t> i) const {
    if (!is(i, Number)) return std::nullopt;
    uint64_t v = 0;
    for (char c : nodes_[*i].text) {
      // Signs, fractions and exponents end here, so -1, 1.0 and 1e3 all give none.
      if (c < '0' || c > '9') return std::nullopt;
      const uint64_t d = static_cast<uint64_t>(c - '0');
      // Tests before multiplying, so v never wraps. At v = 1844674407370955161 a next digit of 5
      // still fits and gives the 64-bit maximum, while 6 is refused.
      if (v > (UINT64_MAX - d) / 10) return std::nullopt;
      v = v * 10 + d;
    }
    return v;
  }

 private:
  static int hex(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  }
  static std::optional<uint32_t> hex4(std::string_view t, size_t at) {
    if (at + 4 > t.size()) return std::nullopt;
    uint32_t v = 0;
    for (size_t i = at; i < at + 4; ++i) {
      const int h = hex(t[i]);
      if (h < 0) return std::nullopt;
      v = v * 16 + static_cast<uint32_t>(h);
    }
    return v;
  }
  // Raw contents already checked by the scan.
  static std::string decode(std::string_view raw) {
    std::string out;
    out.reserve(raw.size());
    for (size_t i = 0; i < raw.size(); ++i) {
      if (raw[i] != '\\') {
        out.push_back(raw[i]);
        continue;
      }
      // Reads past the backslash without a bounds check, and the dereferences of hex4 below are
      // unchecked too; this holds only because string() has already accepted these contents.
      const char e = raw[++i];
      switch (e) {
        case 'b': out.push_back('\b'); break;
        case 'f': out.push_back('\f'); break;
        case 'n': out.push_back('\n'); break;
        case 'r': out.push_back('\r'); break;
        case 't': out.push_back('\t'); break;
        case 'u': {
          uint32_t cp = *hex4(raw, i + 1);
          i += 4;
          if (cp >= 0xD800 && cp <= 0xDBFF) {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (*hex4(raw, i + 3) - 0xDC00);
            i += 6;
          }
          vesk_pal::utf8_append(out, cp);
          break;
        }
        default: out.push_back(e);  // " \ /
      }
    }
    return out;
  }

  void skip_space() {
    while (pos_ < text_.size() && (text_[pos_] == ' ' || text_[pos_] == '\t' || text_[pos_] == '\n' || text_[pos_] == '\r'))
      ++pos_;
  }
  bool literal(std::string_view word) {
    if (text_.substr(pos_, word.size()) != word) return false;
    pos_ += word.size();
    return true;
  }
  // Scans a string after its opening quote: the raw contents, and whether it holds escapes.
  bool string(std::string_view& out, bool& escaped) {
    const size_t start = pos_;
    escaped = false;
    while (pos_ < text_.size()) {
      const unsigned char c = static_cast<unsigned char>(text_[pos_]);
      if (c == '"') {
        out = text_.substr(start, pos_ - start);
        ++pos_;
        return true;
      }
      // JSON allows control characters in strings only as escapes, so a raw line break fails the
      // parse.
      if (c < 0x20) return false;
      if (c != '\\') {
        ++pos_;
        continue;
      }
      escaped = true;
      if (++pos_ >= text_.size()) return false;
      // Steps over the escaped character as well, so an escaped quote does not end the string.
      const char e = text_[pos_++];
      if (e == 'u') {
        auto cp = hex4(text_, pos_);
        // A low half without a high half before it is refused, and a high half must be followed
        // directly by a low one. decode relies on both.
        if (!cp || (*cp >= 0xDC00 && *cp <= 0xDFFF)) return false;
        pos_ += 4;
        if (*cp >= 0xD800 && *cp <= 0xDBFF) {
          if (text_.substr(pos_, 2) != "\\u") return false;
          auto low = hex4(text_, pos_ + 2);
          if (!low || *low < 0xDC00 || *low > 0xDFFF) return false;
          pos_ += 6;
        }
      } else if (std::string_view("\"\\/bfnrt").find(e) == std::string_view::npos) {
        return false;
      }
    }
    return false;
  }
  bool digits() {
    const size_t start = pos_;
    while (pos_ < text_.size() && text_[pos_] >= '0' && text_[pos_] <= '9') ++pos_;
    return pos_ > start;
  }
  bool number() {
    const size_t start = pos_;
    if (text_[pos_] == '-') ++pos_;
    if (pos_ >= text_.size()) return false;
    // A leading zero stands alone: in "01" the number ends after 0 and the leftover 1 fails the
    // caller's check of what follows.
    if (text_[pos_] == '0') ++pos_;
    else if (!digits()) return false;
    if (pos_ < text_.size() && text_[pos_] == '.') {
      ++pos_;
      if (!digits()) return false;
    }
    if (pos_ < text_.size() && (text_[pos_] == 'e' || text_[pos_] == 'E')) {
      ++pos_;
      if (pos_ < text_.size() && (text_[pos_] == '+' || text_[pos_] == '-')) ++pos_;
      if (!digits()) return false;
    }
    // The last node is still the number's own, because value() added it just before the call and
    // scanning a number adds none.
    nodes_.back().text = text_.substr(start, pos_ - start);
    return true;
  }
  bool value(int depth) {
    skip_space();
    if (pos_ >= text_.size()) return false;
    // An index rather than a reference, since nested values append to nodes_ and may move its
    // storage.
    const uint32_t self = static_cast<uint32_t>(nodes_.size());
    nodes_.emplace_back();
    const char c = text_[pos_];
    switch (c) {
      case 'n': nodes_[self].kind = Null; return literal("null");
      case 't': nodes_[self].kind = True; return literal("true");
      case 'f': nodes_[self].kind = False; return literal("false");
      case '"': {
        ++pos_;
        nodes_[self].kind = String;
        std::string_view raw;
        bool escaped = false;
        if (!string(raw, escaped)) return false;
        nodes_[self].text = raw;
        nodes_[self].escaped = escaped;
        return true;
      }
      case '[':
      case '{': {
        if (depth + 1 > kMaxDepth) return false;
        const bool object = c == '{';
        nodes_[self].kind = object ? Object : Array;
        ++pos_;
        skip_space();
        const char close = object ? '}' : ']';
        if (pos_ < text_.size() && text_[pos_] == close) {
          ++pos_;
          return true;
        }
        uint32_t last = 0;
        for (;;) {
          std::string_view key;
          bool key_escaped = false;
          if (object) {
            skip_space();
            if (pos_ >= text_.size() || text_[pos_] != '"') return false;
            ++pos_;
            if (!string(key, key_escaped)) return false;
            skip_space();
            if (pos_ >= text_.size() || text_[pos_] != ':') return false;
            ++pos_;
          }
          // The nested call appends its own node before any descendants, so the current size is
          // the child's index. The node exists only after that call, which is why the key is
          // stored afterwards.
          const uint32_t child = static_cast<uint32_t>(nodes_.size());
          if (!value(depth + 1)) return false;
          nodes_[child].key = key;
          nodes_[child].key_escaped = key_escaped;
          if (last) nodes_[last].next = child;
          else nodes_[self].first = child;
          last = child;
          skip_space();
          if (pos_ >= text_.size()) return false;
          // A comma commits to another element: a closing bracket right after it fails, because
          // value() accepts none and an object requires a quoted key.
          if (text_[pos_] == ',') {
            ++pos_;
            continue;
          }
          if (text_[pos_] != close) return false;
          ++pos_;
          return true;
        }
      }
      default:
        if (c == '-' || (c >= '0' && c <= '9')) {
          nodes_[self].kind = Number;
          return number();
        }
        return false;
    }
  }

  std::string_view text_;
  size_t pos_ = 0;
  std::vector<Node> nodes_;
};

namespace {

// Applies one parsed chunk (or one whole completion object).
void apply_chunk(StreamAccumulator& acc, const ChunkView& v, const DeltaSink& on_delta) {
  const std::optional<uint32_t> root = 0;
  std::optional<uint32_t> choice;
  // Only the first choice is read. An empty list leaves choice unset, yet usage further down is
  // still taken.
  if (auto choices = v.member(root, "choices"); v.is(choices, ChunkView::Array) && v.node(*choices).first)
    choice = v.node(*choices).first;
  std::optional<uint32_t> delta = v.member(choice, "delta");
  // Streamed chunks carry "delta", a whole completion object "message"; this fallback lets
  // finish_reply use the same code.
  if (!delta) delta = v.member(choice, "message");
  std::optional<uint32_t> calls = v.member(delta, "tool_calls");
  if (!v.is(calls, ChunkView::Array)) calls.reset();

  // A position past the cap refuses the whole chunk, before anything of it is applied.
  if (calls) {
    // Rehearses how the second loop will grow the list. With two calls stored, an element without
    // an index takes 2 and the one after it 3, exactly as the resizing below will place them.
    uint64_t next = acc.tool_calls.size();
    for (uint32_t c = v.node(*calls).first; c; c = v.node(c).next) {
      const uint64_t position = v.unsigned_of(v.member(c, "index")).value_or(next);
      if (position >= kMaxStreamToolCalls) return;
      next = std::max<uint64_t>(next, position + 1);
    }
  }

  if (auto usage = v.member(root, "usage"); v.is(usage, ChunkView::Object)) {
    // Usage is stored only when both numbers are readable; a later chunk that has both replaces
    // the earlier pair.
    auto p = v.unsigned_of(v.member(usage, "prompt_tokens"));
    auto c = v.unsigned_of(v.member(usage, "completion_tokens"));
    if (p && c) acc.usage = std::make_pair(*p, *c);
  }
  if (!delta) return;
  // Empty content is not passed on, so on_delta never receives an empty piece.
  if (auto content = v.string_of(v.member(delta, "content")); content && !content->empty()) {
    acc.content += *content;
    if (on_delta) on_delta(*content);
  }
  if (!calls) return;
  for (uint32_t element = v.node(*calls).first; element; element = v.node(element).next) {
    const size_t position = v.unsigned_of(v.member(element, "index")).value_or(acc.tool_calls.size());
    // A skipped position is filled with empty calls. The reference taken next is renewed for each
    // element, because a resize can move the list.
    if (acc.tool_calls.size() <= position) acc.tool_calls.resize(position + 1);
    StreamToolCall& call = acc.tool_calls[position];
    if (auto id = v.string_of(v.member(element, "id"))) call.id = std::move(*id);
    auto function = v.member(element, "function");
    // Name and arguments are joined in arrival order, so the pieces {"a": and 1} become {"a":1},
    // whereas an id replaces the one before.
    if (auto name = v.string_of(v.member(function, "name"))) call.name += *name;
    if (auto args = v.string_of(v.member(function, "arguments"))) call.arguments += *args;
  }
}

// Surrounding Unicode white space. ASCII white space is stripped here; only an end that is
// still outside ASCII can be another kind of space, and only then is the slow scan needed.
std::string_view trim_line(std::string_view text) {
  auto ascii_space = [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
  while (!text.empty() && ascii_space(text.front())) text.remove_prefix(1);
  while (!text.empty() && ascii_space(text.back())) text.remove_suffix(1);
  if (text.empty() || (static_cast<unsigned char>(text.front()) < 0x80 && static_cast<unsigned char>(text.back()) < 0x80))
    return text;
  return vesk_pal::trim_unicode(text);
}

}  // namespace

void parse_stream_delta(StreamAccumulator& acc, const Json& chunk, const DeltaSink& on_delta) {
  ChunkView view;
  if (view.parse(chunk.dump(-1, ' ', false, Json::error_handler_t::replace))) apply_chunk(acc, view, on_delta);
}

// Keeps acc by reference, so the accumulator must outlive the reader.
StreamReader::StreamReader(StreamAccumulator& acc, DeltaSink on_delta, CancelCheck cancel)
    : acc_(acc), on_delta_(std::move(on_delta)), cancel_(std::move(cancel)), view_(std::make_unique<ChunkView>()) {}
// Defined here because the header only declares ChunkView, and destroying the unique_ptr needs the
// complete type.
StreamReader::~StreamReader() = default;

bool StreamReader::sse_read_events(std::span<const uint8_t> chunk) {
  const std::string_view bytes(reinterpret_cast<const char*>(chunk.data()), chunk.size());
  // The length is tested before appending, so the last piece kept may run past the bound. Nothing
  // is added after that, which leaves raw_ an unbroken prefix of the body.
  if (raw_.size() <= kRawBodyKeep) raw_.append(bytes);
  pending_.append(bytes);
  size_t start = 0;
  // Pieces may end anywhere, even inside a character; an unfinished line waits in pending_ until
  // its newline arrives. line() gets a view into pending_, so the buffer is shortened only after
  // the loop.
  for (size_t nl; (nl = pending_.find('\n', start)) != std::string::npos; start = nl + 1)
    line(std::string_view(pending_).substr(start, nl + 1 - start));
  pending_.erase(0, start);
  // Polled once per piece, after its lines are applied, so text that came with the last piece is
  // kept on cancelling.
  return !(cancel_ && cancel_());
}

void StreamReader::line(std::string_view bytes) {
  // Declared outside the branch because text, and the nodes parsed from it, may point into it
  // until the method returns.
  std::string lossy;
  std::string_view text = bytes;
  if (!vesk_pal::is_valid_utf8(bytes)) {
    lossy = vesk_pal::utf8_lossy(bytes);
    text = lossy;
  }
  text = trim_line(text);
  // Blank lines, comments and other event fields are ignored.
  if (!text.starts_with("data:")) return;
  const std::string_view payload = trim_line(text.substr(5));
  // The end mark is not valid JSON, so it has to be recognised before the parser sees it.
  if (payload == "[DONE]") {
    done_ = true;
    return;
  }
  // Nothing is applied until the whole payload has parsed, so a malformed one leaves the
  // accumulator untouched.
  if (view_->parse(payload)) apply_chunk(acc_, *view_, on_delta_);
}

std::string http_status_text(uint16_t status, std::string_view body_text) {
  // The fallback detail, for a body that is not JSON or has no readable "error".
  std::string detail(first_chars(body_text, 200));
  if (ChunkView body; body.parse(body_text)) {
    const auto error = body.member(0, "error");
    // Handles {"error":{"message":"x"}} first, then {"error":"x"}; in the second form the lookup
    // of "message" finds nothing because the error is no object.
    if (auto message = body.string_of(body.member(error, "message"))) detail = std::move(*message);
    else if (auto text = body.string_of(error)) detail = std::move(*text);
  }
  using vesk_pal::cat;
  switch (status) {
    case 401:
    case 403: return cat("模型服务拒绝了密钥（HTTP ", status, "）：", detail);
    case 404: return cat("模型服务没有这个地址或模型（HTTP 404）：", detail);
    case 429: return cat("模型服务忙或额度用完（HTTP 429）：", detail);
    default: return cat("模型服务出错（HTTP ", status, "）：", detail);
  }
}

bool rejects_stream_options(uint16_t status, std::string_view body_text) {
  // A plain text search, so it works for any error layout, JSON or not. Either name is enough,
  // since a service may complain about the inner field.
  return (status == 400 || status == 422) && (body_text.find("stream_options") != std::string_view::npos ||
                                                body_text.find("include_usage") != std::string_view::npos);
}

vesk_pal::Status finish_reply(StreamAccumulator& acc, const StreamReader& reader, const DeltaSink& on_delta) {
  // Any text, tool call or end mark shows that the stream was understood; reading the body again
  // would then add the same content twice.
  if (reader.done() || !acc.content.empty() || !acc.tool_calls.empty()) return {};
  // A named string, because the nodes of whole point into it until apply_chunk is finished.
  const std::string body = vesk_pal::utf8_lossy(reader.raw_body());
  ChunkView whole;
  // An empty body ends here as well, since value() finds nothing to read.
  if (!whole.parse(body)) return vesk_pal::fail(vesk_pal::cat("模型服务的回答看不懂：", first_chars(body, 200)));
  apply_chunk(acc, whole, on_delta);
  return {};
}

}  // namespace vesk_llm
