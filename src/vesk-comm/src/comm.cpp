// Comm types, the events' names and the factory.
#include "vesk-comm/comm.h"

#include <algorithm>
#include <map>
#include <mutex>

#include "components.h"
#include "vesk-comm/modbus/component.h"
#include "vesk-comm/veskbus/component.h"
#include "vesk-pal/text.h"

namespace vesk_comm {
namespace {

// The factories installed by higher layers; read on every make, written at start-up.
struct Registry {
  std::mutex mutex;
  std::map<std::string, ComponentFactory, std::less<>> factories;
};
Registry& registry() {
  static Registry r;
  return r;
}

}  // namespace

void register_comm_component(std::string_view type, ComponentFactory factory) {
  Registry& r = registry();
  std::lock_guard lock(r.mutex);
  if (factory)
    r.factories.insert_or_assign(std::string(type), std::move(factory));
  else if (auto it = r.factories.find(type); it != r.factories.end())
    r.factories.erase(it);
}

std::string_view comm_event_name(const CommEvent& e) {
  static constexpr std::string_view kNames[] = {"Connected", "Disconnected", "Received", "Message",
                                                "Changed",   "Error",        "Port"};
  return kNames[e.index()];
}

bool is_comm_type(std::string_view type) {
  return std::find(comm_type_names.begin(), comm_type_names.end(), type) != comm_type_names.end();
}

CommTarget resolve_comm_type(std::string_view type, const Json& settings) {
  if (type != "VeskBusModbus") return {std::string(type), settings};
  auto it = settings.is_object() ? settings.find("transport") : settings.end();
  if (!settings.is_object() || it == settings.end() || !it->is_string())
    return {"ModbusTcp", settings};
  const std::string& transport = it->get_ref<const std::string&>();
  const bool rs485 = vesk_pal::ascii_iequals(transport, "rs485");
  if (!rs485 && !vesk_pal::ascii_iequals(transport, "rtu") &&
      !vesk_pal::ascii_iequals(transport, "serial"))
    return {"ModbusTcp", settings};
  Json copy = settings;
  if (auto sp = settings.find("serial_port"); sp != settings.end() && sp->is_string()) {
    const std::string_view port = vesk_pal::trim_unicode(sp->get_ref<const std::string&>());
    if (!port.empty()) copy["port"] = std::string(port);
  }
  if (rs485) copy["rs485"] = true;
  return {"ModbusRtu", std::move(copy)};
}

std::shared_ptr<CommComponent> make_comm_component(std::string_view type, const Json& settings,
                                                   CommEventSink sink) {
  const CommTarget target = resolve_comm_type(type, settings);
  if (target.type == "SerialPort" || target.type == "VeskBusSerial")
    return make_serial_port(target.settings, std::move(sink));
  if (target.type == "TcpClient") return make_tcp_client(target.settings, std::move(sink));
  if (target.type == "Udp") return make_udp(target.settings, std::move(sink));
  if (target.type == "MqttClient") return make_mqtt_client(target.settings, std::move(sink));
  if (target.type == "ModbusTcp" || target.type == "ModbusRtu")
    return modbus_config_from_json(target.type, target.settings, std::move(sink));
  if (target.type == "VeskBusPlc" || target.type == "VeskBusS7" || target.type == "VeskBusMc" ||
      target.type == "VeskBusFins")
    return std::make_shared<VeskBusComponent>(target.type, target.settings, std::move(sink));
  ComponentFactory factory;
  {
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    if (auto it = r.factories.find(target.type); it != r.factories.end()) factory = it->second;
  }
  return factory ? factory(target.settings, std::move(sink)) : nullptr;
}

}  // namespace vesk_comm
