// The random module: the MT19937 generator, integer seeding and the draws built on its
// output stream, for the machine's shared generator and for `Random` objects.
//
// Every draw of a function except random() and seed() runs on a generator moved out of its
// owner (the machine or the object), with an empty one left in its place: only choice() can
// run script code meanwhile (collecting a generator), and whatever that code draws comes
// from the stand-in, which is dropped when the state is put back.
#include "modules/random.h"

#include <bit>
#include <chrono>
#include <cmath>
#include <cstring>

#include "modules/data_items.h"
#include "vorara-max/modules/data_args.h"
#include "vesk-pal/text.h"
#include "vorara-max/machine.h"
#include "vorara-max/ops/text.h"
#include "vorara-max/type_name.h"

namespace vorara_max {

// ---- the generator ---------------------------------------------------------------------

namespace {

// Both generation and seeding run over this many state words.
constexpr size_t kN = Mt::kWords;
constexpr size_t kM = 397;

// Replaces the whole state in place, one word after another. Index k looks kM words ahead and
// wraps, so for the last kM words it reads values already renewed in this pass. The recurrence
// depends on that, so the loop must run upwards and must not work from a copy of the old state.
void regenerate(Mt& mt) {
  uint32_t* s = mt.state.data();
  for (size_t i = 0; i < kN; ++i) {
    const size_t j = i + 1 == kN ? 0 : i + 1;
    const size_t k = i < kN - kM ? i + kM : i - (kN - kM);
    // Joins the top bit of word i to the upper bits of word j. The lowest bit of word j is masked
    // off here because the shift would drop it anyway; it is tested separately to decide whether
    // the constant is mixed in.
    const uint32_t y = (s[j] & 0x7FFFFFFEu) | (s[i] & 0x80000000u);
    s[i] = (y >> 1) ^ s[k] ^ ((s[j] & 1u) ? 0x9908B0DFu : 0u);
  }
  mt.index = 0;
}

}  // namespace

uint32_t mt_next_u32(Mt& mt) {
  if (mt.state.empty()) mt_seed_clock(mt);
  if (mt.index >= kN) regenerate(mt);
  uint32_t y = mt.state[mt.index++];
  // These shifts and masks change only the returned copy. The stored word must stay as it is,
  // because the next regeneration reads it.
  y ^= y >> 11;
  y ^= (y << 7) & 0x9D2C5680u;
  y ^= (y << 15) & 0xEFC60000u;
  y ^= y >> 18;
  return y;
}

// Uses 27 bits of one word and 26 of the next, scaled by 2^26 and 2^-53, so results are multiples
// of 2^-53 from 0 up to but excluding 1. The two draws are separate statements to fix their order;
// swapping them would change every seeded result.
double mt_next_f64(Mt& mt) {
  const uint32_t a = mt_next_u32(mt) >> 5;
  const uint32_t b = mt_next_u32(mt) >> 6;
  return (a * 67108864.0 + b) * (1.0 / 9007199254740992.0);
}

// Takes k from 0 to 64; a larger k would make the shift count wrap. Bits come from the top of a
// word, and for k above 32 the first word is the low half: k = 40 uses all of the first word and
// the top 8 bits of the second. With k = 0 nothing is drawn.
uint64_t mt_random_bits_u64(Mt& mt, unsigned k) {
  if (k == 0) return 0;
  if (k <= 32) return mt_next_u32(mt) >> (32 - k);
  const uint64_t low = mt_next_u32(mt);
  const uint64_t high = mt_next_u32(mt) >> (64 - k);
  return low | (high << 32);
}

// Draws as many bits as n has and repeats until the value is below n, which keeps the results
// uniform where a remainder would not. For n = 5 it draws 3 bits and rejects 5, 6 and 7. n must be
// above 0: with 0 each draw is 0 and the loop never ends, so callers rule out empty ranges first.
uint64_t mt_random_below_u64(Mt& mt, uint64_t n) {
  const unsigned k = static_cast<unsigned>(std::bit_width(n));
  for (;;) {
    const uint64_t r = mt_random_bits_u64(mt, k);
    if (r < n) return r;
  }
}

// Builds the state from a key of at least one word, since key[0] is read at once. The length of
// the key matters as well as its words, so adding a zero word at the end gives another stream.
void mt_seed_key(Mt& mt, std::span<const uint32_t> key) {
  std::vector<uint32_t> w(kN);
  w[0] = 19650218u;
  for (uint32_t i = 1; i < kN; ++i) w[i] = 1812433253u * (w[i - 1] ^ (w[i - 1] >> 30)) + i;
  size_t i = 1, j = 0;
  const size_t length = key.size();
  // Runs for the longer of state and key, so every key word is mixed in and a short key is reused
  // from its start. i wraps to 1, not 0, after the last word is copied to w[0], because each step
  // reads w[i - 1].
  for (size_t n = std::max(kN, length); n > 0; --n) {
    w[i] = (w[i] ^ ((w[i - 1] ^ (w[i - 1] >> 30)) * 1664525u)) + key[j] + static_cast<uint32_t>(j);
    ++i;
    ++j;
    if (i >= kN) {
      w[0] = w[kN - 1];
      i = 1;
    }
    if (j >= length) j = 0;
  }
  // Goes on from the i where the first loop stopped; resetting it would change the stream. With
  // 624 state words and a key no longer than that, i starts here at 2.
  for (size_t n = kN - 1; n > 0; --n) {
    w[i] = (w[i] ^ ((w[i - 1] ^ (w[i - 1] >> 30)) * 1566083941u)) - static_cast<uint32_t>(i);
    ++i;
    if (i >= kN) {
      w[0] = w[kN - 1];
      i = 1;
    }
  }
  // Sets the one bit of word 0 that the recurrence uses, so the state can never be all zero, which
  // would produce zeros forever.
  w[0] = 0x80000000u;
  mt.state = std::move(w);
  // Marks the state as used up, so the first draw regenerates it and the seed words are never
  // given out themselves.
  mt.index = kN;
  // A saved gauss value belongs to the old stream; keeping it would make the first gauss() after a
  // seed depend on earlier calls.
  mt.gauss_next.reset();
}

// Seeds from the clock, a process time value and the generator's own address. Two generators alive
// at the same time have different addresses, so their keys differ even if the clock reads the same
// for both.
void mt_seed_clock(Mt& mt) {
  const auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
  const int64_t ns = std::chrono::duration_cast<std::chrono::nanoseconds>(since_epoch).count();
  const unsigned __int128 t = ns > 0 ? static_cast<unsigned __int128>(ns) : 0;
  const uint64_t x = static_cast<uint64_t>(t) ^ std::bit_cast<uint64_t>(process_reference_seconds());
  const uint64_t address = reinterpret_cast<uintptr_t>(&mt);
  const uint32_t key[4] = {
      static_cast<uint32_t>(x),
      static_cast<uint32_t>(x >> 32),
      static_cast<uint32_t>(t >> 64) ^ static_cast<uint32_t>(address),
      static_cast<uint32_t>(address >> 32),
  };
  mt_seed_key(mt, key);
}

namespace random_module {
namespace {

using data_modules::arg_or_none;
using data_modules::int_value;

// ---- integers --------------------------------------------------------------------------

// An integer argument: its 64-bit value when it has one, else its big value.
struct Int {
  // When this is set it is the value and big must not be read; as_big() chooses the right one for
  // arithmetic that needs a BigInt.
  std::optional<int64_t> small;
  BigInt big;

  BigInt as_big() const { return small ? BigInt(*small) : big; }
};

// Accepts bools as 0 and 1 and turns down floats, even whole ones. A big integer that fits 64 bits
// is stored as small, so the ranges take the quicker path whenever the values allow it.
VmResult<Int> int_arg(const Heap& heap, Value v, std::string_view function) {
  Int out;
  if (v.is_small_int()) {
    out.small = v.as_small_int();
  } else if (v.is_bool()) {
    out.small = int64_t{v.as_bool()};
  } else if (const BigIntObject* b = heap_get<BigIntObject>(heap, v)) {
    if (b->value.fits_int64())
      out.small = b->value.to_int64();
    else
      out.big = b->value;
  } else {
    return vesk_pal::fail(pyerr_new(
        "TypeError", vesk_pal::cat("'", type_name(heap, v),
                                   "' object cannot be interpreted as an integer（", function, "）")));
  }
  return out;
}

std::string decimal(const Int& n) { return n.small ? std::to_string(*n.small) : n.big.to_decimal(); }

Value int128_value(Heap& heap, __int128 v) {
  if (v >= INT64_MIN && v <= INT64_MAX) return int_value(heap, static_cast<int64_t>(v));
  const bool negative = v < 0;
  // Complement plus one on the unsigned type gives the magnitude without overflow, even for the
  // most negative value. The digits then go in least significant first, with a zero upper digit
  // left out.
  const unsigned __int128 magnitude =
      negative ? ~static_cast<unsigned __int128>(v) + 1 : static_cast<unsigned __int128>(v);
  const uint64_t digits[2] = {static_cast<uint64_t>(magnitude), static_cast<uint64_t>(magnitude >> 64)};
  return bigint_to_value(heap, BigInt(negative ? BigIntSign::Minus : BigIntSign::Plus,
                                      std::span<const uint64_t>(digits, digits[1] ? 2 : 1)));
}

// k random bits as getrandbits draws them, first word least significant.
BigInt random_bits_big(Mt& mt, uint64_t k) {
  BigInt out;
  if (k == 0) return out;
  // Rounds up to whole words: 32 bits need one word, 33 need two.
  const size_t words = static_cast<size_t>((k - 1) / 32 + 1);
  std::vector<uint32_t> w(words);
  uint64_t left = k;
  for (size_t i = 0; i < words; ++i, left -= 32) {
    uint32_t x = mt_next_u32(mt);
    // Only the last word can be partial, and it keeps its top bits, as in mt_random_bits_u64. Both
    // functions therefore give the same number from the same stream for any k up to 64.
    if (left < 32) x >>= 32 - left;
    w[i] = x;
    if (left < 32) break;
  }
  // The -1 tells GMP that the least significant word comes first, matching the order in which the
  // words were drawn.
  mpz_import(out.raw(), words, -1, sizeof(uint32_t), 0, 0, w.data());
  return out;
}

// The same rejection loop as mt_random_below_u64, with the same bit count for the same n, so
// either path uses up the stream alike. n must be positive here too.
BigInt random_below_big(Mt& mt, const BigInt& n) {
  const uint64_t k = mpz_sizeinbase(n.raw(), 2);
  for (;;) {
    BigInt r = random_bits_big(mt, k);
    if (mpz_cmp(r.raw(), n.raw()) < 0) return r;
  }
}

PyErr value_error(std::string message) { return pyerr_new("ValueError", std::move(message)); }

// Floor division of big integers.
BigInt floor_div(const BigInt& a, const BigInt& b) {
  // GMP's fdiv rounds towards minus infinity, which the count for a negative step relies on. The
  // divisor must not be zero; randrange_big checks the step first.
  BigInt q;
  mpz_fdiv_q(q.raw(), a.raw(), b.raw());
  return q;
}

// Handles ranges where some value does not fit 64 bits. It follows randrange_ints check by check,
// with the same errors and the same draws, so a change to one belongs in the other as well.
VmResult<Value> randrange_big(Heap& heap, Mt& mt, const Int& start, const std::optional<Int>& stop,
                              const Int& step) {
  const BigInt a = start.as_big();
  const BigInt s = step.as_big();
  const int step_sign = mpz_sgn(s.raw());
  const bool step_one = mpz_cmp_si(s.raw(), 1) == 0;
  if (!stop) {
    if (!step_one) return vesk_pal::fail(pyerr_new("TypeError", "Missing a non-None stop argument"));
    if (mpz_sgn(a.raw()) > 0) return bigint_to_value(heap, random_below_big(mt, a));
    return vesk_pal::fail(value_error("empty range for randrange()"));
  }
  const BigInt b = stop->as_big();
  BigInt width;
  mpz_sub(width.raw(), b.raw(), a.raw());
  if (step_one) {
    if (mpz_sgn(width.raw()) <= 0)
      return vesk_pal::fail(value_error(
          vesk_pal::cat("empty range in randrange(", decimal(start), ", ", decimal(*stop), ")")));
    BigInt r = random_below_big(mt, width);
    mpz_add(r.raw(), r.raw(), a.raw());
    return bigint_to_value(heap, std::move(r));
  }
  if (step_sign == 0) return vesk_pal::fail(value_error("zero step for randrange()"));
  // The number of values is the width divided by the step, rounded away from zero. Adding the step
  // less one unit in its own direction before a floor division does this for either sign.
  BigInt num;
  mpz_add(num.raw(), width.raw(), s.raw());
  if (step_sign > 0)
    mpz_sub_ui(num.raw(), num.raw(), 1);
  else
    mpz_add_ui(num.raw(), num.raw(), 1);
  const BigInt n = floor_div(num, s);
  if (mpz_sgn(n.raw()) <= 0)
    return vesk_pal::fail(value_error(vesk_pal::cat("empty range in randrange(", decimal(start), ", ",
                                                    decimal(*stop), ", ", decimal(step), ")")));
  BigInt r = random_below_big(mt, n);
  mpz_mul(r.raw(), r.raw(), s.raw());
  mpz_add(r.raw(), r.raw(), a.raw());
  return bigint_to_value(heap, std::move(r));
}

// __int128 floor division (b != 0).
__int128 floor_div(__int128 a, __int128 b) {
  // C++ division truncates towards zero, so the quotient is lowered by one when the signs differ
  // and there is a remainder: -7 / 2 gives -3, corrected to -4.
  __int128 q = a / b;
  if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
  return q;
}

// Without a stop, start is the upper limit and the range begins at 0. All checks come before the
// draw, so a failing call leaves the stream where it was.
VmResult<Value> randrange_ints(Heap& heap, Mt& mt, const Int& start, const std::optional<Int>& stop,
                               const Int& step) {
  if (!start.small || !step.small || (stop && !stop->small))
    return randrange_big(heap, mt, start, stop, step);
  const int64_t a = *start.small;
  const int64_t s = *step.small;
  if (!stop) {
    if (s != 1) return vesk_pal::fail(pyerr_new("TypeError", "Missing a non-None stop argument"));
    if (a > 0) return int_value(heap, static_cast<int64_t>(mt_random_below_u64(mt, static_cast<uint64_t>(a))));
    return vesk_pal::fail(value_error("empty range for randrange()"));
  }
  const int64_t b = *stop->small;
  // The width needs 128 bits, as the distance between two int64 values can reach 2^64 - 1. A
  // positive width still fits the uint64_t that the draw takes.
  const __int128 width = static_cast<__int128>(b) - a;
  if (s == 1) {
    if (width <= 0)
      return vesk_pal::fail(
          value_error(vesk_pal::cat("empty range in randrange(", std::to_string(a), ", ", std::to_string(b), ")")));
    return int128_value(heap, a + static_cast<__int128>(mt_random_below_u64(mt, static_cast<uint64_t>(width))));
  }
  if (s == 0) return vesk_pal::fail(value_error("zero step for randrange()"));
  // Counts the values in the range. For (0, 10, 3) it is (10 + 2) / 3 = 4, for 0, 3, 6 and 9; for
  // (10, 0, -3) it is (-10 - 2) / -3 = 4, for 10, 7, 4 and 1. Zero or less means the range is
  // empty.
  const __int128 n = s > 0 ? floor_div(width + s - 1, s) : floor_div(width + s + 1, s);
  if (n <= 0)
    return vesk_pal::fail(value_error(vesk_pal::cat("empty range in randrange(", std::to_string(a), ", ",
                                                    std::to_string(b), ", ", std::to_string(s), ")")));
  const uint64_t r = mt_random_below_u64(mt, static_cast<uint64_t>(n));
  return int128_value(heap, a + static_cast<__int128>(s) * r);
}

// ---- seeding ---------------------------------------------------------------------------

void seed_int(Mt& mt, const BigInt& n) {
  // Neither the size nor the export looks at the sign, so n and -n seed the same stream. Zero has
  // no words to export and keeps the single zero word, since mt_seed_key needs a key that is not
  // empty.
  const size_t bits = mpz_sizeinbase(n.raw(), 2);
  std::vector<uint32_t> key(n.is_zero() ? 1 : (bits + 31) / 32, 0u);
  if (!n.is_zero()) {
    size_t written = 0;
    mpz_export(key.data(), &written, -1, sizeof(uint32_t), 0, 0, n.raw());
    key.resize(std::max<size_t>(written, 1));
  }
  mt_seed_key(mt, key);
}

// Passes a second word only when it is not zero, which gives the same key as seed_int for the same
// number. A fixed two-word key would change the stream of every small seed.
void seed_u64(Mt& mt, uint64_t magnitude) {
  if (magnitude >> 32) {
    const uint32_t key[2] = {static_cast<uint32_t>(magnitude), static_cast<uint32_t>(magnitude >> 32)};
    mt_seed_key(mt, key);
  } else {
    const uint32_t key[1] = {static_cast<uint32_t>(magnitude)};
    mt_seed_key(mt, key);
  }
}

// Working on the unsigned value avoids the overflow that negating INT64_MIN would cause; it yields
// 2^63.
uint64_t magnitude(int64_t v) { return v < 0 ? ~static_cast<uint64_t>(v) + 1 : static_cast<uint64_t>(v); }

}  // namespace

// Seeds from the clock for no value or None, otherwise from the magnitude of an integer, with
// bools as 0 and 1. Other types fail before the generator is touched, so its old state survives
// the error.
VmResult<void> seed_from_value(const Heap& heap, Mt& mt, std::optional<Value> v) {
  if (!v || v->is_none()) {
    mt_seed_clock(mt);
    return {};
  }
  if (v->is_small_int() || v->is_bool()) {
    seed_u64(mt, magnitude(v->is_bool() ? int64_t{v->as_bool()} : v->as_small_int()));
    return {};
  }
  if (const BigIntObject* b = heap_get<BigIntObject>(heap, *v)) {
    seed_int(mt, b->value);
    return {};
  }
  if (v->is_float()) {
    const double d = v->as_double();
    // Whole floats seed like the equal integer, so 3.0 and 3 give one stream; fractions,
    // infinities and NaN fall through to the TypeError.
    if (std::isfinite(d) && d == std::trunc(d)) {
      int64_t n = 0;
      // As a double this literal is 2^63, the first value too large for int64_t. Clamping comes
      // before the cast because converting a value out of range is undefined.
      if (d >= 9223372036854775807.0)
        n = INT64_MAX;
      else if (d <= -9223372036854775808.0)
        n = INT64_MIN;
      else
        n = static_cast<int64_t>(d);
      seed_u64(mt, magnitude(n));
      return {};
    }
  }
  return vesk_pal::fail(pyerr_new(
      "TypeError", vesk_pal::cat("VoraRa Dez 的 random.seed 目前只认整数种子，不认 ", type_name(heap, *v))));
}

namespace {

// ---- the operations, each on a given generator -------------------------------------------

VmResult<Value> op_seed(Machine& m, Mt& mt, const BoundArgs& a) {
  VESK_TRY(seed_from_value(m.heap, mt, a.slots[0]));
  return Value::none();
}

VmResult<Value> op_random(Machine&, Mt& mt, const BoundArgs&) {
  return Value::from_double(mt_next_f64(mt));
}

// Both arguments are converted before drawing, so a bad one uses up nothing. a may be larger than
// b: uniform(5, 1) computes 5 - 4 * x.
VmResult<Value> op_uniform(Machine& m, Mt& mt, const BoundArgs& a) {
  const double lo = VESK_TRY(arg_to_f64(m.heap, *a.slots[0], "uniform() 的 a"));
  const double hi = VESK_TRY(arg_to_f64(m.heap, *a.slots[1], "uniform() 的 b"));
  return Value::from_double(lo + (hi - lo) * mt_next_f64(mt));
}

struct MuSigma {
  double mu = 0.0;
  double sigma = 1.0;
};
VmResult<MuSigma> mu_sigma(const Heap& heap, const BoundArgs& a) {
  MuSigma out;
  out.mu = VESK_TRY(arg_f64_or_default(a, heap, "mu", 0.0));
  out.sigma = VESK_TRY(arg_f64_or_default(a, heap, "sigma", 1.0));
  return out;
}

// Each pair of uniform draws gives two independent normal values. The first is returned and the
// second is kept in gauss_next for the next call, so only every other call in a row advances the
// stream.
VmResult<Value> op_gauss(Machine& m, Mt& mt, const BoundArgs& a) {
  const MuSigma p = VESK_TRY(mu_sigma(m.heap, a));
  std::optional<double> z = mt.gauss_next;
  // Cleared at once so that a saved value is used a single time.
  mt.gauss_next.reset();
  if (!z) {
    const double u = mt_next_f64(mt) * 6.283185307179586;
    // 1.0 - x lies above 0 and up to 1, so the logarithm never sees zero.
    const double g = std::sqrt(-2.0 * std::log(1.0 - mt_next_f64(mt)));
    z = std::cos(u) * g;
    // Saved before mu and sigma are applied, so the next call can scale it with its own arguments.
    mt.gauss_next = std::sin(u) * g;
  }
  return Value::from_double(p.mu + *z * p.sigma);
}

// Draws candidate pairs until one passes the logarithm test, so the number of words used varies.
// It neither reads nor changes gauss_next.
VmResult<Value> op_normalvariate(Machine& m, Mt& mt, const BoundArgs& a) {
  const MuSigma p = VESK_TRY(mu_sigma(m.heap, a));
  double z = 0.0;
  for (;;) {
    const double u1 = mt_next_f64(mt);
    const double u2 = 1.0 - mt_next_f64(mt);
    z = 1.7155277699214135 * (u1 - 0.5) / u2;
    if (z * z / 4.0 <= -std::log(u2)) break;
  }
  return Value::from_double(p.mu + z * p.sigma);
}

// Becomes randrange(lo, hi + 1), which makes the upper end inclusive. The raised limit shows in
// errors: randint(5, 3) reports an empty range in randrange(5, 4).
VmResult<Value> op_randint(Machine& m, Mt& mt, const BoundArgs& a) {
  const Int lo = VESK_TRY(int_arg(m.heap, *a.slots[0], "randint"));
  Int hi = VESK_TRY(int_arg(m.heap, *a.slots[1], "randint"));
  if (hi.small && *hi.small < INT64_MAX) {
    ++*hi.small;
  } else {
    // INT64_MAX cannot be raised by one in 64 bits, so the limit moves to big. as_big() has to run
    // before small is reset, or the value would be lost.
    hi.big = hi.as_big();
    hi.small.reset();
    mpz_add_ui(hi.big.raw(), hi.big.raw(), 1);
  }
  return randrange_ints(m.heap, mt, lo, std::optional<Int>(std::move(hi)), Int{1, {}});
}

// A stop of None counts as no stop, but a step that is passed must be an integer.
VmResult<Value> op_randrange(Machine& m, Mt& mt, const BoundArgs& a) {
  const Int start = VESK_TRY(int_arg(m.heap, *a.slots[0], "randrange"));
  std::optional<Int> stop;
  if (auto v = arg_or_none(a, 1)) stop = VESK_TRY(int_arg(m.heap, *v, "randrange"));
  Int step{1, {}};
  if (a.slots[2]) step = VESK_TRY(int_arg(m.heap, *a.slots[2], "randrange"));
  return randrange_ints(m.heap, mt, start, stop, step);
}

// The most bits one getrandbits call draws; a larger k is cut to this, which limits the word
// buffer to 32768 words.
constexpr uint64_t kMaxRandomBits = uint64_t{1} << 20;

VmResult<Value> op_getrandbits(Machine& m, Mt& mt, const BoundArgs& a) {
  const Int k = VESK_TRY(int_arg(m.heap, *a.slots[0], "getrandbits"));
  // The sign is checked in both forms, since a large negative k sits in big and the cast below
  // would turn a negative small into a huge count.
  const bool negative = k.small ? *k.small < 0 : mpz_sgn(k.big.raw()) < 0;
  if (negative) return vesk_pal::fail(value_error("number of bits must be non-negative"));
  const uint64_t bits =
      k.small ? std::min<uint64_t>(static_cast<uint64_t>(*k.small), kMaxRandomBits) : kMaxRandomBits;
  if (bits <= 64) return data_modules::uint_value(m.heap, mt_random_bits_u64(mt, static_cast<unsigned>(bits)));
  return bigint_to_value(m.heap, random_bits_big(mt, bits));
}

VmResult<Value> op_choice(Machine& m, Mt& mt, const BoundArgs& a) {
  const Value seq = *a.slots[0];
  // Lists and tuples are read in place: nothing runs between the count and the pick.
  SeqItems direct = nullptr;
  if (const ListObject* l = heap_get<ListObject>(m.heap, seq)) direct = &l->items;
  if (const TupleObject* t = heap_get<TupleObject>(m.heap, seq)) direct = &t->items;
  if (direct) {
    if (direct->empty()) return vesk_pal::fail(pyerr_new("IndexError", "Cannot choose from an empty sequence"));
    // The empty case has returned by now, as a draw below 0 would not end. The caller gets its own
    // reference, apart from the one the sequence holds.
    const Value item = (*direct)[mt_random_below_u64(mt, direct->size())];
    incref(m.heap, item);
    return item;
  }
  // Collecting may run script code, so all items are gathered before the draw and the count cannot
  // change between the two.
  std::vector<Value> items = VESK_TRY(data_modules::collect_items(m, seq));
  if (items.empty()) return vesk_pal::fail(pyerr_new("IndexError", "Cannot choose from an empty sequence"));
  const Value item = items[mt_random_below_u64(mt, items.size())];
  // Taken before the collected references are released, since one of those may be the last that
  // keeps the item alive.
  incref(m.heap, item);
  data_modules::release_all(m.heap, items);
  return item;
}

// Swaps in place from the end, choosing each partner from the first i items, the item itself
// included. Three items take a draw below 3 and then one below 2; lists of none or one draw
// nothing.
VmResult<Value> op_shuffle(Machine& m, Mt& mt, const BoundArgs& a) {
  ListObject* list = heap_get<ListObject>(m.heap, *a.slots[0]);
  if (!list)
    return vesk_pal::fail(pyerr_new(
        "TypeError", vesk_pal::cat("shuffle() 的参数要是 list，不是 ", type_name(m.heap, *a.slots[0]))));
  std::vector<Value>& items = list->items;
  for (size_t i = items.size(); i > 1; --i) {
    const size_t j = static_cast<size_t>(mt_random_below_u64(mt, i));
    std::swap(items[i - 1], items[j]);
  }
  return Value::none();
}

using Operation = VmResult<Value> (*)(Machine&, Mt&, const BoundArgs&);

// A module function on the shared generator, moved out for the call.
template <Operation op>
VmResult<Value> on_shared_moved(Machine& m, const BoundArgs& a) {
  Mt mt = std::move(m.random_mt);
  m.random_mt = Mt{};
  VmResult<Value> r = op(m, mt, a);
  m.random_mt = std::move(mt);
  return r;
}

// random() and seed() run no script code: they work on the shared generator in place.
template <Operation op>
VmResult<Value> on_shared(Machine& m, const BoundArgs& a) {
  return op(m, m.random_mt, a);
}

// Gives null for anything that is not a Random object, which random_method turns into a TypeError.
RandomObject* random_of(Heap& heap, Value v) {
  const NativeHeapObject* n = heap_get<NativeHeapObject>(heap, v);
  return n ? native_cast<RandomObject>(n->object.get()) : nullptr;
}

// A method on the object's own generator, moved out for the call.
template <Operation op>
VmResult<Value> random_method(Machine& m, Value self, const BoundArgs& a) {
  RandomObject* r = random_of(m.heap, self);
  if (!r) return vesk_pal::fail(pyerr_new("TypeError", "Random 的方法要用在 Random 对象上"));
  Mt mt = std::move(r->mt);
  r->mt = Mt{};
  // The pointer r is not used after this call, because the operation may run script code; the
  // receiver is looked up again from self.
  VmResult<Value> out = op(m, mt, a);
  // The call layer holds the receiver, so the object is still there.
  if (RandomObject* back = random_of(m.heap, self)) back->mt = std::move(mt);
  return out;
}

// The operations read most arguments by slot number, so the parameter order in these signatures
// must match them. mu and sigma are looked up by name and must keep their names.
constexpr NativeMethod kMethods[] = {
    {"seed", "seed(a=None, version=2)", &random_method<op_seed>},
    {"random", "random()", &random_method<op_random>},
    {"uniform", "uniform(a, b)", &random_method<op_uniform>},
    {"gauss", "gauss(mu=0.0, sigma=1.0)", &random_method<op_gauss>},
    {"normalvariate", "normalvariate(mu=0.0, sigma=1.0)", &random_method<op_normalvariate>},
    {"randint", "randint(a, b)", &random_method<op_randint>},
    {"randrange", "randrange(start, stop=None, step=1)", &random_method<op_randrange>},
    {"getrandbits", "getrandbits(k, /)", &random_method<op_getrandbits>},
    {"choice", "choice(seq)", &random_method<op_choice>},
    {"shuffle", "shuffle(x)", &random_method<op_shuffle>},
};

// Seeding comes before the heap allocation, so a bad seed fails without leaving an object on the
// script heap.
VmResult<Value> make_random(Machine& m, const BoundArgs& a) {
  auto object = std::make_unique<RandomObject>();
  VESK_TRY(seed_from_value(m.heap, object->mt, a.slots[0]));
  return heap_alloc(m.heap, NativeHeapObject{std::move(object)});
}

// The same operations as in kMethods, bound to the shared generator; signatures should change in
// both tables together. choice must stay on on_shared_moved, because script code it runs could
// otherwise draw from the generator in use.
constexpr NativeEntry kEntries[] = {
    {"Random(x=None)", &make_random, true},
    {"seed(a=None, version=2)", &on_shared<op_seed>},
    {"random()", &on_shared<op_random>},
    {"uniform(a, b)", &on_shared_moved<op_uniform>},
    {"gauss(mu=0.0, sigma=1.0)", &on_shared_moved<op_gauss>},
    {"normalvariate(mu=0.0, sigma=1.0)", &on_shared_moved<op_normalvariate>},
    {"randint(a, b)", &on_shared_moved<op_randint>},
    {"randrange(start, stop=None, step=1)", &on_shared_moved<op_randrange>},
    {"getrandbits(k, /)", &on_shared_moved<op_getrandbits>},
    {"choice(seq)", &on_shared_moved<op_choice>},
    {"shuffle(x)", &on_shared_moved<op_shuffle>},
};

}  // namespace

std::span<const NativeMethod> RandomObject::methods() const { return kMethods; }

std::span<const NativeEntry> entries() { return kEntries; }

}  // namespace random_module
}  // namespace vorara_max
