// compare_op, value_eq over an explicit work stack, and sequence ordering.
#include "vorara-max/ops/compare.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "ops/path_set.h"
#include "vesk-pal/text.h"
#include "vorara-max/dict.h"
#include "vorara-max/ops/contains.h"
#include "vorara-max/ops/text.h"
#include "vorara-max/truth.h"
#include "vorara-max/type_name.h"

namespace vorara_max {
namespace {

constexpr std::string_view kOrderSymbols[] = {"<", "<=", ">", ">="};

bool is_int_word(Value v) {
  return v.is_bool() || v.is_small_int();
}
int64_t int_word(Value v) {
  return v.is_bool() ? int64_t{v.as_bool()} : v.as_small_int();
}

// A number operand that borrows a heap BigInt and keeps small ints inline.
struct Num {
  bool ok = false;
  bool is_float = false;
  double f = 0;
  bool small = false;
  int64_t s = 0;
  const BigInt* big = nullptr;
};

Num num_of(const Heap& heap, Value v) {
  Num n;
  if (v.is_float()) {
    n.ok = n.is_float = true;
    n.f = v.as_double();
  } else if (is_int_word(v)) {
    n.ok = n.small = true;
    n.s = int_word(v);
  } else if (const auto* b = heap_get<BigIntObject>(heap, v)) {
    n.ok = true;
    n.big = &b->value;
  }
  return n;
}

Order order_of(int c) {
  return c < 0 ? Order::Less : c == 0 ? Order::Equal : Order::Greater;
}

Order compare_nums(const Num& x, const Num& y) {
  if (x.small && y.small) return order_of((x.s > y.s) - (x.s < y.s));
  // A 48-bit integer is exact as a double.
  if ((x.small || x.is_float) && (y.small || y.is_float)) {
    double a = x.small ? static_cast<double>(x.s) : x.f;
    double b = y.small ? static_cast<double>(y.s) : y.f;
    return num_compare({true, a, nullptr}, {true, b, nullptr});
  }
  // At least one big integer: compare it against the small int or double without copying.
  if (x.big && y.big) return order_of(mpz_cmp(x.big->raw(), y.big->raw()));
  if (x.big) {
    if (y.small) return order_of(mpz_cmp_si(x.big->raw(), y.s));
    return bigint_cmp_f64(*x.big, y.f);
  }
  // y is the big one: compare it with x and turn the answer round.
  Order o = x.small ? order_of(mpz_cmp_si(y.big->raw(), x.s)) : bigint_cmp_f64(*y.big, x.f);
  return o == Order::Less ? Order::Greater : o == Order::Greater ? Order::Less : o;
}

Order compare_bytes(std::string_view a, std::string_view b) {
  int c = a.compare(b);
  return order_of(c);
}

const std::vector<uint8_t>* byte_data(const Heap& heap, Value v) {
  if (const auto* b = heap_get<BytesObject>(heap, v)) return &b->data;
  if (const auto* b = heap_get<ByteArrayObject>(heap, v)) return &b->data;
  return nullptr;
}

std::string_view as_view(const std::vector<uint8_t>& d) {
  return {reinterpret_cast<const char*>(d.data()), d.size()};
}

SeqItems seq_items(const Heap& heap, Value v, HeapKind kind) {
  if (kind == HeapKind::List) return &std::get<ListObject>(heap_slot(heap, v)->object).items;
  return &std::get<TupleObject>(heap_slot(heap, v)->object).items;
}


// The equality walk. Each frame is a pair of containers whose children are being compared.
//
// Cycles: every kPathCheckEvery-th level of the path is kept in `open_`, and a pair found
// there again counts as equal. A cycle of k levels is caught within about kPathCheckEvery * k
// levels, and the answer is the one an at-once check gives: the levels walked in between
// repeat the same comparisons. Checking only some levels keeps a million-deep walk cheap.
class EqWalker {
 public:
  explicit EqWalker(Heap& heap) : heap_(heap) {}
  ~EqWalker() {
    for (Frame& f : frames_) release(f);
  }

  bool run(Value a, Value b) {
    if (start(a, b) == Step::No) return false;
    while (!frames_.empty()) {
      Frame& f = frames_.back();
      if (f.i == f.n) {
        if (f.on_path) open_.pop();
        release(f);
        frames_.pop_back();
        continue;
      }
      size_t i = f.i++;
      Value x, y;
      if (f.kind == Frame::Kind::Dict) {
        const auto& e = f.left_table->entry(i);
        DictLookup look = dict_lookup(heap_, *f.right_table, e.key);
        if (!look.hashable || !look.position) return false;
        x = e.value;
        y = f.right_table->entry(*look.position).value;
      } else {
        x = (*f.left)[i];
        y = (*f.right)[i];
      }
      // `f` is not used again: start may push a frame and move the others.
      if (start(x, y) == Step::No) return false;
    }
    return true;
  }

 private:
  static constexpr size_t kPathCheckEvery = 16;

  enum class Step { Yes, No, Pushed };
  // Items read from native objects, one reference each.
  struct NativeItems {
    std::vector<Value> left, right;
  };
  struct Frame {
    enum class Kind : uint8_t { Seq, Dict };
    Frame(Kind k, Value x, Value y) : kind(k), a(x), b(y) {}
    Kind kind;
    bool on_path = false;
    Value a, b;
    size_t i = 0, n = 0;
    union {
      SeqItems left = nullptr;
      const DictTable* left_table;
    };
    union {
      SeqItems right = nullptr;
      const DictTable* right_table;
    };
    std::unique_ptr<NativeItems> native;
  };

  void release(Frame& f) {
    if (!f.native) return;
    for (Value v : f.native->left) value_decref(heap_, v);
    for (Value v : f.native->right) value_decref(heap_, v);
    f.native.reset();
  }

  Step push(Frame f) {
    if (f.n == 0) {
      release(f);
      return Step::Yes;
    }
    if (frames_.size() % kPathCheckEvery == 0) {
      if (!open_.insert({f.a.bits, f.b.bits})) {
        release(f);
        return Step::Yes;
      }
      f.on_path = true;
    }
    frames_.push_back(std::move(f));
    return Step::Pushed;
  }

  static Step yes_if(bool b) { return b ? Step::Yes : Step::No; }

  Step start(Value a, Value b) {
    if (is_int_word(a) && is_int_word(b)) return yes_if(int_word(a) == int_word(b));
    // One object is equal to itself, as containers compare their items: only a float, whose
    // NaN is one word for every NaN, is compared by value.
    if (a == b && !a.is_float()) return Step::Yes;
    if (a.is_float() && b.is_float()) return yes_if(a.as_double() == b.as_double());
    a = unwrap_vp_value(heap_, a);
    b = unwrap_vp_value(heap_, b);
    Num na = num_of(heap_, a), nb = num_of(heap_, b);
    if (na.ok && nb.ok) return yes_if(compare_nums(na, nb) == Order::Equal);
    const HeapSlot* sa = heap_slot(heap_, a);
    const HeapSlot* sb = heap_slot(heap_, b);
    if (!sa || !sb) return yes_if(a == b);
    HeapKind ka = sa->kind(), kb = sb->kind();
    switch (ka) {
      case HeapKind::Str:
        return yes_if(kb == HeapKind::Str &&
                      std::get<StrObject>(sa->object).text == std::get<StrObject>(sb->object).text);
      case HeapKind::Bytes:
      case HeapKind::ByteArray: {
        const auto* db = byte_data(heap_, b);
        return yes_if(db && *byte_data(heap_, a) == *db);
      }
      case HeapKind::List:
      case HeapKind::Tuple: {
        if (kb != ka) return Step::No;
        const SeqItems la = seq_items(heap_, a, ka);
        const SeqItems lb = seq_items(heap_, b, kb);
        if (la->size() != lb->size()) return Step::No;
        Frame f{Frame::Kind::Seq, a, b};
        f.n = la->size();
        f.left = la;
        f.right = lb;
        return push(std::move(f));
      }
      case HeapKind::Dict: {
        if (kb != HeapKind::Dict) return Step::No;
        const DictTable& ta = std::get<DictObject>(sa->object).table;
        const DictTable& tb = std::get<DictObject>(sb->object).table;
        if (ta.size() != tb.size()) return Step::No;
        Frame f{Frame::Kind::Dict, a, b};
        f.n = ta.size();
        f.left_table = &ta;
        f.right_table = &tb;
        return push(std::move(f));
      }
      case HeapKind::Set: {
        if (kb != HeapKind::Set) return Step::No;
        const DictTable& ta = std::get<SetObject>(sa->object).table;
        const DictTable& tb = std::get<SetObject>(sb->object).table;
        return yes_if(ta.size() == tb.size() && set_all_in(heap_, ta, tb));
      }
      case HeapKind::Range: {
        if (kb != HeapKind::Range) return Step::No;
        const auto& ra = std::get<RangeObject>(sa->object);
        const auto& rb = std::get<RangeObject>(sb->object);
        return yes_if(ra.start == rb.start && ra.stop == rb.stop && ra.step == rb.step);
      }
      case HeapKind::BoundMethod: {
        // Two reads of one method of one object: the same function bound to the same self.
        if (kb != HeapKind::BoundMethod) return Step::No;
        const auto& ma = std::get<BoundMethodObject>(sa->object);
        const auto& mb = std::get<BoundMethodObject>(sb->object);
        return yes_if(ma.self == mb.self && ma.function == mb.function);
      }
      case HeapKind::Native: {
        if (kb != HeapKind::Native) return Step::No;
        const auto& oa = std::get<NativeHeapObject>(sa->object).object;
        const auto& ob = std::get<NativeHeapObject>(sb->object).object;
        if (!oa || !ob || oa->type_name() != ob->type_name()) return Step::No;
        return native_items(a, b, *oa, *ob);
      }
      default:
        return yes_if(a == b);
    }
  }

  // Native objects with item access are equal when they run out together with equal items.
  Step native_items(Value a, Value b, const NativeObject& oa, const NativeObject& ob) {
    NativeIterStep first = oa.iterate(0);
    if (first.kind == NativeIterStep::Kind::Unsupported) return yes_if(a == b);
    Frame f{Frame::Kind::Seq, a, b};
    f.native = std::make_unique<NativeItems>();
    for (uint64_t i = 0;; ++i) {
      NativeIterStep sa = i == 0 ? first : oa.iterate(i);
      NativeIterStep sb = ob.iterate(i);
      bool ea = sa.kind != NativeIterStep::Kind::Item;
      bool eb = sb.kind != NativeIterStep::Kind::Item;
      if (!ea) f.native->left.push_back(sa.item);
      if (!eb) f.native->right.push_back(sb.item);
      if (ea || eb) {
        if (ea != eb) {
          release(f);
          return Step::No;
        }
        break;
      }
    }
    f.n = f.native->left.size();
    f.left = &f.native->left;
    f.right = &f.native->right;
    return push(std::move(f));
  }

  Heap& heap_;
  std::vector<Frame> frames_;
  PathSet open_;
};

// A native three-way comparison of two items, or none when only compare_op can tell.
std::optional<Order> native_order(const Heap& heap, Value x, Value y) {
  Num nx = num_of(heap, x), ny = num_of(heap, y);
  if (nx.ok && ny.ok) return compare_nums(nx, ny);
  const auto* sx = heap_get<StrObject>(heap, x);
  const auto* sy = heap_get<StrObject>(heap, y);
  if (sx && sy) return compare_bytes(sx->text, sy->text);
  const auto* bx = byte_data(heap, x);
  const auto* by = byte_data(heap, y);
  if (bx && by) return compare_bytes(as_view(*bx), as_view(*by));
  return std::nullopt;
}

bool holds(Order o, int code) {
  switch (code) {
    case 2: return o == Order::Less;
    case 3: return o == Order::Less || o == Order::Equal;
    case 4: return o == Order::Greater;
    case 5: return o == Order::Greater || o == Order::Equal;
    default: return false;
  }
}

PyErr not_supported(const Heap& heap, int code, Value l, Value r) {
  return PyErr{vesk_pal::cat("'", kOrderSymbols[code - 2], "' not supported between instances of '",
                             type_name(heap, l), "' and '", type_name(heap, r), "'"),
               "TypeError"};
}

VmResult<Order> ordering(Heap& heap, int code, Value l, Value r) {
  if (auto o = native_order(heap, l, r)) return *o;
  HeapKind kl = heap_kind(heap, l), kr = heap_kind(heap, r);
  if ((kl == HeapKind::List || kl == HeapKind::Tuple) && kl == kr) return sequence_compare(heap, l, r, code);
  return vesk_pal::fail(not_supported(heap, code, l, r));
}

}  // namespace

bool value_eq(Heap& heap, Value a, Value b) {
  if (is_int_word(a) && is_int_word(b)) return int_word(a) == int_word(b);
  if (a.is_float() && b.is_float()) return a.as_double() == b.as_double();
  if (a == b) return true;
  // Builtin objects, classes and functions equal only themselves (nothing wraps one as a
  // builtin value), so `type(x) in (str, bytes, ...)` needs no walk. Two strs compare their
  // texts; a str equals no number, bool or None.
  const auto by_identity = [](HeapKind k) {
    return k == HeapKind::Builtin || k == HeapKind::Class || k == HeapKind::Function;
  };
  const HeapKind ka = heap_kind(heap, a);
  if (by_identity(ka)) return false;
  const HeapKind kb = heap_kind(heap, b);
  if (by_identity(kb)) return false;
  // Two instances that wrap no builtin value are equal only as one object, as the walk would
  // find; searching a list of objects for one of them meets this pair at every element.
  if (ka == HeapKind::Instance && kb == HeapKind::Instance && !wrapped_vp_value(heap, a) &&
      !wrapped_vp_value(heap, b))
    return false;
  if (ka == HeapKind::Str) {
    if (kb == HeapKind::Str) return heap_get<StrObject>(heap, a)->text == heap_get<StrObject>(heap, b)->text;
    if (!b.is_handle()) return false;
  } else if (kb == HeapKind::Str && !a.is_handle()) {
    return false;
  }
  return EqWalker(heap).run(a, b);
}

bool pairs_all_equal(Heap& heap, std::span<const Value> a, std::span<const Value> b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (!value_eq(heap, a[i], b[i])) return false;
  return true;
}

bool set_all_in(const Heap& heap, const DictTable& a, const DictTable& b) {
  for (const auto& e : a.entries()) {
    DictLookup look = dict_lookup(heap, b, e.key);
    if (!look.hashable || !look.position) return false;
  }
  return true;
}

VmResult<Order> sequence_compare(Heap& heap, Value a, Value b, int code) {
  // Each step moves to the first differing pair of items, so nesting is a loop, not a
  // recursion; a pair met again can only come from a cycle that value_eq found unequal.
  PathSet seen;  // only grows: the loop never returns to a shallower pair
  for (;;) {
    HeapKind ka = heap_kind(heap, a), kb = heap_kind(heap, b);
    const SeqItems la = seq_items(heap, a, ka);
    const SeqItems lb = seq_items(heap, b, kb);
    size_t n = std::min(la->size(), lb->size());
    size_t i = 0;
    while (i < n && value_eq(heap, (*la)[i], (*lb)[i])) ++i;
    if (i == n) return order_of((la->size() > lb->size()) - (la->size() < lb->size()));
    Value x = unwrap_vp_value(heap, (*la)[i]);
    Value y = unwrap_vp_value(heap, (*lb)[i]);
    if (auto o = native_order(heap, x, y)) return *o;
    HeapKind kx = heap_kind(heap, x), ky = heap_kind(heap, y);
    if ((kx == HeapKind::List || kx == HeapKind::Tuple) && kx == ky) {
      if (!seen.insert({x.bits, y.bits}))
        return vesk_pal::fail(PyErr{"maximum recursion depth exceeded in comparison", "RecursionError"});
      a = x;
      b = y;
      continue;
    }
    // Items that cannot be ordered fail under the operator the whole comparison was written
    // with: `(1, 2) > (1, 'a')` reports '>' as the pair of items would.
    auto asked = compare_op(heap, code, x, y);
    if (!asked) return vesk_pal::fail(std::move(asked.error()));
    auto lt = compare_op(heap, 2, x, y);
    if (!lt) return vesk_pal::fail(std::move(lt.error()));
    if (lt->as_bool()) return Order::Less;
    auto gt = compare_op(heap, 4, x, y);
    if (!gt) return vesk_pal::fail(std::move(gt.error()));
    return gt->as_bool() ? Order::Greater : Order::Unordered;
  }
}

VmResult<Value> compare_op(Heap& heap, int code, Value left, Value right) {
  if (code >= 2 && code <= 5) {
    if (is_int_word(left) && is_int_word(right)) {
      int64_t a = int_word(left), b = int_word(right);
      return Value::from_bool(holds(order_of((a > b) - (a < b)), code));
    }
    if (left.is_float() && right.is_float()) {
      double a = left.as_double(), b = right.as_double();
      if (a < b || a > b || a == b) return Value::from_bool(holds(a < b ? Order::Less : a > b ? Order::Greater : Order::Equal, code));
    }
  }
  if (code == 6) return Value::from_bool(left == right);
  if (code == 7) return Value::from_bool(left != right);
  const Value item = left;
  left = unwrap_vp_value(heap, left);
  right = unwrap_vp_value(heap, right);
  switch (code) {
    case 0: return Value::from_bool(value_eq(heap, left, right));
    case 1: return Value::from_bool(!value_eq(heap, left, right));
    case 8:
    case 9: {
      // An instance of a builtin subclass is looked up in a dict or set by its own key: the
      // value it wraps only while its class keeps the builtin hash, the hash its own __hash__
      // registered, and none (a TypeError) once its class sets __hash__ to None.
      const HeapKind table = heap_kind(heap, right);
      const bool keyed = table == HeapKind::Dict || table == HeapKind::Set;
      auto in = value_contains(heap, right, keyed ? item : left);
      if (!in) return vesk_pal::fail(std::move(in.error()));
      return Value::from_bool(*in == (code == 8));
    }
    case 2:
    case 3:
    case 4:
    case 5: {
      auto o = ordering(heap, code, left, right);
      if (!o) return vesk_pal::fail(std::move(o.error()));
      return Value::from_bool(holds(*o, code));
    }
    default:
      return vesk_pal::fail(PyErr{"未知的比较运算 " + std::to_string(code), "SystemError"});
  }
}

}  // namespace vorara_max
