// The Modbus tag source, the settings of a comm block, and the factory that gives each comm
// block of objects.fm its source.
#include <cmath>
#include <cstdio>

#include "vesk-comm/convert.h"
#include "vesk-comm/modbus/component.h"
#include "vesk-core/equipment/tag_source.h"
#include "vesk-pal/text.h"

namespace vesk_core {
namespace {

using vesk_comm::ModbusArea;
using vesk_comm::ModbusDataType;
using vesk_fm::FmLiteralKind;
using vesk_pal::cat;

// Keeps the literal's own type where it parses. A number that does not parse, or a float that is
// not finite, stays as its text, so it remains visible to whoever reads the settings instead of
// turning into 0.
Json literal_json(const vesk_fm::FmLiteral& literal) {
  const std::string& text = literal.text;
  switch (literal.kind) {
    case FmLiteralKind::Null: return Json();
    case FmLiteralKind::Bool: return vesk_pal::ascii_iequals(text, "true");
    case FmLiteralKind::Integer:
      if (text.starts_with('$')) return text;  // colour values
      if (auto i = vesk_pal::parse_i64(text)) return *i;
      return text;
    case FmLiteralKind::Float:
      if (auto f = vesk_pal::parse_f64(text); f && std::isfinite(*f)) return *f;
      return text;
    default: return text;
  }
}

PointInfo info_of(const SimPointSpec& s) {
  return PointInfo{s.name, s.unit, s.initial, s.writable, s.type};
}

// Connection, loss and errors of a device become lines; the rest is the model's business.
vesk_comm::CommEventSink device_sink(std::string name, LineLog log) {
  // The closure owns copies of the name and the log because it is called long after this function
  // has returned. Other kinds of event are dropped.
  return [name = std::move(name), log = std::move(log)](vesk_comm::CommEvent e) {
    if (std::holds_alternative<vesk_comm::event::Connected>(e))
      log(cat("对象 ", name, "：设备在线"));
    else if (std::holds_alternative<vesk_comm::event::Disconnected>(e))
      log(cat("对象 ", name, "：设备离线"));
    else if (auto* error = std::get_if<vesk_comm::event::Error>(&e))
      log(cat("对象 ", name, "：", error->message));
  };
}

}  // namespace

LineLog stderr_line_log() {
  // The newline is joined on first, so that each line goes out in a single call.
  return [](const std::string& line) { std::fputs((line + "\n").c_str(), stderr); };
}

// Literals become plain keys and blocks become arrays. In an array, an item without fields is its
// bare title, and one with fields is an object: title "a" with unit "m" gives {"name": "a",
// "unit": "m"}. Blocks nested inside an item are left out, and a repeated property name replaces
// the earlier one.
Json fm_props_to_json(const std::vector<vesk_fm::FmProperty>& props) {
  Json out = Json::object();
  for (const vesk_fm::FmProperty& p : props) {
    if (p.value.is_literal()) {
      out[p.name] = literal_json(p.value.literal);
      continue;
    }
    Json entries = Json::array();
    for (const vesk_fm::FmItem& item : p.value.items) {
      if (item.fields.empty()) {
        entries.push_back(item.title);
        continue;
      }
      Json entry = Json::object();
      // Set before the fields, so an item's own literal `name` field takes precedence over its
      // title.
      entry["name"] = item.title;
      for (const vesk_fm::FmProperty& f : item.fields)
        if (f.value.is_literal()) entry[f.name] = literal_json(f.value.literal);
      entries.push_back(std::move(entry));
    }
    out[p.name] = std::move(entries);
  }
  return out;
}

// Used both for the live source's point list and for the simulator that replaces it without device
// access, so a point has the same type and write flag in both.
SimPointSpec modbus_tag_to_sim_point(const vesk_comm::ModbusTag& tag) {
  SimPointSpec s;
  s.name = tag.name;
  s.unit = tag.unit;
  // A tag is Int only when its raw type is neither Bool nor Float and its scale is exactly 1. With
  // a scale of 0.1 a raw 235 means 23.5, which needs Float.
  s.type = tag.type == ModbusDataType::Bool                             ? PointType::Bool
           : tag.type != ModbusDataType::Float && tag.scale == 1.0 ? PointType::Int
                                                                      : PointType::Float;
  // Tags in any other area are marked read-only, and point_gate then refuses to write them.
  s.writable = tag.area == ModbusArea::Coil || tag.area == ModbusArea::Hr;
  // Null until something is read or written, so that no invented value is shown as a reading.
  s.initial = Json();
  s.sim = sim::Fixed{};
  return s;
}

// The tags are read through the parameter before it is moved away. Members are initialised in the
// order the class declares them, not in the order written here, so tags_ must stay declared ahead
// of component_.
ModbusTagSource::ModbusTagSource(std::shared_ptr<vesk_comm::ModbusComponent> component)
    : tags_(component->tags()), component_(std::move(component)) {}

ModbusTagSource::~ModbusTagSource() {
  // Shutdown is explicit because ownership is shared: releasing this pointer alone would not end
  // the component while another holder remains.
  component_->shutdown();
}

std::vector<PointInfo> ModbusTagSource::points() const {
  std::vector<PointInfo> out;
  out.reserve(tags_.size());
  for (const vesk_comm::ModbusTag& t : tags_) out.push_back(info_of(modbus_tag_to_sim_point(t)));
  return out;
}

// Compares the component's latest values with those this source last reported and returns the
// differences. The elapsed time is ignored, since real devices set the pace.
std::vector<std::pair<std::string, Json>> ModbusTagSource::poll(std::chrono::nanoseconds) {
  std::vector<std::pair<std::string, Json>> changed;
  for (const vesk_comm::ModbusTag& t : tags_) {
    auto value = component_->last_value(t.name);
    if (!value) continue;  // not read yet, or its last read failed: the point keeps its value
    auto [it, fresh] = values_.try_emplace(t.name, *value);
    if (!fresh && vesk_comm::json_values_equal(it->second, *value)) continue;
    it->second = *value;
    // Moved only after the copy into values_, which the next poll compares with.
    changed.emplace_back(t.name, std::move(*value));
  }
  return changed;
}

TagQuality ModbusTagSource::quality(const std::string& point) const {
  return component_->quality(point);
}

vesk_pal::Status ModbusTagSource::set(const std::string& point, const Json& value) {
  const std::vector<Json> args = {Json(point), value};
  // On failure the error is passed on and values_ stays as it was, so neither this source nor
  // point_gate records a value that was not accepted.
  auto r = component_->call_method("tag_set", args);
  if (!r) return vesk_pal::fail(std::move(r.error()));
  // The point now shows the written value. Remembered as reported, so that a device which does
  // not keep it (a PLC resetting a command coil, clamping a setpoint) is shown as it is at the
  // next poll, even when that is the value it held before the write.
  values_.insert_or_assign(point, value);
  return {};
}

// Picks the source for one block. A kind without a driver gives null, which the model tolerates:
// polling skips the object, and point_gate refuses writes to it. Without device access, Modbus
// blocks get a simulator with the same points, so the rest of the program runs without contacting
// a device.
std::unique_ptr<TagSource> make_tag_source(const vesk_fm::FmNode& block, bool device_access,
                                           const LineLog& log) {
  const auto& props = block.body.properties;
  if (block.kind == "Simulator") return std::make_unique<SimulatorSource>(parse_simulator_points(props));
  if (block.kind != "ModbusTcp" && block.kind != "ModbusRtu") {
    log(cat("对象 ", block.name, " 的类型 ", block.kind, " 在本阶段还没有驱动"));
    return nullptr;
  }
  const Json settings = fm_props_to_json(props);
  if (device_access) {
    auto component = vesk_comm::modbus_config_from_json(block.kind, settings, device_sink(block.name, log));
    // Started before it is wrapped; from then on the ModbusTagSource destructor ends it.
    component->start();
    return std::make_unique<ModbusTagSource>(std::move(component));
  }
  // `settings` is const, and indexing a const JSON object with a missing key is not allowed, hence
  // the check with contains.
  auto tags = vesk_comm::parse_modbus_tags(settings.contains("tags") ? settings["tags"] : Json());
  // If the tags do not parse, the error is logged and the object still gets a source, only one
  // without points.
  std::vector<SimPointSpec> specs;
  if (!tags)
    log(cat("对象 ", block.name, "：", tags.error()));
  else
    for (const vesk_comm::ModbusTag& t : *tags) specs.push_back(modbus_tag_to_sim_point(t));
  return std::make_unique<SimulatorSource>(std::move(specs));
}

}  // namespace vesk_core
