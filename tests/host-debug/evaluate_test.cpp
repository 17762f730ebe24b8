// Expressions at a stop ("evaluate" read-only, "evaluateWatch") and setVariable with typed
// slots, cells, paths and scopes.
#include "debug_fixture.h"
#include "vorara-max/machine.h"

namespace {

using host_debug_test::DebugFixture;
using vorara_max::Json;

const char* const kEval =
    "class Thing:\n"                                  // 1
    "    def __init__(self):\n"                       // 2
    "        self.plain = 1\n"                        // 3
    "        self._secret = 2\n"                      // 4
    "    @property\n"                                 // 5
    "    def shown(self):\n"                          // 6
    "        print('property ran')\n"                 // 7
    "        return 3\n"                              // 8
    "    def method(self):\n"                         // 9
    "        return 4\n"                              // 10
    "\n"                                              // 11
    "count = 10\n"                                    // 12
    "\n"                                              // 13
    "def noisy(v):\n"                                 // 14
    "    print('noisy ran')\n"                        // 15
    "    return 99\n"                                 // 16
    "\n"                                              // 17
    "def probe():\n"                                  // 18
    "    items = [1, 2, 3]\n"                         // 19
    "    obj = Thing()\n"                             // 20
    "    d = {'k': 5}\n"                              // 21
    "    s = 'text'\n"                                // 22
    "    x = 5\n"                                     // 23
    "    count = 1\n"                                 // 24
    "    stop = 0\n";                                 // 25

struct Evaluated {
  const char* command;
  const char* expression;
  const char* answer;  // the result, or the error text
};

void check(const char* source, uint32_t line, const char* function, const std::vector<Evaluated>& cases) {
  DebugFixture f;
  ASSERT_TRUE(f.load("ev", source, {line}));
  std::vector<int> seqs;
  for (const Evaluated& c : cases) {
    Json arguments = Json::object();
    arguments["expression"] = c.expression;
    seqs.push_back(f.request(c.command, arguments));
  }
  f.request("continue");
  EXPECT_EQ(f.call(function), "");
  for (size_t i = 0; i < cases.size(); ++i) {
    const Json reply = f.reply(seqs[i]);
    const bool ok = reply["ok"] == true;
    std::string got = ok ? reply["result"].get<std::string>() : reply["error"].get<std::string>();
    const std::string answer = cases[i].answer;
    if (answer.ends_with("$any")) got = got.substr(0, std::min(got.size(), answer.size() - 4)) + "$any";
    EXPECT_EQ(got, answer) << cases[i].command << " " << cases[i].expression;
    // Successes and failed watches carry the expression back.
    if (ok || std::string(cases[i].command) == "evaluateWatch")
      EXPECT_EQ(reply.value("expression", ""), cases[i].expression) << cases[i].expression;
    else
      EXPECT_FALSE(reply.contains("expression")) << cases[i].expression;
  }
  // Only the probe's own print and the property read through a full attribute read ran.
  for (const std::string& out : f.output("stdout")) EXPECT_EQ(out, "property ran\n");
}

TEST(DebugEvaluate, ReadOnlyEvaluationComputesAndRefusesChanges) {
  check(kEval, 25, "probe",
        {
            {"evaluate", "len(items) + 1", "4"},
            {"evaluate", "print(x)", "PermissionError: 求值只读：不允许调用 print"},
            {"evaluate", "obj.method()", "PermissionError: 求值只读：不允许调用 obj.method"},
            {"evaluate", "obj._secret", "PermissionError: 求值只读：不允许访问 _secret"},
            {"evaluate", "[v for v in items]", "PermissionError: 求值只读：不允许 ListComp"},
            {"evaluate", "(y := 1)", "PermissionError: 求值只读：不允许 NamedExpr"},
            {"evaluate", "noisy(1)", "PermissionError: 求值只读：不允许调用 noisy"},
            {"evaluate", "obj.shown + obj.plain", "4"},
            {"evaluate", "sorted(items, reverse=True)[0]", "3"},
            {"evaluate", "x < 3 < undefined_name", "False"},
            {"evaluate", "x or undefined_name", "5"},
            {"evaluate", "{**d}", "PermissionError: 求值只读：不允许 **"},
            {"evaluate", "3 @ 4", "TypeError: 不支持 @ 运算"},
            {"evaluate", "1j", "TypeError: 不支持复数"},
            {"evaluate", "...", "TypeError: 不支持的字面量"},
            {"evaluate", "count", "1"},
            {"evaluate", "len", "<builtin_function_or_method 对象>"},
            {"evaluate", "isinstance(obj, Thing) and not s", "False"},
            {"evaluate", "{'a': items[1:], 'b': (1,)}", "{'a': [2, 3], 'b': (1)}"},
            {"evaluate", "items[7]", "IndexError: list index out of range"},
            {"evaluate", "1 / 0", "ZeroDivisionError: division by zero"},
            {"evaluate", "x +", "SyntaxError: $any"},
            {"evaluateWatch", "x + 1", "PermissionError: 监视不支持 BinOp"},
            {"evaluateWatch", "obj.plain", "1"},
            {"evaluateWatch", "obj.shown", "PermissionError: 监视只允许静态实例字段，不读取property或描述符：shown"},
            {"evaluateWatch", "d['k']", "5"},
            {"evaluateWatch", "items[2]", "3"},
            {"evaluateWatch", "items[-1]", "PermissionError: 监视不支持 UnaryOp"},
            {"evaluateWatch", "s[0]", "PermissionError: 监视只允许内置字典/列表/元组索引"},
            {"evaluateWatch", "items[True]", "PermissionError: 监视只允许内置字典/列表/元组索引"},
            {"evaluateWatch", "len", "NameError: name 'len' is not defined"},
            {"evaluateWatch", "d['gone']", "KeyError: 'gone'"},
        });
}

TEST(DebugEvaluate, CallsUnderEvaluateReachOnlyTheBuiltinOfTheirName) {
  check("def shout(v):\n    print('shadow ran')\n    return 0\n"
        "def probe():\n    len = shout\n    x = [1]\n    stop = 0\n",
        7, "probe",
        {
            {"evaluate", "len(x)", "PermissionError: 求值只读：不允许调用 len"},
            {"evaluate", "abs(-2)", "2"},
        });
  check("def sum(v):\n    print('shadow ran')\n    return 0\n"
        "def probe():\n    x = [1]\n    stop = 0\n",
        6, "probe", {{"evaluate", "sum(x)", "PermissionError: 求值只读：不允许调用 sum"}});
}

TEST(DebugEvaluate, TheFrameIsSelectedFirst) {
  DebugFixture f;
  ASSERT_TRUE(f.load("ev", kEval, {25}));
  const int negative = f.request("evaluate", Json::parse(R"({"frameId":-1,"expression":"x"})"));
  const int caller = f.request("evaluateWatch", Json::parse(R"({"frameId":1,"expression":"count"})"));
  f.request("continue");
  EXPECT_EQ(f.call("probe"), "");
  EXPECT_EQ(vorara_max::compact_json(f.reply(negative)),
            R"({"ok":false,"error":"ValueError: 栈帧不存在","kind":"debug_reply","seq":1,"command":"evaluate"})");
  EXPECT_EQ(vorara_max::compact_json(f.reply(caller)),
            R"({"ok":false,"error":"ValueError: 栈帧不存在","expression":"count","kind":"debug_reply","seq":2,"command":"evaluateWatch"})");
}

const char* const kTyped =
    "from vorara import i32, f32\n"          // 1
    "g = [1, 2]\n"                           // 2
    "def probe(n: i32, r: f32):\n"           // 3
    "    t = (1, 2)\n"                       // 4
    "    d = {}\n"                           // 5
    "    items = [1, 2, 3]\n"                // 6
    "    box = Box()\n"                      // 7
    "    k = 0\n"                            // 8
    "    def seen():\n"                      // 9
    "        return k\n"                     // 10
    "    stop = 0\n"                         // 11
    "    print(n, r, items, d, box.a, seen(), g)\n"  // 12
    "class Box:\n"                           // 13
    "    pass\n"                             // 14
    "def start():\n"                         // 15
    "    probe(1, 0.5)\n";                   // 16

struct SetCase {
  const char* arguments;
  const char* answer;  // the "updated" value, or the error text
};

TEST(DebugSetVariable, TypedSlotsCellsPathsAndScopes) {
  DebugFixture f;
  f.session->startup_path = "p/startup.py";
  ASSERT_TRUE(f.load("typed", kTyped, {11}));
  const SetCase cases[] = {
      {R"({"name":"n","expression":"2147483648"})", "OverflowError: 整数超出 32 位范围"},
      {R"({"name":"n","expression":"-2147483649"})", "OverflowError: 整数超出 32 位范围"},
      {R"({"name":"n","expression":"3.5"})", "TypeError: 该变量需要整数"},
      {R"({"name":"n","expression":"True"})", "True"},
      {R"({"name":"n","expression":" 42 "})", "42"},
      {R"({"name":"r","expression":"None"})", "TypeError: 该变量需要数值"},
      {R"({"name":"r","expression":"2"})", "2"},
      {R"({"name":"k","expression":"7"})", "7"},
      {R"({"name":"items","path":[-1],"expression":"30"})", "30"},
      {R"({"name":"items","path":[9],"expression":"30"})", "IndexError: list assignment index out of range"},
      {R"({"name":"d","path":[1.5],"expression":"'f'"})", "'f'"},
      {R"({"name":"d","path":[[1]],"expression":"1"})", "ValueError: 字典键类型不支持"},
      {R"({"name":"box","path":["a"],"expression":"'new'"})", "'new'"},
      {R"({"name":"t","path":[0],"expression":"9"})", "TypeError: 该对象不支持修改成员（仅支持 list / dict / 实例字段）"},
      {R"j({"name":"g","scope":"globals","expression":"len(items)"})j", "3"},
      {R"({"name":"missing","expression":"1"})", "NameError: 局部变量 'missing' 不存在"},
      {R"({"name":"missing","scope":"globals","expression":"1"})", "NameError: 全局变量 'missing' 不存在"},
      {R"({"name":"n","scope":"foo","expression":"1"})", "ValueError: 未知作用域 'foo'"},
      {R"({"name":"n","expression":"   "})", "ValueError: 新值不能为空"},
      {R"({"name":"n","expression":"1 +"})", "SyntaxError: $any"},
      {R"({"name":"n","expression":"undefined"})", "NameError: name 'undefined' is not defined"},
      {R"({"frameId":2,"name":"n","expression":"undefined"})", "PermissionError: 宿主对象帧不可直接修改"},
      {R"({"frameId":3,"name":"n","expression":"1"})", "ValueError: 栈帧不存在"},
  };
  std::vector<int> seqs;
  for (const SetCase& c : cases) {
    Json arguments = Json::parse(c.arguments);
    if (!arguments.contains("scope")) arguments["scope"] = "locals";
    seqs.push_back(f.request("setVariable", arguments));
  }
  f.request("continue");
  EXPECT_EQ(f.call("start"), "");
  for (size_t i = 0; i < seqs.size(); ++i) {
    const Json reply = f.reply(seqs[i]);
    std::string got = reply["ok"] == true ? reply["updated"]["value"].get<std::string>() : reply["error"].get<std::string>();
    if (std::string(cases[i].answer) == "SyntaxError: $any") got = got.substr(0, 13) + "$any";
    EXPECT_EQ(got, cases[i].answer) << cases[i].arguments;
  }
  const Json stored = f.reply(seqs[4]);
  EXPECT_EQ(vorara_max::compact_json(stored["updated"]), R"({"name":"n","type":"int","value":"42"})");
  EXPECT_EQ(stored["path"], Json::array());
  bool listed = false;
  for (const Json& v : stored["variables"]["locals"])
    if (v["name"] == "n") listed = v["value"] == "42";
  EXPECT_TRUE(listed);
  // The program sees every change, the closure through its cell.
  EXPECT_EQ(f.output("stdout"), std::vector<std::string>{"42 2.0 [1, 2, 30] {1.5: 'f'} new 7 3\n"});
}

TEST(DebugSetVariable, ModuleLevelFramesWriteGlobalsInEveryScope) {
  DebugFixture f;
  const int set = f.request("setVariable", Json::parse(R"({"scope":"locals","name":"level","expression":"level + 4"})"));
  f.request("continue");
  f.peer.to_host.reset();
  ASSERT_TRUE(f.load("mod", "level = 1\nmarker = 0\nprint(level)\n", {2}));
  EXPECT_EQ(vorara_max::compact_json(f.reply(set)["updated"]), R"({"name":"level","type":"int","value":"5"})");
  EXPECT_EQ(f.output("stdout"), std::vector<std::string>{"5\n"});
}

}  // namespace
