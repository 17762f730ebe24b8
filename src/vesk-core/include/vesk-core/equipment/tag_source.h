// The tag sources of comm objects: the simulator (fixed values, sine waves and tanks that
// fill and drain) and the Modbus source, which mirrors what a Modbus component's own poll
// thread has read and writes through its "tag_set". In a preview run, where devices are off,
// a Modbus object gets a simulator over its tags instead.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "vesk-core/equipment/model.h"
#include "vesk-fm/document.h"

namespace vesk_comm {
class ModbusComponent;
struct ModbusTag;
}  // namespace vesk_comm

namespace vesk_core {

// Where the loader and the sources print their lines (standard error by default). The Modbus
// source prints from its component's thread.
using LineLog = std::function<void(const std::string& line)>;
LineLog stderr_line_log();

namespace sim {
struct Fixed {};
struct Sine {
  double min = 0, max = 100, period = 10;
};
// The level rises by `inflow` per second and falls by `outflow` while the point `pump` holds
// true, limited to [min, max].
struct Tank {
  std::string pump;
  double inflow = 0.1, outflow = 0.3, min = 0, max = 100;
};
}  // namespace sim
using SimKind = std::variant<sim::Fixed, sim::Sine, sim::Tank>;

struct SimPointSpec {
  std::string name;
  std::string unit;
  Json initial;
  bool writable = false;
  PointType type = PointType::Float;
  SimKind sim;
};

class SimulatorSource final : public TagSource {
 public:
  explicit SimulatorSource(std::vector<SimPointSpec> specs);
  std::vector<PointInfo> points() const override;
  std::vector<std::pair<std::string, Json>> poll(std::chrono::nanoseconds elapsed) override;
  vesk_pal::Status set(const std::string& point, const Json& value) override;
  double time() const { return t_; }

 private:
  std::vector<SimPointSpec> specs_;
  std::map<std::string, Json> values_;
  double t_ = 0;  // simulated seconds since creation
};

class ModbusTagSource final : public TagSource {
 public:
  explicit ModbusTagSource(std::shared_ptr<vesk_comm::ModbusComponent> component);
  ~ModbusTagSource() override;  // stops the component's poll thread
  std::vector<PointInfo> points() const override;
  std::vector<std::pair<std::string, Json>> poll(std::chrono::nanoseconds elapsed) override;
  vesk_pal::Status set(const std::string& point, const Json& value) override;
  // The component's quality of the tag: Unknown until read, Stale once the device stops
  // answering (the point keeps its last value), Good again after the next good read.
  TagQuality quality(const std::string& point) const override;

 private:
  std::vector<vesk_comm::ModbusTag> tags_;
  std::shared_ptr<vesk_comm::ModbusComponent> component_;
  std::map<std::string, Json> values_;
};

// The simulator points of a Simulator block's "points" value blocks.
std::vector<SimPointSpec> parse_simulator_points(const std::vector<vesk_fm::FmProperty>& props);
// A block's properties as the settings object of a component.
Json fm_props_to_json(const std::vector<vesk_fm::FmProperty>& props);
SimPointSpec modbus_tag_to_sim_point(const vesk_comm::ModbusTag& tag);

// The source of a comm block; none (after a line on `log`) for a type without a driver.
std::unique_ptr<TagSource> make_tag_source(const vesk_fm::FmNode& block, bool device_access,
                                           const LineLog& log);

}  // namespace vesk_core
