// Property values: the readers as one table (what each accepts, what it refuses and with which
// message and code), colours, and definitions converted from `.fm` blocks.
#include <gtest/gtest.h>

#include <cstdio>

#include "scene/compiler.h"
#include "vesk-fm/document.h"

namespace {

using namespace vesk3d;
using namespace vesk3d::scene;
using nlohmann::json;

std::string number_text(float v) { return format_number(v); }

// The "expr " prefix keeps an expression apart from a constant that would print the same, which is
// how the table shows that "inf" was taken as a name.
std::string live_text(const LiveNumber& n) {
  return n.fixed() ? number_text(*n.fixed()) : "expr " + n.expr()->text;
}

// Three decimals hide the rounding of n / 255: 0x22 is 34, and 34 / 255 prints as 0.133.
std::string color_text(const Vec4& c) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.3f %.3f %.3f %.3f", c[0], c[1], c[2], c[3]);
  return buf;
}

// One entry per reader call or mode; Position and Scale share read_live_vec3, and the last three
// share read_typed_value with different types.
enum class Reader { LiveNumber, FixedNumber, ShapeNumber, LiveBool, FixedBool, Color, FixedRgb, Text, Position, Scale, Integer, Boolean, TypedColor };

// Reads `value` as property "p" of Box b1 and gives the result, or the reported problem as
// "CODE message" (one problem at most is expected).
std::string read(Reader reader, const json& value) {
  SceneDefNode def = def_node_new("Box", "b1");
  def.properties["p"] = value;
  // The index holds a pointer into def.properties, so the value has to be stored first and `def`
  // must outlive the reads.
  PropIndex props{{"p", &def.properties["p"]}};
  std::vector<SceneProblem> problems;
  PropertySite at{problems, def, props};
  std::string out;
  switch (reader) {
    case Reader::LiveNumber:
      if (auto v = read_live_number(at, "p")) out = live_text(*v);
      break;
    case Reader::FixedNumber:
      if (auto v = read_fixed_number(at, "p")) out = number_text(*v);
      break;
    // This reader returns a plain number, with 7 as the fallback. After a refusal the outcome
    // therefore holds both parts, "7 + V3D_VALUE_001 ...".
    case Reader::ShapeNumber: out = number_text(read_shape_number(at, "p", 7)); break;
    case Reader::LiveBool:
      if (auto v = read_live_bool(at, "p")) out = v->fixed() ? (*v->fixed() ? "true" : "false") : "expr " + v->expr()->text;
      break;
    // The fallback is true, so a refused value shows as "true + ..." while a written "false" still
    // comes out as false.
    case Reader::FixedBool: out = read_fixed_bool(at, "p", true) ? "true" : "false"; break;
    case Reader::Color:
      if (auto v = read_color(at, "p")) {
        // A bad colour comes back as an error inside the result instead of being added to
        // `problems`, so it is returned here under its own "error" prefix, with no code.
        if (!*v) return "error " + v->error();
        out = (*v)->fixed() ? color_text(*(*v)->fixed()) : "expr " + (*v)->expr()->text;
      }
      break;
    case Reader::FixedRgb:
      // The reader yields three channels; the 1 only fills the fourth slot for color_text, so
      // #FF000080 prints with alpha 1.000.
      if (auto v = read_fixed_rgb(at, "p")) out = color_text({(*v)[0], (*v)[1], (*v)[2], 1});
      break;
    case Reader::Text:
      if (auto v = read_text(at, "p")) out = "'" + *v + "'";
      break;
    case Reader::Position:
    case Reader::Scale:
      // The flag lets one number stand for three axes: 2 reads as "2, 2, 2" for Scale, while
      // Position refuses "2" and asks for [x, y, z].
      if (auto v = read_live_vec3(at, "p", reader == Reader::Scale))
        out = live_text((*v)[0]) + ", " + live_text((*v)[1]) + ", " + live_text((*v)[2]);
      break;
    case Reader::Integer:
    case Reader::Boolean:
    case Reader::TypedColor: {
      ParamType type = reader == Reader::Integer ? ParamType::Integer
                       : reader == Reader::Boolean ? ParamType::Boolean : ParamType::Color;
      if (auto v = read_typed_value(at, "p", type)) {
        // The unchecked accessors need the kind tested first; what is neither number nor boolean
        // is taken as a colour. std::to_string writes six decimals, hence "4.000000" for an
        // Integer.
        out = v->is_number() ? std::to_string(v->as_number_unchecked())
              : v->is_bool() ? (v->as_bool_unchecked() ? "true" : "false")
                             : color_text(v->as_color_unchecked());
      }
      break;
    }
  }
  // A reader that reports the same fault twice would otherwise pass, since only the first problem
  // is printed.
  if (problems.size() > 1) return "more than one problem";
  if (!problems.empty()) out += (out.empty() ? "" : " + ") + std::string(problem_code_text(problems[0].code)) + " " + problems[0].message;
  return out;
}

// Numbers and booleans are accepted both as JSON values and as text with spaces around them.
// Colours in 0x, $ or decimal form put alpha first: 0xFF22C55E has alpha FF, while 0x22C55E has a
// zero top byte and so alpha 0.000. Nine digits after 0x do not fit and the text falls through to
// the expression parser, which complains about what follows.
TEST(Values, ReaderTable) {
  struct Case {
    Reader reader;
    json value;
    const char* outcome;
  };
  const char* green = "0.133 0.773 0.369 1.000";
  const Case cases[] = {
      {Reader::LiveNumber, nullptr, "V3D_VALUE_001 Box b1 的属性 p：没有值"},
      {Reader::LiveNumber, "0.5", "0.5"},
      {Reader::LiveNumber, 0.5, "0.5"},
      {Reader::LiveNumber, 3, "3"},
      {Reader::LiveNumber, " 2 ", "2"},
      {Reader::LiveNumber, "+1e3", "1000"},
      {Reader::LiveNumber, "tank1.level * 0.01", "expr tank1.level * 0.01"},
      {Reader::LiveNumber, "inf", "expr inf"},  // not finite: a name
      {Reader::LiveNumber, "[1, 2]", "V3D_VALUE_001 Box b1 的属性 p：这里要一个数，不是列表或映射"},
      {Reader::LiveNumber, "[1, 2", "V3D_VALUE_001 Box b1 的属性 p：第 6 个字符处应该是 , 或 ]"},
      {Reader::LiveNumber, "a <", "V3D_EXPR_001 Box b1 的属性 p：表达式 `a <` 表达式不完整"},
      {Reader::FixedNumber, "a + 1", "V3D_VALUE_001 Box b1 的属性 p：要写成固定的数"},
      {Reader::ShapeNumber, "level * 2", "7 + V3D_VALUE_001 Box b1 的属性 p：形状的尺寸要写成固定的数；要随状态变化请用 scale"},
      {Reader::ShapeNumber, "1.25", "1.25"},
      {Reader::LiveBool, "TRUE", "true"},
      {Reader::LiveBool, true, "true"},
      {Reader::LiveBool, " False ", "false"},
      {Reader::LiveBool, "pump1.running", "expr pump1.running"},
      {Reader::LiveBool, json::array({1}), "V3D_VALUE_001 Box b1 的属性 p：这里要 True 或 False"},
      {Reader::FixedBool, "pump1.running", "true + V3D_VALUE_001 Box b1 的属性 p：这里要写成 True 或 False"},
      {Reader::FixedBool, "false", "false"},
      {Reader::Color, "0xFF22C55E", green},
      {Reader::Color, "0x22C55E", "0.133 0.773 0.369 0.000"},
      {Reader::Color, "$FF22C55E", green},
      {Reader::Color, "#22c55e", green},
      {Reader::Color, "#22C55E", green},
      {Reader::Color, "#RUNNING", green},
      {Reader::Color, "4280468830", green},  // a decimal 0xAARRGGBB
      {Reader::Color, " Grey ", "0.420 0.447 0.502 1.000"},
      {Reader::Color, "0x1FF22C55E", "error 表达式 `0x1FF22C55E` 表达式后面多了内容"},
      {Reader::Color, "#abc", "error 表达式 `#abc` 颜色 #abc 要写成 #RRGGBB、#RRGGBBAA，或者状态色 #running、#stopped、#fault、#alarm"},
      {Reader::Color, "on ? #ff0000 : #00ff00", "expr on ? #ff0000 : #00ff00"},
      {Reader::Color, "{r: 1}", "error 颜色要写成 \"#RRGGBB\""},
      {Reader::FixedRgb, "on ? #ff0000 : #00ff00", "V3D_VALUE_001 Box b1 的属性 p：颜色要写成固定的 \"#RRGGBB\""},
      {Reader::FixedRgb, "#FF000080", "1.000 0.000 0.000 1.000"},
      {Reader::Text, "  a b ", "'  a b '"},
      {Reader::Text, 12, "'12'"},
      {Reader::Text, "[a]", "V3D_VALUE_001 Box b1 的属性 p：要写成文字"},
      {Reader::Position, "[1, \"t * 2\", 3]", "1, expr t * 2, 3"},
      {Reader::Position, json::array({1, 2, 3}), "1, 2, 3"},
      {Reader::Position, "2", "V3D_VALUE_001 Box b1 的属性 p：p 要写成 [x, y, z]"},
      {Reader::Position, json::array({1, json::array(), 3}), "V3D_VALUE_001 Box b1 的属性 p：这里要一个数，不是列表或映射"},
      {Reader::Scale, 2, "2, 2, 2"},
      {Reader::Scale, "s", "expr s, expr s, expr s"},
      {Reader::Scale, "[1, 2]", "V3D_VALUE_001 Box b1 的属性 p：p 要 3 个数，写了 2 个"},
      {Reader::Scale, "{x: 1}", "V3D_VALUE_001 Box b1 的属性 p：p 要写成 [x, y, z]"},
      {Reader::Integer, "1.5", "V3D_VALUE_001 Box b1 的属性 p：要写成整数，得到 1.5"},
      {Reader::Integer, " 4 ", "4.000000"},
      {Reader::Integer, "[4]", "V3D_VALUE_001 Box b1 的属性 p：这里要一个值，不是列表或映射"},
      {Reader::Boolean, "yes", "V3D_VALUE_001 Box b1 的属性 p：要写成 True 或 False，得到 yes"},
      {Reader::Boolean, "True", "true"},
      {Reader::TypedColor, "blue", "0.231 0.510 0.965 1.000"},
      {Reader::TypedColor, "bleu", "V3D_VALUE_001 Box b1 的属性 p：颜色要写成 \"#RRGGBB\"，得到 bleu"},
  };
  // The JSON dump is added on failure because the expected text alone does not tell which input
  // was read.
  for (const Case& c : cases) EXPECT_EQ(read(c.reader, c.value), c.outcome) << c.value.dump();
}

// The loop wraps the number 1 in 500 arrays, well past the limit of 128. The reader has to answer
// with one ordinary problem instead of recursing to the bottom.
TEST(Values, JsonDepthIsBounded) {
  json deep = 1;
  for (int i = 0; i < 500; ++i) deep = json::array({deep});
  EXPECT_EQ(read(Reader::Position, deep), "V3D_VALUE_001 Box b1 的属性 p：列表和映射最多嵌套 128 层");
}

// Plain booleans and numbers become typed JSON, while $FF22C55E, 0x10, the bare word and the list
// stay as source text for the readers to interpret later. The event line on_click is not a
// property and must be absent from the result.
TEST(Values, FmBlocksBecomeDefinitions) {
  auto doc = vesk_fm::fm_parse_document(
      "Form F:\n"
      "    Scene3D scene:\n"
      "        Box b1:\n"
      "            flag = TRUE\n"
      "            color = $FF22C55E\n"
      "            hex = 0x10\n"
      "            count = 12\n"
      "            radius = 0.5\n"
      "            word = lit\n"
      "            none = null\n"
      "            points = [[0, 0], [1, 1]]\n"
      "            label = \"T-101 {a}\"\n"
      "            on_click -> handler\n");
  // Fatal checks, because the lines below dereference the document and index the first child.
  ASSERT_TRUE(doc) << doc.error();
  SceneDefNode scene = fm_node_to_def(doc->body.children[0]);
  ASSERT_EQ(scene.children.size(), 1u);
  const SceneDefNode& b1 = scene.children[0];
  // Line numbers count from 1 over the whole text, so the Form line is 1 and the scene 2.
  EXPECT_EQ(scene.line, 2u);
  EXPECT_EQ(b1.line, 3u);
  EXPECT_EQ(b1.type, "Box");
  // A JSON object sorts its keys, so the expected string is alphabetical and does not depend on
  // the written order.
  EXPECT_EQ(json(b1.properties).dump(),
            R"({"color":"$FF22C55E","count":12,"flag":true,"hex":"0x10","label":"T-101 {a}","none":null,)"
            R"("points":"[[0, 0], [1, 1]]","radius":0.5,"word":"lit"})");
}

// Alpha comes first after $, so $80FF0000 is opaque red's colour with alpha 128 / 255. More than
// eight digits, no digits, or a sign are refused, and so is a # colour of five digits. Colour
// names ignore case.
TEST(Values, ParseColorForms) {
  EXPECT_EQ(parse_color("$80FF0000"), (Vec4{1, 0, 0, 128 / 255.0f}));
  EXPECT_EQ(parse_color("0X10"), std::nullopt);  // only a lower-case x
  EXPECT_EQ(parse_color("$-1"), std::nullopt);
  EXPECT_EQ(parse_color("$123456789"), std::nullopt);
  EXPECT_EQ(parse_color("$"), std::nullopt);
  EXPECT_EQ(parse_color("#12345"), std::nullopt);
  EXPECT_EQ(parse_color("PURPLE"), argb_to_rgba(0xFFA855F7));
  EXPECT_EQ(argb_to_rgba(0x8022C55E)[3], 128 / 255.0f);
}

}  // namespace
