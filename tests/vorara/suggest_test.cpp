// Name suggestions: distance within two edits, characters not bytes, full lower-casing, ties.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "vorara/suggest.h"

namespace {

using namespace vorara;

std::string pick(std::string_view name, std::vector<std::string_view> candidates) {
  auto s = suggest_closest_name(name, candidates);
  return s ? std::string(*s) : "<none>";
}

TEST(SuggestClosestName, Table) {
  struct Row { const char* name; std::vector<std::string_view> candidates; const char* expected; };
  // "buton" is one edit from Button and two from Buttons, so the nearer wins although it is listed
  // second. "abx" is one edit from both abc and abd, and abc wins in either order: text, not
  // position, settles a tie. "abcd" to "badc" takes two swaps, four edits, which is over the
  // limit.
  const Row rows[] = {
      {"buton", {"Buttons", "Button"}, "Button"},
      {"abx", {"abd", "abc"}, "abc"},
      {"abx", {"abc", "abd"}, "abc"},
      {"Show", {"shaw", "show"}, "show"},
      {"visible", {"enabled", "text"}, "<none>"},
      {"x", {}, "<none>"},
      {"", {"abc", "zz", "b", "a"}, "a"},
      {"", {"abc", "abcd"}, "<none>"},
      {"温度", {"温控", "湿度值"}, "温控"},
      {"ΟΔΟΣ", {"οδος"}, "οδος"},  // final sigma after full lower-casing: distance 0
      {"ab", {"ba"}, "ba"},        // a swap costs two
      {"abcd", {"badc"}, "<none>"},
  };
  for (const Row& r : rows) EXPECT_EQ(pick(r.name, r.candidates), r.expected) << r.name;
}

TEST(SuggestClosestName, ReturnsTheCallersText) {
  const std::string a = "Button";
  const std::vector<std::string_view> candidates{a};
  auto s = suggest_closest_name("button", candidates);
  ASSERT_TRUE(s);
  // Equal pointers prove the result is a view into the caller's string, so that string must
  // outlive it.
  EXPECT_EQ(s->data(), a.data());
}

TEST(FoldedEditDistance, CountsCharacters) {
  EXPECT_EQ(folded_edit_distance("温度", "温控").first, 1u);
  EXPECT_EQ(folded_edit_distance("", "abc").first, 3u);
  EXPECT_EQ(folded_edit_distance("ΣΑΣ", "σας").first, 0u);
  EXPECT_EQ(split_code_points("a中\xF0\x9F\x98\x80"), (std::vector<char32_t>{U'a', U'中', U'\U0001F600'}));
}

}  // namespace
