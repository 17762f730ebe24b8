// The socket module: the `socket` class (`Sock` with its lazy `SockState`), create_connection,
// the lookup functions and constants, over the platform's socket layer.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "platform-net/net.h"
#include "vorara-max/binding/native_table.h"
#include "vorara-max/errors.h"
#include "vorara-max/heap.h"
#include "vorara-max/native.h"

namespace vorara_max::socket_module {

using platform_net::NetError;
using platform_net::SockAddr;

// A time-out: none (block), zero (non-blocking) or positive.
struct Duration {
  uint64_t secs = 0;
  uint32_t nanos = 0;
  bool zero() const { return secs == 0 && nanos == 0; }
};
using Timeout = std::optional<Duration>;

enum class SockState : uint8_t { New, Stream, Listener, Datagram, Closed };

class Sock final : public NativeObject {
 public:
  static constexpr NativeTypeId kTypeId{0x766f726172612e73ull, 0x6f636b6574000001ull};

  Sock(int64_t family, int64_t kind) : family(family), kind(kind) {}
  ~Sock() override { set_state(SockState::Closed); }

  NativeTypeId type_id() const override { return kTypeId; }
  std::string_view type_name() const override { return "socket"; }
  std::string repr() const override;
  std::optional<NativeAttrValue> get_attr(std::string_view name) const override;
  std::span<const NativeMethod> methods() const override;

  bool owns_handle() const {
    return state == SockState::Stream || state == SockState::Listener || state == SockState::Datagram;
  }
  // Replacing a state that owns a handle closes that handle.
  void set_state(SockState next, platform_net::Handle h = -1);

  int64_t family;
  int64_t kind;
  Timeout timeout;
  SockState state = SockState::New;
  platform_net::Handle handle = -1;
};

// A failed system call as its exception: class by Winsock code, "[WinError N] text (os error
// N)" (or "[Errno N] …" below 10000), "timed out" for the time-out codes.
PyErr io_error_to_pyerr(const NetError& e);
// The socket.gaierror of a failed lookup of `text`.
PyErr gai_error(std::string_view text);

struct HostPort {
  std::string host;
  uint16_t port = 0;
};
VmResult<HostPort> parse_sock_address(const Heap& heap, Value v);
VmResult<SockAddr> resolve_sock_address(std::string host, uint16_t port, bool prefer_v6);
Value sock_address_tuple(Heap& heap, const SockAddr& a);

// Non-blocking exactly for a zero time-out; receive and send limits for a positive one.
void apply_sock_timeout(const Timeout& t, platform_net::Handle h);
// "Timeout value out of range" for negative (not -0.0), infinite, NaN or too large seconds.
VmResult<Duration> duration_of(double secs);

VmResult<Value> sock_new(Machine& m, const BoundArgs& a);
VmResult<Value> create_connection(Machine& m, const BoundArgs& a);

NativeModuleRow row();

}  // namespace vorara_max::socket_module
