// om_classes: the object model's share of the om-objects program, without the interpreter:
// 10^6 calls of a class whose __init__ stores two attributes, 10^7 builtin_len and
// builtin_isinstance, and 10^6 str() through a class's __str__. The __init__ and __str__ are
// C++ functions standing in for script code, so the figures are the class layer's own cost.
#include <benchmark/benchmark.h>

#include "vorara-max/binding/method_objects.h"
#include "vorara-max/classes/classes.h"
#include "vorara-max/classes/instances.h"
#include "vorara-max/classes/wrappers.h"
#include "vorara-max/dict.h"
#include "vorara-max/machine.h"
#include "vorara-max/machine/text_special.h"
#include "vorara-max/truth.h"

namespace {

using namespace vorara_max;

using Fn = VmResult<Value> (*)(Machine&, std::span<const Value>);

class NativeFn final : public NativeObject {
 public:
  static constexpr NativeTypeId kTypeId{0x62656e6368, 0x666e};
  explicit NativeFn(Fn f) : f(f) {}
  Fn f;
  NativeTypeId type_id() const override { return kTypeId; }
  std::string_view type_name() const override { return "function"; }
  std::string repr() const override { return "<function>"; }
};

// Declared ahead because call_object passes on the same table that holds its own address.
const ObjectCalls& bench_calls();

// A native function runs at once and does not see kw. Every other callee goes to call_class, so
// that function decides what happens to values that are not classes.
VmResult<Value> call_object(Machine& m, Value callee, std::span<const Value> args, Keywords kw) {
  if (const NativeHeapObject* n = heap_get<NativeHeapObject>(m.heap, callee))
    if (const NativeFn* f = native_cast<NativeFn>(n->object.get())) return f->f(m, args);
  return call_class(m, bench_calls(), callee, args, kw);
}

// The method is looked up on the instance's class, not among the instance's own attributes. An
// empty optional means there is no such method, while a call that failed comes back as an error
// inside the result.
std::optional<VmResult<Value>> call_special(Machine& m, Value self, std::string_view name,
                                            std::span<const Value> args) {
  const InstanceObject* i = heap_get<InstanceObject>(m.heap, self);
  if (!i) return std::nullopt;
  std::optional<Value> f = class_lookup(m.heap, i->cls, name);
  if (!f) return std::nullopt;
  // self takes the first slot, which is why init finds the instance in args[0] and the first real
  // argument in args[1].
  Value all[4] = {self};
  for (size_t k = 0; k < args.size() && k < 3; ++k) all[k + 1] = args[k];
  return call_object(m, *f, std::span<const Value>(all, args.size() + 1), {});
}

const ObjectCalls& bench_calls() {
  // Built on first use and then shared, so the timed loops pay only for reaching the table, not
  // for filling it.
  static const ObjectCalls calls = [] {
    ObjectCalls c;
    c.call_object = &call_object;
    c.call_special = &call_special;
    return c;
  }();
  return calls;
}

// The caller owns the returned count and has to release it, as make_class does.
Value native(Machine& m, Fn f) {
  return heap_alloc(m.heap, NativeHeapObject{std::make_unique<NativeFn>(f)});
}

// Makes a class without bases whose namespace holds the single given method. The caller owns the
// class and releases it after its loop.
Value make_class(Machine& m, std::string_view name, std::string_view method, Fn f) {
  const Value fn = native(m, f);
  const Value key = heap_new_str(m.heap, std::string(method));
  const std::pair<Value, Value> pair{key, fn};
  const Value ns = *dict_from_pairs(m.heap, std::span(&pair, 1));
  const Value n = heap_new_str(m.heap, std::string(name));
  const Value bases = heap_new_tuple(m.heap, {});
  const Value cls = *build_class(m, bench_calls(), n, bases, ns, {});
  // Drops the local counts. The function must outlive this line through the namespace and the
  // class, since the benchmarks call it later.
  for (Value v : {fn, key, ns, n, bases}) value_decref(m.heap, v);
  return cls;
}

// self.x = i; self.y = i + 1
VmResult<Value> init(Machine& m, std::span<const Value> args) {
  (void)store_attr_plain(m, bench_calls(), args[0], "x", args[1]);
  (void)store_attr_plain(m, bench_calls(), args[0], "y", Value::small_int(args[1].as_small_int() + 1));
  // For P(7) the two stores stand for x = 7 and y = 8. The argument has to be a small int because
  // it is read with as_small_int.
  return Value::none();
}

// Makes a new string on each call, so that allocation is part of the str() figure.
VmResult<Value> label_str(Machine& m, std::span<const Value>) {
  return heap_new_str(m.heap, "ok");
}

// One iteration makes 10^6 objects, so the milliseconds reported read directly as nanoseconds per
// object: 250 ms would be 250 ns each.
void BM_Creations(benchmark::State& state) {
  Machine m;
  const Value p = make_class(m, "P", "__init__", &init);
  for (auto _ : state)
    for (int64_t i = 0; i < 1'000'000; ++i) {
      const Value arg = Value::small_int(i);
      VmResult<Value> obj = call_class(m, bench_calls(), p, std::span(&arg, 1), {});
      // Releasing inside the loop keeps the heap from growing over the million rounds, and it adds
      // the cost of destroying each object to the figure.
      value_decref(m.heap, *obj);
    }
  value_decref(m.heap, p);
}
BENCHMARK(BM_Creations)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_LenAndIsinstance(benchmark::State& state) {
  Machine m;
  const Value x = heap_new_list(m.heap, {Value::small_int(1), Value::small_int(2), Value::small_int(3)});
  for (auto _ : state) {
    // Each round adds 3 for the length and 1 for the type test, which gives 40,000,000 per
    // iteration.
    uint64_t hits = 0;
    for (int64_t i = 0; i < 10'000'000; ++i) {
      hits += *builtin_len(m.heap, x);
      hits += builtin_isinstance(m.heap, Value::small_int(i), BuiltinId::of(Builtin::Int));
    }
    // Using the sum keeps the compiler from dropping the loop as dead code.
    benchmark::DoNotOptimize(hits);
  }
  value_decref(m.heap, x);
}
BENCHMARK(BM_LenAndIsinstance)->Unit(benchmark::kMillisecond)->Iterations(3);

// One instance is made before the timed loop and reused, so the figure covers the lookup and call
// of __str__ and the copying of its text, not object creation.
void BM_StrThroughDunder(benchmark::State& state) {
  Machine m;
  const Value label = make_class(m, "Label", "__str__", &label_str);
  const Value obj = new_instance(m, label, {});
  for (auto _ : state)
    for (int i = 0; i < 1'000'000; ++i) {
      VmResult<std::string> text = value_text_special(m, bench_calls(), obj, false);
      benchmark::DoNotOptimize(text);
    }
  value_decref(m.heap, obj);
  value_decref(m.heap, label);
}
BENCHMARK(BM_StrThroughDunder)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
