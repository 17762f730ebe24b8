// delattr, object.__setattr__, the method wrappers, vars(), dir() and hash().
#include "classes_fixture.h"

#include "vorara-max/bigint.h"
#include "vorara-max/classes/relations.h"
#include "vorara-max/classes/wrappers.h"

namespace classes_test {
namespace {

// Checks attribute deletion and storage, the property and method wrappers, vars(), dir() and
// hash() by calling their C++ entry points directly. Tests build small class trees, store through
// object_setattr, and then read the raw attribute lists or the returned error text. Descriptor
// behaviour depends on flags kept in the class records, so several tests look at a flag as well as
// at the effect it has.
class Attributes : public ClassesTest {
 protected:
  // Reads the stored entries of an instance or a class in their stored order, without looking at
  // bases. A value that is neither gives an empty list.
  std::vector<std::string> own_names(Value v) {
    std::vector<std::string> out;
    if (const InstanceObject* i = heap_get<InstanceObject>(heap(), v))
      for (const AttrEntry& e : i->attrs) out.push_back(*e.name);
    if (const ClassRecord* r = class_payload(heap(), v))
      for (const AttrEntry& e : r->attrs) out.push_back(*e.name);
    return out;
  }
  // Stores through the three-argument form, so the same helper works for an instance and for a
  // class as the target.
  VmResult<Value> setattr3(Value obj, std::string name, Value value) {
    const Value args[3] = {obj, s(name), value};
    return object_setattr(m(), calls(), args);
  }
};

TEST_F(Attributes, DeleteInstanceAndClassAttributes) {
  const Value base = cls("Base", {}, ns({{"inherited", Value::small_int(1)}}));
  const Value c = cls("C", {base}, ns({{"x", Value::small_int(2)}}));
  const Value obj = keep(new_instance(m(), c, {}));
  // The instance's x = 5 now hides the class's x = 2.
  ASSERT_TRUE(setattr3(obj, "x", Value::small_int(5)));
  EXPECT_TRUE(delattr_value(m(), calls(), obj, "x"));
  EXPECT_TRUE(own_names(obj).empty());
  // The class still has x, yet the second delete fails: deleting from an instance never falls
  // through to its class.
  EXPECT_EQ(error_text(delattr_value(m(), calls(), obj, "x")),
            "AttributeError: 'C' object has no attribute 'x'");
  EXPECT_TRUE(delattr_value(m(), calls(), c, "x"));
  // A class can delete only its own entries; one that lives in a base counts as missing, and the
  // message speaks of 'type'.
  EXPECT_EQ(error_text(delattr_value(m(), calls(), c, "inherited")),
            "AttributeError: 'type' object has no attribute 'inherited'");
  EXPECT_EQ(error_text(delattr_value(m(), calls(), Value::small_int(1), "real")),
            "AttributeError: 'int' object has no attribute 'real'");
}

TEST_F(Attributes, DataDescriptorsDeleteThroughTheirMethod) {
  std::vector<std::string> log;
  const Value deleter = cls("Deleter", {}, ns({{"__delete__", recorder(log, "delete")}}));
  const Value setter_only = cls("SetOnly", {}, ns({{"__set__", recorder(log, "set")}}));
  const Value c = cls("C", {}, ns({{"d", keep(new_instance(m(), deleter, {}))},
                                   {"s", keep(new_instance(m(), setter_only, {}))}}));
  ASSERT_TRUE(rec(c).has_descriptors);
  const Value obj = keep(new_instance(m(), c, {}));
  // The descriptor has no __set__, so this store lands in the instance's own attributes under the
  // same name.
  ASSERT_TRUE(setattr3(obj, "d", Value::small_int(1)));
  // __delete__ takes over the deletion even though the instance has an entry named d.
  EXPECT_TRUE(delattr_value(m(), calls(), obj, "d"));
  EXPECT_EQ(log, (std::vector<std::string>{"delete/2"}));
  EXPECT_EQ(own_names(obj), (std::vector<std::string>{"d"}));  // untouched
  // Only __set__: the instance's own entry goes, or the AttributeError follows.
  EXPECT_EQ(error_text(delattr_value(m(), calls(), obj, "s")),
            "AttributeError: 'C' object has no attribute 's'");

  // A descriptor stored into a class after it was made is asked like one of its body, by
  // the class and by the classes made from it before.
  const Value late = cls("Late");
  // Made before the descriptor is stored, so its flag can become true only if the store also
  // updates existing subclasses.
  const Value later_kid = cls("LateKid", {late});
  ASSERT_FALSE(rec(late).has_descriptors);
  const Value desc = keep(new_instance(m(), deleter, {}));
  ASSERT_TRUE(setattr3(late, "d", desc));
  EXPECT_TRUE(rec(late).has_descriptors);
  EXPECT_TRUE(rec(later_kid).has_descriptors);
  const Value obj2 = keep(new_instance(m(), later_kid, {}));
  // The descriptor is found through the base class, which adds the second log entry.
  EXPECT_TRUE(delattr_value(m(), calls(), obj2, "d"));
  EXPECT_EQ(log, (std::vector<std::string>{"delete/2", "delete/2"}));
}

TEST_F(Attributes, ObjectSetattrAndProperties) {
  const Value c = cls("C");
  const Value obj = keep(new_instance(m(), c, {}));
  EXPECT_TRUE(setattr3(obj, "x", Value::small_int(1)));
  EXPECT_TRUE(setattr3(obj, "x", Value::small_int(2)));
  // The second store replaced the value in place of the first, leaving 2.
  EXPECT_EQ(attr_list_get(heap_get<InstanceObject>(heap(), obj)->attrs, "x")->value.as_small_int(), 2);
  const Value two[2] = {obj, s("x")};
  // The argument count is checked before any of the arguments are used, so two of them give an
  // error and not a read past the end.
  EXPECT_EQ(error_text(object_setattr(m(), calls(), two)), "TypeError: expected 3 arguments, got 2");
  const Value bad_name[3] = {obj, Value::small_int(1), Value::none()};
  EXPECT_EQ(error_text(object_setattr(m(), calls(), bad_name)), "TypeError: attribute name must be string");

  // Storing __setattr__ into a class sets its flag.
  EXPECT_FALSE(rec(c).has_setattr);
  // The name alone sets the flag; the stored value is None and could not be called.
  ASSERT_TRUE(setattr3(c, "__setattr__", Value::none()));
  EXPECT_TRUE(rec(c).has_setattr);

  // property(g) is read-only; property(g, s) stores through s.
  std::vector<std::string> log;
  const Value getter = recorder(log, "get");
  const Value ro = keep(*make_method_wrapper(m(), DescriptorSort::Property, std::vector<Value>{getter}));
  const Value rw = keep(*make_method_wrapper(m(), DescriptorSort::Property,
                                             std::vector<Value>{getter, recorder(log, "set")}));
  const Value p = cls("P", {}, ns({{"ro", ro}, {"rw", rw}}));
  const Value pobj = keep(new_instance(m(), p, {}));
  EXPECT_EQ(error_text(setattr3(pobj, "ro", Value::small_int(1))),
            "AttributeError: property 'ro' of 'P' object has no setter");
  EXPECT_TRUE(setattr3(pobj, "rw", Value::small_int(1)));
  EXPECT_EQ(log, (std::vector<std::string>{"set/2"}));
  // Neither the refused store nor the one that went through the setter left an entry on the
  // instance.
  EXPECT_TRUE(own_names(pobj).empty());

  // Counts just outside what each sort accepts. Property takes one or two functions, as used
  // above, so 0 and 3 are refused.
  for (auto [sort, count] : {std::pair{DescriptorSort::Property, 0}, std::pair{DescriptorSort::Property, 3},
                             std::pair{DescriptorSort::StaticMethod, 2}, std::pair{DescriptorSort::ClassMethod, 0}}) {
    std::vector<Value> args(static_cast<size_t>(count), getter);
    EXPECT_EQ(error_text(make_method_wrapper(m(), sort, args)), "TypeError: 参数个数不对");
  }
}

TEST_F(Attributes, VarsAndDir) {
  const Value a = cls("A", {}, ns({{"a1", Value::none()}, {"shared", Value::none()}}));
  const Value b = cls("B", {a}, ns({{"y", Value::none()}, {"x", Value::none()}, {"shared", Value::none()}}));
  const Value obj = keep(new_instance(m(), b, {}));
  ASSERT_TRUE(setattr3(obj, "z", Value::small_int(1)));
  // Names from the instance, its class and the base are merged and sorted; "shared" is defined in
  // both A and B but listed once.
  EXPECT_EQ(dir_names(m(), obj), (std::vector<std::string>{"a1", "shared", "x", "y", "z"}));
  // Asking the class leaves out z, which exists only on the instance.
  EXPECT_EQ(dir_names(m(), b), (std::vector<std::string>{"a1", "shared", "x", "y"}));
  for (Value plain : {Value::small_int(5), s("x"), list({}), builtin(Builtin::Len)})
    EXPECT_TRUE(dir_names(m(), plain).empty());

  // A list subclass keeps its builtin value out of both.
  const Value l = cls("L", {builtin(Builtin::List)});
  const Value lobj = keep(new_instance(m(), l, {}));
  set_vp_value(m(), lobj, heap_new_list(heap(), {}));
  EXPECT_TRUE(dir_names(m(), lobj).empty());
  VmResult<Value> lv = vars_dict(m(), lobj);
  ASSERT_TRUE(lv);
  keep(*lv);
  EXPECT_EQ(value_repr(heap(), *lv), "{}");

  VmResult<Value> ov = vars_dict(m(), obj);
  ASSERT_TRUE(ov);
  keep(*ov);
  // vars() shows only the instance's own entries, so nothing from B or A appears.
  EXPECT_EQ(value_repr(heap(), *ov), "{'z': 1}");
  VmResult<Value> cv = vars_dict(m(), a);
  ASSERT_TRUE(cv);
  keep(*cv);
  // For a class, too, only its own entries are shown, in the order they were defined.
  EXPECT_EQ(value_repr(heap(), *cv), "{'a1': None, 'shared': None}");
  // The snapshot does not follow later changes.
  ASSERT_TRUE(setattr3(obj, "w", Value::small_int(2)));
  EXPECT_EQ(value_repr(heap(), *ov), "{'z': 1}");
  const Value bare = keep(new_plain_object(m()));
  // A bare object, an integer and a list have no attribute storage to show, so all three give the
  // same error.
  for (Value none_of_these : {bare, Value::small_int(1), list({})})
    EXPECT_EQ(error_text(vars_dict(m(), none_of_these)),
              "TypeError: vars() argument must have __dict__ attribute");
}

TEST_F(Attributes, HashValues) {
  // Gives the hash as decimal text or the error as text, so both can be compared in the same way.
  const auto h = [&](Value v) {
    VmResult<Value> r = hash_value(m(), calls(), v);
    return r ? value_repr(heap(), *r) : error_text(r);
  };
  BigInt two60;
  // 2^60 is above the small integer range, so this value is held on the heap as a big integer.
  mpz_ui_pow_ui(two60.raw(), 2, 60);
  const Value big = keep(bigint_to_value(heap(), BigInt(two60)));
  EXPECT_EQ(h(Value::none()), "1597463007");
  // As in CPython, -1 is not used as a hash value, so -1 hashes to -2 and shares it with the
  // integer -2.
  EXPECT_EQ(h(Value::small_int(-1)), "-2");
  EXPECT_EQ(h(Value::small_int(-2)), "-2");
  EXPECT_EQ(h(Value::from_bool(true)), "1");
  EXPECT_EQ(h(Value::small_int(5)), "5");
  // 5.0 equals 5, so the two must hash alike or they would be different dict keys.
  EXPECT_EQ(h(Value::from_double(5.0)), "5");
  // 2^60 is smaller than 2^61 - 1, the modulus of CPython's integer hash on 64-bit systems, so it
  // comes out unreduced.
  EXPECT_EQ(h(big), "1152921504606846976");
  const Value t = tuple({Value::small_int(1), Value::small_int(2)});
  // Two separate tuples with equal items must agree, while the next line shows that item order
  // changes the result.
  EXPECT_EQ(h(t), h(tuple({Value::small_int(1), Value::small_int(2)})));
  EXPECT_NE(h(t), h(tuple({Value::small_int(2), Value::small_int(1)})));
  EXPECT_EQ(h(list({Value::small_int(1)})), "TypeError: unhashable type: 'list'");
}

}  // namespace
}  // namespace classes_test
