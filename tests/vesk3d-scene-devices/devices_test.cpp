// Part and Device3D instances: default bodies and states, Part files that include themselves or
// nest too deep, missing files read once, instance values against their declarations, looks.
#include <gtest/gtest.h>

#include "scene_support.h"

namespace {

using namespace vesk3d;
using tolva_test::compile_body;
using tolva_test::MemoryFiles;
using tolva_test::node_at;
using tolva_test::problem_lines;
using tolva_test::problem_texts;
using Lines = std::vector<std::string>;

// Project files that count how often each Part file is asked for.
class CountingFiles final : public SceneFileSource {
 public:
  MemoryFiles inner;
  // Mutable because the reading method is const in the interface, yet has to count.
  mutable std::map<std::string, int> reads;
  vesk_pal::Result<std::string> read_part_text(std::string_view path) const override {
    ++reads[std::string(path)];
    return inner.read_part_text(path);
  }
  // Assets are passed through uncounted; only the reads of Part text matter to the tests here.
  vesk_pal::Result<Bytes> read_asset_bytes(std::string_view path) const override { return inner.read_asset_bytes(path); }
};

void add_text(MemoryFiles& files, const std::string& path, const std::string& text) {
  files.files[path] = Bytes(text.begin(), text.end());
}

// Gives "?" for a missing or non-text value, so a state that exists but is empty, such as
// previous_state, can be told from one that is absent.
std::string state_text(const SceneDevice& d, const std::string& name) {
  auto it = d.values.find(name);
  return it == d.values.end() || !it->second.is_text() ? "?" : it->second.as_text_unchecked();
}

// Both instances have neither source nor children, yet only Device3D gets a body, built-in states
// and a list of looks. For the Device3D that list exists and is empty; for the Part there is none.
TEST(Devices, DefaultBodyAndBuiltInStates) {
  MemoryFiles files;
  CompiledScene scene = compile_body("Device3D d1:\nPart p1:\n", files);
  EXPECT_EQ(problem_texts(scene), Lines{});
  ASSERT_EQ(scene.devices.size(), 2u);
  const SceneDevice& d = scene.devices[0];
  const SceneNode& body = node_at(scene, "d1/body");
  ASSERT_TRUE(body.shape);
  EXPECT_EQ(std::get<MeshKey::Box>(body.shape->shape), (MeshKey::Box{1, 1, 1}));
  EXPECT_EQ(*body.position[1].fixed(), 0.5f);
  EXPECT_FALSE(body.in_scene_space);
  // An index into scene.devices, not a node index.
  EXPECT_EQ(body.owner_device, std::optional<size_t>(0));
  EXPECT_EQ(state_text(d, "state"), "stopped");
  EXPECT_EQ(state_text(d, "quality"), "good");
  EXPECT_EQ(state_text(d, "previous_state"), "");
  ASSERT_TRUE(d.looks);
  EXPECT_TRUE(d.looks->empty());
  EXPECT_EQ(d.scope, "d1.");
  // A Part without source or children: a record with nothing in it and no body.
  const SceneDevice& p = scene.devices[1];
  EXPECT_TRUE(p.params.empty() && p.states.empty() && p.ports.empty() && !p.looks);
  EXPECT_TRUE(node_at(scene, "p1").children.empty());
}

// Two ways to be refused share one message. a.fm names itself, so its inner instance is stopped at
// once. f1 to f9 form a chain without a cycle, each including the next, and there the ninth level
// is one too many.
TEST(Devices, SelfIncludingAndNestingLimit) {
  MemoryFiles files;
  add_text(files, "parts/a.fm", "Part a:\n    Box shell:\n    Part again:\n        source = \"parts/a.fm\"\n");
  for (int i = 1; i <= 9; ++i) {
    std::string text = "Part f" + std::to_string(i) + ":\n    Box b:\n";
    if (i < 9) text += "    Part inner:\n        source = \"parts/f" + std::to_string(i + 1) + ".fm\"\n";
    add_text(files, "parts/f" + std::to_string(i) + ".fm", text);
  }
  CompiledScene scene = compile_body("Part outer:\n    source = \"parts/a.fm\"\nPart deep:\n    source = \"parts/f1.fm\"\n", files);
  // The 3 is the line of the inner Part within its own Part file: both a.fm and f8.fm have it on
  // their third line.
  EXPECT_EQ(problem_lines(scene),
            (Lines{"V3D_PART_002 3 again: Part again 的 parts/a.fm 直接或间接地包含了它自己（或套得太深）",
                   "V3D_PART_002 3 inner: Part inner 的 parts/f9.fm 直接或间接地包含了它自己（或套得太深）"}));
  // The outer instance keeps its body up to the refused one.
  EXPECT_TRUE(scene.path_index.count("outer/shell"));
  // The refused instance keeps its own node; only the contents of its file are left out.
  EXPECT_TRUE(scene.path_index.count("outer/again"));
  EXPECT_FALSE(scene.path_index.count("outer/again/shell"));
  // "deep" itself is f1, so seven times "/inner" reaches f8, the last level whose box exists. One
  // more step names f9, whose box must be missing.
  std::string eighth = "deep";
  for (int i = 0; i < 7; ++i) eighth += "/inner";
  EXPECT_TRUE(scene.path_index.count(eighth + "/b"));
  EXPECT_FALSE(scene.path_index.count(eighth + "/inner/b"));
}

// Two instances name a file that does not exist and one names a file whose first line is a Form.
// Each gets its own problem, and the instances stay in the scene.
TEST(Devices, BrokenPartFiles) {
  CountingFiles files;
  add_text(files.inner, "parts/form.fm", "Form pump:\n    Box b:\n");
  CompiledScene scene = compile_body("Part a:\n    source = \"parts/gone.fm\"\n    Box own:\n"
                                     "Part b:\n    source = \"parts/gone.fm\"\nPart c:\n    source = \"parts/form.fm\"\n",
                                     files);
  EXPECT_EQ(problem_texts(scene), (Lines{"V3D_PART_001 Part a：找不到零件文件 parts/gone.fm",
                                         "V3D_PART_001 Part b：找不到零件文件 parts/gone.fm",
                                         "V3D_PART_001 Part c：零件文件 parts/form.fm 的第一行要写成 Part 名字:，现在是 Form pump"}));
  // The failure is remembered too: the second instance repeats the message without asking the
  // source again.
  EXPECT_EQ(files.reads["parts/gone.fm"], 1);
  // The instance goes on with its own blocks; the rest of the scene compiles.
  EXPECT_TRUE(scene.path_index.count("a/own"));
  EXPECT_FALSE(scene.path_index.count("c/b"));
  EXPECT_EQ(scene.devices.size(), 3u);
}

// speed = 120 is over the maximum of 100, so the instance keeps the default of 10. flowRate finds
// the declared flow_rate and sets it to 3. The State of the same name is reported as a duplicate,
// and unknown names get the nearest known one as a hint.
TEST(Devices, InstanceValuesAgainstDeclarations) {
  MemoryFiles files;
  add_text(files, "parts/pump.fm",
           "Part pump:\n    Param speed:\n        max = 100\n        default = 10\n    Param flow_rate:\n"
           "    Port flow:\n    State flow_rate:\n    Box body:\n");
  CompiledScene scene = compile_body("Part pump1:\n    source = \"parts/pump.fm\"\n    speed = 120\n    flowRate = 3\n"
                                     "    sped = 1\n    possition = [0, 0, 0]\n",
                                     files);
  EXPECT_EQ(problem_texts(scene),
            (Lines{"V3D_NAME_001 State flow_rate 的名字在 pump1 里重复了",
                   "V3D_PROP_001 Part pump1 没有属性 possition（零件里没有声明这个参数或状态） [是不是 position？]",
                   "V3D_PROP_001 Part pump1 没有属性 sped（零件里没有声明这个参数或状态） [是不是 speed？]",
                   "V3D_VALUE_001 Part pump1 的属性 speed：120 超出范围 [-∞, 100]"}));
  const SceneDevice& d = scene.devices[0];
  EXPECT_EQ(d.values.at("speed").as_number_unchecked(), 10);
  EXPECT_EQ(d.values.at("flow_rate").as_number_unchecked(), 3);
  ASSERT_EQ(d.ports.size(), 1u);
  // The port declares no direction, so it gets the default, +x.
  EXPECT_EQ(d.ports[0].direction, (Vec3{1, 0, 0}));
}

// How much is lost depends on the fault. An entry that is not a map ends the reading: after the 5,
// b is dropped while a stays. A bad blink drops only its own entry, and the next one is still read
// and reports its own problem.
TEST(Devices, StateLooks) {
  struct Case {
    std::string states;
    std::vector<std::string> looks;  // name effect colour blink
    Lines problems;
  };
  const Case cases[] = {
      {"[{name: alarm, effect: Glow, color: \"#FF0000\", blink: TRUE}, {name: run}]",
       {"alarm 1 #ff0000 1", "run - - -"}, {}},
      {"[{name: a, flash: True}]", {},
       {"V3D_VALUE_001 Device3D d1 的属性 states：里面没有 flash，可以写 name、effect、color、blink"}},
      {"[{name: a}, 5, {name: b}]", {"a - - -"},
       {"V3D_VALUE_001 Device3D d1 的属性 states：要写成 [{name: alarm, effect: glow, color: \"#FF0000\", blink: True}, ...]"}},
      {"[{name: a, blink: maybe}, {effect: glow}]", {},
       {"V3D_VALUE_001 Device3D d1 的属性 states：a 的 blink 要写成 True 或 False，得到 maybe",
        "V3D_VALUE_001 Device3D d1 的属性 states：每一项要有 name（状态名）；要写成 [{name: alarm, effect: glow, color: "
        "\"#FF0000\", blink: True}, ...]"}},
  };
  for (const Case& c : cases) {
    MemoryFiles files;
    // Going through a JSON string quotes the list and escapes its inner quotes, so the block
    // receives it as one text property.
    nlohmann::json text = c.states;
    CompiledScene scene = compile_body("Device3D d1:\n    states = " + text.dump() + "\n", files);
    EXPECT_EQ(problem_texts(scene), c.problems) << c.states;
    std::vector<std::string> looks;
    for (const StateLook& l : *scene.devices[0].looks) {
      char colour[16] = "-";
      // Channels run from 0 to 1; adding 0.5 before the cut to int rounds to the nearest byte
      // instead of downwards.
      if (l.color) std::snprintf(colour, sizeof colour, "#%02x%02x%02x", int((*l.color)[0] * 255 + 0.5f),
                                 int((*l.color)[1] * 255 + 0.5f), int((*l.color)[2] * 255 + 0.5f));
      looks.push_back(l.name + " " + (l.effect ? std::to_string(int(*l.effect)) : "-") + " " + colour + " " +
                      (l.blink ? std::to_string(int(*l.blink)) : "-"));
    }
    EXPECT_EQ(looks, c.looks) << c.states;
  }
}

// Of four joints only "a" survives: b names a node that is not there, c has no kind, counts as
// spin and so needs a rate, and d is a rotate, which needs a value. A faulty joint is left out,
// while a port with a bad direction stays and takes the default +x.
TEST(Devices, PortsAndJoints) {
  MemoryFiles files;
  add_text(files, "parts/j.fm",
           "Part j:\n    Port p:\n        direction = [0, 0, 0]\n    Port q:\n        direction = \"Up\"\n"
           "    Box arm:\n    Joint a:\n        target = \"arm\"\n        axis = [0, 2, 0]\n        rate = 5\n"
           "    Joint b:\n        target = \"amr\"\n        rate = 5\n    Joint c:\n        target = \"arm\"\n        value = 3\n"
           "    Joint d:\n        target = \"arm\"\n        kind = \"rotate\"\n        rate = 3\n");
  CompiledScene scene = compile_body("Part pump1:\n    source = \"parts/j.fm\"\n", files);
  EXPECT_EQ(problem_texts(scene),
            (Lines{"V3D_VALUE_001 Port p 的属性 direction：方向不能是零向量",
                   "V3D_VALUE_001 Port q 的属性 direction：要写成 up、down、right、left、front、back 或 [x, y, z]，得到 Up",
                   "V3D_REF_001 Joint b 的 target amr 在 pump1 里不存在 [是不是 arm？]",
                   "V3D_VALUE_001 Joint c 是 spin，缺少 rate（度/秒）", "V3D_VALUE_001 Joint d 缺少 value"}));
  EXPECT_EQ(scene.devices[0].ports[0].direction, (Vec3{1, 0, 0}));
  // Fatal, because joints[0] is read next.
  ASSERT_EQ(scene.joints.size(), 1u);
  const SceneJoint& j = scene.joints[0];
  EXPECT_EQ(j.name, "pump1/a");
  EXPECT_EQ(j.scope, "pump1.");
  // The written axis [0, 2, 0] is brought to unit length, so its size does not act as a factor on
  // the motion.
  EXPECT_EQ(j.axis, (Vec3{0, 1, 0}));
  EXPECT_EQ(j.target, scene.path_index.at("pump1/arm"));
  // Maps a target node to the positions of its joints in scene.joints. Joints c and d also aim at
  // the arm, so a refused joint that leaked into the index would show here.
  EXPECT_EQ(scene.joint_index.at(j.target), std::vector<size_t>{0});
}

}  // namespace
