// The TcpClient component: one TCP connection at a time, opened by a connection thread that
// reports what happens as events and acts only while its generation is current.
#include <atomic>
#include <mutex>

#include "components.h"
#include "socket_io.h"
#include "threads.h"
#include "vesk-comm/convert.h"
#include "vesk-comm/net.h"
#include "vesk-pal/text.h"

namespace vesk_comm {
namespace {

namespace net = platform_net;
using vesk_pal::cat;
using vesk_pal::fail;

constexpr auto kConnectTimeout = std::chrono::seconds(5);
// A peer that stops reading must not hold "send", and with it "disconnect", for ever.
constexpr auto kSendTimeout = std::chrono::seconds(10);
constexpr size_t kReadBuffer = 65536;

class TcpClientComponent final : public CommComponent {
 public:
  TcpClientComponent(const Json& s, CommEventSink sink)
      : host_(setting_text(s, "host", "")),
        port_(static_cast<uint16_t>(setting_int(s, "port", 0) & 0xFFFF)),
        auto_connect_(setting_flag(s, "auto_connect", true)),
        sink_(std::move(sink)) {}
  ~TcpClientComponent() override { shutdown(); }

  void start() override {
    if (auto_connect_ && !host_.empty()) (void)connect();
  }

  void shutdown() override {
    disconnect();
    workers_.join_all();
  }

  vesk_pal::Result<Json> call_method(std::string_view method, std::span<const Json> args) override {
    if (method == "connect") return null_or_error(connect());
    if (method == "disconnect") {
      disconnect();
      return Json();
    }
    if (method == "send") {
      const Bytes data = VESK_TRY(bytes_arg(args, 0));
      std::lock_guard lock(socket_mutex_);
      if (socket_ < 0) return fail("TcpClient 没有连接");
      if (auto r = send_all_within(socket_, data, kSendTimeout); !r)
        return fail(cat("TcpClient：发送失败（", net_error_text(r.error()), "）"));
      return Json(data.size());
    }
    if (method == "last_bytes") {
      std::lock_guard lock(bytes_mutex_);
      return bytes_to_json(last_bytes_);
    }
    return fail(cat("TcpClient 没有操作 ", method));
  }

 private:
  void emit(CommEvent e) {
    if (sink_) sink_(std::move(e));
  }

  vesk_pal::Status connect() {
    if (host_.empty()) return fail("TcpClient：host 是空的");
    disconnect();
    const uint64_t g = ++generation_;
    workers_.spawn([this, g] { run_connection(g); });
    return {};
  }

  void disconnect() {
    net::Handle h;
    {
      // Taking the socket and moving the generation on together: a thread that stores its
      // socket checks the generation under the same lock, so none is left unseen.
      std::lock_guard lock(socket_mutex_);
      h = std::exchange(socket_, -1);
      ++generation_;
    }
    if (h < 0) return;
    (void)net::shut_down(h, 2);
    emit(event::Disconnected{});
    net::close_socket(h);
  }

  bool current(uint64_t g) const { return generation_.load() == g; }

  void run_connection(uint64_t g) {
    auto fail_connect = [&](const std::string& why) {
      if (current(g))
        emit(event::Error{cat("TcpClient：连接 ", host_, ":", port_, " 失败（", why, "）")});
    };
    auto address = resolve_first_address(host_, port_);
    if (!address) return fail_connect(address.error());
    auto connected = net::connect_within(*address, kConnectTimeout, [&] { return current(g); });
    if (!connected) return fail_connect(net_error_text(connected.error()));
    const OwnedSocket own(*connected);
    (void)net::set_flag(own.handle, net::Flag::NoDelay, true);
    auto dup = net::duplicate(own.handle);
    if (!dup) return;
    {
      std::lock_guard lock(socket_mutex_);
      if (!current(g)) {
        net::close_socket(*dup);
        return;
      }
      if (socket_ >= 0) net::close_socket(socket_);
      socket_ = *dup;
      // Sent under the lock so that a "disconnect" right after cannot report first.
      emit(event::Connected{});
    }
    std::vector<uint8_t> buf(kReadBuffer);
    std::optional<net::NetError> error;
    for (;;) {
      auto n = net::recv_some(own.handle, buf);
      if (!n) {
        error = n.error();
        break;
      }
      if (*n == 0) break;
      if (!current(g)) return;
      Bytes data(buf.begin(), buf.begin() + static_cast<ptrdiff_t>(*n));
      {
        std::lock_guard lock(bytes_mutex_);
        last_bytes_ = data;
      }
      emit(event::Received{std::move(data), ""});
    }
    {
      std::lock_guard lock(socket_mutex_);
      if (!current(g)) return;  // a "disconnect" took the socket and reported
      if (socket_ >= 0) net::close_socket(socket_);
      socket_ = -1;
    }
    if (error) emit(event::Error{cat("TcpClient：连接断开（", net_error_text(*error), "）")});
    emit(event::Disconnected{});
  }

  const std::string host_;
  const uint16_t port_;
  const bool auto_connect_;
  const CommEventSink sink_;
  std::mutex socket_mutex_;
  net::Handle socket_ = -1;
  std::mutex bytes_mutex_;
  Bytes last_bytes_;
  std::atomic<uint64_t> generation_{0};
  WorkerThreads workers_;
};

}  // namespace

std::shared_ptr<CommComponent> make_tcp_client(const Json& settings, CommEventSink sink) {
  return std::make_shared<TcpClientComponent>(settings, std::move(sink));
}

}  // namespace vesk_comm
