// Catalogue lookups over the embedded catalogue: chains, inheritance, name resolution and the
// Chinese-name maps.
#include "vesk-metadata/lookups.h"

#include <gtest/gtest.h>

#include <thread>

#include "vesk-metadata/catalog.h"

namespace vesk_metadata {
namespace {

// Works for each kind of definition that has a name member, types as well as properties, events,
// methods and behaviors. The pointers are dereferenced unchecked, so the list must not hold null.
template <class Def>
std::vector<std::string> names_of(const std::vector<const Def*>& defs) {
  std::vector<std::string> out;
  for (const Def* d : defs) out.push_back(d->name);
  return out;
}

// The chain runs from the root down to the type asked for and includes it, so Object alone gives a
// chain of one. An undeclared name gives an empty chain and not an error.
TEST(Lookups, BaseChainRootFirst) {
  EXPECT_EQ(names_of(metadata_type_chain("Memo")),
            (std::vector<std::string>{"Object", "Component", "Control", "TextControl", "TextBox",
                                      "Memo"}));
  EXPECT_EQ(names_of(metadata_type_chain("CalloutPanel")),
            (std::vector<std::string>{"Object", "Component", "Control", "Container", "Panel",
                                      "CalloutPanel"}));
  EXPECT_EQ(names_of(metadata_type_chain("Object")), std::vector<std::string>{"Object"});
  EXPECT_TRUE(metadata_type_chain("Nope").empty());
  EXPECT_TRUE(metadata_type_chain("memo").empty());  // type names are case-sensitive
}

TEST(Lookups, EffectiveMembersThroughIntermediateTypes) {
  std::vector<std::string> memo = names_of(metadata_type_properties("Memo"));
  // 32 in all, added up along the chain. The first two numbers make the 20 that PipeJunction shows
  // below, which adds none of its own; the other two come from the text types further down.
  ASSERT_EQ(memo.size(), 3u + 17u + 7u + 5u);
  // Members follow the chain from the root: the first entry comes from a base type, and the most
  // derived types add theirs at the end.
  EXPECT_EQ(memo.front(), "name");
  EXPECT_EQ(memo.back(), "max_length");
  EXPECT_EQ(names_of(metadata_type_methods("Memo")), (std::vector<std::string>{"add", "clear"}));
  EXPECT_EQ(names_of(metadata_type_events("RadioButton")),
            (std::vector<std::string>{"on_change", "on_click"}));
  EXPECT_EQ(names_of(metadata_type_events("ListBox")),
            (std::vector<std::string>{"on_change", "on_click", "on_double_click"}));
  EXPECT_EQ(names_of(metadata_type_methods("ListBox")), (std::vector<std::string>{"add", "clear"}));
  EXPECT_EQ(names_of(metadata_type_behaviors("Form")),
            (std::vector<std::string>{"tick", "key_down", "key_up"}));
  EXPECT_TRUE(metadata_type_behaviors("Button").empty());
  EXPECT_EQ(metadata_type_properties("PipeJunction").size(), 20u);  // Component + Control
}

TEST(Lookups, DerivedDefinitionReplacesTheBaseOneInPlace) {
  // Pipe redefines the layout properties of Component and Control.
  std::vector<const PropertyDef*> pipe = metadata_type_properties("Pipe");
  ASSERT_GE(pipe.size(), 3u);
  EXPECT_EQ(pipe[1]->name, "left");
  EXPECT_EQ(pipe[1]->category, "Geometry");
  // Compares addresses, not contents: the list must point at Pipe's own definition in the shared
  // table. That definition is at 0 in Pipe's own list but at 1 in the effective one, because it
  // takes over the slot of the base definition it replaces.
  EXPECT_EQ(pipe[1], &type_table_get("Pipe")->properties[0]);
  // Form redefines Control's min_width: the Form definition sits at Control's position.
  std::vector<const PropertyDef*> form = metadata_type_properties("Form");
  // Position 10 lies among the first 20 entries, those from Component and Control. Had the
  // redefinition been appended, it would stand after them and the inherited one would still be
  // here.
  EXPECT_EQ(form[10]->name, "min_width");
  EXPECT_EQ(form[10]->category, "Window");
  // Container and Form declare the same layout members, but a Form is no Container.
  EXPECT_FALSE(metadata_type_derives_from("Form", "Container"));
  EXPECT_TRUE(metadata_type_derives_from("Panel", "Container"));
  // A type counts as deriving from itself, so callers need no separate equality test. An
  // undeclared type derives from nothing, not even from Object.
  EXPECT_TRUE(metadata_type_derives_from("Panel", "Panel"));
  EXPECT_FALSE(metadata_type_derives_from("Nope", "Object"));
}

// The single lookup and the effective list must choose the same definition when a derived type
// redefines a property. Comparing pointers catches a lookup that returns the base definition,
// which has the same name and would pass a comparison by name.
TEST(Lookups, FindPropertyAgreesWithTheEffectiveListForEveryType) {
  for (const std::string& type : component_catalog().type_order) {
    for (const PropertyDef* p : metadata_type_properties(type)) {
      EXPECT_EQ(metadata_find_property(type, p->name), p) << type << "." << p->name;
    }
  }
}

// Two lookups with different strictness. The canonical name ignores case and follows property
// aliases, so "textcolor" reaches text_color through the alias TextColor. metadata_find_property
// takes the exact canonical spelling only, so "Color" finds nothing even though "color" does.
TEST(Lookups, PropertyNamesFoldCaseAndFollowAliases) {
  EXPECT_EQ(metadata_canonical_property_name("Button", "text"), "text");
  EXPECT_EQ(metadata_canonical_property_name("Button", "TEXT"), "text");
  EXPECT_EQ(metadata_canonical_property_name("Button", "TextColor"), "text_color");
  EXPECT_EQ(metadata_canonical_property_name("Button", "textcolor"), "text_color");
  EXPECT_EQ(metadata_canonical_property_name("Pipe", "pipe_color"), "color");
  EXPECT_EQ(metadata_canonical_property_name("PipeNet", "Pipe_Color"), "color");
  // An unknown property and an unknown type both give nullopt; the result does not tell which of
  // the two was missing.
  EXPECT_EQ(metadata_canonical_property_name("Button", "colour"), std::nullopt);
  EXPECT_EQ(metadata_canonical_property_name("Nope", "text"), std::nullopt);
  const PropertyDef* color = metadata_find_property("Button", "color");
  ASSERT_NE(color, nullptr);
  EXPECT_EQ(color->default_value, "$FF2F5BEA");
  EXPECT_EQ(metadata_find_property("Button", "Color"), nullptr);
  EXPECT_EQ(metadata_find_property("Nope", "name"), nullptr);
  EXPECT_TRUE(metadata_type_properties("Nope").empty());
}

// Aliases match in any case, but a name that is no alias comes back untouched: "button" is not
// corrected to the declared type Button.
TEST(Lookups, LegacyTypeNamesAndTheControlTest) {
  EXPECT_EQ(metadata_resolve_alias("edit"), "TextBox");
  EXPECT_EQ(metadata_resolve_alias("Edit"), "TextBox");
  EXPECT_EQ(metadata_resolve_alias("VoraRaController"), "VoraRa");
  EXPECT_EQ(metadata_resolve_alias("TRACKBAR"), "Slider");
  EXPECT_EQ(metadata_resolve_alias("button"), "button");
  EXPECT_EQ(metadata_resolve_alias("Button"), "Button");
  EXPECT_TRUE(metadata_is_control("button"));  // undeclared: drawn as an unknown control
  EXPECT_TRUE(metadata_is_control("Edit"));
  EXPECT_TRUE(metadata_is_control("Form"));
  // A declared type must derive from Control to count. Component does not, because it stands above
  // Control in the chain.
  EXPECT_FALSE(metadata_is_control("Timer"));
  EXPECT_FALSE(metadata_is_control("Component"));
  EXPECT_FALSE(metadata_is_control("ModbusTcp"));
}

// The maps lead from the Chinese name to the code name and are built for one type with its
// inherited members.
TEST(Lookups, ChineseNameMaps) {
  std::map<std::string, std::string> memo = metadata_method_names_zh("Memo");
  EXPECT_EQ(memo, (std::map<std::string, std::string>{{"添加", "add"}, {"清除", "clear"}}));
  std::map<std::string, std::string> vora = metadata_method_names_zh("VoraRa");
  EXPECT_EQ(vora.at("连接"), "connect");
  EXPECT_EQ(vora.at("断开"), "disconnect");
  EXPECT_EQ(vora.at("触发"), "post");
  EXPECT_FALSE(vora.count("编译"));  // VoraRaController.compile: not a method of VoraRa
  EXPECT_FALSE(metadata_method_names_zh("Form").count("运行"));  // Application.run
  EXPECT_EQ(metadata_method_names_zh("Form").at("显示"), "show");

  std::map<std::string, std::string> image = metadata_property_names_zh("Image");
  EXPECT_EQ(image.at("数据源"), "source");
  EXPECT_EQ(image.at("名称"), "name");
  // The same Chinese name means source on Image and data_source on DataGrid, so one map shared by
  // all types could not hold both.
  EXPECT_EQ(metadata_property_names_zh("DataGrid").at("数据源"), "data_source");
  EXPECT_EQ(metadata_property_names_zh("Button").at("文字颜色"), "text_color");
  EXPECT_TRUE(metadata_property_names_zh("Nope").empty());
}

// The leading "on" and an underscore after it are dropped, and the rest becomes lower-case words
// joined by underscores: on_KeyDown loses "on_", then KeyDown turns into key_down. The prefix
// needs no word boundary, so "online" gives "line", and "on" alone leaves an empty key.
// Lower-casing reaches beyond ASCII, as É shows.
TEST(Lookups, EventBehaviourKeys) {
  struct Case {
    const char* event;
    const char* key;
  } cases[] = {{"on_click", "click"},
               {"onValueChanged", "value_changed"},
               {"on_KeyDown", "key_down"},
               {"online", "line"},
               {"on", ""},
               {"click", "click"},
               {"onÉtat", "état"},
               {"on_mouse_down", "mouse_down"}};
  for (const Case& c : cases) EXPECT_EQ(event_behavior_name(c.event), c.key) << c.event;

  // Pairs keep the input order and the spelling of the event, and two events may share one Chinese
  // name, as on_timer and on_tick do. Here onClick and on_nope yield no pair, while on_CLICK does.
  auto zh = event_names_zh({"on_click", "on_timer", "on_tick", "onClick", "on_CLICK", "on_nope"});
  EXPECT_EQ(
      zh,
      (std::vector<std::pair<std::string, std::string>>{
          {"单击", "on_click"}, {"定时", "on_timer"}, {"定时", "on_tick"}, {"单击", "on_CLICK"}}));
}

TEST(Lookups, ThousandLookupsFromSeveralThreads) {
  // The first calls race for the one-time load; every thread must see the same catalogue.
  std::vector<std::thread> threads;
  // One counter for each thread, so no two threads write the same element and no lock is needed.
  // The vector has its full size before the first thread starts and must not grow while they run.
  std::vector<size_t> found(4, 0);
  for (size_t i = 0; i < found.size(); ++i) {
    // The index is captured by value because the loop changes it while threads are already
    // running. The counters are captured by reference and outlive the threads, which are joined
    // below.
    threads.emplace_back([&found, i] {
      for (int n = 0; n < 250; ++n) {
        if (metadata_find_property("Memo", "text_color")) ++found[i];
        (void)metadata_canonical_property_name("Button", "TextColor");
        (void)metadata_method_names_zh("Memo");
      }
    });
  }
  // Joining comes before the counters are read, which makes the threads' writes visible here.
  // Destroying a std::thread that is still joinable would end the process.
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(found, (std::vector<size_t>{250, 250, 250, 250}));
}

}  // namespace
}  // namespace vesk_metadata
