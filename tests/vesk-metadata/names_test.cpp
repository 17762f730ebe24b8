// The Chinese name tables and the keyword table: the embedded texts and the load rules.
#include "vesk-metadata/names.h"

#include <gtest/gtest.h>

namespace vesk_metadata {
namespace {

// The tables are lists of pairs in the order of the text, so front, back and fixed positions can
// be checked. v2_counts is separate data and not the size of the tables: it says 34 types where
// the table has 42.
TEST(NameTables, EmbeddedTablesKeepTheirOrder) {
  const NameTables& t = name_tables();
  EXPECT_EQ(t.types.size(), 42u);
  EXPECT_EQ(t.events.size(), 41u);
  EXPECT_EQ(t.properties.size(), 211u);
  EXPECT_EQ(t.methods.size(), 48u);
  EXPECT_EQ(t.v2_counts, (std::map<std::string, uint64_t>{
                             {"events", 27}, {"methods", 23}, {"properties", 164}, {"types", 34}}));
  EXPECT_EQ(t.types.front(), (std::pair<std::string, std::string>{"Region", "区域"}));
  EXPECT_EQ(t.types.back(), (std::pair<std::string, std::string>{"VeskSkill", "技能"}));
  EXPECT_EQ(t.properties.at(8), (std::pair<std::string, std::string>{"period", "周期/时长"}));
  // Method keys carry their type, as in VoraRa.post, while the keys of the other tables checked
  // here are plain names.
  EXPECT_EQ(t.methods.back(), (std::pair<std::string, std::string>{"VoraRa.post", "触发"}));
}

TEST(KeywordTable, EmbeddedTableHasEveryKeyword) {
  const KeywordTable& k = keyword_table();
  ASSERT_EQ(k.pairs.size(), 37u);
  EXPECT_EQ(k.pairs.front(), (std::pair<std::string, std::string>{"如果", "if"}));
  EXPECT_EQ(k.pairs.back(), (std::pair<std::string, std::string>{"情况", "case"}));
  std::map<std::string, std::string> by_keyword;
  // Turns the table round to search by keyword. 37 pairs against the 37 different keywords listed
  // below leave no room for an extra or a repeated one: a repeat would overwrite an entry here and
  // leave some keyword missing.
  for (const auto& [zh, en] : k.pairs) by_keyword[en] = zh;
  for (const char* keyword :
       {"if",      "elif",  "else",   "while",  "for",   "in",     "break",    "continue",
        "pass",    "def",   "return", "class",  "and",   "or",     "not",      "is",
        "True",    "False", "None",   "import", "from",  "as",     "try",      "except",
        "finally", "raise", "with",   "lambda", "yield", "global", "nonlocal", "assert",
        "del",     "async", "await",  "match",  "case"}) {
    EXPECT_TRUE(by_keyword.count(keyword)) << keyword;
  }
  EXPECT_EQ(by_keyword.at("nonlocal"), "非局部");
}

const std::string kTables =
    "    Table types:\n"
    "        Button = 按钮\n"
    "    Table events:\n"
    "        click = 单击\n"
    "    Table properties:\n"
    "        text = 文本\n"
    "    Table methods:\n"
    "        Form.show = 显示\n";

std::string names_error(const std::string& counts, const std::string& tables = kTables) {
  auto loaded = load_names_from_text("Names:\n" + counts + tables);
  return loaded ? std::string("(loaded)") : loaded.error();
}

TEST(NameTables, CountsAcceptAPlusSign) {
  auto loaded = load_names_from_text(
      "Names:\n    v2_counts = {types: +34, events: 0, properties: 1, methods: 2}\n" + kTables);
  ASSERT_TRUE(loaded) << loaded.error();
  EXPECT_EQ(loaded->v2_counts.at("types"), 34u);
  EXPECT_EQ(loaded->methods.at(0).first, "Form.show");
}

TEST(NameTables, RefusedTexts) {
  const std::string f = "metadata/names_zh.fm：";
  const std::string bad_count =
      "v2_counts 的 {} 要写成 types、events、properties、methods 之一和一个数";
  // Fills the key into a fresh copy of the pattern, because std::string::replace changes the
  // string it is called on.
  auto count_message = [&](const std::string& key) {
    std::string m = bad_count;
    return f + m.replace(m.find("{}"), 2, key);
  };
  EXPECT_EQ(names_error("    v2_counts = {types: -1}\n"), count_message("types"));
  EXPECT_EQ(names_error("    v2_counts = {types: 1.5}\n"), count_message("types"));
  // The count for types is valid here, so the message has to name the unknown key widgets.
  EXPECT_EQ(names_error("    v2_counts = {types: 1, widgets: 2}\n"), count_message("widgets"));
  EXPECT_EQ(names_error("    v2_counts = {types: [1]}\n"), count_message("types"));
  EXPECT_EQ(names_error(""),
            f + "缺少 v2_counts = {types: …, events: …, properties: …, methods: …}");
  // A v2_counts of the wrong shape gives the same message as one that is absent.
  EXPECT_EQ(names_error("    v2_counts = [1]\n"),
            f + "缺少 v2_counts = {types: …, events: …, properties: …, methods: …}");
  const std::string counts = "    v2_counts = {types: 1}\n";
  EXPECT_EQ(names_error(counts, kTables + "    Table widgets:\n        a = b\n"),
            f + "第 11 行：没有 Table widgets（可以用：types、events、properties、methods）");
  // Cuts the text just before the last table, which leaves the other three intact.
  EXPECT_EQ(names_error(counts, kTables.substr(0, kTables.find("    Table methods:"))),
            f + "缺少 Table methods");
  EXPECT_EQ(names_error(counts, "    Table types:\n        a = b\n        a = c\n"),
            f + "第 5 行：Table types 的 a 写了两次（第 4 行已经写过）");
  auto wrong_root = load_names_from_text("Keywords:\n");
  EXPECT_EQ(wrong_root.error(), f + "第一行应该是 Names:");
}

std::string keywords_error(const std::string& body) {
  auto loaded = load_keywords_from_text("Keywords:\n" + body);
  return loaded ? std::string("(loaded)") : loaded.error();
}

// The value must look like a single word: a dot, a space or an empty text is refused. Each keyword
// may also have only one Chinese name, and the message then quotes the name that took it first.
TEST(KeywordTable, RefusedTexts) {
  const std::string f = "metadata/keywords_zh.fm：";
  EXPECT_EQ(keywords_error("    如果 = \"if.x\"\n"),
            f + "第 2 行：如果 对应的 if.x 不是一个英文关键字");
  EXPECT_EQ(keywords_error("    如果 = \"i f\"\n"),
            f + "第 2 行：如果 对应的 i f 不是一个英文关键字");
  // The empty value is inserted between two spaces, which is why the expected message has both of
  // them in a row.
  EXPECT_EQ(keywords_error("    如果 = \"\"\n"), f + "第 2 行：如果 对应的  不是一个英文关键字");
  EXPECT_EQ(keywords_error("    如果 = if\n    若 = if\n"), f + "第 3 行：if 已经由 如果 对应");
  EXPECT_EQ(keywords_error("    如果 = if\n    如果 = elif\n"),
            f + "第 3 行：Keywords 的 如果 写了两次（第 2 行已经写过）");
  EXPECT_EQ(keywords_error("    Table x:\n"), f + "第 2 行：Keywords 里不能有 Table（可以用：）");
  // The check looks at the form of the value and not at a list of keywords, so 0 is accepted too.
  auto ok = load_keywords_from_text("Keywords:\n    真 = True\n    零 = 0\n");
  ASSERT_TRUE(ok) << ok.error();
  EXPECT_EQ(ok->pairs.size(), 2u);
}

}  // namespace
}  // namespace vesk_metadata
