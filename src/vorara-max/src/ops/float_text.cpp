// float_repr_text: Python's repr of a double from the shortest round-trip digits.
#include "ops/float_text.h"

#include <charconv>
#include <cmath>
#include <cstdlib>

namespace vorara_max {

std::string float_repr_text(double x) {
  if (std::isnan(x)) return "nan";
  if (std::isinf(x)) return x > 0 ? "inf" : "-inf";
  // -0.0 also compares equal to 0, so the sign has to come from signbit.
  if (x == 0) return std::signbit(x) ? "-0.0" : "0.0";
  // Shortest round-trip digits in scientific form: "d[.ddd]e[+-]XX".
  char buf[64];
  auto res = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::scientific);
  std::string_view sci(buf, static_cast<size_t>(res.ptr - buf));
  std::string out;
  if (sci.front() == '-') {
    out.push_back('-');
    sci.remove_prefix(1);
  }
  size_t e = sci.find('e');
  std::string digits;
  for (char c : sci.substr(0, e))
    if (c != '.') digits.push_back(c);
  // to_chars writes no terminator, so the exponent is copied into a string before atoi reads it.
  int exp = std::atoi(std::string(sci.substr(e + 1)).c_str());
  int n = static_cast<int>(digits.size());
  if (exp >= -4 && exp <= 15) {
    if (exp < 0) {
      // 0.00012 has digits "12" and exp -4: "0.", three zeros, then "12".
      out += "0.";
      out.append(static_cast<size_t>(-exp - 1), '0');
      out += digits;
    } else if (exp + 1 >= n) {
      // 1500.0 has digits "15" and exp 3, so 3 + 1 - 2 = 2 zeros are added before ".0".
      out += digits;
      out.append(static_cast<size_t>(exp + 1 - n), '0');
      out += ".0";
    } else {
      // 12.5 has digits "125" and exp 1: two digits go before the point and "5" after it.
      out.append(digits, 0, static_cast<size_t>(exp + 1));
      out.push_back('.');
      out.append(digits, static_cast<size_t>(exp + 1));
    }
    return out;
  }
  out.push_back(digits[0]);
  if (n > 1) {
    out.push_back('.');
    out.append(digits, 1);
  }
  out.push_back('e');
  out.push_back(exp < 0 ? '-' : '+');
  int a = std::abs(exp);
  // Pads the exponent to at least two digits: 1e-05, but 1e+100.
  if (a < 10) out.push_back('0');
  out += std::to_string(a);
  return out;
}

}  // namespace vorara_max
