// The socket object: its lazily created system socket, the per-state rules of every method,
// time-outs and blocking mode, repr and attributes, and create_connection.
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <chrono>
#include <thread>

#include "modules/data_items.h"
#include "modules/socket/socket.h"
#include "vesk-pal/text.h"
#include "vorara-max/binding/signature.h"
#include "vorara-max/machine.h"
#include "vorara-max/modules/data_args.h"
#include "vorara-max/objects.h"
#include "vorara-max/truth.h"
#include "vorara-max/type_name.h"

namespace vorara_max::socket_module {

namespace net = platform_net;
using net::Handle;

void Sock::set_state(SockState next, Handle h) {
  if (owns_handle()) net::close_socket(handle);
  state = next;
  handle = h;
}

std::string Sock::repr() const {
  std::string out = state == SockState::Closed ? "<socket.socket [closed] family=" : "<socket.socket family=";
  out += vesk_pal::cat(family, ", type=", kind, ", proto=0");
  if (owns_handle()) {
    if (auto a = net::local_address(handle))
      out += vesk_pal::cat(", laddr=('", net::host_text(*a), "', ", a->port, ")");
    if (state != SockState::Listener)
      if (auto a = net::peer_address(handle))
        out += vesk_pal::cat(", raddr=('", net::host_text(*a), "', ", a->port, ")");
  }
  return out + ">";
}

std::optional<NativeAttrValue> Sock::get_attr(std::string_view name) const {
  if (name == "family") return NativeAttrValue{family};
  if (name == "type") return NativeAttrValue{kind};
  if (name == "proto") return NativeAttrValue{int64_t{0}};
  if (name == "timeout") {
    if (!timeout) return NativeAttrValue{NativeAttrValue::None{}};
    return NativeAttrValue{static_cast<double>(timeout->secs) + timeout->nanos / 1e9};
  }
  return std::nullopt;
}

namespace {

using data_modules::arg_or_none;

constexpr int64_t kMaxCall = 2'147'483'647;
constexpr size_t kStreamBufferLimit = 268'435'456;
constexpr size_t kDatagramBufferLimit = 65'536;
// Stream reads up to this size go straight to one receive call.
constexpr size_t kShortRead = 4'096;

PyErr state_error(int code) {
  switch (code) {
    case 10038: return pyerr_new("OSError", "[WinError 10038] 在一个非套接字上尝试了一个操作。");
    case 10022: return pyerr_new("OSError", "[WinError 10022] 提供了一个无效的参数。");
    case 10045: return pyerr_new("OSError", "[WinError 10045] 参考的对象类型不支持尝试的操作。");
    case 10056: return pyerr_new("OSError", "[WinError 10056] 在一个已经连接的套接字上做了一个连接请求。");
    case 10057: return pyerr_new("OSError", "[WinError 10057] 套接字没有连接");
    default:
      return pyerr_new("OSError",
                       "[WinError 10057] 由于套接字没有连接并且(当使用一个 sendto 调用发送数据报套接字时)没有提供地址，"
                       "发送或接收数据的请求没有被接受。");
  }
}
constexpr int kNotConnectedLong = 1;

vesk_pal::Failure<PyErr> fail_state(int code) { return vesk_pal::fail(state_error(code)); }

Sock* sock_of(Machine& m, Value v) {
  const auto* n = heap_get<NativeHeapObject>(m.heap, v);
  return n ? native_cast<Sock>(n->object.get()) : nullptr;
}

bool positive(const Timeout& t) { return t && !t->zero(); }

// Linux reports an expired receive or send time-out as EAGAIN: on a socket with a positive
// time-out that is the time-out, not a would-block.
PyErr sock_error(const Sock& s, const NetError& e) {
  if (e.kind == NetError::Kind::System && e.code == net::kWouldBlock && positive(s.timeout))
    return pyerr_new("TimeoutError", "timed out");
  return io_error_to_pyerr(e);
}

VmResult<SockAddr> resolved_address(Machine& m, const Sock& s, Value address) {
  HostPort hp = VESK_TRY(parse_sock_address(m.heap, address));
  return resolve_sock_address(std::move(hp.host), hp.port, s.family == net::kAfInet6);
}

struct DataView {
  const uint8_t* data = nullptr;
  size_t size = 0;
};
VmResult<DataView> data_arg(Machine& m, Value v) {
  if (const auto* b = heap_get<BytesObject>(m.heap, v)) return DataView{b->data.data(), b->data.size()};
  if (const auto* b = heap_get<ByteArrayObject>(m.heap, v)) return DataView{b->data.data(), b->data.size()};
  return vesk_pal::fail(
      pyerr_new("TypeError", vesk_pal::cat("a bytes-like object is required, not '", type_name(m.heap, v), "'")));
}

// A new system socket bound to the wildcard of the socket's family, with its time-out.
VmResult<Handle> bound_datagram(Sock& s, bool broadcast) {
  const bool v6 = s.family == net::kAfInet6;
  auto h = net::open_socket(v6 ? net::kAfInet6 : net::kAfInet, net::kSockDgram);
  if (!h) return vesk_pal::fail(sock_error(s, h.error()));
  if (auto r = net::bind_to(*h, net::wildcard(v6)); !r) {
    net::close_socket(*h);
    return vesk_pal::fail(sock_error(s, r.error()));
  }
  if (broadcast) (void)net::set_flag(*h, net::Flag::Broadcast, true);
  apply_sock_timeout(s.timeout, *h);
  return *h;
}

VmResult<Value> sock_connect_core(Machine& m, Sock& s, Value address) {
  const SockAddr addr = VESK_TRY(resolved_address(m, s, address));
  switch (s.state) {
    case SockState::New:
      if (s.kind == net::kSockStream) {
        Handle h = -1;
        if (positive(s.timeout)) {
          const auto t = std::chrono::seconds(std::min<uint64_t>(s.timeout->secs, 1ull << 40)) +
                         std::chrono::nanoseconds(s.timeout->nanos);
          auto c = net::connect_within(addr, t);
          if (!c) return vesk_pal::fail(sock_error(s, c.error()));
          h = *c;
        } else {
          auto o = net::open_socket(addr.v6 ? net::kAfInet6 : net::kAfInet, net::kSockStream);
          if (!o) return vesk_pal::fail(io_error_to_pyerr(o.error()));
          if (auto r = net::connect_to(*o, addr); !r) {
            net::close_socket(*o);
            return vesk_pal::fail(io_error_to_pyerr(r.error()));
          }
          h = *o;
        }
        apply_sock_timeout(s.timeout, h);
        s.set_state(SockState::Stream, h);
      } else {
        auto h = bound_datagram(s, false);
        if (!h) {
          s.set_state(SockState::Closed);
          return vesk_pal::fail(h.error());
        }
        if (auto r = net::connect_to(*h, addr); !r) {
          net::close_socket(*h);
          s.set_state(SockState::Closed);
          return vesk_pal::fail(sock_error(s, r.error()));
        }
        s.set_state(SockState::Datagram, *h);
      }
      return Value::none();
    case SockState::Datagram:
      if (auto r = net::connect_to(s.handle, addr); !r) return vesk_pal::fail(sock_error(s, r.error()));
      return Value::none();
    case SockState::Stream:
    case SockState::Listener: return fail_state(10056);
    case SockState::Closed: break;
  }
  return fail_state(10038);
}

VmResult<Value> connect(Machine& m, Value self, const BoundArgs& a) {
  return sock_connect_core(m, *sock_of(m, self), *a.slots[0]);
}

VmResult<Value> connect_ex(Machine& m, Value self, const BoundArgs& a) {
  auto r = sock_connect_core(m, *sock_of(m, self), *a.slots[0]);
  if (r) return Value::small_int(0);
  const std::string_view kind = r.error().kind;
  if (kind == "TimeoutError") return Value::small_int(10060);
  if (kind == "ConnectionRefusedError") return Value::small_int(10061);
  if (kind == "TypeError" || !kind.ends_with("Error")) return vesk_pal::fail(r.error());
  return Value::small_int(10065);
}

VmResult<Value> bind(Machine& m, Value self, const BoundArgs& a) {
  Sock& s = *sock_of(m, self);
  const SockAddr addr = VESK_TRY(resolved_address(m, s, *a.slots[0]));
  if (s.state == SockState::Closed) return fail_state(10038);
  if (s.state != SockState::New) return fail_state(10022);
  auto h = net::open_socket(addr.v6 ? net::kAfInet6 : net::kAfInet, s.kind);
  if (!h) return vesk_pal::fail(io_error_to_pyerr(h.error()));
  auto r = net::bind_to(*h, addr);
  if (r && s.kind == net::kSockStream) r = net::listen_on(*h, 128);
  if (!r) {
    net::close_socket(*h);
    return vesk_pal::fail(io_error_to_pyerr(r.error()));
  }
  if (s.kind == net::kSockDgram) {
    apply_sock_timeout(s.timeout, *h);
    s.set_state(SockState::Datagram, *h);
  } else {
    s.set_state(SockState::Listener, *h);
  }
  return Value::none();
}

VmResult<Value> listen(Machine& m, Value self, const BoundArgs&) {
  Sock& s = *sock_of(m, self);
  if (s.state == SockState::Listener) return Value::none();
  if (s.state == SockState::Closed) return fail_state(10038);
  if (s.state != SockState::New || s.kind != net::kSockStream) return fail_state(10045);
  auto h = net::open_socket(net::kAfInet, net::kSockStream);
  if (!h) return vesk_pal::fail(io_error_to_pyerr(h.error()));
  auto r = net::bind_to(*h, net::wildcard(false));
  if (r) r = net::listen_on(*h, 128);
  if (!r) {
    net::close_socket(*h);
    return vesk_pal::fail(io_error_to_pyerr(r.error()));
  }
  s.set_state(SockState::Listener, *h);
  return Value::none();
}

VmResult<Value> accept(Machine& m, Value self, const BoundArgs&) {
  Sock& s = *sock_of(m, self);
  if (s.state == SockState::Closed) return fail_state(10038);
  if (s.state != SockState::Listener) return fail_state(10022);
  net::NetResult<std::pair<Handle, SockAddr>> got = vesk_pal::fail(NetError{});
  if (!s.timeout) {
    got = net::accept_from(s.handle);
    if (!got) return vesk_pal::fail(io_error_to_pyerr(got.error()));
  } else {
    using Clock = std::chrono::steady_clock;
    const Clock::time_point now = Clock::now();
    const auto max_secs = std::chrono::duration_cast<std::chrono::seconds>(Clock::time_point::max() - now).count() - 1;
    if (s.timeout->secs >= static_cast<uint64_t>(max_secs))
      return vesk_pal::fail(pyerr_new("ValueError", "Timeout value out of range"));
    const Clock::time_point deadline = now + std::chrono::seconds(s.timeout->secs) +
                                       std::chrono::nanoseconds(s.timeout->nanos);
    if (auto r = net::set_nonblocking(s.handle, true); !r) return vesk_pal::fail(io_error_to_pyerr(r.error()));
    std::optional<PyErr> failure;
    for (;;) {
      got = net::accept_from(s.handle);
      if (got) break;
      const bool would_block = got.error().kind == NetError::Kind::System && got.error().code == net::kWouldBlock;
      if (!would_block || s.timeout->zero()) {
        failure = io_error_to_pyerr(got.error());
        break;
      }
      if (Clock::now() >= deadline) {
        failure = pyerr_new("TimeoutError", "timed out");
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    (void)net::set_nonblocking(s.handle, false);
    if (failure) return vesk_pal::fail(std::move(*failure));
  }
  (void)net::set_nonblocking(got->first, false);
  auto conn = std::make_unique<Sock>(s.family, net::kSockStream);
  conn->set_state(SockState::Stream, got->first);
  const Value obj = heap_alloc(m.heap, NativeHeapObject{std::move(conn)});
  return heap_new_tuple(m.heap, {obj, sock_address_tuple(m.heap, got->second)});
}

VmResult<Value> send(Machine& m, Value self, const BoundArgs& a) {
  Sock& s = *sock_of(m, self);
  const DataView d = VESK_TRY(data_arg(m, *a.slots[0]));
  if (s.state == SockState::Closed) return fail_state(10038);
  if (s.state == SockState::New || s.state == SockState::Listener) return fail_state(kNotConnectedLong);
  size_t n = d.size;
  if (s.state == SockState::Stream) {
    n = std::min<size_t>(n, kMaxCall);
  } else if (n > static_cast<size_t>(kMaxCall)) {
    return vesk_pal::fail(io_error_to_pyerr(net::errno_error(EMSGSIZE)));
  }
  auto sent = net::send_some(s.handle, {d.data, n});
  if (!sent) return vesk_pal::fail(sock_error(s, sent.error()));
  return Value::small_int(static_cast<int64_t>(*sent));
}

VmResult<Value> sendall(Machine& m, Value self, const BoundArgs& a) {
  Sock& s = *sock_of(m, self);
  const DataView d = VESK_TRY(data_arg(m, *a.slots[0]));
  if (s.state == SockState::Closed) return fail_state(10038);
  if (s.state == SockState::New || s.state == SockState::Listener) return fail_state(10057);
  if (s.state == SockState::Datagram) {
    if (d.size > static_cast<size_t>(kMaxCall)) return vesk_pal::fail(io_error_to_pyerr(net::errno_error(EMSGSIZE)));
    auto sent = net::send_some(s.handle, {d.data, d.size});
    if (!sent) return vesk_pal::fail(sock_error(s, sent.error()));
    return Value::none();
  }
  size_t done = 0;
  while (done < d.size) {
    const size_t n = std::min<size_t>(d.size - done, kMaxCall);
    auto sent = net::send_some(s.handle, {d.data + done, n});
    if (!sent) return vesk_pal::fail(sock_error(s, sent.error()));
    if (*sent == 0) return vesk_pal::fail(pyerr_new("OSError", "[Errno 0] failed to write whole buffer"));
    done += *sent;
  }
  return Value::none();
}

VmResult<Value> sendto(Machine& m, Value self, const BoundArgs& a) {
  Sock& s = *sock_of(m, self);
  const DataView d = VESK_TRY(data_arg(m, *a.slots[0]));
  const HostPort hp = VESK_TRY(parse_sock_address(m.heap, *a.slots[1]));
  if (s.kind != net::kSockDgram) return fail_state(10056);
  const SockAddr addr = VESK_TRY(resolve_sock_address(hp.host, hp.port, s.family == net::kAfInet6));
  if (s.state == SockState::Closed) return fail_state(10038);
  if (s.state == SockState::New) s.set_state(SockState::Datagram, VESK_TRY(bound_datagram(s, true)));
  (void)net::set_flag(s.handle, net::Flag::Broadcast, true);
  if (d.size > static_cast<size_t>(kMaxCall)) return vesk_pal::fail(io_error_to_pyerr(net::errno_error(EMSGSIZE)));
  auto sent = net::send_to(s.handle, {d.data, d.size}, addr);
  if (!sent) return vesk_pal::fail(sock_error(s, sent.error()));
  return Value::small_int(static_cast<int64_t>(*sent));
}

VmResult<int64_t> bufsize_arg(Machine& m, const BoundArgs& a) {
  const int64_t n = VESK_TRY(arg_to_i64(m.heap, *a.slots[0], "bufsize"));
  if (n < 0) return vesk_pal::fail(pyerr_new("ValueError", "negative buffersize in recv"));
  return n;
}

// A stream read may return less than asked, so a huge bufsize needs no huge buffer.
std::vector<uint8_t> receive_buffer(const Sock& s, int64_t bufsize) {
  const size_t limit = s.state == SockState::Datagram ? kDatagramBufferLimit : kStreamBufferLimit;
  return std::vector<uint8_t>(std::min<uint64_t>(static_cast<uint64_t>(bufsize), limit));
}

Value bytes_of(Machine& m, std::vector<uint8_t> buf, size_t n) {
  if (n < buf.size()) {
    buf.resize(n);
    buf.shrink_to_fit();
  }
  return heap_alloc(m.heap, BytesObject{std::move(buf)});
}

// A stream read of what has arrived, at most bufsize bytes. For a longer read the wait for the
// first byte comes before the buffer, so that the buffer has the size the read returns and
// becomes the bytes object itself, with no shrunk copy; a short read is cheaper to shrink than
// to ask the size for, and stays one call.
VmResult<Value> stream_recv(Machine& m, const Sock& s, int64_t bufsize) {
  uint64_t size = std::min<uint64_t>(static_cast<uint64_t>(bufsize), kStreamBufferLimit);
  if (size > kShortRead) {
    auto ready = net::ready_bytes(s.handle);
    if (!ready && ready.error().code != net::kShutDown) return vesk_pal::fail(sock_error(s, ready.error()));
    size = ready ? std::min<uint64_t>(*ready, size) : 0;
  }
  std::vector<uint8_t> buf(size);
  size_t n = 0;
  if (size > 0) {
    auto got = net::recv_some(s.handle, buf);
    if (!got && got.error().code != net::kShutDown) return vesk_pal::fail(sock_error(s, got.error()));
    n = got ? *got : 0;
  }
  return bytes_of(m, std::move(buf), n);
}

VmResult<Value> recv(Machine& m, Value self, const BoundArgs& a) {
  const int64_t bufsize = VESK_TRY(bufsize_arg(m, a));
  Sock& s = *sock_of(m, self);
  if (s.state == SockState::Closed) return fail_state(10038);
  if (s.state != SockState::Stream && s.state != SockState::Datagram) return fail_state(10057);
  if (s.state == SockState::Stream) return stream_recv(m, s, bufsize);
  std::vector<uint8_t> buf = receive_buffer(s, bufsize);
  size_t n = 0;
  if (!buf.empty()) {
    auto got = net::recv_some(s.handle, buf);
    if (!got && got.error().code != net::kShutDown) return vesk_pal::fail(sock_error(s, got.error()));
    n = got ? *got : 0;
  }
  return bytes_of(m, std::move(buf), n);
}

VmResult<Value> recvfrom(Machine& m, Value self, const BoundArgs& a) {
  const int64_t bufsize = VESK_TRY(bufsize_arg(m, a));
  Sock& s = *sock_of(m, self);
  if (s.state == SockState::Closed) return fail_state(10038);
  if (s.state != SockState::Stream && s.state != SockState::Datagram) return fail_state(10022);
  std::vector<uint8_t> buf = receive_buffer(s, bufsize);
  size_t n = 0;
  SockAddr from;
  if (s.state == SockState::Stream) {
    if (!buf.empty()) {
      auto got = net::recv_some(s.handle, buf);
      if (!got && got.error().code != net::kShutDown) return vesk_pal::fail(sock_error(s, got.error()));
      n = got ? *got : 0;
    }
    auto peer = net::peer_address(s.handle);
    if (!peer) return vesk_pal::fail(io_error_to_pyerr(peer.error()));
    from = *peer;
  } else {
    auto got = net::recv_from(s.handle, buf);
    if (!got && got.error().code != net::kShutDown) return vesk_pal::fail(sock_error(s, got.error()));
    if (got) {
      n = got->first;
      from = got->second;
    }
  }
  const Value data = bytes_of(m, std::move(buf), n);
  return heap_new_tuple(m.heap, {data, sock_address_tuple(m.heap, from)});
}

void sock_set_timeout(Sock& s, Timeout t) {
  s.timeout = t;
  if (s.state == SockState::Stream || s.state == SockState::Datagram) apply_sock_timeout(s.timeout, s.handle);
}

VmResult<Value> settimeout(Machine& m, Value self, const BoundArgs& a) {
  Timeout t;
  if (auto v = arg_or_none(a, 0)) {
    const double secs = VESK_TRY(arg_to_f64(m.heap, *v, "timeout"));
    t = VESK_TRY(duration_of(secs == 0 ? 0.0 : secs));
  }
  sock_set_timeout(*sock_of(m, self), t);
  return Value::none();
}

VmResult<Value> gettimeout(Machine& m, Value self, const BoundArgs&) {
  const Sock& s = *sock_of(m, self);
  if (!s.timeout) return Value::none();
  return Value::from_double(static_cast<double>(s.timeout->secs) + s.timeout->nanos / 1e9);
}

VmResult<Value> setblocking(Machine& m, Value self, const BoundArgs& a) {
  const bool block = !a.slots[0] || value_truth_builtin(m.heap, *a.slots[0]);
  sock_set_timeout(*sock_of(m, self), block ? Timeout{} : Timeout{Duration{}});
  return Value::none();
}

VmResult<Value> getblocking(Machine& m, Value self, const BoundArgs&) {
  const Sock& s = *sock_of(m, self);
  return Value::from_bool(!(s.timeout && s.timeout->zero()));
}

VmResult<Value> setsockopt(Machine& m, Value self, const BoundArgs& a) {
  const int64_t optname = VESK_TRY(arg_to_i64(m.heap, *a.slots[1], "optname"));
  const bool on = value_truth_builtin(m.heap, *a.slots[2]);
  const Sock& s = *sock_of(m, self);
  net::NetResult<void> r;
  if (s.state == SockState::Stream && optname == 1)
    r = net::set_flag(s.handle, net::Flag::NoDelay, on);
  else if (s.state == SockState::Datagram && optname == 32)
    r = net::set_flag(s.handle, net::Flag::Broadcast, on);
  if (!r) return vesk_pal::fail(io_error_to_pyerr(r.error()));
  return Value::none();
}

VmResult<Value> getsockname(Machine& m, Value self, const BoundArgs&) {
  const Sock& s = *sock_of(m, self);
  if (s.state == SockState::Closed) return fail_state(10038);
  if (s.state == SockState::New) return fail_state(10022);
  auto addr = net::local_address(s.handle);
  if (!addr) return vesk_pal::fail(io_error_to_pyerr(addr.error()));
  return sock_address_tuple(m.heap, *addr);
}

VmResult<Value> getpeername(Machine& m, Value self, const BoundArgs&) {
  const Sock& s = *sock_of(m, self);
  if (s.state == SockState::Closed) return fail_state(10038);
  if (s.state == SockState::New || s.state == SockState::Listener) return fail_state(10057);
  auto addr = net::peer_address(s.handle);
  if (!addr) return vesk_pal::fail(io_error_to_pyerr(addr.error()));
  return sock_address_tuple(m.heap, *addr);
}

VmResult<Value> shutdown(Machine& m, Value self, const BoundArgs& a) {
  const int64_t how = VESK_TRY(arg_to_i64(m.heap, *a.slots[0], "how"));
  const Sock& s = *sock_of(m, self);
  if (s.state == SockState::Closed) return fail_state(10038);
  if (s.state != SockState::Stream) return Value::none();
  if (auto r = net::shut_down(s.handle, how); !r) return vesk_pal::fail(io_error_to_pyerr(r.error()));
  return Value::none();
}

void close_of(Machine& m, Value self) {
  if (Sock* s = sock_of(m, self)) s->set_state(SockState::Closed);
}
VmResult<Value> close(Machine& m, Value self, const BoundArgs&) {
  close_of(m, self);
  return Value::none();
}
VmResult<Value> detach(Machine& m, Value self, const BoundArgs&) {
  close_of(m, self);
  return Value::small_int(-1);
}
VmResult<Value> exit(Machine& m, Value self, const BoundArgs&) {
  close_of(m, self);
  return Value::from_bool(false);
}

VmResult<Value> fileno(Machine& m, Value self, const BoundArgs&) {
  return Value::small_int(sock_of(m, self)->state == SockState::Closed ? -1 : 3);
}

VmResult<Value> enter(Machine& m, Value self, const BoundArgs&) {
  incref(m.heap, self);
  return self;
}

constexpr NativeMethod kMethods[] = {
    {"connect", "connect(address)", &connect},
    {"connect_ex", "connect_ex(address)", &connect_ex},
    {"bind", "bind(address)", &bind},
    {"listen", "listen(backlog=128)", &listen},
    {"accept", "accept()", &accept},
    {"send", "send(data, flags=0)", &send},
    {"sendall", "sendall(data, flags=0)", &sendall},
    {"sendto", "sendto(data, address)", &sendto},
    {"recv", "recv(bufsize, flags=0)", &recv},
    {"recvfrom", "recvfrom(bufsize, flags=0)", &recvfrom},
    {"settimeout", "settimeout(value)", &settimeout},
    {"gettimeout", "gettimeout()", &gettimeout},
    {"setblocking", "setblocking(flag)", &setblocking},
    {"getblocking", "getblocking()", &getblocking},
    {"setsockopt", "setsockopt(level, optname, value, optlen=None)", &setsockopt},
    {"getsockname", "getsockname()", &getsockname},
    {"getpeername", "getpeername()", &getpeername},
    {"shutdown", "shutdown(how)", &shutdown},
    {"close", "close()", &close},
    {"detach", "detach()", &detach},
    {"fileno", "fileno()", &fileno},
    {"__enter__", "__enter__()", &enter},
    {"__exit__", "__exit__(*args)", &exit},
};

}  // namespace

std::span<const NativeMethod> Sock::methods() const { return kMethods; }

VmResult<Value> sock_new(Machine& m, const BoundArgs& a) {
  int64_t family = 2, type = 1;
  if (auto v = arg_or_none(a, 0)) family = VESK_TRY(arg_to_i64(m.heap, *v, "socket() 的参数 family"));
  if (auto v = arg_or_none(a, 1)) type = VESK_TRY(arg_to_i64(m.heap, *v, "socket() 的参数 type"));
  if (family != 2 && family != 23)
    return vesk_pal::fail(pyerr_new(
        "OSError", vesk_pal::cat("[WinError 10047] VoraRa Dez 的 socket 只支持 AF_INET、AF_INET6（不是 ", family, "）")));
  if (type != 1 && type != 2)
    return vesk_pal::fail(pyerr_new(
        "OSError", vesk_pal::cat("[WinError 10044] VoraRa Dez 的 socket 只支持 SOCK_STREAM、SOCK_DGRAM（不是 ", type, "）")));
  return heap_alloc(m.heap, NativeHeapObject{std::make_unique<Sock>(family, type)});
}

VmResult<Value> create_connection(Machine& m, const BoundArgs& a) {
  const HostPort hp = VESK_TRY(parse_sock_address(m.heap, *a.slots[0]));
  Timeout t;
  if (auto v = arg_or_none(a, 1)) {
    double secs = VESK_TRY(arg_to_f64(m.heap, *v, "timeout"));
    if (std::isnan(secs) || secs < 0) secs = 0;
    t = VESK_TRY(duration_of(secs));
  }
  auto found = net::lookup_host(hp.host, hp.port);
  if (!found || found->empty()) return vesk_pal::fail(gai_error(hp.host));
  std::optional<NetError> last;
  for (const SockAddr& addr : *found) {
    net::NetResult<Handle> h = vesk_pal::fail(NetError{});
    if (positive(t)) {
      h = net::connect_within(addr, std::chrono::seconds(std::min<uint64_t>(t->secs, 1ull << 40)) +
                                        std::chrono::nanoseconds(t->nanos));
    } else {
      h = net::open_socket(addr.v6 ? net::kAfInet6 : net::kAfInet, net::kSockStream);
      if (h)
        if (auto r = net::connect_to(*h, addr); !r) {
          net::close_socket(*h);
          h = vesk_pal::fail(r.error());
        }
    }
    if (!h) {
      last = h.error();
      continue;
    }
    apply_sock_timeout(t, *h);
    auto s = std::make_unique<Sock>(addr.v6 ? 23 : 2, net::kSockStream);
    s->timeout = t;
    s->set_state(SockState::Stream, *h);
    return heap_alloc(m.heap, NativeHeapObject{std::move(s)});
  }
  return vesk_pal::fail(io_error_to_pyerr(*last));
}

}  // namespace vorara_max::socket_module
