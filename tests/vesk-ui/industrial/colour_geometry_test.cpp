// The one colour parser and the control geometry every layout path uses: default and effective
// sizes, and a Pipe's rectangle as the box of its route.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "../form_fixture.h"
#include "vesk-render/draw.h"
#include "vesk-ui/layout.h"
#include "test_fonts.h"

using namespace vesk_ui;
using namespace vesk_ui_test;

TEST(Colour, ParseTable) {
  struct Case {
    Json value;
    std::optional<ArgbColor> want;
  };
  // For text the length decides about the alpha: up to six characters get FF in front, seven or
  // more are taken as written. For numbers the low 32 bits count and FF is added when their top
  // byte is 0, so 3178733 (0x3080ED) becomes opaque while 16777216 (0x01000000) stays. Names
  // ignore case, and text is trimmed first.
  const Case cases[] = {
      {" #2f80ed ", 0xFF2F80ED},
      {"$2F80ED", 0xFF2F80ED},
      {"#2F80ED80", 0x2F80ED80},
      {"0x802F80ED", 0x802F80ED},
      {"#FFF", 0xFF000FFF},        // no shorthand expansion
      {"#+FFF", 0xFF000FFF},       // one leading "+", counted in the length
      {"#+2f80ed", 0x002F80ED},  // seven characters: taken as written
      {"#000000001", 0x00000001},  // nine characters, but the value fits
      {"#", std::nullopt},
      {"#GG0000", std::nullopt},
      {"#123456789", std::nullopt},  // above 32 bits
      {"#++1", std::nullopt},
      {"0X2F80ED", std::nullopt},  // only a lower-case x
      {"Red", 0xFFFF3B30},
      {"RED", 0xFFFF3B30},
      {"grey", 0xFF9AA0A6},
      {"purple", std::nullopt},
      {"Transparent", std::nullopt},
      {"THEME DEFAULT", std::nullopt},
      {"", std::nullopt},
      {3178733, 0xFF3080ED},
      {-1, 0xFFFFFFFF},
      {0, 0xFF000000},
      {16777216, 0x01000000},
      {4294967296u, 0xFF000000},  // the low 32 bits are 0
      {2.9, 0xFF000002},
      {std::numeric_limits<double>::quiet_NaN(), 0xFF000000},  // NaN saturates to 0
      {1e30, 0xFFFFFFFF},                                      // i64 maximum, low bits all set
      {nullptr, std::nullopt},
      {true, std::nullopt},
      {Json::array({1}), std::nullopt},
  };
  // The value is printed because the cases have no names; NaN shows up as null there.
  for (const Case& c : cases) EXPECT_EQ(vesk_render::parse_color(c.value), c.want) << c.value.dump();
}

TEST(Geometry, DefaultAndEffectiveSizes) {
  struct Kind {
    const char* type;
    float w, h;
  } kinds[] = {{"Button", 88, 32},    {"Device", 96, 72},    {"PipeJunction", 16, 16}, {"Video", 320, 240},
               {"VisionView", 320, 220}, {"Tank", 110, 180}, {"RobotArm3D", 560, 440}, {"Splitter", 6, 120},
               {"Form", 640, 480},    {"NoSuchKind", 120, 60}};
  // The last entry is a type that does not exist: it gets a general size of 120 × 60 instead of an
  // error.
  for (const Kind& k : kinds) EXPECT_EQ(default_control_size(k.type), (Size{k.w, k.h})) << k.type;

  FormState form = load(
      "Form Main:\n"
      "    Memo m:\n        width = 0\n        height = -5\n"
      "    Timer t:\n        width = 500\n        height = 500\n"
      "    Expander shut:\n        expanded = false\n        height = 200\n"
      "    Expander open:\n        expanded = true\n        height = 200\n"
      "    Label nan:\n        width = 300\n");
  // Zero and negative sizes give way to the defaults, so m is 240 × 120. The Timer keeps 64 × 56
  // whatever is set. A closed Expander shrinks to 32 high, although its height says 200, and the
  // open one uses it. The last label sets a width alone, and its height comes out as 24.
  struct Effective {
    const char* name;
    float w, h;
  } sizes[] = {{"m", 240, 120}, {"t", 64, 56}, {"shut", 220, 32}, {"open", 220, 200}, {"nan", 300, 24}};
  for (const Effective& e : sizes)
    EXPECT_EQ(control_effective_size(node(form, e.name), catalog()), (Size{e.w, e.h})) << e.name;
}

TEST(Geometry, PipeRectangleIsTheBoxOfItsRoute) {
  FormState form = load(
      "Form Main:\n    width = 400\n    height = 300\n"
      "    Pipe dot:\n        pipe_width = 12\n        start = \"at 100,50\"\n"
      "    Pipe bend:\n        pipe_width = 4\n        start = \"at 10,20\"\n        path = \"60,20\"\n        end = \"at 60,90\"\n"
      "    Pipe none:\n        start = \"Nowhere at 0.5,0.5\"\n");
  // The margin around the route is half the pipe width plus 8. For dot that is 14, so the point
  // (100, 50) becomes a 28 × 28 box at (86, 36). For bend it is 10, so x 10 to 60 and y 20 to 90
  // become 70 × 90 at (0, 10). A start that cannot be resolved leaves a 1 × 1 box at the origin.
  struct Case {
    const char* name;
    ChildRect want;
  } cases[] = {{"dot", {86, 36, 28, 28}}, {"bend", {0, 10, 70, 90}}, {"none", {0, 0, 1, 1}}};
  for (const Case& c : cases)
    EXPECT_EQ(control_abs_rect(form, catalog(), *find_control_path(form, c.name)), c.want) << c.name;
}
