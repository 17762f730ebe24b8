// The math functions through the module-function dispatcher: keyword and count checks, the
// argument conversion, rounding to integers, domain and range errors, gcd and isclose.
#include "sysmods_fixture.h"

namespace sysmods_test {
namespace {

using Math = ScriptTest;

TEST_F(Math, DispatcherChecksKeywordsThenCountThenTypes) {
  expect_all({
      {"import math\nmath.sqrt(2, 3)", "TypeError: math.sqrt() 的参数个数不对（2 个）"},
      {"import math\nmath.sqrt(x=4)", "TypeError: math.sqrt() got an unexpected keyword argument 'x'"},
      {"import math\nmath.sqrt(1, 2, x=4)", "TypeError: math.sqrt() got an unexpected keyword argument 'x'"},
      {"import math\nmath.sqrt('4')", "TypeError: math.sqrt：must be real number, not str"},
      {"import math\nmath.atan2(1, None)", "TypeError: math.atan2：must be real number, not NoneType"},
      {"import math\nmath.sqrt(10**400)", "OverflowError: int too large to convert to float"},
      {"import math\nmath.hypot(1, 2, 3)", "TypeError: math.hypot() 的参数个数不对（3 个）"},
      {"import math\nmath.log()", "TypeError: math.log() 的参数个数不对（0 个）"},
      {"import math\nmath.isclose(1, 2, tol=1)", "TypeError: math.isclose() got an unexpected keyword argument 'tol'"},
  });
}

TEST_F(Math, RoundingToIntegers) {
  expect_all({
      {"import math\nprint(math.floor(2.5), math.ceil(-2.5), math.trunc(-2.7), math.floor(True), math.ceil(-0.5), math.floor(-1e-300))",
       "2 -2 -2 1 0 -1\n"},
      {"import math\nprint(math.floor(1e300) == 10**300 + (math.floor(1e300) - 10**300), math.floor(1e300) % 2**900, math.ceil(2.0**60) == 2**60, math.floor(10**30) == 10**30)",
       "True 0 True True\n"},
      {"import math\nprint(math.floor(2**47), math.floor(-2.0**47), math.floor(2.0**47))",
       "140737488355328 -140737488355328 140737488355328\n"},
      {"import math\nclass C:\n    def __floor__(self):\n        return 'f'\nprint(math.floor(C()))", "f\n"},
      {"import math\nmath.floor(float('nan'))", "ValueError: cannot convert float to integer"},
      {"import math\nmath.ceil(float('-inf'))", "OverflowError: cannot convert float to integer"},
      {"import math\nmath.trunc('1')", "TypeError: math.trunc：must be real number, not str"},
  });
}

TEST_F(Math, DomainAndRangeErrors) {
  expect_all({
      {"import math\nmath.sqrt(-1)", "ValueError: expected a nonnegative input, got -1.0"},
      {"import math\nprint(math.sqrt(float('nan')), math.log(float('nan')), math.log(8, 2), math.log(2, 1))",
       "nan nan 3.0 inf\n"},
      {"import math\nmath.log(0)", "ValueError: math domain error"},
      {"import math\nmath.log10(float('nan'))", "ValueError: math domain error"},
      {"import math\nmath.log2(-1)", "ValueError: math domain error"},
      {"import math\nmath.asin(1.5)", "ValueError: math domain error"},
      {"import math\nmath.acos(float('nan'))", "ValueError: math domain error"},
      {"import math\nmath.exp(1000)", "OverflowError: math range error"},
      {"import math\nprint(math.exp(float('inf')), math.exp(-1000), math.sinh(1000), math.sin(float('inf')))",
       "inf 0.0 inf nan\n"},
      {"import math\nmath.fmod(1, 0)", "ValueError: math domain error"},
      {"import math\nprint(math.pow(-8, 1/3), math.pow(0, -1), math.fmod(-7, 3), math.copysign(3, -0.0))",
       "nan inf -1.0 -3.0\n"},
  });
}

TEST_F(Math, OtherFunctions) {
  expect_all({
      {"import math\nprint(math.hypot(3, 4), math.fabs(-2), math.radians(180), math.degrees(math.pi), math.atan2(1, 1) * 4 == math.pi)",
       "5.0 2.0 3.141592653589793 180.0 True\n"},
      {"import math\nprint(math.isnan(float('nan')), math.isinf(-float('inf')), math.isfinite(1e308), math.isfinite(float('nan')))",
       "True True True False\n"},
      {"import math\nprint(math.gcd(), math.gcd(12, -18, 30), math.gcd(0, 0), math.gcd(True, 4), math.gcd(2**100, 2**70 * 3) == 2**70)",
       "0 6 0 1 True\n"},
      {"import math\nmath.gcd(1.0)", "TypeError: gcd() 的参数要是整数"},
      {"import math\nprint(math.isclose(1.0, 1.0 + 1e-10), math.isclose(float('inf'), 1.0), math.isclose(float('inf'), float('inf')), math.isclose(1, 1.1, rel_tol=0.2), math.isclose(0, 1e-12, abs_tol=1e-9), math.isclose(float('nan'), 1.0))",
       "True False True True True False\n"},
      {"import math\nmath.isclose(1)", "TypeError: math.isclose() 的参数个数不对（1 个）"},
      {"import math\nmath.isclose(1, 2, rel_tol='x')", "TypeError: math.isclose：must be real number, not str"},
  });
}

}  // namespace
}  // namespace sysmods_test
