// urllib.request (Request, urlopen and the buffered Response), urllib.error, and the package
// `urllib` that hands out the three submodules.
#include <cmath>

#include "cont/str_chars.h"
#include "modules/data_items.h"
#include "modules/urllib/urllib.h"
#include "platform-http/http.h"
#include "vesk-pal/text.h"
#include "vorara-max/binding/signature.h"
#include "vorara-max/dict.h"
#include "vorara-max/exceptions.h"
#include "vorara-max/machine.h"
#include "vorara-max/machine/modules.h"
#include "vorara-max/machine/run.h"
#include "vorara-max/modules/data_args.h"
#include "vorara-max/objects.h"
#include "vorara-max/ops/text.h"
#include "vorara-max/type_name.h"

namespace vorara_max::urllib_module {

// Builds the exception, puts `attrs` on its record and marks it raised at the current location
// before handing it to raise_prepared. A class name that is not registered falls back to
// RuntimeError with the same message and attributes.
PyErr raise_with_attrs(Machine& m, std::string_view cls, std::string message,
                       std::vector<std::pair<std::string, Value>> attrs) {
  std::optional<uint8_t> index = builtin_exception_index(cls);
  if (!index) {
    cls = "RuntimeError";
    index = builtin_exception_index(cls);
  }
  const Value exc = new_builtin_exception(m, *index, {heap_new_str(m.heap, message)});
  ExceptionRecord& rec = *heap_get<ExceptionObject>(m.heap, exc)->record;
  rec.attrs = std::move(attrs);
  rec.raised = true;
  rec.raised_at = m.location;
  return raise_prepared(m, exc, cls, std::move(message));
}

namespace {

using data_modules::arg_or_none;
using Headers = std::vector<std::pair<std::string, std::string>>;

// 256 * 1024 * 1024 bytes, the most that urlopen collects in memory for one response.
constexpr size_t kBodyLimit = 268'435'456;

// Compares header names. Only A to Z are folded; other bytes must match exactly, and different
// lengths fail at once.
bool ascii_ieq(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

// The first character upper-cased, the rest lower-cased (full Unicode mappings).
std::string capitalize(std::string_view name) {
  // The whole name counts as one word, so a letter after a hyphen is lower-cased too:
  // `CONTENT-Type` gives `Content-type`. Appending fits mappings that turn one character into
  // several.
  std::string out;
  bool first = true;
  for (size_t i = 0; i < name.size();) {
    const auto b = static_cast<unsigned char>(name[i]);
    size_t len = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
    if (i + len > name.size()) len = 1;
    char32_t cp = len == 1 ? b : len == 2 ? (b & 0x1F) : len == 3 ? (b & 0x0F) : (b & 0x07);
    for (size_t k = 1; k < len; ++k) cp = (cp << 6) | (static_cast<unsigned char>(name[i + k]) & 0x3F);
    if (first)
      str_chars::append_upper(out, cp);
    else
      str_chars::append_lower(out, cp);
    first = false;
    i += len;
  }
  return out;
}

// ---- Request -------------------------------------------------------------------------------

struct RequestState {
  std::string url;
  // Unset and empty are different: an empty vector still counts as data and makes effective_method
  // answer POST.
  std::optional<std::vector<uint8_t>> data;
  Headers headers;
  std::optional<std::string> method;
};

std::string effective_method(const RequestState& r) {
  if (r.method) return *r.method;
  return r.data ? "POST" : "GET";
}

class Request final : public NativeObject {
 public:
  static constexpr NativeTypeId kTypeId{0x766f726172612e75ull, 0x726c726571000001ull};
  explicit Request(RequestState s) : state(std::move(s)) {}
  NativeTypeId type_id() const override { return kTypeId; }
  std::string_view type_name() const override { return "Request"; }
  std::string repr() const override { return "<urllib.request.Request object>"; }
  // `type` and `host` are worked out from the URL on each access, so they cannot go out of step
  // with it. `method` shows just what was given and is None otherwise, while get_method fills in
  // GET or POST.
  std::optional<NativeAttrValue> get_attr(std::string_view name) const override {
    if (name == "full_url") return NativeAttrValue{state.url};
    if (name == "type") return NativeAttrValue{url_split(state.url, "", true).scheme};
    if (name == "host") return NativeAttrValue{url_split(state.url, "", true).netloc};
    if (name == "method") {
      if (!state.method) return NativeAttrValue{NativeAttrValue::None{}};
      return NativeAttrValue{*state.method};
    }
    return std::nullopt;
  }
  std::span<const NativeMethod> methods() const override;
  RequestState state;
};

// Returns null for a value that is not a native object or not a T. urlopen uses this to tell a
// Request from a URL text; the methods dereference it directly, relying on `self` having the right
// type.
template <class T>
T* object_of(Machine& m, Value v) {
  const auto* n = heap_get<NativeHeapObject>(m.heap, v);
  return n ? native_cast<T>(n->object.get()) : nullptr;
}

// No data and None both give an unset optional, which is a success and not an error. A str is
// refused, so the caller has to choose the encoding; urlencode output must be turned into bytes
// first.
VmResult<std::optional<std::vector<uint8_t>>> data_arg(Machine& m, std::optional<Value> v) {
  using Out = std::optional<std::vector<uint8_t>>;
  if (!v || v->is_none()) return Out{};
  if (const auto* b = heap_get<BytesObject>(m.heap, *v)) return Out{b->data};
  if (const auto* b = heap_get<ByteArrayObject>(m.heap, *v)) return Out{b->data};
  return vesk_pal::fail(pyerr_new(
      "TypeError", "POST data should be bytes, an iterable of bytes, or a file object. It cannot be of type str."));
}

PyErr unknown_url_type(std::string_view url) {
  return pyerr_new("ValueError", vesk_pal::cat("unknown url type: ", str_repr(url)));
}

// Checks the argument types first and the URL last, so a wrong `headers` is reported before an
// unknown url type. Header values go through value_str, so the number 5 is stored as `5`. Slot 5
// is `method`, counted in the signature in kRequestEntries.
VmResult<Value> request_new(Machine& m, const BoundArgs& a) {
  RequestState s;
  s.url = VESK_TRY(arg_str_or_bytes(m.heap, *a.slots[0], "url"));
  s.data = VESK_TRY(data_arg(m, arg_or_none(a, 1)));
  if (auto h = arg_or_none(a, 2)) {
    const auto* d = heap_get<DictObject>(m.heap, *h);
    if (!d) return vesk_pal::fail(pyerr_new("TypeError", "headers 要是 dict"));
    for (const auto& e : d->table.entries())
      s.headers.emplace_back(capitalize(value_str(m.heap, e.key)), value_str(m.heap, e.value));
  }
  if (auto v = arg_or_none(a, 5)) s.method = VESK_TRY(arg_str_or_bytes(m.heap, *v, "method"));
  if (s.url.find("://") == std::string::npos) return vesk_pal::fail(unknown_url_type(s.url));
  return heap_alloc(m.heap, NativeHeapObject{std::make_unique<Request>(std::move(s))});
}

VmResult<Value> get_method(Machine& m, Value self, const BoundArgs&) {
  return heap_new_str(m.heap, effective_method(object_of<Request>(m, self)->state));
}
VmResult<Value> get_full_url(Machine& m, Value self, const BoundArgs&) {
  return heap_new_str(m.heap, object_of<Request>(m, self)->state.url);
}
VmResult<Value> add_header(Machine& m, Value self, const BoundArgs& a) {
  const std::string key = VESK_TRY(arg_str_or_bytes(m.heap, *a.slots[0], "key"));
  std::string val = value_str(m.heap, *a.slots[1]);
  Headers& h = object_of<Request>(m, self)->state.headers;
  // Old entries go first, whatever their case, so the new value replaces them and moves to the
  // end. Adding `ACCEPT` after `Accept` leaves a single `Accept`.
  std::erase_if(h, [&](const auto& p) { return ascii_ieq(p.first, key); });
  h.emplace_back(capitalize(key), std::move(val));
  return Value::none();
}
VmResult<Value> has_header(Machine& m, Value self, const BoundArgs& a) {
  const std::string name = VESK_TRY(arg_str_or_bytes(m.heap, *a.slots[0], "header_name"));
  for (const auto& [k, v] : object_of<Request>(m, self)->state.headers)
    if (ascii_ieq(k, name)) return Value::from_bool(true);
  return Value::from_bool(false);
}
VmResult<Value> get_header(Machine& m, Value self, const BoundArgs& a) {
  const std::string name = VESK_TRY(arg_str_or_bytes(m.heap, *a.slots[0], "header_name"));
  for (const auto& [k, v] : object_of<Request>(m, self)->state.headers)
    if (ascii_ieq(k, name)) return heap_new_str(m.heap, v);
  // The default still belongs to the argument slots, so the caller gets a reference of its own
  // through incref.
  const Value fallback = a.slots[1] ? *a.slots[1] : Value::none();
  incref(m.heap, fallback);
  return fallback;
}

constexpr NativeMethod kRequestMethods[] = {
    {"get_method", "get_method()", &get_method},
    {"get_full_url", "get_full_url()", &get_full_url},
    {"add_header", "add_header(key, val)", &add_header},
    {"has_header", "has_header(header_name)", &has_header},
    {"get_header", "get_header(header_name, default=None)", &get_header},
};

// ---- Response ------------------------------------------------------------------------------

class Response final : public NativeObject {
 public:
  static constexpr NativeTypeId kTypeId{0x766f726172612e75ull, 0x726c726573700001ull};
  NativeTypeId type_id() const override { return kTypeId; }
  std::string_view type_name() const override { return "HTTPResponse"; }
  std::string repr() const override { return "<http.client.HTTPResponse object>"; }
  std::optional<NativeAttrValue> get_attr(std::string_view name) const override {
    if (name == "status" || name == "code") return NativeAttrValue{int64_t{status}};
    if (name == "reason" || name == "msg") return NativeAttrValue{reason};
    if (name == "url") return NativeAttrValue{url};
    if (name == "closed") return NativeAttrValue{closed};
    // Counts the unread bytes. The subtraction relies on `pos` not passing the end of `body`,
    // which slice_bytes keeps.
    if (name == "length") return NativeAttrValue{static_cast<int64_t>(body.size() - pos)};
    return std::nullopt;
  }
  std::span<const NativeMethod> methods() const override;

  std::string url;
  uint16_t status = 0;
  std::string reason;
  Headers headers;
  std::vector<uint8_t> body;
  size_t pos = 0;
  bool closed = false;
};

// Takes the bytes from `pos` up to `end` and moves the read position. Callers must pass an `end`
// that is not below `pos` and not above the body size.
Value slice_bytes(Machine& m, Response& r, size_t end) {
  // The whole body read at once moves into the bytes object, leaving nothing to read.
  if (r.pos == 0 && end == r.body.size()) {
    std::vector<uint8_t> out = std::move(r.body);
    r.body.clear();
    return heap_alloc(m.heap, BytesObject{std::move(out)});
  }
  std::vector<uint8_t> out(r.body.begin() + static_cast<ptrdiff_t>(r.pos), r.body.begin() + static_cast<ptrdiff_t>(end));
  r.pos = end;
  return heap_alloc(m.heap, BytesObject{std::move(out)});
}

VmResult<Value> read(Machine& m, Value self, const BoundArgs& a) {
  Response& r = *object_of<Response>(m, self);
  size_t end = r.body.size();
  if (auto v = arg_or_none(a, 0)) {
    const int64_t amt = VESK_TRY(arg_to_i64(m.heap, *v, "amt"));
    // The end is capped at the body size: at position 4 of 10 bytes, an amount of 8 gives min(10,
    // 12) = 10. Zero or less gives empty bytes and leaves the position alone. The sum is unsigned,
    // so a large amount does not overflow.
    end = amt <= 0 ? r.pos : std::min<uint64_t>(r.body.size(), r.pos + static_cast<uint64_t>(amt));
  }
  return slice_bytes(m, r, end);
}

VmResult<Value> readline(Machine& m, Value self, const BoundArgs&) {
  Response& r = *object_of<Response>(m, self);
  size_t end = r.body.size();
  // The newline is part of the line. For `ab\ncd` the calls return bytes 0 to 3, then 3 to 5, then
  // empty bytes, which tells the caller that the body is used up.
  for (size_t i = r.pos; i < r.body.size(); ++i)
    if (r.body[i] == '\n') {
      end = i + 1;
      break;
    }
  return slice_bytes(m, r, end);
}

VmResult<Value> getcode(Machine& m, Value self, const BoundArgs&) {
  return Value::small_int(object_of<Response>(m, self)->status);
}
VmResult<Value> geturl(Machine& m, Value self, const BoundArgs&) {
  return heap_new_str(m.heap, object_of<Response>(m, self)->url);
}

VmResult<Value> getheader(Machine& m, Value self, const BoundArgs& a) {
  const std::string name = VESK_TRY(arg_str_or_bytes(m.heap, *a.slots[0], "name"));
  // Repeated headers are joined with a comma in the order they arrived. `found` is kept apart from
  // `joined` because a header may be present with an empty value, and then the default must not be
  // used.
  std::string joined;
  bool found = false;
  for (const auto& [k, v] : object_of<Response>(m, self)->headers)
    if (ascii_ieq(k, name)) {
      if (found) joined += ", ";
      joined += v;
      found = true;
    }
  if (found) return heap_new_str(m.heap, std::move(joined));
  const Value fallback = a.slots[1] ? *a.slots[1] : Value::none();
  incref(m.heap, fallback);
  return fallback;
}

VmResult<Value> getheaders(Machine& m, Value self, const BoundArgs&) {
  std::vector<Value> items;
  for (const auto& [k, v] : object_of<Response>(m, self)->headers)
    items.push_back(heap_new_tuple(m.heap, {heap_new_str(m.heap, k), heap_new_str(m.heap, v)}));
  return heap_new_list(m.heap, std::move(items));
}

VmResult<Value> info(Machine& m, Value self, const BoundArgs&) {
  // A dict has one entry per key, so repeated headers such as Set-Cookie do not all survive here;
  // getheaders lists them one by one. The string references made for the pairs are given back
  // below.
  std::vector<std::pair<Value, Value>> pairs;
  for (const auto& [k, v] : object_of<Response>(m, self)->headers)
    pairs.emplace_back(heap_new_str(m.heap, k), heap_new_str(m.heap, v));
  auto dict = dict_from_pairs(m.heap, pairs);
  for (auto& [k, v] : pairs) {
    value_decref(m.heap, k);
    value_decref(m.heap, v);
  }
  return dict;
}

VmResult<Value> close(Machine& m, Value self, const BoundArgs&) {
  object_of<Response>(m, self)->closed = true;
  return Value::none();
}
VmResult<Value> enter(Machine& m, Value self, const BoundArgs&) {
  incref(m.heap, self);
  return self;
}
VmResult<Value> exit(Machine& m, Value self, const BoundArgs&) {
  object_of<Response>(m, self)->closed = true;
  // False tells the `with` statement not to swallow an exception raised in its body.
  return Value::from_bool(false);
}

constexpr NativeMethod kResponseMethods[] = {
    {"read", "read(amt=None)", &read},
    {"readline", "readline(limit=-1)", &readline},
    {"getcode", "getcode()", &getcode},
    {"geturl", "geturl()", &geturl},
    {"getheader", "getheader(name, default=None)", &getheader},
    {"getheaders", "getheaders()", &getheaders},
    {"info", "info()", &info},
    {"close", "close()", &close},
    {"__enter__", "__enter__()", &enter},
    {"__exit__", "__exit__(*args)", &exit},
};

// ---- urlopen -------------------------------------------------------------------------------

bool is_token(std::string_view method) {
  // The method must be one unbroken word: `GET /x` fails at the space, and an empty text fails
  // here because the loop would accept it.
  if (method.empty()) return false;
  for (unsigned char c : method) {
    const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                    std::string_view("!#$%&'*+-.^_`|~").find(static_cast<char>(c)) != std::string_view::npos;
    if (!ok) return false;
  }
  return true;
}

// Either character would end a header line early in the block that urlopen builds and start
// another one.
bool has_line_break(std::string_view t) { return t.find_first_of("\r\n") != std::string_view::npos; }

// Turns seconds into whole seconds, rounding up: 2.1 gives 3 and 0.2 gives 1, as do zero and
// negative values. NaN needs its own test because it fails both comparisons below, and the range
// is limited because casting a double that does not fit is undefined.
VmResult<uint32_t> timeout_arg(Machine& m, std::optional<Value> v) {
  if (!v || v->is_none()) return 60u;
  const double secs = VESK_TRY(arg_to_f64(m.heap, *v, "timeout"));
  if (std::isnan(secs)) return 1u;
  const double up = std::ceil(secs);
  if (up < 1) return 1u;
  if (up > 4294967295.0) return 4294967295u;
  return static_cast<uint32_t>(up);
}

VmResult<Value> urlopen(Machine& m, const BoundArgs& a) {
  RequestState s;
  if (const Request* r = object_of<Request>(m, *a.slots[0])) {
    // Works on a copy, so the data argument and later steps do not change the caller's Request,
    // which can be opened again.
    s = r->state;
  } else {
    s.url = VESK_TRY(arg_str_or_bytes(m.heap, *a.slots[0], "url"));
    if (s.url.find("://") == std::string::npos) return vesk_pal::fail(unknown_url_type(s.url));
  }
  // Data passed to urlopen replaces the data of the Request; without it the Request keeps its own.
  if (auto data = VESK_TRY(data_arg(m, arg_or_none(a, 1)))) s.data = std::move(data);
  const std::string scheme = url_split(s.url, "", true).scheme;
  if (scheme != "http" && scheme != "https") {
    const std::string reason = vesk_pal::cat("unknown url type: ", scheme);
    return vesk_pal::fail(raise_with_attrs(m, "urllib.error.URLError", vesk_pal::cat("<urlopen error ", reason, ">"),
                                           {{"reason", heap_new_str(m.heap, reason)}}));
  }
  const uint32_t timeout = VESK_TRY(timeout_arg(m, arg_or_none(a, 2)));

  // Tells whether the caller set a header under some spelling, so the defaults below are added
  // only where they would not double it.
  auto named = [&](std::string_view name) {
    for (const auto& [k, v] : s.headers)
      if (ascii_ieq(k, name)) return true;
    return false;
  };
  std::string block;
  if (!named("user-agent")) block += "User-Agent: Python-urllib/3.12\r\n";
  if (s.data && !named("content-type")) block += "Content-Type: application/x-www-form-urlencoded\r\n";
  for (const auto& [k, v] : s.headers) {
    // Checked here, just before the block is built, since Request and add_header store names and
    // values without this test.
    if (has_line_break(k) || has_line_break(v))
      return vesk_pal::fail(pyerr_new("ValueError", vesk_pal::cat("header 里不能有回车或换行：", k)));
    block += vesk_pal::cat(k, ": ", v, "\r\n");
  }
  const std::string method = effective_method(s);
  // libcurl writes the method into the request line as it stands.
  if (!is_token(method))
    return vesk_pal::fail(pyerr_new("ValueError", vesk_pal::cat("HTTP 方法名不合法：", str_repr(method))));

  std::vector<uint8_t> body;
  bool too_large = false;
  const std::vector<uint8_t> empty;
  const std::vector<uint8_t>& sent = s.data ? *s.data : empty;
  auto result = platform_http::http_request(method, s.url, block, sent, timeout, [&](std::span<const uint8_t> piece) {
    // Tested before the piece is added, so `body` does not grow past the limit. The flag records
    // why the transfer was stopped, and it is read before `result` so that this case raises
    // MemoryError and not URLError.
    if (body.size() + piece.size() > kBodyLimit) {
      too_large = true;
      return false;
    }
    body.insert(body.end(), piece.begin(), piece.end());
    return true;
  }, [&](uint64_t length) {
    // Room for the whole body at once; a HEAD answer names a length but brings no body.
    if (length <= kBodyLimit && method != "HEAD") body.reserve(static_cast<size_t>(length));
  });
  if (too_large)
    return vesk_pal::fail(pyerr_new("MemoryError", vesk_pal::cat("urlopen 的响应超过 ", kBodyLimit, " 字节")));
  if (!result) {
    const std::string& reason = result.error();
    return vesk_pal::fail(raise_with_attrs(m, "urllib.error.URLError", vesk_pal::cat("<urlopen error ", reason, ">"),
                                           {{"reason", heap_new_str(m.heap, reason)}}));
  }

  auto response = std::make_unique<Response>();
  const std::string& text = result->header_text;
  size_t start = 0;
  bool status_line = true;
  while (start <= text.size()) {
    size_t end = text.find("\r\n", start);
    if (end == std::string::npos) end = text.size();
    const std::string_view line(text.data() + start, end - start);
    // The reason is what follows the second space: in `HTTP/1.1 404 Not Found` the spaces are at 8
    // and 12, which gives `Not Found`. A status line without a second space leaves it empty. The
    // status number itself comes from `result`.
    if (status_line) {
      const size_t first = line.find(' ');
      const size_t second = first == std::string_view::npos ? first : line.find(' ', first + 1);
      if (second != std::string_view::npos) response->reason = std::string(line.substr(second + 1));
      status_line = false;
    } else if (const size_t colon = line.find(':'); colon != std::string_view::npos) {
      // Split at the first colon, so the value keeps later ones: `Host: a:80` gives `a:80`. Lines
      // without a colon, such as the blank one at the end, are skipped.
      response->headers.emplace_back(std::string(trim_white_space(line.substr(0, colon))),
                                     std::string(trim_white_space(line.substr(colon + 1))));
    }
    // Without this break `start` would step past the end of the text after a last line that has no
    // line break.
    if (end == text.size()) break;
    start = end + 2;
  }
  response->status = result->status;
  // Statuses from 400 up raise HTTPError instead of returning a response, and the body is dropped.
  // The script can read the number as `code` or `status`, along with `reason` and `url`.
  if (response->status >= 400) {
    const std::string message = vesk_pal::cat("HTTP Error ", response->status, ": ", response->reason);
    const auto code = static_cast<int64_t>(response->status);
    return vesk_pal::fail(raise_with_attrs(m, "urllib.error.HTTPError", message,
                                           {{"code", Value::small_int(code)},
                                            {"reason", heap_new_str(m.heap, response->reason)},
                                            {"url", heap_new_str(m.heap, s.url)},
                                            {"status", Value::small_int(code)}}));
  }
  response->url = s.url;
  response->body = std::move(body);
  return heap_alloc(m.heap, NativeHeapObject{std::move(response)});
}

constexpr NativeEntry kRequestEntries[] = {
    {"Request(url, data=None, headers=None, origin_req_host=None, unverifiable=False, method=None)", &request_new,
     true},
    {"urlopen(url, data=None, timeout=None, *, context=None)", &urlopen},
};

std::optional<Value> error_attr(Machine& m, std::string_view name) {
  if (name != "URLError" && name != "HTTPError") return std::nullopt;
  // The index is dereferenced without a test, so both names must be registered as builtin
  // exceptions under `urllib.error.`.
  return intern_builtin_object(m, BuiltinId::exc(*builtin_exception_index(vesk_pal::cat("urllib.error.", name))));
}

std::optional<Value> package_attr(Machine& m, std::string_view name) {
  // Names other than these three give nullopt, so the package has no attributes of its own beyond
  // its submodules.
  if (name != "parse" && name != "error" && name != "request") return std::nullopt;
  return named_module_object(m, vesk_pal::cat("urllib.", name));
}

}  // namespace

std::span<const NativeMethod> Request::methods() const { return kRequestMethods; }
std::span<const NativeMethod> Response::methods() const { return kResponseMethods; }

// The package and urllib.error have no function table and answer through an attribute function;
// urllib.request has a table and no such function.
NativeModuleRow package_row() { return {"urllib", {}, &package_attr}; }
NativeModuleRow request_row() { return {"urllib.request", kRequestEntries, nullptr}; }
NativeModuleRow error_row() { return {"urllib.error", {}, &error_attr}; }

}  // namespace vorara_max::urllib_module
