// The attribute, type and compiler-support builtins.
#include "classes_fixture.h"

#include "vorara-max/classes/wrappers.h"
#include "vorara-max/machine/object_builtins.h"
#include "vorara-max/ops/text.h"

namespace classes_test {
namespace {

// Calls object_builtin_body directly and turns each outcome into one string, so a value, an error
// and an unhandled id can all be checked with the same comparison.
class Builtins : public ClassesTest {
 protected:
  std::string call(BuiltinId id, std::vector<Value> args, std::vector<ValueKeyword> kw = {},
                   const ObjectCalls* with = nullptr) {
    // A test that needs other hooks passes its own table; a null pointer selects the fixture's.
    std::optional<VmResult<Value>> r = object_builtin_body(m(), with ? *with : calls(), id, args, kw);
    // The outer optional tells whether the id is handled here at all; the inner result tells
    // whether the call succeeded. Len gives an empty optional in CompilerSupport.
    if (!r) return "<not an object builtin>";
    if (!*r) return error_text(*r);
    // The result carries a count of its own, which the fixture releases at teardown.
    keep(**r);
    return value_repr(heap(), **r);
  }
  std::string call(Builtin b, std::vector<Value> args, std::vector<ValueKeyword> kw = {}) {
    return call(BuiltinId::of(b), std::move(args), std::move(kw));
  }
  Value exc_class(std::string_view name) { return exc(name); }
};

TEST_F(Builtins, Isinstance) {
  const Value c = cls("C");
  const Value sub = cls("Sub", {c});
  const Value o = keep(new_instance(m(), sub, {}));
  const Value int_t = builtin(Builtin::Int), str_t = builtin(Builtin::Str);
  // True passes as an int here, although issubclass(bool, int) is False in the next test. The two
  // builtins do not share one answer for this pair.
  EXPECT_EQ(call(Builtin::Isinstance, {Value::from_bool(true), int_t}), "True");
  // One matching entry is enough: o is no int, but its class Sub derives from C.
  EXPECT_EQ(call(Builtin::Isinstance, {o, tuple({int_t, c})}), "True");
  EXPECT_EQ(call(Builtin::Isinstance, {o, c}), "True");
  // The relation runs one way, so an instance of the base is not an instance of the subclass.
  EXPECT_EQ(call(Builtin::Isinstance, {keep(new_instance(m(), c, {})), sub}), "False");
  EXPECT_EQ(call(Builtin::Isinstance, {s("x"), tuple({int_t, str_t})}), "True");
  EXPECT_EQ(call(Builtin::Isinstance, {Value::small_int(1), builtin(Builtin::Object)}), "True");
  const std::string arg2 = "TypeError: isinstance() arg 2 must be a type, a tuple of types, or a union";
  // The value 1 already matches the first entry, int, yet the nested tuple still raises the error.
  // A match must therefore not cut short the check of the remaining entries.
  EXPECT_EQ(call(Builtin::Isinstance, {Value::small_int(1), tuple({int_t, tuple({str_t})})}), arg2);
  // The same rule holds for script classes: o matches c, and the 3 after it is still refused.
  EXPECT_EQ(call(Builtin::Isinstance, {o, tuple({c, Value::small_int(3)})}), arg2);
  EXPECT_EQ(call(Builtin::Isinstance, {Value::small_int(1), Value::small_int(3)}), arg2);
  EXPECT_EQ(call(Builtin::Isinstance, {Value::small_int(1)}),
            "TypeError: isinstance() takes exactly 2 arguments (1 given)");
  // A metaclass __instancecheck__ answers for classes the object is not an instance of.
  const Value meta = cls("Meta", {builtin(Builtin::Type)},
                         ns({{"__instancecheck__", fn([](Machine&, std::span<const Value>, Keywords) {
                                // Returns the int 1 rather than True. The test expects "True", so
                                // the builtin has to convert the hook's answer to a bool.
                                return VmResult<Value>(Value::small_int(1));
                              })}}));
  // Name, bases and namespace: calling a metaclass with these three creates a class, and meta
  // becomes the metaclass of the result.
  const Value args[3] = {s("Any"), tuple({}), ns({})};
  VmResult<Value> any = call_class(m(), calls(), meta, args, {});
  ASSERT_TRUE(any);
  keep(*any);
  // The int 5 has no relation to Any by inheritance, so only the hook can make this True.
  EXPECT_EQ(call(Builtin::Isinstance, {Value::small_int(5), *any}), "True");
}

TEST_F(Builtins, IssubclassAndType) {
  const Value a = cls("A");
  const Value b = cls("B", {a});
  const Value object_t = builtin(Builtin::Object), int_t = builtin(Builtin::Int);
  EXPECT_EQ(call(Builtin::Issubclass, {b, a}), "True");
  // A class counts as a subclass of itself.
  EXPECT_EQ(call(Builtin::Issubclass, {a, a}), "True");
  EXPECT_EQ(call(Builtin::Issubclass, {a, b}), "False");
  EXPECT_EQ(call(Builtin::Issubclass, {a, object_t}), "True");
  // Builtin types are related only to themselves and object in this check, so bool is not a
  // subclass of int, while the next line finds object above it.
  EXPECT_EQ(call(Builtin::Issubclass, {builtin(Builtin::Bool), int_t}), "False");
  EXPECT_EQ(call(Builtin::Issubclass, {builtin(Builtin::Bool), object_t}), "True");
  EXPECT_EQ(call(Builtin::Issubclass, {exc_class("KeyError"), exc_class("LookupError")}), "True");
  const Value my_err = cls("MyErr", {exc_class("KeyError")});
  // The match lies two steps up, from MyErr to the builtin KeyError to LookupError, so the walk
  // has to go on from a script class into the builtin exception hierarchy.
  EXPECT_EQ(call(Builtin::Issubclass, {my_err, tuple({int_t, exc_class("LookupError")})}), "True");
  const Value my_int = cls("MyInt", {int_t});
  EXPECT_EQ(call(Builtin::Issubclass, {my_int, int_t}), "True");
  EXPECT_EQ(call(Builtin::Issubclass, {Value::small_int(1), int_t}), "TypeError: issubclass() arg 1 must be a class");
  EXPECT_EQ(call(Builtin::Issubclass, {a}), "TypeError: issubclass expected 2 arguments");

  EXPECT_EQ(call(Builtin::Type, {Value::small_int(1)}), "<class 'int'>");
  EXPECT_EQ(call(Builtin::Type, {Value::from_bool(true)}), "<class 'bool'>");
  // None has no class of its own here and reports object.
  EXPECT_EQ(call(Builtin::Type, {Value::none()}), "<class 'object'>");
  // A builtin function has no class of its own, nor have the descriptors that property,
  // staticmethod and classmethod make: those three are functions, no classes.
  EXPECT_EQ(call(Builtin::Type, {builtin(Builtin::Len)}), "<class 'object'>");
  for (Builtin maker : {Builtin::Property, Builtin::StaticMethod, Builtin::ClassMethod}) {
    const Value t = builtin(maker);
    EXPECT_EQ(call(Builtin::Type, {t}), "<class 'object'>");
    // The prefix "<built-in function " is 19 characters long. The rest is the builtin's name,
    // which differs in each round, so it is cut off.
    EXPECT_EQ(value_str(heap(), t).substr(0, 19), "<built-in function ");
    EXPECT_EQ(call(Builtin::TypeName, {t}), "'builtin_function_or_method'");
  }
  // A property around len serves as a sample descriptor. Its type() is object, while the type name
  // used in messages still says property.
  const Value d = keep(*make_method_wrapper(m(), DescriptorSort::Property,
                                            std::vector<Value>{builtin(Builtin::Len)}));
  EXPECT_EQ(call(Builtin::Type, {d}), "<class 'object'>");
  EXPECT_EQ(call(Builtin::TypeName, {d}), "'property'");
  // Property is a function here, so it is refused as a second argument even for a value that it
  // could have made.
  EXPECT_EQ(call(Builtin::Isinstance, {d, builtin(Builtin::Property)}),
            "TypeError: isinstance() arg 2 must be a type, a tuple of types, or a union");
  EXPECT_EQ(call(Builtin::Type, {int_t}), "<class 'type'>");
  EXPECT_EQ(call(Builtin::Type, {keep(new_instance(m(), b, {}))}), "<class 'B'>");
  EXPECT_EQ(call(Builtin::Type, {b}), "<class 'type'>");
  // Calling an exception's id makes an instance with the arguments given, and the repr shows them.
  EXPECT_EQ(call(BuiltinId::exc(*builtin_exception_index("ValueError")), {s("bad")}), "ValueError('bad')");
  const Value v = keep(*object_builtin_body(m(), calls(), BuiltinId::exc(*builtin_exception_index("ValueError")),
                                            std::vector<Value>{}, {}).value());
  EXPECT_EQ(call(Builtin::Type, {v}), "<class 'ValueError'>");
  // With three arguments type() creates a class instead of reporting one.
  EXPECT_EQ(call(Builtin::Type, {s("N"), tuple({a}), ns({})}), "<class 'N'>");
  EXPECT_EQ(call(Builtin::Type, {}), "TypeError: type() takes 1 or 3 arguments");

  EXPECT_EQ(call(Builtin::Callable, {builtin(Builtin::Len)}), "True");
  EXPECT_EQ(call(Builtin::Callable, {a}), "True");
  // The name __call__ exists on this class but holds None. Callable must look at the value found,
  // since its mere presence is not enough.
  const Value with_call = cls("WithCall", {}, ns({{"__call__", Value::none()}}));
  EXPECT_EQ(call(Builtin::Callable, {keep(new_instance(m(), with_call, {}))}), "False");
  EXPECT_EQ(call(Builtin::Object, {}), "<object object>");
  EXPECT_EQ(call(Builtin::Object, {Value::small_int(1)}), "TypeError: object() takes no arguments");
  // The form without arguments depends on a running method, and this direct call has none, so it
  // ends in an error.
  EXPECT_EQ(call(Builtin::Super, {}), "RuntimeError: super(): 只能在方法里不带参数写 super()");
  EXPECT_EQ(call(Builtin::TypeName, {keep(new_instance(m(), b, {}))}), "'B'");
  EXPECT_EQ(call(Builtin::Dir, {Value::small_int(5)}), "[]");
  EXPECT_EQ(call(Builtin::Dir, {}), "TypeError: dir() 要一个参数（不带参数的 dir() 还不支持）");
  EXPECT_EQ(call(Builtin::Vars, {}), "TypeError: vars() 要一个参数（不带参数的 vars() 还不支持）");
  // Pins the hash of None to one fixed number, so a change to it shows up here.
  EXPECT_EQ(call(Builtin::Hash, {Value::none()}), "1597463007");
}

TEST_F(Builtins, AttributeBuiltins) {
  const Value c = cls("C", {}, ns({{"k", Value::small_int(7)}}));
  const Value o = keep(new_instance(m(), c, {}));
  // A copy of the shared table. Setting hooks on the copy leaves the static table unchanged for
  // the other tests.
  ObjectCalls attrs = calls();
  attrs.get_attr = [](Machine& mm, Value v, std::string_view name) -> VmResult<Value> {
    // Plays a property whose getter raises something other than AttributeError.
    if (name == "boom") return vesk_pal::fail(pyerr_new("ValueError", "from property"));
    if (const InstanceObject* i = heap_get<InstanceObject>(mm.heap, v))
      if (std::optional<Value> f = class_lookup(mm.heap, i->cls, name)) {
        // The lookup gives no count to the caller, while the result of get_attr is released later,
        // so it needs one of its own.
        incref(mm.heap, *f);
        return *f;
      }
    return vesk_pal::fail(pyerr_new("AttributeError", "no " + std::string(name)));
  };
  attrs.set_attr = [](Machine& mm, Value v, std::string_view name, Value value) -> VmResult<void> {
    // The bool in a successful result is dropped, because the set_attr hook reports only success
    // or an error.
    VmResult<bool> r = store_attr_plain(mm, test_calls(), v, name, value);
    if (!r) return vesk_pal::fail(std::move(r.error()));
    return {};
  };
  const auto g = [&](Builtin b, std::vector<Value> args) { return call(BuiltinId::of(b), args, {}, &attrs); };
  EXPECT_EQ(g(Builtin::Getattr, {o, s("k")}), "7");
  // The third argument replaces the AttributeError that the next line shows without it.
  EXPECT_EQ(g(Builtin::Getattr, {o, s("missing"), Value::small_int(0)}), "0");
  EXPECT_EQ(g(Builtin::Getattr, {o, s("missing")}), "AttributeError: no missing");
  EXPECT_EQ(g(Builtin::Getattr, {o, Value::small_int(5)}), "TypeError: attribute name must be string");
  EXPECT_EQ(g(Builtin::Getattr, {o}), "TypeError: getattr() 的参数个数不对");
  EXPECT_EQ(g(Builtin::Hasattr, {o, s("k")}), "True");
  EXPECT_EQ(g(Builtin::Hasattr, {o, s("missing")}), "False");
  // Hasattr turns only an AttributeError into False; a ValueError from the getter passes through
  // to the caller.
  EXPECT_EQ(g(Builtin::Hasattr, {o, s("boom")}), "ValueError: from property");
  // The next four checks depend on their order: x is stored, a call with too few arguments leaves
  // it alone, the first delete removes it, and the second finds nothing.
  EXPECT_EQ(g(Builtin::Setattr, {o, s("x"), Value::small_int(1)}), "None");
  EXPECT_EQ(g(Builtin::Setattr, {o, s("x")}), "TypeError: setattr expected 3 arguments, got 2");
  EXPECT_EQ(g(Builtin::Delattr, {o, s("x")}), "None");
  EXPECT_EQ(g(Builtin::Delattr, {o, s("x")}), "AttributeError: 'C' object has no attribute 'x'");
  EXPECT_EQ(g(Builtin::Delattr, {o}), "TypeError: delattr expected 2 arguments, got 1");
  // The object itself counts as an argument, so giving it alone is one of two.
  EXPECT_EQ(g(Builtin::ObjectGetattribute, {o}), "TypeError: expected 2 arguments, got 1");
  EXPECT_EQ(g(Builtin::ObjectGetattribute, {o, s("k")}), "7");
  EXPECT_EQ(g(Builtin::ObjectSetattr, {o, s("y"), Value::small_int(2)}), "None");
}

TEST_F(Builtins, CompilerSupport) {
  const Value items = list({Value::small_int(1), Value::small_int(2), Value::small_int(3), Value::small_int(4)});
  // The second argument is the number of targets before the starred one and the third is the
  // number of all targets. With 1 and 3, one target is left after the star, so 2 and 3 go into the
  // list.
  EXPECT_EQ(call(Builtin::UnpackEx, {items, Value::small_int(1), Value::small_int(3)}), "(1, [2, 3], 4)");
  // The starred target may end up empty: one item, one target before the star and none after.
  EXPECT_EQ(call(Builtin::UnpackEx, {list({Value::small_int(1)}), Value::small_int(1), Value::small_int(2)}), "(1, [])");
  // Three targets less the starred one need at least two items, and the list has one.
  EXPECT_EQ(call(Builtin::UnpackEx, {list({Value::small_int(1)}), Value::small_int(1), Value::small_int(3)}),
            "ValueError: not enough values to unpack (expected at least 2, got 1)");
  // Three targets before the star out of three in all leave no place for the star itself, so the
  // counts are refused.
  EXPECT_EQ(call(Builtin::UnpackEx, {items, Value::small_int(3), Value::small_int(3)}),
            "SystemError: __unpack_ex__ 的参数不对（编译器的错误）");

  std::vector<std::string> log;
  const Value f = recorder(log, "f");
  const Value kw = keep(*dict_from_pairs(heap(), std::vector<std::pair<Value, Value>>{{s("x"), Value::small_int(3)}}));
  EXPECT_EQ(call(Builtin::Apply, {f, list({Value::small_int(1), Value::small_int(2)}), kw}), "None");
  // A third argument that is the int 5 is taken as no keywords, not as an error.
  EXPECT_EQ(call(Builtin::Apply, {f, tuple({}), Value::small_int(5)}), "None");
  // The number counts positional arguments only; the keyword x is listed after it.
  EXPECT_EQ(log, (std::vector<std::string>{"f/2 x", "f/0"}));
  const Value bad_kw = keep(*dict_from_pairs(heap(), std::vector<std::pair<Value, Value>>{{Value::small_int(1), Value::small_int(2)}}));
  EXPECT_EQ(call(Builtin::Apply, {f, list({}), bad_kw}), "TypeError: keywords must be strings");
  EXPECT_EQ(call(Builtin::Apply, {f}), "SystemError: __apply__ 需要三个参数");

  const Value a = keep(*dict_from_pairs(heap(), std::vector<std::pair<Value, Value>>{{s("a"), Value::small_int(1)}}));
  const Value b = keep(*dict_from_pairs(heap(), std::vector<std::pair<Value, Value>>{{s("a"), Value::small_int(2)}}));
  // On a duplicate key the value of the later mapping wins.
  EXPECT_EQ(call(Builtin::Merge, {a, b}), "{'a': 2}");
  EXPECT_EQ(call(Builtin::Merge, {a, list({})}), "TypeError: argument after ** must be a mapping, not list");

  // raise ValueError from KeyError: both classes are instantiated.
  const ObjectCalls& c = calls();
  // The fixture's table makes no exception instances, so this copy sends class calls back into
  // object_builtin_body, which does.
  ObjectCalls making = c;
  making.call_object = [](Machine& mm, Value callee, std::span<const Value> args, Keywords kw) -> VmResult<Value> {
    // The callee must be a builtin object, because its id is read without a check. Both exception
    // classes used here are.
    if (std::optional<VmResult<Value>> r = object_builtin_body(mm, test_calls(), heap_get<BuiltinObject>(mm.heap, callee)->id, args, kw))
      return std::move(*r);
    return vesk_pal::fail(pyerr_new("TypeError", "?"));
  };
  std::optional<VmResult<Value>> raised =
      object_builtin_body(m(), making, BuiltinId::of(Builtin::RaiseFrom),
                          std::vector<Value>{exc("ValueError"), exc("KeyError")}, {});
  ASSERT_TRUE(raised && *raised);
  keep(**raised);
  const ExceptionRecord& rec = *heap_get<ExceptionObject>(heap(), **raised)->record;
  // The attributes are checked by position, so __cause__ has to be stored before
  // __suppress_context__.
  ASSERT_EQ(rec.attrs.size(), 2u);
  EXPECT_EQ(rec.attrs[0].first, "__cause__");
  // The cause was passed as a class and is stored as an instance made from it.
  EXPECT_EQ(type_name(heap(), rec.attrs[0].second), "KeyError");
  EXPECT_EQ(rec.attrs[1].first, "__suppress_context__");
  EXPECT_EQ(call(Builtin::RaiseFrom, {Value::small_int(5), Value::none()}),
            "TypeError: exceptions must derive from BaseException");
  // The first argument is a valid exception instance here, so the error can only come from the
  // cause.
  EXPECT_EQ(call(Builtin::RaiseFrom, {**raised, Value::small_int(5)}),
            "TypeError: exception causes must derive from BaseException");

  // Function copies with new defaults, keyword defaults and cells.
  const Value func = keep(heap_alloc(heap(), FunctionObject{std::make_unique<FunctionRecord>()}));
  // The leading star stays part of the name and marks the parameter that collects extra positional
  // arguments.
  const Value names = tuple({s("a"), s("*rest")});
  // The values after the tuple of names are the defaults, so the single 9 gives a list of length
  // one.
  std::optional<VmResult<Value>> with_defaults = object_builtin_body(
      m(), calls(), BuiltinId::of(Builtin::Defaults), std::vector<Value>{func, names, Value::small_int(9)}, {});
  ASSERT_TRUE(with_defaults && *with_defaults);
  keep(**with_defaults);
  // Reads the record of the returned function, not that of func.
  const FunctionRecord& fr = *heap_get<FunctionObject>(heap(), **with_defaults)->record;
  EXPECT_EQ(fr.defaults.size(), 1u);
  EXPECT_EQ(fr.param_names, (std::vector<std::string>{"a", "*rest"}));
  EXPECT_TRUE(fr.has_star);
  EXPECT_EQ(call(Builtin::Defaults, {s("x"), names}), "SystemError: __defaults__ 的第一个参数要是函数对象");
  EXPECT_EQ(call(Builtin::KwDefaults, {func, list({})}), "SystemError: __kwdefaults__ 的第二个参数要是 dict");
  EXPECT_EQ(call(Builtin::Closure, {func, Value::small_int(1)}), "SystemError: __closure__ 的参数要是单元");
  EXPECT_EQ(call(Builtin::Closure, {}), "SystemError: __closure__ 需要函数");
  const Value cell = keep(heap_alloc(heap(), CellObject{}));
  // The cells follow the function in the argument list; one is passed, so the resulting record
  // holds one.
  std::optional<VmResult<Value>> closed = object_builtin_body(m(), calls(), BuiltinId::of(Builtin::Closure),
                                                              std::vector<Value>{func, cell}, {});
  ASSERT_TRUE(closed && *closed);
  keep(**closed);
  EXPECT_EQ(heap_get<FunctionObject>(heap(), **closed)->record->cells.size(), 1u);

  // The class name comes first and the instance name second; the repr shows the second.
  EXPECT_EQ(call(Builtin::Form, {s("MainForm"), s("main")}), "<Form main>");
  EXPECT_EQ(call(Builtin::Form, {s("x")}), "TypeError: __form__() 需要类名和实例名");
  EXPECT_EQ(call(Builtin::Import, {Value::small_int(1)}), "TypeError: __import__() 的第一个参数要是模块名（str）");
  EXPECT_EQ(call(Builtin::NotImplemented, {}), "TypeError: 'NotImplementedType' object is not callable");
  EXPECT_EQ(call(Builtin::Len, {s("x")}), "<not an object builtin>");
  // Checked without call(), because the result is the marker for an unbound name and not a value
  // to print.
  std::optional<VmResult<Value>> unbound = object_builtin_body(m(), calls(), BuiltinId::of(Builtin::Unbound), {}, {});
  ASSERT_TRUE(unbound && *unbound);
  EXPECT_TRUE((*unbound)->is_unbound());
}

TEST_F(Builtins, GlobalsIsASnapshotOfBoundNames) {
  auto code = std::make_unique<CodeObject>();
  code->module_name = "main";
  // Names, values and owned flags are parallel by index: "<tmp>" holds 2 and "unset" holds the
  // unbound marker.
  code->global_names = {"a", "<tmp>", "unset", "b"};
  code->globals = {Value::small_int(1), Value::small_int(2), Value::unbound(), Value::small_int(3)};
  code->global_owned.assign(4, 0);
  m().code_objects.push_back(std::move(code));
  // "<tmp>" is left out although it has a value, and "unset" because it has none.
  EXPECT_EQ(call(Builtin::Globals, {}), "{'a': 1, 'b': 3}");
  // Arguments are name and value pairs. They go in first and hide globals of the same name, so b
  // is 9 rather than 3 and a comes last.
  EXPECT_EQ(call(Builtin::Globals, {s("b"), Value::small_int(9), s("z"), Value::none()}), "{'b': 9, 'z': None, 'a': 1}");
  // With an odd number of arguments the first is a dict to fill. It gets only the pairs, not the
  // module's globals, and is changed in place, as the second check shows.
  const Value target = keep(*dict_from_pairs(heap(), {}));
  EXPECT_EQ(call(Builtin::Globals, {target, s("k"), Value::small_int(1)}), "{'k': 1}");
  EXPECT_EQ(value_repr(heap(), target), "{'k': 1}");
  // Three arguments would fit the form with a target, but the int 1 is no dict.
  EXPECT_EQ(call(Builtin::Globals, {Value::small_int(1), s("k"), Value::small_int(1)}),
            "TypeError: globals() takes no arguments");
  // Two arguments would form one pair, but the name is not a string.
  EXPECT_EQ(call(Builtin::Globals, {Value::small_int(1), Value::small_int(2)}),
            "TypeError: globals() takes no arguments");
}

}  // namespace
}  // namespace classes_test
