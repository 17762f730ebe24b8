// The contract's tables: comm types and what they become, event tags, trace lines, and the
// MQTT packets as the client writes and reads them.
#include "vesk-comm/comm.h"

#include <gtest/gtest.h>

#include "mqtt_packet.h"
#include "vesk-comm/serial.h"

namespace {

using vesk_comm::Bytes;
using vesk_comm::Json;

// Compares results with literal names, lines and bytes; the tests share no state and can run in
// any order. The table tests stream the input into the failure message, so a failing row can be
// told from the others. For MQTT, writing and reading are checked apart: packets built by the
// client are held against literal bytes, and literal bytes are given to next_frame and
// parse_publish. Output of one side is not fed to the other, so an error made alike in both cannot
// cancel out.
TEST(CommTypes, TwelveNamesComparedByteForByte) {
  // Stops here on a wrong count, since front() and back() need a table that is not empty.
  ASSERT_EQ(vesk_comm::comm_type_names.size(), 12u);
  EXPECT_EQ(vesk_comm::comm_type_names.front(), "SerialPort");
  EXPECT_EQ(vesk_comm::comm_type_names.back(), "MqttClient");
  EXPECT_TRUE(vesk_comm::is_comm_type("VeskBusFins"));
  for (const char* other : {"serialport", "SERIALPORT", "Serialport", "Udp ", "", "Button"}) {
    EXPECT_FALSE(vesk_comm::is_comm_type(other)) << other;
    EXPECT_EQ(vesk_comm::make_comm_component(other, Json::object(), {}), nullptr) << other;
  }
  // These types must be constructible from an empty settings object, so a missing setting may not
  // make creation fail.
  for (const char* type : {"SerialPort", "VeskBusSerial", "TcpClient", "Udp", "MqttClient"})
    EXPECT_NE(vesk_comm::make_comm_component(type, Json::object(), {}), nullptr) << type;
}

TEST(CommTypes, VeskBusModbusPicksItsTransport) {
  // For ModbusTcp rows `port` is not read: the loop expects the port of the input settings there,
  // unchanged.
  struct Case {
    Json settings;
    std::string type;
    Json port;   // "port" in the handed-over settings (null: absent)
    Json rs485;  // "rs485" likewise
  };
  // The transport is compared without regard to case but is not trimmed, and anything unknown,
  // absent or not text means TCP. For a serial transport the trimmed serial_port replaces port, so
  // "  COM3 " wins over 502, while a blank one leaves the existing "COM1". Only RS485 sets rs485.
  const std::vector<Case> cases = {
      {{{"transport", "RS485"}, {"serial_port", "  COM3 "}, {"port", 502}},
       "ModbusRtu",
       "COM3",
       true},
      {{{"transport", "Rtu"}, {"serial_port", "COM4"}}, "ModbusRtu", "COM4", nullptr},
      {{{"transport", "serial"}, {"serial_port", "   "}, {"port", "COM1"}},
       "ModbusRtu",
       "COM1",
       nullptr},
      {{{"transport", " rtu"}, {"serial_port", "COM4"}},
       "ModbusTcp",
       nullptr,
       nullptr},  // not trimmed
      {{{"transport", "tcp"}, {"serial_port", "COM4"}}, "ModbusTcp", nullptr, nullptr},
      {{{"transport", 1}, {"serial_port", "COM4"}}, "ModbusTcp", nullptr, nullptr},
      {{{"serial_port", "COM4"}}, "ModbusTcp", nullptr, nullptr},
  };
  for (const Case& c : cases) {
    const vesk_comm::CommTarget t = vesk_comm::resolve_comm_type("VeskBusModbus", c.settings);
    EXPECT_EQ(t.type, c.type) << c.settings.dump();
    EXPECT_EQ(t.settings.value("port", Json()),
              c.type == "ModbusTcp" ? c.settings.value("port", Json()) : c.port)
        << c.settings.dump();
    EXPECT_EQ(t.settings.value("rs485", Json()), c.rs485) << c.settings.dump();
    // serial_port itself is handed on untrimmed. Indexing a const Json requires the key to exist,
    // so every row has to carry serial_port.
    EXPECT_EQ(t.settings.value("serial_port", Json()), c.settings["serial_port"]);
  }
  EXPECT_EQ(vesk_comm::resolve_comm_type("TcpClient", Json{{"a", 1}}).settings, (Json{{"a", 1}}));
}

TEST(CommEvents, TagsAreTheVariantIndex) {
  namespace ev = vesk_comm::event;
  // The order of the rows is part of the test: row i must hold the alternative with variant index
  // i.
  const std::vector<std::pair<vesk_comm::CommEvent, std::string>> cases = {
      {ev::Connected{}, "Connected"},           {ev::Disconnected{}, "Disconnected"},
      {ev::Received{{1}, "1"}, "Received"},     {ev::Message{"t", {}}, "Message"},
      {ev::Changed{"tag"}, "Changed"},          {ev::Error{"x"}, "Error"},
      {ev::Port{"p", Json::array({1})}, "Port"}};
  for (size_t i = 0; i < cases.size(); ++i) {
    EXPECT_EQ(cases[i].first.index(), i);
    EXPECT_EQ(vesk_comm::comm_event_name(cases[i].first), cases[i].second);
  }
}

TEST(Trace, LinesPadTimeAndCount) {
  using vesk_comm::TraceFrame;
  // Time is padded to seven places and the count to three, and a longer number widens the field
  // instead of being cut, as 123456789 shows. A frame without bytes keeps the blank after the
  // colon.
  const std::vector<TraceFrame> frames = {
      {{1, 2, 3}, 5, true},
      {{0x01, 0x03, 0x00, 0x00, 0x00, 0x0A, 0xC5, 0xCD}, 12, false},
      {{0xFF}, 123456789, true},
      {{}, 0, false}};
  // An entry already present checks that lines are appended and the vector is not cleared.
  std::vector<std::string> lines = {"kept"};
  vesk_comm::format_trace_lines(frames, lines);
  EXPECT_EQ(lines,
            (std::vector<std::string>{"kept", "[      5ms] RX (  3B): 01 02 03",
                                      "[     12ms] TX (  8B): 01 03 00 00 00 0A C5 CD",
                                      "[123456789ms] RX (  1B): FF", "[      0ms] TX (  0B): "}));
}

namespace mqtt = vesk_comm::mqtt;

TEST(MqttPackets, TopicsSettingLines) {
  // Newlines and semicolons both separate topics, and blank pieces are skipped. A QoS of 3 is
  // lowered to 2, but 300 and x count as 0; words after the QoS are ignored.
  const std::vector<std::pair<std::string, std::vector<std::pair<std::string, int>>>> cases = {
      {"plant/a 1\nplant/b;plant/c 2", {{"plant/a", 1}, {"plant/b", 0}, {"plant/c", 2}}},
      {"a;b 1", {{"a", 0}, {"b", 1}}},
      {"a +1 extra\r\n\n  ;b 300;c 3;d x", {{"a", 1}, {"b", 0}, {"c", 2}, {"d", 0}}},
      {"", {}}};
  for (const auto& [text, expected] : cases) {
    std::vector<std::pair<std::string, int>> got;
    for (const auto& s : mqtt::parse_topics(text)) got.emplace_back(s.topic, s.qos);
    EXPECT_EQ(got, expected) << text;
  }
}

TEST(MqttPackets, PublishAndConnectLayout) {
  const Bytes payload = {'h', 'i'};
  // QoS 0 carries no packet id, so the 9 is dropped and the length is 2 + 1 + 2 = 5. With QoS 2
  // and retain the first byte is 0x30 | 2 << 1 | 1 = 0x35, and the id adds two bytes, high byte
  // first.
  EXPECT_EQ(mqtt::publish_packet("t", payload, 0, false, 9), (Bytes{0x30, 5, 0, 1, 't', 'h', 'i'}));
  EXPECT_EQ(mqtt::publish_packet("t", payload, 2, true, 0x0102),
            (Bytes{0x35, 7, 0, 1, 't', 1, 2, 'h', 'i'}));
  // A remaining length of 200 takes two bytes, least significant group first.
  const Bytes big(197, 'x');
  // The length is 2 + 1 + 197 = 200 = 1 * 128 + 72, sent as 72 | 0x80 = 0xC8 and then 1.
  const Bytes p = mqtt::publish_packet("t", big, 0, false, 0);
  EXPECT_EQ(p[1], 0xC8);
  EXPECT_EQ(p[2], 0x01);

  mqtt::ConnectFields f;
  f.client_id = "id";
  f.username = "u";
  f.password = "pw";
  f.keep_alive = 45;
  f.will = mqtt::Will{"w", "bye", true};
  const Bytes c = mqtt::connect_packet(f);
  // 29 is the 10 bytes of the variable header plus 4 + 3 + 5 + 3 + 4 for id, will topic, will
  // text, user name and password, each with a two-byte length.
  const Bytes expected_head = {
      0x10, 29, 0, 4, 'M', 'Q', 'T', 'T', 4, 0x02 | 0x04 | 0x20 | 0x80 | 0x40, 0, 45};
  EXPECT_EQ(Bytes(c.begin(), c.begin() + 12), expected_head);
  EXPECT_EQ(mqtt::subscribe_packet(3, std::vector<mqtt::Subscription>{{"a", 1}, {"bc", 2}}),
            (Bytes{0x82, 11, 0, 3, 0, 1, 'a', 1, 0, 2, 'b', 'c', 2}));
}

TEST(MqttPackets, FramesWaitForTheirBytesAndRefuseFiveLengthBytes) {
  mqtt::Frame f;
  EXPECT_EQ(mqtt::next_frame(Bytes{}, f), mqtt::FrameStatus::Incomplete);
  EXPECT_EQ(mqtt::next_frame(Bytes{0x30}, f), mqtt::FrameStatus::Incomplete);
  EXPECT_EQ(mqtt::next_frame(Bytes{0x30, 0x80}, f), mqtt::FrameStatus::Incomplete);
  EXPECT_EQ(mqtt::next_frame(Bytes{0x30, 3, 0, 1}, f), mqtt::FrameStatus::Incomplete);
  // The trailing 0x40 belongs to the next packet and must not be counted in the body.
  ASSERT_EQ(mqtt::next_frame(Bytes{0x30, 3, 0, 1, 't', 0x40}, f), mqtt::FrameStatus::Complete);
  EXPECT_EQ(f.body_at, 2u);
  EXPECT_EQ(f.body_size, 3u);
  EXPECT_EQ(mqtt::next_frame(Bytes{0x30, 0xFF, 0xFF, 0xFF, 0x7F}, f),
            mqtt::FrameStatus::Incomplete);  // 256 MB, legal
  // The fourth length byte still announces another one, so the frame is refused at once instead of
  // waiting for a fifth byte.
  EXPECT_EQ(mqtt::next_frame(Bytes{0x30, 0xFF, 0xFF, 0xFF, 0xFF}, f), mqtt::FrameStatus::Malformed);
  EXPECT_EQ(mqtt::next_frame(Bytes{0x30, 0xFF, 0xFF, 0xFF, 0xFF, 0x01}, f),
            mqtt::FrameStatus::Malformed);

  // 0x32 means QoS 1, so two bytes of packet id stand between topic and payload.
  auto p = mqtt::parse_publish(0x32, Bytes{0, 2, 'a', 'b', 0x12, 0x34, 'x'});
  ASSERT_TRUE(p);
  EXPECT_EQ(p->topic, "ab");
  EXPECT_EQ(p->packet_id, 0x1234);
  EXPECT_EQ(p->payload, (Bytes{'x'}));
  EXPECT_EQ(mqtt::parse_publish(0x30, Bytes{0, 5, 'a'}).error(), "PUBLISH 的主题长度超出报文");
  EXPECT_EQ(mqtt::parse_publish(0x32, Bytes{0, 2, 'a', 0xFF, 0x12, 0x34}).error(), "PUBLISH 的主题不是合法的 UTF-8");
}

}  // namespace
