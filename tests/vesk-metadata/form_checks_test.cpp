// Form documents against the catalogue: unknown property names with their suggestion, number and
// flag values that would read as 0 or false, what is left alone; and `fmtool check` on a form.
#include "vesk-metadata/form_checks.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "run_program.h"
#include "vesk-fm/document.h"

namespace {

using vesk_metadata::check_form_properties;
using vesk_metadata::refused_property_text;

std::vector<std::string> problems(const std::string& text) {
  auto doc = vesk_fm::fm_parse_document(text);
  EXPECT_TRUE(doc) << doc.error();
  return doc ? check_form_properties(*doc) : std::vector<std::string>{};
}

TEST(FormChecks, PropertiesOfEachBlock) {
  struct Case {
    const char* body;  // under "Form Main:"
    std::vector<std::string> expected;
  } cases[] = {
      {"    Label lblInfo:\n        txet = \"温度\"\n", {"第 3 行：Label lblInfo 没有 txet；是不是 text？"}},
      // Names as the form builder takes them: ASCII case and legacy aliases.
      {"    Label a:\n        TEXT = \"x\"\n        TextColor = $FF000000\n        Font_Size = 12\n", {}},
      {"    Label a:\n        font_size = \"很大\"\n        visible = yes\n",
       {"第 3 行：Label a 的 font_size 要写数字或 Auto", "第 4 行：Label a 的 visible 只能是 true 或 false"}},
      {"    Label a:\n        font_size = 1e3\n        width = Auto\n        visible = True\n        enabled = FALSE\n", {}},
      // Colours, enums and texts keep their lenient readers.
      {"    Label a:\n        color = red\n        text_align = Center\n        text = 5\n", {}},
      // The form's own block, nested containers, and every block a size.
      {"    widht = 3\n    Panel p:\n        Button b:\n            colr = $FF000000\n    Timer t:\n        width = 10\n",
       {"第 2 行：Form Main 没有 widht；是不是 width？", "第 5 行：Button b 没有 colr；是不是 color？"}},
      // Member declarations, an extension control's icon and title, extension controls, 3D views
      // and unknown kinds are not judged.
      {"    icon = \"gauge.png\"\n    display_name = \"表\"\n    Param span:\n        type = Float\n"
       "    Property speed:\n        type = Float\n    CustomControl c:\n        comp = \"Gauge\"\n        needle = 3\n"
       "    Scene3D s:\n        up = x\n        Box b:\n            size = 1\n    Widget w:\n        foo = 1\n",
       {}},
  };
  for (const Case& c : cases) EXPECT_EQ(problems(std::string("Form Main:\n") + c.body), c.expected) << c.body;
  // A document that is not a form is not checked.
  EXPECT_TRUE(problems("Project:\n    txet = 1\n").empty());
}

TEST(FormChecks, StoredTexts) {
  EXPECT_EQ(refused_property_text("Float", "很大"), "要写数字或 Auto");
  EXPECT_EQ(refused_property_text("Integer", "16px"), "要写数字或 Auto");
  EXPECT_EQ(refused_property_text("Boolean", "True"), "只能是 true 或 false");  // stored text reads exactly
  for (const char* ok : {"16", "-2.5", "Auto", ""}) EXPECT_FALSE(refused_property_text("Float", ok)) << ok;
  EXPECT_FALSE(refused_property_text("Boolean", "false"));
  EXPECT_FALSE(refused_property_text("Color", "很红"));
  EXPECT_FALSE(refused_property_text("String", "任何"));
}

TEST(FormChecks, FmtoolCheckReportsAndFails) {
  const std::string path = ::testing::TempDir() + "misspelt.fm";
  std::ofstream(path, std::ios::binary) << "Form Main:\n    Label lblInfo:\n        txet = \"温度\"\n";
  auto r = tolva_test::run_program("fmtool", {"check", path});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_NE(r.err.find("第 3 行：Label lblInfo 没有 txet；是不是 text？"), std::string::npos) << r.err;
  const std::string good = ::testing::TempDir() + "good.fm";
  std::ofstream(good, std::ios::binary) << "Form Main:\n    Label lblInfo:\n        text = \"温度\"\n";
  EXPECT_EQ(tolva_test::run_program("fmtool", {"check", good}).exit_code, 0);
}

}  // namespace
