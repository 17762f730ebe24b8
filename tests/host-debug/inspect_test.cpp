// Frame and variable views at a stop: display texts and their caps, which locals are listed,
// expansion along paths, long values, frame selection and the start-up frame.
#include "debug_fixture.h"

namespace {

using host_debug_test::DebugFixture;
using vorara_max::Json;

const char* const kInspect =
    "class Box:\n"                          // 1
    "    def __init__(self):\n"             // 2
    "        self.field = 7\n"              // 3
    "\n"                                    // 4
    "def inspect():\n"                      // 5
    "    long_text = 'a' * 201\n"           // 6
    "    exact = 'b' * 200\n"               // 7
    "    items = list(range(25))\n"         // 8
    "    nested = [[[1, 2]], (5,)]\n"       // 9
    "    small = [1, 2, 3]\n"               // 10
    "    table = {'a': [1], 1: [2, 3]}\n"   // 11
    "    box = Box()\n"                     // 12
    "    blob = b'x' * 201\n"               // 13
    "    __hidden = 1\n"                    // 14
    "    stop = 0\n"                        // 15
    "    later = 2\n"                       // 16
    "\n"                                    // 17
    "def outer():\n"                        // 18
    "    mine = 'outer'\n"                  // 19
    "    inspect()\n";                      // 20

Json args(const char* text) { return Json::parse(text); }

struct InspectFixture : DebugFixture {
  InspectFixture() {
    session->startup_path = "p/startup.py";
    session->run_line = 9;
    session->startup_names = {"app", "nothing_here"};
    session->form_declarations["app"] = {"main_form", "MainForm"};
    EXPECT_TRUE(load("inspect", kInspect, {15}));
  }
};

TEST(DebugInspect, VariablesShowCappedDisplayTexts) {
  InspectFixture f;
  // Requests go out before the script is called, because the call runs through the stop and
  // returns only afterwards. The stop takes the waiting requests in order, so "continue" has to be
  // the last one. The number returned here finds the matching reply later.
  const int vars = f.request("variables");
  f.request("continue");
  EXPECT_EQ(f.call("outer"), "");
  const Json reply = f.reply(vars);
  EXPECT_EQ(reply["frameId"], 0);
  const Json stop = f.stops().at(0);
  EXPECT_EQ(stop["variables"], reply["variables"]);
  // The cap is 200 characters of content, with the ellipsis inside the closing quote. The 201
  // letters of long_text lose one and gain the mark; the 200 of exact stay whole and unmarked.
  EXPECT_EQ(f.shown(stop, "long_text"), "'" + std::string(200, 'a') + "…'");
  EXPECT_EQ(f.shown(stop, "exact"), "'" + std::string(200, 'b') + "'");
  // Of the 25 items only the first 20, 0 to 19, are shown, and nothing marks the cut.
  EXPECT_EQ(f.shown(stop, "items"), "[0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19]");
  // Depth is limited too: the outer list and its direct members are written out, but the list [1,
  // 2] one level further down becomes a summary with its type and item count. The one-element
  // tuple is shown without Python's trailing comma.
  EXPECT_EQ(f.shown(stop, "nested"), "[[<list，2 项>], (5)]");
  EXPECT_EQ(f.shown(stop, "table"), "{'a': [1], 1: [2, 3]}");
  EXPECT_EQ(f.shown(stop, "box"), "<Box 对象>");
  EXPECT_EQ(f.shown(stop, "blob"), "b'" + std::string(200, 'x') + "…'");
  // Names with two leading underscores and locals not bound yet are left out.
  std::vector<std::string> names;
  for (const Json& v : stop["variables"]["locals"]) names.push_back(v["name"]);
  EXPECT_EQ(names, (std::vector<std::string>{"long_text", "exact", "items", "nested", "small", "table", "box", "blob"}));
  // Index 2 is items, following the order in which the script binds its locals.
  EXPECT_EQ(stop["variables"]["locals"][2]["type"], "list");
}

TEST(DebugInspect, FramesAreSelectedByNumberWithTheStartUpFrameLast) {
  InspectFixture f;
  const int stack = f.request("stackTrace");
  const int caller = f.request("selectFrame", args(R"({"frameId":1})"));
  // Two script frames take ids 0 and 1, so the start-up frame comes next, as 2.
  const int startup = f.request("variables", args(R"({"frameId":2})"));
  const int missing = f.request("variables", args(R"({"frameId":99})"));
  const int negative = f.request("variables", args(R"({"frameId":-1})"));
  f.request("continue");
  EXPECT_EQ(f.call("outer"), "");
  // Comparing the compact text also pins the order of the members, not just their values. The
  // caller's line is 20, where its call to inspect() is still in progress.
  EXPECT_EQ(vorara_max::compact_json(f.reply(stack)["stack"]),
            R"([{"id":0,"file":"p/inspect.py","line":15,"name":"inspect"},)"
            R"({"id":1,"file":"p/inspect.py","line":20,"name":"outer"},)"
            R"({"id":2,"file":"p/startup.py","line":9,"name":"<module>"}])");
  EXPECT_EQ(vorara_max::compact_json(f.reply(caller)["variables"]["locals"]),
            R"([{"name":"mine","type":"str","value":"'outer'"}])");
  EXPECT_EQ(vorara_max::compact_json(f.reply(startup)["variables"]["locals"]),
            R"([{"name":"app","type":"Form","value":"<Form app>"}])");
  // A negative id is not counted from the end of the stack: -1 fails in the same way as 99, and
  // the error reply still carries its own seq and command.
  for (int seq : {missing, negative})
    EXPECT_EQ(vorara_max::compact_json(f.reply(seq)),
              R"({"ok":false,"error":"栈帧不存在","kind":"debug_reply","seq":)" + std::to_string(seq) +
                  R"(,"command":"variables"})");
}

TEST(DebugInspect, ExpandVariableFollowsPaths) {
  InspectFixture f;
  struct Case {
    const char* arguments;
    const char* answer;  // the children, or the error text
  };
  // Each path element is one step into the value. For nested with [0,-1], index 0 gives [[1, 2]]
  // and -1 gives its last item [1, 2], whose children are 1 and 2. Keys keep their type, so 1
  // finds [2, 3] in table while "1" is a KeyError. JSON true is refused instead of being taken as
  // index 1, and a missing path acts like an empty one.
  const Case cases[] = {
      {R"({"scope":"locals","name":"table","path":[]})",
       R"([{"name":"'a'","type":"list","value":"[1]"},{"name":"1","type":"list","value":"[2, 3]"}])"},
      {R"({"scope":"locals","name":"table","path":["a"]})", R"([{"name":"0","type":"int","value":"1"}])"},
      {R"({"scope":"locals","name":"table","path":[1]})",
       R"([{"name":"0","type":"int","value":"2"},{"name":"1","type":"int","value":"3"}])"},
      {R"({"scope":"locals","name":"table","path":["1"]})", "KeyError: '1'"},
      {R"({"scope":"locals","name":"table","path":[[1]]})", "ValueError: 索引类型不安全"},
      {R"({"scope":"locals","name":"nested","path":[0,-1]})",
       R"([{"name":"0","type":"int","value":"1"},{"name":"1","type":"int","value":"2"}])"},
      {R"({"scope":"locals","name":"small","path":[5]})", "IndexError: list index out of range"},
      {R"({"scope":"locals","name":"small","path":["x"]})", "ValueError: 字段不存在"},
      {R"({"scope":"locals","name":"small","path":[true]})", "PermissionError: 只允许读取内置容器索引和对象实例字段"},
      {R"({"scope":"locals","name":"box"})", R"([{"name":"field","type":"int","value":"7"}])"},
      {R"({"scope":"locals","name":"box","path":["missing"]})", "ValueError: 字段不存在"},
      {R"({"scope":"locals","name":"box","path":[0]})", "PermissionError: 只允许读取内置容器索引和对象实例字段"},
      {R"({"scope":"locals","name":"exact","path":["real"]})", "ValueError: 字段不存在"},
      {R"({"scope":"locals","name":"exact"})", "[]"},
      {R"({"scope":"locals","name":"stop"})", "ValueError: 变量不存在"},
      {R"({"scope":"locals","name":"__hidden"})", "ValueError: 变量不存在"},
      {R"({"scope":"everywhere","name":"small"})", "ValueError: 变量不存在"},
      {R"({"frameId":99,"scope":"locals","name":"small"})", "ValueError: 栈帧不存在"},
  };
  std::vector<int> seqs;
  // One stop answers the whole table, so a failed expansion must not end the stop or disturb the
  // requests after it. seqs and cases share their index.
  for (const Case& c : cases) seqs.push_back(f.request("expandVariable", args(c.arguments)));
  f.request("continue");
  EXPECT_EQ(f.call("outer"), "");
  for (size_t i = 0; i < seqs.size(); ++i) {
    const Json reply = f.reply(seqs[i]);
    const std::string got = reply["ok"] == true ? vorara_max::compact_json(reply["children"]) : reply["error"].get<std::string>();
    EXPECT_EQ(got, cases[i].answer) << cases[i].arguments;
  }
}

TEST(DebugInspect, ExpansionAndLongValuesAreCapped) {
  DebugFixture f;
  ASSERT_TRUE(f.load("big", "def big():\n    many = list(range(150))\n    text = 'é' * 10001\n    n = 0\n", {4}));
  const int many = f.request("expandVariable", args(R"({"scope":"locals","name":"many"})"));
  const int text = f.request("longValue", args(R"({"scope":"locals","name":"text"})"));
  const int list = f.request("longValue", args(R"({"scope":"locals","name":"many"})"));
  const int none = f.request("longValue", args(R"({"scope":"locals","name":"gone"})"));
  f.request("continue");
  EXPECT_EQ(f.call("big"), "");
  const Json children = f.reply(many)["children"];
  // The fatal check guards children[99] below. Of 150 items 100 are returned, so the last child is
  // named "99".
  ASSERT_EQ(children.size(), 100u);
  EXPECT_EQ(children[99]["name"], "99");
  std::string expected = "'";
  // The limit of 10000 counts characters, not bytes: é takes two bytes in UTF-8, so the expected
  // text holds 20000 bytes between its quotes. Unlike in the variables view, the ellipsis here
  // follows the closing quote.
  for (int i = 0; i < 10000; ++i) expected += "é";
  EXPECT_EQ(f.reply(text)["result"], expected + "'…");
  EXPECT_EQ(f.reply(text)["variable"], "text");
  EXPECT_EQ(f.reply(list)["result"].get<std::string>().substr(0, 8), "[0, 1, 2");
  EXPECT_EQ(f.reply(none)["error"], "ValueError: 变量不存在");
}

TEST(DebugInspect, ListedNamesAreUnicodeIdentifiers) {
  struct Case {
    const char* name;
    bool listed;
  };
  // One leading underscore is fine, two hide the name. A digit may continue a name but not start
  // it, and this holds beyond ASCII: 数量 is listed, and so is x followed by an Arabic-Indic digit.
  const Case cases[] = {{"x", true},     {"_", true},       {"_tmp", true}, {"数量", true}, {"a1", true},
                        {"__x", false},  {"__init__", false}, {"", false},  {"1a", false}, {"<locals>", false},
                        {"a-b", false},  {"x٣", true}};
  for (const Case& c : cases) EXPECT_EQ(vorara_max::is_listed_name(c.name), c.listed) << c.name;
}

}  // namespace
