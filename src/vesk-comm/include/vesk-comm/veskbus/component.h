// The VeskBus component behind the VeskBusPlc, VeskBusS7, VeskBusMc and VeskBusFins controls:
// the control's tag table with a cache of the last value, quality and error of every tag, a
// worker that keeps the driver connected (with back-off), polls every tag each round and
// reports connection changes, value changes and errors, and the script methods that read the
// cache, write one tag at a time and capture the frames on the wire.
#pragma once

#include <atomic>
#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "vesk-comm/comm.h"
#include "vesk-comm/quality.h"
#include "vesk-comm/veskbus/driver.h"

namespace vesk_comm {

// Names as reported: "Disabled", "Disconnected", "Connecting", "Online", "Reconnecting",
// "Faulted". The worker moves between the last five.
enum class ConnectionState : uint8_t { Disabled, Disconnected, Connecting, Online, Reconnecting, Faulted };
std::string_view connection_state_name(ConnectionState state);


struct BusTag {
  std::string name;
  std::string address;
  std::string data_type = "f32";
  uint64_t string_len = 32;
  bool writable = false;
};

struct TagValue {
  std::optional<std::string> last_error;
  std::optional<Json> value;
  TagQuality quality = TagQuality::Unknown;
};

// A component's state and driver, all under `mutex`, which is held for whole driver calls.
struct BusCore {
  std::mutex mutex;
  // In the order of the settings, then of "bind": the poll reads them in that order. A name
  // given twice in the settings keeps both definitions ("write" uses the first); "bind"
  // replaces every earlier tag of its name.
  std::vector<BusTag> tags;
  std::optional<std::string> last_error;
  BusDuration timeout = std::chrono::milliseconds(1000);
  std::chrono::milliseconds poll_interval{200};
  std::unique_ptr<BusDriver> driver;
  std::map<std::string, TagValue, std::less<>> values;
  std::atomic<uint64_t> next_op_id{1};
  bool read_only = true;
  bool auto_reconnect = true;
  ConnectionState state = ConnectionState::Disconnected;
};

// The wait after the n-th failed connect in a row (from 0): 500 ms doubling up to 10 s.
uint64_t bus_backoff_ms(uint32_t failures);

class VeskBusComponent final : public CommComponent {
 public:
  // The component of `type_name` with `driver` (made from the settings when null).
  VeskBusComponent(std::string type_name, const Json& settings, CommEventSink sink,
                   std::unique_ptr<BusDriver> driver = nullptr);
  ~VeskBusComponent() override;

  void start() override;
  vesk_pal::Result<Json> call_method(std::string_view method, std::span<const Json> args) override;
  void shutdown() override;

  void spawn_bus_worker();
  void bus_stop();

 private:
  vesk_pal::Result<Json> bus_call_method(std::string_view method, std::span<const Json> args);
  vesk_pal::Result<Json> write_tag(std::span<const Json> args);
  void emit(CommEvent e) const;
  void release_worker();  // under `worker_mutex_`

  const std::string type_name_;
  const std::shared_ptr<BusCore> core_;
  const std::shared_ptr<TraceRing> trace_;
  const CommEventSink sink_;
  const std::shared_ptr<std::atomic<bool>> running_;
  std::mutex worker_mutex_;
  std::thread worker_;  // under `worker_mutex_`
  bool auto_connect_ = false;
};

// The worker of one component: runs until `running` is cleared or it gives up.
void bus_worker_loop(std::shared_ptr<BusCore> core, CommEventSink sink,
                     std::shared_ptr<std::atomic<bool>> running);

}  // namespace vesk_comm
