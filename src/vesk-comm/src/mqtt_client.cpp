// The MqttClient component: an MQTT 3.1.1 client over plain TCP. One worker per "connect"
// connects, reads, answers acknowledgements and pings, and reconnects after a growing pause;
// its subscriptions survive reconnections. A QoS 1 or 2 "publish" waits for the broker's
// PUBACK or PUBCOMP before it reports success.
#include <sys/random.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <map>
#include <mutex>
#include <thread>

#include "components.h"
#include "mqtt_packet.h"
#include "socket_io.h"
#include "threads.h"
#include "vesk-comm/convert.h"
#include "vesk-comm/net.h"
#include "vesk-pal/text.h"

namespace vesk_comm {
namespace {

namespace net = platform_net;
using Clock = std::chrono::steady_clock;
using vesk_pal::cat;
using vesk_pal::fail;

constexpr auto kConnectTimeout = std::chrono::seconds(10);
constexpr auto kConnackTimeout = std::chrono::seconds(10);
constexpr auto kAckTimeout = std::chrono::seconds(10);
// Longest wait of a single receive. The worker looks at its generation between slices, and in
// connection_loop at the keep-alive too, so this bounds how late it notices either while it reads.
constexpr uint32_t kReadSliceMs = 250;
constexpr size_t kReadBuffer = 16384;
// Far above what a plant broker sends; a peer that sends more is not speaking MQTT to us.
constexpr size_t kInputLimit = 16u << 20;
constexpr const char* kMalformed = "MqttClient：服务器发来的报文格式不对";
constexpr const char* kTopicTooLong = "MqttClient：主题太长（最多 65535 字节）";

// The order is that of the table in state_name, which uses the numeric value as its index; a new
// state needs a name at the same place.
enum class MqttState : uint8_t { Disconnected, Connecting, Connected, Error };
const char* state_name(MqttState s) {
  static constexpr const char* kNames[] = {"disconnected", "connecting", "connected", "error"};
  return kNames[static_cast<int>(s)];
}

// "tolva-" and eight hex digits of a randomly keyed hash of the time and the process id.
std::string generated_client_id() {
  // These values stay in use if getrandom fails, since its result is ignored; the time and the
  // process id still vary the identifier then.
  uint64_t key[2] = {0x243F6A8885A308D3ull, 0x13198A2E03707344ull};
  (void)getrandom(key, sizeof key, 0);
  // Each step (xor-shift, multiplication by an odd number) can be undone, so different inputs give
  // different outputs; bits are lost only when the result is folded to 32 bits below.
  auto mix = [](uint64_t x) {
    x ^= x >> 30;
    x *= 0xBF58476D1CE4E5B9ull;
    x ^= x >> 27;
    x *= 0x94D049BB133111EBull;
    return x ^ (x >> 31);
  };
  const uint64_t now =
      static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                std::chrono::system_clock::now().time_since_epoch())
                                .count());
  const uint64_t h = mix(mix(key[0] ^ now) ^ key[1] ^ static_cast<uint64_t>(getpid()));
  char buf[16];
  // The cast keeps the low 32 bits, which are the xor of both halves: h = 0x0000000100000002 gives
  // 2 ^ 1 = 3, printed as "00000003". Eight digits and the terminator fit the buffer.
  std::snprintf(buf, sizeof buf, "%08X", static_cast<unsigned>(h ^ (h >> 32)));
  return cat("tolva-", buf);
}

// attempt calls this after connack_fault has turned away codes above 5 and only for a code other
// than 0, so the default branch is a fallback.
std::string connack_text(uint8_t code) {
  switch (code) {
    case 1:
      return "服务器不接受这个协议版本";
    case 2:
      return "服务器拒绝了客户端标识";
    case 3:
      return "服务器不可用";
    case 4:
      return "用户名或密码不对";
    case 5:
      return "没有授权";
    default:
      return cat("服务器拒绝连接（代码 ", static_cast<unsigned>(code), "）");
  }
}

// Filled by the component's constructor and only read afterwards, which is why the worker and the
// callers' threads use it without a lock.
struct Settings {
  std::string host;
  uint16_t port = 1883;
  mqtt::ConnectFields connect;
  bool auto_connect = true;
  bool auto_reconnect = true;
};

// A QoS 1 or 2 publish waiting for its PUBACK (1) or PUBCOMP (2).
struct AckWait {
  uint8_t qos = 0;
  // Changed under link_mutex_: confirm sets Confirmed, lose_acks sets Lost. A publish that times
  // out still finds Waiting.
  enum class State : uint8_t { Waiting, Confirmed, Lost } state = State::Waiting;
};

// All that the worker and the callers' threads share about the connection; each access holds
// link_mutex_.
struct Link {
  net::Handle socket = -1;  // the worker's connection, duplicated; -1 while not connected
  uint16_t packet_id = 0;
  // Decides who reports the loss: disconnect and attempt both clear it under the lock, and the one
  // that finds it true emits Disconnected, so the event comes once per connection.
  bool connected = false;
  MqttState state = MqttState::Disconnected;
  Clock::time_point last_send;
  std::vector<mqtt::Subscription> subscriptions;
  // Points at AckWait objects on the stacks of waiting publish calls, so an entry has to leave the
  // map before its publish returns.
  std::map<uint16_t, AckWait*> acks;
  // The topics of each SUBSCRIBE sent and not yet answered, so that a refusal can name them.
  std::map<uint16_t, std::vector<std::string>> pending_subscribes;
};

// Callers' threads write through a duplicate of the socket while the worker reads from its own
// handle. A worker belongs to the generation number it was started with; raising the number
// retires it without waiting for it, and shutdown does the joining.
class MqttClientComponent final : public CommComponent {
 public:
  MqttClientComponent(const Json& s, CommEventSink sink) : sink_(std::move(sink)) {
    settings_.host = setting_text(s, "host", "");
    settings_.port = static_cast<uint16_t>(setting_int(s, "port", 1883) & 0xFFFF);
    settings_.connect.client_id = setting_text(s, "client_id", "");
    if (settings_.connect.client_id.empty()) settings_.connect.client_id = generated_client_id();
    settings_.connect.username = setting_text(s, "username", "");
    settings_.connect.password = setting_text(s, "password", "");
    // Out-of-range values are clamped, so 70000 becomes 65535. With 0, connection_loop neither
    // pings nor applies its silence limit.
    settings_.connect.keep_alive =
        static_cast<uint16_t>(std::clamp<int64_t>(setting_int(s, "keep_alive", 60), 0, 65535));
    link_.subscriptions = mqtt::parse_topics(setting_text(s, "topics", ""));
    settings_.auto_connect = setting_flag(s, "auto_connect", true);
    settings_.auto_reconnect = setting_flag(s, "auto_reconnect", true);
    // Without a topic there is no will at all, and will_payload and will_retain are not looked at.
    if (std::string topic = setting_text(s, "will_topic", ""); !topic.empty())
      settings_.connect.will = mqtt::Will{topic, setting_text(s, "will_payload", ""),
                                          setting_flag(s, "will_retain", false)};
  }
  ~MqttClientComponent() override { shutdown(); }

  // Nobody receives a result here, so a refusal by connect goes out as an event. An empty host is
  // skipped silently, whereas the "connect" method reports it as an error.
  void start() override {
    if (!settings_.auto_connect || settings_.host.empty()) return;
    if (auto r = connect(); !r) emit(event::Error{r.error()});
  }

  void shutdown() override {
    disconnect();
    workers_.join_all();
  }

  // "connect" returns once a worker is started, not once the broker has answered; the outcome
  // shows in the events and in "state". "publish" with QoS 1 or 2 blocks its caller until the
  // acknowledgement, the loss of the connection or the time-out.
  vesk_pal::Result<Json> call_method(std::string_view method, std::span<const Json> args) override {
    if (method == "connect") return null_or_error(connect());
    if (method == "disconnect") {
      disconnect();
      return Json();
    }
    if (method == "publish") return publish(args);
    if (method == "subscribe") return subscribe(args);
    if (method == "unsubscribe") return unsubscribe(args);
    if (method == "last_bytes") {
      std::lock_guard lock(message_mutex_);
      return bytes_to_json(last_payload_);
    }
    if (method == "state") {
      std::lock_guard lock(link_mutex_);
      return state_name(link_.state);
    }
    return fail(cat("MqttClient 没有操作 ", method));
  }

 private:
  void emit(CommEvent e) {
    if (sink_) sink_(std::move(e));
  }

  // The flag alone would not do: after connect (generation 1), disconnect (2) and connect (3) it
  // is true again, yet the worker holding 1 must still end.
  bool current(uint64_t g) const { return generation_.load() == g && running_.load(); }

  // What the broker could not take: a field longer than a string can be, or a password
  // without a user name (MQTT 3.1.1 forbids the password flag alone).
  vesk_pal::Status check_settings() {
    const mqtt::ConnectFields& c = settings_.connect;
    const std::pair<const char*, const std::string*> fields[] = {
        {"client_id", &c.client_id},
        {"username", &c.username},
        {"password", &c.password},
        {"will_topic", c.will ? &c.will->topic : nullptr},
        {"will_payload", c.will ? &c.will->payload : nullptr}};
    // The packet encoder stores a string's length in 16 bits, so 65536 would be written as 0 and
    // the rest of the packet misread. A null value stands for a will that is not set.
    for (const auto& [key, value] : fields)
      if (value && value->size() > mqtt::kMaxString)
        return fail(cat("MqttClient：", key, " 太长（最多 65535 字节）"));
    if (!c.password.empty() && c.username.empty())
      return fail("MqttClient：设置了密码就要设置用户名");
    // The subscriptions, unlike settings_, can be changed by other threads at this point.
    std::lock_guard lock(link_mutex_);
    for (const mqtt::Subscription& s : link_.subscriptions)
      if (s.topic.size() > mqtt::kMaxString) return fail(kTopicTooLong);
    return {};
  }

  vesk_pal::Status connect() {
    if (settings_.host.empty()) return fail("MqttClient：host 是空的");
    VESK_TRY(check_settings());
    running_.store(true);
    std::lock_guard lock(link_mutex_);
    // While a worker is connecting or connected, a further "connect" succeeds without doing
    // anything. In the Error state an old worker may still be pausing before its next attempt; the
    // new generation makes it stop, so that two workers don't both connect.
    if (link_.state == MqttState::Disconnected || link_.state == MqttState::Error) {
      const uint64_t g = ++generation_;
      link_.state = MqttState::Connecting;
      workers_.spawn([this, g] { run_worker(g); });
    }
    return {};
  }

  // Every waiting publish learns that its connection is gone. Holds link_mutex_.
  void lose_acks() {
    // The state is set before the map is cleared because the map holds the only way to reach the
    // waiting calls. The publish calls wake once the lock is released and read their own AckWait.
    for (auto& [id, wait] : link_.acks) wait->state = AckWait::State::Lost;
    link_.acks.clear();
    acked_.notify_all();
  }

  void disconnect() {
    // The generation ends before the lock is taken. A worker that checks under the lock afterwards
    // gives up, and one that checked earlier has its state overwritten below, so "disconnected"
    // stands either way.
    running_.store(false);
    ++generation_;
    bool was_connected;
    net::Handle h;
    {
      std::lock_guard lock(link_mutex_);
      was_connected = link_.connected;
      link_.connected = false;
      link_.state = MqttState::Disconnected;
      // Taking the handle out makes this call its sole owner: later writes find -1, and the
      // farewell below can be sent and the handle closed without holding the lock.
      h = std::exchange(link_.socket, -1);
      lose_acks();
    }
    if (h >= 0) {
      static constexpr uint8_t kDisconnect[] = {0xE0, 0x00};
      (void)send_all(h, kDisconnect);
      (void)net::shut_down(h, 2);
      net::close_socket(h);
    }
    if (was_connected) emit(event::Disconnected{});
  }

  uint16_t next_packet_id() {  // holds link_mutex_
    // The identifier 0 is not allowed in MQTT, so 65535 is followed by 1.
    if (++link_.packet_id == 0) link_.packet_id = 1;
    return link_.packet_id;
  }

  // Writes one packet on the shared socket and notes the time. Holds link_mutex_.
  vesk_pal::Status write_locked(const Bytes& packet, bool counts_as_send = true) {
    if (link_.socket < 0) return fail("MqttClient 没有连接");
    // A failed write leaves the link's state alone; it is the worker, in connection_loop, that
    // finds the connection broken and cleans up.
    if (auto r = send_all(link_.socket, packet); !r) return fail(net_error_text(r.error()));
    if (counts_as_send) link_.last_send = Clock::now();
    return {};
  }

  // Sends one SUBSCRIBE and remembers its topics until the SUBACK. Holds link_mutex_.
  vesk_pal::Status send_subscribe(std::span<const mqtt::Subscription> subscriptions) {
    const uint16_t id = next_packet_id();
    // The topics can be recorded after the write because the caller holds link_mutex_ throughout:
    // subscription_answered needs the same lock and so can't look for the entry too early. Passing
    // false means this packet does not put off the next ping.
    VESK_TRY(write_locked(mqtt::subscribe_packet(id, subscriptions), false));
    std::vector<std::string>& topics = link_.pending_subscribes[id];
    // Identifiers come round again after 65535, so an entry that was never answered may still be
    // here. The new topics must stand in the order sent, as the SUBACK lists its codes in that
    // order.
    topics.clear();
    for (const mqtt::Subscription& sub : subscriptions) topics.push_back(sub.topic);
    return {};
  }

  // For callers that do not hold link_mutex_; the mutex is not recursive, so code already under it
  // uses write_locked.
  vesk_pal::Status write_shared(const Bytes& packet) {
    std::lock_guard lock(link_mutex_);
    return write_locked(packet);
  }

  vesk_pal::Result<Json> publish(std::span<const Json> args) {
    const std::string topic = method_arg_text(args, 0, "");
    const Bytes payload = VESK_TRY(bytes_arg(args, 1));
    const uint8_t qos = static_cast<uint8_t>(std::clamp<int64_t>(int_arg(args, 2, 0), 0, 2));
    const bool retain = bool_arg(args, 3);
    if (topic.empty()) return fail("MqttClient：主题是空的");
    if (topic.size() > mqtt::kMaxString) return fail(kTopicTooLong);
    // A unique_lock, since the wait below has to release the mutex; otherwise confirm could not
    // record the answer.
    std::unique_lock lock(link_mutex_);
    if (link_.state != MqttState::Connected || link_.socket < 0) return fail("MqttClient 没有连接");
    const uint16_t id = qos > 0 ? next_packet_id() : 0;
    AckWait wait{qos};
    // Registered before the write, so that an answer read at once finds it.
    if (qos > 0) link_.acks[id] = &wait;
    if (auto r = write_locked(mqtt::publish_packet(topic, payload, qos, retain, id)); !r) {
      if (qos > 0) link_.acks.erase(id);
      return fail(cat("MqttClient：发布失败（", r.error(), "）"));
    }
    if (qos == 0) return Json();
    // The predicate covers spurious wake-ups and the notifications meant for other publishes, as
    // all of them share one condition variable.
    acked_.wait_for(lock, kAckTimeout, [&] { return wait.state != AckWait::State::Waiting; });
    // After a time-out the entry is still there and would point at a dead stack object. The
    // address is compared because lose_acks may have cleared it and another publish may since have
    // taken the same identifier.
    if (auto it = link_.acks.find(id); it != link_.acks.end() && it->second == &wait)
      link_.acks.erase(it);
    if (wait.state == AckWait::State::Confirmed) return Json();
    // Reached on a time-out and on a lost connection. The broker may have received the message all
    // the same, so a caller that repeats the publish can deliver it twice.
    return fail(cat("MqttClient：发布没有得到服务器确认（QoS ", static_cast<unsigned>(qos), "）"));
  }

  void remove_subscription(const std::string& topic) {  // holds link_mutex_
    auto& subs = link_.subscriptions;
    auto it =
        std::find_if(subs.begin(), subs.end(), [&](const auto& s) { return s.topic == topic; });
    if (it != subs.end()) subs.erase(it);
  }

  vesk_pal::Result<Json> subscribe(std::span<const Json> args) {
    const std::string topic = method_arg_text(args, 0, "");
    const uint8_t qos = static_cast<uint8_t>(std::clamp<int64_t>(int_arg(args, 1, 0), 0, 2));
    if (topic.empty()) return fail("MqttClient：主题是空的");
    if (topic.size() > mqtt::kMaxString) return fail(kTopicTooLong);
    std::lock_guard lock(link_mutex_);
    // Removing first makes a repeated subscribe replace the QoS instead of listing the topic
    // twice.
    remove_subscription(topic);
    link_.subscriptions.push_back(mqtt::Subscription{topic, qos});
    // Without a connection the topic is just stored, and attempt sends it with the others after
    // the next CONNACK. It also stays stored when the write below fails.
    if (link_.connected) {
      const mqtt::Subscription one{topic, qos};
      if (auto r = send_subscribe({&one, 1}); !r) return fail(cat("MqttClient：订阅失败（", r.error(), "）"));
    }
    return Json();
  }

  vesk_pal::Result<Json> unsubscribe(std::span<const Json> args) {
    const std::string topic = method_arg_text(args, 0, "");
    if (topic.size() > mqtt::kMaxString) return fail(kTopicTooLong);
    std::lock_guard lock(link_mutex_);
    remove_subscription(topic);
    if (link_.connected)
      if (auto r = write_locked(mqtt::unsubscribe_packet(next_packet_id(), topic), false); !r)
        return fail(cat("MqttClient：退订失败（", r.error(), "）"));
    return Json();
  }

  // Sleeps `d` in steps of 100 ms; false when the worker's generation ended meanwhile.
  bool pause(uint64_t g, std::chrono::milliseconds d) {
    const auto until = Clock::now() + d;
    while (Clock::now() < until) {
      if (!current(g)) return false;
      // The last step is cut to what remains: 250 ms is slept as 100, 100 and 50.
      std::this_thread::sleep_for(
          std::min<Clock::duration>(std::chrono::milliseconds(100), until - Clock::now()));
    }
    return current(g);
  }

  // Exactly `out.size()` bytes before `deadline`, reading in slices so that a dropped worker
  // ends promptly. An empty text when the generation ended.
  vesk_pal::Status read_exact(net::Handle h, std::span<uint8_t> out, Clock::time_point deadline,
                              uint64_t g) {
    size_t have = 0;
    while (have < out.size()) {
      if (!current(g)) return fail("");
      if (Clock::now() >= deadline) return fail(net_error_text(net::errno_error(ETIMEDOUT)));
      auto n = net::recv_some(h, out.subspan(have));
      if (!n) {
        // The end of a read slice is no failure; the loop goes round to check the generation and
        // the real deadline.
        if (is_timeout(n.error())) continue;
        return fail(net_error_text(n.error()));
      }
      if (*n == 0) return fail(net_error_text(net::errno_error(ECONNRESET)));
      have += *n;
    }
    return {};
  }

  enum class Attempt : uint8_t { Failed, Ended, Dropped };

  void run_worker(uint64_t g) {
    auto backoff = std::chrono::seconds(2);
    for (;;) {
      {
        // Checked under the lock that "disconnect" sets its state under, so that a worker
        // that has just lost its generation cannot leave "connecting" behind.
        std::lock_guard lock(link_mutex_);
        if (!current(g)) return;
        link_.state = MqttState::Connecting;
      }
      std::string message;
      const Attempt a = attempt(g, message);
      if (a == Attempt::Dropped) return;
      if (a == Attempt::Failed) {
        {
          std::lock_guard lock(link_mutex_);
          if (!current(g)) return;
          link_.state = MqttState::Error;
        }
        emit(event::Error{message});
      } else {
        backoff = std::chrono::seconds(2);
      }
      // The worker ends with the state left as Error, from which a later "connect" may start a new
      // one.
      if (!settings_.auto_reconnect) return;
      if (!pause(g, backoff)) return;
      // Gives pauses of 2, 4, 8, 16, 30 and then 30 seconds again: capping at 15 before doubling
      // limits the result to 30. A connection that was made resets it to 2.
      backoff = std::min(backoff, std::chrono::seconds(15)) * 2;
    }
  }

  // One connection attempt and, when it succeeds, the connection's life. Failed: no connection
  // was made (the message says why). Ended: a connection was made and then lost (its events
  // are sent). Dropped: the generation ended; nothing more is reported.
  Attempt attempt(uint64_t g, std::string& message) {
    const std::string& host = settings_.host;
    const uint16_t port = settings_.port;
    auto address = resolve_first_address(host, port);
    if (!address) {
      message = address.error();
      return current(g) ? Attempt::Failed : Attempt::Dropped;
    }
    // The callback lets a "disconnect" cut the connection attempt short instead of waiting out the
    // ten seconds.
    auto connected = net::connect_within(*address, kConnectTimeout, [&] { return current(g); });
    if (!connected) {
      message = cat("MqttClient：连接 ", host, ":", port, " 失败（",
                    net_error_text(connected.error()), "）");
      return current(g) ? Attempt::Failed : Attempt::Dropped;
    }
    const OwnedSocket own(*connected);
    (void)net::set_flag(own.handle, net::Flag::NoDelay, true);
    net::set_receive_timeout(own.handle, kReadSliceMs);
    if (auto r = send_all(own.handle, mqtt::connect_packet(settings_.connect)); !r) {
      message = cat("MqttClient：发送 CONNECT 失败（", net_error_text(r.error()), "）");
      return current(g) ? Attempt::Failed : Attempt::Dropped;
    }
    // Exactly the four bytes of a CONNACK are read, so packets the broker sends right behind it
    // stay in the socket for connection_loop.
    uint8_t connack[4];
    if (auto r = read_exact(own.handle, connack, Clock::now() + kConnackTimeout, g); !r) {
      if (!current(g)) return Attempt::Dropped;
      message = cat("MqttClient：没有收到 CONNACK（", r.error(), "）");
      return Attempt::Failed;
    }
    if (connack[0] != 0x20) {
      message = "MqttClient：服务器的回答不是 CONNACK";
      return current(g) ? Attempt::Failed : Attempt::Dropped;
    }
    if (const std::string fault = mqtt::connack_fault(connack); !fault.empty()) {
      message = cat(kMalformed, "（", fault, "）");
      return current(g) ? Attempt::Failed : Attempt::Dropped;
    }
    if (connack[3] != 0) {
      message = cat("MqttClient：", connack_text(connack[3]));
      return current(g) ? Attempt::Failed : Attempt::Dropped;
    }
    // With a handle of its own, "disconnect" can close the shared one while the worker is inside a
    // receive; closing a single handle for both could let its number be reused under the worker.
    auto dup = net::duplicate(own.handle);
    if (!dup) {
      message = cat("MqttClient：连接断开（", net_error_text(dup.error()), "）");
      return current(g) ? Attempt::Failed : Attempt::Dropped;
    }
    {
      std::lock_guard lock(link_mutex_);
      if (!current(g)) {
        net::close_socket(*dup);
        return Attempt::Dropped;
      }
      if (link_.socket >= 0) net::close_socket(link_.socket);
      link_.socket = *dup;
      link_.connected = true;
      link_.state = MqttState::Connected;
      link_.last_send = Clock::now();
      // SUBSCRIBEs sent on the previous connection will get no answer on this one, and their
      // identifiers must not be matched with new SUBACKs.
      link_.pending_subscribes.clear();
      // All topics go in one packet. A failed write is not reported here, as the broken connection
      // shows in connection_loop.
      if (!link_.subscriptions.empty()) (void)send_subscribe(link_.subscriptions);
      // Sent under the lock so that a "disconnect" right after cannot report first.
      emit(event::Connected{});
    }
    message = connection_loop(own.handle, g);
    if (!current(g)) return Attempt::Dropped;
    bool was_connected;
    {
      std::lock_guard lock(link_mutex_);
      // Checked again under the lock, since a "disconnect" may have come in between; it has then
      // closed the socket and sent its own event, and a newer worker may already own link_.
      if (!current(g)) return Attempt::Dropped;
      if (link_.socket >= 0) net::close_socket(link_.socket);
      link_.socket = -1;
      link_.state = message.empty() ? MqttState::Disconnected : MqttState::Error;
      was_connected = std::exchange(link_.connected, false);
      lose_acks();
    }
    if (was_connected) emit(event::Disconnected{});
    if (!message.empty()) emit(event::Error{message});
    return Attempt::Ended;
  }

  // Reads and handles packets until the connection ends; the reason, or empty when the
  // generation ended.
  std::string connection_loop(net::Handle h, uint64_t g) {
    const double k = settings_.connect.keep_alive;
    // For a keep-alive of 60 s, a ping is due 30 s after the last counted send, and 90 s without a
    // single received byte end the connection.
    const auto ping_every = std::chrono::duration<double>(k / 2);
    const auto silence_limit = std::chrono::duration<double>(k * 1.5);
    auto last_receipt = Clock::now();
    std::vector<uint8_t> buf(kReadBuffer);
    Bytes input;
    for (;;) {
      if (!current(g)) return "";
      auto n = net::recv_some(h, buf);
      if (!n && !is_timeout(n.error()))
        return cat("MqttClient：连接断开（", net_error_text(n.error()), "）");
      if (n && *n == 0) return "MqttClient：服务器关闭了连接";
      if (n) {
        input.insert(input.end(), buf.begin(), buf.begin() + static_cast<ptrdiff_t>(*n));
        // Any bytes prove the broker alive, not just a PINGRESP.
        last_receipt = Clock::now();
        if (input.size() > kInputLimit) return kMalformed;
        size_t at = 0;
        mqtt::Frame f;
        for (;;) {
          const auto status = mqtt::next_frame(std::span(input).subspan(at), f);
          if (status == mqtt::FrameStatus::Malformed) return kMalformed;
          if (status == mqtt::FrameStatus::Incomplete) break;
          const std::string fault = handle_packet(f.first, std::span(input).subspan(at + f.body_at, f.body_size));
          // A packet that breaks the protocol ends the connection, named (MQTT 3.1.1 4.8).
          if (!fault.empty()) return cat(kMalformed, "（", fault, "）");
          at += f.body_at + f.body_size;
        }
        // Drops the packets handled above and keeps the start of an incomplete one, to which the
        // next receive appends.
        input.erase(input.begin(), input.begin() + static_cast<ptrdiff_t>(at));
      }
      if (k > 0) {
        const auto now = Clock::now();
        bool ping;
        {
          std::lock_guard lock(link_mutex_);
          // The lock is given up before the ping is written because write_shared takes it again. A
          // ping that is written renews last_send, so the next is due half a keep-alive later.
          ping = now - link_.last_send >= ping_every;
        }
        if (ping) (void)write_shared(Bytes{0xC0, 0x00});
        if (now - last_receipt > silence_limit) return "MqttClient：服务器没有回应（心跳超时）";
      }
    }
  }

  // Handles one packet; what makes it break the protocol, or empty.
  std::string handle_packet(uint8_t first, std::span<const uint8_t> body) {
    const uint8_t type = first >> 4;
    // Must come first: it guarantees the two identifier bytes that id() reads without a check of
    // its own, for all types below except PUBLISH, which parse_publish checks.
    if (std::string fault = mqtt::server_packet_fault(first, body); !fault.empty()) return fault;
    const auto id = [&] { return static_cast<uint16_t>((body[0] << 8) | body[1]); };
    switch (type) {
      case 3: {
        auto p = mqtt::parse_publish(first, body);
        if (!p) return std::move(p.error());
        // Set for QoS 1 and 2 only. QoS 1 is answered with PUBACK (0x40), QoS 2 with PUBREC
        // (0x50), to which the broker replies with the PUBREL handled under case 6.
        if (p->packet_id)
          (void)write_shared(mqtt::ack_packet(p->qos == 1 ? 0x40 : 0x50, *p->packet_id));
        {
          std::lock_guard lock(message_mutex_);
          // Copied before the payload is moved into the event below; "last_bytes" reads this copy.
          last_payload_ = p->payload;
        }
        emit(event::Message{std::move(p->topic), std::move(p->payload)});
        return "";
      }
      case 4:  // PUBACK
      case 7:  // PUBCOMP
        confirm(id(), type == 4 ? 1 : 2);
        return "";
      // The middle of an outgoing QoS 2 publish: PUBREC is answered with PUBREL, and the waiting
      // call goes on waiting for PUBCOMP.
      case 5:
        (void)write_shared(mqtt::ack_packet(0x62, id()));
        return "";
      case 6:
        (void)write_shared(mqtt::ack_packet(0x70, id()));
        return "";
      case 9:
        subscription_answered(id(), body.subspan(2));
        return "";
      default:
        return "";
    }
  }

  // A SUBACK: each topic the server refused (return code 0x80) is told as an error.
  void subscription_answered(uint16_t id, std::span<const uint8_t> codes) {
    std::vector<std::string> topics;
    {
      std::lock_guard lock(link_mutex_);
      auto it = link_.pending_subscribes.find(id);
      if (it == link_.pending_subscribes.end()) return;
      // Moved out so that the events below are sent without the lock.
      topics = std::move(it->second);
      link_.pending_subscribes.erase(it);
    }
    for (size_t i = 0; i < codes.size(); ++i)
      if (codes[i] == 0x80)
        emit(event::Error{cat("MqttClient：服务器拒绝了订阅 ", i < topics.size() ? topics[i] : std::string("?"))});
  }

  void confirm(uint16_t id, uint8_t qos) {
    std::lock_guard lock(link_mutex_);
    auto it = link_.acks.find(id);
    // A late answer to a publish that has given up finds no entry. A PUBACK for a QoS 2 publish
    // doesn't count either, and the entry stays.
    if (it == link_.acks.end() || it->second->qos != qos) return;
    it->second->state = AckWait::State::Confirmed;
    link_.acks.erase(it);
    acked_.notify_all();
  }

  Settings settings_;
  // Called on the worker's thread and on callers' threads. Connected is sent with link_mutex_
  // held, so a sink must not call straight back into a method that takes that lock.
  const CommEventSink sink_;
  // Guards link_ and the AckWait objects it points at, and keeps packets written by different
  // threads from mixing on the socket.
  std::mutex link_mutex_;
  std::condition_variable acked_;
  Link link_;
  std::mutex message_mutex_;
  Bytes last_payload_;
  std::atomic<bool> running_{false};
  std::atomic<uint64_t> generation_{0};
  WorkerThreads workers_;
};

}  // namespace

std::shared_ptr<CommComponent> make_mqtt_client(const Json& settings, CommEventSink sink) {
  return std::make_shared<MqttClientComponent>(settings, std::move(sink));
}

}  // namespace vesk_comm
