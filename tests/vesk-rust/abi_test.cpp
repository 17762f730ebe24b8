// The module interface on the runtime's side: records, conversions, the host table's callbacks,
// module calls through the C fixture library, and loading.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <map>

#include "vesk-pal/text.h"
#include "vesk-rust/module_abi.h"

namespace vesk_rust {
namespace {

using Kind = VrHostValue::Kind;

// Checks a C-layout interface from the runtime's side, from single records up to whole calls into
// loaded libraries. Sizes and offsets come first because the two sides are compiled apart, and a
// moved field would make one misread the other's memory. RecordingHost then stands in for the
// runtime behind the host table, called first directly and later by module code. Ownership runs
// through all of it: text and arrays in a record carry their own release function, and whoever
// receives such a record must release it once, after reading it.
TEST(Abi, RecordLayouts) {
  EXPECT_EQ(sizeof(VrStr), 16u);
  EXPECT_EQ(sizeof(VrOwnedStr), 24u);
  EXPECT_EQ(sizeof(VrOwnedF64Array), 24u);
  EXPECT_EQ(sizeof(VrValue), 72u);
  EXPECT_EQ(sizeof(VrCallResult), 136u);
  EXPECT_EQ(sizeof(VrModuleDescriptor), 40u);
  EXPECT_EQ(sizeof(VrHostVTable), 80u);
  EXPECT_EQ(offsetof(VrCallResult, line), 128u);
  EXPECT_EQ(offsetof(VrHostVTable, debug_line), 72u);
}

TEST(Abi, BorrowedTextReadsAsUtf8OrNothing) {
  // The byte 0xFF can't occur in UTF-8. A text with any invalid part reads as empty as a whole,
  // and a null pointer reads as empty even when its length says 5.
  static const uint8_t kBad[] = {0xFF, 0xFE};
  static const char kCut[] = "\xE6\xB8";  // the first two bytes of a three-byte character
  const struct {
    VrStr s;
    std::string text;
  } cases[] = {
      {VrStr{nullptr, 5, 0}, ""},
      {VrStr{reinterpret_cast<const uint8_t*>("abc"), 0, 0}, ""},
      {VrStr{kBad, 2, 0}, ""},
      {VrStr{reinterpret_cast<const uint8_t*>(kCut), 2, 0}, ""},
      {make_vr_str("温度 ok"), "温度 ok"},
  };
  for (const auto& c : cases) EXPECT_EQ(vr_str_text(c.s), c.text);
}

// A release function is a plain pointer with no room for context, so the count has to be global,
// and a test using it sets it to 0 first.
int g_frees = 0;
void counting_release(uint8_t* ptr, uint32_t, uint32_t) {
  ++g_frees;
  std::free(ptr);
}

TEST(Abi, OwnedBuffersReleaseOnce) {
  g_frees = 0;
  // The buffer must come from malloc, as counting_release hands it to free. Its bytes are never
  // read, so they stay unset.
  VrOwnedStr s{static_cast<uint8_t*>(std::malloc(4)), 4, 4, counting_release};
  release_owned_str(s);
  // The first release clears both the pointer and the release function, which makes this second
  // one do nothing. Without that the same block would be freed twice.
  release_owned_str(s);
  EXPECT_EQ(g_frees, 1);
  EXPECT_EQ(s.ptr, nullptr);
  EXPECT_EQ(s.release, nullptr);

  // The runtime's own buffers: an empty text allocates nothing and releases cleanly.
  VrValue v = vr_value_from_host(VrHostValue::from_str(""));
  EXPECT_EQ(v.kind, uint32_t(VR_KIND_STR));
  // The kind alone tells an empty text from a null value; there is no buffer to go by.
  EXPECT_EQ(v.str_val.ptr, nullptr);
  release_vr_value(v);
  release_vr_value(v);
}

TEST(Abi, ValuesConvertBothWays) {
  // One value or more of each kind, with an empty array beside the null value because the two must
  // stay distinct on the way back.
  const VrHostValue values[] = {
      VrHostValue::null(),           VrHostValue::from_bool(true),
      VrHostValue::from_int(-7),     VrHostValue::from_float(2.5),
      VrHostValue::from_str("液位"), VrHostValue::from_array({1.5, -2, 3}),
      VrHostValue::from_array({}),
  };
  for (const VrHostValue& h : values) {
    VrValue v = vr_value_from_host(h);
    // The numbers of the C++ enum and of the C kinds must be equal; this cast depends on it.
    EXPECT_EQ(v.kind, uint32_t(h.kind));
    // The comparison has to come before the release, since v owns the text or array being read.
    EXPECT_EQ(host_value_from_vr(&v), h);
    release_vr_value(v);
  }
  // A null pointer and an unknown kind are no value; any set byte of bool_val is true.
  EXPECT_EQ(host_value_from_vr(nullptr), VrHostValue::null());
  VrValue odd{};
  odd.kind = 9;
  EXPECT_EQ(host_value_from_vr(&odd), VrHostValue::null());
  VrValue b{};
  b.kind = VR_KIND_BOOL;
  // The low byte of 0x100 is zero, so reading just that byte would wrongly give false.
  b.bool_val = 0x100;
  EXPECT_EQ(host_value_from_vr(&b), VrHostValue::from_bool(true));
  // A null value is all zero bytes.
  VrValue z = vr_value_from_host(VrHostValue::null());
  const VrValue zero{};
  // memcmp looks at padding and unused fields too, so the whole record must be cleared, not just
  // the kind.
  EXPECT_EQ(std::memcmp(&z, &zero, sizeof z), 0);
}

TEST(Abi, ErrorTextForm) {
  // The caller is given before the callee here, but the text prints callee, caller, chain in that
  // order.
  ModuleCallError e{"E_VR_HandlerError", "oops", {"main::on_btn_click"}, "main.btn.click",
                    "forms/main/main.rs:12"};
  EXPECT_EQ(e.text(),
            "[E_VR_HandlerError] oops (callee: forms/main/main.rs:12) (caller: main.btn.click) "
            "[chain: main::on_btn_click]");
  // A part that is absent disappears together with its brackets, and an empty chain does the same.
  // Several chain entries are joined by arrows in the order stored.
  e.callee.reset();
  e.caller.reset();
  e.chain = {"a::b", "c::d"};
  EXPECT_EQ(e.text(), "[E_VR_HandlerError] oops [chain: a::b -> c::d]");
  e.chain.clear();
  EXPECT_EQ(e.text(), "[E_VR_HandlerError] oops");
}

// A host that records what reaches it.
struct RecordingHost : ModuleHost {
  // One line per callback in order of arrival, except for reading and writing points, which only
  // show up in points.
  std::vector<std::string> calls;
  // Holds the values of the latest set_property or call_export only; each of them replaces the
  // whole list.
  std::vector<VrHostValue> last_args;
  std::map<std::string, VrHostValue> points;
  // Starts as an error, so a test has to set it to 0 to get a property.
  uint32_t get_status = VR_STATUS_NOT_FOUND;
  bool export_fails = false;

  uint32_t set_property(std::string_view form, std::string_view object, std::string_view prop,
                        const VrHostValue& value) override {
    calls.push_back(vesk_pal::cat("set ", form, ".", object, ".", prop));
    last_args = {value};
    return 0;
  }
  uint32_t get_property(std::string_view, std::string_view, std::string_view,
                        VrHostValue& out) override {
    calls.push_back("get");
    // The value is filled in even when the status is an error. That lets the test show that the
    // table does not pass it on to the module in that case.
    out = VrHostValue::from_int(5);
    return get_status;
  }
  uint32_t read_point(std::string_view control, std::string_view point,
                      VrHostValue& out) override {
    auto it = points.find(vesk_pal::cat(control, ".", point));
    if (it == points.end()) return VR_STATUS_NOT_FOUND;
    out = it->second;
    return 0;
  }
  uint32_t write_point(std::string_view control, std::string_view point, const VrHostValue& value,
                       std::string_view) override {
    // The key is control and point joined by a dot, such as "plc.t", the same form read_point
    // looks up.
    points[vesk_pal::cat(control, ".", point)] = value;
    return 0;
  }
  vesk_pal::Result<VrHostValue, ModuleCallError> call_export(
      std::string_view module, std::string_view func,
      const std::vector<VrHostValue>& args) override {
    // Recorded before the failure branch, so the arguments can be checked for refused calls as
    // well.
    last_args = args;
    calls.push_back(vesk_pal::cat("export ", module, "::", func));
    if (export_fails)
      return vesk_pal::fail(ModuleCallError{"E_EXPORT_NOT_FOUND", "未注册的跨语言导出: m::f",
                                            {"m::f"}, std::nullopt, "recipe.rs:3"});
    return VrHostValue::from_str("配方");
  }
  uint32_t print(uint32_t code, std::string_view text) override {
    calls.push_back(vesk_pal::cat("print ", code, " ", text));
    return 0;
  }
  uint32_t message_box(std::string_view title, std::string_view text) override {
    calls.push_back(vesk_pal::cat("box ", title, " ", text));
    return 0;
  }
  void debug_line(std::string_view file, uint32_t line, std::string_view function,
                  std::string_view locals) override {
    calls.push_back(vesk_pal::cat("debug ", file, ":", line, " ", function, " ", locals));
  }
};

TEST(Abi, HostTableForwardsEveryCallback) {
  RecordingHost host;
  // The table keeps a bare pointer to host, which must outlive each use of the table.
  const VrHostVTable t = build_host_vtable(host);
  EXPECT_EQ(t.version, 1u);
  EXPECT_EQ(t.host, &host);

  // call_export: null args with argc 3 passes no arguments; the result carries runtime buffers.
  VrValue stale = vr_value_from_host(VrHostValue::from_int(1));
  // Preloaded with a value, so that an empty list after the call proves the call replaced it.
  host.last_args = {VrHostValue::from_int(1)};
  VrCallResult r = t.call_export(t.host, make_vr_str("m"), make_vr_str("f"), nullptr, 3);
  EXPECT_TRUE(host.last_args.empty());
  EXPECT_EQ(r.status, 0u);
  EXPECT_EQ(host_value_from_vr(&r.value), VrHostValue::from_str("配方"));
  EXPECT_EQ(r.line, 0u);
  // The result owns its buffers and r is assigned again on the next line, so it is released first
  // or they would leak.
  release_call_result(r);
  r = t.call_export(t.host, make_vr_str("m"), make_vr_str("f"), &stale, 1);
  EXPECT_EQ(host.last_args, std::vector<VrHostValue>{VrHostValue::from_int(1)});
  release_call_result(r);

  host.export_fails = true;
  r = t.call_export(t.host, make_vr_str("m"), make_vr_str("f"), nullptr, 0);
  // On failure the value is a unit, the message holds the full text of the error including callee
  // and chain, and the callee is repeated in file.
  EXPECT_EQ(r.status, uint32_t(VR_STATUS_CROSS_LANG_ERROR));
  EXPECT_EQ(r.value.kind, uint32_t(VR_KIND_UNIT));
  // Pointer and length are wrapped in a borrowed VrStr to read the text without taking it over;
  // release_call_result still frees it.
  EXPECT_EQ(vr_str_text({r.message.ptr, r.message.len, 0}),
            "[E_EXPORT_NOT_FOUND] 未注册的跨语言导出: m::f (callee: recipe.rs:3) [chain: m::f]");
  EXPECT_EQ(vr_str_text({r.file.ptr, r.file.len, 0}), "recipe.rs:3");
  release_call_result(r);

  // get_property: an error status leaves *out alone; a null out still returns the status.
  VrValue out = vr_value_from_host(VrHostValue::from_str("keep"));
  // The host did produce a 5 here, but the status is an error, so out still has its old text.
  EXPECT_EQ(t.get_property(t.host, make_vr_str("f"), make_vr_str("o"), make_vr_str("p"), &out), 1u);
  EXPECT_EQ(host_value_from_vr(&out), VrHostValue::from_str("keep"));
  EXPECT_EQ(t.get_property(t.host, make_vr_str("f"), make_vr_str("o"), make_vr_str("p"), nullptr), 1u);
  host.get_status = 0;
  EXPECT_EQ(t.get_property(t.host, make_vr_str("f"), make_vr_str("o"), make_vr_str("p"), nullptr), 0u);
  EXPECT_EQ(t.get_property(t.host, make_vr_str("f"), make_vr_str("o"), make_vr_str("p"), &out), 0u);
  EXPECT_EQ(host_value_from_vr(&out), VrHostValue::from_int(5));  // the old text released

  // Points: never written is NotFound; written then read back.
  EXPECT_EQ(t.read_point(t.host, make_vr_str("plc"), make_vr_str("t"), &out), 1u);
  // The value is lent to write_point; the test keeps it and releases it at the end.
  VrValue level = vr_value_from_host(VrHostValue::from_array({1, 2}));
  EXPECT_EQ(t.write_point(t.host, make_vr_str("plc"), make_vr_str("t"), &level, make_vr_str("n")), 0u);
  // out goes from an integer to an array that owns a buffer, which is why it is released once more
  // below.
  EXPECT_EQ(t.read_point(t.host, make_vr_str("plc"), make_vr_str("t"), &out), 0u);
  EXPECT_EQ(host_value_from_vr(&out), VrHostValue::from_array({1, 2}));
  // A null value pointer is taken as a null value, not as an error; set_property below follows the
  // same rule.
  EXPECT_EQ(t.write_point(t.host, make_vr_str("plc"), make_vr_str("u"), nullptr, {}), 0u);
  EXPECT_EQ(host.points["plc.u"], VrHostValue::null());

  // Drops the lines left by the export and property calls above, so the list compared below holds
  // just these four callbacks.
  host.calls.clear();
  EXPECT_EQ(t.set_property(t.host, make_vr_str("main"), make_vr_str("lbl"), make_vr_str("text"), nullptr), 0u);
  EXPECT_EQ(host.last_args, std::vector<VrHostValue>{VrHostValue::null()});
  t.print(t.host, 9, make_vr_str("hi"));
  t.message_box(t.host, make_vr_str("标题"), make_vr_str("正文"));
  t.debug_line(t.host, make_vr_str("a.rs"), 4, make_vr_str("h"), make_vr_str("{}"));
  EXPECT_EQ(host.calls, (std::vector<std::string>{"set main.lbl.text", "print 9 hi",
                                                  "box 标题 正文", "debug a.rs:4 h {}"}));
  release_vr_value(out);
  release_vr_value(level);
  release_vr_value(stale);
}

// Loads the C fixture library anew for each test and exposes its count of released buffers. That
// count is how the tests see whether the runtime gives back memory the module allocated.
class FixtureModule : public ::testing::Test {
 protected:
  void SetUp() override {
    auto m = load_module(ABI_FIXTURE, ModuleOrigin::Preview);
    ASSERT_TRUE(m) << m.error();
    module_.emplace(std::move(m.value()));
    // A second handle to the same library reaches its release counter.
    handle_ = dlopen(ABI_FIXTURE, RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(handle_, nullptr);
    releases_ = reinterpret_cast<unsigned (*)()>(dlsym(handle_, "abi_fixture_releases"));
    ASSERT_NE(releases_, nullptr);
  }
  void TearDown() override {
    // TearDown also runs when SetUp stopped early, so the handle may still be null.
    if (handle_ != nullptr) dlclose(handle_);
  }
  // The pointer leads into the library and is good only while module_ is held.
  VrDispatchEventFn dispatch() const { return module_->descriptor().dispatch_event; }

  std::optional<LoadedModule> module_;
  void* handle_ = nullptr;
  // The count is a running total, so tests take it before and after a call and compare the
  // difference.
  unsigned (*releases_)() = nullptr;
};

TEST_F(FixtureModule, FailedHandlerBecomesModuleCallError) {
  EXPECT_EQ(module_->module_name(), "abi_fixture");
  RecordingHost host;
  const unsigned before = releases_();
  // The error is put together from both sides: form, object and event give the caller
  // "main.btn.click", form and handler give the chain entry "main::on_btn_click", and the module
  // supplies message, file and line.
  auto r = call_module_handler(dispatch(), host, "main", "btn", "click", "on_btn_click");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().text(),
            "[E_VR_HandlerError] oops (callee: forms/main/main.rs:12) (caller: main.btn.click) "
            "[chain: main::on_btn_click]");
  EXPECT_EQ(releases_() - before, 2u);  // message and file, each once

  r = call_module_handler(dispatch(), host, "main", "btn", "click", "no_file");
  ASSERT_FALSE(r);
  // Without a file from the module there is no callee at all, rather than an empty one.
  EXPECT_FALSE(r.error().callee);
  EXPECT_EQ(r.error().text(), "[E_VR_HandlerError] oops (caller: main.btn.click) [chain: main::no_file]");

  r = call_module_handler(dispatch(), host, "main", "btn", "click", "bad_utf8");
  ASSERT_FALSE(r);
  // Text that is not UTF-8 costs only the message; the call is still reported as failed.
  EXPECT_EQ(r.error().message, "");

  const unsigned mid = releases_();
  // A handler's return value is not used, yet its text was allocated by the module and must be
  // released all the same.
  EXPECT_TRUE(call_module_handler(dispatch(), host, "main", "btn", "click", "returns_value"));
  EXPECT_EQ(releases_() - mid, 1u);  // the discarded value's text
}

TEST_F(FixtureModule, HandlerReachesTheHostTable) {
  RecordingHost host;
  ASSERT_TRUE(call_module_handler(dispatch(), host, "main", "lbl", "text", "exercise"));
  // The list is in the order the module made the calls. Its write of a point is not in it and is
  // checked through points below.
  EXPECT_EQ(host.calls,
            (std::vector<std::string>{"set main.lbl.text", "get", "print 0 hello", "box 标题 正文",
                                      "debug forms/main/main.rs:3 exercise {}",
                                      "export recipe::apply_recipe"}));
  // set_property had left one value here; the export call that came after it passed no arguments
  // and emptied the list.
  EXPECT_TRUE(host.last_args.empty());
  EXPECT_EQ(host.points["plc.level"], VrHostValue::from_float(42.5));
}

TEST_F(FixtureModule, ExportCallConvertsArgumentsAndResult) {
  RecordingHost host;
  const unsigned before = releases_();
  auto r = call_module_export(module_->descriptor().invoke_export, host, "echo", "count",
                              {VrHostValue::from_int(2), VrHostValue::from_str("x"),
                               VrHostValue::from_int(5)});
  ASSERT_TRUE(r);
  // Three arguments came in, and the integers 2 and 5 add up to 7, the text adding nothing. With
  // no arguments both numbers are 0.
  EXPECT_EQ(r.value(), VrHostValue::from_array({3, 7}));
  // Only the returned array counts. The text argument is the runtime's own buffer and does not go
  // through the library's release function.
  EXPECT_EQ(releases_() - before, 1u);
  r = call_module_export(module_->descriptor().invoke_export, host, "echo", "count", {});
  ASSERT_TRUE(r);
  EXPECT_EQ(r.value(), VrHostValue::from_array({0, 0}));

  r = call_module_export(module_->descriptor().invoke_export, host, "nope", "f", {});
  ASSERT_FALSE(r);
  // An export call has no form event behind it, so the text has no caller part.
  EXPECT_EQ(r.error().text(), "[E_VR_NotFound] export not found [chain: nope::f]");
}

TEST(Abi, LoadingRefusesBadLibraries) {
  auto r = load_module(STUB_ABI2, ModuleOrigin::Preview);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "VeskRust ABI 版本不匹配: 运行时期望 1，模块为 2");

  // A library without the export, named by where it came from.
  r = load_module(STUB_NOSYM, ModuleOrigin::Preview);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "预览动态库缺少 `veskrust_module_descriptor` 导出符号");
  // The same library as before; only the origin differs, and with it the first word of the
  // message.
  r = load_module(STUB_NOSYM, ModuleOrigin::Embedded);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "内嵌动态库缺少 `veskrust_module_descriptor` 导出符号");

  r = load_module("/nonexistent/m.so", ModuleOrigin::Preview);
  ASSERT_FALSE(r);
  EXPECT_TRUE(r.error().starts_with("dlopen 加载 /nonexistent/m.so 失败 (")) << r.error();
  // A bare name is the file of that name here, never a library found on the search path.
  r = load_module("libm.so.6", ModuleOrigin::Preview);
  ASSERT_FALSE(r);
  EXPECT_TRUE(r.error().starts_with("dlopen 加载 libm.so.6 失败 (")) << r.error();
}

// Run by tool_test.sh with the module it generated and compiled from the fixture project; the
// test exists only when VR_GENERATED_MODULE names that module, so a run without one lists no test
// that could only be skipped.
class GeneratedModule : public ::testing::Test {
 public:
  // The path comes in through the constructor because the test is registered by hand, not by a
  // TEST macro.
  explicit GeneratedModule(std::string path) : path_(std::move(path)) {}
  void TestBody() override;

 private:
  std::string path_;
};

// Initialised before main runs, so the test is registered by the time the tests are started. The
// value itself is never read. The factory keeps its own copy of the path, independent of the
// environment, and googletest deletes the object it returns.
[[maybe_unused]] const bool kGeneratedModuleRegistered = [] {
  const char* path = std::getenv("VR_GENERATED_MODULE");
  if (path == nullptr) return false;
  ::testing::RegisterTest("GeneratedModule", "ExportsAndHandlers", nullptr, nullptr, __FILE__, __LINE__,
                          [module = std::string(path)]() -> GeneratedModule* { return new GeneratedModule(module); });
  return true;
}();

void GeneratedModule::TestBody() {
  auto m = load_module(path_, ModuleOrigin::Preview);
  ASSERT_TRUE(m) << m.error();
  EXPECT_EQ(m.value().module_name(), "veskrust_user_module");
  const VrInvokeExportFn invoke = m.value().descriptor().invoke_export;
  RecordingHost host;
  // Each element is multiplied by the second argument: 1 and 2.5 times 2 give 2 and 5.
  auto r = call_module_export(invoke, host, "math", "scale",
                              {VrHostValue::from_array({1, 2.5}), VrHostValue::from_float(2)});
  ASSERT_TRUE(r) << r.error().text();
  EXPECT_EQ(r.value(), VrHostValue::from_array({2, 5}));
  r = call_module_export(invoke, host, "text", "describe",
                         {VrHostValue::from_str("泵"), VrHostValue::from_int(3),
                          VrHostValue::from_bool(true)});
  ASSERT_TRUE(r) << r.error().text();
  EXPECT_EQ(r.value(), VrHostValue::from_str("泵:3:true"));

  r = call_module_export(invoke, host, "text", "describe", {VrHostValue::from_str("泵")});
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().code, "E_VR_InvalidArg");
  EXPECT_EQ(r.error().message, "argument count mismatch");
  // An integer is not turned into a one-element array; the generated wrapper refuses it and names
  // the source line of the export as callee.
  r = call_module_export(invoke, host, "math", "scale",
                         {VrHostValue::from_int(1), VrHostValue::from_float(2)});
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message, "expected f64[]");
  EXPECT_EQ(r.error().callee, "forms/main/main.rs:2");
  r = call_module_export(invoke, host, "default", "from_script", {VrHostValue::from_int(1)});
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().text(), "[E_VR_NotFound] export default::from_script not found [chain: default::from_script]");

  ASSERT_TRUE(call_module_handler(m.value().descriptor().dispatch_event, host, "main", "btnBench",
                                  "click", "btnBench_click"));
  // The export calls above used the same host, so a single line also shows that none of them
  // called back into it.
  EXPECT_EQ(host.calls, std::vector<std::string>{"set main.lbl.text"});
  EXPECT_EQ(host.last_args, std::vector<VrHostValue>{VrHostValue::from_int(1)});
}

}  // namespace
}  // namespace vesk_rust
