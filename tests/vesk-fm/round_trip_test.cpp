// Parse, write, parse again: every fixture document (and the edge texts below) comes back as
// the same tree, from LF and from CR LF input alike.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "tree_equal.h"
#include "vesk-fm/document.h"
#include "vesk-fm/writer.h"
#include "vesk-pal/text.h"

using namespace vesk_fm;

namespace {

std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return std::move(s).str();
}

std::string with_crlf(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (c == '\n') out.push_back('\r');
    out.push_back(c);
  }
  return out;
}

std::string without_cr(std::string_view text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i)
    if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')) out.push_back(text[i]);
  return out;
}

void expect_round_trip(const std::string& text, const std::string& label) {
  for (const std::string& input : {without_cr(text), with_crlf(without_cr(text))}) {
    auto first = fm_parse_document(input);
    ASSERT_TRUE(first) << label << ": " << first.error();
    std::string written = fm_write_document(*first);
    auto second = fm_parse_document(written);
    ASSERT_TRUE(second) << label << ": " << second.error() << "\n" << written;
    EXPECT_EQ(tree_difference(*first, *second), "") << label << "\n" << written;
    // Writing is stable: the written text writes back to itself.
    EXPECT_EQ(fm_write_document(*second), written) << label;
  }
}

TEST(FmRoundTrip, EveryFixture) {
  const std::filesystem::path dir = std::filesystem::path(TOLVA_SOURCE_DIR) / "tests/fixtures/fm";
  size_t seen = 0;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(dir)) {
    if (entry.path().extension() != ".fm") continue;
    std::string text = read_file(entry.path());
    if (!fm_parse_document(text)) continue;  // the fixtures of bad input
    expect_round_trip(text, entry.path().filename().string());
    ++seen;
  }
  EXPECT_GT(seen, 0u);
  expect_round_trip(read_file(std::filesystem::path(TOLVA_SOURCE_DIR) /
                              "src/vesk-metadata/metadata/keywords_zh.fm"),
                    "keywords_zh.fm");
}

// Entries whose written form needs care: arrows next to a final colon, quotes and escapes,
// odd titles, kinds kept as written.
TEST(FmRoundTrip, AwkwardEntries) {
  const char* texts[] = {
      "Form A:\n    x->y:\n    a<-b:\n    c<->d:\n    e -> f=g:\n",
      "Form A:\n    = 5\n    t = \"\"\n    u = \"a\\\\b\\\"c\\r\\n\\t\"\n    v = \"open\n    w = \"\\\"\n",
      "Form A:\n    b = TRUE\n    n = Null\n    i = $ff\n    f = 5.\n    l = [a,  b\n    p = Pump at 1,2\n",
      "Form A:\n    Panel a:b:\n    Btn x->y:\n        q = 1\n",
      "Form A:\n    pts:\n        \"\":\n            k = w\n        \"\\\"\":\n        \"10, 20\"\n        1,2\n",
      "Form A:\n    a< -> b\n    c<-d -> e\n    f <- g\n    -> h\n    i ->\n",
      "Form A:\n    blk:\n        \"t\":\n            f = 1\n    onX -> y\n    z <- w\n    after:\n",
      "Project:\n    entryForm = Main\n    Form Main:\n        Button b:\n",
  };
  for (const char* text : texts) expect_round_trip(text, text);
}

}  // namespace
