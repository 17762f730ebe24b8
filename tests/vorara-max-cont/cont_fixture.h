// The container tests' fixture: the value makers of the operator tests, and stand-ins for the
// call machinery (key and map functions, special methods of test instances) that count calls.
#pragma once

#include <functional>
#include <map>
#include <string>

#include "../vorara-max-ops/fixture.h"
#include "vorara-max/cont/script_calls.h"

namespace vorara_max::testing {

class ContainerTest : public OpsTest {
 protected:
  using Fn = std::function<VmResult<Value>(std::span<const Value> args)>;
  using Method = std::function<VmResult<Value>(Value self, std::span<const Value> args)>;

  ContainerTest() { current() = this; }
  ~ContainerTest() override { current() = nullptr; }

  // A callable: a small int standing for a test function.
  Value fn(Fn body) {
    functions_.push_back(std::move(body));
    return Value::small_int(static_cast<int64_t>(functions_.size() - 1));
  }
  // An instance of a fresh class named `class_name`, carrying `payload` under "v".
  Value instance(const std::string& class_name, Value payload = Value::none()) {
    Value cls = class_named(class_name);
    InstanceObject rec{Value{0}, {}, std::make_unique<InstanceRecord>()};
    rec.cls = cls;
    rec.record->name = class_name;
    incref(heap(), cls);
    incref(heap(), payload);
    rec.attrs.push_back({intern_attr_name(heap(), "v"), payload});
    return keep(heap_alloc(heap(), std::move(rec)));
  }
  // The class of that name, made once, defining `defines` (names only).
  Value class_named(const std::string& name, std::vector<std::string> defines = {}) {
    auto it = classes_.find(name);
    if (it != classes_.end()) return it->second;
    auto rec = std::make_unique<ClassRecord>();
    rec->name = name;
    for (const std::string& d : defines) rec->attrs.push_back({intern_attr_name(heap(), d), Value::none()});
    Value cls = keep(heap_alloc(heap(), ClassObject{std::move(rec)}));
    classes_[name] = cls;
    return cls;
  }
  Value payload(Value inst) { return heap_get<InstanceObject>(heap(), inst)->attrs[0].value; }
  void method(const std::string& class_name, const std::string& name, Method body) {
    methods_[{class_name, name}] = std::move(body);
  }

  // The repr of a new list holding the values.
  std::string list_repr(const std::vector<Value>& items) {
    for (Value v : items) incref(heap(), v);
    return repr(keep(heap_new_list(heap(), items)));
  }

  ScriptCalls calls() const { return ScriptCalls{&special_call, &native_call, nullptr}; }

  std::vector<std::string> method_calls_;
  int function_calls_ = 0;

 private:
  static ContainerTest*& current() {
    static ContainerTest* test = nullptr;
    return test;
  }
  static VmResult<Value> native_call(Machine&, Value callable, std::span<const Value> args) {
    ContainerTest& t = *current();
    ++t.function_calls_;
    return t.functions_.at(static_cast<size_t>(callable.as_small_int()))(args);
  }
  static std::optional<VmResult<Value>> special_call(Machine&, Value self, std::string_view name,
                                                     std::span<const Value> args) {
    ContainerTest& t = *current();
    const auto* inst = heap_get<InstanceObject>(t.heap(), self);
    if (!inst) return std::nullopt;
    auto it = t.methods_.find({inst->record->name, std::string(name)});
    if (it == t.methods_.end()) return std::nullopt;
    t.method_calls_.push_back(std::string(name));
    return it->second(self, args);
  }

  std::vector<Fn> functions_;
  std::map<std::string, Value> classes_;
  std::map<std::pair<std::string, std::string>, Method> methods_;
};

}  // namespace vorara_max::testing
