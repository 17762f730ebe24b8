// The steps of call_builtin: keyword check, int's base keyword, the class length hook,
// materialised arguments, the special-method path, unwrapping, and the shared messages.
#include <gtest/gtest.h>

#include "builtins_fixture.h"

namespace vorara_max::testing {
namespace {

// Checks the exact text, result and printed output of builtin calls made through the fixture's
// call and call_id, which turn a value or an error into one string. The tests on classes build
// bare records on the heap and pass fake_special, fake_hook or failing_materialise in
// BuiltinCallServices, so a service can be supplied for one call and left out of the next. The
// constant below is the refusal expected when a call needs a service or body that is absent.
const char* const kNotBuilt = "SystemError: Dez 解释器不认识扩展指令 0x231";

TEST(BuiltinPipeline, ArityMessages) {
  const struct {
    const char* name;
    size_t given, min, max;
    const char* text;
  } cases[] = {
      {"str", 2, 0, 1, "str() takes 0 to 1 arguments (2 given)"},
      {"abs", 0, 1, 1, "abs() takes exactly 1 argument (0 given)"},
      {"divmod", 1, 2, 2, "divmod() takes exactly 2 arguments (1 given)"},
  };
  // Equal bounds give the "exactly" form, where the noun follows the count: 1 argument for abs, 2
  // arguments for divmod. A range stays plural even when its maximum is 1, as in the str row.
  for (const auto& c : cases) EXPECT_EQ(arity_error(c.name, c.given, c.min, c.max).message, c.text);
}

TEST_F(BuiltinsTest, KeywordCheckComesBeforeTheBody) {
  EXPECT_EQ(call("print", {i(1)}, {{"foo", i(2)}}),
            "TypeError: print() got an unexpected keyword argument 'foo'");
  // The text buffer is still empty, which shows that the bad keyword stopped print before it wrote
  // its argument 1.
  EXPECT_EQ(host_->out, "");
  EXPECT_EQ(call("len", {list({})}, {{"x", i(1)}}),
            "TypeError: len() got an unexpected keyword argument 'x'");
  EXPECT_EQ(call("abs", {i(1)}, {{"start", i(1)}}),
            "TypeError: abs() got an unexpected keyword argument 'start'");
  EXPECT_EQ(call("ValueError", {}, {{"k", i(1)}}),
            "TypeError: ValueError() got an unexpected keyword argument 'k'");
  // Base 16 reads "ff" as 15 * 16 + 15 = 255.
  EXPECT_EQ(call("int", {s("ff")}, {{"base", i(16)}}), "255");
  // The positional base is the one used: "12" in base 10 is 12, while the keyword's 16 would give
  // 18.
  EXPECT_EQ(call("int", {s("12"), i(10)}, {{"base", i(16)}}), "12");
  EXPECT_EQ(call("NotImplemented", {}), "TypeError: 'NotImplementedType' object is not callable");
  EXPECT_EQ(call("Ellipsis", {}), "TypeError: 'ellipsis' object is not callable");
  EXPECT_EQ(call_id(BuiltinId::of(Builtin::ClassNew), {i(1)}),
            "SystemError: __class__ 需要三个参数");
}

TEST_F(BuiltinsTest, PrintWritesOneText) {
  EXPECT_EQ(call("print", {i(1), s("a")}, {{"sep", s("-")}, {"end", s("!")}}), "None");
  EXPECT_EQ(call("print", {}, {{"sep", i(5)}}), "None");
  EXPECT_EQ(call("print", {i(1), i(2)}, {{"sep", none()}, {"flush", b(true)}}), "None");
  EXPECT_EQ(call("print", {i(1), i(2)}, {{"sep", i(0)}, {"end", f(0.5)}}), "None");
  // The four calls append to one buffer. The first writes "1-a!" and the second just its newline,
  // since sep has nothing to separate. In the third, sep=None means the default space. In the
  // fourth, numbers are accepted as sep and end, so 1, 0, 2 and 0.5 run together as "1020.5".
  EXPECT_EQ(host_->out, "1-a!\n1 2\n1020.5");
  EXPECT_EQ(call("print", {s("x")}, {{"file", s("f")}}),
            "AttributeError: 'str' object has no attribute 'write'");
  // The missing write attribute is found before any output, so the buffer is the same as before
  // the call.
  EXPECT_EQ(host_->out, "1-a!\n1 2\n1020.5");
}

TEST_F(BuiltinsTest, TextBuiltins) {
  EXPECT_EQ(call("str", {i(1), i(2)}), "TypeError: str() takes 0 to 1 arguments (2 given)");
  EXPECT_EQ(call("str", {}), "''");
  // Expected strings are reprs of the result. The text ['a'] contains single quotes, so its repr
  // is wrapped in double quotes.
  EXPECT_EQ(call("str", {list({s("a")})}), "\"['a']\"");
  EXPECT_EQ(call("repr", {}), "TypeError: repr() takes exactly one argument");
  EXPECT_EQ(call("repr", {s("a")}), "\"'a'\"");
  EXPECT_EQ(call("format", {f(3.5)}), "'3.5'");
  EXPECT_EQ(call("format", {f(3.5), s("")}), "'3.5'");
  EXPECT_EQ(call("format", {s("ab"), i(5)}), "'ab'");
  EXPECT_EQ(call("format", {i(1234), s("010,")}), "'000001,234'");
  EXPECT_EQ(call("format", {b(true), s("5")}), "'True '");
  EXPECT_EQ(call("format", {}), "TypeError: format() 需要 1 到 2 个参数");
  // A precision of 70000 is over the limit of 65535 and ends in an error instead of a very long
  // string.
  EXPECT_EQ(call("format", {f(1.0), s(".70000f")}), "ValueError: 格式精度太大（最多 65535）");
  EXPECT_EQ(call("ValueError", {s("bad"), i(2)}), "ValueError('bad', 2)");
  // IOError is another name for OSError, so the repr shows the latter.
  EXPECT_EQ(call("IOError", {s("gone")}), "OSError('gone')");
}

// A user class with the given attribute names (values None), and an instance of it.
struct UserClass {
  Value cls;
  Value instance;
};
UserClass make_user_class(BuiltinsTest& t, Heap& heap, std::initializer_list<const char*> names) {
  // The attribute values are None because fake_special looks at names alone; a test that reaches
  // the stored value finds something that cannot be called.
  auto record = std::make_unique<ClassRecord>();
  record->name = "C";
  for (const char* n : names) record->attrs.push_back({intern_attr_name(heap, n), Value::none()});
  const Value cls = heap_alloc(heap, ClassObject{std::move(record)});
  InstanceObject inst{Value{0}, {}, std::make_unique<InstanceRecord>()};
  inst.record->name = "C";
  inst.cls = cls;
  // The class ends up with two owners, the instance and the returned pair. Without this extra
  // count, releasing both would drop one reference too many.
  incref(heap, cls);
  const Value instance = heap_alloc(heap, std::move(inst));
  (void)t;
  return {cls, instance};
}

// Stands in for the call machinery: a method the class defines answers 42, or its name.
std::optional<VmResult<Value>> fake_special(Machine& m, Value self, std::string_view name,
                                            std::span<const Value> args) {
  const InstanceObject* inst = heap_get<InstanceObject>(m.heap, self);
  // An empty optional means "no such method" and sends the caller on to the builtin's own body,
  // which is different from a method that ran and failed.
  if (!inst || !inst->record) return std::nullopt;
  const ClassObject* cls = heap_get<ClassObject>(m.heap, inst->cls);
  for (const AttrEntry& a : cls->record->attrs)
    if (*a.name == name) {
      // A str is the wrong type for __index__, which lets the float case see its TypeError.
      if (name == "__index__") return VmResult<Value>(heap_new_str(m.heap, "not an int"));
      if (name == "__bool__") return VmResult<Value>(Value::from_bool(false));
      // The count leaves out self, which arrives separately: pow(c, 2, 3) gives "__pow__/2".
      return VmResult<Value>(heap_new_str(m.heap, std::string(name) + "/" +
                                                      std::to_string(args.size())));
    }
  return std::nullopt;
}

std::optional<VmResult<Value>> fake_hook(Machine&, Value, std::string_view hook) {
  // The receiver is not examined, so a result of 7 proves that len asked the hook and did not
  // compute a length itself.
  if (hook == "_vp_len_") return VmResult<Value>(Value::small_int(7));
  return std::nullopt;
}

VmResult<std::optional<std::vector<Value>>> failing_materialise(Machine&, std::span<const Value>,
                                                                bool) {
  // Failing without looking at the arguments makes the call visible: this message can appear in a
  // result only if the builtin asked for materialised arguments.
  return vesk_pal::fail(pyerr_new("ValueError", "generator failed"));
}

TEST_F(BuiltinsTest, SpecialMethodPathOfTheNumericBuiltins) {
  UserClass c = make_user_class(*this, heap(), {"__abs__", "__round__", "__rdivmod__", "__pow__", "__index__", "__bool__"});
  keep(c.cls);
  keep(c.instance);
  BuiltinCallServices services;
  services.special = fake_special;
  EXPECT_EQ(call("abs", {c.instance}, {}, services), "'__abs__/0'");
  EXPECT_EQ(call("round", {c.instance, i(2)}, {}, services), "'__round__/1'");
  // The left operand is a plain int, so the reflected method of the right operand is called, with
  // the int as its one argument.
  EXPECT_EQ(call("divmod", {i(1), c.instance}, {}, services), "'__rdivmod__/1'");
  EXPECT_EQ(call("pow", {c.instance, i(2), i(3)}, {}, services), "'__pow__/2'");
  EXPECT_EQ(call("int", {c.instance}, {}, services), "'not an int'");
  EXPECT_EQ(call("float", {c.instance}, {}, services), "TypeError: __index__ returned non-int");
  EXPECT_EQ(call("bool", {c.instance}, {}, services), "False");
  // No method of that name: the body runs with the instance.
  EXPECT_EQ(call("hex", {c.instance}, {}, services),
            "TypeError: 'C' object cannot be interpreted as an integer");
  // With no attribute names fake_special answers nothing for this class, and the error comes from
  // abs itself.
  UserClass plain = make_user_class(*this, heap(), {});
  keep(plain.cls);
  keep(plain.instance);
  EXPECT_EQ(call("abs", {plain.instance}, {}, services), "TypeError: bad operand type for abs(): 'C'");
  // Without the call machinery a user's method cannot run: refused, never skipped.
  EXPECT_EQ(call("abs", {c.instance}), kNotBuilt);
  UserClass text = make_user_class(*this, heap(), {"__format__"});
  keep(text.cls);
  keep(text.instance);
  // The class's __format__ (here None) is called with the format spec.
  EXPECT_EQ(call("format", {text.instance, s("x")}, {}, services),
            "TypeError: 'NoneType' object is not callable");
  // Defining __format__ has no effect on str, which falls back to the default text with the class
  // name.
  EXPECT_EQ(call("str", {text.instance}, {}, services), "'<C object>'");
}

TEST_F(BuiltinsTest, BuiltinSubclassInstancesStandForTheirValue) {
  UserClass c = make_user_class(*this, heap(), {});
  keep(c.cls);
  keep(c.instance);
  InstanceObject& rec = *heap_get<InstanceObject>(heap(), c.instance);
  // An attribute of this name holds the builtin value that the instance stands for, so the calls
  // below work on -5.
  rec.attrs.push_back({intern_attr_name(heap(), "__vp_value__"), Value::small_int(-5)});
  BuiltinCallServices services;
  services.special = fake_special;
  EXPECT_EQ(call("abs", {c.instance}, {}, services), "5");
  // Division rounds down: -5 = -3 * 2 + 1, so the remainder takes the sign of the divisor.
  EXPECT_EQ(call("divmod", {c.instance, i(2)}, {}, services), "(-3, 1)");
  // An instance that holds itself is not unwrapped again and again.
  rec.attrs.back().value = c.instance;
  EXPECT_EQ(call("abs", {c.instance}, {}, services), "TypeError: bad operand type for abs(): 'C'");
  // The reference to itself was stored without an incref, so it is taken out before the instance
  // is released.
  rec.attrs.clear();
}

TEST_F(BuiltinsTest, ClassHookAndMaterialisedArguments) {
  UserClass c = make_user_class(*this, heap(), {"_vp_len_"});
  keep(c.cls);
  keep(c.instance);
  BuiltinCallServices services;
  services.class_hook = fake_hook;
  // The class object itself is the argument here, not its instance.
  EXPECT_EQ(call("len", {c.cls}, {}, services), "7");
  EXPECT_EQ(call("len", {c.cls}), kNotBuilt);

  // The generator's state is left empty because no test call gets as far as running it.
  const Value gen = keep(heap_alloc(heap(), GeneratorObject{std::make_unique<GeneratorState>()}));
  services.materialise = failing_materialise;
  EXPECT_EQ(call("sum", {gen}, {}, services), "ValueError: generator failed");
  EXPECT_EQ(call("sum", {gen}), kNotBuilt);
  // abs does not materialise: the generator reaches the body.
  EXPECT_EQ(call("abs", {gen}, {}, services), "TypeError: bad operand type for abs(): 'generator'");
}

TEST_F(BuiltinsTest, NativeEntriesWithoutABodyAreRefused) {
  EXPECT_EQ(call_id(BuiltinId::native(16, 17), {i(1)}), kNotBuilt);  // past vesk3d's last entry
  EXPECT_EQ(call_id(BuiltinId::native(99, 0), {}), kNotBuilt);
}

TEST(BuiltinPipeline, SpecialTextNeedsTheClassMethods) {
  Machine m;
  Heap& heap = m.heap;
  auto record = std::make_unique<ClassRecord>();
  record->name = "T";
  record->attrs.push_back({intern_attr_name(heap, "__repr__"), Value::none()});
  const Value cls = heap_alloc(heap, ClassObject{std::move(record)});
  InstanceObject inst{Value{0}, {}, std::make_unique<InstanceRecord>()};
  // The class reference moves into the instance without an incref, so the class needs no release
  // of its own at the end.
  inst.cls = cls;
  const Value obj = heap_alloc(heap, std::move(inst));
  EXPECT_TRUE(needs_special_text(heap, obj));
  Value nested = obj;
  // One count goes into the innermost list and one stays with obj for the last release.
  incref(heap, obj);
  // Each new list takes over the reference to the one before. After 20 rounds the outermost list
  // is at depth 0, the innermost at 19 and the instance at 20.
  for (int depth = 0; depth < 20; ++depth) nested = heap_new_list(heap, {nested});
  EXPECT_TRUE(needs_special_text(heap, nested));  // the instance sits at depth 20
  const Value deeper = heap_new_list(heap, {nested});
  EXPECT_FALSE(needs_special_text(heap, deeper));  // depth 21 is not searched
  EXPECT_FALSE(needs_special_text(heap, heap_new_str(heap, "x")));
  // Releasing the outer list releases the whole chain below it, including the count added for the
  // nested instance.
  value_decref(heap, deeper);
  value_decref(heap, obj);
}

}  // namespace
}  // namespace vorara_max::testing
