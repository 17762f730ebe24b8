// The special-method path: forward and reflected operators, NotImplemented, != through
// __eq__, in-place methods, truth, py_eq and membership scans. Methods are test lambdas
// found by (object, name), standing in for the call machinery.
#include <cmath>
#include <functional>
#include <map>

#include "fixture.h"
#include "vorara-max/binding/builtin_names.h"
#include "vorara-max/ops/binary.h"
#include "vorara-max/ops/compare.h"
#include "vorara-max/ops/special.h"
#include "vorara-max/ops/unary.h"

namespace vorara_max::testing {
namespace {

using Method = std::function<VmResult<Value>(Value self, std::span<const Value> args)>;
// test_call receives no fixture, so it reaches the running test's tables through these two
// pointers. They are set only while a SpecialTest exists. A test registers methods with def or
// def_const, the operators ask test_call for them by name, and g_calls records the ones that ran,
// in order.
std::map<std::pair<uint64_t, std::string>, Method>* g_methods = nullptr;
std::vector<std::string>* g_calls = nullptr;

// An empty optional means the object has no such method, which lets the operator try the next
// candidate; an error inside the result means the method ran and failed. Methods are keyed by the
// object's bits, not its class, so two instances of "P" each need their own __eq__.
std::optional<VmResult<Value>> test_call(Machine&, Value self, std::string_view name,
                                         std::span<const Value> args) {
  auto it = g_methods->find({self.bits, std::string(name)});
  if (it == g_methods->end()) return std::nullopt;
  g_calls->push_back(std::string(name));
  return it->second(self, args);
}

// A native class whose method table names special methods (so it offers them).
class Box : public NativeObject {
 public:
  static constexpr NativeTypeId kTypeId{0x426f78, 1};
  NativeTypeId type_id() const override { return kTypeId; }
  std::string_view type_name() const override { return "Box"; }
  std::string repr() const override { return "<Box>"; }
  std::span<const NativeMethod> methods() const override {
    // The row only announces the name, and its function is null; the answer comes from test_call.
    // The array is static because the returned span points into it.
    static const NativeMethod kMethods[] = {{"__contains__", "__contains__(x)", nullptr}};
    return kMethods;
  }
};

class SpecialTest : public OpsTest {
 protected:
  SpecialTest() {
    g_methods = &methods_;
    g_calls = &calls_;
  }
  ~SpecialTest() override {
    // The maps are destroyed before the base destructor releases the heap values, so the pointers
    // must not outlive this body.
    g_methods = nullptr;
    g_calls = nullptr;
  }

  // Each call makes a new class, so two instances with the same class name still have different
  // classes.
  Value instance(const std::string& class_name) {
    auto cls_rec = std::make_unique<ClassRecord>();
    cls_rec->name = class_name;
    Value cls = keep(heap_alloc(heap(), ClassObject{std::move(cls_rec)}));
    InstanceObject rec{Value{0}, {}, std::make_unique<InstanceRecord>()};
    rec.cls = cls;
    // This reference belongs to the instance; the one passed to keep() belongs to the fixture.
    incref(heap(), cls);
    return keep(heap_alloc(heap(), std::move(rec)));
  }
  // Defining a name again replaces the earlier method, which lets a test change an object's
  // behaviour midway.
  void def(Value self, const std::string& name, Method m) { methods_[{self.bits, name}] = std::move(m); }
  void def_const(Value self, const std::string& name, Value result) {
    def(self, name, [this, result](Value, std::span<const Value>) -> VmResult<Value> {
      // A method returns an owned reference, so each call adds one. `result` itself is borrowed
      // and must stay kept by the fixture.
      incref(heap(), result);
      return result;
    });
  }
  Value not_implemented() { return keep(intern_builtin_object(m_, BuiltinId::of(Builtin::NotImplemented))); }

  // The interpreter's order: the special path, then the builtin operation.
  std::string binary(int code, Value l, Value r) {
    // Only an empty optional leads on to the builtin operation; a value or an error from the
    // special path is final. As the tests below show, binary codes 0 and 1 are + and -, and
    // compare codes 0 to 3 are ==, !=, < and <=, with 6 for `is` and 8 and 9 for `in` and `not
    // in`.
    if (auto s = special_method_operator(m_, test_call, kInstrBinary, code, l, r)) return show(std::move(*s));
    return show(binary_op(heap(), code, l, r));
  }
  std::string compare(int code, Value l, Value r) {
    if (auto s = special_method_operator(m_, test_call, kInstrCompare, code, l, r)) return show(std::move(*s));
    return show(compare_op(heap(), code, l, r));
  }

  std::map<std::pair<uint64_t, std::string>, Method> methods_;
  std::vector<std::string> calls_;
};

TEST_F(SpecialTest, ReflectedMethodAloneMakesBothOrdersWork) {
  Value a = instance("A");
  def_const(a, "__radd__", i(42));
  // Both operands are one object without __add__, and its __radd__ is still asked as the right
  // operand's method.
  EXPECT_EQ(binary(0, a, a), "42");
  EXPECT_EQ(binary(0, i(1), a), "42");
  // On the left, __radd__ does not count, and the int on the right offers no method, so the
  // builtin operation reports the error.
  EXPECT_EQ(binary(0, a, i(1)), "TypeError: unsupported operand type(s) for +: 'A' and 'int'");
}

TEST_F(SpecialTest, NotImplementedMovesToTheReflectedMethod) {
  Value a = instance("A"), b2 = instance("B");
  def_const(a, "__add__", not_implemented());
  def_const(b2, "__radd__", i(5));
  EXPECT_EQ(binary(0, a, b2), "5");
  EXPECT_EQ(calls_, (std::vector<std::string>{"__add__", "__radd__"}));
  // Both decline: the builtin operation names the two classes.
  def_const(b2, "__radd__", not_implemented());
  EXPECT_EQ(binary(0, a, b2), "TypeError: unsupported operand type(s) for +: 'A' and 'B'");
}

TEST_F(SpecialTest, ErrorsOfMethodsPassThrough) {
  Value a = instance("A");
  def(a, "__sub__", [](Value, std::span<const Value>) -> VmResult<Value> {
    // PyErr takes the message first and the kind second, the reverse of how show() prints them.
    return vesk_pal::fail(PyErr{"boom", "KeyError"});
  });
  // A failure is not a refusal: neither a reflected method nor the builtin operation is tried, or
  // a TypeError would appear here.
  EXPECT_EQ(binary(1, a, i(1)), "KeyError: boom");
}

TEST_F(SpecialTest, Comparisons) {
  Value a = instance("A"), b2 = instance("B");
  def_const(a, "__eq__", b(true));
  // __eq__ answers True and the result is negated.
  EXPECT_EQ(compare(1, a, b2), "False");  // != falls back on __eq__
  EXPECT_EQ(compare(0, b2, a), "True");   // the reflected __eq__
  def_const(b2, "__gt__", s("yes"));
  EXPECT_EQ(compare(2, a, b2), "'yes'");  // a < b asks b > a; the answer is returned as it is
  EXPECT_EQ(compare(6, a, a), "True");    // `is` never asks
  Value plain = instance("P");
  EXPECT_EQ(compare(3, plain, i(1)), "TypeError: '<=' not supported between instances of 'P' and 'int'");
}

TEST_F(SpecialTest, UnaryAndTruth) {
  Value a = instance("A");
  def_const(a, "__neg__", not_implemented());
  // A unary operator has no second operand to turn to, so NotImplemented comes back as an ordinary
  // value.
  EXPECT_EQ(show(*special_method_operator(m_, test_call, kInstrUnary, 0, a)), "NotImplemented");
  EXPECT_FALSE(special_method_operator(m_, test_call, kInstrUnary, 2, a).has_value());
  Value empty = instance("E");
  def_const(empty, "__len__", i(0));
  // Code 3 is `not`: a __len__ of 0 makes the object false, so the result is True. Once __bool__
  // is defined below, it wins over __len__ and the answer flips.
  EXPECT_EQ(show(*special_method_operator(m_, test_call, kInstrUnary, 3, empty)), "True");
  def_const(empty, "__bool__", b(true));
  EXPECT_EQ(show(*special_method_operator(m_, test_call, kInstrUnary, 3, empty)), "False");
  // A plain list is left to the builtin truth rule, even when empty.
  EXPECT_FALSE(special_method_operator(m_, test_call, kInstrUnary, 3, list({})).has_value());
}

TEST_F(SpecialTest, InPlaceMethods) {
  Value a = instance("A");
  def_const(a, "__iadd__", not_implemented());
  // NotImplemented from an in-place method is itself the result. Going on to the builtin operation
  // would give a TypeError instead.
  EXPECT_EQ(show(inplace_op(m_, 0, a, i(1), test_call)), "NotImplemented");
  def_const(a, "__imatmul__", s("mat"));
  EXPECT_EQ(show(inplace_op(m_, 12, a, i(1), test_call)), "'mat'");
  // No __isub__: the forward method gives a new value.
  def_const(a, "__sub__", i(9));
  EXPECT_EQ(show(inplace_op(m_, 1, a, i(1), test_call)), "9");
  // A list extends by its own rule even when the right operand has __radd__.
  Value r = instance("R");
  def_const(r, "__radd__", i(0));
  Value l = list({});
  EXPECT_EQ(show(inplace_op(m_, 0, l, r, test_call)), "TypeError: 'R' object is not iterable");
  // The reflected method's set lands in the left set, which keeps its identity.
  Value st = set({i(1), i(2)});
  Value made = set({i(7)});
  def_const(r, "__rsub__", made);
  // The result is an owned reference even when it is the left operand itself, so keep() balances
  // it. Comparing the values checks identity; the repr below checks that {1, 2} became {7}.
  EXPECT_EQ(keep(*inplace_op(m_, 1, st, r, test_call)), st);
  EXPECT_EQ(repr(st), "{7}");
}

TEST_F(SpecialTest, MembershipAndPyEq) {
  Value p = instance("P"), p2 = instance("P");
  def_const(p, "__eq__", b(true));
  def_const(p2, "__eq__", b(true));
  Value l = list({p2});
  EXPECT_TRUE(seq_needs_py_eq(heap(), l, p));
  EXPECT_TRUE(*seq_contains_py_eq(m_, test_call, l, p));
  Value nan = f(NAN);
  Value mixed = list({p, nan});
  // The needle is a plain float, but the instance in the list could have an __eq__, so the scan
  // that calls methods is needed.
  EXPECT_TRUE(seq_needs_py_eq(heap(), mixed, nan));
  calls_.clear();
  // Without this, p would answer True first, and the next check would not show that the NaN is
  // found by identity.
  methods_.erase({p.bits, "__eq__"});
  EXPECT_TRUE(*seq_contains_py_eq(m_, test_call, mixed, nan));  // identity first
  EXPECT_FALSE(seq_needs_py_eq(heap(), list({nan}), nan));
  // py_eq accepts identical values before comparing them, whereas value_eq follows the float rule
  // that NaN equals nothing.
  EXPECT_TRUE(*py_eq(m_, test_call, nan, nan));
  EXPECT_FALSE(value_eq(heap(), nan, nan));

  Value box = keep(heap_alloc(heap(), NativeHeapObject{std::make_unique<Box>()}));
  // Membership reduces the method's answer to its truth, so 2 becomes True, unlike `<` above,
  // which returned 'yes' unchanged.
  def_const(box, "__contains__", i(2));
  EXPECT_EQ(compare(8, i(3), box), "True");
  EXPECT_EQ(compare(9, i(3), box), "False");

  Value falsy = instance("F");
  def_const(falsy, "__bool__", b(false));
  // membership_result uses up the reference it is given, so each call needs one more while the
  // fixture keeps its own.
  incref(heap(), falsy);
  EXPECT_FALSE(*membership_result(m_, test_call, 8, VmResult<Value>(falsy)));
  incref(heap(), falsy);
  EXPECT_TRUE(*membership_result(m_, test_call, 9, VmResult<Value>(falsy)));
}

TEST_F(SpecialTest, VpContainsHookIsFoundAlongTheMethodOrder) {
  auto base_rec = std::make_unique<ClassRecord>();
  base_rec->name = "Base";
  // The value is None, so the check depends on the attribute being present and not on what it
  // holds.
  base_rec->attrs.push_back({intern_attr_name(heap(), "_vp_contains_"), Value::none()});
  Value base = keep(heap_alloc(heap(), ClassObject{std::move(base_rec)}));
  auto derived_rec = std::make_unique<ClassRecord>();
  derived_rec->name = "Derived";
  derived_rec->mro = {base};
  Value derived = keep(heap_alloc(heap(), ClassObject{std::move(derived_rec)}));
  // base has an empty mro, so a class's own attributes must be searched as well as those of the
  // classes listed there.
  EXPECT_TRUE(has_vp_contains(heap(), base));
  EXPECT_TRUE(has_vp_contains(heap(), derived));
  EXPECT_FALSE(has_vp_contains(heap(), instance("X")));
}

}  // namespace
}  // namespace vorara_max::testing
