// The SerialPort component: a raw serial line for scripts, with a reader and a writer thread
// per connection, a bounded send queue, and received data handed out as acknowledged batches
// (one batch outstanding at a time, so the event rate follows the consumer).
#include <chrono>
#include <mutex>
#include <thread>

#include "components.h"
#include "platform-serial/serial.h"
#include "threads.h"
#include "vesk-comm/convert.h"
#include "vesk-pal/text.h"

namespace vesk_comm {
namespace {

namespace ps = platform_serial;
using vesk_pal::fail;

// Bounds only the bytes not yet handed out. The batch already delivered is kept beside them, so a
// slow consumer can make the component hold up to 2 MiB.
constexpr size_t kReceiveLimit = 1 << 20;
constexpr size_t kSendLimit = 1 << 20;
// Counted in requests, not bytes; each may carry up to kSendLimit.
constexpr size_t kSendQueue = 16;
constexpr size_t kReadBuffer = 16384;

struct SerialConfig {
  std::string port;
  uint32_t baud = 115200;
  std::string parity = "none";
  uint8_t data_bits = 8;
  uint8_t stop_bits = 1;
  uint32_t timeout_ms = 50;
};

// All six settings are read first, then checked in this order.
vesk_pal::Result<SerialConfig> parse_serial_config(const Json& s) {
  const std::string port = setting_text(s, "port", "");
  const int64_t baud = setting_int(s, "baud", 115200);
  const std::string parity = vesk_pal::ascii_lower(setting_text(s, "parity", "none"));
  const int64_t data_bits = setting_int(s, "data_bits", 8);
  const int64_t stop_bits = setting_int(s, "stop_bits", 1);
  const int64_t timeout = setting_int(s, "timeout", 50);
  if (port.empty()) return fail("SerialPort：port 是空的");
  if (baud < 1 || baud > 4294967295) return fail("SerialPort：baud 必须为正整数");
  if (parity != "none" && parity != "even" && parity != "odd")
    return fail("SerialPort：parity 必须为 none/even/odd");
  if (data_bits < 5 || data_bits > 8) return fail("SerialPort：data_bits 必须在 5..8");
  if (stop_bits != 1 && stop_bits != 2) return fail("SerialPort：stop_bits 必须为 1 或 2");
  if (timeout < 1 || timeout > 1000) return fail("SerialPort：timeout 必须在 1..1000 ms");
  // The ranges were checked on the 64-bit values, so these casts lose nothing: data_bits 264 was
  // refused above and not cut down to 8.
  return SerialConfig{port,
                      static_cast<uint32_t>(baud),
                      parity,
                      static_cast<uint8_t>(data_bits),
                      static_cast<uint8_t>(stop_bits),
                      static_cast<uint32_t>(timeout)};
}

// The serial layer's open texts carry the RTU transport's name.
std::string as_serial_port_text(std::string text) {
  vesk_pal::replace_all(text, "ModbusRtu", "SerialPort");
  return text;
}

// Where a read ended within its batch, and when, in seconds since the Unix epoch. Reads of 3 and
// then 5 bytes give ends 3 and 8, so a chunk starts at the end of the one before it.
struct ChunkMark {
  uint64_t end = 0;
  double time = 0;
};

// Guarded by receive_mutex_. New bytes gather in buffer while last_bytes holds the batch last
// handed out, which stays readable after its acknowledgement until the next batch replaces it.
struct ReceiveState {
  std::optional<uint64_t> awaiting_ack;
  Bytes last_bytes;
  std::vector<ChunkMark> last_chunks;
  Bytes buffer;
  std::vector<ChunkMark> buffer_chunks;
  uint64_t token_counter = 0;  // never reset: the first token of the component's life is 1
  bool reading = false;        // while a reader thread runs

  // The next batch, when none is out and bytes are waiting: the buffer moves to last_bytes.
  std::optional<event::Received> deliver() {
    if (awaiting_ack || buffer.empty()) return std::nullopt;
    awaiting_ack = ++token_counter;
    last_bytes = std::move(buffer);
    last_chunks = std::move(buffer_chunks);
    // A moved-from vector has no specified content; clearing makes sure the next batch starts
    // empty, with its chunk ends counted from 0 again.
    buffer.clear();
    buffer_chunks.clear();
    return event::Received{last_bytes, std::to_string(token_counter)};
  }

  // Leaves token_counter and reading alone: since the tokens go on counting, a late
  // acknowledgement from an earlier connection cannot match a batch of the new one.
  void clear() {
    awaiting_ack.reset();
    last_bytes.clear();
    last_chunks.clear();
    buffer.clear();
    buffer_chunks.clear();
  }
};

struct SendRequest {
  Bytes data;
  std::shared_ptr<ReplySlot<vesk_pal::Result<size_t>>> reply;
  SendRequest(Bytes d, std::shared_ptr<ReplySlot<vesk_pal::Result<size_t>>> r)
      : data(std::move(d)), reply(std::move(r)) {}
  // A copy would abandon the shared reply when it is destroyed, while the original could still be
  // waiting to be written.
  SendRequest(const SendRequest&) = delete;
  SendRequest& operator=(const SendRequest&) = delete;
  ~SendRequest() { reply->abandon(); }  // a request dropped unanswered tells its waiter
};
// A null entry is the close marker that wakes the writer.
using SendQueue = BoundedQueue<std::unique_ptr<SendRequest>>;

// Both threads use this object through a plain pointer, so it may be destroyed only after they are
// joined; destroying a std::thread that is still joinable would also end the process.
struct Connection {
  std::shared_ptr<SendQueue> queue;
  ps::StopFlag stop;
  ps::SerialCanceller canceller;
  std::atomic<bool> disconnect_reported{false};
  std::thread reader;
  std::thread writer;
};

// Where two locks are held together, connection_mutex_ is taken before receive_mutex_;
// settings_mutex_ is released before either. The reader and writer never take connection_mutex_,
// which lets close_connection join them while its caller holds it.
class SerialPortComponent final : public CommComponent {
 public:
  SerialPortComponent(const Json& settings, CommEventSink sink)
      : sink_(std::move(sink)), settings_(settings) {}
  ~SerialPortComponent() override { shutdown(); }

  void start() override {
    bool auto_connect;
    {
      std::lock_guard lock(settings_mutex_);
      auto_connect = setting_flag(settings_, "auto_connect", false);
    }
    if (auto_connect) (void)connect();  // a failure is already an Error event
  }

  void shutdown() override { disconnect(); }

  vesk_pal::Result<Json> call_method(std::string_view method, std::span<const Json> args) override {
    if (method == "_configure") {
      // Only stores the settings: they are parsed at the next connect, so a bad value is reported
      // there and an open connection keeps its old ones.
      if (args.empty() || !args[0].is_object()) return fail("SerialPort：配置无效");
      std::lock_guard lock(settings_mutex_);
      settings_ = args[0];
      return Json();
    }
    if (method == "connect") return null_or_error(connect());
    if (method == "disconnect") {
      disconnect();
      return Json();
    }
    if (method == "send") return send(args);
    if (method == "list_ports") {
      auto ports = VESK_TRY(ps::list_serial_ports());
      return Json(ports);
    }
    if (method == "last_bytes") {
      std::lock_guard lock(receive_mutex_);
      return bytes_to_json(receive_.last_bytes);
    }
    if (method == "last_chunks" || method == "receive_chunks") {
      std::lock_guard lock(receive_mutex_);
      Json out = Json::array();
      for (const ChunkMark& m : receive_.last_chunks)
        out.push_back(Json{{"end", m.end}, {"time", m.time}});
      return out;
    }
    if (method == "_ack_receive") {
      const int64_t token = int_arg(args, 0, -1);
      std::lock_guard lock(receive_mutex_);
      // A stale or repeated token matches nothing and is ignored without an error, as is a
      // negative one; the check for that comes first because -1 cast to unsigned would be a huge
      // number.
      if (token >= 0 && receive_.awaiting_ack == static_cast<uint64_t>(token)) {
        receive_.awaiting_ack.reset();
        // What came in meanwhile goes out now rather than after the reader's next wait. Sent
        // under the lock, which the reader takes before it reports its end, so the batch
        // cannot follow the Disconnected.
        if (receive_.reading)
          if (auto delivery = receive_.deliver()) emit(std::move(*delivery));
      }
      return Json();
    }
    return fail(vesk_pal::cat("SerialPort 没有操作 ", method));
  }

 private:
  // May run on the caller's thread or on either connection thread, sometimes with
  // connection_mutex_ or receive_mutex_ held. The sink must therefore not call back into the
  // component and wait for it: a connect or disconnect from there would deadlock.
  void emit(CommEvent e) {
    if (sink_) sink_(std::move(e));
  }

  vesk_pal::Status connect() {
    auto status = open_connection();
    if (!status) {
      status.error() = as_serial_port_text(std::move(status.error()));
      emit(event::Error{status.error()});
    }
    return status;
  }

  // Settings are parsed before anything is closed, so invalid ones leave the current connection
  // running. A port that fails to open, though, leaves no connection, as the old one is gone by
  // then.
  vesk_pal::Status open_connection() {
    SerialConfig config;
    {
      std::lock_guard lock(settings_mutex_);
      config = VESK_TRY(parse_serial_config(settings_));
    }
    std::lock_guard lock(connection_mutex_);
    close_connection();
    ps::SerialLine line =
        VESK_TRY(ps::open_serial_port(config.port, config.baud, config.parity, config.data_bits,
                                      config.stop_bits, config.timeout_ms));
    auto c = std::make_unique<Connection>();
    c->queue = std::make_shared<SendQueue>(kSendQueue);
    {
      std::lock_guard rlock(receive_mutex_);
      receive_.clear();
      // Set before the reader starts. Set afterwards, it could overwrite the false of a reader
      // that had already ended.
      receive_.reading = true;
    }
    c->stop = ps::stop_flag_new();
    ps::SerialHalves halves = ps::split_serial_line(std::move(line), c->stop);
    c->canceller = halves.canceller;
    // Comes before the threads exist, so no Received, Error or Disconnected of this connection can
    // precede it.
    emit(event::Connected{});
    // The wall clock is read once and the steady clock's progress added to it, so chunk times
    // never run backwards when the system time is changed.
    const double wall_start =
        std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
    const auto mono_start = std::chrono::steady_clock::now();
    // Stays valid when c is moved into connection_, since only the owning pointer moves and not
    // the Connection.
    Connection* conn = c.get();
    c->reader = std::thread([this, conn, reader = std::move(halves.reader), wall_start,
                             mono_start] { receive_loop(*conn, reader, wall_start, mono_start); });
    c->writer =
        std::thread([this, conn, writer = std::move(halves.writer)] { send_loop(*conn, writer); });
    connection_ = std::move(c);
    return {};
  }

  // Ends the current connection, if any; both threads have ended when it returns. The caller
  // holds connection_mutex_.
  void close_connection() {
    std::unique_ptr<Connection> c = std::move(connection_);
    if (!c) return;
    // The flag goes up before the I/O is cancelled, so a thread woken by the cancellation sees a
    // wanted stop and does not report its failed call as an Error. The null entry wakes a writer
    // waiting on an empty queue; if the queue is full the push may fail, but then the writer has
    // entries to wake it.
    c->stop->store(true);
    if (auto r = ps::serial_cancel_io(c->canceller); !r) emit(event::Error{r.error()});
    (void)c->queue->try_push(nullptr);
    c->reader.join();
    c->writer.join();
  }

  void disconnect() {
    std::lock_guard lock(connection_mutex_);
    close_connection();
    // Cleared only after the reader has been joined, so it cannot add bytes afterwards. This also
    // empties last_bytes, whereas a connection that ends by an error leaves them readable.
    std::lock_guard rlock(receive_mutex_);
    receive_.clear();
  }

  vesk_pal::Result<Json> send(std::span<const Json> args) {
    Bytes data = VESK_TRY(bytes_arg(args, 0));
    if (data.size() > kSendLimit) return fail("SerialPort：单次发送不能超过 1 MiB");
    std::shared_ptr<SendQueue> queue;
    {
      // Held only to copy the queue pointer. Waiting for the reply under this lock would block
      // disconnect, the very call that can release a stuck send; the shared pointer keeps the
      // queue alive if the Connection goes meanwhile.
      std::lock_guard lock(connection_mutex_);
      if (!connection_) return fail("SerialPort 没有连接");
      queue = connection_->queue;
    }
    auto reply = std::make_shared<ReplySlot<vesk_pal::Result<size_t>>>();
    // Does not wait for room: a full queue fails the call at once.
    if (!queue->try_push(std::make_unique<SendRequest>(std::move(data), reply)))
      return fail("SerialPort：发送队列已满或连接已关闭");
    auto answer = reply->wait();
    // No answer means the request was dropped unanswered; an answer holding an error means that
    // the writer reported one.
    if (!answer) return fail("SerialPort：连接已关闭");
    if (!*answer) return fail(std::move(answer->error()));
    return Json(answer->value());
  }

  // Stops the connection from inside one of its threads.
  void stop_from_inside(Connection& c) {
    // Does not join, as a thread cannot join itself. The ended Connection stays in connection_
    // until the next connect, disconnect or shutdown collects it.
    c.stop->store(true);
    if (auto r = ps::serial_cancel_io(c.canceller); !r) emit(event::Error{r.error()});
  }

  void report_disconnect(Connection& c) {
    // Both threads call this as they end; the exchange lets only the first emit, so a connection
    // gives one Disconnected.
    if (!c.disconnect_reported.exchange(true)) emit(event::Disconnected{});
  }

  void receive_loop(Connection& c, const ps::SerialReader& reader, double wall_start,
                    std::chrono::steady_clock::time_point mono_start) {
    std::vector<uint8_t> buf(kReadBuffer);
    std::optional<std::string> error;
    while (!c.stop->load()) {
      auto got = ps::serial_read(reader, buf);
      if (!got) {
        error = std::move(got.error());
        break;
      }
      const double stamp =
          wall_start +
          std::chrono::duration<double>(std::chrono::steady_clock::now() - mono_start).count();
      // Bytes that arrive with a read finishing after the stop are dropped.
      if (c.stop->load()) break;
      std::optional<event::Received> delivery;
      {
        std::lock_guard lock(receive_mutex_);
        ReceiveState& r = receive_;
        // Reached when the consumer does not acknowledge: with 1,048,000 bytes waiting, a read of
        // 1,000 would pass 1,048,576 and ends the connection, and none of that read is stored.
        if (r.buffer.size() + *got > kReceiveLimit) {
          error = "SerialPort：接收缓冲区溢出（1 MiB），连接已关闭";
          break;
        }
        r.buffer.insert(r.buffer.end(), buf.begin(), buf.begin() + static_cast<ptrdiff_t>(*got));
        // A read may return no bytes; it leaves no mark, which would otherwise repeat the previous
        // end.
        if (*got) r.buffer_chunks.push_back(ChunkMark{r.buffer.size(), stamp});
        delivery = r.deliver();
      }
      if (delivery) emit(std::move(*delivery));
    }
    {
      std::lock_guard lock(receive_mutex_);
      // From here an acknowledgement no longer releases a further batch; bytes still in the buffer
      // stay undelivered.
      receive_.reading = false;
    }
    // With the stop flag already up, the error is taken as a result of the closing and stays
    // silent. Otherwise the reader reports it and brings the writer down too.
    if (error && !c.stop->load()) {
      emit(event::Error{*error});
      stop_from_inside(c);
      (void)c.queue->try_push(nullptr);
    }
    report_disconnect(c);
  }

  void send_loop(Connection& c, const ps::SerialWriter& writer) {
    while (!c.stop->load()) {
      std::optional<std::unique_ptr<SendRequest>> next = c.queue->pop();
      if (!next || !*next) break;
      SendRequest& req = **next;
      // The answer for a request taken from the queue just as the stop came; it is never written.
      vesk_pal::Result<size_t> result = fail("SerialPort：发送已取消");
      if (!c.stop->load()) {
        if (auto w = ps::serial_write_all(writer, req.data); w)
          result = req.data.size();
        else
          result = fail(std::move(w.error()));
      }
      // Copied before the result is moved into the reply, because the event below still needs the
      // text.
      const std::optional<std::string> error =
          result ? std::nullopt : std::optional(result.error());
      req.reply->answer(std::move(result));
      if (error) {
        if (!c.stop->load()) emit(event::Error{*error});
        // Ends the reader as well, which may be blocked in a read.
        stop_from_inside(c);
        break;
      }
    }
    // Closing the queue first means no request can wait after the writer is gone.
    for (auto& left : c.queue->close())
      if (left) left->reply->answer(fail("SerialPort：连接已关闭"));
    report_disconnect(c);
  }

  CommEventSink sink_;
  std::mutex settings_mutex_;
  Json settings_;
  std::mutex connection_mutex_;
  std::unique_ptr<Connection> connection_;
  std::mutex receive_mutex_;
  ReceiveState receive_;
};

}  // namespace

// The component starts idle: the port is opened by start when auto_connect is set, or by a connect
// call.
std::shared_ptr<CommComponent> make_serial_port(const Json& settings, CommEventSink sink) {
  return std::make_shared<SerialPortComponent>(settings, std::move(sink));
}

}  // namespace vesk_comm
