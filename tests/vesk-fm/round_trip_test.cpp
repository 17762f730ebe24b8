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
      // Arrows that would join their neighbours into "<->" once written without spaces (found by
      // the fuzzer): an event named "<", a one-way binding from ">:".
      "Chat:\n    <\x17->:\n",
      "Chat:\n    <-\x1a>:\n",
  };
  for (const char* text : texts) expect_round_trip(text, text);
}

}  // namespace

namespace {

// Random texts made of the format's own pieces: whatever parses must write back to the same
// tree, and nothing may crash on the way (collections inside are parsed too).
TEST(FmRoundTrip, RandomDocuments) {
  const char* pieces[] = {"x", "x", "Panel p:", "Label l x:", "y1", " = ", "=",
                          "->", "<-", "<->", ":", "\"", "\\", "[", "]", "{", "}", ",", "1",
                          ".", "e", " at ", "#", " ", "\t", "Button b", "onClick", "pts:",
                          "\"t\":", "10, 20", "null", "\r", "温度"};
  uint64_t state = 0x9E3779B97F4A7C15ull;
  auto next = [&state] {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    return state;
  };
  size_t parsed = 0;
  for (int round = 0; round < 50000; ++round) {
    std::string text = "Form A:\n";
    size_t lines = next() % 12;
    for (size_t l = 0; l < lines; ++l) {
      text += std::string(4 * (1 + next() % 4), ' ');
      size_t count = 1 + next() % 5;
      for (size_t i = 0; i < count; ++i) text += pieces[next() % std::size(pieces)];
      text += next() % 3 == 0 ? "\r\n" : "\n";
    }
    auto first = fm_parse_document(text);
    if (!first) continue;
    ++parsed;
    for (const FmProperty& p : first->body.properties)
      if (p.value.is_literal()) (void)fm_parse_collection(p.value.text());
    std::string written = fm_write_document(*first);
    auto second = fm_parse_document(written);
    ASSERT_TRUE(second) << second.error() << "\n--- input\n" << text << "\n--- written\n" << written;
    ASSERT_EQ(tree_difference(*first, *second), "") << "\n--- input\n" << text << "\n--- written\n" << written;
  }
  EXPECT_GT(parsed, 2000u);  // the generator does reach valid documents
}

}  // namespace
