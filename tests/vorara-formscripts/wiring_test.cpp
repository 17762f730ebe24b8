// The startup-script reader and event-handler wiring.
#include <gtest/gtest.h>

#include <algorithm>
#include <nlohmann/json.hpp>

#include "vorara/startup.h"
#include "vorara/wiring.h"

namespace {

using namespace vorara;
using Json = nlohmann::ordered_json;

TEST(Startup, Patterns) {
  const std::string refused = "行：VoraRa Dez 目前只认识标准的 startup.py";
  // The second string is a prefix of the outcome: "module class" when the script is accepted, or
  // else the start of the error. The first row shows what is tolerated: a doubled byte order mark,
  // a docstring and a trailing pass.
  const std::pair<const char*, const char*> cases[] = {
      {"\xEF\xBB\xBF\xEF\xBB\xBF\"\"\"doc\"\"\"\nfrom a import B\napp = Application()\nf = B()\napp.run(f)\npass\n", "a B"},
      {"from a import B\napp = Application()\nf = B()\napp.run(f)\nx = 1\n", "第 5 "},
      {"from a import B\n\"s\"\napp = Application()\n", "第 2 "},
      {"from a import B\napp = Application()\nf = B(1)\n", "第 3 "},
      {"from a import B\napp = Application()\nf = Other()\n", "第 3 "},
      {"from a import B\napp = Application()\nf = B()\n", "没有 app.run(主窗体)"},
      {"from a import B\napp = Application()\ng = 1\napp.run(g)\n", "第 3 "},
      {"from a import B\napp = Application()\napp.run(g)\n", "第 3 "},
      {"from . import B\n", "第 1 "},
  };
  for (const auto& [source, expected] : cases) {
    auto r = find_main_form(source);
    const std::string got = r ? r->module + " " + r->class_name : r.error();
    EXPECT_EQ(got.find(expected), 0u) << source << "\n" << got;
    // Only refusals that name a line carry the general sentence. The script without app.run has no
    // line to point at and gets its own message.
    if (!r && std::string(expected).starts_with("第")) {
      EXPECT_NE(got.find(refused), std::string::npos) << got;
    }
  }
  EXPECT_FALSE(first_syntax_error("x = 1\n"));
  auto e = first_syntax_error("x = = 1\n");
  ASSERT_TRUE(e);
  // Counted from zero, 4 is the second equals sign in "x = = 1".
  EXPECT_EQ(e->second, 4u);
}

// The inputs of one wiring call. The tests change a few fields between calls and keep the rest, so
// a value set earlier still applies until it is overwritten or cleared.
struct Spec {
  std::vector<std::string> functions;
  std::vector<std::pair<std::string, std::string>> controls;
  // A default-constructed Json would be null; an object without keys means that no type is
  // described.
  Json types = Json::object();
  std::vector<std::string> menu;
  FormWiring wiring;
};

// Turns either outcome into one string. Wirings are sorted, so expectations do not depend on the
// result's order, and each ends in a newline; an error comes back as it is, without one.
std::string wire(const Spec& s) {
  auto r = wire_form_handlers(s.functions, "Form1", "Form1", s.controls, s.types, s.menu, s.wiring);
  if (!r) return r.error();
  std::vector<std::string> lines;
  for (const auto& [k, f] : *r) lines.push_back(k.first + " " + k.second + " -> " + f);
  std::sort(lines.begin(), lines.end());
  std::string out;
  for (const auto& l : lines) out += l + "\n";
  return out;
}

TEST(Wiring, Cases) {
  Spec board;
  // Only the first function is wired. A method of another class and one whose name starts with no
  // known object are passed over without an error.
  board.functions = {"Form1.board1_motor_speed", "Other.board1_x", "Form1.nothing_here"};
  board.controls = {{"board1", "VoraRa"}};
  board.wiring.program_outputs["board1"] = {"motor.speed"};
  EXPECT_EQ(wire(board), "board1 port:motor.speed -> Form1.board1_motor_speed\n");

  board.functions = {"Form1.board1_motor_speed", "Form1.board1_MOTOR_SPEED"};
  EXPECT_EQ(wire(board), "Form1：Form1.board1_motor_speed 和 Form1.board1_MOTOR_SPEED 都处理 board1 的 motor.speed，只能保留一个");

  // A function nested in a handler is not a handler of its own.
  board.functions = {"Form1.board1_motor_speed", "Form1.board1_motor_speed.<locals>.seen"};
  EXPECT_EQ(wire(board), "board1 port:motor.speed -> Form1.board1_motor_speed\n");

  // A dot in a port name becomes an underscore in the method name, so a.b and a_b both ask for
  // board1_a_b and neither can be chosen.
  board.wiring.program_outputs["board1"] = {"a.b", "a_b"};
  board.functions = {"Form1.board1_a_b"};
  EXPECT_EQ(wire(board), "Form1.board1_a_b：board1 的端口 a.b、a_b 都对应这个名字，改一个端口的名字");

  board.wiring.program_outputs["board1"] = {"result"};
  // go.now is an input, which the script sends and does not handle. A method named after it is
  // refused with a message of its own that shows how to post the event.
  board.wiring.program_inputs["board1"] = {"go.now"};
  board.functions = {"Form1.board1_go_now"};
  EXPECT_EQ(wire(board), "Form1.board1_go_now：board1 没有行为或程序输出 go_now；go.now 是 PC 发给程序的事件，用  "
                         "self.board1.go.now()  投递，处理函数只接程序的输出（result）");
  board.functions = {"Form1.board1_resul"};
  // With the inputs gone only the output result is left, and resul is close enough to it to be
  // suggested.
  board.wiring.program_inputs.clear();
  EXPECT_EQ(wire(board), "Form1.board1_resul：board1 没有行为或程序输出 resul；是不是想写 board1_result？");

  Spec device;
  // part2 is bound to the equipment pump1, part1 to none, and pump9 is known by its name alone.
  // The alias changed stands for state_change, which is wired as on_state_change.
  device.controls = {{"device1", "Device"}, {"part1", "Part"}, {"part2", "Part"}};
  device.types = Json::parse(R"({"Device": {"behavior_aliases": {"changed": "state_change"}},
                                 "Equipment": {"behaviors": {"start": "K_start"}}})");
  device.wiring.equipment_bindings["part2"] = "pump1";
  device.wiring.equipment_names = {"pump9"};
  // The two part2 methods part ways: start is an equipment behavior and goes to pump1 as K_start,
  // while click stays an event of the control itself.
  device.functions = {"Form1.device1_changed", "Form1.part2_start", "Form1.part2_click", "Form1.pump9_start"};
  EXPECT_EQ(wire(device), "device1 on_state_change -> Form1.device1_changed\nequipment:pump1 K_start -> Form1.part2_start\n"
                          "equipment:pump9 K_start -> Form1.pump9_start\npart2 click -> Form1.part2_click\n");
  // part1 has no equipment behind it and state_change belongs to Device, so the error can offer
  // only the mouse and keyboard events.
  device.functions = {"Form1.part1_state_change"};
  EXPECT_EQ(wire(device), "Form1.part1_state_change：设备 part1 没有事件 state_change（有：click、double_click、"
                          "right_click、mouse_down、mouse_up、hover_enter、hover_leave、key_down、key_up）");
  device.functions = {"Form1.pump9_stop"};
  EXPECT_EQ(wire(device), "Form1.pump9_stop：设备对象 pump9 没有事件 stop（有：start）");

  Spec form;
  form.menu = {"SaveAs"};
  form.controls = {{"cc1", "CustomControl"}, {"label1", "Label"}};
  form.types = Json::parse(R"({"Form": {"form_behaviors": {"load": 1}}})");
  // The menu command and the form behavior both follow the form's name, and LOAD finds load
  // despite its case. The method on the CustomControl yields neither a wiring nor an error.
  form.functions = {"Form1.Form1_SaveAs", "Form1.form1_LOAD", "Form1.cc1_anything"};
  EXPECT_EQ(wire(form), "Form1 command:SaveAs -> Form1.Form1_SaveAs\nForm1 load -> Form1.form1_LOAD\n");
  // A second handler of one menu command, or of one equipment behavior, names what they share.
  form.functions = {"Form1.Form1_SaveAs", "Form1.form1_SaveAs"};
  EXPECT_EQ(wire(form), "Form1：Form1.Form1_SaveAs 和 Form1.form1_SaveAs 都处理菜单命令 SaveAs，只能保留一个");
  device.functions = {"Form1.pump9_start", "Form1.Pump9_Start"};
  EXPECT_EQ(wire(device), "Form1：Form1.pump9_start 和 Form1.Pump9_Start 都处理设备对象 pump9 的 start，只能保留一个");
  // The types given here have no entry for Label, so the list of known behaviors in the message is
  // empty.
  form.functions = {"Form1.label1_blink"};
  EXPECT_EQ(wire(form), "Form1.label1_blink：Label 没有行为 blink（有：）");

  // The longest object name that prefixes the method wins, whatever the letter case; two
  // spellings of one handler name the same event.
  Spec buttons;
  // If btn were taken for Btn_OK_Click, the rest would be OK_Click, which is no behavior of a
  // Button.
  buttons.controls = {{"btn", "Button"}, {"btn_ok", "Button"}};
  buttons.types = Json::parse(R"({"Button": {"behaviors": {"click": "on_click"}}})");
  buttons.functions = {"Form1.Btn_OK_Click", "Form1.btn_click"};
  EXPECT_EQ(wire(buttons), "btn on_click -> Form1.btn_click\nbtn_ok on_click -> Form1.Btn_OK_Click\n");
  // The clash is reported by the behavior's written name, click, though the wiring key would be
  // on_click.
  buttons.functions = {"Form1.btn_click", "Form1.Btn_Click"};
  EXPECT_EQ(wire(buttons), "Form1：Form1.btn_click 和 Form1.Btn_Click 都处理 btn.click，只能保留一个");

  // Letters past ASCII fold through full lower-casing, also against ASCII ones: the Kelvin
  // sign is a "k", and a Greek capital its small letter.
  Spec units;
  units.controls = {{"kΔ", "Button"}};
  units.types = buttons.types;
  // Both letters differ from the control's spelling: the Kelvin sign against k, and small delta
  // against the capital. The wiring still shows each name as it was written.
  units.functions = {"Form1.\u212Aδ_Click"};
  EXPECT_EQ(wire(units), "kΔ on_click -> Form1.\u212Aδ_Click\n");
}

}  // namespace
