// Host information from the component catalogue: names, aliases, Chinese names, type codes.
#include <gtest/gtest.h>

#include "vorara/hostinfo.h"

namespace {

using namespace vorara;

// Checks how build_host_info turns a form's class name, its name and a list of (control name, type
// name) pairs into a table of members with properties and methods. Type names are resolved through
// the component catalogue, and each property or method can be reached under several keys that lead
// to the same canonical name. The last test covers property_static_type, the mapping from a
// property's type text to the code stored with it. The tests share no state.
TEST(HostInfo, MembersFromTheCatalogue) {
  const HostInfo host = build_host_info("Main", "form1",
                                        {{"label1", "Label"}, {"edit1", "Edit"}, {"serial1", "SerialPort"}, {"x1", "NoSuchType"}});
  EXPECT_EQ(host.form_class_name, "Main");
  EXPECT_EQ(host.form_name, "form1");
  EXPECT_TRUE(host.known_globals.empty());
  EXPECT_TRUE(host.board_ports.empty());
  // Four controls and the form itself, which is listed under its instance name form1; the class
  // name Main is not a member.
  ASSERT_EQ(host.members.size(), 5u);
  EXPECT_EQ(host.members.at("form1").type_name, "Form");
  EXPECT_FALSE(host.members.count("Main"));

  const MemberInfo& label = host.members.at("label1");
  EXPECT_EQ(label.type_name, "Label");
  // One property under its own name, its alias and its Chinese name.
  for (const char* key : {"text_color", "TextColor", "文字颜色"}) {
    // Stops the test if a key is missing, since at() below would throw.
    ASSERT_TRUE(label.properties.count(key)) << key;
    EXPECT_EQ(label.properties.at(key).name, "text_color") << key;
    EXPECT_EQ(label.properties.at(key).static_type, 6) << key;
  }
  EXPECT_EQ(label.properties.at("文本").name, "text");
  EXPECT_EQ(label.properties.at("text").static_type, 6);          // String
  EXPECT_EQ(label.properties.at("text_align").static_type, 6);    // an enumeration
  // A type without a scalar code is still listed, marked with kNoStaticType.
  EXPECT_EQ(label.properties.at("margin").static_type, kNoStaticType);  // Spacing
  EXPECT_EQ(label.properties.at("word_wrap").static_type, 1);
  EXPECT_EQ(label.properties.at("font_size").static_type, 5);
  EXPECT_EQ(label.properties.at("color").type_text, "Color");

  // An alias of the catalogue gives its target's members; the type name stays as written.
  const MemberInfo& edit = host.members.at("edit1");
  EXPECT_EQ(edit.type_name, "Edit");
  EXPECT_TRUE(edit.properties.count("placeholder"));
  EXPECT_EQ(edit.properties.at("max_length").static_type, 2);

  const MemberInfo& serial = host.members.at("serial1");
  ASSERT_TRUE(serial.methods.count("send"));
  EXPECT_EQ(serial.methods.at("发送").name, "send");
  EXPECT_EQ(serial.methods.at("send").params, std::vector<std::string>{"data"});

  // A control of an unknown type is kept, with nothing known about it, so its name still resolves.
  const MemberInfo& unknown = host.members.at("x1");
  EXPECT_TRUE(unknown.properties.empty());
  EXPECT_TRUE(unknown.methods.empty());
}

// Controls of one type get the same members, each under the type name it was written with.
TEST(HostInfo, ControlsOfOneTypeAreDescribedAlike) {
  // "edit" and "Edit" reach the same catalogue entry, because component type names are matched
  // without regard to case here.
  const HostInfo host = build_host_info("Main", "form1", {{"a", "Label"}, {"b", "Label"}, {"c", "edit"}, {"d", "Edit"}});
  const MemberInfo& a = host.members.at("a");
  const MemberInfo& b = host.members.at("b");
  EXPECT_EQ(a.properties.size(), b.properties.size());
  EXPECT_EQ(a.methods.size(), b.methods.size());
  EXPECT_EQ(b.properties.at("文字颜色").name, "text_color");
  const MemberInfo& c = host.members.at("c");
  const MemberInfo& d = host.members.at("d");
  EXPECT_EQ(c.type_name, "edit");
  EXPECT_EQ(d.type_name, "Edit");
  EXPECT_EQ(c.properties.size(), d.properties.size());
  EXPECT_EQ(c.properties.at("max_length").static_type, 2);
}

TEST(HostInfo, PropertyTypeCodes) {
  // Property type texts are matched exactly, unlike control types: "Boolean" gives 1 but "boolean"
  // gives no code.
  const std::pair<const char*, uint8_t> cases[] = {{"Boolean", 1}, {"Integer", 2}, {"Float", 5},  {"String", 6},
                                                   {"Text", 6},    {"Color", 6},   {"Align", 6},  {"Spacing", kNoStaticType},
                                                   {"Array<String>", kNoStaticType}, {"boolean", kNoStaticType}};
  for (const auto& [text, code] : cases) EXPECT_EQ(property_static_type(text), code) << text;
}

}  // namespace
