// Attribute lookup and store orders over classes made in the test: instance and class
// attributes, data and non-data descriptors, properties, __getattribute__ and __getattr__,
// __setattr__, class special attributes, super(), exceptions, script-module globals, hash
// registration, list searches through __eq__, and method calls entered in place.
#include "calls_fixture.h"
#include "vorara-max/dict.h"

namespace vm_calls_test {
namespace {

// Assembles one small module and checks attribute reads, stores and calls against it, with a new
// AttrBench and machine per test or table row. Tests wrap the module's functions as methods with
// fn and exchange values through globals: 0 is the answer of __hash__, 1 that of __eq__, 3
// receives what the set hooks store, and 4 and 5 hold the class and the receiver that functions 11
// to 14 use. Operands refer to names and functions by position (x is 1, m is 2, p is 3), so an
// entry inserted in the middle shifts the numbers used below.
constexpr const char* kImage =
    "caps OBJ CONT GEN EXC NATIVE\n"
    "global obj obj obj obj obj obj int\n"
    "const text \"got\"\nconst text \"prop\"\n"
    "native shrink\n"
    "name AttributeError\nname x\nname m\nname p\n"
    "func max_stack=0\n RET\nend\n"
    // 1: __get__(self, inst, owner) -> "got"
    "func params=3 result=obj max_stack=1 locals=obj,obj,obj\n LOAD_CONST_OBJ 0\n RET\nend\n"
    // 2: __set__(self, inst, v): global 3 = v
    "func params=3 result=obj max_stack=1 locals=obj,obj,obj\n LOAD_LOCAL 2\n STORE_GLOBAL 3\n"
    " LOAD_NONE\n RET\nend\n"
    // 3: a getter -> "prop"
    "func params=1 result=obj max_stack=1 locals=obj\n LOAD_CONST_OBJ 1\n RET\nend\n"
    // 4: __getattribute__(self, name): raise AttributeError
    "func params=2 result=obj max_stack=1 locals=obj,obj\n LOAD_BUILTIN 0\n RAISE\n LOAD_NONE\n"
    " RET\nend\n"
    // 5: __getattr__(self, name) -> name
    "func params=2 result=obj max_stack=1 locals=obj,obj\n LOAD_LOCAL 1\n RET\nend\n"
    // 6: __hash__(self) -> global 0
    "func params=1 result=obj max_stack=1 locals=obj\n LOAD_GLOBAL 0\n RET\nend\n"
    // 7: __eq__(self, other): the host's "shrink", then global 1
    "func params=2 result=obj max_stack=1 locals=obj,obj\n NATIVE_CALL 0\n LOAD_GLOBAL 1\n"
    " RET\nend\n"
    // 8: __setattr__(self, n, v): global 3 = n
    "func params=3 result=obj max_stack=1 locals=obj,obj,obj\n LOAD_LOCAL 1\n STORE_GLOBAL 3\n"
    " LOAD_NONE\n RET\nend\n"
    // 9: __init__(self, x): self.x = x
    "func params=2 result=obj max_stack=2 locals=obj,obj\n LOAD_LOCAL 0\n LOAD_LOCAL 1\n"
    " SETATTR 1\n POP\n LOAD_NONE\n RET\nend\n"
    // 10: m(self, y) -> (self.x, y)
    "func params=2 result=obj max_stack=2 locals=obj,obj\n LOAD_LOCAL 0\n GETATTR 1\n"
    " LOAD_LOCAL 1\n BUILD_TUPLE 2\n RET\nend\n"
    // 11: global4(4).x
    "func result=obj max_stack=2\n LOAD_GLOBAL 4\n CONST_I32 4\n BOX_INT\n CALL_OBJ 1\n"
    " GETATTR 1\n RET\nend\n"
    // 12: global5.m(2)
    "func result=obj max_stack=2\n LOAD_GLOBAL 5\n CONST_I32 2\n BOX_INT\n CALL_METHOD 2, 1\n"
    " RET\nend\n"
    // 13: global5.p
    "func result=obj max_stack=1\n LOAD_GLOBAL 5\n GETATTR 3\n RET\nend\n"
    // 14: 100 times global4(i).x
    "func max_stack=3 locals=i32\n CONST_I32 0\n STORE_LOCAL 0\n"
    "loop:\n LOAD_LOCAL 0\n CONST_I32 100\n LT_S32\n JUMP_IF_FALSE done\n"
    " LOAD_GLOBAL 4\n LOAD_LOCAL 0\n BOX_INT\n CALL_OBJ 1\n GETATTR 1\n POP\n"
    " LOAD_LOCAL 0\n CONST_I32 1\n ADD_INT\n STORE_LOCAL 0\n JUMP loop\n"
    "done:\n RET\nend\n";

struct AttrBench {
  Machine m;
  uint16_t mod = 0;
  std::shared_ptr<vm_machine_test::ScriptedHost> host =
      std::make_shared<vm_machine_test::ScriptedHost>();
  // Runs on each native call, which here means each run of function 7. The default does nothing
  // but must be there, because calling an empty std::function throws.
  std::function<void()> on_shrink = [] {};
  AttrBench() {
    // The lambda keeps this, so an AttrBench has to stay where it was built. It reads on_shrink at
    // the time of the call, which lets a test replace the action after loading.
    host->on_call = [this](const std::string&, std::vector<HostValue>&) {
      on_shrink();
      return HostResult<HostValue>(HostValue{});
    };
    m.host = host;
    mod = load(m, kImage);
  }
  Value fn(uint16_t f) { return make_function(m, mod, f); }
  // The presence of __set__ is what makes a descriptor a data descriptor; with __get__ alone it
  // ranks below the instance's own attributes.
  Value descriptor_class(bool with_set) {
    std::vector<std::pair<std::string, Value>> attrs{{"__get__", fn(1)}};
    if (with_set) attrs.emplace_back("__set__", fn(2));
    return make_class(m, {"D", {}, attrs});
  }
  // A setter of Value{0} stands for "none given", and a store through such a property is refused.
  Value property(Value getter, Value setter = Value{0}) {
    return heap_alloc(m.heap, DescriptorObject{getter, setter, DescriptorSort::Property});
  }
  // Takes over the caller's reference to v. The old value is released first if the slot owned it,
  // so a test that still needs that value must incref it beforehand.
  void set_global(size_t g, Value v) {
    CodeObject& code = *m.code_objects[mod];
    if (code.global_owned[g]) value_decref(m.heap, code.globals[g]);
    code.globals[g] = v;
    // Small ints, bools and None are not heap handles and have no count to drop later.
    code.global_owned[g] = v.is_handle();
  }
  // The result is borrowed from the slot: it must not be released, and it is valid until the next
  // store to that global.
  Value global(size_t g) { return m.code_objects[mod]->globals[g]; }
  std::string get(Value v, std::string_view name) {
    std::string out = text_of(m, get_attr(m, v, name));
    // A lookup may run script code for a descriptor or hook, so each read also checks that no
    // operand and no frame is left behind, on the error paths as well.
    EXPECT_EQ(m.top, 0u);
    EXPECT_TRUE(m.frames.empty());
    return out;
  }
  std::string set(Value v, std::string_view name, Value x) {
    return text_of(m, set_attr(m, v, name, x));
  }
  // Folds three outcomes into one string: an error as "kind: message", a function without a result
  // as "nothing", and otherwise the repr of the returned value.
  std::string run(uint16_t f) {
    auto r = run_module_body(m, mod, f, {});
    EXPECT_TRUE(m.frames.empty());
    EXPECT_EQ(m.top, 0u);
    if (!r) return r.error().kind + ": " + r.error().message;
    if (!*r) return "nothing";
    // The text is made before the release, since the value may not survive it.
    std::string out = value_repr(m.heap, **r);
    value_decref(m.heap, **r);
    return out;
  }
};

TEST(VmAttrs, InstanceLookupOrder) {
  struct Case {
    const char* what;
    bool data_descriptor;  // class attribute "a" is a descriptor instance (with __set__ or not)
    bool descriptor;
    bool instance_attr;
    const char* expected;
  };
  const Case cases[] = {
      {"instance over class", false, false, true, "'mine'"},
      {"class attribute", false, false, false, "'class'"},
      {"data descriptor over instance", true, true, true, "'got'"},
      {"non-data descriptor loses", false, true, true, "'mine'"},
      {"non-data descriptor alone", false, true, false, "'got'"},
  };
  for (const Case& c : cases) {
    AttrBench b;
    // The plain rows use this string as the class attribute; the descriptor rows replace it with a
    // descriptor instance.
    Value attr = str(b.m, "class");
    if (c.descriptor) {
      const Value d = b.descriptor_class(c.data_descriptor);
      attr = make_instance(b.m, d);
      // The new instance keeps its class alive, so the local reference can go at once.
      value_decref(b.m.heap, d);
    }
    // The last flag is set exactly when "a" is a descriptor instance.
    const Value cls = make_class(b.m, {"C", {}, {{"a", attr}}, false, false, c.descriptor});
    const Value inst = make_instance(b.m, cls);
    // The attribute is put straight into the record. Going through set_attr would run the data
    // descriptor's __set__ in the third row and leave the instance without "mine".
    if (c.instance_attr)
      heap_get<InstanceObject>(b.m.heap, inst)->attrs.push_back(
          {intern_attr_name(b.m.heap, "a"), str(b.m, "mine")});
    EXPECT_EQ(b.get(inst, "a"), c.expected) << c.what;
    value_decref(b.m.heap, inst);
    value_decref(b.m.heap, cls);
  }
}

TEST(VmAttrs, PropertiesAndClassAttributes) {
  AttrBench b;
  // m sits in the base and p in the derived class, so reading both from one instance covers a
  // direct and an inherited hit.
  const Value base = make_class(b.m, {"B", {}, {{"m", b.fn(10)}}});
  const Value cls = make_class(b.m, {"C", {base}, {{"p", b.property(b.fn(3))}}});
  const Value inst = make_instance(b.m, cls);
  EXPECT_EQ(b.get(inst, "p"), "'prop'");
  // Read from the class, the property comes back as an object and its getter does not run. The
  // first 10 characters are compared and the rest of the repr is left open.
  EXPECT_EQ(b.get(cls, "p").substr(0, 10), "<property ");
  EXPECT_EQ(b.set(inst, "p", Value::small_int(1)),
            "AttributeError: property 'p' of 'C' object has no setter");
  // Neither class was given object as a base, yet it ends the __mro__ of C and is the single base
  // reported for B.
  EXPECT_EQ(b.get(cls, "__mro__"), "(<class 'C'>, <class 'B'>, <class 'object'>)");
  EXPECT_EQ(b.get(base, "__bases__"), "(<class 'object'>,)");
  EXPECT_EQ(b.get(cls, "__name__"), "'C'");
  EXPECT_EQ(b.get(cls, "__class__"), "AttributeError: type object 'C' has no attribute '__class__'");
  EXPECT_EQ(b.get(cls, "nope"), "AttributeError: type object 'C' has no attribute 'nope'");
  EXPECT_EQ(b.get(inst, "__class__"), "<class 'C'>");
  EXPECT_EQ(b.get(inst, "nope"), "AttributeError: 'C' object has no attribute 'nope'");
  EXPECT_EQ(b.get(inst, "m").substr(0, 13), "<bound method");

  // super(C, inst).m is B's method bound to inst; a missing name is the super error.
  incref(b.m.heap, cls);
  // The super object takes over one reference to each of its two fields. The added counts leave
  // the test's own cls and inst valid after sup is released.
  incref(b.m.heap, inst);
  const Value sup = heap_alloc(b.m.heap, SuperObject{cls, inst});
  EXPECT_EQ(b.get(sup, "m").substr(0, 13), "<bound method");
  EXPECT_EQ(b.get(sup, "zz"), "AttributeError: 'super' object has no attribute 'zz'");

  // GETATTR enters a plain getter in place.
  b.set_global(5, inst);
  // The counter is compared with its value before the run, not with zero, because the reads above
  // entered script code from native code and may have raised it.
  const uint64_t nested = b.m.nested_runs;
  EXPECT_EQ(b.run(13), "'prop'");
  EXPECT_EQ(b.m.nested_runs, nested);
  // inst is missing from this list because global 5 took over its reference.
  for (Value v : {sup, cls, base}) value_decref(b.m.heap, v);
}

TEST(VmAttrs, GetattributeFallsBackToGetattr) {
  AttrBench b;
  const Value both = make_class(
      b.m, {"G", {}, {{"__getattribute__", b.fn(4)}, {"__getattr__", b.fn(5)}}, false, true});
  const Value only = make_class(b.m, {"H", {}, {{"__getattribute__", b.fn(4)}}, false, true});
  const Value plain = make_class(b.m, {"J", {}, {{"__getattr__", b.fn(5)}}});
  const Value g = make_instance(b.m, both), h = make_instance(b.m, only), j = make_instance(b.m, plain);
  // Function 4 raises AttributeError for any name, which hands the lookup to __getattr__, and
  // function 5 returns the name it was asked for.
  EXPECT_EQ(b.get(g, "anything"), "'anything'");
  // With no __getattr__ the error reaches the caller. Its message is empty because function 4
  // raises the exception class without arguments.
  EXPECT_EQ(b.get(h, "anything"), "AttributeError: ");
  // Here the ordinary lookup fails first, and that failure alone is enough to reach __getattr__.
  EXPECT_EQ(b.get(j, "zz"), "'zz'");
  // An AttributeError answered by __getattr__ has to be cleared as well, or later code in this
  // machine would find it still pending.
  EXPECT_FALSE(b.m.has_pending_exception);
  for (Value v : {g, h, j, both, only, plain}) value_decref(b.m.heap, v);
}

TEST(VmAttrs, StoreOrder) {
  AttrBench b;
  // __setattr__ receives the name as a str; nothing is stored unless the hook stores it.
  const Value hooked = make_class(b.m, {"S", {}, {{"__setattr__", b.fn(8)}}, true});
  const Value s = make_instance(b.m, hooked);
  EXPECT_EQ(b.set(s, "x", Value::small_int(1)), "ok");
  // Function 8 stores its second parameter, the name, while the __set__ of function 2 stores its
  // third, the value. That is why global 3 holds 'x' here and 7 further down.
  EXPECT_EQ(value_repr(b.m.heap, b.global(3)), "'x'");
  EXPECT_EQ(b.get(s, "x"), "AttributeError: 'S' object has no attribute 'x'");

  // A data descriptor's __set__ runs; one with only __delete__ is read-only.
  const Value d = b.descriptor_class(true);
  const Value cls = make_class(b.m, {"C", {}, {{"d", make_instance(b.m, d)}}, false, false, true});
  const Value inst = make_instance(b.m, cls);
  EXPECT_EQ(b.set(inst, "d", Value::small_int(7)), "ok");
  EXPECT_EQ(value_repr(b.m.heap, b.global(3)), "7");
  // Nothing is deleted in this test, so function 2 just fills the slot; what counts is that
  // __delete__ exists and __set__ does not.
  const Value del_only = make_class(b.m, {"E", {}, {{"__delete__", b.fn(2)}}});
  const Value cls2 = make_class(b.m, {"C", {}, {{"d", make_instance(b.m, del_only)}}, false, false, true});
  const Value inst2 = make_instance(b.m, cls2);
  EXPECT_EQ(b.set(inst2, "d", Value::small_int(1)),
            "AttributeError: 'C' object attribute 'd' is read-only");

  // A class attribute store is seen by later lookups through subclasses.
  const Value sub = make_class(b.m, {"Sub", {cls}, {}});
  const Value si = make_instance(b.m, sub);
  // The miss comes before the first store and a hit before the second, so a lookup result
  // remembered for Sub and not dropped by the store on its base would show up as a wrong answer.
  EXPECT_EQ(b.get(si, "late"), "AttributeError: 'Sub' object has no attribute 'late'");
  EXPECT_EQ(b.set(cls, "late", Value::small_int(3)), "ok");
  EXPECT_EQ(b.get(si, "late"), "3");
  EXPECT_EQ(b.set(cls, "late", Value::small_int(4)), "ok");
  EXPECT_EQ(b.get(si, "late"), "4");

  // Storing __setattr__ on a built class turns the hook on.
  EXPECT_EQ(b.set(cls, "__setattr__", b.fn(8)), "ok");
  // inst was created before the class had the hook, yet its next store goes through it: the hook
  // is a matter of the class, not of when the instance was made.
  EXPECT_EQ(b.set(inst, "y", Value::small_int(1)), "ok");
  EXPECT_EQ(value_repr(b.m.heap, b.global(3)), "'y'");

  // This instance has no class value, just the record name "object", and it refuses new attributes
  // where instances of script classes accept them.
  InstanceObject object_rec{Value{0}, {}, std::make_unique<InstanceRecord>()};
  object_rec.record->name = "object";
  const Value obj = heap_alloc(b.m.heap, std::move(object_rec));
  EXPECT_EQ(b.set(obj, "x", Value::small_int(1)),
            "AttributeError: 'object' object has no attribute 'x' and no __dict__ for setting new "
            "attributes");
  EXPECT_EQ(b.get(obj, "x"), "AttributeError: 'object' object has no attribute 'x'");
  const Value exc = new_builtin_exception(b.m, *builtin_exception_index("ValueError"), {});
  EXPECT_EQ(b.set(exc, "x", Value::small_int(1)),
            "AttributeError: 'ValueError' object has no attribute 'x'（类在 RFC-VP-006 的 M4）");
  EXPECT_EQ(b.set(Value::small_int(5), "x", Value::none()),
            "AttributeError: 'int' object has no attribute 'x'（类在 RFC-VP-006 的 M4）");

  // Script-module globals: object globals are written, typed ones and new names refused.
  std::vector<std::string> names{"g0", "g1", "g2", "g3", "g4", "g5", "count"};
  b.m.code_objects[b.mod]->global_names = names;
  const Value module = module_object(b.m, b.mod);
  EXPECT_EQ(b.set(module, "g2", Value::small_int(9)), "ok");
  EXPECT_EQ(value_repr(b.m.heap, b.global(2)), "9");
  EXPECT_EQ(b.set(module, "count", Value::small_int(1)),
            "TypeError: 模块 main.count 是定型的变量，不能从外面改");
  // The third kind of store: a name that matches no global is an error and does not add one.
  EXPECT_EQ(b.set(module, "zz", Value::small_int(1)),
            "AttributeError: 模块 main 没有全局变量 zz（还不能给模块加新的名字）");
  for (Value v : {hooked, s, d, cls, inst, del_only, cls2, inst2, sub, si, obj, exc, module})
    value_decref(b.m.heap, v);
}

TEST(VmAttrs, ExceptionAndSliceAttributes) {
  AttrBench b;
  const uint8_t value_error = *builtin_exception_index("ValueError");
  const Value e = new_builtin_exception(b.m, value_error, {Value::small_int(1), Value::small_int(2)});
  EXPECT_EQ(b.get(e, "args"), "(1, 2)");
  // No cause was given when the exception was made, and the attribute reads as None instead of
  // being missing.
  EXPECT_EQ(b.get(e, "__cause__"), "None");
  EXPECT_EQ(b.get(e, "__suppress_context__"), "False");
  EXPECT_EQ(b.get(e, "__class__"), "AttributeError: 'ValueError' object has no attribute '__class__'");
  const Value stop = new_builtin_exception(b.m, *builtin_exception_index("StopIteration"),
                                           {Value::small_int(7)});
  // value is the first argument given at creation.
  EXPECT_EQ(b.get(stop, "value"), "7");
  const Value slice = heap_alloc(b.m.heap, SliceObject{Value::small_int(1), Value::none(), Value::none()});
  EXPECT_EQ(b.get(slice, "start"), "1");
  EXPECT_EQ(b.get(slice, "step"), "None");
  EXPECT_EQ(b.get(Value::small_int(5), "real"), "AttributeError: 'int' object has no attribute 'real'");
  for (Value v : {e, stop, slice}) value_decref(b.m.heap, v);
}

TEST(VmAttrs, PlainClassesAndMethodsRunWithoutNestedLoops) {
  AttrBench b;
  const Value cls = make_class(b.m, {"P", {}, {{"__init__", b.fn(9)}, {"m", b.fn(10)}}});
  b.set_global(4, cls);
  // Function 11 calls the class with 4, __init__ stores it as x, and the following GETATTR reads
  // it back.
  EXPECT_EQ(b.run(11), "4");
  // One hundred instances are created and dropped in a loop; the function declares no result,
  // hence "nothing".
  EXPECT_EQ(b.run(14), "nothing");
  const Value inst = make_instance(b.m, cls);
  ASSERT_EQ(b.set(inst, "x", Value::small_int(6)), "ok");
  b.set_global(5, inst);
  EXPECT_EQ(b.run(12), "(6, 2)");
  // __init__ and m ran as frames of the loop already executing. Entering either through a fresh
  // loop would have raised this counter.
  EXPECT_EQ(b.m.nested_runs, 0u);
  // super(C, inst).m(2) finds the base's method and enters it in place as well.
  const Value child = make_class(b.m, {"Child", {cls}, {}});
  const Value ci = make_instance(b.m, child);
  ASSERT_EQ(b.set(ci, "x", Value::small_int(8)), "ok");
  // Storing the super object releases the reference global 5 holds on inst. This extra count keeps
  // inst alive until it is put back below.
  incref(b.m.heap, inst);
  b.set_global(5, heap_alloc(b.m.heap, SuperObject{child, ci}));
  // The method comes from P, but self is ci, whose x is 8; binding the wrong instance would give
  // 6.
  EXPECT_EQ(b.run(12), "(8, 2)");
  EXPECT_EQ(b.m.nested_runs, 0u);
  b.set_global(5, inst);
  // An own attribute shadows the method: the general path calls it (here not callable).
  ASSERT_EQ(b.set(inst, "m", Value::small_int(1)), "ok");
  EXPECT_EQ(b.run(12), "TypeError: 'int' object is not callable");
}

TEST(VmAttrs, HashRegistration) {
  AttrBench b;
  const Value cls = make_class(b.m, {"K", {}, {{"__hash__", b.fn(6)}, {"__eq__", b.fn(7)}}});
  const Value x = make_instance(b.m, cls), y = make_instance(b.m, cls), z = make_instance(b.m, cls);
  // Both answers are set before any key is registered. All keys hash to 5, so whether two are one
  // key depends on __eq__ alone.
  b.set_global(0, Value::small_int(5));
  b.set_global(1, Value::from_bool(true));
  ASSERT_EQ(text_of(b.m, register_hash_key(b.m, x)), "ok");
  ASSERT_EQ(text_of(b.m, register_hash_key(b.m, y)), "ok");
  // y has the same hash as x and compares equal, so it gets the same equality_id.
  EXPECT_EQ(b.m.heap.registry.find(y)->equality_id, b.m.heap.registry.find(x)->equality_id);
  b.set_global(1, Value::from_bool(false));
  ASSERT_EQ(text_of(b.m, register_hash_key(b.m, z)), "ok");
  // z also hashes to 5 but now compares unequal, so it starts a group of its own with id 1.
  EXPECT_EQ(b.m.heap.registry.find(z)->equality_id, 1u);
  // Equal instances are one dict key.
  incref(b.m.heap, x);
  const Value t = heap_new_tuple(b.m.heap, {Value::small_int(1), x});
  // A tuple can be registered too, here with a plain int and an instance that has its own __hash__
  // inside.
  ASSERT_EQ(text_of(b.m, register_hash_key(b.m, t)), "ok");
  auto d = dict_from_pairs(b.m.heap, std::vector<std::pair<Value, Value>>{{x, Value::small_int(1)},
                                                                          {y, Value::small_int(2)}});
  ASSERT_TRUE(d);
  // x and y carry one equality_id, so the two pairs fall on a single entry.
  EXPECT_EQ(heap_get<DictObject>(b.m.heap, *d)->table.size(), 1u);
  value_decref(b.m.heap, *d);

  struct HashCase {
    Value result;
    const char* expected;
  };
  BigInt big;
  mpz_ui_pow_ui(big.raw(), 2, 70);
  // An integer too large for a machine word and a negative one are both accepted as hash results;
  // a str is refused.
  const HashCase hashes[] = {
      {bigint_to_value(b.m.heap, BigInt(big)), "ok"},
      {Value::small_int(-1), "ok"},
      {str(b.m, "x"), "TypeError: __hash__ method should return an integer"},
  };
  for (const HashCase& h : hashes) {
    b.set_global(0, h.result);
    // Each row needs an instance that has not been registered yet, so that its __hash__ is asked
    // and returns this row's value.
    const Value w = make_instance(b.m, cls);
    EXPECT_EQ(text_of(b.m, register_hash_key(b.m, w)), h.expected);
    value_decref(b.m.heap, w);
  }
  // 2**61 leaves remainder 1 here, so 2**70 = 2**61 * 2**9 reduces to 2**9 = 512.
  EXPECT_EQ(bigint_hash(big), int64_t{1} << 9);  // 2**70 mod (2**61 - 1)
  for (Value v : {x, y, z, t, cls}) value_decref(b.m.heap, v);
}

TEST(VmAttrs, SearchThroughEqualityStopsAtTheNewLength) {
  AttrBench b;
  const Value cls = make_class(b.m, {"Q", {}, {{"__eq__", b.fn(7)}}});
  std::vector<Value> items;
  for (int i = 0; i < 4; ++i) items.push_back(make_instance(b.m, cls));
  const Value list = heap_new_list(b.m.heap, items);
  const Value probe = make_instance(b.m, cls);
  int calls = 0;
  // Every __eq__ drops the list's last element and answers False.
  b.on_shrink = [&] {
    ++calls;
    // The items are fetched again on each call, since the list changes between calls.
    auto& v = heap_get<ListObject>(b.m.heap, list)->items;
    if (!v.empty()) {
      // The list owned this element, so its count is dropped before the slot disappears.
      value_decref(b.m.heap, v.back());
      v.pop_back();
    }
  };
  b.set_global(1, Value::from_bool(false));
  // The length goes from 4 to 3 to 2 while the search looks at indexes 0 and 1. Index 2 must be
  // compared with the current length; a length of 4 saved at the start would read past the end.
  EXPECT_EQ(text_of(b.m, call_method(b.m, list, "index", {&probe, 1})),
            "ValueError: list.index(x): x not in list");
  EXPECT_EQ(calls, 2);  // elements 0 and 1; by then the list holds two
  // The list has to stop shrinking here, or the next two calls would change it while they count
  // and remove.
  b.on_shrink = [] {};
  b.set_global(1, Value::from_bool(true));
  // Both remaining elements now compare equal to the probe. count finds 2, and remove then takes
  // one of them and leaves one.
  EXPECT_EQ(text_of(b.m, call_method(b.m, list, "count", {&probe, 1})), "2");
  EXPECT_EQ(text_of(b.m, call_method(b.m, list, "remove", {&probe, 1})), "None");
  EXPECT_EQ(heap_get<ListObject>(b.m.heap, list)->items.size(), 1u);
  const Value tuple = heap_new_tuple(b.m.heap, {});
  // An empty tuple makes no comparison at all, so the answer does not depend on global 1 still
  // being true.
  EXPECT_EQ(text_of(b.m, sequence_search(b.m, tuple, "index", probe)),
            "ValueError: tuple.index(x): x not in tuple");
  for (Value v : {list, probe, tuple, cls}) value_decref(b.m.heap, v);
}

TEST(VmAttrs, SpecialMethodsOfBuiltinValuesAreCalledThroughTheirWrappers) {
  AttrBench b;
  const Value ab = str(b.m, "ab");
  const Value c = str(b.m, "c");
  const Value one = Value::small_int(1);
  const Value list = heap_new_list(b.m.heap, {one, Value::small_int(2)});
  struct Case {
    Value receiver;
    const char* name;
    std::vector<Value> args;
    const char* expected;
  };
  // Receivers and arguments are borrowed by the rows and reused between them. The list is [1, 2],
  // so __contains__ looks for the value 1 while __getitem__ with the same argument reads index 1
  // and gives 2. A call without its argument is an error of the wrapper, and a name with no
  // wrapper is an ordinary missing attribute.
  const Case cases[] = {
      {ab, "__add__", {c}, "'abc'"},
      {ab, "__add__", {}, "TypeError: __add__() 缺少参数"},
      {list, "__len__", {}, "2"},
      {list, "__contains__", {one}, "True"},
      {list, "__getitem__", {one}, "2"},
      {ab, "__radd__", {c}, "AttributeError: 'str' object has no attribute '__radd__'"},
      {ab, "__nothing__", {}, "AttributeError: 'str' object has no attribute '__nothing__'"},
  };
  for (const Case& k : cases) {
    EXPECT_EQ(text_of(b.m, call_method(b.m, k.receiver, k.name, k.args, {})), k.expected)
        << k.name;
  }
  for (Value v : {ab, c, list}) value_decref(b.m.heap, v);
}

}  // namespace
}  // namespace vm_calls_test
