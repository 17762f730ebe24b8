// parse_float_text: the cases of its grammar, and CPython's float() on the texts both accept.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>

#include "vorara/debug/number_text.h"
#include "vorara/num.h"

namespace {

using vorara::debug::parse_float_text;

// Results are compared as text, so that values which double comparison blurs stay apart: nan
// equals nan here, and "-0.0" differs from "0.0". A text that does not parse becomes "fail", so
// one EXPECT_EQ covers both outcomes.
std::string show(std::optional<double> v) { return v ? vorara::py_float_repr(*v) : "fail"; }

TEST(number_text, Grammar) {
  // The last rows sit at the edges of double. 4.9e-324 rounds to the smallest subnormal, whose
  // repr is 5e-324, while 2e-324 is less than half of it and rounds to 0.0. An overflow gives inf
  // and an underflow keeps its sign; neither is a parse failure.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"1_000", "1000.0"},        {"1_000.000_5", "1000.0005"},   {"1e1_0", "10000000000.0"},
      {"_1", "fail"},             {"1_", "fail"},                 {"1__0", "fail"},
      {"1_.5", "fail"},           {"1._5", "fail"},               {"-_1", "fail"},
      {"1_e5", "fail"},           {"  -2.5\t", "-2.5"},           {"\u30001.5\u3000", "1.5"},
      {"\u00A07\u2028", "7.0"},   {"1 000", "fail"},              {"", "fail"},
      {"   ", "fail"},            {"+", "fail"},                  {"-", "fail"},
      {"+-1", "fail"},            {"--1", "fail"},                {"+1", "1.0"},
      {"1e-5", "1e-05"},          {"1e+5", "100000.0"},           {"inf", "inf"},
      {"-Infinity", "-inf"},      {"NaN", "nan"},                 {"infin", "fail"},
      {"1e400", "inf"},           {"-1e-400", "-0.0"},            {"5.", "5.0"},
      {".5", "0.5"},              {".", "fail"},                  {"e5", "fail"},
      {"0x10", "fail"},           {"1,5", "fail"},                {"\x1c" "1", "fail"},
      {"4.9e-324", "5e-324"},     {"2e-324", "0.0"},            {"1.7976931348623157e308", "1.7976931348623157e+308"},
  };
  for (const auto& [text, want] : cases) EXPECT_EQ(show(parse_float_text(text)), want) << text;
}

// CPython's float() on texts whose grammar both share (no U+001C…U+001F, which Python also
// strips but the Unicode White_Space set does not hold).
TEST(number_text, AgreesWithCPython) {
  // 9007199254740993 is 2^53 + 1, halfway between two doubles, and must round to the even one,
  // 9007199254740992.
  const std::vector<std::string> texts = {"0.1", "-0.0", "1e22", "123456789012345678901234567890", "2.2250738585072011e-308",
                                          "9007199254740993", "1_2.3_4e-1_0", " 3.14 ", "1e-320", "0.30000000000000004",
                                          "179769313486231580793728971405303415079934132710037826936173778980444968292764750946649017977587207096330286416692887910946555547851940402630657488671505820681908902000708383676273854845817711531764475730270069855571366959622842914819860834936475292719074168444365510704342711559699508093042828", "Inf", "-nan"};
  // The doubled backslash leaves \x00 for Python to read as NUL. The input ends in NUL, so split
  // yields one empty last piece, which [:-1] drops.
  std::string script = "import sys\nfor t in sys.stdin.read().split('\\x00')[:-1]:\n    print(repr(float(t)))\n";
  std::string input;
  // The literal "\0" would append nothing, because a C string ends at its first NUL; the counted
  // constructor appends one real NUL.
  for (const auto& t : texts) input += t + std::string(1, '\0');
  // mkstemp writes the chosen name over the XXXXXX, so the template has to be a writable array.
  char path[] = "/tmp/float-py-XXXXXX";
  const int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  FILE* f = fdopen(fd, "w");
  std::fputs(script.c_str(), f);
  // Closing flushes the script to disk; python3 reads it by path as soon as popen starts it.
  std::fclose(f);
  char in_path[] = "/tmp/float-in-XXXXXX";
  const int in_fd = mkstemp(in_path);
  f = fdopen(in_fd, "w");
  // The input holds NULs, so it is written by length; fputs would stop after the first text.
  std::fwrite(input.data(), 1, input.size(), f);
  std::fclose(f);
  FILE* p = popen(("python3 " + std::string(path) + " < " + in_path).c_str(), "r");
  ASSERT_NE(p, nullptr);
  char buf[512];
  for (const auto& t : texts) {
    ASSERT_NE(std::fgets(buf, sizeof buf, p), nullptr) << t;
    std::string want(buf);
    // fgets keeps the newline that print wrote, and show has none.
    want.pop_back();
    EXPECT_EQ(show(parse_float_text(t)), want) << t;
  }
  // pclose waits for the child, so the files are removed after python3 has finished with them.
  pclose(p);
  std::remove(path);
  std::remove(in_path);
}

}  // namespace
