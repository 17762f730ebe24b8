// Loading and validation of catalogue texts: the embedded text, and small texts that each
// break one rule.
#include <gtest/gtest.h>

#include <string>

#include "fatal_error.h"
#include "vesk-metadata/catalog.h"

namespace vesk_metadata {
namespace {

// A small valid catalogue; tests append blocks (at depth 1) or replace pieces of it.
const std::string kBase =
    "Components:\n"      // 1
    "    Enum Align:\n"  // 2
    "        values = [none, left, right]\n"
    "    Type Object:\n"  // 4
    "        zh = 对象\n"
    "    Type Control:\n"  // 6
    "        zh = 控件\n"
    "        base = Object\n"
    "        Property align:\n"  // 9
    "            zh = 对齐\n"
    "            type = Align\n"
    "            default = none\n";

// Folds both outcomes into one string. A text that should be refused but loads gives "(loaded)",
// so the comparison fails with a readable difference and error() is not read on a successful
// result.
std::string load_error(const std::string& text) {
  auto loaded = load_components_from_text(text);
  return loaded ? std::string("(loaded)") : loaded.error();
}

// Pins the totals of the embedded text. Adding or removing a type, enum, model, alias or member
// there means changing the matching number here.
TEST(CatalogueLoader, EmbeddedTextLoadsWithItsCounts) {
  auto loaded = load_components();
  // ASSERT rather than EXPECT: the dereference on the next line needs a loaded value, and the
  // loader's own message is printed when there is none.
  ASSERT_TRUE(loaded) << loaded.error();
  const ComponentCatalog& c = *loaded;
  EXPECT_EQ(c.types.size(), 80u);
  // types and type_order must have the same size, because type_order names each declared type
  // once. Aliases are held apart and add to neither.
  EXPECT_EQ(c.type_order.size(), 80u);
  EXPECT_EQ(c.enums.size(), 60u);
  EXPECT_EQ(c.models.size(), 12u);
  EXPECT_EQ(c.aliases.size(), 6u);
  size_t props = 0, events = 0, methods = 0, behaviors = 0;
  // Sums what each type declares itself. Inherited members are not copied into a derived type, so
  // a property of Control counts once here, however many types derive from it.
  for (const auto& [name, t] : c.types) {
    props += t.properties.size();
    events += t.events.size();
    methods += t.methods.size();
    behaviors += t.behaviors.size();
  }
  EXPECT_EQ(props, 638u);
  EXPECT_EQ(events, 155u);
  EXPECT_EQ(methods, 256u);
  EXPECT_EQ(behaviors, 3u);
  // type_order keeps the order of the text, not alphabetical order: "Region" comes first although
  // "Button" would sort ahead of it.
  EXPECT_EQ(c.type_order.front(), "Region");
  EXPECT_EQ(c.type_order.back(), "SoundPlayer");
}

TEST(CatalogueLoader, EmbeddedFlagsAndFullDefinitions) {
  // The shared accessor returns a reference and no error, unlike load_components() in the test
  // above. The at() calls below throw on a missing name or position, which fails the test instead
  // of reading out of bounds.
  const ComponentCatalog& c = component_catalog();
  EXPECT_FALSE(c.types.at("ModbusTcp").palette);
  EXPECT_FALSE(c.types.at("ModbusRtu").palette);
  EXPECT_TRUE(c.types.at("Simulator").project_only);
  EXPECT_TRUE(c.types.at("Equipment").project_only);
  EXPECT_TRUE(c.types.at("Region").checked_writes);
  // An empty optional base marks the root of the inheritance tree, which is different from a base
  // that is named but undeclared; the loader refuses the latter.
  EXPECT_FALSE(c.types.at("Object").base.has_value());
  EXPECT_TRUE(c.types.at("Object").properties.empty());
  // Empty only in its own list: the lookups still give PipeJunction the 20 properties it inherits.
  EXPECT_TRUE(c.types.at("PipeJunction").properties.empty());
  // Every type of the embedded text names its group, the root and the pipe junction too.
  for (const std::string& name : c.type_order) EXPECT_FALSE(c.types.at(name).category.empty()) << name;
  EXPECT_EQ(c.types.at("Object").category, "Core");
  EXPECT_EQ(c.types.at("PipeJunction").category, "Industrial");
  EXPECT_EQ(c.aliases.at("VoraRaController"), "VoraRa");

  const ComponentType& text_control = c.types.at("TextControl");
  // Positions are declaration order within the type's own list, counted from 0. Inserting a
  // property ahead of this one in the embedded text shifts the index; the name check on the next
  // line shows that first.
  const PropertyDef& text_color = text_control.properties.at(4);
  EXPECT_EQ(text_color.name, "text_color");
  // Defaults are stored as the text that was written, whatever the property's type. The color
  // keeps its $ sign, and the set further down stays "[left, top]" instead of becoming a parsed
  // list.
  EXPECT_EQ(text_color.default_value, "$FF1B1F24");
  EXPECT_EQ(text_color.aliases, std::vector<std::string>{"TextColor"});
  EXPECT_TRUE(text_color.bindable);
  EXPECT_EQ(text_control.properties.at(2).default_value, "Microsoft YaHei UI");

  const ComponentType& control = c.types.at("Control");
  const PropertyDef& anchors = control.properties.at(4);
  EXPECT_EQ(anchors.type, "Set<AnchorSide>");
  EXPECT_EQ(anchors.default_value, "[left, top]");
  const PropertyDef& layer_name = control.properties.at(13);
  EXPECT_EQ(layer_name.default_value, "默认层");
  EXPECT_TRUE(layer_name.checked_write);

  const ComponentType& form = c.types.at("Form");
  // visible_when maps the name of another property to the list of its values, here three values of
  // layout, in the order written.
  EXPECT_EQ(form.properties.at(3).visible_when.at("layout"),
            (std::vector<std::string>{"row", "column", "grid"}));
  ASSERT_EQ(form.behaviors.size(), 3u);
  EXPECT_EQ(form.behaviors[0].interval_ms, std::optional<uint64_t>(500));
  // No interval is an empty optional, not 0. An explicit 0 is a valid interval of its own, as
  // SmallTextLoads checks.
  EXPECT_FALSE(form.behaviors[1].interval_ms.has_value());
  EXPECT_EQ(form.methods.at(2).params, std::vector<std::string>{"path"});

  const PropertyDef& connected = c.types.at("SerialPort").properties.at(7);
  EXPECT_EQ(connected.name, "connected");
  EXPECT_FALSE(connected.writable);
  EXPECT_FALSE(connected.serialize);
  EXPECT_EQ(c.models.at("MenuModel").children, true);
  EXPECT_TRUE(c.models.at("TreeModel").fields.empty());
}

// The base text ends inside Type Control, so blocks appended at depth 2 become members of Control.
// A block appended at depth 1 would instead start a new entry of Components.
TEST(CatalogueLoader, SmallTextLoads) {
  std::string text = kBase +
                     "        Event onValueChanged:\n"
                     "            zh = 值变化\n"
                     "        Behavior tick:\n"
                     "            zh = 时钟\n"
                     "            interval_ms = 0\n"
                     "        Property note:\n"
                     "            zh = 备注\n"
                     "            type = Integer\n"
                     "            default = \"\"\n";
  auto loaded = load_components_from_text(text);
  ASSERT_TRUE(loaded) << loaded.error();
  const ComponentType& control = loaded->types.at("Control");
  // A category may be left out and then loads as an empty string; only a category that is written
  // has to be one of the known groups.
  EXPECT_EQ(control.category, "");
  // Event names are normalised while loading: the text says onValueChanged, the catalogue holds
  // on_value_changed.
  EXPECT_EQ(control.events.at(0).name, "on_value_changed");
  EXPECT_EQ(control.behaviors.at(0).interval_ms, std::optional<uint64_t>(0));
  // An empty default is accepted even though the type is Integer, since the empty value passes the
  // value check for every type. Index 1 is note, because align from the base text is index 0.
  EXPECT_EQ(control.properties.at(1).default_value, "");
  EXPECT_EQ(loaded->type_order, (std::vector<std::string>{"Object", "Control"}));
}

// One refused text. Each case should break a single rule, so that the expected message cannot be
// hidden by another error found earlier.
struct BadText {
  const char* what;
  std::string text;
  // The message without the file name prefix, which the test body puts in front.
  std::string message;
};

// GoogleTest finds this overload through the namespace of BadText and uses it to print the
// parameter. It shows the short label instead of a dump of the whole catalogue text.
void PrintTo(const BadText& c, std::ostream* os) {
  *os << c.what;
}

class CatalogueLoaderRefuses : public testing::TestWithParam<BadText> {};

// Compares the complete message, so the wording, the line number and the full-width punctuation
// are all fixed by the cases below.
TEST_P(CatalogueLoaderRefuses, WithItsMessage) {
  EXPECT_EQ(load_error(GetParam().text), "metadata/components.fm：" + GetParam().message)
      << GetParam().what;
}

// Replaces the first match only and works on a copy, so the shared base text stays as it is. If
// the piece is not found, the text comes back unchanged; a case built on the base text alone then
// loads, and the test fails with "(loaded)" instead of passing by accident.
std::string replace(std::string text, const std::string& from, const std::string& to) {
  size_t at = text.find(from);
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CatalogueLoaderRefuses,
    testing::Values(
        BadText{"wrong root", replace(kBase, "Components:", "Names:"), "第一行应该是 Components:"},
        BadText{"parse error", kBase + "  x = 1\n", "line 13: indentation must use 4 spaces"},
        BadText{"root entry", replace(kBase, "    Enum Align:", "    version = 1\n    Enum Align:"),
                "第 2 行：Components 没有 version（可以用：）"},
        BadText{"lower-case category",
                replace(kBase, "        base = Object\n",
                        "        base = Object\n        category = core\n"),
                "第 9 行：Type Control 的分类 core 不认识（可以用：Core、Standard、Data、Comm、"
                "Industrial、AI、Game）"},
        BadText{"missing default", replace(kBase, "            default = none\n", ""),
                "第 9 行：Type Control 的 Property align 缺少 default"},
        BadText{"missing zh", replace(kBase, "        zh = 控件\n", ""), "Type Control 缺少 zh"},
        BadText{"text default for an integer",
                replace(replace(kBase, "type = Align", "type = Integer"), "default = none",
                        "default = \"ten\""),
                "第 9 行：Control.align 的默认值 ten：要写整数"},
        BadText{"undeclared type", replace(kBase, "type = Align", "type = \"Set<Nope>\""),
                "第 9 行：Control.align 的类型 Set<Nope> 没有声明"},
        BadText{"enum value in another case", replace(kBase, "default = none", "default = Left"),
                "第 9 行：Control.align 的默认值 Left：不在 Align 里（可以用：none、left、right）"},
        BadText{"undeclared base", replace(kBase, "base = Object", "base = Thing"),
                "第 6 行：Type Control 的 base Thing 没有声明"},
        BadText{"base cycle",
                kBase + "    Type A:\n"  // 13
                        "        zh = 甲\n"
                        "        base = B\n"
                        "    Type B:\n"  // 16
                        "        zh = 乙\n"
                        "        base = A\n",
                "第 13 行：Type A 的 base 绕成了圈"},
        BadText{"two Type blocks of one name", kBase + "    Type Object:\n        zh = 对象\n",
                "第 13 行：Components 里 Type Object 写了两次（第 4 行已经写过）"},
        BadText{"alias to an alias",
                kBase + "    Alias Old:\n"  // 13
                        "        type = Control\n"
                        "    Alias Older:\n"  // 15
                        "        type = Old\n",
                "第 15 行：Alias Older 指向的 Old 没有声明"},
        BadText{"alias named like a type", kBase + "    Alias Control:\n        type = Object\n",
                "第 13 行：Alias Control 和一个 Type 同名"},
        BadText{
            "negative interval",
            kBase + "        Behavior tick:\n            zh = 时钟\n            interval_ms = -1\n",
            "第 15 行：Type Control 的 Behavior tick 的 interval_ms 要写一个不小于 0 的整数"},
        BadText{
            "fractional interval",
            kBase +
                "        Behavior tick:\n            zh = 时钟\n            interval_ms = 1.5\n",
            "第 15 行：Type Control 的 Behavior tick 的 interval_ms 要写一个不小于 0 的整数"},
        BadText{"event line in a block", kBase + "            zh -> handler\n",
                "第 13 行：Type Control 的 Property align 里不能写事件"},
        BadText{"empty enum", replace(kBase, "values = [none, left, right]", "values = []"),
                "第 2 行：Enum Align 没有 values"},
        BadText{"enum value twice",
                replace(kBase, "values = [none, left, right]", "values = [none, left, none]"),
                "第 2 行：Enum Align 的 none 写了两次"},
        BadText{"visible_when as a list", kBase + "            visible_when = [align]\n",
                "第 13 行：Type Control 的 Property align 的 visible_when 要写成 {属性: [值, …]}"},
        BadText{"visible_when entry not a list",
                kBase + "            visible_when = {align: {a: b}}\n",
                "Type Control 的 Property align 的 visible_when.align 要写成列表，比如 [a, b]"},
        BadText{"visible_when naming no property",
                kBase + "            visible_when = {layout: [row]}\n",
                "第 9 行：Control.align 的 visible_when 提到的属性 layout 不存在"},
        BadText{"visible_when value of the wrong enum",
                kBase + "            visible_when = {align: [left, middle]}\n",
                "第 9 行：Control.align 的 visible_when.align 的 middle：不在 Align 里（可以用："
                "none、left、right）"},
        BadText{"model field type",
                kBase + "    Model M:\n"
                        "        zh = 模\n"
                        "        entry_zh = 项\n"
                        "        entry_prefix = item\n"
                        "        title_key = name\n"
                        "        Field f:\n"  // 18
                        "            zh = 字段\n"
                        "            type = \"Array<Integer>\"\n",
                "第 18 行：M.f 的类型 Array<Integer> 没有声明"},
        BadText{"model field default",
                kBase + "    Model M:\n"
                        "        zh = 模\n"
                        "        entry_zh = 项\n"
                        "        entry_prefix = item\n"
                        "        title_key = name\n"
                        "        Field f:\n"  // 18
                        "            zh = 字段\n"
                        "            type = Boolean\n"
                        "            default = yes\n",
                "第 18 行：M.f 的默认值 yes：只能是 true 或 false"}));

// Names are resolved against the finished catalogue. Reference<Later> stands before Type Later is
// declared, and the visible_when of Later.size names align, which Later only inherits from
// Control. Checking each block as it is read would refuse the first, and searching only a type's
// own properties would refuse the second.
TEST(CatalogueLoader, InheritedVisibleWhenKeyAndLaterReference) {
  std::string text = kBase +
                     "        Property target:\n"
                     "            zh = 目标\n"
                     "            type = \"Reference<Later>\"\n"
                     "            default = \"\"\n"
                     "    Type Later:\n"
                     "        zh = 后来\n"
                     "        base = Control\n"
                     "        Property size:\n"
                     "            zh = 大小\n"
                     "            type = Float\n"
                     "            default = Auto\n"
                     "            visible_when = {align: [left, right]}\n";
  auto loaded = load_components_from_text(text);
  ASSERT_TRUE(loaded) << loaded.error();
  // Index 0 is size, the only property Later declares itself; the inherited align is not in this
  // list.
  EXPECT_EQ(loaded->types.at("Later").properties.at(0).visible_when.at("align").size(), 2u);
}

// EXPECT_DEATH runs the call in a child process and matches what it writes to stderr. The anchors
// at both ends require the message and one newline with nothing around them. GoogleTest runs
// suites whose names end in DeathTest ahead of the others, before tests that start threads.
TEST(CatalogueLoaderDeathTest, LoadFailureIsAFatalInternalError) {
  // A built-in text that does not load ends the process with the file name and the message.
  EXPECT_DEATH(fatal_internal_error("metadata/components.fm：第一行应该是 Components:"),
               "^metadata/components.fm：第一行应该是 Components:\n$");
}

}  // namespace
}  // namespace vesk_metadata
