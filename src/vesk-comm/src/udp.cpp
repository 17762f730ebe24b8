// The Udp component: a socket bound at start that receives on its own thread, and datagrams
// sent to the default or a given address.
#include <atomic>
#include <mutex>
#include <thread>

#include "components.h"
#include "socket_io.h"
#include "vesk-comm/convert.h"
#include "vesk-comm/net.h"
#include "vesk-pal/text.h"

namespace vesk_comm {
namespace {

namespace net = platform_net;
using vesk_pal::cat;
using vesk_pal::fail;

constexpr uint32_t kReceiveTimeoutMs = 200;
constexpr size_t kReadBuffer = 65536;
constexpr int32_t kConnectionReset = 10054;

class UdpComponent final : public CommComponent {
 public:
  UdpComponent(const Json& s, CommEventSink sink)
      : local_port_(static_cast<uint16_t>(setting_int(s, "local_port", 0) & 0xFFFF)),
        remote_host_(setting_text(s, "remote_host", "")),
        remote_port_(setting_int(s, "remote_port", 0)),
        sink_(std::move(sink)) {}
  ~UdpComponent() override { shutdown(); }

  void start() override {
    shutdown();  // a second start replaces the first socket and thread
    stop_.store(false);
    auto bound = bind_socket();
    if (!bound) {
      emit(event::Error{cat("Udp：不能在端口 ", local_port_, " 上收数据（",
                            net_error_text(bound.error()), "）")});
      return;
    }
    std::shared_ptr<OwnedSocket> sock = std::move(*bound);
    net::set_receive_timeout(sock->handle, kReceiveTimeoutMs);
    {
      std::lock_guard lock(socket_mutex_);
      socket_ = sock;
    }
    receiver_ = std::thread([this, sock] { receive_loop(sock); });
  }

  void shutdown() override {
    stop_.store(true);
    std::shared_ptr<OwnedSocket> sock;
    {
      std::lock_guard lock(socket_mutex_);
      sock = std::move(socket_);
    }
    // Shutting the receive side down wakes a waiting receive at once.
    if (sock) (void)net::shut_down(sock->handle, 0);
    if (receiver_.joinable()) receiver_.join();
  }

  vesk_pal::Result<Json> call_method(std::string_view method, std::span<const Json> args) override {
    if (method == "send") return send(args);
    if (method == "last_bytes") {
      std::lock_guard lock(bytes_mutex_);
      return bytes_to_json(last_bytes_);
    }
    return fail(cat("Udp 没有操作 ", method));
  }

 private:
  void emit(CommEvent e) {
    if (sink_) sink_(std::move(e));
  }

  net::NetResult<std::shared_ptr<OwnedSocket>> bind_socket() {
    auto sock =
        std::make_shared<OwnedSocket>(VESK_TRY(net::open_socket(net::kAfInet, net::kSockDgram)));
    net::SockAddr local = net::wildcard(false);
    local.port = local_port_;
    VESK_TRY(net::bind_to(sock->handle, local));
    return sock;
  }

  vesk_pal::Result<Json> send(std::span<const Json> args) {
    const Bytes data = VESK_TRY(bytes_arg(args, 0));
    const std::string host = method_arg_text(args, 1, remote_host_);
    const int64_t port = int_arg(args, 2, remote_port_);
    if (host.empty()) return fail("Udp：没有远程主机");
    if (port < 1 || port > 65535) return fail(cat("Udp：远程端口 ", port, " 不对"));
    std::shared_ptr<OwnedSocket> sock;
    {
      std::lock_guard lock(socket_mutex_);
      sock = socket_;
    }
    if (!sock) return fail("Udp 没有启动");
    const net::SockAddr to = VESK_TRY(resolve_first_address(host, static_cast<uint16_t>(port)));
    auto sent = net::send_to(sock->handle, data, to);
    if (!sent)
      return fail(
          cat("Udp：发到 ", host, ":", port, " 失败（", net_error_text(sent.error()), "）"));
    return Json(*sent);
  }

  void receive_loop(std::shared_ptr<OwnedSocket> sock) {
    std::vector<uint8_t> buf(kReadBuffer);
    while (!stop_.load()) {
      auto got = net::recv_from(sock->handle, buf);
      if (stop_.load()) break;
      if (!got) {
        const net::NetError& e = got.error();
        if (is_timeout(e) || e.code == kConnectionReset) continue;
        emit(event::Error{cat("Udp：接收失败（", net_error_text(e), "）")});
        for (int i = 0; i < 4 && !stop_.load(); ++i)
          std::this_thread::sleep_for(std::chrono::milliseconds(50));
        continue;
      }
      Bytes data(buf.begin(), buf.begin() + static_cast<ptrdiff_t>(got->first));
      {
        std::lock_guard lock(bytes_mutex_);
        last_bytes_ = data;
      }
      emit(event::Received{std::move(data), socket_address_text(got->second)});
    }
  }

  const uint16_t local_port_;
  const std::string remote_host_;
  const int64_t remote_port_;
  const CommEventSink sink_;
  std::atomic<bool> stop_{false};
  std::mutex socket_mutex_;
  std::shared_ptr<OwnedSocket> socket_;
  std::mutex bytes_mutex_;
  Bytes last_bytes_;
  std::thread receiver_;
};

}  // namespace

std::shared_ptr<CommComponent> make_udp(const Json& settings, CommEventSink sink) {
  return std::make_shared<UdpComponent>(settings, std::move(sink));
}

}  // namespace vesk_comm
