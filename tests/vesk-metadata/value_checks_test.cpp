// Type texts and value checks, against the embedded catalogue's enums, models and types.
#include "vesk-metadata/value_checks.h"

#include <gtest/gtest.h>

#include "vesk-metadata/catalog.h"

namespace vesk_metadata {
namespace {

struct ValueCase {
  const char* type;
  const char* value;
  const char* message;  // nullptr: accepted
};

// Prints the type and the value as the parameter's text in test output, in place of the bare
// struct.
void PrintTo(const ValueCase& c, std::ostream* os) {
  *os << c.type << " " << c.value;
}

class ValueCheck : public testing::TestWithParam<ValueCase> {};

TEST_P(ValueCheck, AcceptsOrNamesTheProblem) {
  const ValueCase& c = GetParam();
  // The type text has to be valid first; otherwise a misspelt type in a case could be mistaken for
  // a result of the value check.
  ASSERT_TRUE(check_type_name(component_catalog(), c.type)) << c.type;
  vesk_pal::Status s = check_property_value(component_catalog(), c.type, c.value);
  if (c.message == nullptr) {
    EXPECT_TRUE(s) << c.type << " " << c.value << ": " << s.error();
  } else {
    // Stops here if the value was accepted, since only a failed status has an error to compare.
    ASSERT_FALSE(s) << c.type << " " << c.value;
    EXPECT_EQ(s.error(), c.message) << c.type << " " << c.value;
  }
}

// Integers span the signed 64-bit range: -9223372036854775808 passes, while 9223372036854775808 is
// one above the maximum and fails. Case matters for Boolean, for enum values and for the Auto of
// Float, but Color takes both auto and Transparent. A color has six or eight hex digits after
// either $ or #, so the three of #fff are refused. A set must be a flat list of words from its
// enum; an empty list is fine, a bare word or a nested list is not.
INSTANTIATE_TEST_SUITE_P(
    Cases, ValueCheck,
    testing::Values(
        // The empty value and "Net Default" pass for every type.
        ValueCase{"Boolean", "", nullptr}, ValueCase{"Integer", "Net Default", nullptr},
        ValueCase{"Align", "Net Default", nullptr}, ValueCase{"Set<AnchorSide>", "", nullptr},
        ValueCase{"Boolean", "true", nullptr}, ValueCase{"Boolean", "True", "只能是 true 或 false"},
        ValueCase{"Boolean", "1", "只能是 true 或 false"}, ValueCase{"Integer", "+5", nullptr},
        ValueCase{"Integer", "-0", nullptr}, ValueCase{"Integer", "-9223372036854775808", nullptr},
        ValueCase{"Integer", "9223372036854775808", "要写整数"},
        ValueCase{"Integer", "1_000", "要写整数"}, ValueCase{"Integer", " 5", "要写整数"},
        ValueCase{"Integer", "-", "要写整数"}, ValueCase{"Integer", "ten", "要写整数"},
        ValueCase{"Integer", "$FF", "要写整数"}, ValueCase{"Float", "1e3", nullptr},
        ValueCase{"Float", ".5", nullptr}, ValueCase{"Float", "5.", nullptr},
        ValueCase{"Float", "-inf", nullptr}, ValueCase{"Float", "NaN", nullptr},
        ValueCase{"Float", "Infinity", nullptr}, ValueCase{"Float", "Auto", nullptr},
        ValueCase{"Spacing", "Auto", nullptr}, ValueCase{"Float", "auto", "要写数字或 Auto"},
        ValueCase{"Float", ".", "要写数字或 Auto"}, ValueCase{"Float", "1e", "要写数字或 Auto"},
        ValueCase{"Spacing", "4 8", "要写数字或 Auto"}, ValueCase{"Color", "$FF000000", nullptr},
        ValueCase{"Color", "#FF000000", nullptr}, ValueCase{"Color", "#ff8800", nullptr},
        ValueCase{"Color", "$ff8800", nullptr}, ValueCase{"Color", "Transparent", nullptr},
        ValueCase{"Color", "auto", nullptr},
        ValueCase{"Color", "#fff", "颜色要写成 $AARRGGBB、#RRGGBB、transparent 或 Auto"},
        ValueCase{"Color", "$GG000000", "颜色要写成 $AARRGGBB、#RRGGBB、transparent 或 Auto"},
        ValueCase{"Color", "red", "颜色要写成 $AARRGGBB、#RRGGBB、transparent 或 Auto"},
        ValueCase{"Align", "left", nullptr},
        ValueCase{"Align", "Left",
                  "不在 Align 里（可以用：none、top、bottom、left、right、client、center）"},
        ValueCase{"Set<AnchorSide>", "[left, top]", nullptr},
        ValueCase{"Set<AnchorSide>", "[]", nullptr},
        ValueCase{"Set<AnchorSide>", "[left, middle]", "middle 不在 AnchorSide 里"},
        ValueCase{"Set<AnchorSide>", "left", "Set<AnchorSide> 要写成列表，比如 []"},
        ValueCase{"Set<AnchorSide>", "[[left]]", "Set<AnchorSide> 只能是一列词"},
        ValueCase{"Array<String>", "[a, \"b c\"]", nullptr},
        ValueCase{"Array<String>", "{a: b}", "Array<String> 要写成列表，比如 []"},
        ValueCase{"Array", "[1, 2]", nullptr}, ValueCase{"TreeModel", "[]", nullptr},
        ValueCase{"TreeModel", "x", "TreeModel 要写成列表，比如 []"},
        ValueCase{"String", "anything at all", nullptr},
        ValueCase{"PointList", "0, 0; 1, 1", nullptr},
        ValueCase{"Reference<Image>", "image1", nullptr},
        ValueCase{"Asset<Image>", "pics/a.png", nullptr}));

// What may stand in the angle brackets depends on the outer word. Array takes String or a model
// but not Integer, and Set takes an enum but not a model. Reference takes a declared type; Edit is
// refused because it is only an alias for TextBox. Names are case-sensitive, so "boolean" fails.
TEST(TypeNames, Grammar) {
  const ComponentCatalog& c = component_catalog();
  for (const char* ok :
       {"Boolean", "Integer", "Float", "String", "Text", "Color", "Array", "Spacing", "PointList",
        "Anchor", "Align", "MenuModel", "Array<String>", "Array<LayerModel>", "Set<FontStyle>",
        "Asset<Image>", "Reference<SoundPlayer>", "Reference<Object>"}) {
    EXPECT_TRUE(check_type_name(c, ok)) << ok;
  }
  for (const char* bad : {"Array<Integer>", "Set<Foo>", "Set<MenuModel>", "Asset<Sound>",
                          "Reference<Edit>", "boolean", "Array<String", "Set<>", ""}) {
    vesk_pal::Status s = check_type_name(c, bad);
    ASSERT_FALSE(s) << bad;
    // The message quotes the whole type text even when just the inner name is wrong. For the empty
    // text it therefore begins with the space.
    EXPECT_EQ(s.error(), std::string(bad) + " 没有声明");
  }
}

// Quotes are removed and protect the space in "a c"; the number stays the text "1". Words keep the
// order written and are not sorted.
TEST(WordLists, KeepOrderAndUnquote) {
  auto words = parse_word_list("[b, \"a c\", 1]", "Array<String>");
  ASSERT_TRUE(words) << words.error();
  EXPECT_EQ(*words, (std::vector<std::string>{"b", "a c", "1"}));
  // The second argument is only seen in the message here: it names the type whose value was
  // malformed, in this case a list without its closing bracket.
  EXPECT_EQ(parse_word_list("[a, b", "Array").error(), "Array 要写成列表，比如 []");
}

}  // namespace
}  // namespace vesk_metadata
