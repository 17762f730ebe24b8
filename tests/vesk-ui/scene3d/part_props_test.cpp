// Property writes to a Part or Device3D control checked against the parameters its scene declares:
// unknown names with the nearest-name hint, values of the wrong type, values out of bounds, and
// the same three answers from the render tool's --apply.
#include <gtest/gtest.h>

#include "run_program.h"
#include "vesk-fm/document.h"
#include "vesk-ui/props.h"
#include "vesk-ui/regions.h"

namespace {

using vesk_ui::Json;

const vesk_ui::Catalog& catalog() { return vesk_ui::Catalog::builtin(); }

constexpr const char* kForm = R"(Form F:
    Scene3D s1:
        width = 200
        height = 200
        Device3D P1:
            Param speed:
                type = "Float"
                default = 10
                min = 0
                max = 100
            Param count:
                type = "Integer"
                default = 1
                max = 5
            Param label:
                type = "String"
                default = ""
            State running:
                type = "Boolean"
                default = False
            Box body:
                width = 1
                height = 1
                depth = 1
    Part Loose:
        speed = 1
)";

vesk_ui::FormState form() {
  auto doc = vesk_fm::fm_parse_document(kForm);
  EXPECT_TRUE(doc) << doc.error();
  auto f = vesk_ui::load_form_layers(catalog(), "F", *doc);
  EXPECT_TRUE(f) << f.error();
  return std::move(*f);
}

TEST(scene_part_props, ChecksKeysAgainstTheDeclaredParameters) {
  struct Case {
    const char* control;
    const char* props;
    const char* message;  // empty: accepted
  };
  const Case cases[] = {
      {"P1", R"({"speed": 50})", ""},
      {"P1", R"({"speed": "70"})", ""},  // a number written as text converts
      {"P1", R"({"running": true, "label": 3})", ""},
      {"P1", R"({"position": [1, 0, 0], "onPlan": true})", ""},  // general properties, camelCase too
      {"P1", R"({"sped": 5})", "P1 没有属性 sped；是不是 speed？"},
      {"P1", R"({"runing": true})", "P1 没有属性 runing；是不是 running？"},
      {"P1", R"({"zzzzzz": 5})", "P1 没有属性 zzzzzz"},
      {"P1", R"({"speed": "fast"})", "P1.speed 要写成Float，得到 \"fast\""},
      {"P1", R"({"running": "maybe"})", "P1.running 要写成Boolean，得到 \"maybe\""},
      {"P1", R"({"speed": 500})", "P1.speed 的值 500 超出范围 [0, 100]"},
      {"P1", R"({"speed": -0.5})", "P1.speed 的值 -0.5 超出范围 [0, 100]"},
      {"P1", R"({"count": 6})", "P1.count 的值 6 超出范围 [-∞, 5]"},
      {"P1", R"({"count": -1000})", ""},
      // The first failing key in key order is the answer.
      {"P1", R"({"qqqqqq": 1, "speed": 500})", "P1 没有属性 qqqqqq"},
      // No scene declares this device: any key is taken.
      {"Loose", R"({"anything": "x"})", ""},
  };
  for (const Case& c : cases) {
    vesk_ui::FormState f = form();
    vesk_ui::PropMap props;
    const Json written = Json::parse(c.props);
    for (const auto& [k, v] : written.items()) props.insert_or_assign(k, v);
    const vesk_ui::PropMap before = vesk_ui::control_at_path(f, *vesk_ui::find_control_path(f, c.control)).props;
    auto applied = vesk_ui::control_apply_props(f, catalog(), c.control, props);
    const vesk_ui::PropMap after = vesk_ui::control_at_path(f, *vesk_ui::find_control_path(f, c.control)).props;
    if (*c.message) {
      ASSERT_FALSE(applied) << c.props;
      EXPECT_EQ(applied.error(), c.message) << c.props;
      EXPECT_TRUE(before == after) << c.props;  // a refused write stores nothing
    } else {
      EXPECT_TRUE(applied) << c.props << ": " << applied.error();
    }
  }
}

TEST(scene_part_props, RenderToolApplyAnswersTheChecks) {
  auto r = tolva_test::run_program(
      "tolva-render", {TOLVA_SOURCE_DIR "/tests/fixtures/forms/scene_boxes.fm", "/dev/null", "--apply", "pump1",
                       R"({"rpmm":5})", "--apply", "pump1", R"({"rpm":"fast"})", "--apply", "pump1",
                       R"({"rpm":500})", "--apply", "pump1", R"({"rpm":120})"});
  EXPECT_EQ(r.out,
            "pump1 没有属性 rpmm；是不是 rpm？\n"
            "pump1.rpm 要写成Float，得到 \"fast\"\n"
            "pump1.rpm 的值 500 超出范围 [0, 300]\n"
            "ok\n")
      << r.err;
}

}  // namespace
