// Differential tables against CPython (python3 run at test time through python_oracle.py):
// format() of ints and floats, % on ints and floats at precisions 0 to 17, round() half to
// even, int() and float() of ASCII text. Cases where VoraRa deliberately differs are kept out
// of these tables and pinned in the Divergences test at the end, which also checks that
// CPython really answers otherwise.
#include <nlohmann/json.hpp>

#include <bit>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>

#include "format_fixture.h"
#include "vesk-pal/text.h"
#include "vorara-max/format/conversions.h"
#include "vorara-max/format/format_spec.h"
#include "vorara-max/format/percent.h"

namespace vorara_max::testing {
namespace {

using Json = nlohmann::ordered_json;

// A test value and its encoding for the oracle.
struct Enc {
  Value v;
  Json j;
};

// Runs each case through our code at once and keeps it for CPython, which answers the whole batch
// in a single process at the end. The Enc builders make a value together with its JSON form, and
// the add_ methods evaluate the case and store it with our text. compare_with_python then calls
// oracle and matches the two lists by position. Errors are compared as text like results, so their
// wording counts too.
class PythonDiffTest : public FormatTest {
 protected:
  // Integers travel as decimal text, the same form bigv uses for values that no 64-bit number can
  // hold.
  Enc iv(int64_t x) { return {i(x), Json{{"int", std::to_string(x)}}}; }
  Enc bigv(const std::string& dec) { return {big(dec), Json{{"int", dec}}}; }
  Enc fv(double x) {
    char hex[24];
    // The double is sent as its 64 bits in 16 hex digits, so 1.0 becomes 3ff0000000000000. JSON
    // numbers have no infinity or NaN, and this form also keeps the sign of -0.0 and the last bit
    // of every value.
    std::snprintf(hex, sizeof hex, "%016llx",
                  static_cast<unsigned long long>(std::bit_cast<uint64_t>(x)));
    return {f(x), Json{{"float", hex}}};
  }
  Enc sv(const std::string& text) { return {s(text), Json{{"str", text}}}; }
  Enc bv(bool x) { return {b(x), Json{{"bool", x}}}; }
  Enc nv() { return {Value::none(), Json{{"none", nullptr}}}; }
  Enc tv(const std::vector<Enc>& items) {
    std::vector<Value> vs;
    // An explicit array makes an empty tuple encode as [] rather than null, which is what a
    // default Json would give.
    Json j = Json::array();
    for (const auto& e : items) {
      vs.push_back(e.v);
      j.push_back(e.j);
    }
    return {tuple(vs), Json{{"tuple", j}}};
  }
  Enc dv(const std::vector<std::pair<Enc, Enc>>& pairs) {
    std::vector<std::pair<Value, Value>> vs;
    Json j = Json::array();
    for (const auto& [k, v] : pairs) {
      vs.emplace_back(k.v, v.v);
      // Pairs are stored as two-element arrays because a key may be an int, while a member name in
      // a JSON object can only be a string.
      j.push_back(Json::array({k.j, v.j}));
    }
    return {dict(vs), Json{{"dict", j}}};
  }

  // Takes the repr rather than the plain text, so that the int 2 and the float 2.0 stay distinct
  // in the comparison.
  template <class R>
  std::string value_text(R&& r) {
    return repr_of(std::forward<R>(r));
  }

  // The only place that fills the two lists. Entry k of cases_ must describe the same case as
  // entry k of ours_, because the answers are matched by index alone.
  void add(Json c, std::string ours) {
    cases_.push_back(std::move(c));
    ours_.push_back(std::move(ours));
  }
  void add_format(const Enc& e, const std::string& spec) {
    add(Json{{"op", "format"}, {"v", e.j}, {"spec", spec}}, text_of(format_value(heap(), e.v, spec)));
  }
  void add_percent(const std::string& fmt, const Enc& args) {
    add(Json{{"op", "percent"}, {"fmt", fmt}, {"args", args.j}},
        text_of(percent_format_text(heap(), fmt, args.v)));
  }
  void add_int(const std::string& text) {
    add(Json{{"op", "int"}, {"text", text}}, value_text(int_from_value(heap(), s(text))));
  }
  void add_int_base(const std::string& text, int base) {
    add(Json{{"op", "int_base"}, {"text", text}, {"base", base}},
        value_text(int_from_text_with_base(heap(), s(text), i(base))));
  }
  void add_float(const std::string& text) {
    add(Json{{"op", "float"}, {"text", text}}, value_text(float_from_value(heap(), s(text))));
  }
  void add_round(const Enc& e, std::optional<int64_t> nd) {
    Json c{{"op", "round"}, {"v", e.j}};
    // The key is left out when no digit count was given, since round(2.5) and round(2.5, 0) differ
    // in Python: the first returns the int 2, the second the float 2.0.
    if (nd) c["nd"] = *nd;
    add(std::move(c), value_text(round_number(heap(), e.v, nd.has_value(), nd.value_or(0))));
  }

  // CPython's answers for the cases added so far; none when python3 cannot be run.
  std::optional<std::vector<std::string>> oracle() {
    namespace fs = std::filesystem;
    // The process id and the test name keep test processes that run at the same time out of each
    // other's files.
    fs::path dir = fs::temp_directory_path() /
                   ("om_format_diff_" + std::to_string(::getpid()) + "_" +
                    ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(dir);
    fs::path in = dir / "cases.json", out = dir / "results.json";
    // The stream is a temporary, so it is flushed and closed at the end of this statement, before
    // python3 opens the file.
    std::ofstream(in) << Json(cases_).dump();
    // TOLVA_SOURCE_DIR has to be a string literal, as it is joined to its neighbours at compile
    // time. The single quotes keep a path with spaces in one shell argument.
    std::string cmd = "python3 '" TOLVA_SOURCE_DIR "/tests/vorara-max-format/python_oracle.py' '" +
                      in.string() + "' '" + out.string() + "'";
    int rc = std::system(cmd.c_str());
    std::optional<std::vector<std::string>> results;
    // A nonzero status covers both an interpreter that cannot be started and a script that failed;
    // in either case the caller gets an empty optional.
    if (rc == 0) {
      Json j = Json::parse(std::ifstream(out));
      // Major and minor version are folded into one number, so 3.11 becomes 311. A lower version
      // marks the test as failed, but the results are still read.
      EXPECT_GE(j["version"][0].get<int>() * 100 + j["version"][1].get<int>(), 311)
          << "the oracle is CPython 3.11 or later";
      results = j["results"].get<std::vector<std::string>>();
    }
    fs::remove_all(dir);
    return results;
  }

  // Compares every case with CPython and lists the first mismatches.
  void compare_with_python() {
    auto theirs = oracle();
    // GTEST_FAIL returns from this method, so the dereferences below are reached only with results
    // in hand.
    if (!theirs) GTEST_FAIL() << "python3 is not available (scripts/bootstrap installs it)";
    // Equal sizes are a precondition of the loop, which indexes both lists with the same k.
    ASSERT_EQ(theirs->size(), ours_.size());
    size_t mismatches = 0;
    for (size_t k = 0; k < ours_.size(); ++k) {
      if (ours_[k] == (*theirs)[k]) continue;
      // Only the first 25 mismatches are printed, but all are counted: 40 of them give 25 reports
      // and a final total of 40.
      if (++mismatches <= 25)
        ADD_FAILURE() << cases_[k].dump() << "\n  ours:    " << ours_[k]
                      << "\n  CPython: " << (*theirs)[k];
    }
    EXPECT_EQ(mismatches, 0u) << "of " << ours_.size() << " cases";
  }

  // Values that stress rounding: ties in binary and in decimal, range ends, and random
  // doubles of every magnitude from a fixed seed.
  std::vector<double> float_samples() {
    std::vector<double> xs = {0.0, -0.0, 0.1, 0.5, 1.5, 2.5, -2.5, 2.675, 1.0 / 3, 123.456,
                              1e16, 1.5e16, 1e-5, 1e-4, 9.995, 0.125, 0.375, 1e22, 1e23,
                              1e100, 1.7976931348623157e308, 5e-324, 2.2250738585072014e-308,
                              123456789.125, 0.000123456, 9.5, 10.5, 0.05, 1234.5, 99.995,
                              1e15, 999999.5, 0.0009765625, 7.0, -1234567.875, 3.14159,
                              4.35, 0.45, 1e-310, 9.999999999999999e22, 12345.678};
    // The generator's sequence is fixed by the C++ standard, and the code takes remainders instead
    // of using library distributions, whose output may differ between implementations. The same
    // seed therefore gives the same samples everywhere.
    std::mt19937_64 rng(20261221);
    for (int k = 0; k < 120; ++k) {
      // Random bits with the exponent kept within about 1e-30 .. 1e30.
      uint64_t bits = rng();
      // 1023 is the exponent bias of a double, so the true exponent runs from -100 to 99. The
      // field never becomes 0 or 2047, which rules out zeros, subnormals, infinities and NaN here.
      uint64_t exponent = 1023 - 100 + rng() % 200;
      // The mask keeps the sign bit and the 52 fraction bits and clears the 11 exponent bits,
      // which are then filled with the chosen value.
      bits = (bits & 0x800FFFFFFFFFFFFFull) | (exponent << 52);
      xs.push_back(std::bit_cast<double>(bits));
    }
    for (int k = 0; k < 60; ++k) {
      // Decimal halves: n + 0.5 / 10^d, which sit near a decimal tie.
      int d = 1 + static_cast<int>(rng() % 6);
      double n = static_cast<double>(rng() % 100000);
      // With n = 123 and d = 2 this is 123.5 / 100 = 1.235, a tie at two decimals on paper. The
      // stored double usually lies slightly to one side, and correct rounding must follow that
      // side.
      xs.push_back((n + 0.5) / std::pow(10.0, d));
    }
    return xs;
  }

  // Googletest builds a new fixture object for each test, so both lists start empty every time.
  std::vector<Json> cases_;
  std::vector<std::string> ours_;
};

TEST_F(PythonDiffTest, FormatIntegers) {
  std::vector<Enc> values = {iv(0), iv(1), iv(-1), iv(7), iv(42), iv(-42), iv(255), iv(1234),
                             iv(-1234567), iv(Value::kSmallIntMax), iv(Value::kSmallIntMin),
                             bigv("140737488355328"), bigv("1000000000000000000000000000000"),
                             bigv("-999999999999999999999999999993"), bv(true), bv(false)};
  // Some specs are refused for integers, such as "q" and ".2"; they stay in the table so that the
  // error texts are compared as well.
  const char* specs[] = {"",    "d",    "5",    "<6",   "^7",   ">8",   "=+9", "+",   " ",
                         "x",   "X",    "#x",   "#X",   "o",    "#o",   "b",   "#b",  "010",
                         "08d", "+08d", "-08x", "#010b", ",",   "_",    "12,", "+,d", "_d",
                         "e",   ".3e",  "f",    ".2f",  "%",    "g",    ".3g", "G",   "n",
                         "*^11", "q",   ".2",   "=12"};
  for (const auto& v : values)
    for (const char* spec : specs) {
      // A bool without a type is formatted as text here, unlike CPython (see Divergences).
      // An unknown code names type 'int' for a bool too.
      auto type = parse_format_spec(spec)->type;
      if (v.v.is_bool() && (!type || *type == 'q')) continue;
      add_format(v, spec);
    }
  // The last three code points sit at the edges: 0x10FFFF is the highest valid one, 0x110000 is
  // one past it, and -1 is below the range.
  for (int64_t c : {65, 0x4E2D, 0x10FFFF, 0x110000, -1}) add_format(iv(c), "c");
  compare_with_python();
}

TEST_F(PythonDiffTest, FormatFloats) {
  std::vector<std::string> specs = {"", "+", " ", "<12", "^14", "=+14", "*>15", ",", "_",
                                    "#.0f", "#.0e", "#.3g", "#.0%", "+.3f", " 12.4e",
                                    ",.2f", "_.1f", "<15.3g", "015.3f", "=+12.2f", "F", "E", "G"};
  for (const char* t : {"e", "E", "f", "F", "g", "G", "%"}) {
    for (int p = 0; p <= 17; ++p) specs.push_back(vesk_pal::cat(".", p, t));
    // Large precisions run past the 17 digits that identify a double and into its exact binary
    // expansion. At 330 places even 5e-324 shows nonzero digits in fixed form.
    for (int p : {20, 25, 30, 40, 60, 100, 330}) specs.push_back(vesk_pal::cat(".", p, t));
  }
  for (int p = 0; p <= 17; ++p) specs.push_back(vesk_pal::cat(".", p));
  for (double x : float_samples()) {
    Enc e = fv(x);
    for (const auto& spec : specs) {
      // No type with a precision: CPython switches to exponent form already when the
      // exponent is precision - 1; here only from the precision on (see Divergences).
      FormatSpec fs = *parse_format_spec(spec);
      if (!fs.type && fs.precision) {
        // Precision 0 counts as one significant digit, which also keeps p - 1 below from wrapping
        // around.
        uint64_t p = *fs.precision == 0 ? 1 : *fs.precision;
        // The exponent is read from the rounded text, because rounding can raise it: 999999.5 at
        // six digits becomes 1.00000e+06, so the exponent is 6, not 5, and the case is kept. For
        // 12345.678 at five digits it is 4, equal to p - 1, and the case is skipped.
        std::string sci = format_exponent_text(std::fabs(x), static_cast<uint32_t>(p - 1), false);
        if (std::stoll(sci.substr(sci.find('e') + 1)) == static_cast<int64_t>(p) - 1) continue;
      }
      add_format(e, spec);
    }
  }
  // Infinity and NaN have a loop of their own because their texts contain no exponent for the
  // check above to read. No spec here has a precision without a type.
  for (double x : {INFINITY, -INFINITY, NAN})
    for (const char* spec : {"", "f", "e", "g", "F", "E", "G", "+", " 8", "<6", ".3f", ",", "08"})
      add_format(fv(x), spec);
  compare_with_python();
}

TEST_F(PythonDiffTest, PercentIntegersAndFloats) {
  std::vector<Enc> ints = {iv(0), iv(5), iv(-5), iv(42), iv(-1234567), iv(255),
                           bigv("123456789012345678901234567890"), bv(true)};
  for (const auto& v : ints) {
    for (int p = 0; p <= 17; ++p) {
      std::string ps = std::to_string(p);
      // Each flag set is tried without and with a width: at precision 3, "+0" gives "%+0.3d" and
      // "%+012.3d". Over 8 values, 18 precisions and 7 flag sets that makes 2016 cases.
      for (const char* flags : {"", "-", "+", " ", "0", "-0", "+0"}) {
        add_percent(std::string("%") + flags + "." + ps + "d", v);
        add_percent(std::string("%") + flags + "12." + ps + "d", v);
      }
    }
    for (const char* fmt : {"%d", "%i", "%u", "%5d", "%-5d|", "%05d", "%+d", "% d", "%x", "%X",
                            "%o", "%#x", "%#X", "%#o", "%08x", "%-8x|", "%#010x", "%+x", "%s",
                            "%r", "%8s", "%-8r|", "%f", "%.2e", "%g", "%10.3f"})
      add_percent(fmt, v);
  }
  for (double x : float_samples()) {
    Enc e = fv(x);
    for (int p = 0; p <= 17; ++p) {
      std::string ps = std::to_string(p);
      for (const char* t : {"f", "e", "E", "g", "G"}) add_percent("%." + ps + t, e);
      add_percent("%+12." + ps + "f", e);
      add_percent("%-12." + ps + "e|", e);
      add_percent("%012." + ps + "g", e);
      add_percent("% ." + ps + "F", e);
    }
    // '%d' and '%i' must write out the whole integer part, which for the largest sample is 309
    // digits long.
    for (const char* fmt : {"%f", "%e", "%g", "%s", "%r", "%d", "%i", "%#.0f", "%#g", "%.3d"})
      add_percent(fmt, e);
  }
  for (double x : {INFINITY, -INFINITY, NAN})
    for (const char* fmt : {"%f", "%e", "%g", "%F", "%+.3f", "%8.2f", "%-8e|", "%s", "%d"})
      add_percent(fmt, fv(x));
  compare_with_python();
}

TEST_F(PythonDiffTest, PercentOtherConversions) {
  Enc text = sv("abc");
  Enc d = dv({{sv("a"), sv("x")}, {sv("b"), iv(2)}, {iv(1), sv("one")}});
  // Error rows are matched word for word, so a row belongs here only if both sides use the same
  // message. Rows whose wording differs go into the Divergences test.
  const std::pair<std::string, Enc> cases[] = {
      {"%s and %r", tv({sv("a"), sv("a")})},
      {"100%%", tv({})},
      {"abc", tv({})},
      {"abc", iv(5)},
      {"%s %s", tv({iv(1)})},
      {"%s", tv({iv(1), iv(2)})},
      {"%(a)s-%(b)d", d},
      {"%(b)+05d|%(a)-4s|", d},
      {"%(a)s", tv({sv("x")})},
      {"%(c)s", d},
      {"%(a", dv({})},
      {"%5s|%-5s", tv({sv("ab"), sv("cd")})},
      {"%.2s", sv("abcdef")},
      {"%.s", text},
      {"%05s", sv("ab")},
      {"%05r", sv("ab")},
      {"%c", iv(65)},
      {"%c", sv("é")},
      {"%3c|%-3c|", tv({sv("x"), sv("y")})},
      {"%c", iv(0x110000)},
      {"%x", fv(3.0)},
      {"%d", sv("1")},
      {"%f", sv("x")},
      {"%", tv({})},
      {"%5", tv({iv(1)})},
      {"%5%", tv({})},
      {"%s", nv()},
      {"%s|%r", tv({tv({iv(1), sv("a")}), tv({})})},
      {"%-05d|%0-5d|", tv({iv(3), iv(3)})},
      {"%+ d|% +d|%++d", tv({iv(3), iv(3), iv(3)})},
      {"%# x|%#-8o|", tv({iv(255), iv(8)})},
      {"%r", fv(0.1)},
      {"%s", fv(1e16)},
  };
  for (const auto& [fmt, args] : cases) add_percent(fmt, args);
  compare_with_python();
}

TEST_F(PythonDiffTest, IntAndFloatOfText) {
  // A refused text is quoted inside the error message, so these rows compare the quoting too.
  // "\t42\n" can stay because it is accepted; a refused text with a newline inside would be quoted
  // differently by the two sides.
  for (const char* t : {"0", "-0", "+7", "007", " -1_000 ", "\t42\n", "1__0", "_1", "1_", "+_1",
                        "", "  ", "+", "-", "1 2", "+-1", "0x10", "1.0", "abc", "1e3",
                        "99999999999999999999999999", "-123456789012345678901234567890",
                        "\u3000 12 \u3000", "\u00a012", "1_000_000"})
    add_int(t);
  struct Based {
    const char* text;
    int base;
  };
  // The list type is spelled out because nested braces alone give the loop nothing to deduce it
  // from. Bases 1, 37 and -1 lie outside 0 and 2 to 36 and lead to errors.
  for (auto [t, base] : std::initializer_list<Based>{
           {"0x1F", 16}, {"0X1f", 0}, {"0b_101", 0}, {"0o17", 8}, {"0o17", 16}, {"z", 36},
           {"Z", 36}, {"012", 0}, {"000", 0}, {"0_0", 0}, {"0x", 16}, {"0x", 0}, {"0x0", 0},
           {"0x10", 36}, {"0b1", 16}, {"0x_ff", 16}, {"0x__ff", 16}, {" -0xff ", 0}, {"12", 2},
           {"1_0", 2}, {"8", 8}, {"g", 16}, {"ff", 16}, {"-ff", 16}, {"12", 1}, {"12", 37},
           {"12", -1}, {"0B11", 2}, {"1_", 0}, {"0o_7", 0}, {"0_7", 0}, {"777", 8},
           {"zz_zz", 36}, {"ffffffffffffffffffffffffffff", 16}, {"10", 3}, {"+0b", 0}})
    add_int_base(t, base);
  // Several texts lie just beside a rounding boundary. 2.4703282292062327e-324 is below half the
  // smallest subnormal and gives 0, while the same text ending in 28 gives 5e-324.
  // 1.7976931348623158e308 still rounds to the largest double, but ...159e308 becomes infinity.
  // 9007199254740993 is 2^53 + 1, a tie that goes to the even 9007199254740992.
  for (const char* t : {"1_000", "1_000.000_5", "1e1_0", "  -2.5\t", "+1", "1e-5", "1e+5", "inf",
                        "-Infinity", "iNfInItY", "NaN", "-nan", "1e400", "-1e400", "-1e-400",
                        "5.", ".5", "0.1", "_1", "1_", "1__0", "1_.5", "1._5", "-_1", "1_e5",
                        "1 000", "", "   ", "+", "-", "+-1", "--1", "infin", ".", "e5", "0x10",
                        "1,5", "1e", "2.2250738585072011e-308", "4.9406564584124654e-324",
                        "2.4703282292062327e-324", "2.4703282292062328e-324",
                        "1.7976931348623158e308", "1.7976931348623159e308",
                        "0.30000000000000001", "123456789012345678901234567890e-20",
                        "\u3000 1.5 \u3000", "9007199254740993", "1.00000000000000011102230246251565404236316680908203125"})
    add_float(t);
  compare_with_python();
}

TEST_F(PythonDiffTest, RoundHalfToEven) {
  std::vector<Enc> floats;
  for (double x : {0.5, 1.5, 2.5, -0.5, -1.5, -2.5, 3.5, 2.675, 0.125, 0.375, 1.005, 2.5e-7,
                   1e20, 123.456, -0.0, 1e300, 5e-324, 0.285, 1.0 / 3, 1234.5, 1250.0, 1350.0,
                   -2550.0, 15.0, 4.35, 9.995})
    floats.push_back(fv(x));
  for (const auto& e : floats) {
    add_round(e, std::nullopt);
    // Digit counts of 400 and 1000 exceed the decimals that any double needs, so the value has to
    // come back unchanged, even 5e-324.
    for (int64_t nd : {0, 1, 2, 3, 5, 10, 17, 400, 1000}) add_round(e, nd);
  }
  // Negative counts round to the left of the point: 1250.0 at -2 is a tie that goes to 1200.0, and
  // 1350.0 goes to 1400.0. At -400 even 1e300 collapses to zero.
  for (double x : {1234.5, 1250.0, 1350.0, -2550.0, 15.0, 25.0, 1e300, 123.456})
    for (int64_t nd : {-1, -2, -3, -400}) add_round(fv(x), nd);
  for (double x : {INFINITY, -INFINITY, NAN}) {
    // Without a digit count infinity and NaN raise an error, as no int can represent them; with a
    // count they come back as floats.
    add_round(fv(x), std::nullopt);
    add_round(fv(x), 2);
  }
  // Ties go to the even multiple with either sign: at -1, 25 gives 20, 35 gives 40 and -25 gives
  // -20, while -26 is no tie and gives -30.
  for (const auto& e : {iv(25), iv(35), iv(-25), iv(-26), iv(12345), iv(5), iv(150), iv(50),
                        bigv("123456789012345678901234567890"), bv(true), iv(0)})
    for (std::optional<int64_t> nd : {std::optional<int64_t>{}, std::optional<int64_t>{0},
                                      std::optional<int64_t>{2}, std::optional<int64_t>{-1},
                                      std::optional<int64_t>{-2}, std::optional<int64_t>{-10},
                                      std::optional<int64_t>{-1000}})
      add_round(e, nd);
  compare_with_python();
}

// VoraRa's deliberate differences: each case shows our text and checks that CPython answers
// something else, so that the table cannot silently drift from what it documents.
TEST_F(PythonDiffTest, Divergences) {
  add_format(bv(true), "5");          // a bool without a type is text: 'True '
  add_format(bv(true), "q");          // an unknown code names 'int' for a bool too
  add_format(iv(1234), "010,");       // zero padding is not grouped: '000001,234'
  add_format(iv(0xdeadbeef), "_x");   // groups of three for every base: 'de_adb_eef'
  // 255 is eight ones in binary, and groups of three make that 11,111,111.
  add_format(iv(255), ",b");
  add_format(sv("abc"), "=5");        // str takes '=' and a sign
  add_format(sv("abc"), "+5");
  add_format(fv(INFINITY), "d");      // inf and nan take any type, '%' adds no sign
  add_format(fv(NAN), "%");
  add_format(fv(12.0), ".2");         // no type with a precision: '12.0'
  // The exponent 0 equals precision - 1 here, the point at which CPython already changes to
  // exponent form and answers 1e+00.
  add_format(fv(1.0), ".1");
  add_format(fv(1.5), "n");           // 'n' is an integer type only
  add_format(fv(1.0), ".70000f");     // precision limit in Chinese
  add_percent("%a", sv("é"));         // %a is %r: nothing escaped
  add_percent("%.3x", iv(5));         // precision refused on x / X / o
  add_percent("%*d", tv({iv(5), iv(1)}));  // no '*'
  add_percent("%s", dv({{sv("a"), iv(1)}}));  // a dict supplies no positional argument
  add_percent("%05a", sv("ab"));      // '%05a' pads with zeros
  add_percent("%c", sv("ab"));        // the integer-required text for %c
  add_percent("%y", iv(1));           // no index in the unsupported-character text
  add_int("١٢");                      // only ASCII digits
  add_int("1\n2");                    // quoted unescaped
  add_float("a\\b");
  // Entry k is the text expected for the k-th add call above, so a new case has to be inserted at
  // the same position in both places.
  const std::vector<std::string> want = {
      "True ",
      "ValueError: Unknown format code 'q' for object of type 'int'",
      "000001,234",
      "de_adb_eef",
      "11,111,111",
      "  abc",
      "abc  ",
      "inf",
      "nan",
      "12.0",
      "1.0",
      "ValueError: Unknown format code 'n' for object of type 'float'",
      "ValueError: 格式精度太大（最多 65535）",
      "'é'",
      "ValueError: Precision not allowed in integer format specifier",
      "ValueError: unsupported format character '*'",
      "TypeError: not enough arguments for format string",
      "0'ab'",
      "TypeError: %c format: an integer is required, not str",
      "ValueError: unsupported format character 'y'",
      "ValueError: invalid literal for int() with base 10: '١٢'",
      "ValueError: invalid literal for int() with base 10: '1\n2'",
      "ValueError: could not convert string to float: 'a\\b'",
  };
  ASSERT_EQ(ours_.size(), want.size());
  // Our own texts are checked before the oracle is called, so they are verified even on a machine
  // where python3 cannot be run.
  for (size_t k = 0; k < want.size(); ++k) EXPECT_EQ(ours_[k], want[k]) << cases_[k].dump();
  auto theirs = oracle();
  if (!theirs) GTEST_FAIL() << "python3 is not available (scripts/bootstrap installs it)";
  // The test is reversed on purpose: a row fails as soon as CPython gives our text, which means it
  // is no longer a difference and belongs in one of the compared tables.
  for (size_t k = 0; k < want.size(); ++k)
    EXPECT_NE((*theirs)[k], want[k]) << "CPython agrees now: " << cases_[k].dump();
}

}  // namespace
}  // namespace vorara_max::testing
