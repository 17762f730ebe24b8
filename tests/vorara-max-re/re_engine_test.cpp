// The regular-expression engine on its own: every compile error with its position, the
// matcher's rules, the step limit, and deep subjects and nesting in bounded native stack.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>

#include "vorara-max/modules/re_engine.h"
#include "vesk-pal/text.h"

namespace vorara_max::re {
namespace {

// Feeds patterns to compile_regex and subjects to search_at and find_all_matches, and turns the
// outcomes into short strings that a table row can state in one field. compile_error yields the
// error text, while run and all compile, search and print spans through show, with different
// prefixes for a compile failure and a search failure. Both build a fresh Subject per call, so no
// decoded text carries over between rows. The last tests hold Subject's piecewise decoding against
// decode_text of the same bytes.
std::string compile_error(std::string_view pattern, int64_t flags = 0) {
  vesk_pal::Result<Regex> r = compile_regex(pattern, flags);
  return r ? std::string("(compiled)") : r.error();
}

// Positions count from 0 and point at the opening parenthesis of an unterminated group and at the
// backslash of \q, but at the digits of a group reference, so (a)\2 reports 4 and not 3. Rows
// without a position expect none in the text. After a*? a further + has nothing to repeat, while a
// second * straight after a* is a multiple repeat.
TEST(ReCompile, EveryErrorWithItsPosition) {
  struct Case {
    const char* pattern;
    int64_t flags;
    const char* message;
  };
  const Case cases[] = {
      {"a", kLocale, "cannot use LOCALE flag with a str pattern"},
      {"ab)", 0, "unbalanced parenthesis at position 2"},
      {"x(ab", 0, "missing ), unterminated subpattern at position 1"},
      {"(?:a", 0, "missing ), unterminated subpattern at position 0"},
      {"(?#abc", 0, "missing ), unterminated subpattern at position 0"},
      {"*a", 0, "nothing to repeat at position 0"},
      {"a|+", 0, "nothing to repeat at position 2"},
      {"{3}", 0, "nothing to repeat at position 0"},
      {"a{3,x}", 0, "nothing to repeat at position 1"},
      {"^*", 0, "nothing to repeat at position 1"},
      {"a\\b{2}", 0, "nothing to repeat at position 3"},
      {"a*?+", 0, "nothing to repeat at position 3"},
      {"a**", 0, "multiple repeat at position 2"},
      {"a{2}+", 0, "multiple repeat at position 4"},
      {"a{3,1}", 0, "min repeat greater than max repeat at position 1"},
      {"[]", 0, "unterminated character set at position 0"},
      {"ab[^a", 0, "unterminated character set at position 2"},
      {"ab\\", 0, "bad escape (end of pattern) at position 2"},
      {"[a\\", 0, "bad escape (end of pattern)"},
      {"\\q", 0, "bad escape \\q at position 0"},
      {"[a\\e]", 0, "bad escape \\e at position 2"},
      {"\\ud800", 0, "bad escape (invalid code point)"},
      {"\\U00110000", 0, "bad escape (invalid code point)"},
      {"\\x4", 0, "incomplete escape \\x at position 0"},
      {"a\\x4g", 0, "incomplete escape \\x4g at position 1"},
      {"\\u12", 0, "incomplete escape \\u at position 0"},
      {"[a-\\d]", 0, "bad character range a-\\d"},
      {"[z-a]", 0, "bad character range z-a at position 1"},
      {"(a)\\2", 0, "invalid group reference 2 at position 4"},
      {"\\1", 0, "invalid group reference 1 at position 1"},
      {"(a)\\99999999999999999999999", 0,
       "invalid group reference 99999999999999999999999 at position 4"},
      {"(?P=n)", 0, "unknown group name 'n' at position 0"},
      {"(?P<n>a)(?P<n>b)", 0, "redefinition of group name 'n' at position 8"},
      {"(?Px)", 0, "unknown extension ?P at position 0"},
      {"(?P", 0, "unknown extension ?P at position 0"},
      {"(?<name>a)", 0, "unknown extension ?< at position 0"},
      {"a(?", 0, "unknown extension ? at position 1"},
      {"(?-)", 0, "unknown extension ?) at position 0"},
      {"(?i", 0, "missing -, : or ) at position 3"},
      {"(?iz)", 0, "missing -, : or ) at position 3"},
      {"(?P<ab", 0, "missing >, unterminated name at position 4"},
      {"(a)(?P=ab", 0, "missing ), unterminated name at position 7"},
      {"(?P<1a>x)", 0, "bad character in group name '1a' at position 4"},
      {"(?P<>x)", 0, "bad character in group name '' at position 4"},
  };
  for (const Case& c : cases) EXPECT_EQ(compile_error(c.pattern, c.flags), c.message) << c.pattern;
}

TEST(ReCompile, NestingIsBoundedAtOneThousand) {
  const auto nested = [](int depth) {
    return std::string(static_cast<size_t>(depth), '(') + "a" + std::string(static_cast<size_t>(depth), ')');
  };
  EXPECT_TRUE(compile_regex(nested(1000), 0));
  EXPECT_EQ(compile_error(nested(1001)), kNestingMessage);
  EXPECT_EQ(compile_error(std::string(5000, '(') + std::string(5000, ')')), kNestingMessage);
  // These groups are unterminated as well, yet the nesting message is expected, so the depth limit
  // has to win over the missing parenthesis.
  EXPECT_EQ(compile_error(std::string(100000, '(')), kNestingMessage);
  // Sequences and alternations are not nesting.
  std::string wide;
  // Each group closes before the next one opens, so 5000 of them reach a depth of one.
  for (int i = 0; i < 5000; ++i) wide += "(?:a)|";
  EXPECT_TRUE(compile_regex(wide + "b", 0));
}

// The bits add up: a str pattern carries 32 by default, so an inline i gives 32 + 2 = 34 and an
// inline x, even after the a, gives 32 + 64 = 96. ASCII drops the 32, also when both are asked
// for. A flag scoped to a group leaves the pattern's value alone, and the bit 1 << 12 passes
// through.
TEST(ReCompile, FlagValuesAndGlobalInlineFlags) {
  struct Case {
    const char* pattern;
    int64_t flags;
    int64_t value;
  };
  const Case cases[] = {
      {"a", 0, 32},
      {"(?i)a", 0, 34},
      {"a", kAscii, 256},
      {"a", kAscii | kUnicode, 256},
      {"a(?x)b", 0, 96},
      {"(?L)(?u)a", 0, 32},
      {"(?i:a)", 0, 32},
      {"a", 1 << 12, (1 << 12) | 32},
  };
  for (const Case& c : cases) {
    vesk_pal::Result<Regex> r = compile_regex(c.pattern, c.flags);
    ASSERT_TRUE(r) << c.pattern;
    EXPECT_EQ(r->flags, c.value) << c.pattern;
  }
}

// Group 0 comes first, then the captures, as start-end pairs with the end exclusive: (a)* on aaa
// gives 0-3 2-3. A group that took no part prints as _, so the groups after it keep their place.
std::string show(const std::optional<Spans>& m) {
  if (!m) return "none";
  std::string s;
  for (const std::optional<Span>& g : *m) {
    if (!s.empty()) s += " ";
    s += g ? std::to_string(g->first) + "-" + std::to_string(g->second) : "_";
  }
  return s;
}

std::string run(std::string_view pattern, std::string_view subject, MatchMode mode,
                int64_t flags = 0, uint64_t pos = 0, uint64_t endpos = UINT64_MAX) {
  vesk_pal::Result<Regex> r = compile_regex(pattern, flags);
  if (!r) return "compile: " + r.error();
  Subject text = Subject::of(subject);
  // Two layers come back: a failed Result is a search that gave up, for instance at the step
  // limit, and a good Result holding an empty optional is a plain miss. Mixing them up would let a
  // runaway search pass for none.
  vesk_pal::Result<std::optional<Spans>> m = search_at(*r, text, pos, endpos, mode, false);
  if (!m) return "error: " + m.error();
  return show(*m);
}

// Spans count characters, not bytes: \w+ on 温度ab_1 gives 0-6 although the first two characters
// take three bytes each. endpos acts as the end of the text, so a$ matches in ab with endpos 1 and
// a lookahead cannot see the b beyond it. pos does not act as the start, so ^a fails at pos 1 of
// ba.
TEST(ReMatch, NodesAnchorsClassesAndCase) {
  constexpr auto S = MatchMode::Scan;
  constexpr auto P = MatchMode::AtPos;
  constexpr auto W = MatchMode::Whole;
  struct Case {
    const char* pattern;
    const char* subject;
    MatchMode mode;
    int64_t flags;
    const char* spans;
    uint64_t pos = 0;
    uint64_t endpos = UINT64_MAX;
  };
  // A backreference to an unset group fails, so (a)|\1b finds nothing in b. \0777 is octal 077,
  // the question mark, followed by a literal 7. A capture survives later passes that do not set
  // it, as in (?:(a)|b)* on ab, and an empty last pass does not replace it: (a*)+b on aab reports
  // 0-2, not 2-2.
  const Case cases[] = {
      {"^b", "ab", S, kMultiline, "none"},
      {"^b", "a\nb", S, kMultiline, "2-3"},
      {"a$", "a\n", S, 0, "0-1"},
      {"a\\Z", "a\n", S, 0, "none"},
      {"^a", "ba", S, 0, "none", 1},
      {"\\Aa", "ba", S, 0, "none", 1},
      {"a$", "ab", S, 0, "0-1", 0, 1},
      {"a(?=b)", "ab", S, 0, "none", 0, 1},
      {"a|ab", "ab", W, 0, "0-2"},
      {"a|ab", "ab", P, 0, "0-1"},
      {"(a)*", "aaa", P, 0, "0-3 2-3"},
      {"(?:(a)|b)*", "ab", P, 0, "0-2 0-1"},
      {"(?<=ab+)c", "abbbc", S, 0, "4-5"},
      {"(?<!a)b", "abcb", S, 0, "3-4"},
      {"(?=(a))a", "a", S, 0, "0-1 0-1"},
      {"(?!(a))b", "b", S, 0, "0-1 _"},
      {"(a)\\1", "aA", P, kIgnoreCase, "0-2 0-1"},
      {"(a)|\\1b", "b", S, 0, "none"},
      {"\\d", "\xc2\xb2", S, 0, "0-1"},
      {"\\d", "\xc2\xb2", S, kAscii, "none"},
      {"\\s", "\x1c", S, 0, "0-1"},
      {"\\s", "\x1c", S, kAscii, "none"},
      {"\\w+", "温度ab_1", S, 0, "0-6"},
      {"\\w+", "温度ab_1", S, kAscii, "2-6"},
      {"\\bb", "a b", S, 0, "2-3"},
      {"\\Bb", "ab", S, 0, "1-2"},
      {"(?i)\xc3\xa9", "\xc3\x89", P, 0, "0-1"},
      {"[\xc3\xa0-\xc3\xa4]", "\xc3\x82", P, kIgnoreCase, "0-1"},
      {"[^a-c]+", "abxyc", S, 0, "2-4"},
      {"[\\b]", "\b", P, 0, "0-1"},
      {"[a-\\b]", "b", P, 0, "0-1"},
      {"\\0777", "?7", P, 0, "0-2"},
      {"a{3", "a{3", P, 0, "0-3"},
      {"a{,2}", "aaa", P, 0, "0-2"},
      {"a{,}", "aaa", P, 0, "0-3"},
      {"a{2,3}?", "aaa", P, 0, "0-2"},
      {"(?:ab){2,}?c", "ababababc", P, 0, "0-9"},
      {"a(?i)b", "AB", P, 0, "0-2"},
      {"(?i:a)b", "AB", P, 0, "none"},
      {"((?i)a)b", "AB", P, 0, "0-2 0-1"},
      {"(?s:(?m)^a)$", "\na", S, 0, "1-2"},
      {"(?s:(?m)a$)b", "a\nb", S, 0, "none"},
      {"a b # c\n d", "abd", P, kVerbose, "0-3"},
      {"[ ]", " ", P, kVerbose, "0-1"},
      {".", "\n", S, 0, "none"},
      {".", "\n", S, kDotAll, "0-1"},
      {"(a*)+b", "aab", P, 0, "0-3 0-2"},
      {"(a|)*?b", "aab", P, 0, "0-3 1-2"},
      {"x*", "abc", S, 0, "0-0"},
      {"(?P<y>a)(?P=y)", "aa", P, 0, "0-2 0-1"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(run(c.pattern, c.subject, c.mode, c.flags, c.pos, c.endpos), c.spans) << c.pattern;
}

std::string all(std::string_view pattern, std::string_view subject, uint64_t limit = 0) {
  vesk_pal::Result<Regex> r = compile_regex(pattern, 0);
  if (!r) return "compile: " + r.error();
  Subject text = Subject::of(subject);
  vesk_pal::Result<std::vector<Spans>> ms = find_all_matches(*r, text, 0, text.length(), limit);
  if (!ms) return "error: " + ms.error();
  std::string s;
  for (const Spans& m : *ms) s += vesk_pal::cat("[", show(m), "]");
  return s;
}

// After an empty match the search has to move on, or it would find the same spot forever. An empty
// match may directly follow a longer one: a* on baa gives 0-0, then 1-3, then 3-3 at the end of
// the text.
TEST(ReMatch, RepeatedSearchesStepOverEmptyMatches) {
  EXPECT_EQ(all("x*", "abc"), "[0-0][1-1][2-2][3-3]");
  EXPECT_EQ(all("a*", "baa"), "[0-0][1-3][3-3]");
  EXPECT_EQ(all("a|", "ab"), "[0-1][1-1][2-2]");
  EXPECT_EQ(all("a", "aaa", 2), "[0-1][1-2]");
}

TEST(ReMatch, StepLimitStopsRunawaySearches) {
  const std::string limit = "error: " + std::string(kStepLimitMessage);
  // With no b to find, the nested repeats try the many ways of splitting thirty a's and pass ten
  // million steps long before those run out.
  EXPECT_EQ(run("(a*)*b", std::string(30, 'a'), MatchMode::Scan), limit);
  // Every start costs a step, so a long subject that never matches runs out too, even where
  // starts are skipped by their first character.
  const std::string long_text(10'000'001, 'x');
  EXPECT_EQ(run("y", long_text, MatchMode::Scan), limit);
  EXPECT_EQ(run("(?:y|z)", long_text, MatchMode::Scan), limit);
  EXPECT_EQ(run("y", long_text.substr(0, 9'000'000), MatchMode::Scan), "none");
  // The count is exact at the limit: one step per start for a single character (a subject of
  // n characters has n + 1 starts), five for a non-capturing group of two alternatives (the
  // group, its body, the alternation and each branch).
  EXPECT_EQ(run("y", long_text.substr(0, 9'999'999), MatchMode::Scan), "none");
  // 10,000,000 characters have 10,000,001 starts, one step too many; one character less uses
  // exactly ten million, which is still allowed.
  EXPECT_EQ(run("y", long_text.substr(0, 10'000'000), MatchMode::Scan), limit);
  EXPECT_EQ(run("(?:y|z)", long_text.substr(0, 1'999'999), MatchMode::Scan), "none");
  // 2,000,001 starts at five steps make 10,000,005, against exactly 10,000,000 in the row above.
  EXPECT_EQ(run("(?:y|z)", long_text.substr(0, 2'000'000), MatchMode::Scan), limit);
}

// Starts passed over by their first character are charged as if tried, also when the text is
// read as bytes past the decoded window: a literal, a class, and an alternation (group 2,
// alternation 1, inner group 2, inner alternation 1, then one per branch: 9 a start).
TEST(ReMatch, SkippedStartsCostTheSameOverWideText) {
  const std::string limit = "error: " + std::string(kStepLimitMessage);
  const auto wide = [](size_t n) {
    std::string t;
    t.reserve(n * 3);
    for (size_t i = 0; i < n; ++i) t += "度";
    return t;
  };
  EXPECT_EQ(run("(?:温)", wide(3'333'332), MatchMode::Scan), "none");
  // At three steps a start, 3,333,334 starts cost 10,000,002; one character less costs 9,999,999.
  EXPECT_EQ(run("(?:温)", wide(3'333'333), MatchMode::Scan), limit);
  EXPECT_EQ(run("(?:[a温])", wide(3'333'332), MatchMode::Scan), "none");
  EXPECT_EQ(run("(?:[a温])", wide(3'333'333), MatchMode::Scan), limit);
  EXPECT_EQ(run("(?:(?:温|z)|q)", wide(1'111'110), MatchMode::Scan), "none");
  // At nine steps a start, 1,111,112 starts cost 10,000,008; one character less costs 9,999,999.
  EXPECT_EQ(run("(?:(?:温|z)|q)", wide(1'111'111), MatchMode::Scan), limit);
  // The match itself is found after skipping.
  EXPECT_EQ(run("(?:(?:温|z)|q)", wide(1'000'000) + "温", MatchMode::Scan), "1000000-1000001");
}

TEST(ReMatch, LongSubjectsNeedNoNativeStack) {
  std::string text;
  for (int i = 0; i < 1'000'000; ++i) text += "ab";
  EXPECT_EQ(run("(?:ab)*", text, MatchMode::Whole), "0-2000000");
  // The capture holds just the last of the 100,000 passes, hence 199998-200000.
  EXPECT_EQ(run("(ab)*", text.substr(0, 200000), MatchMode::Whole), "0-200000 199998-200000");
  // The lazy repeat tests $ first and takes one more character on each failure, so it is resumed
  // 200,000 times before it reaches the end.
  EXPECT_EQ(run("(?:a|b)*?$", text.substr(0, 200000), MatchMode::AtPos), "0-200000");
}

// The decoded window grows both ways from wherever reading starts and agrees with a full
// decode: characters, slices and matches that look behind a late start.
TEST(ReSubject, WindowAgreesWithFullDecode) {
  std::string text;
  for (int i = 0; i < 3000; ++i) text += i % 3 == 0 ? "温" : i % 3 == 1 ? "a" : "\xf0\x9f\x98\x80";
  const std::u32string full = decode_text(text);
  Subject s = Subject::of(text);
  ASSERT_EQ(s.length(), full.size());
  // The first read lands in the middle, and the next ones jump ahead, back and to the very start,
  // so the window has to extend in both directions.
  const uint64_t order[] = {2500, 2999, 2400, 0, 1500, 1, 2998};
  for (uint64_t i : order) EXPECT_EQ(s.at(i), full[i]) << i;
  // A step of 7 shares no factor with the three-character cycle of the text, so the one-, three-
  // and four-byte characters are all visited.
  for (uint64_t i = 0; i < full.size(); i += 7) ASSERT_EQ(s.at(i), full[i]) << i;
  Subject late = Subject::of(text);
  EXPECT_EQ(late.slice(2997, 3000), "温a\xf0\x9f\x98\x80");
  EXPECT_EQ(late.slice(0, 2), "温a");
  vesk_pal::Result<Regex> r = compile_regex("(?<=温a)\\S", 0);
  ASSERT_TRUE(r);
  // A fresh Subject has read nothing before 2000, yet the lookbehind needs characters 1998 and
  // 1999. As 1998 is a multiple of 3, they are 温 and a, and the match starts right at pos.
  Subject again = Subject::of(text);
  vesk_pal::Result<std::optional<Spans>> m = search_at(*r, again, 2000, 3000, MatchMode::Scan, false);
  ASSERT_TRUE(m && *m);
  EXPECT_EQ(show(*m), "2000-2001");
}

// A scan over a text many windows long, with every kind of start: matches and slices agree
// with positions found in the fully decoded text, also for a search from a late position.
TEST(ReSubject, LongScansAgreeWithFullDecode) {
  std::string text;
  for (int i = 0; i < 40000; ++i) {
    static const char* const kParts[] = {"温", "a", "\xf0\x9f\x98\x80", "7", " ", "度", "["};
    // 5 shares no factor with 7, so each run of seven indexes uses every part once, and i / 7
    // shifts the order by one from run to run. The first run takes parts 0, 5, 3, 1, 6, 4, 2 and
    // the second begins with part 1.
    text += kParts[(i * 5 + i / 7) % 7];
  }
  const std::u32string full = decode_text(text);
  struct Case {
    const char* pattern;
    bool (*starts)(const std::u32string&, size_t);  // whether a match starts at i (one char long)
  };
  const Case cases[] = {
      {"温", [](const std::u32string& t, size_t i) { return t[i] == U'温'; }},
      {"[\\d\\[]", [](const std::u32string& t, size_t i) { return t[i] == U'7' || t[i] == U'['; }},
      {"(?:\xf0\x9f\x98\x80|\\s)", [](const std::u32string& t, size_t i) { return t[i] == U'\U0001F600' || t[i] == U' '; }},
      {"(度)", [](const std::u32string& t, size_t i) { return t[i] == U'度'; }},
      {"(?i)A", [](const std::u32string& t, size_t i) { return t[i] == U'a'; }},
  };
  for (const Case& c : cases) {
    vesk_pal::Result<Regex> r = compile_regex(c.pattern, 0);
    ASSERT_TRUE(r) << c.pattern;
    std::vector<uint64_t> want;
    for (size_t i = 0; i < full.size(); ++i)
      if (c.starts(full, i)) want.push_back(i);
    Subject subject = Subject::of(text);
    vesk_pal::Result<std::vector<Spans>> ms = find_all_matches(*r, subject, 0, subject.length(), 0);
    ASSERT_TRUE(ms) << c.pattern;
    // The sizes must agree before the loop below indexes both lists with the same k.
    ASSERT_EQ(ms->size(), want.size()) << c.pattern;
    for (size_t k = 0; k < want.size(); ++k) {
      ASSERT_EQ((*ms)[k][0]->first, want[k]) << c.pattern;
      ASSERT_EQ(decode_text(subject.slice(want[k], want[k] + 1)), full.substr(want[k], 1)) << c.pattern;
    }
    // Slices between matches, back from the end of the scan.
    EXPECT_EQ(decode_text(subject.slice(want[3], want[want.size() / 2])),
              full.substr(want[3], want[want.size() / 2] - want[3])) << c.pattern;
    Subject late = Subject::of(text);
    vesk_pal::Result<std::optional<Spans>> m =
        search_at(*r, late, 30001, late.length(), MatchMode::Scan, false);
    ASSERT_TRUE(m && *m) << c.pattern;
    // want was filled in ascending order, which lower_bound needs. The result exists because each
    // part recurs in every run of seven, far beyond 30001.
    EXPECT_EQ((**m)[0]->first, *std::lower_bound(want.begin(), want.end(), 30001)) << c.pattern;
  }
}

}  // namespace
}  // namespace vorara_max::re
