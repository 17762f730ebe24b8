// urllib.parse: percent-encoding, query strings, splitting and joining, and the result
// objects. Every operation works on UTF-8 bytes; nothing is validated and nothing raises for
// a malformed URL.
#include <algorithm>
#include <unordered_map>

#include "modules/data_items.h"
#include "modules/urllib/urllib.h"
#include "cont/str_chars.h"
#include "vesk-pal/text.h"
#include "vorara-max/binding/signature.h"
#include "vorara-max/bytes/codecs.h"
#include "vorara-max/dict.h"
#include "vorara-max/machine.h"
#include "vorara-max/modules/data_args.h"
#include "vorara-max/objects.h"
#include "vorara-max/ops/text.h"
#include "vorara-max/truth.h"
#include "vorara-max/type_name.h"

namespace vorara_max::urllib_module {
namespace {

std::string utf8_replace(std::string_view bytes) {
  auto text = decode_bytes(bytes, "utf-8", "replace");
  return text ? std::move(*text) : vesk_pal::utf8_lossy(bytes);
}

// The code point starting at byte `i` of valid UTF-8 text and its length.
std::pair<char32_t, size_t> code_point_at(std::string_view t, size_t i) {
  const auto b = static_cast<unsigned char>(t[i]);
  size_t len = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
  // A character cut off by the end of the text is taken as one byte, so the loop below does not
  // read past `t`. `i` itself must lie inside the text.
  if (i + len > t.size()) len = 1;
  // The mask strips the length bits from the lead byte, and the loop adds six bits per
  // continuation byte. For C3 A9: 0xC3 & 0x1F is 3, shifted to 0xC0, and 0xA9 & 0x3F is 0x29,
  // which gives U+00E9.
  char32_t cp = len == 1 ? b : len == 2 ? (b & 0x1F) : len == 3 ? (b & 0x0F) : (b & 0x07);
  for (size_t k = 1; k < len; ++k) cp = (cp << 6) | (static_cast<unsigned char>(t[i + k]) & 0x3F);
  return {cp, len};
}

}  // namespace

// Returns a view into the caller's text, which must outlive the result. White space is judged by
// code point, not by byte, and text made up of white space alone comes back empty.
std::string_view trim_white_space(std::string_view t) {
  while (!t.empty()) {
    auto [cp, len] = code_point_at(t, 0);
    if (!str_chars::is_space(cp)) break;
    t.remove_prefix(len);
  }
  while (!t.empty()) {
    // Walks back over continuation bytes (binary 10xxxxxx) to the lead byte, so a final character
    // stored as E3 80 80 is tested and removed as one unit of three bytes.
    size_t start = t.size() - 1;
    while (start > 0 && (static_cast<unsigned char>(t[start]) & 0xC0) == 0x80) --start;
    auto [cp, len] = code_point_at(t, start);
    if (!str_chars::is_space(cp)) break;
    t.remove_suffix(t.size() - start);
  }
  return t;
}

namespace {

bool always_kept(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '.' ||
         c == '-' || c == '~';
}

// The -1 lets percent_decode tell a wrong digit from the digit 0, so test for it before
// calculating with the result.
int hex_value(unsigned char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

bool is_scheme_char(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '-' ||
         c == '.';
}

std::string ascii_lower(std::string_view t) {
  std::string out(t);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

}  // namespace

// Gives callers UTF-8 text from either kind of argument. Bytes are decoded with replacement, so
// ill-formed input does not fail. Where the exact bytes matter, quote_string_arg and query_part
// are used instead.
VmResult<std::string> arg_str_or_bytes(const Heap& heap, Value v, std::string_view param) {
  if (const auto* s = heap_get<StrObject>(heap, v)) return s->text;
  if (const auto* b = heap_get<BytesObject>(heap, v))
    return utf8_replace({reinterpret_cast<const char*>(b->data.data()), b->data.size()});
  if (const auto* b = heap_get<ByteArrayObject>(heap, v))
    return utf8_replace({reinterpret_cast<const char*>(b->data.data()), b->data.size()});
  return vesk_pal::fail(pyerr_new("TypeError", vesk_pal::cat(param, " 要是 str 或 bytes，不是 ", type_name(heap, v))));
}

// Works byte by byte, so a non-ASCII character becomes one escape per UTF-8 byte: é (C3 A9) gives
// `%C3%A9`. A `%` is escaped too unless `safe` lists it, so quoting twice turns `%20` into
// `%2520`.
std::string quote_bytes(std::string_view data, std::string_view safe, bool plus) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(data.size());
  for (char ch : data) {
    const auto c = static_cast<unsigned char>(ch);
    // Tested before the space rule, so a space listed in `safe` stays a space even with `plus`.
    // The `< 0x80` test stops a non-ASCII character in `safe` from matching single bytes of some
    // other character.
    if (always_kept(c) || (c < 0x80 && safe.find(ch) != std::string_view::npos)) {
      out += ch;
    } else if (plus && c == ' ') {
      out += '+';
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

// Collects raw bytes first and decodes them as UTF-8 at the end, because one character may be
// spread over several escapes: `%C3%A9` is é only once both bytes are together. Bytes that form no
// valid text are replaced, not reported.
std::string percent_decode(std::string_view text, bool plus) {
  std::string bytes;
  bytes.reserve(text.size());
  for (size_t p = 0; p < text.size();) {
    const auto c = static_cast<unsigned char>(text[p]);
    // Both digits must lie inside the text and be hex. Otherwise the `%` is copied and the scan
    // moves on by one byte, so `%%41` gives `%A` and a trailing `%4` stays unchanged.
    if (c == '%' && p + 2 < text.size() &&
        hex_value(static_cast<unsigned char>(text[p + 1])) >= 0 &&
        hex_value(static_cast<unsigned char>(text[p + 2])) >= 0) {
      bytes += static_cast<char>(hex_value(static_cast<unsigned char>(text[p + 1])) * 16 +
                                 hex_value(static_cast<unsigned char>(text[p + 2])));
      p += 3;
      continue;
    }
    // An escaped plus, `%2B`, was handled above and stays a `+`; only a `+` that stands in the
    // input can become a space.
    bytes += plus && c == '+' ? ' ' : static_cast<char>(c);
    ++p;
  }
  return utf8_replace(bytes);
}

// Cuts the scheme and netloc off the front, then the fragment and query off the back; what is left
// in `rest` is the path. The results are copies and do not depend on `url`.
UrlParts url_split(std::string_view url, std::string_view default_scheme, bool allow_fragments) {
  UrlParts out;
  std::string_view rest = url;
  const size_t colon = url.find(':');
  // Text before the first colon is a scheme if it starts with a letter and holds scheme characters
  // only. So `localhost:80` splits into scheme `localhost` and path `80`, while `/a:b` and `a/b:c`
  // have no scheme.
  bool has_scheme = colon != std::string_view::npos && colon > 0 &&
                    ((url[0] >= 'A' && url[0] <= 'Z') || (url[0] >= 'a' && url[0] <= 'z'));
  for (size_t i = 0; has_scheme && i < colon; ++i)
    if (!is_scheme_char(static_cast<unsigned char>(url[i]))) has_scheme = false;
  if (has_scheme) {
    out.scheme = ascii_lower(url.substr(0, colon));
    rest = url.substr(colon + 1);
  } else {
    out.scheme = std::string(default_scheme);
  }
  if (rest.starts_with("//")) {
    const size_t end = rest.find_first_of("/?#", 2);
    out.netloc = std::string(rest.substr(2, end == std::string_view::npos ? std::string_view::npos : end - 2));
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end);
  }
  if (allow_fragments) {
    // The fragment is cut before the query, so a `?` behind the `#` belongs to the fragment:
    // `p?a#b?c` gives query `a` and fragment `b?c`. With `allow_fragments` off, the `#` stays in
    // the path or query.
    if (const size_t hash = rest.find('#'); hash != std::string_view::npos) {
      out.fragment = std::string(rest.substr(hash + 1));
      rest = rest.substr(0, hash);
    }
  }
  if (const size_t q = rest.find('?'); q != std::string_view::npos) {
    out.query = std::string(rest.substr(q + 1));
    rest = rest.substr(0, q);
  }
  out.path = std::string(rest);
  return out;
}

// Builds the text from the inside out: path and params, netloc and scheme in front, query and
// fragment behind. Empty parts leave no separator, so a bare `?` from a split URL is not rebuilt.
std::string url_unsplit(std::string_view scheme, std::string_view netloc, std::string_view path,
                        std::string_view params, std::string_view query, std::string_view fragment, bool six) {
  static constexpr std::string_view kMarkerSchemes[] = {"http", "https", "ftp", "ws", "wss", "file"};
  std::string u(path);
  if (six && !params.empty()) u = vesk_pal::cat(u, ";", params);
  if (!netloc.empty()) {
    // Without this slash the path would run into the host: netloc `h` and path `a` would give
    // `//ha`.
    if (!u.empty() && u[0] != '/') u = "/" + u;
    u = vesk_pal::cat("//", netloc, u);
  } else if (u.starts_with("/")) {
    // With these schemes an absolute path without a netloc still gets the `//` mark, so scheme
    // `file` and path `/tmp/x` end up with three slashes after the colon.
    for (std::string_view s : kMarkerSchemes)
      if (s == scheme) {
        u = "//" + u;
        break;
      }
  }
  if (!scheme.empty()) u = vesk_pal::cat(scheme, ":", u);
  if (!query.empty()) u = vesk_pal::cat(u, "?", query);
  if (!fragment.empty()) u = vesk_pal::cat(u, "#", fragment);
  return u;
}

// Resolves the segments on a stack of views into `path`. `/a/b/../c` splits into an empty segment,
// a, b, .. and c; the b is popped and the result is `/a/c`.
std::string remove_dot_segments(std::string_view path) {
  std::vector<std::string_view> segments;
  for (size_t start = 0;;) {
    const size_t slash = path.find('/', start);
    segments.push_back(path.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start));
    if (slash == std::string_view::npos) break;
    start = slash + 1;
  }
  std::vector<std::string_view> stack;
  for (size_t i = 0; i < segments.size(); ++i) {
    const bool last = i + 1 == segments.size();
    if (segments[i] == ".") {
      // A final `.` or `..` names a directory, so an empty segment keeps the closing slash:
      // `/a/b/..` gives `/a/`.
      if (last) stack.emplace_back();
    } else if (segments[i] == "..") {
      // The bottom entry is not popped. In an absolute path it is the empty segment before the
      // first slash, so `/../x` gives `/x` with its leading slash.
      if (stack.size() > 1) stack.pop_back();
      if (last) stack.emplace_back();
    } else {
      stack.push_back(segments[i]);
    }
  }
  std::string out;
  for (size_t i = 0; i < stack.size(); ++i) {
    if (i > 0) out += '/';
    out += stack[i];
  }
  return out;
}

// Picks netloc, path and query level by level and rebuilds the text from them. For base path
// `/a/b` and url `../c` the joined path is `/a/../c`, cleaned to `/c`. The scheme comes from the
// base and the fragment from `url`.
std::string url_join(std::string_view base, std::string_view url) {
  if (base.empty()) return std::string(url);
  if (url.empty()) return std::string(base);
  const UrlParts b = url_split(base, "", true);
  const UrlParts u = url_split(url, "", true);
  // A url with a different scheme is complete and comes back unchanged. url_split lower-cased both
  // schemes, so case does not count.
  if (!u.scheme.empty() && u.scheme != b.scheme) return std::string(url);
  std::string netloc, path, query;
  if (!u.netloc.empty()) {
    netloc = u.netloc;
    path = u.path;
    query = u.query;
  } else {
    netloc = b.netloc;
    if (!u.path.empty()) {
      if (u.path[0] == '/') {
        path = u.path;
      } else {
        const size_t slash = b.path.rfind('/');
        // Keeps the base path up to and including its last slash. A base with a host but no slash
        // in its path gets `/`.
        const std::string prefix =
            slash == std::string::npos ? (b.netloc.empty() ? "" : "/") : b.path.substr(0, slash + 1);
        path = prefix + u.path;
      }
      query = u.query;
    } else {
      path = b.path;
      // With an empty path the base query is kept unless `url` has one: `#x` keeps path and query,
      // `?y` keeps the path.
      query = u.query.empty() ? b.query : u.query;
    }
  }
  return url_unsplit(b.scheme, netloc, remove_dot_segments(path), "", query, u.fragment, false);
}

// ---- Parsed -------------------------------------------------------------------------------

Parsed::Parsed(Heap& heap, std::array<std::string, 6> fields, bool six)
    : heap_(&heap), fields_(std::move(fields)), six_(six) {
  // Makes one heap string per visible field for iterate to hand out. `this->` is needed because
  // the parameter `fields` hides the method and has already been moved from.
  for (const auto& [name, text] : this->fields()) items_.push_back(heap_new_str(heap, *text));
}

// Decides which fields are visible and in what order; repr, iteration, indexing, equality and the
// dict key follow it. The pointers lead into fields_, so they must not outlive the object.
std::vector<std::pair<std::string_view, const std::string*>> Parsed::fields() const {
  std::vector<std::pair<std::string_view, const std::string*>> out = {{"scheme", &fields_[Scheme]},
                                                                      {"netloc", &fields_[Netloc]},
                                                                      {"path", &fields_[Path]}};
  if (six_) out.push_back({"params", &fields_[Params]});
  out.push_back({"query", &fields_[Query]});
  out.push_back({"fragment", &fields_[Fragment]});
  return out;
}

std::string Parsed::repr() const {
  std::string out = vesk_pal::cat(type_name(), "(");
  bool first = true;
  for (const auto& [name, text] : fields()) {
    if (!first) out += ", ";
    first = false;
    out += vesk_pal::cat(name, "=", str_repr(*text));
  }
  return out + ")";
}

NativeIterStep Parsed::iterate(uint64_t position) const {
  if (position >= items_.size()) return {NativeIterStep::Kind::End, Value::none()};
  const Value v = items_[static_cast<size_t>(position)];
  // The value stays in items_ as well, so the step needs a reference of its own.
  incref(*heap_, v);
  return {NativeIterStep::Kind::Item, v};
}

namespace {

struct NetlocParts {
  std::optional<std::string> username, password;
  std::string host;
  std::optional<std::string> port;
};

// The last `@` ends the user part, but the first colon inside it starts the password: `a:b:c@h`
// gives username `a`, password `b:c` and host `h`. An unset optional means the separator was
// missing, which differs from an empty text.
NetlocParts netloc_parts(std::string_view netloc) {
  NetlocParts out;
  std::string_view hostpart = netloc;
  if (const size_t at = netloc.rfind('@'); at != std::string_view::npos) {
    const std::string_view user = netloc.substr(0, at);
    hostpart = netloc.substr(at + 1);
    if (const size_t colon = user.find(':'); colon != std::string_view::npos) {
      out.username = std::string(user.substr(0, colon));
      out.password = std::string(user.substr(colon + 1));
    } else {
      out.username = std::string(user);
    }
  }
  // Brackets enclose a host that contains colons. In `[::1]:8080` the `]` is at 4, the host is
  // `::1` and the port starts at 6. Without a closing bracket the rest is host and no port is
  // read.
  if (hostpart.starts_with("[")) {
    const size_t close = hostpart.find(']');
    if (close == std::string_view::npos) {
      out.host = std::string(hostpart.substr(1));
    } else {
      out.host = std::string(hostpart.substr(1, close - 1));
      if (close + 1 < hostpart.size() && hostpart[close + 1] == ':') out.port = std::string(hostpart.substr(close + 2));
    }
  } else if (const size_t colon = hostpart.rfind(':'); colon != std::string_view::npos) {
    out.host = std::string(hostpart.substr(0, colon));
    out.port = std::string(hostpart.substr(colon + 1));
  } else {
    out.host = std::string(hostpart);
  }
  return out;
}

std::optional<int64_t> port_number(std::string_view t) {
  bool negative = false;
  if (!t.empty() && (t[0] == '+' || t[0] == '-')) {
    negative = t[0] == '-';
    t.remove_prefix(1);
  }
  if (t.empty()) return std::nullopt;
  unsigned __int128 v = 0;
  for (char c : t) {
    if (c < '0' || c > '9') return std::nullopt;
    v = v * 10 + static_cast<unsigned>(c - '0');
    // Tested after each digit, so the value is at most 2^63 before the next multiplication and
    // cannot overflow 128 bits. 2^63 itself may pass because it is valid with a minus sign; the
    // check after the loop refuses it without one.
    if (v > (static_cast<unsigned __int128>(1) << 63)) return std::nullopt;
  }
  if (!negative && v == (static_cast<unsigned __int128>(1) << 63)) return std::nullopt;
  return negative ? static_cast<int64_t>(-static_cast<__int128>(v)) : static_cast<int64_t>(v);
}

}  // namespace

// Stored fields come first, then values parsed from the netloc on each access. nullopt means there
// is no such attribute; the None value means the attribute exists but the URL lacks that part or
// its port is not a number.
std::optional<NativeAttrValue> Parsed::get_attr(std::string_view name) const {
  for (const auto& [n, text] : fields())
    if (n == name) return NativeAttrValue{*text};
  const auto none = NativeAttrValue{NativeAttrValue::None{}};
  if (name == "username" || name == "password" || name == "hostname" || name == "port") {
    const NetlocParts p = netloc_parts(fields_[Netloc]);
    if (name == "username") return p.username ? NativeAttrValue{*p.username} : none;
    if (name == "password") return p.password ? NativeAttrValue{*p.password} : none;
    if (name == "hostname") return p.host.empty() ? none : NativeAttrValue{str_chars::to_lower(p.host)};
    if (!p.port || p.port->empty()) return none;
    if (auto n = port_number(*p.port)) return NativeAttrValue{*n};
    return none;
  }
  return std::nullopt;
}

std::optional<DictKey> Parsed::dict_key() const {
  // The key is a tuple of the visible texts, in the order in which eq compares them, so five-field
  // and six-field results have keys of different length.
  KeyTuple t;
  for (const auto& [n, text] : fields()) t.items.push_back(DictKey{KeyStr{*text}});
  return DictKey{std::move(t)};
}

namespace {

using data_modules::arg_or_none;

// Dereferences without a check, so it is meant for the `self` of the methods in kParsedMethods.
// as_parsed is the variant for arguments of unknown type.
Parsed& parsed_of(Machine& m, Value v) {
  return *native_cast<Parsed>(heap_get<NativeHeapObject>(m.heap, v)->object.get());
}

const Parsed* as_parsed(const Heap& heap, Value v) {
  const auto* n = heap_get<NativeHeapObject>(heap, v);
  return n ? native_cast<Parsed>(n->object.get()) : nullptr;
}

// The texts of a result object, or of a list or tuple of str only.
std::optional<std::vector<std::string>> texts_of(const Heap& heap, Value v) {
  std::vector<std::string> out;
  if (const Parsed* p = as_parsed(heap, v)) {
    for (const auto& [n, text] : p->fields()) out.push_back(*text);
    return out;
  }
  SeqItems items = nullptr;
  if (const auto* t = heap_get<TupleObject>(heap, v)) items = &t->items;
  if (const auto* l = heap_get<ListObject>(heap, v)) items = &l->items;
  if (!items) return std::nullopt;
  for (Value item : *items) {
    const auto* s = heap_get<StrObject>(heap, item);
    if (!s) return std::nullopt;
    out.push_back(s->text);
  }
  return out;
}

Value new_parsed(Machine& m, std::array<std::string, 6> fields, bool six) {
  return heap_alloc(m.heap, NativeHeapObject{std::make_unique<Parsed>(m.heap, std::move(fields), six)});
}

VmResult<std::string> text_arg(Machine& m, const BoundArgs& a, size_t index, std::string_view param) {
  return arg_str_or_bytes(m.heap, *a.slots[index], param);
}

// A flag given as None takes its default, as an optional argument that is not given does.
bool truth_arg(Machine& m, const BoundArgs& a, size_t index, bool fallback) {
  if (index >= a.slots.size() || !a.slots[index] || a.slots[index]->is_none()) return fallback;
  return value_truth_builtin(m.heap, *a.slots[index]);
}

// ---- quoting ------------------------------------------------------------------------------

VmResult<std::string> quote_string_arg(Machine& m, Value v) {
  // Unlike arg_str_or_bytes, this keeps bytes as they are. The byte FF is quoted as `%FF`; decoded
  // first, it would become a replacement character and give `%EF%BF%BD`.
  if (const auto* s = heap_get<StrObject>(m.heap, v)) return s->text;
  if (const auto* b = heap_get<BytesObject>(m.heap, v)) return std::string(b->data.begin(), b->data.end());
  if (const auto* b = heap_get<ByteArrayObject>(m.heap, v)) return std::string(b->data.begin(), b->data.end());
  return vesk_pal::fail(
      pyerr_new("TypeError", vesk_pal::cat("quote() doesn't support '", type_name(m.heap, v), "' objects")));
}

VmResult<std::string> safe_arg(Machine& m, const BoundArgs& a, size_t index, std::string_view fallback) {
  if (auto v = arg_or_none(a, index)) return arg_str_or_bytes(m.heap, *v, "safe");
  return std::string(fallback);
}

VmResult<Value> quote_with(Machine& m, const BoundArgs& a, bool plus) {
  const std::string data = VESK_TRY(quote_string_arg(m, *a.slots[0]));
  const std::string safe = VESK_TRY(safe_arg(m, a, 1, plus ? "" : "/"));
  return heap_new_str(m.heap, quote_bytes(data, safe, plus));
}
VmResult<Value> quote(Machine& m, const BoundArgs& a) { return quote_with(m, a, false); }
VmResult<Value> quote_plus(Machine& m, const BoundArgs& a) { return quote_with(m, a, true); }

VmResult<Value> unquote_with(Machine& m, const BoundArgs& a, bool plus) {
  const std::string text = VESK_TRY(text_arg(m, a, 0, "string"));
  return heap_new_str(m.heap, percent_decode(text, plus));
}
VmResult<Value> unquote(Machine& m, const BoundArgs& a) { return unquote_with(m, a, false); }
VmResult<Value> unquote_plus(Machine& m, const BoundArgs& a) { return unquote_with(m, a, true); }

// Bytes are escaped as they are, other values through value_str. No path here returns an error,
// which is why urlencode may dereference the result for values directly.
VmResult<std::string> query_part(Machine& m, Value v, std::string_view safe) {
  if (const auto* b = heap_get<BytesObject>(m.heap, v)) return quote_bytes({reinterpret_cast<const char*>(b->data.data()), b->data.size()}, safe, true);
  if (const auto* b = heap_get<ByteArrayObject>(m.heap, v))
    return quote_bytes({reinterpret_cast<const char*>(b->data.data()), b->data.size()}, safe, true);
  return quote_bytes(value_str(m.heap, v), safe, true);
}

// Collects the pairs first, then writes them joined by `&`. The pairs borrow their values from the
// dict or from the items in `held`, so `held` may be released only after the last pair is written,
// and each return after collecting must release it.
VmResult<Value> urlencode(Machine& m, const BoundArgs& a) {
  const bool doseq = truth_arg(m, a, 1, false);
  const std::string safe = VESK_TRY(safe_arg(m, a, 2, ""));
  const Value query = *a.slots[0];
  const PyErr bad = pyerr_new("TypeError", "not a valid non-string sequence or mapping object");
  std::vector<std::pair<Value, Value>> pairs;
  std::vector<Value> held;  // references taken while collecting
  auto release = [&] { data_modules::release_all(m.heap, held); };
  if (const auto* d = heap_get<DictObject>(m.heap, query)) {
    for (const auto& e : d->table.entries()) pairs.emplace_back(e.key, e.value);
  } else if (heap_get<StrObject>(m.heap, query) || heap_get<BytesObject>(m.heap, query)) {
    return vesk_pal::fail(bad);
  } else {
    auto items = data_modules::collect_items(m, query);
    if (!items) return vesk_pal::fail(bad);
    held = std::move(*items);
    for (Value item : held) {
      SeqItems two = nullptr;
      if (const auto* t = heap_get<TupleObject>(m.heap, item)) two = &t->items;
      if (const auto* l = heap_get<ListObject>(m.heap, item)) two = &l->items;
      if (!two || two->size() != 2) {
        release();
        return vesk_pal::fail(bad);
      }
      pairs.emplace_back((*two)[0], (*two)[1]);
    }
  }
  std::string out;
  bool first = true;
  auto add = [&](const std::string& key, const std::string& value) {
    if (!first) out += '&';
    first = false;
    out += vesk_pal::cat(key, "=", value);
  };
  for (const auto& [k, v] : pairs) {
    auto key = query_part(m, k, safe);
    if (!key) {
      release();
      return vesk_pal::fail(key.error());
    }
    SeqItems seq = nullptr;
    // With `doseq` a tuple or list yields one pair per element: key `k` with (1, 2) gives
    // `k=1&k=2`, and an empty list gives nothing. A str is neither type and is written whole.
    if (doseq) {
      if (const auto* t = heap_get<TupleObject>(m.heap, v)) seq = &t->items;
      if (const auto* l = heap_get<ListObject>(m.heap, v)) seq = &l->items;
    }
    if (seq) {
      for (Value e : *seq) add(*key, *query_part(m, e, safe));
    } else {
      add(*key, *query_part(m, v, safe));
    }
  }
  release();
  return heap_new_str(m.heap, std::move(out));
}

// Splits at `&` and at the first `=` of each piece and decodes afterwards, so an escaped `%26` or
// `%3D` is not taken for a separator. `a=1&b=x=y` gives (a, 1) and (b, x=y).
std::vector<std::pair<std::string, std::string>> parse_qsl_pairs(std::string_view qs, bool keep_blank) {
  std::vector<std::pair<std::string, std::string>> out;
  for (size_t start = 0; start <= qs.size();) {
    size_t amp = qs.find('&', start);
    if (amp == std::string_view::npos) amp = qs.size();
    const std::string_view piece = qs.substr(start, amp - start);
    // Must move on before the `continue` below, or an empty piece would loop forever. At the last
    // piece `amp` is qs.size(), so `start` becomes size + 1 and the loop ends.
    start = amp + 1;
    if (piece.empty()) continue;
    const size_t eq = piece.find('=');
    if (eq != std::string_view::npos) {
      const std::string_view value = piece.substr(eq + 1);
      if (value.empty() && !keep_blank) continue;
      out.emplace_back(percent_decode(piece.substr(0, eq), true), percent_decode(value, true));
    } else if (keep_blank) {
      out.emplace_back(percent_decode(piece, true), "");
    }
  }
  return out;
}

VmResult<Value> parse_qsl(Machine& m, const BoundArgs& a) {
  const std::string qs = VESK_TRY(text_arg(m, a, 0, "qs"));
  std::vector<Value> items;
  for (auto& [k, v] : parse_qsl_pairs(qs, truth_arg(m, a, 1, false)))
    items.push_back(heap_new_tuple(m.heap, {heap_new_str(m.heap, std::move(k)), heap_new_str(m.heap, std::move(v))}));
  return heap_new_list(m.heap, std::move(items));
}

VmResult<Value> parse_qs(Machine& m, const BoundArgs& a) {
  const std::string qs = VESK_TRY(text_arg(m, a, 0, "qs"));
  // Keys in the order of their first appearance, found again through an index.
  std::vector<std::pair<std::string, std::vector<std::string>>> groups;
  std::unordered_map<std::string, size_t> group_of;
  for (auto& [k, v] : parse_qsl_pairs(qs, truth_arg(m, a, 1, false))) {
    // The stored number is the index the new group is about to get. `k` is needed again for the
    // group, so it is copied here and moved only afterwards. For `a=1&b=2&a=3` the third pair
    // finds index 0, and a becomes [1, 3].
    auto [it, added] = group_of.emplace(k, groups.size());
    if (added) groups.push_back({std::move(k), {}});
    groups[it->second].second.push_back(std::move(v));
  }
  std::vector<std::pair<Value, Value>> pairs;
  for (auto& [k, values] : groups) {
    std::vector<Value> list;
    for (auto& v : values) list.push_back(heap_new_str(m.heap, std::move(v)));
    pairs.emplace_back(heap_new_str(m.heap, k), heap_new_list(m.heap, std::move(list)));
  }
  auto dict = dict_from_pairs(m.heap, pairs);
  // Gives back the references made above, whatever dict_from_pairs returned, once it has finished
  // with the pairs.
  for (auto& [k, v] : pairs) {
    value_decref(m.heap, k);
    value_decref(m.heap, v);
  }
  return dict;
}

// ---- splitting and joining ------------------------------------------------------------------

VmResult<Value> split_with(Machine& m, const BoundArgs& a, bool six) {
  const std::string url = VESK_TRY(text_arg(m, a, 0, "urlstring"));
  std::string scheme;
  if (auto v = arg_or_none(a, 1)) scheme = VESK_TRY(arg_str_or_bytes(m.heap, *v, "scheme"));
  const bool fragments = truth_arg(m, a, 2, true);
  UrlParts p = url_split(trim_white_space(url), scheme, fragments);
  std::string params;
  if (six) {
    const size_t slash = p.path.rfind('/');
    // Params are looked for in the last path segment only: `/a;x/b;y` gives path `/a;x/b` and
    // params `y`. In the five-field form the `;` stays in the path.
    const size_t semi = p.path.find(';', slash == std::string::npos ? 0 : slash);
    if (semi != std::string::npos) {
      params = p.path.substr(semi + 1);
      p.path.resize(semi);
    }
  }
  return new_parsed(m, {std::move(p.scheme), std::move(p.netloc), std::move(p.path), std::move(params),
                        std::move(p.query), std::move(p.fragment)},
                    six);
}
VmResult<Value> urlsplit(Machine& m, const BoundArgs& a) { return split_with(m, a, false); }
VmResult<Value> urlparse(Machine& m, const BoundArgs& a) { return split_with(m, a, true); }

VmResult<Value> unsplit_with(Machine& m, const BoundArgs& a, bool six) {
  auto texts = texts_of(m.heap, *a.slots[0]);
  if (!texts) return vesk_pal::fail(pyerr_new("TypeError", "urlunparse() 要一个 6 项（urlunsplit 是 5 项）的序列"));
  // The count must match exactly before the texts are indexed below, so urlunsplit refuses a
  // six-field urlparse result, and urlunparse a five-field one.
  const size_t n = six ? 6 : 5;
  if (texts->size() < n)
    return vesk_pal::fail(pyerr_new(
        "ValueError", vesk_pal::cat("not enough values to unpack (expected ", n, ", got ", texts->size(), ")")));
  if (texts->size() > n)
    return vesk_pal::fail(pyerr_new(
        "ValueError", vesk_pal::cat("too many values to unpack (expected ", n, ", got ", texts->size(), ")")));
  const auto& t = *texts;
  // Five texts have no params entry, so the query sits at 3 and the fragment at 4, one lower than
  // with six.
  return heap_new_str(m.heap, six ? url_unsplit(t[0], t[1], t[2], t[3], t[4], t[5], true)
                                  : url_unsplit(t[0], t[1], t[2], "", t[3], t[4], false));
}
VmResult<Value> urlunsplit(Machine& m, const BoundArgs& a) { return unsplit_with(m, a, false); }
VmResult<Value> urlunparse(Machine& m, const BoundArgs& a) { return unsplit_with(m, a, true); }

VmResult<Value> urljoin(Machine& m, const BoundArgs& a) {
  const std::string base = VESK_TRY(text_arg(m, a, 0, "base"));
  const std::string url = VESK_TRY(text_arg(m, a, 1, "url"));
  return heap_new_str(m.heap, url_join(base, url));
}

VmResult<Value> result_class(Machine& m, const BoundArgs& a, bool six) {
  static constexpr std::string_view kNames[] = {"scheme", "netloc", "path", "params", "query", "fragment"};
  std::array<std::string, 6> fields;
  size_t slot = 0;
  // `f` counts fields and `slot` counts arguments. Without params they part: the query is field 4
  // but argument 3, and params stays empty.
  for (size_t f = 0; f < 6; ++f) {
    if (!six && f == Parsed::Params) continue;
    fields[f] = VESK_TRY(arg_str_or_bytes(m.heap, *a.slots[slot], kNames[f]));
    ++slot;
  }
  return new_parsed(m, std::move(fields), six);
}
VmResult<Value> parse_result(Machine& m, const BoundArgs& a) { return result_class(m, a, true); }
VmResult<Value> split_result(Machine& m, const BoundArgs& a) { return result_class(m, a, false); }

// ---- methods of the result objects --------------------------------------------------------

VmResult<Value> geturl(Machine& m, Value self, const BoundArgs&) {
  const Parsed& p = parsed_of(m, self);
  using F = Parsed::Field;
  return heap_new_str(m.heap, url_unsplit(p.field(F::Scheme), p.field(F::Netloc), p.field(F::Path), p.field(F::Params),
                                          p.field(F::Query), p.field(F::Fragment), p.six()));
}

VmResult<Value> getitem(Machine& m, Value self, const BoundArgs& a) {
  int64_t i = VESK_TRY(arg_to_i64(m.heap, *a.slots[0], "index"));
  const auto fields = parsed_of(m, self).fields();
  const auto n = static_cast<int64_t>(fields.size());
  if (i < 0) i += n;
  if (i < 0 || i >= n) return vesk_pal::fail(pyerr_new("IndexError", "tuple index out of range"));
  return heap_new_str(m.heap, *fields[static_cast<size_t>(i)].second);
}

VmResult<Value> eq(Machine& m, Value self, const BoundArgs& a) {
  const auto other = texts_of(m.heap, *a.slots[0]);
  const auto mine = parsed_of(m, self).fields();
  // A tuple or list with the same texts compares equal too, as texts_of treats them alike. Other
  // types compare unequal instead of raising.
  if (!other || other->size() != mine.size()) return Value::from_bool(false);
  for (size_t i = 0; i < mine.size(); ++i)
    if ((*other)[i] != *mine[i].second) return Value::from_bool(false);
  return Value::from_bool(true);
}

constexpr NativeMethod kParsedMethods[] = {
    {"geturl", "geturl()", &geturl},
    {"__getitem__", "__getitem__(index)", &getitem},
    {"__eq__", "__eq__(other)", &eq},
};

// The functions read arguments by their position in these signatures: in urlencode `safe` is slot
// 2. Inserting or moving a parameter means changing the slot numbers used above.
constexpr NativeEntry kParseEntries[] = {
    {"quote(string, safe='/', encoding=None, errors=None)", &quote},
    {"quote_plus(string, safe='', encoding=None, errors=None)", &quote_plus},
    {"unquote(string, encoding='utf-8', errors='replace')", &unquote},
    {"unquote_plus(string, encoding='utf-8', errors='replace')", &unquote_plus},
    {"urlencode(query, doseq=False, safe='', encoding=None, errors=None)", &urlencode},
    {"urlparse(urlstring, scheme='', allow_fragments=True)", &urlparse},
    {"urlsplit(urlstring, scheme='', allow_fragments=True)", &urlsplit},
    {"urlunparse(components)", &urlunparse},
    {"urlunsplit(components)", &urlunsplit},
    {"parse_qs(qs, keep_blank_values=False, strict_parsing=False)", &parse_qs},
    {"parse_qsl(qs, keep_blank_values=False, strict_parsing=False)", &parse_qsl},
    {"urljoin(base, url, allow_fragments=True)", &urljoin},
    {"ParseResult(scheme, netloc, path, params, query, fragment)", &parse_result, true},
    {"SplitResult(scheme, netloc, path, query, fragment)", &split_result, true},
};

}  // namespace

std::span<const NativeMethod> Parsed::methods() const { return kParsedMethods; }

NativeModuleRow parse_row() { return {"urllib.parse", kParseEntries, nullptr}; }

}  // namespace vorara_max::urllib_module
