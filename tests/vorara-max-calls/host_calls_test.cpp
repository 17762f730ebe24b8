// Calls and stores that reach the host: form-instance property writes, host-object method calls
// through the native path and the converted path, host errors, form methods, and the guard
// that keeps tv.ui and tv.start_thread out of tool calls made for the AI assistant.
#include "calls_fixture.h"

namespace vm_calls_test {
namespace {

using vm_machine_test::ScriptedHost;

// Records every host operation the machine makes.
class RecordingHost : public ScriptedHost {
 public:
  // Returned by in_ai_call(); a test sets it before running a function that the guard should
  // refuse.
  bool ai_call = false;
  // The answer to each form property write: true means the host took the value, false leaves the
  // machine to store it on the instance.
  bool form_handles = true;
  std::string method_error;  // a host error for call_object_method_kw
  std::vector<std::string> log;

  // Builds a host value whose path is the parent's plus the name, so reading b from path a gives
  // a.b. No name is ever missing here.
  HostResult<HostValue> get_attribute(Machine&, const HostPath& path,
                                      const std::string& name) override {
    log.push_back("get " + vesk_pal::join(path, ".") + " " + name);
    HostValue v;
    HostPath child = path;
    child.push_back(name);
    v.v = HostValue::Host{child};
    return v;
  }
  HostResult<HostValue> call_object_method(Machine&, const HostPath& path, const std::string& method,
                                           std::vector<HostValue> args) override {
    log.push_back("method " + vesk_pal::join(path, ".") + " " + method + " " +
                  std::to_string(args.size()));
    HostValue v;
    v.v = std::string("done");
    return v;
  }
  // The log entry is written before method_error is checked, so a call that fails is recorded too.
  // Keyword names follow the argument count, as in "method_kw tv foo 1 k".
  HostResult<HostValue> call_object_method_kw(Machine&, const HostPath& path,
                                              const std::string& method, std::vector<HostValue> args,
                                              std::vector<HostKeyword> kwargs) override {
    std::string names;
    for (const HostKeyword& k : kwargs) names += " " + k.name;
    log.push_back("method_kw " + vesk_pal::join(path, ".") + " " + method + " " +
                  std::to_string(args.size()) + names);
    if (!method_error.empty()) return vesk_pal::fail(method_error);
    HostValue v;
    v.v = BigInt(7);
    return v;
  }
  // An empty optional inside a successful result means the native path declines the call, without
  // an error. The machine then goes on to the converted path, call_object_method_kw for a call
  // with keywords.
  HostResult<std::optional<Value>> call_native_method(Machine&, const HostPath& path,
                                                      const std::string& method,
                                                      const std::vector<Value>&,
                                                      const std::vector<ValueKeyword>&) override {
    log.push_back("native " + vesk_pal::join(path, ".") + " " + method);
    return std::optional<Value>();
  }
  bool in_ai_call() override { return ai_call; }
  HostResult<bool> assign_form_property(Machine&, const std::string& form,
                                        const std::string& property, HostValue) override {
    log.push_back("property " + form + " " + property);
    return form_handles;
  }
};

// Operands of SETATTR, GETATTR, LOAD_HOSTOBJ and CALL_METHOD index the name lines from 0, so 3 is
// tv and 7 is Show; inserting a name shifts them. In a call's count, 0x80 marks a keyword dict on
// top of the stack and the low bits count the positional arguments: 0x81 is one positional plus
// the dict. The empty function takes index 0, so the numbered ones start at 1.
constexpr const char* kImage =
    "caps OBJ CONT GEN EXC\n"
    "global obj obj\n"
    "const text \"k\"\n"
    "name Text\nname a\nname b\nname tv\nname start_thread\nname ui\nname foo\nname Show\n"
    "func max_stack=0\n RET\nend\n"
    // 1: global0.Text = 5
    "func result=obj max_stack=2\n LOAD_GLOBAL 0\n CONST_I32 5\n BOX_INT\n SETATTR 0\n RET\nend\n"
    // 2: a.b(k=1)
    "func result=obj max_stack=3\n LOAD_HOSTOBJ 1\n GETATTR 2\n LOAD_CONST_OBJ 0\n CONST_I32 1\n"
    " BOX_INT\n BUILD_DICT 1\n CALL_OBJ 0x80\n RET\nend\n"
    // 3: tv.start_thread(global1)
    "func result=obj max_stack=2\n LOAD_HOSTOBJ 3\n LOAD_GLOBAL 1\n CALL_METHOD 4, 1\n RET\nend\n"
    // 4: tv.ui(global1)
    "func result=obj max_stack=2\n LOAD_HOSTOBJ 3\n LOAD_GLOBAL 1\n CALL_METHOD 5, 1\n RET\nend\n"
    // 5: tv.foo(1, k=1)
    "func result=obj max_stack=4\n LOAD_HOSTOBJ 3\n CONST_I32 1\n BOX_INT\n LOAD_CONST_OBJ 0\n"
    " CONST_I32 1\n BOX_INT\n BUILD_DICT 1\n CALL_METHOD 6, 0x81\n RET\nend\n"
    // 6: global0.Show(1), and with k=1
    "func result=obj max_stack=2\n LOAD_GLOBAL 0\n CONST_I32 1\n BOX_INT\n CALL_METHOD 7, 1\n"
    " RET\nend\n"
    "func result=obj max_stack=4\n LOAD_GLOBAL 0\n LOAD_CONST_OBJ 0\n CONST_I32 1\n BOX_INT\n"
    " BUILD_DICT 1\n CALL_METHOD 7, 0x80\n RET\nend\n"
    // 8: global0.Text
    "func result=obj max_stack=1\n LOAD_GLOBAL 0\n GETATTR 0\n RET\nend\n";

struct HostBench {
  Machine m;
  // Kept under its concrete type as well as in m.host, so tests can change the answers and read
  // the log while the machine uses the same object.
  std::shared_ptr<RecordingHost> host = std::make_shared<RecordingHost>();
  uint16_t mod = 0;
  HostBench() {
    m.host = host;
    mod = load(m, kImage);
  }
  // Takes over the caller's reference to v without adding one. The old value is released if the
  // slot owned it, and ownership is recorded for handles, not for immediate values such as None.
  void set_global(size_t g, Value v) {
    CodeObject& code = *m.code_objects[mod];
    if (code.global_owned[g]) value_decref(m.heap, code.globals[g]);
    code.globals[g] = v;
    code.global_owned[g] = v.is_handle();
  }
  // Makes an instance without a class: its record's host name, marker and module present it as a
  // form. The caller gets the one reference.
  Value form() {
    InstanceObject rec{Value{0}, {}, std::make_unique<InstanceRecord>()};
    rec.record->host_name = "Form1";
    rec.record->name = "Form1";
    rec.record->form_marker = 1;
    rec.record->form_module = mod;
    return heap_alloc(m.heap, std::move(rec));
  }
  // The frame and stack checks come before the error return, so failed runs must unwind completely
  // too.
  std::string run(uint16_t f) {
    auto r = run_module_body(m, mod, f, {});
    EXPECT_TRUE(m.frames.empty());
    EXPECT_EQ(m.top, 0u);
    if (!r) return r.error().kind + ": " + r.error().message;
    std::string out = value_repr(m.heap, **r);
    value_decref(m.heap, **r);
    return out;
  }
  std::string log() const { return vesk_pal::join(host->log, "; "); }
};

TEST(VmHostCalls, FormPropertyWrites) {
  HostBench b;
  const Value form = b.form();
  // The global now holds the sole reference; the form handle below stays usable while that slot is
  // not replaced.
  b.set_global(0, form);
  EXPECT_EQ(b.run(1), "None");
  EXPECT_EQ(b.log(), "property Form1 Text");
  // The host accepted the write, so no copy of the 5 was kept on the instance.
  EXPECT_TRUE(heap_get<InstanceObject>(b.m.heap, form)->attrs.empty());

  b.host->form_handles = false;
  b.host->log.clear();
  EXPECT_EQ(b.run(1), "None");
  EXPECT_EQ(b.run(8), "5");
  // Once the attribute is the form's own, later writes stay in the machine.
  EXPECT_EQ(b.run(1), "None");
  // Three runs leave one entry: the first write asked the host and was declined, the read found
  // the stored 5 without a "get", and the last write skipped the host.
  EXPECT_EQ(b.log(), "property Form1 Text");
}

TEST(VmHostCalls, HostObjectCalls) {
  HostBench b;
  EXPECT_EQ(b.run(2), "TypeError: a.b() 的关键字实参还不支持");
  b.host->log.clear();
  EXPECT_EQ(b.run(5), "7");
  EXPECT_EQ(b.log(), "native tv foo; method_kw tv foo 1 k");
  b.host->method_error = "ValueError: 不行";
  EXPECT_EQ(b.run(5), "ValueError: 不行");
  // A host error with a kind before the colon keeps that kind; text without one is reported as a
  // RuntimeError.
  b.host->method_error = "plain failure";
  EXPECT_EQ(b.run(5), "RuntimeError: plain failure");
}

TEST(VmHostCalls, FormMethodsGoToTheHost) {
  HostBench b;
  b.set_global(0, b.form());
  EXPECT_EQ(b.run(6), "'done'");
  EXPECT_EQ(b.log(), "method Form1 Show 1");
  EXPECT_EQ(b.run(7), "TypeError: Form1.Show() 的关键字参数还不支持");
}

TEST(VmHostCalls, AiToolCallsRefuseThreadsAndDeferredUi) {
  HostBench b;
  b.host->ai_call = true;
  // None is enough as the argument, since both calls are refused before anything would run it.
  b.set_global(1, Value::none());
  EXPECT_EQ(b.run(3),
            "RuntimeError: AI 工具里不能用 tv.start_thread（后台线程会在工具结束以后接着写，绕过确认）");
  EXPECT_EQ(b.run(4), "RuntimeError: AI 工具里不能用 tv.ui（会推迟到工具结束以后执行，绕过确认）");
  // Nothing reached the host's method paths: no thread or UI call was queued.
  EXPECT_EQ(b.log(), "");
}

TEST(VmHostCalls, NoHost) {
  Machine m;
  const uint16_t mod = load(m, kImage);
  auto r = run_module_body(m, mod, 5, {});
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().kind + ": " + r.error().message, "RuntimeError: 没有宿主");
}

TEST(VmHostCalls, FormAttributeMissNamesTheForm) {
  // Without a host to ask, a name the form lacks is an AttributeError naming the form.
  HostBench b;
  // Drops the machine's reference; b.host still keeps the recording object alive.
  b.m.host.reset();
  b.set_global(0, b.form());
  EXPECT_EQ(b.run(8), "AttributeError: 'Form1' object has no attribute 'Text'");
}

}  // namespace
}  // namespace vm_calls_test
