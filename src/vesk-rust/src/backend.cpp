// The build backend: its request reader (a small JSON parser that keeps positions, so every
// refusal says where), the reply writer, and the serving loop.
#include "vesk-rust/backend.h"

#include <unistd.h>

#include <cerrno>
#include <mutex>
#include <nlohmann/json.hpp>
#include <set>

#include "vesk-pal/text.h"
#include "vesk-project/project.h"
#include "vesk-rust/builds.h"

namespace vesk_rust {

namespace {

using vesk_pal::cat;

constexpr int kMaxDepth = 128;

struct JMember;

// A parsed JSON value. Object members keep their order and their duplicates.
struct JValue {
  enum class Type : uint8_t { Null, Bool, Unsigned, Negative, Float, String, Array, Object };
  Type type = Type::Null;
  bool boolean = false;
  uint64_t u = 0;
  int64_t i = 0;
  double f = 0;
  std::string text;
  std::vector<JValue> items;
  std::vector<JMember> members;
  size_t end = 0;  // offset of the value's last byte
};

struct JMember {
  std::string key;
  JValue value;
};

struct DecodeError {
  std::string message;
  size_t at = 0;  // offset of the byte the error is reported at
};

class Reader {
 public:
  explicit Reader(std::string_view text) : s_(text) {}

  std::optional<JValue> document(DecodeError& error) {
    error_ = &error;
    skip_space();
    JValue v;
    if (!value(v, 0)) return std::nullopt;
    skip_space();
    if (pos_ < s_.size()) return fail("trailing characters", pos_);
    return v;
  }

 private:
  std::nullopt_t fail(std::string message, size_t at) {
    *error_ = {std::move(message), at};
    return std::nullopt;
  }
  bool failed(std::string message, size_t at) {
    fail(std::move(message), at);
    return false;
  }
  size_t last() const { return s_.empty() ? 0 : s_.size() - 1; }

  void skip_space() {
    while (pos_ < s_.size() && (s_[pos_] == ' ' || s_[pos_] == '\t' || s_[pos_] == '\n' || s_[pos_] == '\r'))
      ++pos_;
  }

  bool value(JValue& v, int depth) {
    if (pos_ >= s_.size()) return failed("EOF while parsing a value", last());
    const char c = s_[pos_];
    switch (c) {
      case '{': return object(v, depth + 1);
      case '[': return array(v, depth + 1);
      case '"':
        v.type = JValue::Type::String;
        if (!string(v.text)) return false;
        v.end = pos_ - 1;
        return true;
      case 't': return literal("true", v, JValue::Type::Bool, true);
      case 'f': return literal("false", v, JValue::Type::Bool, false);
      case 'n': return literal("null", v, JValue::Type::Null, false);
      default:
        if (c == '-' || (c >= '0' && c <= '9')) return number(v);
        return failed("expected value", pos_);
    }
  }

  bool literal(std::string_view word, JValue& v, JValue::Type type, bool b) {
    for (size_t k = 0; k < word.size(); ++k, ++pos_) {
      if (pos_ >= s_.size()) return failed("EOF while parsing a value", last());
      if (s_[pos_] != word[k]) return failed("expected ident", pos_);
    }
    v.type = type;
    v.boolean = b;
    v.end = pos_ - 1;
    return true;
  }

  bool number(JValue& v) {
    const size_t start = pos_;
    const bool negative = s_[pos_] == '-';
    if (negative) ++pos_;
    auto digit = [&] { return pos_ < s_.size() && s_[pos_] >= '0' && s_[pos_] <= '9'; };
    if (!digit()) return failed(pos_ >= s_.size() ? "EOF while parsing a value" : "invalid number", std::min(pos_, last()));
    if (s_[pos_] == '0') {
      ++pos_;
      if (digit()) return failed("invalid number", pos_);
    } else {
      while (digit()) ++pos_;
    }
    bool integral = true;
    if (pos_ < s_.size() && s_[pos_] == '.') {
      integral = false;
      ++pos_;
      if (!digit()) return failed(pos_ >= s_.size() ? "EOF while parsing a value" : "invalid number", std::min(pos_, last()));
      while (digit()) ++pos_;
    }
    if (pos_ < s_.size() && (s_[pos_] == 'e' || s_[pos_] == 'E')) {
      integral = false;
      ++pos_;
      if (pos_ < s_.size() && (s_[pos_] == '+' || s_[pos_] == '-')) ++pos_;
      if (!digit()) return failed(pos_ >= s_.size() ? "EOF while parsing a value" : "invalid number", std::min(pos_, last()));
      while (digit()) ++pos_;
    }
    const std::string text(s_.substr(start, pos_ - start));
    v.end = pos_ - 1;
    if (integral) {
      if (!negative) {
        errno = 0;
        char* e = nullptr;
        const unsigned long long u = std::strtoull(text.c_str(), &e, 10);
        if (errno == 0) {
          v.type = JValue::Type::Unsigned;
          v.u = u;
          return true;
        }
      } else if (auto i = vesk_pal::parse_i64(text)) {
        v.type = JValue::Type::Negative;
        v.i = *i;
        return true;
      }
    }
    v.type = JValue::Type::Float;
    v.f = std::strtod(text.c_str(), nullptr);
    return true;
  }

  static int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  }

  bool hex4(uint32_t& out) {
    out = 0;
    for (int k = 0; k < 4; ++k, ++pos_) {
      if (pos_ >= s_.size()) return failed("EOF while parsing a string", last());
      const int h = hex_value(s_[pos_]);
      if (h < 0) return failed("invalid escape", pos_);
      out = out * 16 + uint32_t(h);
    }
    return true;
  }

  bool string(std::string& out) {
    ++pos_;  // the opening quote
    for (;;) {
      if (pos_ >= s_.size()) return failed("EOF while parsing a string", last());
      const unsigned char c = static_cast<unsigned char>(s_[pos_]);
      if (c == '"') {
        ++pos_;
        return true;
      }
      if (c < 0x20) return failed("control character (\\u0000-\\u001F) found while parsing a string", pos_);
      if (c != '\\') {
        out.push_back(char(c));
        ++pos_;
        continue;
      }
      ++pos_;
      if (pos_ >= s_.size()) return failed("EOF while parsing a string", last());
      const char e = s_[pos_++];
      switch (e) {
        case '"': out.push_back('"'); break;
        case '\\': out.push_back('\\'); break;
        case '/': out.push_back('/'); break;
        case 'b': out.push_back('\b'); break;
        case 'f': out.push_back('\f'); break;
        case 'n': out.push_back('\n'); break;
        case 'r': out.push_back('\r'); break;
        case 't': out.push_back('\t'); break;
        case 'u': {
          uint32_t cp = 0;
          if (!hex4(cp)) return false;
          if (cp >= 0xDC00 && cp <= 0xDFFF) return failed("lone leading surrogate in hex escape", pos_ - 1);
          if (cp >= 0xD800 && cp <= 0xDBFF) {
            if (pos_ + 1 >= s_.size() || s_[pos_] != '\\' || s_[pos_ + 1] != 'u')
              return failed("unexpected end of hex escape", std::min(pos_, last()));
            pos_ += 2;
            uint32_t low = 0;
            if (!hex4(low)) return false;
            if (low < 0xDC00 || low > 0xDFFF) return failed("lone leading surrogate in hex escape", pos_ - 1);
            cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
          }
          vesk_pal::utf8_append(out, char32_t(cp));
          break;
        }
        default: return failed("invalid escape", pos_ - 1);
      }
    }
  }

  bool object(JValue& v, int depth) {
    if (depth > kMaxDepth) return failed("recursion limit exceeded", pos_);
    v.type = JValue::Type::Object;
    ++pos_;
    skip_space();
    if (pos_ < s_.size() && s_[pos_] == '}') {
      v.end = pos_++;
      return true;
    }
    for (;;) {
      if (pos_ >= s_.size()) return failed("EOF while parsing an object", last());
      if (s_[pos_] != '"') return failed(s_[pos_] == '}' ? "trailing comma" : "key must be a string", pos_);
      std::string key;
      if (!string(key)) return false;
      skip_space();
      if (pos_ >= s_.size()) return failed("EOF while parsing an object", last());
      if (s_[pos_] != ':') return failed("expected `:`", pos_);
      ++pos_;
      skip_space();
      JValue member;
      if (!value(member, depth)) return false;
      v.members.push_back(JMember{std::move(key), std::move(member)});
      skip_space();
      if (pos_ >= s_.size()) return failed("EOF while parsing an object", last());
      if (s_[pos_] == '}') {
        v.end = pos_++;
        return true;
      }
      if (s_[pos_] != ',') return failed("expected `,` or `}`", pos_);
      ++pos_;
      skip_space();
    }
  }

  bool array(JValue& v, int depth) {
    if (depth > kMaxDepth) return failed("recursion limit exceeded", pos_);
    v.type = JValue::Type::Array;
    ++pos_;
    skip_space();
    if (pos_ < s_.size() && s_[pos_] == ']') {
      v.end = pos_++;
      return true;
    }
    for (;;) {
      if (pos_ >= s_.size()) return failed("EOF while parsing a list", last());
      if (s_[pos_] == ']') return failed("trailing comma", pos_);
      JValue item;
      if (!value(item, depth)) return false;
      v.items.push_back(std::move(item));
      skip_space();
      if (pos_ >= s_.size()) return failed("EOF while parsing a list", last());
      if (s_[pos_] == ']') {
        v.end = pos_++;
        return true;
      }
      if (s_[pos_] != ',') return failed("expected `,` or `]`", pos_);
      ++pos_;
      skip_space();
    }
  }

  std::string_view s_;
  size_t pos_ = 0;
  DecodeError* error_ = nullptr;
};

// How a value is named when it is not what a member expects.
std::string unexpected(const JValue& v) {
  switch (v.type) {
    case JValue::Type::Null: return "null";
    case JValue::Type::Bool: return v.boolean ? "boolean `true`" : "boolean `false`";
    case JValue::Type::Unsigned: return cat("integer `", v.u, "`");
    case JValue::Type::Negative: return cat("integer `", v.i, "`");
    case JValue::Type::Float: return cat("floating point `", vesk_pal::double_to_text(v.f), "`");
    case JValue::Type::String: return cat("string ", nlohmann::json(v.text).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
    case JValue::Type::Array: return "sequence";
    case JValue::Type::Object: return "map";
  }
  return "value";
}

struct VariantInfo {
  std::string_view tag;
  BackendCommand command;
  std::vector<std::string_view> fields;
  std::string_view name;
};

const std::vector<VariantInfo>& variants() {
  static const std::vector<VariantInfo> v = {
      {"handshake", BackendCommand::Handshake, {"protocol_version"}, "Handshake"},
      {"check", BackendCommand::Check, {"request_id", "doc_version", "project_path", "work_dir", "sdk_path"}, "Check"},
      {"build_preview", BackendCommand::BuildPreview, {"request_id", "doc_version", "project_path", "work_dir", "sdk_path"}, "BuildPreview"},
      {"cancel", BackendCommand::Cancel, {"request_id"}, "Cancel"},
      {"status", BackendCommand::Status, {}, "Status"},
      {"shutdown", BackendCommand::Shutdown, {}, "Shutdown"},
  };
  return v;
}

// One member's value into the request; the error message when it does not fit.
std::optional<std::string> set_field(BackendRequest& r, std::string_view field, const JValue& v) {
  if (field == "project_path" || field == "work_dir" || field == "sdk_path") {
    if (v.type != JValue::Type::String) return cat("invalid type: ", unexpected(v), ", expected path string");
    (field == "project_path" ? r.project_path : field == "work_dir" ? r.work_dir : r.sdk_path) = v.text;
    return std::nullopt;
  }
  const bool narrow = field == "protocol_version";
  const char* expected = narrow ? "u32" : "u64";
  if (v.type == JValue::Type::Negative) return cat("invalid value: ", unexpected(v), ", expected ", expected);
  if (v.type != JValue::Type::Unsigned) return cat("invalid type: ", unexpected(v), ", expected ", expected);
  if (narrow) {
    if (v.u > UINT32_MAX) return cat("invalid value: ", unexpected(v), ", expected ", expected);
    r.protocol_version = uint32_t(v.u);
  } else if (field == "request_id") {
    r.request_id = v.u;
  } else {
    r.doc_version = v.u;
  }
  return std::nullopt;
}

std::string one_of_variants() {
  std::string out = "one of ";
  for (size_t i = 0; i < variants().size(); ++i) out += cat(i ? ", `" : "`", variants()[i].tag, "`");
  return out;
}

// The variant named by a tag value.
std::optional<std::string> variant_of(const JValue& tag, const VariantInfo*& found) {
  if (tag.type != JValue::Type::String) return cat("invalid type: ", unexpected(tag), ", expected variant identifier");
  for (const VariantInfo& v : variants())
    if (v.tag == tag.text) {
      found = &v;
      return std::nullopt;
    }
  return cat("unknown variant `", tag.text, "`, expected ", one_of_variants());
}

std::optional<DecodeError> request_from(const JValue& doc, BackendRequest& r) {
  const VariantInfo* variant = nullptr;
  if (doc.type == JValue::Type::Array) {
    if (doc.items.empty()) return DecodeError{"missing field `cmd`", doc.end};
    if (auto e = variant_of(doc.items[0], variant)) return DecodeError{*e, doc.end};
    r.command = variant->command;
    const size_t given = doc.items.size() - 1;
    for (size_t k = 0; k < variant->fields.size(); ++k) {
      if (k >= given) {
        const size_t n = variant->fields.size();
        return DecodeError{cat("invalid length ", k, ", expected struct variant BackendRequest::", variant->name,
                               " with ", n, n == 1 ? " element" : " elements"),
                           doc.end};
      }
      if (auto e = set_field(r, variant->fields[k], doc.items[k + 1])) return DecodeError{*e, doc.end};
    }
    return std::nullopt;
  }
  if (doc.type != JValue::Type::Object)
    return DecodeError{cat("invalid type: ", unexpected(doc), ", expected internally tagged enum BackendRequest"), doc.end};

  const JValue* tag = nullptr;
  for (const auto& [key, value] : doc.members) {
    if (key != "cmd") continue;
    if (tag) return DecodeError{"duplicate field `cmd`", value.end};
    tag = &value;
  }
  if (!tag) return DecodeError{"missing field `cmd`", doc.end};
  if (auto e = variant_of(*tag, variant)) return DecodeError{*e, tag->end};
  r.command = variant->command;
  std::vector<bool> seen(variant->fields.size(), false);
  for (const auto& [key, value] : doc.members) {
    for (size_t k = 0; k < variant->fields.size(); ++k) {
      if (variant->fields[k] != key) continue;
      if (seen[k]) return DecodeError{cat("duplicate field `", key, "`"), doc.end};
      seen[k] = true;
      if (auto e = set_field(r, key, value)) return DecodeError{*e, doc.end};
    }
  }
  for (size_t k = 0; k < seen.size(); ++k)
    if (!seen[k]) return DecodeError{cat("missing field `", variant->fields[k], "`"), doc.end};
  return std::nullopt;
}

std::string positioned(std::string_view text, const DecodeError& e) {
  size_t line = 1, column = 0;
  const size_t at = std::min(e.at, text.empty() ? 0 : text.size() - 1);
  for (size_t k = 0; k <= at && k < text.size(); ++k) {
    if (text[k] == '\n') {
      ++line;
      column = 0;
    } else {
      ++column;
    }
  }
  return cat(e.message, " at line ", line, " column ", column);
}

using nlohmann::ordered_json;

ordered_json optional_text(const std::optional<std::string>& s) { return s ? ordered_json(*s) : ordered_json(); }

ordered_json diagnostics_json(const std::vector<Diagnostic>& list) {
  ordered_json out = ordered_json::array();
  for (const Diagnostic& d : list) {
    ordered_json o;
    o["level"] = d.level;
    o["code"] = optional_text(d.code);
    o["message"] = d.message;
    o["file"] = optional_text(d.file);
    o["line"] = d.line;
    o["column"] = d.column;
    o["suggestion"] = optional_text(d.suggestion);
    out.push_back(std::move(o));
  }
  return out;
}

struct ReplyJson {
  ordered_json o;
  void operator()(const reply::HandshakeOk&) {
    o["kind"] = "handshake_ok";
    o["protocol_version"] = kBackendProtocolVersion;
    o["capabilities"] = {"check", "diagnostics", "build_preview", "cancel", "ai_structured_check"};
  }
  void operator()(const reply::HandshakeMismatch& r) {
    o["kind"] = "handshake_mismatch";
    o["expected"] = kBackendProtocolVersion;
    o["actual"] = r.actual;
  }
  void operator()(const reply::CheckResult& r) {
    o["kind"] = "check_result";
    o["request_id"] = r.request_id;
    o["doc_version"] = r.doc_version;
    o["elapsed_ms"] = r.elapsed_ms;
    o["diagnostics"] = diagnostics_json(r.diagnostics);
  }
  void operator()(const reply::BuildPreviewResult& r) {
    o["kind"] = "build_preview_result";
    o["request_id"] = r.request_id;
    o["doc_version"] = r.doc_version;
    o["ok"] = r.ok;
    o["dll_path"] = optional_text(r.library_path);
    if (r.timings) {
      ordered_json t;
      t["codegen_ms"] = r.timings->codegen_ms;
      t["check_ms"] = r.timings->check_ms;
      t["compile_link_ms"] = r.timings->compile_link_ms;
      t["total_ms"] = r.timings->total_ms;
      t["cache_hit"] = r.timings->cache_hit;
      o["timings"] = std::move(t);
    } else {
      o["timings"] = nullptr;
    }
    o["diagnostics"] = diagnostics_json(r.diagnostics);
    o["error"] = optional_text(r.error);
  }
  void operator()(const reply::Cancelled& r) {
    o["kind"] = "cancelled";
    o["request_id"] = r.request_id;
  }
  void operator()(const reply::StatusOk&) {
    o["kind"] = "status_ok";
    o["protocol_version"] = kBackendProtocolVersion;
    o["active_requests"] = 0;
  }
  void operator()(const reply::Error& r) {
    o["kind"] = "error";
    o["request_id"] = r.request_id ? ordered_json(*r.request_id) : ordered_json();
    o["message"] = r.message;
  }
};

bool all_text_valid(const ordered_json& j) {
  if (j.is_string()) return vesk_pal::is_valid_utf8(j.get_ref<const std::string&>());
  if (j.is_structured())
    for (const auto& item : j)
      if (!all_text_valid(item)) return false;
  return true;
}

// Lines of a descriptor, each at most kMaxRequestLine bytes; a longer one is skipped whole.
class LineReader {
 public:
  explicit LineReader(int fd) : fd_(fd) {}
  enum class Got : uint8_t { Line, TooLong, End };
  Got next(std::string& line) {
    line.clear();
    bool too_long = false;
    for (;;) {
      if (start_ == buf_.size()) {
        if (!fill()) return too_long ? Got::TooLong : line.empty() ? Got::End : Got::Line;
      }
      const size_t nl = buf_.find('\n', start_);
      const size_t stop = nl == std::string::npos ? buf_.size() : nl;
      if (!too_long) {
        if (line.size() + (stop - start_) > kMaxRequestLine) {
          too_long = true;
          line.clear();
          line.shrink_to_fit();
        } else {
          line.append(buf_, start_, stop - start_);
        }
      }
      start_ = stop;
      if (nl != std::string::npos) {
        ++start_;
        return too_long ? Got::TooLong : Got::Line;
      }
    }
  }

 private:
  bool fill() {
    buf_.resize(65536);
    start_ = 0;
    for (;;) {
      const ssize_t n = ::read(fd_, buf_.data(), buf_.size());
      if (n < 0 && errno == EINTR) continue;
      buf_.resize(n > 0 ? size_t(n) : 0);
      return n > 0;
    }
  }
  int fd_;
  std::string buf_;
  size_t start_ = 0;
};

BackendReply serve_check(const BackendRequest& r) {
  auto project = vesk_project::load_project(r.project_path);
  if (!project) return reply::Error{r.request_id, project.error()};
  auto checked = rustc_check_module(*project, r.work_dir, r.sdk_path);
  if (!checked) return reply::Error{r.request_id, checked.error()};
  return reply::CheckResult{r.request_id, r.doc_version, checked->elapsed_ms, std::move(checked->diagnostics)};
}

BackendReply serve_preview(const BackendRequest& r) {
  reply::BuildPreviewResult out;
  out.request_id = r.request_id;
  out.doc_version = r.doc_version;
  auto project = vesk_project::load_project(r.project_path);
  if (!project) {
    out.error = project.error();
    return out;
  }
  auto built = build_preview_module(*project, r.work_dir, r.sdk_path, false);
  if (!built) {
    out.error = built.error();
    return out;
  }
  out.ok = true;
  out.library_path = built->library_path.string();
  out.timings = PreviewTimings{built->codegen_ms, built->check_ms, built->compile_link_ms, built->total_ms,
                               built->cache_hit};
  out.diagnostics = std::move(built->diagnostics);
  return out;
}

}  // namespace

vesk_pal::Result<BackendRequest> decode_backend_request(std::string_view line) {
  DecodeError error;
  auto doc = Reader(line).document(error);
  if (!doc) return vesk_pal::fail(positioned(line, error));
  BackendRequest r;
  if (auto e = request_from(*doc, r)) return vesk_pal::fail(positioned(line, *e));
  return r;
}

std::string backend_reply_json(const BackendReply& reply) {
  ReplyJson j;
  std::visit(j, reply);
  if (!all_text_valid(j.o)) return "{}";
  return j.o.dump();
}

bool encode_backend_reply(std::FILE* out, const BackendReply& reply) {
  const std::string line = backend_reply_json(reply) + "\n";
  return std::fwrite(line.data(), 1, line.size(), out) == line.size() && std::fflush(out) == 0;
}

int run_build_backend(int in_fd, std::FILE* out) {
  std::mutex cancelled_mutex;
  std::set<uint64_t> cancelled_requests;
  // True when the id was cancelled before; the mark is used up.
  auto take_cancelled = [&](uint64_t id) {
    std::lock_guard lock(cancelled_mutex);
    return cancelled_requests.erase(id) != 0;
  };
  LineReader reader(in_fd);
  std::string raw;
  for (;;) {
    const LineReader::Got got = reader.next(raw);
    if (got == LineReader::Got::End) break;
    if (got == LineReader::Got::TooLong) {
      (void)encode_backend_reply(out, reply::Error{std::nullopt, "request line exceeds 16 MiB"});
      continue;
    }
    const std::string_view line = vesk_pal::trim(raw);
    if (line.empty()) continue;
    if (!vesk_pal::is_valid_utf8(line)) {
      (void)encode_backend_reply(out, reply::Error{std::nullopt, "invalid request JSON: stream did not contain valid UTF-8"});
      continue;
    }
    auto request = decode_backend_request(line);
    if (!request) {
      (void)encode_backend_reply(out, reply::Error{std::nullopt, "invalid request JSON: " + request.error()});
      continue;
    }
    const BackendRequest& r = *request;
    BackendReply answer = reply::StatusOk{};
    switch (r.command) {
      case BackendCommand::Handshake:
        if (r.protocol_version == kBackendProtocolVersion) answer = reply::HandshakeOk{};
        else answer = reply::HandshakeMismatch{r.protocol_version};
        break;
      case BackendCommand::Check:
        answer = take_cancelled(r.request_id) ? BackendReply(reply::Cancelled{r.request_id}) : serve_check(r);
        break;
      case BackendCommand::BuildPreview:
        answer = take_cancelled(r.request_id) ? BackendReply(reply::Cancelled{r.request_id}) : serve_preview(r);
        break;
      case BackendCommand::Cancel: {
        std::lock_guard lock(cancelled_mutex);
        cancelled_requests.insert(r.request_id);
        answer = reply::Cancelled{r.request_id};
        break;
      }
      case BackendCommand::Status: break;
      case BackendCommand::Shutdown:
        (void)encode_backend_reply(out, answer);
        return 0;
    }
    if (!encode_backend_reply(out, answer)) break;
  }
  return 0;
}

}  // namespace vesk_rust

namespace vesk_rust {

std::string check_report_json(const CheckOutput& check) {
  nlohmann::ordered_json o;
  bool ok = true;
  for (const Diagnostic& d : check.diagnostics) ok = ok && d.level != "error";
  o["ok"] = ok;
  o["elapsed_ms"] = check.elapsed_ms;
  o["diagnostics"] = diagnostics_json(check.diagnostics);
  return o.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

}  // namespace vesk_rust
