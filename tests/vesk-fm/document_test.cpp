// The document parser: lines and terminators, the root line, indentation, every kind of entry,
// value blocks, and the message of each error.
#include <gtest/gtest.h>

#include "vesk-fm/document.h"
#include "vesk-fm/writer.h"

using namespace vesk_fm;

namespace {

// Given when the first line is no header at all: blank, a comment, or without its colon.
const char* kShortRoot =
    "root must be \"Form Name:\", \"Part Name:\", \"Dump Name:\", \"Project:\", \"Objects:\" or a "
    "definition root (\"Ports:\", \"Components:\" \u2026)";
// Given when the first line does end in a colon but its words are not an accepted root. It also
// names "Lesson Name:" and ends in "got ", so a test appends the rejected text.
const std::string kLongRoot =
    "root must be \"Form Name:\", \"Part Name:\", \"Dump Name:\", \"Lesson Name:\", \"Project:\", "
    "\"Objects:\" or a definition root (\"Ports:\", \"Components:\" \u2026), got ";

// On failure the test is marked failed and an empty document comes back, so the caller can go on
// without touching a missing value.
FmDocument parse_ok(std::string_view text) {
  auto doc = fm_parse_document(text);
  EXPECT_TRUE(doc) << doc.error();
  return doc ? std::move(*doc) : FmDocument{};
}

// Returns an empty string when the text parses after all, which matches none of the expected
// messages.
std::string parse_error(std::string_view text) {
  auto doc = fm_parse_document(text);
  EXPECT_FALSE(doc) << text;
  return doc ? std::string() : doc.error();
}

TEST(FmDocument, LinesKeepTheirTerminators) {
  FmDocument doc = parse_ok("Form A:");
  EXPECT_EQ(doc.root, "Form A");
  ASSERT_EQ(doc.lines.size(), 1u);
  EXPECT_EQ(doc.lines[0].terminator, "");
  EXPECT_TRUE(doc.body.properties.empty() && doc.body.children.empty());

  // A terminator at the end of the text closes its line and does not start an empty one after it.
  doc = parse_ok("Form A:\r\n");
  ASSERT_EQ(doc.lines.size(), 1u);
  EXPECT_EQ(doc.lines[0].terminator, "\r\n");

  // Six lines: the root, a blank one, two properties and two comments. LF and CRLF may be mixed
  // because each line keeps its own terminator, and comments count at any indentation.
  doc = parse_ok("Form A:\n\n    x = 1\r\n    y = \"a\rb\"\n# c\n    # d");
  ASSERT_EQ(doc.lines.size(), 6u);
  EXPECT_EQ(doc.lines[1].text, "");
  EXPECT_EQ(doc.lines[3].text, "    y = \"a\rb\"");  // a lone CR stays in the text
  EXPECT_EQ(doc.lines[5].terminator, "");
  EXPECT_EQ(doc.comment_lines, 2u);
  ASSERT_EQ(doc.body.properties.size(), 2u);
  EXPECT_EQ(doc.body.properties[1].value.text(), "a\rb");
}

TEST(FmDocument, ByteOrderMarkAndEncoding) {
  FmDocument doc = parse_ok("\xEF\xBB\xBFProject:\n");
  EXPECT_TRUE(doc.had_bom);
  EXPECT_EQ(doc.root, "Project");
  // A byte order mark with nothing behind it is as empty as no bytes at all.
  EXPECT_EQ(parse_error("\xEF\xBB\xBF"), "empty source");
  EXPECT_EQ(parse_error(""), "empty source");

  // The index counts bytes from after the byte order mark: "ab" and then a bad byte gives 2, not
  // 5. In the second case the root line takes 8 bytes and the start of the property 9, hence 17. A
  // sequence cut off by the end of the text is incomplete. One broken by a wrong byte is invalid,
  // with the length of its good start: 3 for f0 9f 98 followed by x.
  const std::pair<std::string_view, const char*> bad[] = {
      {"\xff\n", "not UTF-8: invalid utf-8 sequence of 1 bytes from index 0"},
      {"Form A:\n    x = \"\xe4\xb8\"\n", "not UTF-8: invalid utf-8 sequence of 2 bytes from index 17"},
      {"Form A:\xe4", "not UTF-8: incomplete utf-8 byte sequence from index 7"},
      {"\xEF\xBB\xBF" "ab\xed\xa0\x80", "not UTF-8: invalid utf-8 sequence of 1 bytes from index 2"},
      {"\xf0\x9f\x98", "not UTF-8: incomplete utf-8 byte sequence from index 0"},
      {"\xf0\x9f\x98x", "not UTF-8: invalid utf-8 sequence of 3 bytes from index 0"},
      {"\xc0\x80", "not UTF-8: invalid utf-8 sequence of 1 bytes from index 0"},
  };
  for (const auto& [input, message] : bad) EXPECT_EQ(parse_error(input), message);
}

TEST(FmDocument, RootLine) {
  for (const char* ok : {"Project:", "Chat:", "Chat Support:", "Form  Main :", "Components:",
                         "RemoteAuditEntry x:", "  Form A:  "})
    EXPECT_TRUE(fm_parse_document(ok)) << ok;
  // The root is kept as written, with its double space and the space before the colon.
  EXPECT_EQ(parse_ok("Form  Main :").root, "Form  Main ");

  // The root must be the very first line. Blank lines and comments may not come before it.
  EXPECT_EQ(parse_error("\nForm A:"), kShortRoot);
  EXPECT_EQ(parse_error("# c\nForm A:"), kShortRoot);
  EXPECT_EQ(parse_error("Form A"), kShortRoot);
  // Form needs a name, and spaces do not count as one. Objects is the opposite case and takes no
  // name.
  EXPECT_EQ(parse_error("Form:"), kLongRoot + "Form");
  EXPECT_EQ(parse_error("Form  :"), kLongRoot + "Form  ");
  EXPECT_EQ(parse_error("Objects X:"), kLongRoot + "Objects X");
  EXPECT_EQ(parse_error("Widget A:"), kLongRoot + "Widget A");
}

TEST(FmDocument, LineErrors) {
  const std::pair<const char*, const char*> cases[] = {
      {"Form A:\n  x = 1", "line 2: indentation must use 4 spaces"},
      {"Form A:\n\tx = 1", "line 2: unexpected top-level line"},
      {"Form A:\nx = 1", "line 2: unexpected top-level line"},
      {"Form A:\n        x = 1", "line 2: invalid nesting"},
      {"Form A:\n    Button: b:", "line 2: invalid object declaration"},
      {"Form A:\n    just words", "line 2: unsupported syntax"},
      {"Form A:\n    text = x -> y", "line 2: unsupported literal: x -> y"},
      {"Form A:\n    x = 5 # note", "line 2: unsupported literal: 5 # note"},
      {"Form A:\n    pts:\n        Button b:", "line 3: objects are not allowed inside a value block"},
      {"Form A:\n    pts:\n        \"t\":\n            10, 20", "line 4: a point must sit directly under its block"},
      {"Form A:\n    pts:\n            10, 20", "line 3: a point must sit directly under its block"},
      {"Form A:\n    pts:\n        address = 1", "line 3: invalid value block"},
      {"Form A:\n    pts:\n        \"t\":\n                a = 1", "line 4: invalid value block"},
      {"Form A:\n    pts:\n        \"t\":\n            address", "line 4: invalid value block entry"},
      {"Form A:\n    pts:\n        \"t\":\n            a = 1 2", "line 4: unsupported literal: 1 2"},
  };
  for (const auto& [input, message] : cases) EXPECT_EQ(parse_error(input), message) << input;
}

TEST(FmDocument, ObjectsPropertiesEventsBindings) {
  FmDocument doc = parse_ok(
      "Form Main:\n"
      "    title = \"主画面\"\n"
      "    Panel p 1:\n"
      "        Button ok:\n"
      "                    deep = 1\n"   // more than one level below: still the button's
      "            onClick -> save\n"
      "            on_click -> keep\n"
      "            onMouseDown -> md\n"
      "            text = \"x -> y\"\n"
      "            value <- Tag1.value\n"
      "            value <-> Slider1.value\n"
      "        width = 10\n"
      "    Label l:\n");
  EXPECT_EQ(doc.root, "Form Main");
  ASSERT_EQ(doc.body.properties.size(), 1u);
  EXPECT_EQ(doc.body.properties[0].value.text(), "主画面");
  ASSERT_EQ(doc.body.children.size(), 2u);
  const FmNode& panel = doc.body.children[0];
  EXPECT_EQ(panel.kind, "Panel");
  // The kind ends at the first space and the rest is the name, so a name may contain spaces.
  EXPECT_EQ(panel.name, "p 1");
  EXPECT_EQ(panel.line, 2u);
  ASSERT_EQ(panel.body.properties.size(), 1u);
  // Width comes after the button but is indented like it, so it belongs to the panel.
  EXPECT_EQ(panel.body.properties[0].name, "width");
  EXPECT_EQ(panel.body.properties[0].value.kind(), FmLiteralKind::Integer);
  ASSERT_EQ(panel.body.children.size(), 1u);
  const FmNode& ok = panel.body.children[0];
  ASSERT_EQ(ok.body.properties.size(), 2u);
  EXPECT_EQ(ok.body.properties[0].name, "deep");
  // An arrow inside quotes is part of the text and does not make the line an event.
  EXPECT_EQ(ok.body.properties[1].value.kind(), FmLiteralKind::Text);
  EXPECT_EQ(ok.body.properties[1].value.text(), "x -> y");
  ASSERT_EQ(ok.body.events.size(), 3u);
  EXPECT_EQ(ok.body.events[0].event, "on_click");
  EXPECT_EQ(ok.body.events[0].handler, "save");
  EXPECT_EQ(ok.body.events[0].line, 5u);
  // The handlers written as onClick and on_click get the same event name, and both are kept in
  // source order.
  EXPECT_EQ(ok.body.events[1].event, "on_click");
  EXPECT_EQ(ok.body.events[2].event, "on_mouse_down");
  // Two bindings to the same target are kept as well, and the arrow tells one-way from two-way.
  ASSERT_EQ(ok.body.bindings.size(), 2u);
  EXPECT_EQ(ok.body.bindings[0].target, "value");
  EXPECT_EQ(ok.body.bindings[0].source, "Tag1.value");
  EXPECT_FALSE(ok.body.bindings[0].two_way);
  EXPECT_EQ(ok.body.bindings[1].source, "Slider1.value");
  EXPECT_TRUE(ok.body.bindings[1].two_way);
  EXPECT_EQ(doc.body.children[1].kind, "Label");
}

TEST(FmDocument, ValueBlocks) {
  FmDocument doc = parse_ok(
      "Objects:\n"
      "    Device plc:\n"
      "        points:\n"
      "            \"温度\":\n"
      "                address = 40001\n"
      "                tag = Motor1\n"
      "                \"sub\":\n"
      "                    scale = 0.1\n"
      "                \"plain\"\n"
      "                unit = \"C\"\n"
      "            \"second\"\n"
      "            onChange -> changed\n"   // events inside a value block belong to its owner
      "        path:\n"
      "            10, 20\n"
      "            30,40\n"
      "        empty:\n"
      "        after = 1\n");
  const FmNode& plc = doc.body.children.at(0);
  // The four are points, path, empty and after. Indentation alone ends a value block, so each name
  // at the level of points starts a new property of the device.
  ASSERT_EQ(plc.body.properties.size(), 4u);
  const FmProperty& points = plc.body.properties[0];
  ASSERT_TRUE(points.value.is_block());
  ASSERT_EQ(points.value.items.size(), 2u);
  const FmItem& t = points.value.items[0];
  EXPECT_EQ(t.title, "温度");
  EXPECT_EQ(t.kind, FmItemKind::Label);
  // The fields are address, tag and unit. Unit follows the nested labels but is indented like
  // address, so it goes back to the outer label.
  ASSERT_EQ(t.fields.size(), 3u);
  EXPECT_EQ(t.fields[0].value.kind(), FmLiteralKind::Integer);
  EXPECT_EQ(t.fields[1].value.kind(), FmLiteralKind::Text);  // a bare word is text in a field
  EXPECT_EQ(t.fields[2].name, "unit");
  ASSERT_EQ(t.children.size(), 2u);
  EXPECT_EQ(t.children[0].title, "sub");
  EXPECT_EQ(t.children[0].fields.at(0).value.kind(), FmLiteralKind::Float);
  // A quoted label without a colon is an entry of its own with no fields.
  EXPECT_EQ(t.children[1].title, "plain");
  EXPECT_EQ(points.value.items[1].title, "second");
  ASSERT_EQ(plc.body.events.size(), 1u);
  EXPECT_EQ(plc.body.events[0].event, "on_change");

  const FmProperty& path = plc.body.properties[1];
  ASSERT_EQ(path.value.items.size(), 2u);
  EXPECT_EQ(path.value.items[0].kind, FmItemKind::Point);
  // The title of a point is written in one form: "30,40" in the source becomes "30, 40".
  EXPECT_EQ(path.value.items[1].title, "30, 40");
  // A header with nothing under it is still a block, just an empty one.
  EXPECT_TRUE(plc.body.properties[2].value.is_block());
  EXPECT_TRUE(plc.body.properties[2].value.items.empty());
  EXPECT_EQ(plc.body.properties[3].name, "after");
}

// The button is indented like the pts header, which closes the block, so it becomes a child of the
// panel. One level deeper it would be the error about objects inside a value block.
TEST(FmDocument, ShallowerDeclarationClosesValueBlock) {
  FmDocument doc = parse_ok(
      "Form A:\n"
      "    Panel p:\n"
      "        pts:\n"
      "            1, 2\n"
      "        Button b:\n"
      "            x = 1\n");
  const FmNode& p = doc.body.children.at(0);
  ASSERT_EQ(p.body.children.size(), 1u);
  EXPECT_EQ(p.body.children[0].body.properties.at(0).name, "x");
}

TEST(FmDocument, EventNames) {
  // A name changes when "on" is followed by an upper-case letter. Each upper-case letter then
  // becomes an underscore and its lower-case form, so onXY gives on_x_y. Lower-casing follows
  // Unicode: İ turns into two code points, and Σ into σ. Chinese characters have no case, so that
  // name stays as it is.
  const std::pair<const char*, const char*> cases[] = {
      {"onClick", "on_click"},       {"onMouseDown", "on_mouse_down"}, {"onXY", "on_x_y"},
      {"on_click", "on_click"},      {"onclick", "onclick"},           {"Click", "Click"},
      {"on", "on"},                  {"onÄnderung", "on_änderung"},    {"onΣΑ", "on_σ_α"},
      {"onİx", "on_i\u0307x"},       {"on温度", "on温度"},
  };
  for (const auto& [input, expected] : cases) EXPECT_EQ(event_name_to_snake_case(input), expected) << input;
}

TEST(FmDocument, DeepBlocksNeverOverflow) {
  // Object blocks nested a thousand deep, and a wide file of siblings.
  std::string text = "Form A:\n";
  // Each level adds four more spaces, so the indentation alone comes to about 2 MB.
  for (int d = 1; d <= 1000; ++d) text += std::string(4 * d, ' ') + "Panel p:\n";
  FmDocument doc = parse_ok(text);
  const FmNode* n = &doc.body.children.at(0);
  // Starts at 1 because n already points at the first panel.
  int depth = 1;
  while (!n->body.children.empty()) n = &n->body.children[0], ++depth;
  EXPECT_EQ(depth, 1000);
  // The text is already in the form the writer produces, so it must come back byte for byte.
  EXPECT_EQ(fm_write_document(doc), text);

  // Far deeper than the 128 levels fm_parse_collection accepts. The document parser still takes it
  // as a list, so that limit does not apply while a form is read.
  std::string deep_literal = "Form A:\n    x = " + std::string(100000, '[') + "\n";
  EXPECT_EQ(parse_ok(deep_literal).body.properties.at(0).value.kind(), FmLiteralKind::List);
}

}  // namespace
