// The socket module's functions, constants and exception names, address values and the rule
// that turns a failed system call into an exception.
#include <cmath>

#include "modules/data_items.h"
#include "modules/socket/socket.h"
#include "vesk-pal/text.h"
#include "vorara-max/binding/signature.h"
#include "vorara-max/exceptions.h"
#include "vorara-max/machine.h"
#include "vorara-max/modules/data_args.h"
#include "vorara-max/objects.h"
#include "vorara-max/type_name.h"

namespace vorara_max::socket_module {

namespace net = platform_net;

PyErr io_error_to_pyerr(const NetError& e) {
  if (e.kind == NetError::Kind::TimedOut) return pyerr_new("TimeoutError", "timed out");
  if (e.kind == NetError::Kind::Resolver) return pyerr_new("OSError", vesk_pal::cat("[Errno 0] ", e.detail));
  const int32_t c = e.code;
  std::string_view cls = "OSError";
  switch (c) {
    case 10061: cls = "ConnectionRefusedError"; break;
    case 10054: cls = "ConnectionResetError"; break;
    case 10053: cls = "ConnectionAbortedError"; break;
    case 109: case 232: case 10058: cls = "BrokenPipeError"; break;
    case 10035: cls = "BlockingIOError"; break;
    case 10060: case 121: case 258: case 594: case 995: case 1053: case 1121: case 1460: case 5910:
    case 7012: case 7040: case 8014: case 8226: case 9705: case 13805: case 15402: case 15403:
      return pyerr_new("TimeoutError", "timed out");
    default: break;
  }
  const char* prefix = c >= 10000 ? "[WinError " : "[Errno ";
  return pyerr_new(cls, vesk_pal::cat(prefix, c, "] ", e.detail, " (os error ", c, ")"));
}

PyErr gai_error(std::string_view text) {
  return pyerr_new("socket.gaierror", vesk_pal::cat("[Errno 11001] getaddrinfo failed（", text, "）"));
}

VmResult<HostPort> parse_sock_address(const Heap& heap, Value v) {
  SeqItems items = nullptr;
  if (const auto* t = heap_get<TupleObject>(heap, v)) items = &t->items;
  if (const auto* l = heap_get<ListObject>(heap, v)) items = &l->items;
  if (!items)
    return vesk_pal::fail(pyerr_new(
        "TypeError", vesk_pal::cat("address must be a (host, port) tuple, not ", type_name(heap, v))));
  if (items->size() < 2) return vesk_pal::fail(pyerr_new("TypeError", "address must be a (host, port) tuple"));
  const auto* host = heap_get<StrObject>(heap, (*items)[0]);
  if (!host) return vesk_pal::fail(pyerr_new("TypeError", "str, bytes or bytearray expected, not int"));
  const int64_t port = VESK_TRY(arg_to_i64(heap, (*items)[1], "port"));
  if (port < 0 || port > 65535)
    return vesk_pal::fail(pyerr_new("OverflowError", "getsockaddrarg: port must be 0-65535."));
  return HostPort{host->text, static_cast<uint16_t>(port)};
}

VmResult<SockAddr> resolve_sock_address(std::string host, uint16_t port, bool prefer_v6) {
  if (host == "<broadcast>") host = "255.255.255.255";
  if (host.empty()) host = prefer_v6 ? "::" : "0.0.0.0";
  auto found = net::lookup_host(host, port);
  if (!found || found->empty()) return vesk_pal::fail(gai_error(host));
  for (const SockAddr& a : *found)
    if (a.v6 == prefer_v6) return a;
  return found->front();
}

Value sock_address_tuple(Heap& heap, const SockAddr& a) {
  return heap_new_tuple(heap, {heap_new_str(heap, net::host_text(a)), Value::small_int(a.port)});
}

VmResult<Duration> duration_of(double secs) {
  // 2^64 seconds and more do not fit the duration.
  if (std::isnan(secs) || secs < 0 || std::isinf(secs) || secs >= 18446744073709551616.0)
    return vesk_pal::fail(pyerr_new("ValueError", "Timeout value out of range"));
  double whole = std::floor(secs);
  double nanos = std::round((secs - whole) * 1e9);
  if (nanos >= 1e9) {
    whole += 1;
    nanos -= 1e9;
  }
  if (whole >= 18446744073709551616.0) return vesk_pal::fail(pyerr_new("ValueError", "Timeout value out of range"));
  return Duration{static_cast<uint64_t>(whole), static_cast<uint32_t>(nanos)};
}

void apply_sock_timeout(const Timeout& t, net::Handle h) {
  (void)net::set_nonblocking(h, t && t->zero());
  uint32_t ms = 0;
  if (t && !t->zero()) {
    const unsigned __int128 total = static_cast<unsigned __int128>(t->secs) * 1000u + t->nanos / 1'000'000u +
                                    (t->nanos % 1'000'000u != 0 ? 1u : 0u);
    ms = total > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(total);
  }
  net::set_io_timeouts(h, ms);
}

namespace {

using data_modules::arg_or_none;

VmResult<Value> gethostname(Machine& m, const BoundArgs&) { return heap_new_str(m.heap, net::host_name()); }

VmResult<Value> gethostbyname(Machine& m, const BoundArgs& a) {
  const std::string host = VESK_TRY(arg_to_string(a, m.heap, "hostname"));
  const SockAddr addr = VESK_TRY(resolve_sock_address(host, 0, false));
  if (addr.v6) return vesk_pal::fail(gai_error(host));
  return heap_new_str(m.heap, net::host_text(addr));
}

std::optional<uint16_t> port_text(std::string_view t) {
  if (!t.empty() && t[0] == '+') t.remove_prefix(1);
  if (t.empty() || t.size() > 5) return std::nullopt;
  uint32_t v = 0;
  for (char c : t) {
    if (c < '0' || c > '9') return std::nullopt;
    v = v * 10 + static_cast<uint32_t>(c - '0');
  }
  if (v > 65535) return std::nullopt;
  return static_cast<uint16_t>(v);
}

VmResult<Value> getaddrinfo(Machine& m, const BoundArgs& a) {
  std::string host = "localhost";
  if (auto v = arg_or_none(a, 0)) {
    const auto* s = heap_get<StrObject>(m.heap, *v);
    host = s ? s->text : std::string();
  }
  uint16_t port = 0;
  if (auto v = arg_or_none(a, 1)) {
    if (const auto* s = heap_get<StrObject>(m.heap, *v)) {
      auto p = port_text(s->text);
      if (!p) return vesk_pal::fail(gai_error(s->text));
      port = *p;
    } else {
      port = static_cast<uint16_t>(static_cast<uint64_t>(VESK_TRY(arg_to_i64(m.heap, *v, "port"))) & 0xFFFF);
    }
  }
  int64_t family = 0, type = 0;
  if (auto v = arg_or_none(a, 2)) family = VESK_TRY(arg_to_i64(m.heap, *v, "getaddrinfo() 的参数 family"));
  if (auto v = arg_or_none(a, 3)) type = VESK_TRY(arg_to_i64(m.heap, *v, "getaddrinfo() 的参数 type"));
  auto found = net::lookup_host(host, port);
  if (!found) return vesk_pal::fail(gai_error(host));
  std::vector<Value> out;
  for (const SockAddr& addr : *found) {
    const int64_t f = addr.v6 ? 23 : 2;
    if (family != 0 && family != f) continue;
    auto entry = [&](int64_t t, int64_t proto) {
      out.push_back(heap_new_tuple(m.heap, {Value::small_int(f), Value::small_int(t), Value::small_int(proto),
                                            heap_new_str(m.heap, ""), sock_address_tuple(m.heap, addr)}));
    };
    if (type == 0 || type == 1) entry(1, 6);
    if (type == 0 || type == 2) entry(2, 17);
  }
  return heap_new_list(m.heap, std::move(out));
}

VmResult<Value> getdefaulttimeout(Machine&, const BoundArgs&) { return Value::none(); }

std::optional<Value> exception_class(Machine& m, std::string_view name) {
  return intern_builtin_object(m, BuiltinId::exc(*builtin_exception_index(name)));
}

std::optional<Value> socket_module_attr(Machine& m, std::string_view name) {
  static constexpr std::pair<std::string_view, int64_t> kConstants[] = {
      {"AF_UNSPEC", 0},    {"AF_INET", 2},       {"AF_INET6", 23},     {"SOCK_STREAM", 1},
      {"SOCK_DGRAM", 2},   {"IPPROTO_TCP", 6},   {"IPPROTO_UDP", 17},  {"SOL_SOCKET", 65535},
      {"SO_REUSEADDR", 4}, {"SO_BROADCAST", 32}, {"SO_KEEPALIVE", 8},  {"TCP_NODELAY", 1},
      {"SHUT_RD", 0},      {"SHUT_WR", 1},       {"SHUT_RDWR", 2},
  };
  for (const auto& [n, v] : kConstants)
    if (n == name) return Value::small_int(v);
  if (name == "error") return exception_class(m, "OSError");
  if (name == "timeout") return exception_class(m, "TimeoutError");
  if (name == "gaierror") return exception_class(m, "socket.gaierror");
  return std::nullopt;
}

constexpr NativeEntry kEntries[] = {
    {"socket(family=2, type=1, proto=0, fileno=None)", &sock_new, true},
    {"create_connection(address, timeout=None, source_address=None)", &create_connection},
    {"gethostname()", &gethostname},
    {"gethostbyname(hostname)", &gethostbyname},
    {"getaddrinfo(host, port, family=0, type=0, proto=0, flags=0)", &getaddrinfo},
    {"getdefaulttimeout()", &getdefaulttimeout},
};

}  // namespace

NativeModuleRow row() { return {"socket", kEntries, &socket_module_attr}; }

}  // namespace vorara_max::socket_module
