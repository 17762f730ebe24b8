// A machine with a stand-in call layer: C++ functions play the script functions of classes,
// and the few builtins that class creation calls (list, dict, str, int) are served here.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "vesk-pal/text.h"
#include "vorara-max/classes/classes.h"
#include "vorara-max/classes/instances.h"
#include "vorara-max/dict.h"
#include "vorara-max/exceptions.h"
#include "vorara-max/machine.h"
#include "vorara-max/ops/text.h"
#include "vorara-max/type_name.h"

namespace classes_test {

using namespace vorara_max;

using Body = std::function<VmResult<Value>(Machine&, std::span<const Value>, Keywords)>;

// A callable standing for a script function.
class TestFunction final : public NativeObject {
 public:
  static constexpr NativeTypeId kTypeId{0x7465737466, 0x756e6374696f6e};
  explicit TestFunction(Body body) : body(std::move(body)) {}
  // A std::function rather than a plain pointer, so a test can capture state such as the log of
  // recorder().
  Body body;
  NativeTypeId type_id() const override { return kTypeId; }
  std::string_view type_name() const override { return "function"; }
  std::string repr() const override { return "<function>"; }
};

// Declared ahead because fake_call_object hands the table to call_class, while the table itself
// needs the address of fake_call_object.
const ObjectCalls& test_calls();

// Tries a test function first, then a class, then the few builtins. Whatever is left gets the
// usual "not callable" TypeError.
inline VmResult<Value> fake_call_object(Machine& m, Value callee, std::span<const Value> args,
                                        Keywords kwargs) {
  Heap& heap = m.heap;
  if (const NativeHeapObject* n = heap_get<NativeHeapObject>(heap, callee))
    if (const TestFunction* f = native_cast<TestFunction>(n->object.get())) {
      Body body = f->body;  // the function may be freed while it runs
      return body(m, args, kwargs);
    }
  if (heap_kind(heap, callee) == HeapKind::Class) return call_class(m, test_calls(), callee, args, kwargs);
  if (const BuiltinObject* b = heap_get<BuiltinObject>(heap, callee)) {
    switch (b->id.variant) {
      case Builtin::List: {
        std::vector<Value> items;
        if (!args.empty())
          if (const ListObject* l = heap_get<ListObject>(heap, args[0])) items = l->items;
        // The new list shares its items with the source, so each needs a further count before the
        // list takes them over.
        for (Value v : items) incref(heap, v);
        return heap_new_list(heap, std::move(items));
      }
      case Builtin::Dict:
        return dict_from_pairs(heap, {});
      case Builtin::Str:
        return heap_new_str(heap, args.empty() ? std::string() : value_str(heap, args[0]));
      case Builtin::Int:
        // A small int is returned as it is; no argument gives 0, and other values, even numeric
        // text, end in the ValueError.
        if (!args.empty() && args[0].is_small_int()) return args[0];
        if (args.empty()) return Value::small_int(0);
        return vesk_pal::fail(pyerr_new("ValueError", "bad int"));
      default:
        break;
    }
  }
  return vesk_pal::fail(
      pyerr_new("TypeError", vesk_pal::cat("'", type_name(heap, callee), "' object is not callable")));
}

// Picks the class to search by the kind of self: an instance's class, an exception's class, or the
// metaclass when self is itself a class. A method defined on a class is thus not found for the
// class object, only for its instances.
inline std::optional<VmResult<Value>> fake_call_special(Machine& m, Value self,
                                                        std::string_view name,
                                                        std::span<const Value> args) {
  Value cls = Value{0};
  if (const InstanceObject* i = heap_get<InstanceObject>(m.heap, self))
    cls = i->cls;
  else if (const ExceptionObject* e = heap_get<ExceptionObject>(m.heap, self); e && e->record)
    cls = e->record->cls;
  else if (const ClassRecord* r = class_payload(m.heap, self))
    cls = r->metaclass;
  std::optional<Value> f = class_lookup(m.heap, cls, name);
  // Tells "not defined" apart from a call that failed, so the caller can fall back to its default
  // behaviour.
  if (!f) return std::nullopt;
  // self goes in front, so a method called with one argument receives two.
  std::vector<Value> all{self};
  all.insert(all.end(), args.begin(), args.end());
  return fake_call_object(m, *f, all, {});
}

// list.extend and dict.update for __baseinit__.
inline VmResult<Value> fake_call_method(Machine& m, Value receiver, std::string_view name,
                                        std::span<const Value> args, Keywords) {
  if (name == "extend")
    if (ListObject* l = heap_get<ListObject>(m.heap, receiver)) {
      // An argument that is missing or no list adds nothing, and the call still returns None.
      if (const ListObject* src = args.empty() ? nullptr : heap_get<ListObject>(m.heap, args[0]))
        for (Value v : src->items) {
          // The receiver holds its own count on every item it takes from the source.
          incref(m.heap, v);
          l->items.push_back(v);
        }
      return Value::none();
    }
  if (name == "upper")
    if (const StrObject* s = heap_get<StrObject>(m.heap, receiver)) {
      std::string t = s->text;
      // The cast to unsigned char is needed because toupper is undefined for negative char values,
      // which bytes above 127 can be.
      for (char& c : t) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
      return heap_new_str(m.heap, t);
    }
  return vesk_pal::fail(pyerr_new("AttributeError", "no method " + std::string(name)));
}

// One static table serves all tests. Its address stays valid for the whole run, so a machine can
// keep a pointer to it.
inline const ObjectCalls& test_calls() {
  static const ObjectCalls calls = [] {
    ObjectCalls c;
    c.call_object = &fake_call_object;
    c.call_special = &fake_call_special;
    c.call_method = &fake_call_method;
    return c;
  }();
  return calls;
}

// Owns the machine and one count for each value its helpers make, so tests can nest calls such as
// tuple({s("a")}) without releasing anything themselves.
class ClassesTest : public ::testing::Test {
 protected:
  ClassesTest() { m_.object_calls = &test_calls(); }
  ~ClassesTest() override {
    // Releases the newest values first, while m_ is still alive, since members are destroyed only
    // after this body has run.
    for (auto it = owned_.rbegin(); it != owned_.rend(); ++it) value_decref(heap(), *it);
  }

  Heap& heap() { return m_.heap; }
  Machine& m() { return m_; }
  const ObjectCalls& calls() { return test_calls(); }

  // Takes over a count the caller already owns and adds none. Passing a borrowed value would
  // release it once too often at teardown.
  Value keep(Value v) {
    owned_.push_back(v);
    return v;
  }
  Value s(std::string text) { return keep(heap_new_str(heap(), std::move(text))); }
  Value builtin(Builtin b) { return keep(intern_builtin_object(m_, BuiltinId::of(b))); }
  Value exc(std::string_view name) {
    return keep(intern_builtin_object(m_, BuiltinId::exc(*builtin_exception_index(name))));
  }
  Value tuple(std::initializer_list<Value> items) {
    std::vector<Value> v(items);
    // The tuple takes over one count per item, but the items usually belong to owned_ as well. The
    // extra count keeps the two releases apart.
    for (Value x : v) incref(heap(), x);
    return keep(heap_new_tuple(heap(), std::move(v)));
  }
  Value list(std::initializer_list<Value> items) {
    std::vector<Value> v(items);
    for (Value x : v) incref(heap(), x);
    return keep(heap_new_list(heap(), std::move(v)));
  }
  // A namespace dict of (name, value) pairs.
  Value ns(std::initializer_list<std::pair<std::string, Value>> attrs) {
    // No counts are added here, unlike in tuple() and list(), because dict_from_pairs takes its
    // own.
    std::vector<std::pair<Value, Value>> pairs;
    for (const auto& [name, value] : attrs) pairs.push_back({s(name), value});
    return keep(*dict_from_pairs(heap(), pairs));
  }
  Value fn(Body body) {
    return keep(heap_alloc(heap(), NativeHeapObject{std::make_unique<TestFunction>(std::move(body))}));
  }
  // A function returning None that records its call.
  Value recorder(std::vector<std::string>& log, std::string tag) {
    // The log is captured by reference and has to outlive every call of the function; the tag is
    // copied. Two arguments and a keyword x give "f/2 x" for the tag f.
    return fn([&log, tag](Machine&, std::span<const Value> args, Keywords kw) -> VmResult<Value> {
      std::string entry = tag + "/" + std::to_string(args.size());
      for (const ValueKeyword& k : kw) entry += " " + k.name;
      log.push_back(entry);
      return Value::none();
    });
  }

  // class NAME(*bases) with the namespace; failures end the test.
  Value cls(std::string name, std::initializer_list<Value> bases = {}, Value namespace_dict = Value::none(),
            std::vector<ValueKeyword> kw = {}) {
    VmResult<Value> r = build_class(m_, calls(), s(name), tuple(bases), namespace_dict, kw);
    if (!r) {
      // Records the failure without leaving the test body, so the test goes on with None in place
      // of the class.
      ADD_FAILURE() << r.error().kind << ": " << r.error().message;
      return Value::none();
    }
    return keep(*r);
  }
  // "Kind: message" of a failed class creation, "ok" otherwise.
  std::string cls_error(std::string name, Value bases, Value namespace_dict = Value::none(),
                        std::vector<ValueKeyword> kw = {}) {
    // The bases are passed on as given, not wrapped in a tuple, so a test can also hand in a value
    // that is no tuple.
    VmResult<Value> r = build_class(m_, calls(), s(name), bases, namespace_dict, kw);
    if (r) {
      keep(*r);
      return "ok";
    }
    return std::string(r.error().kind) + ": " + r.error().message;
  }

  // The value must be a class, because the payload pointer is dereferenced without a check.
  const ClassRecord& rec(Value c) { return *class_payload(heap(), c); }
  // The names of the class followed by its mro, joined by spaces.
  std::string mro_names(Value c) {
    std::string out = rec(c).name;
    for (Value v : rec(c).mro) out += " " + class_payload(heap(), v)->name;
    return out;
  }

  template <class T>
  static std::string error_text(const VmResult<T>& r) {
    return r ? std::string("ok") : std::string(r.error().kind) + ": " + r.error().message;
  }

  // Gives a marker text for other values, so a wrong type shows up as a failed comparison.
  std::string str_of(Value v) {
    const StrObject* t = heap_get<StrObject>(heap(), v);
    return t ? t->text : "<not a str>";
  }

 private:
  Machine m_;
  // One entry stands for one count, so a value may occur more than once, for example after two
  // calls of builtin() with the same id.
  std::vector<Value> owned_;
};

}  // namespace classes_test
