// Class creation: bases, the C3 order, exception and builtin bases, namespaces, flags, the
// class hooks and the class statement with metaclasses.
#include "classes_fixture.h"

#include "vorara-max/classes/wrappers.h"

namespace classes_test {
namespace {

// Builds classes through the fixture's cls and cls_error, or straight through build_class and
// class_new_builtin, and then checks the record that rec() reads back. Bases come in as a tuple
// and are sorted into class bases, an exception index and a builtin base, while the namespace dict
// is turned into the class's own attributes and flags. The hooks run during creation, so the tests
// log their calls and compare order and argument counts. Creation hands its caller a counted
// reference, and the last test follows such references by hand.
class ClassCreation : public ClassesTest {};

TEST_F(ClassCreation, BasesAndMethodOrder) {
  const Value a = cls("A");
  const Value b = cls("B", {a});
  const Value c = cls("C", {a});
  // The merge takes B first, then has to pass over A because A still stands behind C in C's own
  // order, so C comes before A.
  EXPECT_EQ(mro_names(cls("D", {b, c})), "D B C A");
  EXPECT_EQ(mro_names(cls("Y", {b, a})), "Y B A");
  // A cannot go first because it follows B in B's order, and B cannot because the bases list puts
  // it after A. No candidate is left, which is the error.
  EXPECT_EQ(cls_error("X", tuple({a, b})),
            "TypeError: Cannot create a consistent method resolution order (MRO) for class X");
  // A repeated base fails in the same way: the second A in the bases list keeps the first from
  // being taken.
  EXPECT_EQ(cls_error("Twice", tuple({a, a})),
            "TypeError: Cannot create a consistent method resolution order (MRO) for class Twice");

  // No bases and `object` alone leave both lists empty.
  for (Value bases : {tuple({}), tuple({builtin(Builtin::Object)})}) {
    VmResult<Value> r = build_class(m(), calls(), s("O"), bases, Value::none(), {});
    ASSERT_TRUE(r);
    keep(*r);
    EXPECT_TRUE(rec(*r).bases.empty());
    // An empty mro does not mean an empty chain: class_chain_contains(a, a) holds for a class
    // without bases, so code that walks mro must allow for the class itself.
    EXPECT_TRUE(rec(*r).mro.empty());
  }
  // Bases that are not a tuple count as none.
  VmResult<Value> listed = build_class(m(), calls(), s("N"), list({a}), Value::none(), {});
  ASSERT_TRUE(listed);
  keep(*listed);
  EXPECT_TRUE(rec(*listed).bases.empty());
  // A name that is not a str gives "?".
  VmResult<Value> unnamed = build_class(m(), calls(), Value::small_int(3), tuple({}), Value::none(), {});
  ASSERT_TRUE(unnamed);
  keep(*unnamed);
  EXPECT_EQ(rec(*unnamed).name, "?");
}

TEST_F(ClassCreation, ExceptionAndBuiltinBases) {
  const Value e = cls("E", {exc("ValueError"), exc("KeyError")});
  EXPECT_TRUE(rec(e).has_exc_base);
  // ValueError and KeyError do not derive from each other, so the first one listed is kept.
  EXPECT_EQ(rec(e).exc_index, *builtin_exception_index("ValueError"));
  const Value f = cls("F", {exc("LookupError"), exc("KeyError")});
  // KeyError derives from LookupError, so the more specific type replaces the one listed before
  // it.
  EXPECT_EQ(rec(f).exc_index, *builtin_exception_index("KeyError"));
  // Exception bases are recorded only through exc_index; code that walks the bases list never
  // meets them.
  EXPECT_TRUE(rec(e).bases.empty());
  // A class base passes its exception base on.
  const Value g = cls("G", {f});
  EXPECT_TRUE(rec(g).has_exc_base);
  EXPECT_EQ(rec(g).exc_index, *builtin_exception_index("KeyError"));

  const Value my_str = cls("MyStr", {builtin(Builtin::Str)});
  EXPECT_EQ(rec(my_str).builtin_base.variant, Builtin::Str);
  EXPECT_EQ(cls_error("S", tuple({builtin(Builtin::Str), builtin(Builtin::Int)})),
            "TypeError: class S：多个内建类型做基类（str 与 int）不行");
  // The conflict is also found through a class base: MyStr brings str with it, and int is then a
  // second type.
  EXPECT_EQ(cls_error("T", tuple({my_str, builtin(Builtin::Int)})),
            "TypeError: class T：多个内建类型做基类（str 与 int）不行");
  const Value u = cls("U", {builtin(Builtin::Int), my_str});
  // With the order of T reversed there is no error: the int named directly stays, and the str
  // carried by MyStr does not replace it.
  EXPECT_EQ(rec(u).builtin_base.variant, Builtin::Int);
  // Only different builtin types conflict. The same one twice passes, unlike a class listed twice,
  // because builtin bases take no part in the order merge.
  EXPECT_EQ(cls_error("B2", tuple({builtin(Builtin::ByteArray), builtin(Builtin::ByteArray)})), "ok");

  const std::string invalid = "TypeError: class Bad 的基类只能是类、内建的异常类、内建类型或 object，不能是 ";
  // The message ends with the type name of the rejected value, so a type object such as bool shows
  // as "type" and the number 1 as "int".
  EXPECT_EQ(cls_error("Bad", tuple({builtin(Builtin::Bool)})), invalid + "type");
  EXPECT_EQ(cls_error("Bad", tuple({builtin(Builtin::Range)})), invalid + "type");
  EXPECT_EQ(cls_error("Bad", tuple({Value::small_int(1)})), invalid + "int");
  EXPECT_EQ(cls_error("Bad", tuple({builtin(Builtin::Len)})), invalid + "builtin_function_or_method");
}

TEST_F(ClassCreation, NamespaceBecomesOwnAttributesAndFlags) {
  std::vector<std::pair<Value, Value>> pairs{{s("x"), Value::small_int(1)},
                                             {Value::small_int(7), Value::small_int(2)},
                                             {s("__setattr__"), Value::none()}};
  const Value d = keep(*dict_from_pairs(heap(), pairs));
  const Value c = cls("C", {}, d);
  // Each pair keeps its place, the one with the key 7 included, so positions match the order of
  // the dict.
  ASSERT_EQ(rec(c).attrs.size(), 3u);
  EXPECT_EQ(*rec(c).attrs[0].name, "x");
  EXPECT_EQ(*rec(c).attrs[1].name, "");  // a key that is not a str
  // The name alone sets the flag; the value here is None.
  EXPECT_TRUE(rec(c).has_setattr);
  EXPECT_FALSE(rec(c).has_getattribute);
  // The flags are inherited; the dict itself is not kept.
  const Value sub = cls("Sub", {c});
  EXPECT_TRUE(rec(sub).has_setattr);
  ASSERT_TRUE(dict_store(heap(), heap_get<DictObject>(heap(), d)->table, s("late"), Value::none()));
  EXPECT_FALSE(class_lookup(heap(), c, "late"));

  // A descriptor among the attributes sets has_descriptors for the class and its subclasses.
  const Value desc_cls = cls("Desc", {}, ns({{"__get__", fn([](Machine&, std::span<const Value>, Keywords) {
                                              return VmResult<Value>(Value::none());
                                            })}}));
  const Value desc = keep(new_instance(m(), desc_cls, {}));
  // With __get__ but no __set__ the instance counts as a non-data descriptor.
  EXPECT_EQ(descriptor_kind(heap(), desc), DescriptorKind::NonData);
  const Value holder = cls("Holder", {}, ns({{"d", desc}}));
  EXPECT_TRUE(rec(holder).has_descriptors);
  EXPECT_TRUE(rec(cls("Sub2", {holder})).has_descriptors);
  EXPECT_FALSE(rec(c).has_descriptors);
}

TEST_F(ClassCreation, LookupAlongTheOrder) {
  const Value a = cls("A", {}, ns({{"f", Value::small_int(1)}, {"g", Value::small_int(10)}}));
  const Value b = cls("B", {a}, ns({{"f", Value::small_int(2)}}));
  const Value c = cls("C", {a}, ns({{"f", Value::small_int(3)}, {"h", Value::small_int(30)}}));
  const Value d = cls("D", {b, c});
  // Each class stores a different number under f, so the result tells which class answered. The
  // order is D B C A: B answers f, C answers h and A answers g.
  EXPECT_EQ(class_lookup(heap(), d, "f")->as_small_int(), 2);
  EXPECT_EQ(class_lookup(heap(), d, "h")->as_small_int(), 30);
  EXPECT_EQ(class_lookup(heap(), d, "g")->as_small_int(), 10);
  EXPECT_FALSE(class_lookup(heap(), d, "nothing"));
  // super() lookups start after the given class.
  EXPECT_EQ(class_lookup(heap(), d, "f", true, d)->as_small_int(), 2);
  // After B comes C, giving 3 and not A's 1, although A is the only base of B: the order that
  // counts is the one of D.
  EXPECT_EQ(class_lookup(heap(), d, "f", true, b)->as_small_int(), 3);
  EXPECT_EQ(class_lookup(heap(), d, "f", true, c)->as_small_int(), 1);
  // A start class outside the order finds nothing; the search does not fall back to the whole
  // chain.
  EXPECT_FALSE(class_lookup(heap(), d, "f", true, cls("Elsewhere")));
  EXPECT_TRUE(class_chain_contains(heap(), d, a));
  EXPECT_TRUE(class_chain_contains(heap(), a, a));
  EXPECT_FALSE(class_chain_contains(heap(), a, d));
}

TEST_F(ClassCreation, SetNameRunsPerAttributeInOrder) {
  std::vector<std::string> log;
  const Value desc_cls = cls("Field", {}, ns({{"__set_name__", fn([&log, this](Machine&, std::span<const Value> args, Keywords) {
                                                // The hook's arguments are the descriptor, the owner
                                                // class and the attribute name.
                                                log.push_back(str_of(args[2]));
                                                return VmResult<Value>(Value::none());
                                              })}}));
  const Value field = keep(new_instance(m(), desc_cls, {}));
  cls("Model", {}, ns({{"first", field}, {"plain", Value::small_int(1)}, {"second", field}}));
  // The same object under two names is told of both, in namespace order, and the plain number
  // without the hook is passed over.
  EXPECT_EQ(log, (std::vector<std::string>{"first", "second"}));

  // A failing hook ends the creation with its error and leaves nothing behind.
  const Value bad_cls = cls("BadField", {}, ns({{"__set_name__", fn([](Machine&, std::span<const Value>, Keywords) {
                                                  return VmResult<Value>(vesk_pal::fail(pyerr_new("ValueError", "no")));
                                                })}}));
  const Value bad = keep(new_instance(m(), bad_cls, {}));
  // Counted after the descriptor exists, so that only what the failed creation leaves behind can
  // change the number.
  const size_t live = heap().live_count();
  EXPECT_EQ(cls_error("M2", tuple({}), ns({{"f", bad}})), "ValueError: no");
  EXPECT_EQ(heap().live_count(), live + 4);  // only the fixture's name, bases and namespace remain
}

TEST_F(ClassCreation, InitSubclassGetsTheKeywords) {
  std::vector<std::string> log;
  const Value p = cls("P", {}, ns({{"__init_subclass__", recorder(log, "P")}}));
  EXPECT_TRUE(log.empty());  // not called for the class that defines it
  const Value flag = Value::small_int(1);
  cls("C", {p}, Value::none(), {{"flag", flag}});
  // The recorder writes its label, the number of positional arguments and the keyword names. Here
  // that is the new class alone, plus flag.
  EXPECT_EQ(log, (std::vector<std::string>{"P/1 flag"}));
  // Wrapped in classmethod it is unwrapped first.
  const Value cm = keep(*make_method_wrapper(m(), DescriptorSort::ClassMethod,
                                             std::vector<Value>{recorder(log, "Q")}));
  const Value q = cls("Q", {}, ns({{"__init_subclass__", cm}}));
  cls("R", {q});
  EXPECT_EQ(log.back(), "Q/1");
  // Plain has no hook to take the keyword, so it is refused rather than dropped.
  EXPECT_EQ(cls_error("K", tuple({cls("Plain")}), Value::none(), {{"flag", flag}}),
            "TypeError: K.__init_subclass__() takes no keyword arguments");
}

TEST_F(ClassCreation, ClassStatementAndMetaclasses) {
  std::vector<std::string> log;
  const Value meta = cls("M", {builtin(Builtin::Type)},
                         ns({{"__init__", recorder(log, "M.__init__")}}));
  const Value args[3] = {s("K"), tuple({}), ns({})};
  const ValueKeyword kw[1] = {{"metaclass", meta}};
  VmResult<Value> k = class_new_builtin(m(), calls(), args, kw);
  ASSERT_TRUE(k) << error_text(k);
  keep(*k);
  EXPECT_EQ(rec(*k).metaclass, meta);
  // The four arguments are the new class, its name, the bases and the namespace. No keyword name
  // follows, so metaclass itself is not passed on.
  EXPECT_EQ(log, (std::vector<std::string>{"M.__init__/4"}));

  // A subclass of K calls M again without naming it.
  const Value sub_args[3] = {s("Sub"), tuple({*k}), ns({})};
  VmResult<Value> sub = class_new_builtin(m(), calls(), sub_args, {});
  ASSERT_TRUE(sub);
  keep(*sub);
  EXPECT_EQ(rec(*sub).metaclass, meta);
  // The metaclass is recorded beside the order and does not appear in it.
  EXPECT_EQ(mro_names(*sub), "Sub K");
  EXPECT_EQ(log.size(), 2u);

  // metaclass=type and a function as metaclass build the class directly.
  for (Value ignored : {builtin(Builtin::Type), recorder(log, "f")}) {
    const ValueKeyword kw2[1] = {{"metaclass", ignored}};
    const Value a2[3] = {s("Direct"), tuple({}), ns({})};
    VmResult<Value> direct = class_new_builtin(m(), calls(), a2, kw2);
    ASSERT_TRUE(direct);
    keep(*direct);
    // Nothing on the heap stands behind the metaclass field, so the class holds no reference to
    // the function.
    EXPECT_FALSE(heap_slot(heap(), rec(*direct).metaclass));
  }
  // The function given as metaclass would have logged a third entry had it been called.
  EXPECT_EQ(log.size(), 2u);
  EXPECT_EQ(error_text(class_new_builtin(m(), calls(), std::span<const Value>(args, 2), {})),
            "SystemError: __class__ 需要三个参数");
}

TEST_F(ClassCreation, ClassesAreFreedWithTheirLastReference) {
  const Value name_a = s("A"), name_b = s("B"), no_bases = tuple({}), body = ns({{"x", s("v")}});
  // All inputs exist before this count, so from here on only the classes and the second bases
  // tuple can change it.
  const size_t live = heap().live_count();
  VmResult<Value> a = build_class(m(), calls(), name_a, no_bases, body, {});
  ASSERT_TRUE(a);
  const Value bases = heap_new_tuple(heap(), {*a});  // takes over the reference
  VmResult<Value> b = build_class(m(), calls(), name_b, bases, Value::none(), {});
  // With the tuple gone, the reference held by B is the only one left to A.
  value_decref(heap(), bases);
  ASSERT_TRUE(b);
  EXPECT_EQ(heap().live_count(), live + 2);  // B keeps A alive
  value_decref(heap(), *b);
  // Freeing B drops its reference to A, so one decref releases both classes.
  EXPECT_EQ(heap().live_count(), live);
}

}  // namespace
}  // namespace classes_test
