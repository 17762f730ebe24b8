// The decimal module's native steps: products, sums, quotients and quantizations of finite
// Decimals whose coefficients have at most 38 digits, computed on 128-bit integers and rounded
// once under the context, with the result instance built here. 38 digits cover the default
// precision of 28 with room for the exact product of a short and a rounded operand.
//
// Each step answers None wherever the script code must decide: a special operand, a zero
// result (its sign and exponent have rules of their own), a coefficient or exact result past 38 digits, an
// exponent near Emin or Emax (subnormal results, overflow, clamping), or a trapped Inexact or
// Rounded. Nothing is changed before a step knows it answers, so the script path then starts
// from the same state. The flags a rounding raises are set in the context's own flag dict.
#include "modules/decimal_core.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <optional>
#include <string_view>

#include "machine/calls_internal.h"
#include "vorara-max/bigint.h"
#include "vorara-max/heap.h"
#include "vorara-max/objects.h"
#include "vorara-max/truth.h"

namespace vorara_max::decimal_core {
namespace {

using u128 = unsigned __int128;

// The powers of ten an unsigned 128-bit integer holds: 10**0 … 10**38.
constexpr std::array<u128, 39> kPow10 = [] {
  std::array<u128, 39> p{};
  p[0] = 1;
  for (size_t i = 1; i < p.size(); ++i) p[i] = p[i - 1] * 10;
  return p;
}();

// From the bit length: floor(bits * log10 2) (1233 / 4096 is exact enough up to 128 bits) is
// the digit count or one less, and one comparison tells which.
int digits_of(u128 v) {
  const uint64_t hi = static_cast<uint64_t>(v >> 64);
  const int bits = hi ? 128 - __builtin_clzll(hi) : 64 - __builtin_clzll(static_cast<uint64_t>(v) | 1);
  const int t = (bits * 1233) >> 12;
  const int n = t + (v >= kPow10[t] ? 1 : 0);
  return n ? n : 1;
}

// The operand readers below answer through out-parameters rather than std::optional: they
// run for every operand of every step, and optionals of these sizes cost zeroing, copies and
// store-forwarding stalls that outweigh the steps' own arithmetic.
[[gnu::noinline]] bool big_int_of(const Heap& heap, Value v, int64_t& out) {
  if (v.is_bool()) {
    out = v.as_bool() ? 1 : 0;
    return true;
  }
  if (const BigIntObject* b = heap_get<BigIntObject>(heap, v); b && b->value.fits_int64()) {
    out = b->value.to_int64();
    return true;
  }
  return false;
}

[[gnu::always_inline]] inline bool int_of(const Heap& heap, Value v, int64_t& out) {
  if (v.is_small_int()) {
    out = v.as_small_int();
    return true;
  }
  return big_int_of(heap, v, out);
}

// A Decimal's coefficient: an int of at most 38 digits, so that a sum of two stays within 128
// bits and any of them times a power of ten up to the 38-digit bound does too.
// A longer one is handed over as it is through `big` when the caller takes one (else the
// operand is refused).
[[gnu::noinline]] bool big_coeff_of(const Heap& heap, Value v, u128& out, const BigInt** big) {
  if (v.is_bool()) {
    out = v.as_bool() ? 1 : 0;
    return true;
  }
  const BigIntObject* b = heap_get<BigIntObject>(heap, v);
  if (!b || b->value.sign() == BigIntSign::Minus) return false;
  const std::span<const uint64_t> d = b->value.digits();
  u128 c = 0;
  if (d.size() <= 2) {
    for (size_t i = d.size(); i-- > 0;) c = c << 64 | d[i];
    if (c < kPow10[38]) {
      out = c;
      return true;
    }
  }
  if (!big) return false;
  *big = &b->value;
  return true;
}

[[gnu::always_inline]] inline bool coeff_of(const Heap& heap, Value v, u128& out, const BigInt** big) {
  if (v.is_small_int()) {
    const int64_t i = v.as_small_int();
    if (i < 0) return false;
    out = static_cast<u128>(i);
    return true;
  }
  return big_coeff_of(heap, v, out, big);
}

// The interned names the steps compare attribute names with (one pointer comparison each,
// no text read), made once for the machine's heap.
enum ContextSlot { kPrec, kEmin, kEmax, kClamp, kRounding, kFlags, kTraps, kContextSlots };

struct Names {
  explicit Names(Heap& heap)
      : slot{intern_attr_name(heap, "_sign"), intern_attr_name(heap, "_int"), intern_attr_name(heap, "_exp"),
             intern_attr_name(heap, "_special")},
        in_order{intern_attr_name(heap, "prec"),     intern_attr_name(heap, "rounding"),
                 intern_attr_name(heap, "Emin"),     intern_attr_name(heap, "Emax"),
                 intern_attr_name(heap, "capitals"), intern_attr_name(heap, "clamp"),
                 intern_attr_name(heap, "traps"),    intern_attr_name(heap, "flags")},
        context{in_order[0], in_order[2], in_order[3], in_order[5], in_order[1], in_order[7], in_order[6]} {}
  // A Decimal's slots in the order the module's _make sets them (and new values take).
  std::array<SharedName, 4> slot;
  // A Context's attributes in the order Context.__init__ sets them.
  std::array<SharedName, 8> in_order;
  // The same names by ContextSlot.
  std::array<SharedName, kContextSlots> context;
};

struct Mpz {
  mpz_t z;
  Mpz() { mpz_init(z); }
  ~Mpz() { mpz_clear(z); }
  Mpz(const Mpz&) = delete;
  Mpz& operator=(const Mpz&) = delete;
};

void pow10_of(mpz_ptr out, int64_t n) { mpz_ui_pow_ui(out, 10, static_cast<unsigned long>(n)); }

// The powers of ten the long steps scale and round by, kept with the machine: a quotient at a
// wide precision scales its dividend by about 10**prec on every step, and making that power
// cost more than the division itself. A handful of the last exponents used are kept, the one
// used longest ago replaced first; short ones are made each time, which costs nothing.
class Powers {
 public:
  // 10**n (n >= 0), alive until the next call.
  mpz_srcptr get(int64_t n) {
    if (n < kFrom) {
      pow10_of(scratch_.z, n);
      return scratch_.z;
    }
    Entry* oldest = &entries_[0];
    for (Entry& e : entries_) {
      if (e.n == n) {
        e.used = ++clock_;
        return e.p.z;
      }
      if (e.used < oldest->used) oldest = &e;
    }
    pow10_of(oldest->p.z, n);
    oldest->n = n;
    oldest->used = ++clock_;
    return oldest->p.z;
  }

 private:
  static constexpr int64_t kFrom = 64;
  struct Entry {
    int64_t n = -1;
    uint64_t used = 0;
    Mpz p;
  };
  std::array<Entry, 8> entries_;
  uint64_t clock_ = 0;
  Mpz scratch_;
};

// Where the entries of Inexact and Rounded stood in the flag and trap dicts of the last
// rounding: a context keeps its dicts, and finding the entries by their classes' names on
// every rounding cost more than the rest of the step. It is used while the same dicts hold
// the same keys at those positions with the same number of entries.
struct SignalMemo {
  const DictObject* flags = nullptr;
  const DictObject* traps = nullptr;
  size_t flags_size = 0, traps_size = 0;
  size_t inexact_flag = 0, rounded_flag = 0, inexact_trap = 0, rounded_trap = 0;
  uint64_t inexact_key = 0, rounded_key = 0;
};

// What the steps keep with the machine between steps.
struct State {
  explicit State(Heap& heap) : names(heap) {}
  Names names;
  SignalMemo signals;
  Powers powers;
};

[[gnu::always_inline]] inline State& state_of(Machine& m) {
  if (!m.decimal_powers) [[unlikely]]
    m.decimal_powers = std::make_shared<State>(m.heap);
  return *static_cast<State*>(m.decimal_powers.get());
}

// A finite Decimal's parts. Kept small: it is made for every operand of every step.
struct Finite {
  int sign = 0;
  u128 coeff = 0;
  // A coefficient past 38 digits (then `coeff` is unused), read only by the steps that take
  // one: the operand's own int, alive for the step.
  const BigInt* big = nullptr;
  int64_t exp = 0;
  Value cls{0};
  // The operand's _special (the empty text), which new values share.
  Value special{0};
};

// `v` read into `f`: &f, or null when it is no finite Decimal with a short coefficient (or
// any coefficient, with `long_ok`).
const Finite* finite_of(const Names& names, const Heap& heap, Value v, Finite& f, bool long_ok = false) {
  const InstanceObject* inst = heap_get<InstanceObject>(heap, v);
  if (!inst || inst->attrs.size() != 4) return nullptr;
  f.cls = inst->cls;
  const AttrEntry* a = inst->attrs.data();
  Value got[4];
  if (a[0].name == names.slot[0] && a[1].name == names.slot[1] && a[2].name == names.slot[2] &&
      a[3].name == names.slot[3]) {
    // The usual case: the slots in the order values are made with.
    for (unsigned k = 0; k < 4; ++k) got[k] = a[k].value;
  } else {
    unsigned seen = 0;
    for (unsigned i = 0; i < 4; ++i) {
      unsigned k = 0;
      while (k < 4 && a[i].name != names.slot[k]) ++k;
      if (k == 4 || (seen & (1u << k))) return nullptr;
      seen |= 1u << k;
      got[k] = a[i].value;
    }
  }
  const StrObject* special = heap_get<StrObject>(heap, got[3]);
  if (!special || !special->text.empty()) return nullptr;
  f.special = got[3];
  int64_t sign;
  if (!int_of(heap, got[0], sign) || (sign != 0 && sign != 1) || !coeff_of(heap, got[1], f.coeff, long_ok ? &f.big : nullptr) ||
      !got[2].is_small_int())
    return nullptr;
  f.sign = static_cast<int>(sign);
  f.exp = got[2].as_small_int();
  return &f;
}

// An int operand as the finite value the script's conversion makes of it, with `like`'s class;
// any other operand as finite_of reads it.
[[gnu::always_inline]] inline const Finite* finite_or_int(const Names& names, const Heap& heap, Value v,
                                                           const Finite& like, Finite& f, bool long_ok = false) {
  if (!v.is_small_int()) return finite_of(names, heap, v, f, long_ok);
  f = like;
  f.big = nullptr;
  const int64_t i = v.as_small_int();
  f.sign = i < 0 ? 1 : 0;
  f.coeff = static_cast<u128>(i < 0 ? -i : i);
  f.exp = 0;
  return &f;
}

// Whether `n` is the literal's text, compared inline: these are a few bytes long. GCC expands
// a comparison of 4 or 8 bytes into one load but calls the library for the other lengths
// ("Inexact", "ROUND_HALF_EVEN"…), which then costs more than the step it guards: a text of 5
// to 7 bytes is compared as two overlapping 4-byte words, one of 9 to 16 as two overlapping
// 8-byte words.
template <size_t N>
[[gnu::always_inline]] inline bool is_text(std::string_view n, const char (&lit)[N]) {
  constexpr size_t L = N - 1;
  if (n.size() != L) return false;
  if constexpr (L > 4 && L < 8) {
    return __builtin_memcmp(n.data(), lit, 4) == 0 && __builtin_memcmp(n.data() + L - 4, lit + L - 4, 4) == 0;
  } else if constexpr (L > 8 && L <= 16) {
    return __builtin_memcmp(n.data(), lit, 8) == 0 && __builtin_memcmp(n.data() + L - 8, lit + L - 8, 8) == 0;
  } else {
    return __builtin_memcmp(n.data(), lit, L) == 0;
  }
}

enum class Rounding { Down, HalfUp, HalfEven, Ceiling, Floor, Up, HalfDown, ZeroFiveUp };

std::optional<Rounding> rounding_of(const Heap& heap, Value v) {
  const StrObject* s = heap_get<StrObject>(heap, v);
  if (!s) return std::nullopt;
  // By length first, then one inline comparison: most steps that round ask this.
  const std::string_view t = s->text;
  switch (t.size()) {
    case 8:
      if (is_text(t, "ROUND_UP")) return Rounding::Up;
      break;
    case 10:
      if (is_text(t, "ROUND_DOWN")) return Rounding::Down;
      if (is_text(t, "ROUND_05UP")) return Rounding::ZeroFiveUp;
      break;
    case 11:
      if (is_text(t, "ROUND_FLOOR")) return Rounding::Floor;
      break;
    case 13:
      if (is_text(t, "ROUND_HALF_UP")) return Rounding::HalfUp;
      if (is_text(t, "ROUND_CEILING")) return Rounding::Ceiling;
      break;
    case 15:
      if (is_text(t, "ROUND_HALF_EVEN")) return Rounding::HalfEven;
      if (is_text(t, "ROUND_HALF_DOWN")) return Rounding::HalfDown;
      break;
    default:
      break;
  }
  return std::nullopt;
}

// The signal dicts are dict subclasses: their table is the instance's own dict value.
DictObject* signal_table(Heap& heap, Value v) {
  if (DictObject* d = heap_get<DictObject>(heap, v)) return d;
  // Found through the interned name: no text comparisons.
  if (const Value* inner = wrapped_vp_value(heap, v)) return heap_get<DictObject>(heap, *inner);
  return nullptr;
}

// The positions of the entries keyed by the Inexact and Rounded signal classes (the first of
// each), found in one pass; false when either is missing.
bool signal_positions(const Heap& heap, const DictObject& d, size_t& inexact, size_t& rounded) {
  const auto& entries = d.table.entries();
  bool have_inexact = false, have_rounded = false;
  for (size_t i = 0; i < entries.size() && !(have_inexact && have_rounded); ++i) {
    const ClassObject* c = heap_get<ClassObject>(heap, entries[i].key);
    if (!c || !c->record) continue;
    const std::string_view name = c->record->name;
    if (!have_inexact && is_text(name, "Inexact")) {
      inexact = i;
      have_inexact = true;
    } else if (!have_rounded && is_text(name, "Rounded")) {
      rounded = i;
      have_rounded = true;
    }
  }
  return have_inexact && have_rounded;
}

// Every field is set by context_of.
struct Context {
  int64_t prec, emin, emax, clamp;
  // Read only once a result is rounded: most steps are exact.
  Value rounding_value;
  Value flags_value, traps_value;
};

// The flag entries and traps of Inexact and Rounded, found only once a result is rounded.
struct Signals {
  DictObject* flags = nullptr;
  size_t inexact_flag = 0, rounded_flag = 0;
  bool inexact_trapped = true, rounded_trapped = true;
};

// Precisions past 38 digits are worked on GMP integers, at any precision: a product, a sum
// or a rounding holds no more digits than its operands. A step that would scale an operand by
// more than this many digits (a quotient at a wider precision, a sum of operands this far
// apart) stays with the script code: one native step should not hold more.
constexpr int64_t kMaxScale = 1000000;

// `v` read into `c`: &c, or null when it is no Context the native steps can work under.
const Context* context_of(const Names& names, Heap& heap, Value v, Context& c) {
  const InstanceObject* inst = heap_get<InstanceObject>(heap, v);
  if (!inst) return nullptr;
  Value got[kContextSlots];
  const AttrEntry* a = inst->attrs.data();
  const auto& n = names.in_order;
  if (inst->attrs.size() == 8 && a[0].name == n[0] && a[1].name == n[1] && a[2].name == n[2] &&
      a[3].name == n[3] && a[4].name == n[4] && a[5].name == n[5] && a[6].name == n[6] && a[7].name == n[7]) {
    // The order Context.__init__ sets them in, which nearly every context keeps: each name
    // is checked where it is expected.
    got[kPrec] = a[0].value;
    got[kRounding] = a[1].value;
    got[kEmin] = a[2].value;
    got[kEmax] = a[3].value;
    got[kClamp] = a[5].value;
    got[kTraps] = a[6].value;
    got[kFlags] = a[7].value;
  } else {
    unsigned seen = 0;
    for (const AttrEntry& e : inst->attrs) {
      unsigned k = 0;
      while (k < kContextSlots && e.name != names.context[k]) ++k;
      if (k == kContextSlots) continue;
      got[k] = e.value;
      seen |= 1u << k;
    }
    if (seen != (1u << kContextSlots) - 1) return nullptr;
  }
  // Exponent bounds far past any 64-bit sum of exponents stay with the script code.
  constexpr int64_t kLimit = int64_t{1} << 60;
  if (!int_of(heap, got[kPrec], c.prec) || !int_of(heap, got[kEmin], c.emin) ||
      !int_of(heap, got[kEmax], c.emax) || !int_of(heap, got[kClamp], c.clamp) || c.prec < 1 ||
      c.prec > kLimit || c.emin < -kLimit || c.emax > kLimit)
    return nullptr;
  c.rounding_value = got[kRounding];
  c.flags_value = got[kFlags];
  c.traps_value = got[kTraps];
  return &c;
}

// The flag entries and traps of Inexact and Rounded; false when the dicts lack them.
bool find_signals(State& st, Heap& heap, const Context& c, Signals& s) {
  s.flags = signal_table(heap, c.flags_value);
  const DictObject* trap_table = signal_table(heap, c.traps_value);
  if (!s.flags || !trap_table) return false;
  const auto& fe = s.flags->table.entries();
  const auto& te = trap_table->table.entries();
  SignalMemo& k = st.signals;
  if (s.flags != k.flags || trap_table != k.traps || fe.size() != k.flags_size || te.size() != k.traps_size ||
      fe[k.inexact_flag].key.bits != k.inexact_key || fe[k.rounded_flag].key.bits != k.rounded_key ||
      te[k.inexact_trap].key.bits != k.inexact_key || te[k.rounded_trap].key.bits != k.rounded_key) {
    size_t inexact_flag = 0, rounded_flag = 0, inexact_trap = 0, rounded_trap = 0;
    if (!signal_positions(heap, *s.flags, inexact_flag, rounded_flag)) return false;
    // The traps nearly always hold the same classes at the same places as the flags: then the
    // first of each is there too, as no entry before it holds one of the two either.
    bool same = te.size() == fe.size();
    for (size_t i = 0; same && i <= std::max(inexact_flag, rounded_flag); ++i) same = te[i].key == fe[i].key;
    if (same) {
      inexact_trap = inexact_flag;
      rounded_trap = rounded_flag;
    } else if (!signal_positions(heap, *trap_table, inexact_trap, rounded_trap) ||
               te[inexact_trap].key != fe[inexact_flag].key || te[rounded_trap].key != fe[rounded_flag].key) {
      // Two different classes of one name would not be told apart by the memo.
      return false;
    }
    k = SignalMemo{s.flags,      trap_table,   fe.size(),    te.size(),
                   inexact_flag, rounded_flag, inexact_trap, rounded_trap,
                   fe[inexact_flag].key.bits, fe[rounded_flag].key.bits};
  }
  s.inexact_flag = k.inexact_flag;
  s.rounded_flag = k.rounded_flag;
  const auto trapped = [&](size_t pos) {
    const Value t = te[pos].value;
    return !(t.is_bool() && !t.as_bool());
  };
  s.inexact_trapped = trapped(k.inexact_trap);
  s.rounded_trapped = trapped(k.rounded_trap);
  return true;
}

void raise_flag(Heap& heap, DictObject& d, size_t pos) {
  DictTable::Entry& e = d.table.entry(pos);
  const Value old = e.value;
  e.value = Value::from_bool(true);
  value_decref(heap, old);
}

// Whether a truncated coefficient goes up by one under `mode`: `half` tells the dropped part
// against one half (-1 below, 0 equal, 1 above) and `last` is the kept coefficient's last digit.
bool rounds_up(Rounding mode, int sign, int half, unsigned last) {
  switch (mode) {
    case Rounding::Down: return false;
    case Rounding::Up: return true;
    case Rounding::Ceiling: return sign == 0;
    case Rounding::Floor: return sign == 1;
    case Rounding::HalfUp: return half >= 0;
    case Rounding::HalfDown: return half > 0;
    case Rounding::HalfEven: return half > 0 || (half == 0 && last % 2 == 1);
    case Rounding::ZeroFiveUp: return last == 0 || last == 5;
  }
  return false;
}

// Drops `drop` (1 … 38) digits under the rounding; whether a non-zero digit was lost.
u128 round_off(u128 coeff, int drop, int sign, Rounding mode, bool& inexact) {
  if (coeff >> 64 == 0) {
    // Nearly every rounded coefficient fits 64 bits: one machine division, where a 128-bit
    // one is a library call several times its cost. A drop past 19 digits leaves nothing.
    const uint64_t c = static_cast<uint64_t>(coeff);
    const uint64_t div = drop <= 19 ? static_cast<uint64_t>(kPow10[drop]) : 0;
    const uint64_t q = div ? c / div : 0;
    const uint64_t r = div ? c % div : c;
    inexact = r != 0;
    if (!inexact) return q;
    // Against half of 10**drop; past 19 digits the half exceeds any 64-bit remainder.
    const int half = div == 0 ? -1 : (r > div / 2 ? 1 : (r == div / 2 ? 0 : -1));
    return rounds_up(mode, sign, half, static_cast<unsigned>(q % 10)) ? q + 1 : q;
  }
  const u128 div = kPow10[drop];
  const u128 q = coeff / div;
  const u128 r = coeff % div;
  inexact = r != 0;
  if (!inexact) return q;
  // `r` against half of `div` (an even power of ten), without doubling past 128 bits.
  const int half = r > div / 2 ? 1 : (r == div / 2 ? 0 : -1);
  return rounds_up(mode, sign, half, static_cast<unsigned>(q % 10)) ? q + 1 : q;
}

Value coeff_value(Heap& heap, u128 c) {
  if (c <= static_cast<u128>(Value::kSmallIntMax)) return Value::small_int(static_cast<int64_t>(c));
  const std::array<uint64_t, 2> limbs{static_cast<uint64_t>(c), static_cast<uint64_t>(c >> 64)};
  return bigint_to_value(heap, BigInt(BigIntSign::Plus, std::span<const uint64_t>(limbs.data(), limbs[1] ? 2 : 1)));
}

// A new Decimal of class `cls` whose _special is `special` (the empty text); it takes the
// reference `coeff_v`.
Value make_value(Heap& heap, const Names& names, Value cls, Value special, int sign, Value coeff_v, int64_t exp) {
  incref(heap, cls);
  const Value out = heap_new_instance(heap, cls);
  incref(heap, special);
  AttrList& attrs = heap_get<InstanceObject>(heap, out)->attrs;
  if (attrs.capacity() < 4) attrs.reserve(4);
  attrs.push_back({names.slot[0], Value::small_int(sign)});
  attrs.push_back({names.slot[1], coeff_v});
  attrs.push_back({names.slot[2], Value::small_int(exp)});
  attrs.push_back({names.slot[3], special});
  return out;
}

Value make_of(State& st, Heap& heap, Value cls, const Finite& like, int sign, u128 coeff, int64_t exp) {
  return make_value(heap, st.names, cls, like.special, sign, coeff_value(heap, coeff), exp);
}

// A new Decimal of `like`'s class.
Value make(State& st, Heap& heap, const Finite& like, int sign, u128 coeff, int64_t exp) {
  return make_of(st, heap, like.cls, like, sign, coeff, exp);
}

// Whether a result of exponent `exp` and adjusted exponent `adjusted` is normal, cannot
// overflow and would not be moved by clamping: only then do the native steps give it.
bool fits_normal(const Context& c, int64_t exp, int64_t adjusted) {
  if (adjusted < c.emin || adjusted > c.emax) return false;
  if (exp < c.emin - c.prec + 1) return false;
  return !(c.clamp == 1 && exp > c.emax - c.prec + 1);
}

// Raises Rounded (and Inexact when digits were lost) for a rounded result; false where a trap
// of either is set, or the flags cannot be found, and the script code must decide.
bool signal_rounding(State& st, Heap& heap, const Context& c, bool inexact) {
  Signals sig;
  if (!find_signals(st, heap, c, sig) || sig.rounded_trapped || (inexact && sig.inexact_trapped)) return false;
  if (inexact) raise_flag(heap, *sig.flags, sig.inexact_flag);
  raise_flag(heap, *sig.flags, sig.rounded_flag);
  return true;
}

// The exact value sign·coeff·10**exp made to fit the context, as the script's _fix does for a
// normal result; absent where the script code must decide.
std::optional<Value> finish(State& st, Heap& heap, const Context& c, const Finite& like, int sign, u128 coeff, int64_t exp) {
  // Wider precisions are the GMP steps' (wide_finish).
  if (coeff == 0 || c.prec > 38) return std::nullopt;
  const int digits = digits_of(coeff);
  // Subnormal before rounding is subnormal, whatever a carry makes of it.
  if (exp + digits - 1 < c.emin) return std::nullopt;
  bool rounded = false, inexact = false;
  if (digits > c.prec) {
    const int drop = digits - static_cast<int>(c.prec);
    bool lost = false;
    const auto mode = rounding_of(heap, c.rounding_value);
    if (!mode) return std::nullopt;
    coeff = round_off(coeff, drop, sign, *mode, lost);
    inexact = inexact || lost;
    exp += drop;
    rounded = true;
    if (coeff == kPow10[c.prec]) {
      coeff /= 10;
      exp += 1;
    }
  }
  if (!fits_normal(c, exp, exp + digits_of(coeff) - 1)) return std::nullopt;
  if (rounded && !signal_rounding(st, heap, c, inexact)) return std::nullopt;
  return make(st, heap, like, sign, coeff, exp);
}

Value answer(std::optional<Value> v) { return v ? *v : Value::none(); }

// -- Long coefficients and wide precisions, on GMP integers ---------------------------------
// The same steps as above where a coefficient, an exact result or the precision passes 38
// digits.

void set_coeff(mpz_ptr out, const Finite& f) {
  if (f.big) {
    mpz_set(out, f.big->raw());
    return;
  }
  const uint64_t limbs[2] = {static_cast<uint64_t>(f.coeff), static_cast<uint64_t>(f.coeff >> 64)};
  mpz_import(out, 2, -1, sizeof(uint64_t), 0, 0, limbs);
}

// The digit count of a non-negative integer (1 for zero). log10 of the value, from its top
// 53 bits and its bit length, tells the count at once unless the value lies within a
// millionth of a power of ten (10**k itself, 10**k - 1 and their neighbours); only then is the
// power made and compared: making it for every count cost a long coefficient's step more than
// its arithmetic.
int64_t wide_digits(mpz_srcptr x) {
  if (mpz_sgn(x) == 0) return 1;
  if (mpz_size(x) <= 2) {
    u128 v = 0;
    const std::span<const uint64_t> d{reinterpret_cast<const uint64_t*>(mpz_limbs_read(x)), mpz_size(x)};
    for (size_t i = d.size(); i-- > 0;) v = v << 64 | d[i];
    return digits_of(v);
  }
  long bits = 0;
  const double top = mpz_get_d_2exp(&bits, x);  // x = top * 2**bits, top in [0.5, 1)
  const double lg = std::log10(top) + static_cast<double>(bits) * 0.30102999566398119521;
  const double whole = std::floor(lg);
  // The error of lg is far below 1e-9 for any coefficient memory holds.
  if (lg - whole > 1e-6 && whole + 1 - lg > 1e-6) return static_cast<int64_t>(whole) + 1;
  const int64_t n = static_cast<int64_t>(mpz_sizeinbase(x, 10));
  Mpz p;
  pow10_of(p.z, n - 1);
  return mpz_cmp(x, p.z) < 0 ? n - 1 : n;
}

// How many times 5 divides x (not zero).
int64_t fives_of(mpz_srcptr x) {
  if (!mpz_divisible_ui_p(x, 5)) return 0;
  Mpz five, rest;
  mpz_set_ui(five.z, 5);
  return static_cast<int64_t>(mpz_remove(rest.z, x, five.z));
}

// Removes up to `room` trailing decimal zeros of `q` (not zero); how many went. A power of
// ten divides q only as far as its factors of two do, which a bit scan counts, and GMP takes
// out the factors of five in one step: a quotient scaled by many digits loses its zeros at
// once instead of one division for each.
int64_t wide_strip(mpz_ptr q, int64_t room) {
  if (room <= 0 || mpz_sgn(q) == 0) return 0;
  const mp_bitcnt_t twos = mpz_scan1(q, 0);
  const int64_t k = std::min<int64_t>(static_cast<int64_t>(twos), room);
  if (k == 0 || !mpz_divisible_ui_p(q, 5)) return 0;
  Mpz five, rest;
  mpz_set_ui(five.z, 5);
  const int64_t fives = static_cast<int64_t>(mpz_remove(rest.z, q, five.z));
  if (fives <= k) {
    // q / 10**fives = (q / 5**fives) / 2**fives
    mpz_tdiv_q_2exp(q, rest.z, static_cast<mp_bitcnt_t>(fives));
    return fives;
  }
  // More fives than twos (or room): q / 10**k = (q / 5**fives) * 5**(fives - k) / 2**k
  Mpz p;
  mpz_ui_pow_ui(p.z, 5, static_cast<unsigned long>(fives - k));
  mpz_mul(rest.z, rest.z, p.z);
  mpz_tdiv_q_2exp(q, rest.z, static_cast<mp_bitcnt_t>(k));
  return k;
}

// Drops `drop` (at least 1) digits of `coeff` under the rounding; whether a non-zero digit
// was lost.
void wide_round_off(Powers& pw, mpz_ptr coeff, int64_t drop, int sign, Rounding mode, bool& inexact) {
  Mpz r;
  mpz_srcptr div = pw.get(drop);
  mpz_tdiv_qr(coeff, r.z, coeff, div);
  inexact = mpz_sgn(r.z) != 0;
  if (!inexact) return;
  mpz_mul_2exp(r.z, r.z, 1);
  const int c = mpz_cmp(r.z, div);
  const int half = c > 0 ? 1 : (c == 0 ? 0 : -1);
  if (rounds_up(mode, sign, half, static_cast<unsigned>(mpz_fdiv_ui(coeff, 10)))) mpz_add_ui(coeff, coeff, 1);
}

// finish for a coefficient of any length; `coeff` is used up.
std::optional<Value> wide_finish(State& st, Heap& heap, const Context& c, const Finite& like, int sign,
                                 mpz_ptr coeff, int64_t exp) {
  Powers& pw = st.powers;
  if (mpz_sgn(coeff) == 0) return std::nullopt;
  int64_t digits = wide_digits(coeff);
  if (exp + digits - 1 < c.emin) return std::nullopt;
  bool rounded = false, inexact = false;
  if (digits > c.prec) {
    const int64_t drop = digits - c.prec;
    const auto mode = rounding_of(heap, c.rounding_value);
    if (!mode) return std::nullopt;
    wide_round_off(pw, coeff, drop, sign, *mode, inexact);
    exp += drop;
    rounded = true;
    // A carry out of the top digit leaves 10**prec, one digit too many.
    digits = wide_digits(coeff);
    if (digits > c.prec) {
      mpz_divexact_ui(coeff, coeff, 10);
      exp += 1;
      digits -= 1;
    }
  }
  if (!fits_normal(c, exp, exp + digits - 1)) return std::nullopt;
  if (rounded && !signal_rounding(st, heap, c, inexact)) return std::nullopt;
  BigInt out;
  mpz_swap(out.raw(), coeff);
  return make_value(heap, st.names, like.cls, like.special, sign, bigint_to_value(heap, std::move(out)), exp);
}

bool is_zero(const Finite& f) { return f.big ? mpz_sgn(f.big->raw()) == 0 : f.coeff == 0; }

std::optional<Value> wide_mul(State& st, Heap& heap, const Context& c, const Finite& a, const Finite& b) {
  Mpz x, y;
  set_coeff(x.z, a);
  set_coeff(y.z, b);
  mpz_mul(x.z, x.z, y.z);
  return wide_finish(st, heap, c, b, a.sign ^ b.sign, x.z, a.exp + b.exp);
}

std::optional<Value> wide_add(State& st, Heap& heap, const Context& c, const Finite& a, const Finite& b, int bsign) {
  Powers& pw = st.powers;
  Mpz x, y;
  set_coeff(x.z, a);
  set_coeff(y.z, b);
  int64_t ea = a.exp, eb = b.exp;
  // An operand whose top digit lies two places or more below the other's changes the sum's
  // top digit by one at most, so its digits below the precision's reach (and three guard
  // digits) count only as a sticky last digit: they are cut off before the sum, rather than
  // the upper operand scaled to reach them and the sum's long tail rounded away after.
  if (mpz_sgn(x.z) != 0 && mpz_sgn(y.z) != 0) {
    const int64_t adj_a = ea + wide_digits(x.z) - 1, adj_b = eb + wide_digits(y.z) - 1;
    if (adj_a - adj_b >= 2 || adj_b - adj_a >= 2) {
      const bool a_low = adj_a < adj_b;
      mpz_ptr lower = a_low ? x.z : y.z;
      int64_t& e_low = a_low ? ea : eb;
      const int64_t low = std::min((a_low ? adj_b : adj_a) - c.prec - 3, a_low ? eb : ea);
      if (e_low < low) {
        const int64_t drop = low - e_low;
        if (drop > kMaxScale) return std::nullopt;
        Mpz r;
        mpz_tdiv_qr(lower, r.z, lower, pw.get(drop));
        mpz_mul_ui(lower, lower, 10);
        if (mpz_sgn(r.z) != 0) mpz_add_ui(lower, lower, 1);
        e_low = low - 1;
      }
    }
  }
  int64_t exp = ea;
  if (ea != eb) {
    const int64_t diff = ea > eb ? ea - eb : eb - ea;
    // Operands far apart stay with the script code, which shortens the lower one first.
    if (diff > 2 * c.prec + 80 || diff > kMaxScale) return std::nullopt;
    mpz_ptr scaled = ea > eb ? x.z : y.z;
    mpz_mul(scaled, scaled, pw.get(diff));
    exp = ea < eb ? ea : eb;
  }
  if (a.sign) mpz_neg(x.z, x.z);
  if (bsign) mpz_neg(y.z, y.z);
  mpz_add(x.z, x.z, y.z);
  const int sign = mpz_sgn(x.z) < 0 ? 1 : 0;
  mpz_abs(x.z, x.z);
  return wide_finish(st, heap, c, b, sign, x.z, exp);
}

// A quotient whose divisor is a power of two times a power of five times a short factor of
// the dividend, a finite decimal: x / (2**twos * 5**fives * rest) is x / rest times 2 and 5
// to the powers that make the divisor 10**m, over 10**m. Its trailing zeros follow from the
// dividend's factors of two and five, so it is made at the exponent nearest the ideal one at
// once, without scaling the dividend by the precision and dividing the zeros out again.
// False where the quotient is no such decimal, or its scale is wide; `q` and `exp` are then
// untouched.
bool finite_quotient(const Context& c, mpz_srcptr x, mpz_srcptr y, int64_t ideal, mpz_ptr q,
                     int64_t& exp) {
  const int64_t twos = static_cast<int64_t>(mpz_scan1(y, 0));
  Mpz rest, five;
  mpz_tdiv_q_2exp(rest.z, y, static_cast<mp_bitcnt_t>(twos));
  int64_t fives = 0;
  if (mpz_divisible_ui_p(rest.z, 5)) {
    mpz_set_ui(five.z, 5);
    fives = static_cast<int64_t>(mpz_remove(rest.z, rest.z, five.z));
  }
  // The short factor must divide the dividend, and be short: else this costs a division.
  if (mpz_size(rest.z) > 2 || !mpz_divisible_p(x, rest.z)) return false;
  const int64_t m = std::max(twos, fives);
  if (m > 2 * c.prec + 80 || m > kMaxScale) return false;
  mpz_divexact(q, x, rest.z);
  const int64_t x_twos = static_cast<int64_t>(mpz_scan1(x, 0));
  const int64_t x_fives = fives_of(x);
  const int64_t zeros = std::min({x_twos + m - twos, x_fives + m - fives, m});
  // q * 2**(m - twos - zeros) * 5**(m - fives - zeros), each power exact either way.
  const int64_t e2 = m - twos - zeros, e5 = m - fives - zeros;
  if (e2 > 0) mpz_mul_2exp(q, q, static_cast<mp_bitcnt_t>(e2));
  else if (e2 < 0) mpz_tdiv_q_2exp(q, q, static_cast<mp_bitcnt_t>(-e2));
  if (e5 != 0) {
    mpz_ui_pow_ui(five.z, 5, static_cast<unsigned long>(e5 > 0 ? e5 : -e5));
    if (e5 > 0) mpz_mul(q, q, five.z);
    else mpz_divexact(q, q, five.z);
  }
  exp = ideal - m + zeros;
  return true;
}

std::optional<Value> wide_div(State& st, Heap& heap, const Context& c, const Finite& a, const Finite& b) {
  Powers& pw = st.powers;
  Mpz x, y, q, r;
  set_coeff(x.z, a);
  set_coeff(y.z, b);
  const int64_t ideal = a.exp - b.exp;
  if (int64_t exp = 0; finite_quotient(c, x.z, y.z, ideal, q.z, exp))
    return wide_finish(st, heap, c, b, a.sign ^ b.sign, q.z, exp);
  const int64_t shift = wide_digits(y.z) - wide_digits(x.z) + c.prec + 1;
  if (shift > kMaxScale || shift < -kMaxScale) return std::nullopt;
  if (shift >= 0) {
    mpz_mul(x.z, x.z, pw.get(shift));
  } else {
    mpz_mul(y.z, y.z, pw.get(-shift));
  }
  mpz_tdiv_qr(q.z, r.z, x.z, y.z);
  int64_t exp = ideal - shift;
  if (mpz_sgn(r.z) != 0) {
    if (mpz_divisible_ui_p(q.z, 5)) mpz_add_ui(q.z, q.z, 1);
  } else {
    // An exact quotient goes to the exponent nearest the ideal one. Its factors of two and
    // five are the dividend's and the scale's less the divisor's, so its trailing zeros are
    // counted on the operands, short beside it, and go in one exact division.
    set_coeff(x.z, a);
    set_coeff(y.z, b);
    const int64_t twos = static_cast<int64_t>(mpz_scan1(x.z, 0)) - static_cast<int64_t>(mpz_scan1(y.z, 0)) + shift;
    const int64_t fives = fives_of(x.z) - fives_of(y.z) + shift;
    const int64_t zeros = std::min({twos, fives, ideal - exp});
    if (zeros > 0) {
      mpz_divexact(q.z, q.z, pw.get(zeros));
      exp += zeros;
    }
  }
  return wide_finish(st, heap, c, b, a.sign ^ b.sign, q.z, exp);
}

// -1, 0 or 1 for two finite values of which one at least has a long coefficient.
int wide_cmp(Powers& pw, const Finite& a, const Finite& b) {
  const bool za = is_zero(a), zb = is_zero(b);
  if (za && zb) return 0;
  if (za) return b.sign ? 1 : -1;
  if (zb) return a.sign ? -1 : 1;
  if (a.sign != b.sign) return a.sign ? -1 : 1;
  const int flip = a.sign ? -1 : 1;
  Mpz x, y;
  set_coeff(x.z, a);
  set_coeff(y.z, b);
  const int64_t adj_a = a.exp + wide_digits(x.z) - 1, adj_b = b.exp + wide_digits(y.z) - 1;
  if (adj_a != adj_b) return adj_a > adj_b ? flip : -flip;
  // One adjusted exponent: the exponents differ by less than the longer coefficient's digits.
  if (a.exp > b.exp) {
    mpz_mul(x.z, x.z, pw.get(a.exp - b.exp));
  } else if (b.exp > a.exp) {
    mpz_mul(y.z, y.z, pw.get(b.exp - a.exp));
  }
  const int r = mpz_cmp(x.z, y.z);
  return r == 0 ? 0 : (r > 0 ? flip : -flip);
}

}  // namespace

namespace {

// The steps on their operands, shared by the entries and the shortcuts: None where the
// script code must decide.
Value mul_step(Machine& m, Value av, Value bv, Value cv) {
  Heap& heap = m.heap;
  State& st = state_of(m);
  Finite fa, fb;
  const Finite* a = finite_of(st.names, heap, av, fa, true);
  const Finite* b = a ? finite_or_int(st.names, heap, bv, *a, fb, true) : nullptr;
  if (!b) return Value::none();
  Context cb;
  const Context* c = context_of(st.names, heap, cv, cb);
  if (!c) return Value::none();
  // Two 64-bit coefficients, or 38 digits in all at most: the exact product fits.
  if (a->big || b->big || c->prec > 38 ||
      ((a->coeff >> 64 || b->coeff >> 64) && a->coeff != 0 && b->coeff != 0 &&
       digits_of(a->coeff) + digits_of(b->coeff) > 38))
    return answer(wide_mul(st, heap, *c, *a, *b));
  return answer(finish(st, heap, *c, *b, a->sign ^ b->sign, a->coeff * b->coeff, a->exp + b->exp));
}

// a + b, or a - b when `negate` is true.
Value add_step(Machine& m, Value av, Value bv, bool negate, Value cv) {
  Heap& heap = m.heap;
  State& st = state_of(m);
  Finite fa, fb;
  const Finite* a = finite_of(st.names, heap, av, fa, true);
  const Finite* b = a ? finite_or_int(st.names, heap, bv, *a, fb, true) : nullptr;
  if (!b) return Value::none();
  Context cb;
  const Context* c = context_of(st.names, heap, cv, cb);
  if (!c) return Value::none();
  const int bsign = b->sign ^ (negate ? 1 : 0);
  if (a->big || b->big || c->prec > 38) return answer(wide_add(st, heap, *c, *a, *b, bsign));
  u128 va = a->coeff, vb = b->coeff;
  int64_t exp = a->exp;
  // Brought to the smaller exponent while the scaled coefficient keeps within 38 digits.
  if (a->exp != b->exp) {
    const int64_t diff = a->exp > b->exp ? a->exp - b->exp : b->exp - a->exp;
    u128& scaled = a->exp > b->exp ? va : vb;
    if (diff > 38 || (scaled != 0 && digits_of(scaled) + diff > 38))
      return answer(wide_add(st, heap, *c, *a, *b, bsign));
    scaled *= kPow10[diff];
    exp = a->exp < b->exp ? a->exp : b->exp;
  }
  int sign;
  u128 total;
  if (a->sign == bsign) {
    sign = a->sign;
    total = va + vb;
  } else if (va >= vb) {
    sign = a->sign;
    total = va - vb;
  } else {
    sign = bsign;
    total = vb - va;
  }
  return answer(finish(st, heap, *c, *b, sign, total, exp));
}

// The quotient as the script's _div finds it, from prec + 1 digits and a sticky last digit
// when it is inexact, or the exact one at the exponent nearest the ideal; `b` may be an int.
Value div_step(Machine& m, Value av, Value bv, Value cv) {
  Heap& heap = m.heap;
  State& st = state_of(m);
  Finite fa, fb;
  const Finite* a = finite_of(st.names, heap, av, fa, true);
  const Finite* b = a ? finite_or_int(st.names, heap, bv, *a, fb, true) : nullptr;
  if (!b || is_zero(*a) || is_zero(*b)) return Value::none();
  Context cb;
  const Context* c = context_of(st.names, heap, cv, cb);
  if (!c) return Value::none();
  if (a->big || b->big || c->prec > 38) return answer(wide_div(st, heap, *c, *a, *b));
  const int64_t ideal = a->exp - b->exp;
  const int shift = digits_of(b->coeff) - digits_of(a->coeff) + static_cast<int>(c->prec) + 1;
  u128 q, r;
  if (shift >= 0) {
    if (digits_of(a->coeff) + shift > 38) return answer(wide_div(st, heap, *c, *a, *b));
    const u128 num = a->coeff * kPow10[shift];
    q = num / b->coeff;
    r = num % b->coeff;
  } else {
    if (digits_of(b->coeff) - shift > 38) return answer(wide_div(st, heap, *c, *a, *b));
    const u128 den = b->coeff * kPow10[-shift];
    q = a->coeff / den;
    r = a->coeff % den;
  }
  int64_t exp = ideal - shift;
  if (r != 0) {
    if (q % 5 == 0) q += 1;
  } else {
    // An exact quotient carries up to prec + 1 zeros its scaling added: they go in steps of
    // 16, 8, 4, 2 and 1 digits (each a multiplication by an inverse), never past the ideal
    // exponent, rather than one 128-bit division for each.
    int64_t room = ideal - exp;
    for (const int k : {16, 16, 8, 4, 2, 1}) {
      if (room >= k && q % kPow10[k] == 0) {
        q /= kPow10[k];
        exp += k;
        room -= k;
      }
    }
  }
  return answer(finish(st, heap, *c, *b, a->sign ^ b->sign, q, exp));
}

// `a` at the exponent of `exp`, under `rounding` (None: the context's).
Value quantize_step(Machine& m, Value av, Value ev, Value rounding, Value cv) {
  Heap& heap = m.heap;
  State& st = state_of(m);
  Finite fa, fb;
  const Finite* a = finite_of(st.names, heap, av, fa);
  const Finite* e = a ? finite_of(st.names, heap, ev, fb) : nullptr;
  if (!e || a->coeff == 0) return Value::none();
  Context cb;
  const Context* c = context_of(st.names, heap, cv, cb);
  if (!c) return Value::none();
  const auto mode = rounding_of(heap, rounding.is_none() ? c->rounding_value : rounding);
  if (!mode) return Value::none();
  const int64_t target = e->exp;
  if (target < c->emin - c->prec + 1 || target > c->emax) return Value::none();
  if (a->exp + digits_of(a->coeff) - 1 > c->emax) return Value::none();
  u128 coeff = a->coeff;
  bool rounded = false, inexact = false;
  if (a->exp >= target) {
    const int64_t up = a->exp - target;
    if (up > 38 || digits_of(coeff) + up > 38) return Value::none();
    coeff *= kPow10[up];
  } else {
    const int64_t drop = target - a->exp;
    if (drop > 38) return Value::none();
    coeff = round_off(coeff, static_cast<int>(drop), a->sign, *mode, inexact);
    rounded = true;
  }
  if (c->prec <= 38 && coeff >= kPow10[c->prec]) return Value::none();
  if (coeff != 0 && target < c->emin && target + digits_of(coeff) - 1 < c->emin) return Value::none();
  if (rounded && !signal_rounding(st, heap, *c, inexact)) return Value::none();
  return make(st, heap, *e, a->sign, coeff, target);
}

// -1, 0 or 1 for a finite Decimal against a finite Decimal or an int.
Value cmp_step(Machine& m, Value av, Value bv) {
  Heap& heap = m.heap;
  State& st = state_of(m);
  Finite fa, fb;
  const Finite* a = finite_of(st.names, heap, av, fa, true);
  const Finite* b = a ? finite_or_int(st.names, heap, bv, *a, fb, true) : nullptr;
  if (!b) return Value::none();
  const auto result = [](int r) { return Value::small_int(r); };
  if (a->big || b->big) return result(wide_cmp(st.powers, *a, *b));
  if (a->coeff == 0 && b->coeff == 0) return result(0);
  if (a->coeff == 0) return result(b->sign ? 1 : -1);
  if (b->coeff == 0) return result(a->sign ? -1 : 1);
  if (a->sign != b->sign) return result(a->sign ? -1 : 1);
  const int flip = a->sign ? -1 : 1;
  const int64_t adj_a = a->exp + digits_of(a->coeff) - 1, adj_b = b->exp + digits_of(b->coeff) - 1;
  if (adj_a != adj_b) return result(adj_a > adj_b ? flip : -flip);
  // One adjusted exponent: the exponents differ by fewer than 20, the scaled side fits.
  u128 va = a->coeff, vb = b->coeff;
  if (a->exp > b->exp) va *= kPow10[a->exp - b->exp];
  else if (b->exp > a->exp) vb *= kPow10[b->exp - a->exp];
  return result(va == vb ? 0 : (va > vb ? flip : -flip));
}

// The text of a finite Decimal in plain notation (exponent at most 0, no more than five
// zeros after the point before the digits); None for every other form.
Value text_step(Machine& m, Value av) {
  Heap& heap = m.heap;
  Finite fa;
  const Finite* a = finite_of(state_of(m).names, heap, av, fa);
  if (!a || a->exp > 0) return Value::none();
  char digits[40];
  int n = 0;
  u128 c = a->coeff;
  // The digits past 64 bits in 128-bit steps, the rest (nearly every coefficient) in 64-bit
  // ones, which cost a fraction.
  while (c >> 64) {
    digits[n++] = static_cast<char>('0' + static_cast<int>(c % 10));
    c /= 10;
  }
  uint64_t low = static_cast<uint64_t>(c);
  do {
    digits[n++] = static_cast<char>('0' + low % 10);
    low /= 10;
  } while (low);
  const int64_t left = n + a->exp;
  if (left <= -6) return Value::none();
  std::string out;
  out.reserve(static_cast<size_t>(n + 9));
  if (a->sign) out.push_back('-');
  if (left > 0) {
    for (int64_t i = 0; i < n; ++i) {
      if (i == left) out.push_back('.');
      out.push_back(digits[n - 1 - i]);
    }
  } else {
    out.append("0.");
    out.append(static_cast<size_t>(-left), '0');
    for (int i = n - 1; i >= 0; --i) out.push_back(digits[i]);
  }
  return heap_new_str(heap, std::move(out));
}

// A `cls` for a text of an optional "-" and ASCII digits with at most one point (at most 18
// digits), with `like`'s slot names; None for any other text.
Value from_text_step(Machine& m, Value clsv, Value textv, Value likev) {
  Heap& heap = m.heap;
  State& st = state_of(m);
  const StrObject* text = heap_get<StrObject>(heap, textv);
  Finite fl;
  const Finite* like = text ? finite_of(st.names, heap, likev, fl) : nullptr;
  const ClassObject* cls = like ? heap_get<ClassObject>(heap, clsv) : nullptr;
  if (!cls || !cls->record || cls->record->has_exc_base) return Value::none();
  std::string_view t = text->text;
  int sign = 0;
  if (!t.empty() && t[0] == '-') {
    sign = 1;
    t.remove_prefix(1);
  }
  uint64_t coeff = 0;
  int count = 0;
  int64_t frac = -1;  // digits after the point; -1: no point yet
  for (const char ch : t) {
    if (ch == '.' && frac < 0) {
      frac = 0;
      continue;
    }
    if (ch < '0' || ch > '9' || ++count > 18) return Value::none();
    coeff = coeff * 10 + static_cast<uint64_t>(ch - '0');
    if (frac >= 0) ++frac;
  }
  if (count == 0) return Value::none();
  return make_of(st, heap, clsv, *like, sign, coeff, frac < 0 ? 0 : -frac);
}

// format(a, fmt) for the format texts "" (plain notation, as str gives it) and ".Nf" or ".NF" (N at
// most 99: the coefficient rounded under the context's rounding to N places, no exponent, no
// padding); None for every other format text and form. The rounding raises no signal, as the
// script's formatting raises none.
Value format_step(Machine& m, Value av, Value fmtv, Value cv) {
  Heap& heap = m.heap;
  const StrObject* fmt = heap_get<StrObject>(heap, fmtv);
  if (!fmt) return Value::none();
  const std::string_view t = fmt->text;
  if (t.empty()) return text_step(m, av);
  if (t.size() < 3 || t.size() > 4 || t[0] != '.' || (t.back() != 'f' && t.back() != 'F')) return Value::none();
  int64_t places = 0;
  for (const char ch : t.substr(1, t.size() - 2)) {
    if (ch < '0' || ch > '9') return Value::none();
    places = places * 10 + (ch - '0');
  }
  Finite fa;
  const Names& names = state_of(m).names;
  const Finite* a = finite_of(names, heap, av, fa);
  Context cb;
  const Context* c = a ? context_of(names, heap, cv, cb) : nullptr;
  if (!c) return Value::none();
  u128 coeff = a->coeff;
  if (a->exp < -places) {
    const int64_t drop = -places - a->exp;
    if (drop > 38) return Value::none();
    const auto mode = rounding_of(heap, c->rounding_value);
    if (!mode) return Value::none();
    bool inexact = false;
    coeff = round_off(coeff, static_cast<int>(drop), a->sign, *mode, inexact);
  } else {
    const int64_t up = a->exp + places;
    if (up > 38 || (coeff != 0 && digits_of(coeff) + up > 38)) return Value::none();
    coeff *= kPow10[up];
  }
  char digits[40];
  int n = 0;
  do {
    digits[n++] = static_cast<char>('0' + static_cast<int>(coeff % 10));
    coeff /= 10;
  } while (coeff != 0);
  // The digits stand at exponent -places: `left` of them before the point.
  const int64_t left = n - places;
  std::string out;
  out.reserve(static_cast<size_t>(n + places + 3));
  if (a->sign) out.push_back('-');
  if (left <= 0) {
    out.append("0.");
    out.append(static_cast<size_t>(-left), '0');
    for (int i = n - 1; i >= 0; --i) out.push_back(digits[i]);
  } else {
    for (int64_t i = 0; i < n; ++i) {
      if (i == left) out.push_back('.');
      out.push_back(digits[n - 1 - i]);
    }
  }
  return heap_new_str(heap, std::move(out));
}

}  // namespace

VmResult<Value> dec_mul(Machine& m, const BoundArgs& args) {
  return mul_step(m, *args.slots[0], *args.slots[1], *args.slots[2]);
}

VmResult<Value> dec_add(Machine& m, const BoundArgs& args) {
  const Value negate = *args.slots[2];
  return add_step(m, *args.slots[0], *args.slots[1], negate.is_bool() && negate.as_bool(), *args.slots[3]);
}

VmResult<Value> dec_div(Machine& m, const BoundArgs& args) {
  return div_step(m, *args.slots[0], *args.slots[1], *args.slots[2]);
}

VmResult<Value> dec_quantize(Machine& m, const BoundArgs& args) {
  return quantize_step(m, *args.slots[0], *args.slots[1], *args.slots[2], *args.slots[3]);
}

VmResult<Value> dec_digits(Machine& m, const BoundArgs& args) {
  const Value v = *args.slots[0];
  if (v.is_small_int()) {
    const int64_t i = v.as_small_int();
    const u128 mag = static_cast<u128>(i < 0 ? -i : i);
    return Value::small_int(digits_of(mag) + (i < 0 ? 1 : 0));
  }
  const BigIntObject* b = heap_get<BigIntObject>(m.heap, v);
  if (!b) return Value::none();
  const bool negative = b->value.sign() == BigIntSign::Minus;
  if (!negative) return Value::small_int(wide_digits(b->value.raw()));
  Mpz mag;
  mpz_abs(mag.z, b->value.raw());
  return Value::small_int(wide_digits(mag.z) + 1);
}

VmResult<Value> dec_strip(Machine& m, const BoundArgs& args) {
  const Value qv = *args.slots[0];
  const Value roomv = *args.slots[1];
  if (!roomv.is_small_int()) return Value::none();
  const int64_t room = roomv.as_small_int();
  if (qv.is_small_int()) {
    int64_t q = qv.as_small_int();
    int64_t k = 0;
    while (k < room && q != 0 && q % 10 == 0) {
      q /= 10;
      ++k;
    }
    return heap_new_tuple(m.heap, {Value::small_int(q), Value::small_int(k)});
  }
  const BigIntObject* b = heap_get<BigIntObject>(m.heap, qv);
  if (!b) return Value::none();
  BigInt q(b->value);
  const int64_t k = wide_strip(q.raw(), room);
  return heap_new_tuple(m.heap, {bigint_to_value(m.heap, std::move(q)), Value::small_int(k)});
}

VmResult<Value> dec_cmp(Machine& m, const BoundArgs& args) { return cmp_step(m, *args.slots[0], *args.slots[1]); }

VmResult<Value> dec_text(Machine& m, const BoundArgs& args) { return text_step(m, *args.slots[0]); }

VmResult<Value> dec_from_text(Machine& m, const BoundArgs& args) {
  return from_text_step(m, *args.slots[0], *args.slots[1], *args.slots[2]);
}

}  // namespace vorara_max::decimal_core

// -- Shortcuts: the module's methods answered without their frames -------------------------
// Each does what its method's first lines do with the native steps, for the calls those lines
// answer; for every other call it answers the unbound word and the method runs as written.
namespace vorara_max::decimal_core {
namespace {

constexpr Value kRun = Value::unbound();

// The small readers below are inlined by force: a profile-guided build, whose training runs
// few decimal steps, would otherwise leave each one a call on every step.

// What the module hands over once: its Decimal class, the list whose item 0 is the current
// context (None before the first getcontext()) and the instance whose slot names new values
// take.
struct Module {
  Value cls, current, like;
};

[[gnu::always_inline]] inline bool module_of(const Heap& heap, Value data, Module& out) {
  const TupleObject* t = heap_get<TupleObject>(heap, data);
  if (!t || t->items.size() != 3) return false;
  out.cls = t->items[0];
  out.current = t->items[1];
  out.like = t->items[2];
  return true;
}

// The current context, None when there is none yet.
[[gnu::always_inline]] inline Value current_context(const Heap& heap, const Module& mod) {
  const ListObject* l = heap_get<ListObject>(heap, mod.current);
  return l && !l->items.empty() ? l->items[0] : Value::none();
}

[[gnu::always_inline]] inline bool is_decimal(const Heap& heap, const Module& mod, Value v) {
  const InstanceObject* inst = heap_get<InstanceObject>(heap, v);
  return inst && inst->cls == mod.cls;
}

// A step's None as the method's "run on".
[[gnu::always_inline]] inline Value or_run(Value v) { return v.is_none() ? kRun : v; }

// The context argument of a method called with `args` (index `at`), the current one when it
// is absent or None.
[[gnu::always_inline]] inline Value context_arg(const Heap& heap, const Module& mod, std::span<const Value> args,
                                                 size_t at) {
  return args.size() > at && !args[at].is_none() ? args[at] : current_context(heap, mod);
}

// __add__, __sub__, __mul__ (self, other, context=None): a Decimal, or an int beside a
// Decimal of the class itself.
template <int Op>
Value arith_shortcut(Machine& m, Value data, std::span<const Value> args) {
  Heap& heap = m.heap;
  Module mod;
  if (args.size() < 2 || args.size() > 3 || !module_of(heap, data, mod)) return kRun;
  const Value self = args[0], other = args[1];
  if (!is_decimal(heap, mod, other) && !(other.is_small_int() && is_decimal(heap, mod, self))) return kRun;
  const Value ctx = context_arg(heap, mod, args, 2);
  if (Op == 2) return or_run(mul_step(m, self, other, ctx));
  return or_run(add_step(m, self, other, Op == 1, ctx));
}

// __truediv__(self, other, context=None)
Value div_shortcut(Machine& m, Value data, std::span<const Value> args) {
  Heap& heap = m.heap;
  Module mod;
  if (args.size() < 2 || args.size() > 3 || !module_of(heap, data, mod)) return kRun;
  const Value self = args[0], other = args[1];
  if (!is_decimal(heap, mod, other) && !(other.is_small_int() && is_decimal(heap, mod, self))) return kRun;
  return or_run(div_step(m, self, other, context_arg(heap, mod, args, 2)));
}

// quantize(self, exp, rounding=None, context=None) with a Decimal `exp`.
Value quantize_shortcut(Machine& m, Value data, std::span<const Value> args) {
  Heap& heap = m.heap;
  Module mod;
  if (args.size() < 2 || args.size() > 4 || !module_of(heap, data, mod) || !is_decimal(heap, mod, args[1]))
    return kRun;
  const Value rounding = args.size() > 2 ? args[2] : Value::none();
  return or_run(quantize_step(m, args[0], args[1], rounding, context_arg(heap, mod, args, 3)));
}

// __eq__, __lt__, __le__, __gt__, __ge__ (self, other, context=None): the comparison needs no
// context.
template <int Op>
Value cmp_shortcut(Machine& m, Value, std::span<const Value> args) {
  if (args.size() < 2 || args.size() > 3) return kRun;
  const Value c = cmp_step(m, args[0], args[1]);
  if (!c.is_small_int()) return kRun;
  const int64_t r = c.as_small_int();
  switch (Op) {
    case 0: return Value::from_bool(r == 0);
    case 2: return Value::from_bool(r < 0);
    case 3: return Value::from_bool(r <= 0);
    case 4: return Value::from_bool(r > 0);
    default: return Value::from_bool(r >= 0);
  }
}

// __str__(self)
Value str_shortcut(Machine& m, Value, std::span<const Value> args) {
  if (args.size() != 1) return kRun;
  return or_run(text_step(m, args[0]));
}

// __new__(cls, value): a text of plain digits, or an int for the class itself.
Value new_shortcut(Machine& m, Value data, std::span<const Value> args) {
  Heap& heap = m.heap;
  Module mod;
  if (args.size() != 2 || !module_of(heap, data, mod)) return kRun;
  const Value cls = args[0], value = args[1];
  if (heap_get<StrObject>(heap, value)) return or_run(from_text_step(m, cls, value, mod.like));
  if (!value.is_small_int() || cls != mod.cls) return kRun;
  State& st = state_of(m);
  Finite fl;
  const Finite* like = finite_of(st.names, heap, mod.like, fl);
  if (!like) return kRun;
  const int64_t i = value.as_small_int();
  return make_of(st, heap, cls, *like, i < 0 ? 1 : 0, static_cast<u128>(i < 0 ? -i : i), 0);
}

// __format__(self, fmt, _localeconv=None): the format texts the native text covers, under the
// current context (the method asks for one, and makes it when there is none yet).
Value format_shortcut(Machine& m, Value data, std::span<const Value> args) {
  Heap& heap = m.heap;
  Module mod;
  if (args.size() < 2 || args.size() > 3 || (args.size() == 3 && !args[2].is_none()) || !module_of(heap, data, mod))
    return kRun;
  const Value ctx = current_context(heap, mod);
  if (ctx.is_none()) return kRun;
  return or_run(format_step(m, args[0], args[1], ctx));
}

struct ShortcutKind {
  std::string_view name;
  FunctionRecord::Shortcut step;
};

constexpr ShortcutKind kShortcuts[] = {
    {"add", &arith_shortcut<0>},     {"sub", &arith_shortcut<1>},  {"mul", &arith_shortcut<2>},
    {"truediv", &div_shortcut},      {"quantize", &quantize_shortcut},
    {"eq", &cmp_shortcut<0>},        {"lt", &cmp_shortcut<2>},     {"le", &cmp_shortcut<3>},
    {"gt", &cmp_shortcut<4>},        {"ge", &cmp_shortcut<5>},     {"str", &str_shortcut},
    {"new", &new_shortcut},          {"format", &format_shortcut},
};

}  // namespace

VmResult<Value> dec_shortcut(Machine& m, const BoundArgs& args) {
  Heap& heap = m.heap;
  FunctionObject* f = heap_get<FunctionObject>(heap, *args.slots[0]);
  const StrObject* kind = heap_get<StrObject>(heap, *args.slots[1]);
  const Value data = *args.slots[2];
  Module mod;
  if (!f || !f->record || !kind || !module_of(heap, data, mod) || !heap_get<ClassObject>(heap, mod.cls) ||
      !heap_get<ListObject>(heap, mod.current))
    return vesk_pal::fail(pyerr_new("TypeError", "_dec_shortcut(function, kind, data) 的参数类型不对"));
  FunctionRecord& rec = *f->record;
  // Only the decimal module's own methods are known to do what the shortcuts do.
  if (rec.module_index >= m.code_objects.size() || m.code_objects[rec.module_index]->module_name != "decimal")
    return Value::none();
  const auto* found = std::find_if(std::begin(kShortcuts), std::end(kShortcuts),
                                   [&](const ShortcutKind& k) { return k.name == kind->text; });
  if (found == std::end(kShortcuts))
    return vesk_pal::fail(pyerr_new("ValueError", "_dec_shortcut 不认识的方法: " + kind->text));
  incref(heap, data);
  const Value old = rec.shortcut_data;
  rec.shortcut_data = data;
  rec.shortcut = found->step;
  value_decref(heap, old);
  return Value::none();
}

}  // namespace vorara_max::decimal_core
