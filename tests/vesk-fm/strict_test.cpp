// Checked field access: block rules, typed getters, suggestions and their Chinese messages.
#include <gtest/gtest.h>

#include "vesk-fm/document.h"
#include "vesk-fm/strict.h"

using namespace vesk_fm;

namespace {

// The order matters: the message that lists the usable names gives them in this sequence.
const std::vector<std::string_view> kAllowed = {"zh", "type", "default", "color"};

// Uses EXPECT because ASSERT returns without a value and cannot stand in a function that returns
// one. On a parse failure the test is marked failed and goes on with an empty document.
FmDocument parse(std::string_view text) {
  auto doc = fm_parse_document(text);
  EXPECT_TRUE(doc) << doc.error();
  return doc ? std::move(*doc) : FmDocument{};
}

// Returns the refusal message for a text whose block must be refused. If the block is accepted,
// the empty result makes the caller's comparison fail as well.
std::string of_error(std::string_view text, const std::vector<std::string_view>& allowed = kAllowed) {
  FmDocument doc = parse(text);
  auto fields = Fields::of(doc.body, "Type Region", allowed);
  EXPECT_FALSE(fields);
  return fields ? std::string() : fields.error();
}

TEST(FmStrict, BlockRules) {
  EXPECT_EQ(of_error("Components:\n    colr = 1\n    onClick -> x\n    onA -> y\n"),
            "第 3 行：Type Region 里不能写事件");
  EXPECT_EQ(of_error("Components:\n    a <- b\n"), "第 2 行：Type Region 里不能写绑定");
  EXPECT_EQ(of_error("Components:\n    colr = 1\n"), "第 2 行：Type Region 没有 colr；是不是 color？");
  // Field names match by exact case, but the search for a suggestion ignores case, so Default is
  // refused and default offered.
  EXPECT_EQ(of_error("Components:\n    Default = 1\n"), "第 2 行：Type Region 没有 Default；是不是 default？");
  EXPECT_EQ(of_error("Components:\n    something = 1\n"),
            "第 2 行：Type Region 没有 something（可以用：zh、type、default、color）");
  EXPECT_EQ(of_error("Components:\n    zh = a\n\n    zh = b\n"),
            "第 4 行：Type Region 的 zh 写了两次（第 2 行已经写过）");
  EXPECT_EQ(of_error("Components:\n    type:\n        1, 2\n"),
            "第 2 行：Type Region 的 type 要写成 名字 = 值");
}

TEST(FmStrict, Suggestions) {
  // Limits: up to 8 characters distance 2, 9 to 11 distance 3, 12 to 14 distance 4.
  EXPECT_EQ(fields_suggestion("abxyzfgh", {"abcdefgh"}), "（可以用：abcdefgh）");
  EXPECT_EQ(fields_suggestion("abxdefgh", {"abcdefgh"}), "；是不是 abcdefgh？");
  // Three letters differ (cde against xyz), which a 9-character name still allows. The next line
  // changes four and gets the list of names instead; with 12 characters the same four changes are
  // within the limit again.
  EXPECT_EQ(fields_suggestion("abxyzfghi", {"abcdefghi"}), "；是不是 abcdefghi？");
  EXPECT_EQ(fields_suggestion("abwxyzghi", {"abcdefghi"}), "（可以用：abcdefghi）");
  EXPECT_EQ(fields_suggestion("abwxyzghijkl", {"abcdefghijkl"}), "；是不是 abcdefghijkl？");
  // Equal distance: the earlier candidate wins; the candidate is named as written.
  EXPECT_EQ(fields_suggestion("cat", {"bat", "hat"}), "；是不是 bat？");
  EXPECT_EQ(fields_suggestion("COLOUR", {"Color"}), "；是不是 Color？");
  // Distance counts characters, not UTF-8 bytes: one of two characters differs here.
  EXPECT_EQ(fields_suggestion("颜包", {"颜色", "类型"}), "；是不是 颜色？");
  EXPECT_EQ(fm_edit_distance("kitten", "sitting"), 3u);
  EXPECT_EQ(fm_edit_distance("温度", "温"), 1u);
  EXPECT_EQ(fm_edit_distance("", "abc"), 3u);
  // The score pairs the distance with the candidate in its own spelling. Case is ignored, so the
  // distance is 0.
  EXPECT_EQ(fm_score_candidate("default", "Default"), std::make_pair(size_t{0}, std::string_view("Default")));
}

TEST(FmStrict, Getters) {
  FmDocument doc = parse(
      "Components:\n"
      "    a = True\n"
      "    b = FALSE\n"
      "    c = yes\n"
      "    d = \"a b\"\n"
      "    e = Pump at Tank1\n"
      "    f = [a]\n"
      "    g = [a, [b]]\n"
      "    h = {a: b}\n"
      "    i = [a, b c]\n"
      "    j = 42\n"
      "    k = [x,  y]\n");
  auto fields = fields_of_any(doc.body, "Type T");
  ASSERT_TRUE(fields) << fields.error();
  // The fallback is the opposite of the written value, so a getter that returned the fallback
  // would fail here.
  EXPECT_TRUE(*fields_bool(*fields, "a", false));
  EXPECT_FALSE(*fields_bool(*fields, "b", true));
  EXPECT_EQ(fields_bool(*fields, "c", false).error(), "第 4 行：Type T 的 c 只能是 true 或 false");
  EXPECT_TRUE(*fields_bool(*fields, "missing", true));

  // Two stars: the outer result says whether the value was acceptable, the inner optional whether
  // the field exists. A missing field is therefore a success holding nullopt, and only the
  // required getter turns it into an error.
  EXPECT_EQ(**fields_opt_text(*fields, "d"), "a b");
  EXPECT_EQ(**fields_opt_text(*fields, "j"), "42");
  EXPECT_EQ(*fields_opt_text(*fields, "missing"), std::nullopt);
  // Unquoted text with spaces that classifies as a placement is refused rather than taken as text,
  // and the message asks for quotes.
  EXPECT_EQ(fields_opt_text(*fields, "e").error(), "第 6 行：Type T 的 e 有空格，要加引号");
  EXPECT_EQ(fields_opt_text(*fields, "f").error(), "第 7 行：Type T 的 f 不能是列表");
  // No line number in this message, since a missing field has no line to point to.
  EXPECT_EQ(fields_text(*fields, "missing").error(), "Type T 缺少 missing");
  EXPECT_EQ(*fields_text(*fields, "d"), "a b");

  EXPECT_EQ(*fields_list(*fields, "f"), std::vector<std::string>{"a"});
  EXPECT_TRUE(fields_list(*fields, "missing")->empty());
  // The nested list parses as a collection but holds an item that is not a word, so this error
  // comes after parsing, unlike the syntax error of field i.
  EXPECT_EQ(fields_list(*fields, "g").error(), "Type T 的 g 只能是一列词，比如 [a, b]");
  EXPECT_EQ(fields_list(*fields, "h").error(), "Type T 的 h 要写成列表，比如 [a, b]");
  // Positions count from 1 within the value: in "[a, b c]" the c is the 7th character, where a
  // comma or a closing bracket should stand.
  EXPECT_EQ(fields_list(*fields, "i").error(), "第 10 行：Type T 的 i：第 7 个字符处应该是 , 或 ]");
  EXPECT_EQ(fields_list(*fields, "j").error(), "第 11 行：Type T 的 j 要写成列表 [a, b] 或 {键: 值}");
  EXPECT_TRUE((*fields_collection(*fields, "h"))->is_map());
  EXPECT_EQ(*fields_collection(*fields, "missing"), std::nullopt);

  EXPECT_EQ(**fields_raw_text(*fields, "k"), "[x,  y]");  // kept as written
  // Raw text is still parsed before it is handed out: k keeps its double space, but the malformed
  // i is refused with the same message as from the list getter.
  EXPECT_EQ(fields_raw_text(*fields, "i").error(), "第 10 行：Type T 的 i：第 7 个字符处应该是 , 或 ]");
  EXPECT_EQ(fields_line(*fields, "b"), 3u);
  EXPECT_EQ(fields_line(*fields, "missing"), std::nullopt);
  ASSERT_NE(fields_find(*fields, "j"), nullptr);
  EXPECT_EQ(fields_find(*fields, "J"), nullptr);

  // The first failing entry stops the walk over all pairs.
  EXPECT_EQ(fields_pairs(*fields).error(), "第 6 行：Type T 的 e 有空格，要加引号");
  FmDocument small = parse("Components:\n    x = \"1\"\n    y = [a]\n");
  auto pairs = fields_pairs(*fields_of_any(small.body, "B"));
  ASSERT_TRUE(pairs);
  ASSERT_EQ(pairs->size(), 2u);
  EXPECT_EQ((*pairs)[1].name, "y");
  // The walk over pairs lets a list through as its literal text, although the single text getter
  // refuses lists.
  EXPECT_EQ((*pairs)[1].text, "[a]");
  EXPECT_EQ((*pairs)[1].line, 3u);
}

TEST(FmStrict, Children) {
  // A child is identified by kind and name together, so Property color and Event color can stand
  // side by side.
  FmDocument doc = parse(
      "Components:\n"
      "    Property color:\n"
      "    Event color:\n"
      "    Property size:\n");
  auto ok = fields_check_children(doc.body.children, "Type T", {"Property", "Event"});
  ASSERT_TRUE(ok) << ok.error();
  EXPECT_EQ(ok->size(), 3u);

  doc = parse("Components:\n    Property color:\n    Property color:\n");
  EXPECT_EQ(fields_check_children(doc.body.children, "Type T", {"Property"}).error(),
            "第 3 行：Type T 里 Property color 写了两次（第 2 行已经写过）");
  doc = parse("Components:\n    Propety color:\n");
  EXPECT_EQ(fields_check_children(doc.body.children, "Type T", {"Property", "Event"}).error(),
            "第 2 行：Type T 里不能有 Propety；是不是 Property？");
}

}  // namespace
