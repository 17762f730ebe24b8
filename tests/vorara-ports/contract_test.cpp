// Port contracts: every message of both readers, the defaults the checks fill in, the lookups,
// and the declaration and signature texts with their hashes checked against python3.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>

#include "run_program.h"
#include "vesk-pal/text.h"
#include "vorara/ports.h"

namespace {

using namespace vorara;

// Checks port contracts from their text to their hashes: both readers and the messages they refuse
// with, the values filled in for fields left out, the lookups, and the signature and declaration
// texts. json_port wraps a list of port entries in the version 0 envelope, so a JSON case shows
// little more than the part under test. The file tests write their input with write_file and read
// it back through load_port_contract, which picks the reader from the path. The last test reads
// fixtures by relative path, so it has to run from the directory that holds tests/.
std::string json_port(const std::string& fields) {
  return "{\"vorara_ports\": 0, \"ports\": [" + fields + "]}";
}

// One refused text: form_file picks the reader, and message is the complete error, compared for
// equality, so a change to one character of a reader's wording has to be made here too.
struct MessageCase {
  bool form_file;
  std::string text;
  std::string message;
};

TEST(PortContract, MessagesOfBothReaders) {
  // state and command are port objects without their closing brace. A case appends further fields
  // and then the "}" itself; without it the text would fail as JSON before the rule under test is
  // reached.
  const std::string state = R"({"id": 1, "name": "m.s", "kind": "state", "type": "f32")";
  const std::string command = R"({"id": 2, "name": "m.c", "kind": "command")";
  // Builds a JSON array of n int parameters named p0, p1 and so on. The names differ, so a list
  // that is too long is refused for its length and not for a repeated name: params(5) is one over
  // an event's limit of 4, params(9) one over a command's 8.
  auto params = [](int n) {
    std::string out = "[";
    for (int i = 0; i < n; ++i) out += vesk_pal::cat(i ? "," : "", R"({"name": "p)", i, R"(", "type": "int"})");
    return out + "]";
  };
  const MessageCase cases[] = {
      {false, "[]", "缺少 \"vorara_ports\": 0"},
      {false, R"({"vorara_ports": -1, "ports": []})", "缺少 \"vorara_ports\": 0"},
      {false, R"({"vorara_ports": 0.5, "ports": []})", "缺少 \"vorara_ports\": 0"},
      {false, R"({"vorara_ports": "0", "ports": []})", "缺少 \"vorara_ports\": 0"},
      {false, R"({"vorara_ports": 2, "ports": []})", "不支持的契约版本 vorara_ports = 2"},
      {false, R"({"vorara_ports": 0, "ports": {}})", "缺少 ports 数组"},
      {false, json_port("7"), "ports[0]：缺少 id"},
      {false, json_port(R"({"id": 1.0, "name": "a.b", "kind": "state"})"), "ports[0]：缺少 id"},
      {false, json_port(R"({"id": 65536})"), "ports[0]：id 65536 不在 1–65535"},
      {false, json_port(R"({"id": 1})"), "ports[0]：缺少 name"},
      {false, json_port(R"({"id": 1, "name": "a..b"})"), "ports[0]：name a..b 必须是点分标识符"},
      {false, json_port(R"({"id": 1, "name": "a.1b"})"), "ports[0]：name a.1b 必须是点分标识符"},
      {false, json_port(R"({"id": 1, "name": ".a"})"), "ports[0]：name .a 必须是点分标识符"},
      {false, json_port(R"({"id": 1, "name": "a.b"})"), "ports[0]：缺少 kind"},
      {false, json_port(R"({"id": 1, "name": "a.b", "kind": "Command"})"), "ports[0]：kind Command 不认识（event/state/command）"},
      {false, json_port(R"({"id": 1, "name": "speed", "kind": "state", "type": "int"})"),
       "ports[0]：state 端口名 speed 至少要两段（如 motor.start），源码中才不会与变量混淆"},
      {false, json_port(command + R"(, "params": {}})"), "ports[0]：params 必须是数组"},
      {false, json_port(command + R"(, "params": [{"type": "int"}]})"), "ports[0]：params[0] 缺少 name"},
      {false, json_port(command + R"(, "params": [{"name": "a"}]})"), "ports[0]：params[0] 缺少 type"},
      {false, json_port(command + R"(, "params": [{"name": "a", "type": "double"}]})"),
       "ports[0]：params[0] 的类型 double 不认识（bool/int/i32/f32/float）"},
      {false, json_port(R"({"id": 1, "name": "e", "kind": "event", "params": )" + params(5) + "}"), "ports[0]：event 最多 4 个载荷值"},
      {false, json_port(state + R"(, "params": )" + params(1) + "}"), "ports[0]：state 没有 params"},
      {false, json_port(state + R"(, "access": "rw"})"), "ports[0]：access rw 不认识（read/write/readwrite）"},
      {false, json_port(R"({"id": 1, "name": "m.s", "kind": "state"})"), "ports[0]：state 缺少 type"},
      {false, json_port(command + R"(, "result": "double"})"), "ports[0]：result 的类型 double 不认识（bool/int/i32/f32/float）"},
      {false, json_port(command + R"(, "params": )" + params(9) + "}"), "ports[0]：command 最多 8 个参数"},
      {false, json_port(command + R"(, "permission": "admin"})"), "ports[0]：permission admin 不认识（observe/control/danger）"},
      {false, json_port(command + R"(, "rebind": "never"})"), "ports[0]：rebind never 不认识（safe_point/startup）"},
      {false, json_port(command + R"(, "params": [{"name": "a", "type": "int"}, {"name": "a", "type": "f32"}]})"),
       "ports[0]：参数名 a 不合法或重复"},
      {false, json_port(command + R"(, "params": [{"name": "9a", "type": "int"}]})"), "ports[0]：参数名 9a 不合法或重复"},
      {false, json_port(state + "}, " + R"({"id": 1, "name": "m.t", "kind": "state", "type": "int"})"), "端口 id 1 重复"},
      {false, json_port(state + "}, " + R"({"id": 2, "name": "m.s", "kind": "state", "type": "int"})"), "端口名 m.s 重复"},
      {false, json_port(R"({"id": 1, "name": "a.b", "kind": "state", "type": "int"}, {"id": 2, "name": "a.b.c", "kind": "event"})"),
       "端口名 a.b.c 与 a.b 冲突：一个名字不能是另一个的前缀段"},
      {false, json_port(R"({"id": 1, "name": "a.b.c", "kind": "event"}, {"id": 2, "name": "a", "kind": "event"})"),
       "端口名 a 与 a.b.c 冲突：一个名字不能是另一个的前缀段"},
      {false, json_port(R"({"id": 1, "name": "q.r", "kind": "event"}, {"id": 2, "name": "a.x.y", "kind": "event"},
                           {"id": 3, "name": "a.b", "kind": "event"}, {"id": 4, "name": "a", "kind": "event"})"),
       "端口名 a 与 a.x.y 冲突：一个名字不能是另一个的前缀段"},
      {false, json_port(R"({"id": 1, "name": "a.b.c", "kind": "event"}, {"id": 2, "name": "a", "kind": "event"},
                           {"id": 3, "name": "a.b.c.d", "kind": "event"})"),
       "端口名 a 与 a.b.c 冲突：一个名字不能是另一个的前缀段"},
      {true, "Form main:\n", "第一行要是 Ports:"},
      {true, "Ports:\n    version = 1\n", "第 2 行：不支持的契约版本"},
      {true, "Ports:\n    version:\n        \"a\":\n            b = 1\n", "第 2 行：不支持的契约版本"},
      {true, "Ports:\n    size = 1\n", "第 2 行：Ports 下不认识 size"},
      {true, "Ports:\n    Thing a.b:\n        id = 1\n", "第 2 行 Thing a.b：端口种类 Thing 不认识（Event、State、Command）"},
      {true, "Ports:\n    state a.b:\n        id = 1\n", "第 2 行 state a.b：端口种类 state 不认识（Event、State、Command）"},
      {true, "Ports:\n    State a.b:\n        id = -3\n", "第 2 行 State a.b：id 要是整数"},
      {true, "Ports:\n    State a.b:\n        id = 0x10\n", "第 2 行 State a.b：id 要是整数"},
      {true, "Ports:\n    State a.b:\n        id = 1e3\n", "第 2 行 State a.b：id 要是整数"},
      {true, "Ports:\n    State a.b:\n        size = 1\n", "第 2 行 State a.b：不认识的字段 size"},
      {true, "Ports:\n    Command a.b:\n        params = 1\n", "第 2 行 Command a.b：不认识的字段 params"},
      {true, "Ports:\n    Command a.b:\n        id = 1\n        params:\n            \"x\":\n",
       "第 2 行 Command a.b：参数 x 要写成 \"x\": 下面跟 type = …"},
      {true, "Ports:\n    Command a.b:\n        params:\n            \"x\":\n                size = 2\n",
       "第 2 行 Command a.b：参数 x 不认识的字段 size"},
      {true, "Ports:\n    State a.b:\n        id = 1\n        Label l:\n            x = 1\n",
       "第 2 行 State a.b：端口里只能写字段与 params:"},
      {true, "Ports:\n    State speed:\n        id = 1\n        type = int\n",
       "第 2 行 State speed：state 端口名 speed 至少要两段（如 motor.start），源码中才不会与变量混淆"},
      {true, "Ports:\n    State a.b:\n        id = 1\n        type = int\n    Event a.b:\n        id = 2\n",
       "第 5 行 Event a.b：端口名 a.b 重复"},
  };
  for (const MessageCase& c : cases) {
    const auto r = c.form_file ? parse_port_contract_fm(c.text) : parse_port_contract_json(c.text);
    // A text that is accepted ends the test here, because there is no error to compare. A wrong
    // message below is only recorded, and the loop goes on to the next case.
    ASSERT_FALSE(r) << c.text;
    EXPECT_EQ(r.error(), c.message) << c.text;
  }
  // Cut off in the middle of the object. Just the prefix is compared, which leaves the JSON parser
  // free to word the detail after it.
  const auto broken = parse_port_contract_json("{\"vorara_ports\": 0, ");
  ASSERT_FALSE(broken);
  EXPECT_TRUE(broken.error().starts_with("契约不是合法 JSON：")) << broken.error();
  EXPECT_FALSE(parse_port_contract_json("{} {}"));
  const auto fm_syntax = parse_port_contract_fm("Ports:\n   State a.b:\n");
  ASSERT_FALSE(fm_syntax);
  EXPECT_TRUE(fm_syntax.error().starts_with("line ")) << fm_syntax.error();  // the form-file parser's own text
}

TEST(PortContract, DefaultsAndAcceptedEdges) {
  // Accepted inputs at the edges of the rules: an event with exactly 4 values, the highest id
  // 65535, names in Chinese, and an unknown key "extra" that is ignored. The ports leave out
  // different optional fields, so the checks below can tell a filled-in value from a given one.
  const auto c = parse_port_contract_json(json_port(
      R"({"id": 1, "name": "alarm", "kind": "event", "params": [{"name": "a", "type": "int"}, {"name": "b", "type": "int"},
                                                                {"name": "c", "type": "int"}, {"name": "d", "type": "bool"}]},
         {"id": 2, "name": "m.speed", "kind": "state", "type": "float"},
         {"id": 3, "name": "m.target", "kind": "state", "type": "int", "access": "write", "unit": "rpm"},
         {"id": 4, "name": "m.stop", "kind": "command", "result": "void", "rebind": "safe_point_only"},
         {"id": 5, "name": "m.speedup", "kind": "command", "result": "i32", "rebind": "startup", "permission": "danger",
          "doc": "加速", "extra": 1},
         {"id": 65535, "name": "泵.启动", "kind": "command", "params": [{"name": "流量", "type": "f32", "unit": 3}]})"));
  ASSERT_TRUE(c) << c.error();
  // The reader keeps the order of the text, which is what lets the checks below address ports by
  // index.
  ASSERT_EQ(c->ports.size(), 6u);
  // No permission was given for the ports at 0 to 2. An event gets control, a state that is only
  // read gets observe, and a state with write access gets control.
  EXPECT_EQ(c->ports[0].permission, PortPermission::Control);
  EXPECT_EQ(c->ports[1].access, PortAccess::Read);
  EXPECT_EQ(c->ports[1].permission, PortPermission::Observe);
  EXPECT_EQ(c->ports[2].permission, PortPermission::Control);
  // A result of "void" is accepted and means no value, the same None that stands for a command
  // without a result.
  EXPECT_EQ(c->ports[3].value_type, StaticType::None);
  // "safe_point_only" is a second spelling of safe_point, although the message for an unknown
  // rebind lists just safe_point and startup.
  EXPECT_EQ(c->ports[3].rebind, PortRebind::SafePoint);
  EXPECT_EQ(c->ports[4].value_type, StaticType::I32);
  EXPECT_EQ(c->ports[4].rebind, PortRebind::Startup);
  EXPECT_EQ(c->ports[4].doc, "加速");
  EXPECT_FALSE(c->ports[5].params[0].unit);  // a unit that is not a string is left out
  // Lookups compare the whole name: m.speed comes earlier and is the beginning of m.speedup, but
  // the port with id 5 is found.
  EXPECT_EQ(find_port(*c, "m.speedup")->id, 5);
  // The index is the position in ports, counted from 0, and has nothing to do with the id, which
  // is 65535 for this port.
  EXPECT_EQ(find_port_index(*c, "泵.启动"), 5);
  // Names are case-sensitive, and a name that is not found gives nullptr, so callers have to test
  // the result before using it.
  EXPECT_EQ(find_port(*c, "M.speed"), nullptr);
  EXPECT_EQ(find_port(PortContract{}, "m.speed"), nullptr);

  // A contract without ports is valid, and unknown keys beside "ports" are ignored as they are
  // inside a port.
  const auto empty = parse_port_contract_json(R"({"vorara_ports": 0, "ports": [], "other": 1})");
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->ports.empty());

  // Form file: no version line, "+12", a repeated key keeping the last value.
  const auto f = parse_port_contract_fm("Ports:\n    State a.b:\n        id = +12\n        type = int\n        type = f32\n");
  ASSERT_TRUE(f) << f.error();
  EXPECT_EQ(f->ports[0].id, 12);
  EXPECT_EQ(f->ports[0].value_type, StaticType::F32);
}

TEST(PortContract, NameClashLeavesEventsOut) {
  const auto c = parse_port_contract_json(json_port(R"({"id": 1, "name": "motor.start", "kind": "command"},
      {"id": 2, "name": "motor.speed", "kind": "state", "type": "f32"}, {"id": 3, "name": "alarm", "kind": "event"},
      {"id": 4, "name": "valve", "kind": "event"})"));
  ASSERT_TRUE(c) << c.error();
  // "motor" clashes because it is the first segment of a command and a state. The events alarm and
  // valve reserve nothing, so a script may use those names for its own variables.
  EXPECT_TRUE(port_name_clash(c->ports, "motor"));
  EXPECT_FALSE(port_name_clash(c->ports, "alarm"));
  // Just the first segment counts: neither a later segment nor the full dotted name is a clash.
  EXPECT_FALSE(port_name_clash(c->ports, "start"));
  EXPECT_FALSE(port_name_clash(c->ports, "motor.start"));
  // Prefixes count by whole segments only.
  EXPECT_TRUE(parse_port_contract_json(json_port(R"({"id": 1, "name": "m.speed", "kind": "event"},
      {"id": 2, "name": "m.speedup", "kind": "event"}, {"id": 3, "name": "m.spee", "kind": "event"})")));
}

// The stream is a temporary, destroyed at the end of its statement, so the bytes are flushed and
// the file closed before the path is returned and read. An existing file of that name is replaced.
// Binary mode writes the bytes unchanged.
std::string write_file(const std::string& name, const std::string& bytes) {
  const std::string path = testing::TempDir() + name;
  std::ofstream(path, std::ios::binary) << bytes;
  return path;
}

TEST(PortContract, FilesChooseTheirReaderByExtension) {
  const std::string fm = "Ports:\n    State a.b:\n        id = 1\n        type = int\n";
  const std::string json = json_port(R"({"id": 1, "name": "a.b", "kind": "state", "type": "int"})");
  // The .fm extension is recognised in any mix of upper and lower case.
  for (const char* name : {"ports.FM", "Ports.Fm", "ports.fm"}) EXPECT_TRUE(load_port_contract(write_file(name, fm))) << name;
  // The last extension decides, so ports.fm.json is read as JSON, and so are a name without an
  // extension and one with an unknown extension.
  for (const char* name : {"ports.fm.json", "ports", "ports.txt"}) {
    EXPECT_TRUE(load_port_contract(write_file(name, json))) << name;
    // The same path now holds form-file text. Its refusal as bad JSON shows that the reader is
    // chosen by the name, with no second attempt based on the content.
    const std::string path = write_file(name, fm);
    const auto r = load_port_contract(path);
    ASSERT_FALSE(r) << name;
    EXPECT_TRUE(r.error().starts_with(path + "：契约不是合法 JSON：")) << r.error();
  }
  // The wording after the colon is the operating system's own error text for a file that does not
  // exist.
  const std::string missing = testing::TempDir() + "no-such-ports.json";
  EXPECT_EQ(load_port_contract(missing).error(), "读取 " + missing + " 失败：No such file or directory");
  // The byte 0xE9 followed by a quotation mark is not valid UTF-8. That is reported as a failure
  // to read the file, before the text is judged as JSON.
  const std::string latin1 = write_file("latin1.json", "{\"vorara_ports\": 0, \"ports\": [], \"doc\": \"\xe9\"}");
  EXPECT_TRUE(load_port_contract(latin1).error().starts_with("读取 " + latin1 + " 失败：")) << load_port_contract(latin1).error();
  // Errors in the contract itself keep their message and get the path in front, so the loader's
  // text is path + "：" + the reader's text.
  const std::string bad = write_file("bad.json", json_port("{\"id\": 0}"));
  EXPECT_EQ(load_port_contract(bad).error(), bad + "：ports[0]：id 0 不在 1–65535");
}

TEST(PortContract, TextsAndHashesMatchAnIndependentFnv1a) {
  const auto json = load_port_contract("tests/fixtures/vorara/ports/motor.json");
  const auto fm = load_port_contract("tests/fixtures/vorara/ports/motor.fm");
  ASSERT_TRUE(json) << json.error();
  ASSERT_TRUE(fm) << fm.error();
  // The loop below walks both contracts with one index, so their sizes have to agree first.
  ASSERT_EQ(json->ports.size(), fm->ports.size());
  const PortEntry& start = *find_port(*json, "motor.start");
  // The signature holds the parameters' types and units but not their names: speed and ramp show
  // up in the declaration text below and not here. Renaming a parameter therefore leaves the hash
  // as it is, while changing int[rpm] to int changes it.
  EXPECT_EQ(port_signature_text(start), "vp0|command|motor.start|-|control|(int[rpm],f32)|none");
  EXPECT_EQ(port_entry_text(start), "command motor.start(speed: int[rpm], ramp: f32) -> none");
  EXPECT_EQ(port_entry_text(*find_port(*json, "motor.speed")), "state motor.speed: f32[rpm] (readwrite)");
  EXPECT_EQ(port_entry_text(*find_port(*json, "alarm")), "event alarm(code: int)");

  // Builds a Python list of the signature texts. Each goes between single quotes unescaped, so a
  // fixture whose signature contained a quote or a backslash would break the script.
  std::string script = "import functools\nfor t in [";
  std::string expected;
  for (size_t i = 0; i < json->ports.size(); ++i) {
    // The two fixtures must describe the same ports in the same order, whichever format they are
    // written in.
    EXPECT_EQ(port_signature_text(json->ports[i]), port_signature_text(fm->ports[i]));
    script += vesk_pal::cat("'", port_signature_text(json->ports[i]), "',");
    char hex[16];
    // Eight digits with leading zeros, a newline and the terminating zero take 10 of the 16 bytes.
    // The format has to match the '%08x' and the line end of Python's print.
    std::snprintf(hex, sizeof hex, "%08x\n", port_signature_hash(json->ports[i]));
    expected += hex;
  }
  // FNV-1a over the UTF-8 bytes: XOR the byte in, then multiply. Python's integers do not wrap, so
  // the mask cuts each step to 32 bits as uint32_t arithmetic would. The single byte "a", for
  // example, gives e40c292c.
  script += "]:\n    print('%08x' % functools.reduce(lambda h, b: ((h ^ b) * 0x01000193) & 0xffffffff, t.encode(), 0x811c9dc5))\n";
  const auto python = tolva_test::run_program("/usr/bin/python3", {"-c", script});
  ASSERT_EQ(python.exit_code, 0) << python.err;
  EXPECT_EQ(python.out, expected);
}

}  // namespace
