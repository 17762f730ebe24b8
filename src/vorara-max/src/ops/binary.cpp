// binary_op: the small-int fast path, float arithmetic, exact big-integer arithmetic and the
// operators of texts, byte strings and containers.
#include "vesk-pal/allocator.h"
#include "vesk-pal/text.h"
#include "vorara-max/format/percent.h"
#include "vorara-max/ops/binary.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>
#include <vector>

#include "ops/num_internal.h"
#include "vorara-max/cont/str_index.h"
#include "vorara-max/dict.h"
#include "vorara-max/ops/num.h"
#include "vorara-max/ops/text.h"
#include "vorara-max/type_name.h"

namespace vorara_max {
namespace {

// What a repetition copies from: the block itself, or for a short block a run of its copies
// about this long, so each copy is one large memcpy out of the cache.
constexpr size_t kRepeatUnitBytes = size_t{256} << 10;

// Appends copies of [unit, unit + len) to `out` until it holds `total` items; `total - size()`
// is a whole number of blocks, so a last partial unit still ends on a block boundary.
template <class Out, class T>
void append_units(Out& out, const T* unit, size_t len, size_t total) {
  while (out.size() + len <= total) out.insert(out.end(), unit, unit + len);
  if (out.size() < total) out.insert(out.end(), unit, unit + (total - out.size()));
}

// `n` copies of a block, as a vector or a string. A short result is filled by doubling in
// place; a long one is reserved once and each item written once, with no zero fill first.
template <class Out, class T>
Out repeated(const T* block, size_t size, uint64_t n) {
  const size_t total = size * n;
  const size_t unit_items =
      std::max<size_t>(kRepeatUnitBytes / sizeof(T) / std::max<size_t>(size, 1), 1);
  if (n <= unit_items) {
    Out out(total, T{});
    if (out.empty()) return out;
    std::copy(block, block + size, out.begin());
    for (size_t done = size; done < out.size();) {
      size_t chunk = std::min(done, out.size() - done);
      std::copy(out.begin(), out.begin() + static_cast<ptrdiff_t>(chunk),
                out.begin() + static_cast<ptrdiff_t>(done));
      done += chunk;
    }
    return out;
  }
  const Out unit = unit_items > 1 ? repeated<Out>(block, size, unit_items) : Out{};
  Out out;
  out.reserve(total);
  vesk_pal::populate_for_write(out.data(), total * sizeof(T));
  if (unit.empty())
    append_units(out, block, size, total);
  else
    append_units(out, unit.data(), unit.size(), total);
  return out;
}

constexpr std::string_view kSymbols[] = {"+", "-", "*", "/", "//", "%", "**",
                                         "<<", ">>", "&", "|", "^", "@"};

PyErr err(std::string_view kind, std::string message) {
  return PyErr{std::move(message), kind};
}
PyErr zero_division() {
  return err("ZeroDivisionError", "division by zero");
}
PyErr unsupported(std::string_view symbol, std::string_view l, std::string_view r) {
  return err("TypeError", vesk_pal::cat("unsupported operand type(s) for ", symbol, ": '", l,
                                        "' and '", r, "'"));
}

bool is_int_word(Value v) {
  return v.is_bool() || v.is_small_int();
}
int64_t int_word(Value v) {
  return v.is_bool() ? int64_t{v.as_bool()} : v.as_small_int();
}

Value int_value(Heap& heap, int64_t x) {
  return Value::fits_small_int(x) ? Value::small_int(x) : bigint_to_value(heap, BigInt(x));
}

// Both operands are bool or small int; none when the exact answer needs big integers or an
// error is due.
std::optional<Value> small_int_fast(Heap& heap, int code, int64_t a, int64_t b) {
  switch (code) {
    case 0: return int_value(heap, a + b);
    case 1: return int_value(heap, a - b);
    case 2: {
      int64_t p;
      if (__builtin_mul_overflow(a, b, &p)) return std::nullopt;
      return int_value(heap, p);
    }
    case 3:
      if (b == 0) return std::nullopt;
      return Value::from_double(static_cast<double>(a) / static_cast<double>(b));
    case 4: {
      if (b == 0) return std::nullopt;
      int64_t q = a / b, r = a % b;
      if (r != 0 && ((r < 0) != (b < 0))) --q;
      return int_value(heap, q);
    }
    case 5: {
      if (b == 0) return std::nullopt;
      int64_t r = a % b;
      if (r != 0 && ((r < 0) != (b < 0))) r += b;
      return int_value(heap, r);
    }
    case 7: {
      if (b < 0 || b >= 48) return std::nullopt;
      int64_t s = static_cast<int64_t>(static_cast<uint64_t>(a) << b);
      if ((s >> b) != a) return std::nullopt;
      return int_value(heap, s);
    }
    case 8:
      if (b < 0) return std::nullopt;
      return int_value(heap, a >> std::min<int64_t>(b, 63));
    case 9: return int_value(heap, a & b);
    case 10: return int_value(heap, a | b);
    case 11: return int_value(heap, a ^ b);
    default: return std::nullopt;
  }
}

// Multiplies or divides by 2^e in steps of at most 2^1000.
double scale2(double x, int64_t e) {
  while (e > 0) {
    int64_t s = std::min<int64_t>(e, 1000);
    x *= std::ldexp(1.0, static_cast<int>(s));
    e -= s;
  }
  while (e < 0) {
    int64_t s = std::min<int64_t>(-e, 1000);
    x /= std::ldexp(1.0, static_cast<int>(s));
    e += s;
  }
  return x;
}

VmResult<double> int_true_divide(mpz_srcptr a, mpz_srcptr b) {
  if (mpz_sgn(b) == 0) return vesk_pal::fail(zero_division());
  bool negative = (mpz_sgn(a) < 0) != (mpz_sgn(b) < 0);
  if (mpz_sgn(a) == 0) return negative ? -0.0 : 0.0;
  mpz_t ma, mb, q, r;
  mpz_inits(ma, mb, q, r, nullptr);
  mpz_abs(ma, a);
  mpz_abs(mb, b);
  double result;
  size_t ba = mpz_sizeinbase(ma, 2), bb = mpz_sizeinbase(mb, 2);
  // Magnitudes up to 2^53 are exact doubles: one division rounds once.
  bool exact_a = ba <= 53 || (ba == 54 && mpz_scan1(ma, 0) == 53);
  bool exact_b = bb <= 53 || (bb == 54 && mpz_scan1(mb, 0) == 53);
  if (exact_a && exact_b) {
    result = mpz_get_d(ma) / mpz_get_d(mb);
  } else {
    int64_t d = static_cast<int64_t>(ba) - static_cast<int64_t>(bb);
    mpz_mul_2exp(ma, ma, static_cast<mp_bitcnt_t>(std::max<int64_t>(0, 55 - d)));
    mpz_mul_2exp(mb, mb, static_cast<mp_bitcnt_t>(std::max<int64_t>(0, d - 55)));
    mpz_tdiv_qr(q, r, ma, mb);
    // 55 or 56 significant bits; a remainder sets the sticky lowest bit.
    uint64_t qw = mpz_getlimbn(q, 0);
    if (mpz_sgn(r) != 0) qw |= 1;
    result = scale2(static_cast<double>(qw), d - 55);
  }
  mpz_clears(ma, mb, q, r, nullptr);
  if (std::isinf(result))
    return vesk_pal::fail(err("OverflowError", "integer division result too large for a float"));
  return negative ? -result : result;
}

VmResult<Value> bigint_binop(Heap& heap, int code, mpz_srcptr a, mpz_srcptr b) {
  BigInt r;
  switch (code) {
    case 0: mpz_add(r.raw(), a, b); break;
    case 1: mpz_sub(r.raw(), a, b); break;
    case 2: mpz_mul(r.raw(), a, b); break;
    case 3: {
      auto d = int_true_divide(a, b);
      if (!d) return vesk_pal::fail(std::move(d.error()));
      return Value::from_double(*d);
    }
    case 4:
    case 5: {
      if (mpz_sgn(b) == 0) return vesk_pal::fail(zero_division());
      if (code == 4)
        mpz_fdiv_q(r.raw(), a, b);
      else
        mpz_fdiv_r(r.raw(), a, b);
      break;
    }
    case 6: {
      if (mpz_sgn(b) < 0) {
        if (mpz_sgn(a) == 0) return vesk_pal::fail(err("ZeroDivisionError", "zero to a negative power"));
        auto fa = mpz_to_f64(a);
        if (!fa) return vesk_pal::fail(std::move(fa.error()));
        auto fb = mpz_to_f64(b);
        if (!fb) return vesk_pal::fail(std::move(fb.error()));
        return Value::from_double(std::pow(*fa, *fb));
      }
      if (mpz_sgn(b) == 0) return Value::small_int(1);
      if (mpz_cmp_ui(b, 0xFFFFFFFFul) > 0) return vesk_pal::fail(err("MemoryError", "指数太大"));
      // |a| >= 2^(n-1) for an n-bit a, so the result has at least (n-1)·b bits: refused only when
      // it is certainly too large (0, 1 and -1 to any power stay cheap).
      if (const uint64_t floor_bits = mpz_sizeinbase(a, 2) - 1;
          floor_bits > 0 && mpz_get_ui(b) > kMaxPowerBits / floor_bits)
        return vesk_pal::fail(err("MemoryError", "指数太大"));
      mpz_pow_ui(r.raw(), a, mpz_get_ui(b));
      break;
    }
    case 7:
    case 8: {
      if (mpz_sgn(b) < 0) return vesk_pal::fail(err("ValueError", "negative shift count"));
      if (mpz_sizeinbase(b, 2) > 64) return vesk_pal::fail(err("OverflowError", "shift count too large"));
      uint64_t count = mpz_size(b) == 0 ? 0 : mpz_getlimbn(b, 0);
      if (code == 7) {
        if (mpz_sgn(a) == 0) return Value::small_int(0);
        if (count > kMaxLeftShift) return vesk_pal::fail(err("MemoryError", "移位太多"));
        mpz_mul_2exp(r.raw(), a, count);
      } else {
        mpz_fdiv_q_2exp(r.raw(), a, count);  // rounds toward negative infinity
      }
      break;
    }
    case 9: mpz_and(r.raw(), a, b); break;
    case 10: mpz_ior(r.raw(), a, b); break;
    case 11: mpz_xor(r.raw(), a, b); break;
    default:
      return vesk_pal::fail(err("SystemError", "未知的二元运算 " + std::to_string(code)));
  }
  return bigint_to_value(heap, std::move(r));
}

// An integer operand borrowed from the heap, or viewed in place for bools and small ints.
class IntOperand {
 public:
  IntOperand(const Heap& heap, Value v) {
    if (v.is_bool() || v.is_small_int()) {
      small_.emplace(v.is_bool() ? int64_t{v.as_bool()} : v.as_small_int());
      z_ = small_->get();
    } else if (const auto* b = heap_get<BigIntObject>(heap, v)) {
      z_ = b->value.raw();
    }
  }
  bool ok() const { return z_ != nullptr; }
  mpz_srcptr get() const { return z_; }

 private:
  std::optional<SmallMpz> small_;
  mpz_srcptr z_ = nullptr;
};

// An integer operand of repetition: its value, or none for a non-integer.
std::optional<BigInt> int_operand(const Heap& heap, Value v) {
  if (v.is_float()) return std::nullopt;
  return value_to_bigint(heap, v);
}

SeqItems seq_items(const Heap& heap, Value v) {
  if (const auto* l = heap_get<ListObject>(heap, v)) return &l->items;
  if (const auto* t = heap_get<TupleObject>(heap, v)) return &t->items;
  return nullptr;
}

const std::vector<uint8_t>* byte_data(const Heap& heap, Value v) {
  if (const auto* b = heap_get<BytesObject>(heap, v)) return &b->data;
  if (const auto* b = heap_get<ByteArrayObject>(heap, v)) return &b->data;
  return nullptr;
}

Value new_seq(Heap& heap, HeapKind kind, std::vector<Value> items) {
  incref_items(heap, items);
  return kind == HeapKind::List ? heap_new_list(heap, std::move(items))
                                : heap_new_tuple(heap, std::move(items));
}

Value new_bytes(Heap& heap, HeapKind kind, std::vector<uint8_t> data) {
  if (kind == HeapKind::ByteArray) return heap_alloc(heap, ByteArrayObject{std::move(data)});
  return heap_alloc(heap, BytesObject{std::move(data)});
}

VmResult<Value> repeat_sequence(Heap& heap, Value seq, const BigInt& count) {
  HeapKind kind = heap_kind(heap, seq);
  const SeqItems items = seq_items(heap, seq);
  if (mpz_sgn(count.raw()) <= 0 || items.empty()) return new_seq(heap, kind, {});
  if (!count.fits_int64() ||
      static_cast<uint64_t>(count.to_int64()) > kMaxRepeatItems / items.size())
    return vesk_pal::fail(err("MemoryError", "序列太长"));
  uint64_t n = static_cast<uint64_t>(count.to_int64());
  return new_seq(heap, kind, repeated<std::vector<Value>>(items.data(), items.size(), n));
}

VmResult<Value> repeat_bytes(Heap& heap, Value bytes, const BigInt& count) {
  HeapKind kind = heap_kind(heap, bytes);
  const std::vector<uint8_t>& data = *byte_data(heap, bytes);
  uint64_t n = 0;
  if (mpz_sgn(count.raw()) > 0)
    n = mpz_sizeinbase(count.raw(), 2) > 64 ? ~uint64_t{0} : count.digits()[0];
  uint64_t total;
  if (__builtin_mul_overflow(static_cast<uint64_t>(data.size()), n, &total) || total > kMaxBytesRepeat)
    return vesk_pal::fail(err("MemoryError", ""));
  if (data.empty()) return new_bytes(heap, kind, {});
  return new_bytes(heap, kind, repeated<std::vector<uint8_t>>(data.data(), data.size(), n));
}

VmResult<Value> str_percent(Heap& heap, Value format, Value args) {
  return percent_format(heap, format, args);
}

// The elements of two sets are combined by the keys and hashes they are stored with, so no
// element is keyed or hashed again; the result lists the left set's elements in their order,
// then (for | and ^) the right set's.
VmResult<Value> set_algebra(Heap& heap, int code, Value l, Value r) {
  const DictTable& a = heap_get<SetObject>(heap, l)->table;
  const DictTable& b = heap_get<SetObject>(heap, r)->table;
  const std::vector<DictTable::Entry>& ea = a.entries();
  const std::vector<DictTable::Entry>& eb = b.entries();
  auto in = [](const DictTable& t, const DictTable::Entry& e) {
    return t.find_entry_pos(e) != DictTable::npos;
  };
  DictTable out;
  auto take = [&](const DictTable::Entry& e) {
    incref(heap, e.key);
    out.append(e.dkey, e.hash, e.key, Value::none());
  };
  switch (code) {
    case 1:
      out.reserve(ea.size());
      for (const auto& e : ea)
        if (!in(b, e)) take(e);
      break;
    case 9:
      // Of two equal elements (1 and 1.0) the result keeps the smaller set's, the right one's
      // when both have as many, as CPython does; the order is the left set's.
      if (eb.size() < ea.size()) {
        // Probe the larger set with the smaller one's elements, then take the matches in the
        // left set's order.
        std::vector<std::pair<size_t, size_t>> at;
        for (size_t i = 0; i < eb.size(); ++i)
          if (size_t p = a.find_entry_pos(eb[i]); p != DictTable::npos) at.emplace_back(p, i);
        // The positions in the left set are distinct: they alone decide the order.
        std::sort(at.begin(), at.end(), [](const auto& x, const auto& y) { return x.first < y.first; });
        out.reserve(at.size());
        for (const auto& [p, i] : at) take(eb[i]);
      } else {
        const bool right_kept = eb.size() == ea.size();
        out.reserve(ea.size());
        for (const auto& e : ea)
          if (size_t p = b.find_entry_pos(e); p != DictTable::npos) take(right_kept ? eb[p] : e);
      }
      break;
    case 10:
      out.reserve(ea.size() + eb.size());
      for (const auto& e : ea) take(e);
      for (const auto& e : eb)
        if (!in(a, e)) take(e);
      break;
    case 11:
      out.reserve(ea.size() + eb.size());
      for (const auto& e : ea)
        if (!in(b, e)) take(e);
      for (const auto& e : eb)
        if (!in(a, e)) take(e);
      break;
  }
  return heap_alloc(heap, SetObject{std::move(out)});
}

VmResult<Value> dict_merge(Heap& heap, Value l, Value r) {
  std::vector<std::pair<Value, Value>> pairs;
  for (Value d : {l, r})
    for (const auto& e : heap_get<DictObject>(heap, d)->table.entries()) pairs.emplace_back(e.key, e.value);
  return dict_from_pairs(heap, pairs);
}

VmResult<Value> non_numeric(Heap& heap, int code, Value l, Value r) {
  HeapKind kl = heap_kind(heap, l), kr = heap_kind(heap, r);
  auto is_seq = [](HeapKind k) { return k == HeapKind::List || k == HeapKind::Tuple; };
  auto is_bytes = [](HeapKind k) { return k == HeapKind::Bytes || k == HeapKind::ByteArray; };
  // 1. list or tuple repetition
  if (code == 2 && (is_seq(kl) || is_seq(kr))) {
    Value seq = is_seq(kl) ? l : r;
    if (auto n = int_operand(heap, is_seq(kl) ? r : l)) return repeat_sequence(heap, seq, *n);
  }
  // 2. concatenation of two lists or two tuples
  if (code == 0 && is_seq(kl) && kl == kr) {
    const SeqItems first = seq_items(heap, l);
    const SeqItems more = seq_items(heap, r);
    std::vector<Value> items;
    items.reserve(first.size() + more.size());
    items.insert(items.end(), first.begin(), first.end());
    items.insert(items.end(), more.begin(), more.end());
    return new_seq(heap, kl, std::move(items));
  }
  // 3. set algebra
  if (kl == HeapKind::Set && kr == HeapKind::Set && is_set_algebra_code(code)) return set_algebra(heap, code, l, r);
  // 4. dict merge
  if (kl == HeapKind::Dict && kr == HeapKind::Dict && code == 10) return dict_merge(heap, l, r);
  // 5. bytes concatenation
  if (code == 0 && is_bytes(kl)) {
    const auto* rd = byte_data(heap, r);
    if (!rd)
      return vesk_pal::fail(err("TypeError", vesk_pal::cat("can't concat ", type_name(heap, r), " to ",
                                                           kl == HeapKind::Bytes ? "bytes" : "bytearray")));
    // Reserved at the sum first: copying the left side and then growing would copy it twice.
    const std::vector<uint8_t>& ld = *byte_data(heap, l);
    std::vector<uint8_t> out;
    out.reserve(ld.size() + rd->size());
    out.insert(out.end(), ld.begin(), ld.end());
    out.insert(out.end(), rd->begin(), rd->end());
    return new_bytes(heap, kl, std::move(out));
  }
  // 6. bytes repetition
  if (code == 2 && (is_bytes(kl) || is_bytes(kr))) {
    Value b = is_bytes(kl) ? l : r;
    if (auto n = int_operand(heap, is_bytes(kl) ? r : l)) return repeat_bytes(heap, b, *n);
  }
  // 7. str
  const auto* sl = heap_get<StrObject>(heap, l);
  const auto* sr = heap_get<StrObject>(heap, r);
  if (code == 0 && sl && sr) return heap_new_str(heap, sl->text + sr->text);
  if (code == 2 && (sl || sr)) {
    if (auto n = int_operand(heap, sl ? r : l)) {
      auto text = text_repeat(sl ? sl->text : sr->text, *n);
      if (!text) return vesk_pal::fail(std::move(text.error()));
      // A long repetition of an ASCII text is ASCII: it is never scanned to learn so.
      const bool ascii = text->size() > 4096 && str_is_ascii(heap, sl ? l : r);
      Value out = heap_new_str(heap, std::move(*text));
      if (ascii) str_mark_ascii(heap, out);
      return out;
    }
  }
  if (code == 5 && sl) return str_percent(heap, l, r);
  // 8. failure
  std::string_view tl = type_name(heap, l), tr = type_name(heap, r);
  if (code == 0 && (tl == "str") != (tr == "str") && tl == "str")
    return vesk_pal::fail(err("TypeError", vesk_pal::cat("can only concatenate str (not \"", tr, "\") to str")));
  return vesk_pal::fail(unsupported(binary_symbol(code), tl, tr));
}

}  // namespace

std::string_view binary_symbol(int code) {
  return code >= 0 && code < 13 ? kSymbols[code] : std::string_view("?");
}

VmResult<double> float_binop(int code, double a, double b) {
  switch (code) {
    case 0: return a + b;
    case 1: return a - b;
    case 2: return a * b;
    case 3:
      if (b == 0.0) return vesk_pal::fail(zero_division());
      return a / b;
    case 4: {
      if (b == 0.0) return vesk_pal::fail(zero_division());
      double mod = std::fmod(a, b);
      double div = (a - mod) / b;
      if (mod != 0.0 && ((b < 0) != (mod < 0))) div -= 1.0;
      if (div != 0.0) {
        double q = std::floor(div);
        if (div - q > 0.5) q += 1.0;
        return q;
      }
      return std::copysign(0.0, a / b);
    }
    case 5: {
      if (b == 0.0) return vesk_pal::fail(zero_division());
      double mod = std::fmod(a, b);
      if (mod != 0.0) return (b < 0) != (mod < 0) ? mod + b : mod;
      return std::copysign(0.0, b);
    }
    case 6:
      if (a == 0.0 && b < 0) return vesk_pal::fail(err("ZeroDivisionError", "zero to a negative power"));
      if (a < 0 && std::isfinite(b) && b != std::floor(b))
        return vesk_pal::fail(err("ValueError", "负数的非整数次幂是复数，VoraRa 还不支持复数"));
      return std::pow(a, b);
    default:
      return vesk_pal::fail(unsupported(binary_symbol(code), "float", "float"));
  }
}

VmResult<std::string> text_repeat(std::string_view text, const BigInt& count) {
  if (mpz_sgn(count.raw()) <= 0) return std::string();
  uint64_t total;
  if (mpz_sizeinbase(count.raw(), 2) > 64 ||
      __builtin_mul_overflow(static_cast<uint64_t>(text.size()), count.digits()[0], &total) ||
      total > kMaxTextBytes)
    return vesk_pal::fail(err("MemoryError", "字符串太长"));
  if (text.empty()) return std::string();
  return repeated<std::string>(text.data(), text.size(), count.digits()[0]);
}

bool is_set_algebra_code(int code) {
  return code == 1 || code == 9 || code == 10 || code == 11;
}

VmResult<Value> set_binary_op(Heap& heap, int code, Value left, Value right) {
  return set_algebra(heap, code, left, right);
}

VmResult<Value> binary_op(Heap& heap, int code, Value left, Value right) {
  if (left.is_float() && right.is_float()) {
    auto d = float_binop(code, left.as_double(), right.as_double());
    if (!d) return vesk_pal::fail(std::move(d.error()));
    return Value::from_double(*d);
  }
  if (left.is_bool() && right.is_bool() && code >= 9 && code <= 11) {
    bool a = left.as_bool(), b = right.as_bool();
    return Value::from_bool(code == 9 ? (a && b) : code == 10 ? (a || b) : (a != b));
  }
  if (is_int_word(left) && is_int_word(right) && code <= 11) {
    if (auto v = small_int_fast(heap, code, int_word(left), int_word(right))) return *v;
  }
  left = unwrap_vp_value(heap, left);
  right = unwrap_vp_value(heap, right);
  // A 48-bit integer is exact as a double: mixed small-int and float arithmetic needs no
  // big integer.
  if ((left.is_float() && is_int_word(right)) || (is_int_word(left) && right.is_float())) {
    double a = left.is_float() ? left.as_double() : static_cast<double>(int_word(left));
    double b = right.is_float() ? right.as_double() : static_cast<double>(int_word(right));
    auto d = float_binop(code, a, b);
    if (!d) return vesk_pal::fail(std::move(d.error()));
    return Value::from_double(*d);
  }
  IntOperand il(heap, left), ir(heap, right);
  bool nl = left.is_float() || il.ok(), nr = right.is_float() || ir.ok();
  if (!nl || !nr) return non_numeric(heap, code, left, right);
  if (left.is_float() || right.is_float()) {
    double a, b;
    if (left.is_float()) {
      a = left.as_double();
    } else {
      auto f = mpz_to_f64(il.get());
      if (!f) return vesk_pal::fail(std::move(f.error()));
      a = *f;
    }
    if (right.is_float()) {
      b = right.as_double();
    } else {
      auto f = mpz_to_f64(ir.get());
      if (!f) return vesk_pal::fail(std::move(f.error()));
      b = *f;
    }
    auto d = float_binop(code, a, b);
    if (!d) return vesk_pal::fail(std::move(d.error()));
    return Value::from_double(*d);
  }
  return bigint_binop(heap, code, il.get(), ir.get());
}

}  // namespace vorara_max
