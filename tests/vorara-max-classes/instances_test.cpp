// Calling classes: plain instances, __init__, __new__, _vp_call_, metaclasses, builtin-type
// subclasses, exception classes, and the __new__ / __init__ builtins.
#include "classes_fixture.h"

#include "vorara-max/classes/wrappers.h"
#include "vorara-max/type_name.h"

namespace classes_test {
namespace {

// Creates instances through call_class and checks which steps ran: _vp_call_, __new__, the builtin
// value and __init__. The call() helper keeps successful results, recorder logs show the argument
// counts, and vp_value() reads the builtin value an instance carries. Later tests use base_new,
// base_init and object_new directly, which take the class or the instance as their first argument.
// Several tests compare live_count() around a failing call to show that the half-made instance is
// released.
class Instances : public ClassesTest {
 protected:
  VmResult<Value> call(Value c, std::vector<Value> args = {}, std::vector<ValueKeyword> kw = {}) {
    VmResult<Value> r = call_class(m(), calls(), c, args, kw);
    // An error result holds no value, so only a success may be kept.
    if (r) keep(*r);
    return r;
  }
  const InstanceObject* inst(Value v) { return heap_get<InstanceObject>(heap(), v); }
  // Takes no reference: the instance holds the value and has to stay alive while it is used. The
  // argument must be an instance, because the pointer from inst() is not checked.
  std::optional<Value> vp_value(Value v) {
    const AttrEntry* e = attr_list_get(inst(v)->attrs, "__vp_value__");
    return e ? std::optional<Value>(e->value) : std::nullopt;
  }
  // Gives a function that ignores its arguments and returns one fixed value, to serve as __new__
  // or __init__.
  Value returning(Value result) {
    return fn([result](Machine&, std::span<const Value>, Keywords) { return VmResult<Value>(result); });
  }
};

TEST_F(Instances, PlainClassesTakeArgumentsOnlyThroughInit) {
  const Value c = cls("C");
  VmResult<Value> obj = call(c);
  ASSERT_TRUE(obj);
  EXPECT_EQ(inst(*obj)->cls, c);
  EXPECT_EQ(type_name(heap(), *obj), "C");
  EXPECT_EQ(error_text(call(c, {Value::small_int(1)})), "TypeError: C() takes no arguments");
  // Keywords are refused just like positional arguments when the class has no __init__.
  EXPECT_EQ(error_text(call(c, {}, {{"x", Value::small_int(1)}})), "TypeError: C() takes no arguments");
  EXPECT_EQ(error_text(call_class(m(), calls(), Value::small_int(1), {}, {})), "TypeError: 不是类");

  std::vector<std::string> log;
  const Value with_init = cls("W", {}, ns({{"__init__", recorder(log, "init")}}));
  ASSERT_TRUE(call(with_init, {Value::small_int(1), Value::small_int(2)}, {{"k", Value::none()}}));
  // Three positional arguments are the instance and the two numbers.
  EXPECT_EQ(log, (std::vector<std::string>{"init/3 k"}));

  // An __init__ returning a value fails, and the instance does not survive.
  const Value bad = cls("Bad", {}, ns({{"__init__", returning(Value::small_int(0))}}));
  const size_t live = heap().live_count();
  EXPECT_EQ(error_text(call(bad)), "TypeError: __init__() should return None");
  EXPECT_EQ(heap().live_count(), live);
}

TEST_F(Instances, ExceptionClassesKeepTheirArguments) {
  const Value e = cls("MyError", {exc("ValueError")});
  VmResult<Value> obj = call(e, {Value::small_int(1), Value::small_int(2)});
  ASSERT_TRUE(obj);
  // Instances of a class with an exception base are ExceptionObject, so inst() does not fit them.
  const ExceptionObject* x = heap_get<ExceptionObject>(heap(), *obj);
  ASSERT_TRUE(x);
  // No __init__ is defined, yet the arguments are accepted and stored, where a plain class would
  // raise.
  EXPECT_EQ(x->record->args.size(), 2u);
  EXPECT_EQ(x->record->exc_index, *builtin_exception_index("ValueError"));
  EXPECT_EQ(type_name(heap(), *obj), "MyError");
  // super().__init__(1, 2) from an __init__ replaces the arguments.
  const Value three[] = {*obj, Value::small_int(7)};
  ASSERT_TRUE(base_init(m(), calls(), three, {}));
  // The record is changed in place, so x still points at it, and the count goes from two to one
  // because the old arguments are replaced and not extended.
  ASSERT_EQ(x->record->args.size(), 1u);
  EXPECT_EQ(x->record->args[0].as_small_int(), 7);
}

TEST_F(Instances, NewAndCallHooks) {
  std::vector<std::string> log;
  const Value other = keep(new_plain_object(m()));
  const Value odd = cls("Odd", {}, ns({{"__new__", returning(other)}, {"__init__", recorder(log, "init")}}));
  VmResult<Value> r = call(odd, {Value::small_int(1)});
  ASSERT_TRUE(r);
  EXPECT_EQ(*r, other);
  EXPECT_TRUE(log.empty());  // the result is not an Odd: no __init__

  // __new__ returning an instance of the class runs __init__ with the same arguments.
  Value self_cls = Value::none();
  const Value maker = fn([&self_cls](Machine& mm, std::span<const Value> args, Keywords) {
    EXPECT_EQ(args[0], self_cls);
    // Makes the instance directly; calling the class here would enter this same __new__ again.
    return VmResult<Value>(new_instance(mm, args[0], {}));
  });
  const Value sm = keep(*make_method_wrapper(m(), DescriptorSort::StaticMethod, std::vector<Value>{maker}));
  self_cls = cls("Made", {}, ns({{"__new__", sm}, {"__init__", recorder(log, "made")}}));
  ASSERT_TRUE(call(self_cls, {Value::small_int(1)}));
  // Two arguments are the new instance and the 1, the same 1 that __new__ was given after the
  // class.
  EXPECT_EQ(log, (std::vector<std::string>{"made/2"}));

  // _vp_call_ takes the whole call; __init__ never runs.
  const Value hook = cls("Hooked", {}, ns({{"_vp_call_", recorder(log, "hook")}, {"__init__", recorder(log, "never")}}));
  ASSERT_TRUE(call(hook, {Value::small_int(1)}, {{"k", Value::none()}}));
  // An __init__ run after the hook would have left "never" as the last entry.
  EXPECT_EQ(log.back(), "hook/2 k");
}

TEST_F(Instances, MetaclassCallsCreateClasses) {
  std::vector<std::string> log;
  const Value meta = cls("M", {builtin(Builtin::Type)}, ns({{"__init__", recorder(log, "M")}}));
  VmResult<Value> made = call(meta, {s("N"), tuple({}), ns({{"x", Value::small_int(1)}})});
  ASSERT_TRUE(made) << error_text(made);
  EXPECT_EQ(rec(*made).name, "N");
  EXPECT_EQ(rec(*made).metaclass, meta);
  EXPECT_TRUE(class_lookup(heap(), *made, "x"));
  // M.__init__ receives the new class and then the three arguments of the call.
  EXPECT_EQ(log, (std::vector<std::string>{"M/4"}));
  EXPECT_EQ(error_text(call(meta, {s("N")})), "TypeError: M() takes 3 arguments (name, bases, dict)");

  // type.__new__(M, name, bases, dict) with keywords for __init_subclass__.
  const Value args[4] = {meta, s("T"), tuple({}), ns({})};
  VmResult<Value> t = base_new(m(), calls(), args, {});
  ASSERT_TRUE(t);
  keep(*t);
  EXPECT_EQ(rec(*t).metaclass, meta);
  // The span holds only the metaclass and the name. The 3 in the message does not count the
  // metaclass.
  EXPECT_EQ(error_text(base_new(m(), calls(), std::span<const Value>(args, 2), {})),
            "TypeError: type.__new__() takes exactly 3 arguments (name, bases, dict)");
}

TEST_F(Instances, BuiltinSubclassesCarryTheirValue) {
  const Value my_list = cls("L", {builtin(Builtin::List)});
  const Value items = list({Value::small_int(1), Value::small_int(2)});
  VmResult<Value> l = call(my_list, {items});
  ASSERT_TRUE(l);
  const ListObject* value = heap_get<ListObject>(heap(), *vp_value(*l));
  ASSERT_TRUE(value);
  EXPECT_EQ(value->items.size(), 2u);

  // With __init__ the container starts empty; super().__init__(items) extends it.
  const Value init = fn([](Machine& mm, std::span<const Value> args, Keywords kw) {
    // self travels as the first of args, which is where base_init expects it. The lambda captures
    // nothing, so it gets its call table from test_calls().
    return base_init(mm, test_calls(), args, kw);
  });
  const Value filled = cls("Filled", {builtin(Builtin::List)}, ns({{"__init__", init}}));
  VmResult<Value> f = call(filled, {items});
  ASSERT_TRUE(f);
  // Two items and not four: had the list been filled before __init__ as well, extending it would
  // have doubled them.
  EXPECT_EQ(heap_get<ListObject>(heap(), *vp_value(*f))->items.size(), 2u);
  const Value lazy = cls("Lazy", {builtin(Builtin::List)}, ns({{"__init__", returning(Value::none())}}));
  VmResult<Value> e = call(lazy, {items});
  ASSERT_TRUE(e);
  // This __init__ never passes the items on, so they are dropped without an error.
  EXPECT_TRUE(heap_get<ListObject>(heap(), *vp_value(*e))->items.empty());

  // A str subclass gets str(args) before its __init__ sees the same arguments.
  std::vector<std::string> log;
  const Value my_str = cls("S", {builtin(Builtin::Str)}, ns({{"__init__", recorder(log, "init")}}));
  VmResult<Value> st = call(my_str, {Value::small_int(42)});
  ASSERT_TRUE(st);
  EXPECT_EQ(str_of(*vp_value(*st)), "42");
  // The instance and the original 42 are logged, not the text made from it.
  EXPECT_EQ(log, (std::vector<std::string>{"init/2"}));

  // A failing builtin constructor releases the instance.
  const Value my_int = cls("I", {builtin(Builtin::Int)});
  // Taken before the call, whose argument string is created afterwards and accounts for the one
  // extra object.
  const size_t live = heap().live_count();
  EXPECT_EQ(error_text(call(my_int, {s("x")})), "ValueError: bad int");
  EXPECT_EQ(heap().live_count(), live + 1);  // the fixture's "x"
}

TEST_F(Instances, NewAndInitBuiltins) {
  const Value my_int = cls("MyInt", {builtin(Builtin::Int)});
  const Value args[2] = {my_int, Value::small_int(5)};
  VmResult<Value> r = base_new(m(), calls(), args, {});
  ASSERT_TRUE(r);
  keep(*r);
  // base_new alone already stores the builtin value; no __init__ is involved.
  EXPECT_EQ(vp_value(*r)->as_small_int(), 5);
  const Value plain = cls("Plain");
  const Value bad[2] = {plain, Value::small_int(5)};
  // The type in the message is that of the first argument: Plain is a class and gives "type",
  // while the number 5 below gives "int".
  EXPECT_EQ(error_text(base_new(m(), calls(), bad, {})), "TypeError: type.__new__(X)：X 要是以它为基类的类");
  const Value num[1] = {Value::small_int(5)};
  EXPECT_EQ(error_text(base_new(m(), calls(), num, {})), "TypeError: int.__new__(X)：X 要是以它为基类的类");
  EXPECT_EQ(error_text(base_new(m(), calls(), {}, {})), "TypeError: __new__ 需要类");

  // object.__new__ makes a bare instance: no builtin value, no __init__.
  const Value my_dict = cls("D", {builtin(Builtin::Dict)});
  const Value d[1] = {my_dict};
  VmResult<Value> o = object_new(m(), d);
  ASSERT_TRUE(o);
  keep(*o);
  // D has dict as its builtin base, but object_new attaches no value, so code that reads one must
  // handle its absence.
  EXPECT_FALSE(vp_value(*o));
  const Value obj[1] = {builtin(Builtin::Object)};
  VmResult<Value> bare = object_new(m(), obj);
  ASSERT_TRUE(bare);
  keep(*bare);
  // object itself is accepted as the class, and the bare instance reports that name.
  EXPECT_EQ(type_name(heap(), *bare), "object");
  EXPECT_EQ(error_text(object_new(m(), {})), "TypeError: object.__new__(): not enough arguments");
  EXPECT_EQ(error_text(object_new(m(), num)), "TypeError: object.__new__(X): X is not a type object (int)");
  EXPECT_EQ(error_text(base_init(m(), calls(), {}, {})), "TypeError: __init__ 需要 self");
}

}  // namespace
}  // namespace classes_test
