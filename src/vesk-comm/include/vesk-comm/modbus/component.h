// The ModbusTcp and ModbusRtu components: one link and one point table each, a poll thread
// that reads every point in grouped ranges and reports changes and errors, and the script
// methods ("connect", "tag_get", "read_holding", "write_registers" …). The equipment model's
// Modbus tag source runs the same component without a form.
#pragma once

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "vesk-comm/modbus/protocol.h"
#include "vesk-comm/modbus/tags.h"
#include "vesk-comm/quality.h"

namespace vesk_comm {

// One point of the store: its definition and the value last read, absent until a read
// succeeded and again after a poll cycle in which its read failed. The quality says whether
// that value is current: a cycle lost to the connection keeps the values but makes them
// Stale (Bad where there is none), and "disconnect" does the same, as nothing refreshes them.
struct ModbusTagEntry {
  ModbusTag tag;
  std::optional<Json> last_value;
  TagQuality quality = TagQuality::Unknown;
};

struct ModbusShared;

class ModbusComponent final : public CommComponent {
 public:
  ModbusComponent(std::string type_name, const Json& settings, CommEventSink sink);
  ~ModbusComponent() override;

  // Reports a bad point table, then starts the poll thread (polling when auto_connect).
  void start() override;
  vesk_pal::Result<Json> call_method(std::string_view method, std::span<const Json> args) override;
  // Tells the poll thread to stop and returns at once: the thread closes the transport once its
  // transaction in progress has ended, and sends no event from then on.
  void shutdown() override;

  // The error of the "tags" setting, which left the table empty.
  const std::optional<std::string>& tags_error() const;
  std::vector<ModbusTag> tags() const;
  // The value last read of the point named exactly `name`.
  std::optional<Json> last_value(std::string_view name) const;
  // The quality of that point's value (Unknown for a name not in the table).
  TagQuality quality(std::string_view name) const;
  std::string last_error() const;

  friend void modbus_poll_cycle(ModbusComponent& component);
  friend void store_tag_value(ModbusComponent& component, size_t index, Json value);
  friend void set_last_error(ModbusComponent& component, std::string text);

 private:
  // Everything the poll thread uses, shared with it: a released component leaves the thread a
  // live record until it has seen the stop.
  std::shared_ptr<ModbusShared> shared_;
  std::mutex start_mutex_;
  bool started_ = false;  // under start_mutex_
};

// The component of a "ModbusRtu" (RTU transport) or any other type name (TCP), from the
// control's settings; bad settings are clamped and a bad table is kept in `tags_error`.
std::shared_ptr<ModbusComponent> modbus_config_from_json(std::string_view type_name,
                                                         const Json& settings, CommEventSink sink);

// One poll of every point: each area in one request when its span fits, else point by point;
// exceptions and time-outs go into the last error, a protocol or connection error abandons
// the cycle with the points' values kept.
void modbus_poll_cycle(ModbusComponent& component);
// Stores the value of point `index` and reports Changed when it differs.
void store_tag_value(ModbusComponent& component, size_t index, Json value);
// A new non-empty last error is reported as Error; an empty one clears it silently.
void set_last_error(ModbusComponent& component, std::string text);

}  // namespace vesk_comm
