// Float digits for the format types e, f, g, % and none: std::to_chars with a precision,
// which rounds from the exact binary value of the double to the nearest decimal, ties to even
// (never printf, whose output follows the process locale).
#include <bit>
#include <charconv>
#include <cstring>
#include <cmath>
#include <cstdlib>

#include "format/format_internal.h"
#include "vorara/num.h"
#include "vorara-max/format/format_spec.h"

namespace vorara_max {

namespace {

// to_chars into a stack buffer when the text is short (the common case), else into a string
// of the largest size the text can take.
std::string to_chars_text(double magnitude, std::chars_format form, uint32_t decimals) {
  char buf[160];
  size_t need = static_cast<size_t>(decimals) + (form == std::chars_format::fixed ? 320 : 32);
  if (need <= sizeof buf) {
    auto r = std::to_chars(buf, buf + sizeof buf, magnitude, form, static_cast<int>(decimals));
    return std::string(buf, r.ptr);
  }
  std::string out(need, '\0');
  auto r = std::to_chars(out.data(), out.data() + out.size(), magnitude, form,
                         static_cast<int>(decimals));
  out.resize(static_cast<size_t>(r.ptr - out.data()));
  return out;
}

// Fixed notation by exact integer arithmetic for the common case: x = m * 2^e with e in
// -127..44 and at most 9 decimals, so that m * 10^decimals * 2^e, rounded half to even, is
// computed exactly in 128 bits. False when x is outside that range.
bool exact_fixed_small(double x, uint32_t decimals, std::string& out) {
  if (decimals > 9 || !std::isfinite(x)) return false;
  uint64_t bits = std::bit_cast<uint64_t>(x);
  int biased = static_cast<int>((bits >> 52) & 0x7FF);
  uint64_t m = bits & ((uint64_t{1} << 52) - 1);
  int e = -1074;
  if (biased != 0) {
    m |= uint64_t{1} << 52;
    e = biased - 1075;
  }
  if (e < -127 || e > 44) return false;
  static constexpr uint64_t kPow10[] = {1,      10,      100,      1000,      10000,
                                        100000, 1000000, 10000000, 100000000, 1000000000};
  unsigned __int128 n = static_cast<unsigned __int128>(m) * kPow10[decimals];
  if (e >= 0) {
    n <<= e;
  } else {
    int k = -e;  // 1..127
    unsigned __int128 rest = n & ((static_cast<unsigned __int128>(1) << k) - 1);
    n >>= k;
    unsigned __int128 half = static_cast<unsigned __int128>(1) << (k - 1);
    if (rest > half || (rest == half && (n & 1) != 0)) ++n;
  }
  // n < 2^127, so its high part by 10^19 fits 64 bits. Most values give an n of 64 bits,
  // which needs no 128-bit division.
  constexpr uint64_t k1e19 = 10000000000000000000ull;
  uint64_t hi, lo;
  if ((n >> 64) == 0) {
    const uint64_t n64 = static_cast<uint64_t>(n);
    hi = n64 >= k1e19 ? 1 : 0;
    lo = n64 - hi * k1e19;
  } else {
    hi = static_cast<uint64_t>(n / k1e19);
    lo = static_cast<uint64_t>(n % k1e19);
  }
  char digits[48];
  char* end = digits;
  if (hi != 0) {
    end = std::to_chars(digits, digits + 20, hi).ptr;
    char low[20];
    char* low_end = std::to_chars(low, low + 20, lo).ptr;
    size_t low_len = static_cast<size_t>(low_end - low);
    std::memset(end, '0', 19 - low_len);
    std::memcpy(end + 19 - low_len, low, low_len);
    end += 19;
  } else {
    end = std::to_chars(digits, digits + 20, lo).ptr;
  }
  size_t len = static_cast<size_t>(end - digits);
  out.clear();
  if (std::signbit(x)) out.push_back('-');
  if (len <= decimals) {
    out.push_back('0');
    out.push_back('.');
    out.append(decimals - len, '0');
    out.append(digits, len);
    return true;
  }
  out.append(digits, len - decimals);
  if (decimals != 0) {
    out.push_back('.');
    out.append(digits + len - decimals, decimals);
  }
  return true;
}

}  // namespace

std::string fixed_text(double magnitude, uint32_t decimals) {
  std::string out;
  if (exact_fixed_small(magnitude, decimals, out)) return out;
  // At most 309 integer digits, the point and the decimals.
  if (magnitude < 1e100 && magnitude > -1e100 && decimals <= 50) {
    char buf[160];
    auto r = std::to_chars(buf, buf + sizeof buf, magnitude, std::chars_format::fixed,
                           static_cast<int>(decimals));
    return std::string(buf, r.ptr);
  }
  return to_chars_text(magnitude, std::chars_format::fixed, decimals);
}

std::string format_exponent_text(double magnitude, uint32_t decimals, bool upper) {
  std::string out = to_chars_text(magnitude, std::chars_format::scientific, decimals);
  if (upper)
    for (char& c : out)
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return out;
}

namespace {

// With '#', a float text always shows a decimal point ("1." , "1.e+00", "50.%"); an
// infinity (100 x a huge value for '%') has none to show.
void ensure_point(std::string& text) {
  if (text.find_first_of(".in") != std::string::npos) return;
  size_t at = text.find_first_of("eE%");
  text.insert(at == std::string::npos ? text.size() : at, 1, '.');
}

// Trailing zeros of the mantissa, then a bare point, go; an exponent part stays.
void strip_trailing_zeros(std::string& text) {
  size_t e = text.find_first_of("eE");
  std::string exponent = e == std::string::npos ? std::string() : text.substr(e);
  std::string mantissa = text.substr(0, e);
  if (mantissa.find('.') != std::string::npos) {
    while (mantissa.back() == '0') mantissa.pop_back();
    if (mantissa.back() == '.') mantissa.pop_back();
  }
  text = mantissa + exponent;
}

std::string general_text(double magnitude, const FormatSpec& spec, char32_t type) {
  uint64_t p = spec.precision ? (*spec.precision == 0 ? 1 : *spec.precision) : 6;
  uint32_t decimals = static_cast<uint32_t>(p - 1);
  std::string sci = format_exponent_text(magnitude, decimals, type == 'G');
  int64_t x = std::atoll(sci.c_str() + sci.find_first_of("eE") + 1);
  std::string text;
  if (x < -4 || x >= static_cast<int64_t>(p)) text = std::move(sci);
  else text = fixed_text(magnitude, static_cast<uint32_t>(static_cast<int64_t>(p) - 1 - x));
  if (spec.alternate) {
    if (type != 0) ensure_point(text);
  } else {
    strip_trailing_zeros(text);
  }
  if (type == 0 && text.find_first_of(".eE") == std::string::npos) text += ".0";
  return text;
}

}  // namespace

VmResult<std::string> format_float_text(const FormatSpec& spec, double magnitude) {
  char32_t type = spec.type.value_or(0);
  // Infinities and NaN take any type: they have no digits to write.
  bool upper = type == 'E' || type == 'F' || type == 'G';
  if (std::isnan(magnitude)) return std::string(upper ? "NAN" : "nan");
  if (std::isinf(magnitude)) return std::string(upper ? "INF" : "inf");

  bool fixed_kind = type == 'e' || type == 'E' || type == 'f' || type == 'F' || type == '%';
  bool general_kind = type == 'g' || type == 'G' || type == 0;
  if (!fixed_kind && !general_kind)
    return vesk_pal::fail(format_error(
        "ValueError",
        "Unknown format code '" + code_point_text(type) + "' for object of type 'float'"));
  if (spec.precision && (fixed_kind ? *spec.precision > kMaxFloatPrecision
                                    : *spec.precision > kMaxFloatPrecision + 1))
    return vesk_pal::fail(format_error("ValueError", "格式精度太大（最多 65535）"));

  uint32_t p = static_cast<uint32_t>(spec.precision.value_or(6));
  std::string text;
  switch (type) {
    case '%':
      text = fixed_text(magnitude * 100, p) + "%";
      break;
    case 'e':
    case 'E':
      text = format_exponent_text(magnitude, p, type == 'E');
      break;
    case 'f':
    case 'F':
      text = fixed_text(magnitude, p);
      break;
    default:
      if (type == 0 && !spec.precision) {
        text = vorara::py_float_repr(magnitude);
        break;
      }
      text = general_text(magnitude, spec, type);
      break;
  }
  if (spec.alternate && fixed_kind) ensure_point(text);
  if (spec.grouping) {
    size_t run = 0;
    while (run < text.size() && text[run] >= '0' && text[run] <= '9') ++run;
    text = insert_group_separators(std::string_view(text).substr(0, run), *spec.grouping) +
           text.substr(run);
  }
  return text;
}

}  // namespace vorara_max
