// Method objects of builtin values (TypeMethod, BoundNative, BaseOp), sys.implementation,
// builtin_isinstance and native attribute reads.
#include "classes_fixture.h"

#include "vorara-max/binding/method_objects.h"
#include "vorara-max/binding/signature.h"
#include "vorara-max/truth.h"

namespace classes_test {
namespace {

// Exercises the callable objects made for builtin methods: a type method takes its receiver as
// first argument, while a bound method and a method wrapper hold theirs from the start. Each is
// made by a make_ function and run by the matching _call function, or through the "__call__" entry
// of its method table. Results are compared as text, with errors and values going through
// result_text(). The remaining tests cover isinstance checks, range lengths and native attribute
// reads, where attributes, renamed methods and the method table are tried.
class Methods : public ClassesTest {
 protected:
  std::string result_text(const VmResult<Value>& r) {
    if (!r) return error_text(r);
    keep(*r);
    // The repr is used, so a str result appears with its quotes: AB is compared as 'AB'.
    return value_repr(heap(), *r);
  }
  std::string op(Value receiver, std::string_view name, std::vector<Value> args,
                 const ObjectCalls* with = nullptr) {
    // A new wrapper is made for each call. Passing `with` swaps the call table for this one call.
    const Value w = keep(make_base_op(m(), receiver, name));
    return result_text(base_op_call(m(), with ? *with : calls(), w, args, {}));
  }
  // Carries the result out of the call_entry lambda below, which must return void because it uses
  // ASSERT macros.
  std::string last_;
};

TEST_F(Methods, TypeMethodsCheckTheirReceiver) {
  const Value upper = keep(make_type_method(m(), "upper", BuiltinId::of(Builtin::Str)));
  EXPECT_EQ(value_repr(heap(), upper), "<method 'upper' of 'str' objects>");
  EXPECT_EQ(type_name(heap(), upper), "method_descriptor");
  const auto call = [&](std::vector<Value> args) {
    return result_text(type_method_call(m(), calls(), upper, args, {}));
  };
  EXPECT_EQ(call({s("ab")}), "'AB'");
  // Without a bound receiver, an empty argument list has nothing to work on and is an error of its
  // own.
  EXPECT_EQ(call({}), "TypeError: descriptor 'upper' of 'str' object needs an argument");
  EXPECT_EQ(call({Value::small_int(1)}),
            "TypeError: descriptor 'upper' for 'str' objects doesn't apply to a 'int' object");
  // A str subclass instance works on its text; the failing check names the subclass.
  const Value my_str = cls("MyStr", {builtin(Builtin::Str)});
  const Value text = keep(new_instance(m(), my_str, {}));
  // upper reads this text from the instance, not the instance itself.
  set_vp_value(m(), text, heap_new_str(heap(), "xy"));
  EXPECT_EQ(call({text}), "'XY'");
  // Despite its name, lower holds the count method of list, so the str-based instance is the wrong
  // receiver.
  const Value lower = keep(make_type_method(m(), "count", BuiltinId::of(Builtin::List)));
  EXPECT_EQ(result_text(type_method_call(m(), calls(), lower, std::vector<Value>{text}, {})),
            "TypeError: descriptor 'count' for 'list' objects doesn't apply to a 'MyStr' object");
  // The object being called is checked too: a plain str is not a type method.
  EXPECT_EQ(result_text(type_method_call(m(), calls(), s("no"), std::vector<Value>{}, {})),
            "TypeError: 不是 method_descriptor");
}

TEST_F(Methods, BoundMethodsKeepTheirReceiver) {
  const Value receiver = s("abc");
  // Read before binding, so the difference below is the one reference the bound method takes.
  const size_t refs = heap_slot(heap(), receiver)->refcount;
  const Value bound = keep(make_bound_native(m(), receiver, "upper"));
  EXPECT_EQ(heap_slot(heap(), receiver)->refcount, refs + 1);
  EXPECT_EQ(value_repr(heap(), bound), "<built-in method upper of str object>");
  EXPECT_EQ(type_name(heap(), bound), "builtin_function_or_method");
  EXPECT_EQ(result_text(bound_native_call(m(), calls(), bound, {}, {})), "'ABC'");
  EXPECT_EQ(result_text(bound_native_call(m(), calls(), receiver, {}, {})),
            "TypeError: 不是绑定的方法");
}

TEST_F(Methods, MethodWrappersRunTheirOperator) {
  EXPECT_EQ(value_repr(heap(), keep(make_base_op(m(), list({}), "__len__"))), "<method-wrapper '__len__'>");
  EXPECT_EQ(op(s("ab"), "__add__", {s("c")}), "'abc'");
  EXPECT_EQ(op(s("ab"), "__add__", {s("c"), s("d")}), "'abc'");  // extra arguments are ignored
  // The reflected form puts the argument on the left: "b" + "a".
  EXPECT_EQ(op(s("a"), "__radd__", {s("b")}), "'ba'");
  EXPECT_EQ(op(s("ab"), "__add__", {}), "TypeError: __add__() 缺少参数");
  // Reflected again: 10 - 7, not 7 - 10.
  EXPECT_EQ(op(Value::small_int(7), "__rsub__", {Value::small_int(10)}), "3");
  EXPECT_EQ(op(Value::small_int(2), "__lt__", {Value::small_int(3)}), "True");
  EXPECT_EQ(op(list({Value::small_int(1), Value::small_int(2)}), "__len__", {}), "2");
  // Counts characters, not bytes: the é takes two bytes in UTF-8, which would give 6.
  EXPECT_EQ(op(s("héllo"), "__len__", {}), "5");
  EXPECT_EQ(op(Value::small_int(5), "__len__", {}), "TypeError: object has no len()");
  // A format spec that is not a str acts like an empty one; the 5 is not taken as a width.
  EXPECT_EQ(op(s("x"), "__format__", {Value::small_int(5)}), "'x'");
  EXPECT_EQ(op(Value::from_double(2.5), "__format__", {s(".3f")}), "'2.500'");
  // The wrapper returns the text "a'b" with its double quotes, and result_text() takes the repr of
  // that again. Both quote kinds are then present, so the outer pair is single and the inner
  // single quote is escaped.
  EXPECT_EQ(op(s("a'b"), "__repr__", {}), "'\"a\\'b\"'");
  EXPECT_EQ(op(list({}), "__bool__", {}), "False");
  EXPECT_EQ(op(Value::small_int(5), "__hash__", {}), "5");
  EXPECT_EQ(op(list({Value::small_int(3)}), "__contains__", {Value::small_int(3)}), "True");

  // __setitem__ prepares the key's hash first; its error comes back before the dict changes.
  ObjectCalls refusing = calls();
  refusing.prepare_key_hash = [](Machine&, Value) -> VmResult<void> {
    return vesk_pal::fail(pyerr_new("ValueError", "hash refused"));
  };
  const Value d = keep(*dict_from_pairs(heap(), {}));
  EXPECT_EQ(op(d, "__setitem__", {s("k"), Value::small_int(1)}, &refusing), "ValueError: hash refused");
  // Had the entry been stored before the hash was prepared, the dict would no longer be empty.
  EXPECT_EQ(value_repr(heap(), d), "{}");

  // __call__ of a class object creates an instance.
  const Value c = cls("C");
  const std::string made = op(c, "__call__", {});
  // rfind with position 0 tests for a prefix only; what follows the class name is left open.
  EXPECT_EQ(made.rfind("<C object", 0), 0u) << made;

  // Any other name is looked up and called; a lookup that gives this same wrapper back
  // fails instead of calling itself for ever.
  ObjectCalls looping = calls();
  looping.get_attr = [](Machine& mm, Value v, std::string_view name) -> VmResult<Value> {
    // Returns a wrapper for the same receiver and name, so calling the result would lead straight
    // back to this lookup.
    return make_base_op(mm, v, name);
  };
  EXPECT_EQ(op(Value::small_int(1), "__neg__", {}, &looping),
            "AttributeError: 'int' object has no attribute '__neg__'");
}

TEST_F(Methods, CallingThroughTheMethodTable) {
  // What calling a method object does: its "__call__" entry, bound by its signature.
  const auto call_entry = [&](Value object, std::vector<Value> args, std::vector<ValueKeyword> kw) {
    const NativeObject& native = *heap_get<NativeHeapObject>(heap(), object)->object;
    ASSERT_EQ(native.methods().size(), 1u);
    const NativeMethod& entry = native.methods()[0];
    EXPECT_EQ(entry.name, "__call__");
    const Signature signature = parse_signature(entry.signature);
    VmResult<BoundArgs> bound = bind_native_args(signature, args, kw);
    ASSERT_TRUE(bound);
    last_ = result_text(entry.function(m(), object, *bound));
  };
  call_entry(keep(make_type_method(m(), "upper", BuiltinId::of(Builtin::Str))), {s("ab")}, {});
  EXPECT_EQ(last_, "'AB'");
  call_entry(keep(make_bound_native(m(), s("cd"), "upper")), {}, {});
  EXPECT_EQ(last_, "'CD'");
  // The signature must let unknown keywords through, or binding would fail before the operator
  // runs; the operator then ignores them.
  call_entry(keep(make_base_op(m(), s("a"), "__add__")), {s("b")}, {{"ignored", Value::none()}});
  EXPECT_EQ(last_, "'ab'");
}

TEST_F(Methods, BuiltinIsinstance) {
  const Value my_int = cls("MyInt", {builtin(Builtin::Int)});
  const Value wrapped = keep(new_instance(m(), my_int, {}));
  // The int check for this instance goes by its class; the 3 is the value it carries.
  set_vp_value(m(), wrapped, Value::small_int(3));
  const Value value_error = keep(intern_builtin_object(m(), BuiltinId::exc(*builtin_exception_index("KeyError"))));
  (void)value_error;
  const Value key_error_cls = cls("MyKeyError", {exc("KeyError")});
  const Value key_error = keep(new_instance(m(), key_error_cls, {}));
  struct Case {
    Value v;
    BuiltinId cls;
    bool expected;
  };
  // The pairs test both directions: True is an int but 1 is not a bool, the type str is a type but
  // the function len is not, and a KeyError subclass matches its ancestor LookupError but not the
  // unrelated ValueError.
  const Case cases[] = {
      {Value::from_bool(true), BuiltinId::of(Builtin::Int), true},
      {Value::from_bool(true), BuiltinId::of(Builtin::Bool), true},
      {Value::small_int(1), BuiltinId::of(Builtin::Bool), false},
      {Value::from_double(1.0), BuiltinId::of(Builtin::Int), false},
      {Value::none(), BuiltinId::of(Builtin::Object), true},
      {wrapped, BuiltinId::of(Builtin::Int), true},
      {s("x"), BuiltinId::of(Builtin::Str), true},
      {list({}), BuiltinId::of(Builtin::Tuple), false},
      {builtin(Builtin::Str), BuiltinId::of(Builtin::Type), true},
      {builtin(Builtin::Len), BuiltinId::of(Builtin::Type), false},
      {key_error, BuiltinId::exc(*builtin_exception_index("LookupError")), true},
      {key_error, BuiltinId::exc(*builtin_exception_index("ValueError")), false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(builtin_isinstance(heap(), c.v, c.cls), c.expected)
        << value_repr(heap(), c.v) << " / " << static_cast<int>(c.cls.variant);
}

TEST_F(Methods, LengthsOfBuiltinValues) {
  // Holds 0, 3, 6 and 9: the partial last step still counts, so 10 / 3 rounds up to 4.
  const Value r1 = keep(heap_alloc(heap(), RangeObject{0, 10, 3}));
  // Counts down through 10, 7, 4 and 1; the stop value 0 is not part of the range.
  const Value r2 = keep(heap_alloc(heap(), RangeObject{10, 0, -3}));
  // Start equals stop, so the range is empty whatever the step.
  const Value r3 = keep(heap_alloc(heap(), RangeObject{5, 5, 1}));
  EXPECT_EQ(builtin_len(heap(), r1), 4u);
  EXPECT_EQ(builtin_len(heap(), r2), 4u);
  EXPECT_EQ(builtin_len(heap(), r3), 0u);
}

// A native class with an attribute, a method and a renamed method, as paths and stat
// results are.
class Gadget final : public NativeObject {
 public:
  static constexpr NativeTypeId kTypeId{0x676164676574, 1};
  NativeTypeId type_id() const override { return kTypeId; }
  std::string_view type_name() const override { return "Gadget"; }
  std::string repr() const override { return "<Gadget>"; }
  // An empty result means only that the name is not an attribute; the method table can still
  // supply it.
  std::optional<NativeAttrValue> get_attr(std::string_view name) const override {
    // Needs more than 32 bits, so a narrowed integer would show up in the test.
    if (name == "size") return NativeAttrValue{int64_t{1} << 50};
    if (name == "ratio") return NativeAttrValue{0.5};
    if (name == "both") return NativeAttrValue{true};  // also a method: the attribute wins
    return std::nullopt;
  }
  std::optional<std::string> rename_method(std::string_view name) const override {
    if (name == "old_name") return std::string("exists");
    return std::nullopt;
  }
  std::span<const NativeMethod> methods() const override {
    // Static, because the returned span does not own the entries. The function pointers are null,
    // so these methods may be looked up but not called.
    static constexpr NativeMethod kTable[] = {{"exists", "exists()", nullptr}, {"both", "both()", nullptr}};
    return kTable;
  }
};

TEST_F(Methods, NativeAttributeReads) {
  const Value g = keep(heap_alloc(heap(), NativeHeapObject{std::make_unique<Gadget>()}));
  EXPECT_EQ(result_text(*native_attribute(m(), g, "size")), "1125899906842624");
  EXPECT_EQ(result_text(*native_attribute(m(), g, "ratio")), "0.5");
  EXPECT_EQ(result_text(*native_attribute(m(), g, "both")), "True");
  EXPECT_EQ(result_text(*native_attribute(m(), g, "exists")), "<built-in method exists of Gadget object>");
  // The bound method carries the table's name, not the old one it was asked for.
  EXPECT_EQ(result_text(*native_attribute(m(), g, "old_name")), "<built-in method exists of Gadget object>");
  // For a native object an unknown name is an error inside the optional, which itself is not
  // empty.
  EXPECT_EQ(result_text(*native_attribute(m(), g, "nothing")),
            "AttributeError: 'Gadget' object has no attribute 'nothing'");
}

TEST_F(Methods, NativeAttributesAndImplementation) {
  const Value impl = keep(make_implementation(m()));
  EXPECT_EQ(value_repr(heap(), impl), "namespace(name='vorara', cache_tag=None)");
  EXPECT_EQ(value_str(heap(), impl), "namespace(name='vorara', cache_tag=None)");
  EXPECT_EQ(type_name(heap(), impl), "SimpleNamespace");
  EXPECT_EQ(result_text(*native_attribute(m(), impl, "name")), "'vorara'");
  // An attribute whose value is None is found, unlike version below, which raises.
  EXPECT_EQ(result_text(*native_attribute(m(), impl, "cache_tag")), "None");
  EXPECT_EQ(result_text(*native_attribute(m(), impl, "version")),
            "AttributeError: 'SimpleNamespace' object has no attribute 'version'");
  // A str is no native object, so the optional itself is empty and the caller has to look
  // elsewhere.
  EXPECT_FALSE(native_attribute(m(), s("x"), "upper"));

  // A name of the method table gives a bound method owned by the object's type.
  const Value wrapper = keep(make_base_op(m(), s("ab"), "__len__"));
  VmResult<Value> bound = *native_attribute(m(), wrapper, "__call__");
  ASSERT_TRUE(bound);
  keep(*bound);
  EXPECT_EQ(value_repr(heap(), *bound), "<built-in method __call__ of method-wrapper object>");
  // Method objects report their receiver to the collector and release it when freed.
  const Value receiver = s("kept");
  const size_t refs = heap_slot(heap(), receiver)->refcount;
  // Made and released at once, without keep(), so the reference count must end where it began.
  value_decref(heap(), make_base_op(m(), receiver, "__len__"));
  EXPECT_EQ(heap_slot(heap(), receiver)->refcount, refs);
}

}  // namespace
}  // namespace classes_test
