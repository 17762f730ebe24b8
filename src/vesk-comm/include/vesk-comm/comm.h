// The comm component contract: the run-time object behind every device-facing control of a
// form, the events it reports and the sink it reports them through, and the factory that
// makes the component of a control type.
//
// The desktop body makes one component per control when the form opens and calls `start` at
// once on the UI thread; it runs each script call of a control method through `call_method`
// on a thread made for that call; it calls `shutdown` when the form closes. All three are
// safe to call from any thread at any time; after `shutdown` returns the component's threads
// have ended and its sink is not called again. The last reference to a component is dropped
// outside its sink (releasing it joins its threads).
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "vesk-pal/result.h"

namespace vesk_comm {

using Json = nlohmann::ordered_json;
using Bytes = std::vector<uint8_t>;

namespace event {
struct Connected {};
struct Disconnected {};
struct Received {
  Bytes data;
  std::string sender;  // empty when there is none; a SerialPort batch's token
};
struct Message {
  std::string topic;
  Bytes payload;
};
struct Changed {
  std::string name;  // the tag whose value or quality changed
};
struct Error {
  std::string message;
};
struct Port {
  std::string name;
  Json args = Json::array();
};
}  // namespace event

// The tag of an event is its index: 0 Connected … 6 Port.
using CommEvent = std::variant<event::Connected, event::Disconnected, event::Received,
                               event::Message, event::Changed, event::Error, event::Port>;

// "Connected", "Disconnected", "Received", "Message", "Changed", "Error" or "Port".
std::string_view comm_event_name(const CommEvent& e);

// Called from any of the component's threads; it only queues the event and never waits.
using CommEventSink = std::function<void(CommEvent)>;

class CommComponent {
 public:
  virtual ~CommComponent() = default;
  // Does what the control's auto-connect setting asks; failures become Error events.
  virtual void start() = 0;
  // One method call with the script's positional arguments. May block on device I/O.
  virtual vesk_pal::Result<Json> call_method(std::string_view method,
                                             std::span<const Json> args) = 0;
  // Ends the component's workers and closes its connections.
  virtual void shutdown() = 0;
};

// The control types realised by comm components, in their fixed order; a type is a comm type
// when it equals one of them byte for byte.
inline constexpr std::array<std::string_view, 12> comm_type_names = {
    "SerialPort", "VeskBusSerial", "ModbusTcp",   "ModbusRtu", "VeskBusModbus", "VeskBusPlc",
    "VeskBusS7",  "VeskBusMc",     "VeskBusFins", "TcpClient", "Udp",           "MqttClient"};
bool is_comm_type(std::string_view type);

// The type a component is made under and the settings it gets: a VeskBusModbus control with a
// serial transport becomes ModbusRtu (with "port" from "serial_port" and "rs485" for RS485),
// with any other transport ModbusTcp; every other type stays as it is.
struct CommTarget {
  std::string type;
  Json settings;
};
CommTarget resolve_comm_type(std::string_view type, const Json& settings);

// The component of a control type, given the control's settings (every catalogue property
// with its current value); none for a type that is no comm type or has no component yet.
std::shared_ptr<CommComponent> make_comm_component(std::string_view type, const Json& settings,
                                                   CommEventSink sink);

// Control types whose components live in the layers above (the board controller behind
// "VoraRa" knows scripts and project files): whoever builds those layers installs the factory
// once at start-up, and make_comm_component calls it for that type. Installing a type again
// replaces its factory; an empty factory removes it.
using ComponentFactory =
    std::function<std::shared_ptr<CommComponent>(const Json& settings, CommEventSink sink)>;
void register_comm_component(std::string_view type, ComponentFactory factory);

}  // namespace vesk_comm
