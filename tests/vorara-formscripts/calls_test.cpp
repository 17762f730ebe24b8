// Calls bound to the host in form scripts: member methods as shared natives, dynamic member
// calls, form methods, dialogs and globals(), and their diagnostics.
#include <gtest/gtest.h>

#include <string>

#include "vorara/compiler/pipeline.h"
#include "vorara/compiler/profile.h"
#include "vorara/compiler/program.h"
#include "vorara/diag.h"
#include "vorara/hostinfo.h"

namespace {

using namespace vorara;

// Built on first use and kept for the whole run, so the pointer that tests pass to compile_module
// stays valid. The control types matter: Memo has a known method list that calls are checked
// against, while a call on the Device pump1 is left for run time.
const HostInfo& host() {
  static const HostInfo h =
      build_host_info("Main", "form1", {{"button1", "Button"}, {"memo1", "Memo"}, {"pump1", "Device"}});
  return h;
}

// The listing of a handler body, or the rendered diagnostics.
std::string compile(const std::string& body, const char* profile = "max", const std::string& extra = "") {
  // The body is pasted directly under the def, so its lines need eight spaces of indentation and a
  // final newline. extra follows at class level, with four.
  const std::string source = "class Main(Form):\n    def button1_click(self):\n" + body + extra;
  auto r = compile_module(source, "main.py", PortContract{}, *find_compile_profile(profile), &host());
  if (!r) {
    std::string out;
    for (const auto& d : r.error()) out += diagnostic_render(d) + "\n";
    return out;
  }
  // Imports are printed ahead of the listing, one per line, so a test can count an import
  // separately from its uses. Warnings of a successful compile are not in the result.
  std::string natives;
  for (const NativeImport& n : r->program.natives) natives += "native " + n.name + "\n";
  return natives + program_listing(*r);
}

// The search resumes one character after each hit, so overlapping matches would count too.
size_t count(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

TEST(MemberCalls, NativeSharedByArgumentTypes) {
  // Three calls need two imports, because the import is chosen by argument types and not by
  // method: both add calls pass one object (method:o) and clear passes nothing (method:). The
  // control's name travels as a text argument, hence three loads of "memo1", with or without self.
  const std::string out = compile("        memo1.add(\"x\")\n        memo1.add(\"y\")\n        self.memo1.clear()\n");
  EXPECT_EQ(count(out, "native method:o\n"), 1u) << out;
  // The newline in the searched text is needed: without it, "native method:" would also match the
  // "native method:o" line.
  EXPECT_EQ(count(out, "native method:\n"), 1u) << out;
  EXPECT_EQ(count(out, "NATIVE_CALL 0  ; method:o"), 2u) << out;
  EXPECT_EQ(count(out, "text \"memo1\""), 3u) << out;
}

TEST(MemberCalls, KeywordsAndDynamicTypesCallTheHostObject) {
  // The keyword rules out the shared native for the first call, and the Device type does so for
  // the second. Both must fall back to CALL_METHOD on the host object.
  const std::string out = compile("        memo1.add(text=\"x\")\n        pump1.spin(1)\n");
  EXPECT_NE(out.find("LOAD_HOSTOBJ"), std::string::npos) << out;
  EXPECT_EQ(count(out, "CALL_METHOD"), 2u) << out;
  EXPECT_EQ(out.find("NATIVE_CALL"), std::string::npos) << out;
}

TEST(MemberCalls, Diagnostics) {
  // A near miss such as ad gets a suggested name, while a name close to nothing gets the list of
  // methods. The last row puts the faulty call inside another call's argument, where it must still
  // be reported.
  const std::pair<std::string, std::string> cases[] = {
      {"        memo1.ad(\"x\")\n", "error[VP_NAME_001]: Memo memo1 没有方法 ad\n    提示：是不是 add？"},
      {"        memo1.zzzzzzzz()\n", "Memo memo1 没有方法 zzzzzzzz\n    提示：Memo 的方法："},
      {"        self.close(1, 2)\n", "error[VP_TYPE_006]: form1.close() 的参数个数不对\n    提示：close() 或 close(结果)"},
      {"        self.show_layer()\n", "form1.show_layer() 的参数个数不对\n    提示：要一个参数：图层的名字"},
      {"        self.show(x=1)\n", "error[VP_UNSUPPORTED_005]: show() 不要关键字实参"},
      {"        self.shwo()\n", "error[VP_NAME_001]: 窗体 form1 没有方法 shwo\n    提示：是不是 show？"},
      {"        memo1.add(message_dialog())\n", "缺少"},
  };
  for (const auto& [body, part] : cases) {
    // Diagnostics come back only if compilation fails, so a body that compiled would return a
    // listing and miss the expected part.
    const std::string out = compile(body);
    EXPECT_NE(out.find(part), std::string::npos) << body << out;
  }
}

TEST(FormMethods, NativesAndOwnMethods) {
  // close() with and without a result share one native, which gives two uses of close_form.
  // show_layer takes the generic one-object native instead, and helper is the form's own method,
  // supplied through extra.
  const std::string out = compile("        self.close()\n        self.close(result=1)\n        self.show()\n"
                                  "        self.show_layer(\"a\")\n        self.helper()\n",
                                  "max", "    def helper(self):\n        pass\n");
  EXPECT_EQ(count(out, "; close_form"), 2u) << out;
  EXPECT_EQ(count(out, "; show_form"), 1u) << out;
  EXPECT_EQ(count(out, "; method:o"), 1u) << out;
  EXPECT_NE(out.find("CALL 2"), std::string::npos) << out;
}

TEST(Dialogs, DefaultsAndBinding) {
  const std::string out = compile("        a = input_box(\"c\", \"p\")\n        b = 消息对话框(\"m\")\n");
  EXPECT_NE(out.find("; dialog_input"), std::string::npos) << out;
  // Neither call writes "information", so this text can only come from a default filled in by the
  // binder.
  EXPECT_NE(out.find("text \"information\""), std::string::npos) << out;
  EXPECT_NE(out.find("BUILD_TUPLE 1"), std::string::npos) << out;
  const std::string missing = compile("        a = 输入框(\"c\")\n");
  // The message repeats the spelling used in the source, but names the missing parameter as
  // prompt.
  EXPECT_NE(missing.find("输入框()"), std::string::npos) << missing;
  EXPECT_NE(missing.find("prompt"), std::string::npos) << missing;
  // Unpacked arguments are refused by the dialog's binder, not taken for an unknown name.
  const std::pair<std::string, std::string> unpacked[] = {
      {"        a = input_box(*[\"c\", \"p\"])\n", "error[VP_UNSUPPORTED_005]: 不支持 *args 实参"},
      {"        message_dialog(\"m\", **{})\n", "error[VP_UNSUPPORTED_005]: 不支持 **kwargs 实参"},
  };
  for (const auto& [body, part] : unpacked) {
    const std::string out = compile(body);
    EXPECT_NE(out.find(part), std::string::npos) << body << out;
    EXPECT_EQ(out.find("没有定义"), std::string::npos) << body << out;
  }
}

TEST(Globals, NamesFunctionsMembersAndTheForm) {
  // The body mentions no control, so finding memo1 in the listing shows that globals() is expanded
  // while compiling.
  const std::string out = compile("        g = globals()\n");
  for (const char* part : {"text \"__name__\"", "text \"main\"", "text \"memo1\"", "GETATTR", "LOAD_BUILTIN"})
    EXPECT_NE(out.find(part), std::string::npos) << part << out;
}

}  // namespace

// A def and a lambda inside a handler are in the form's scope as the handler is: they read the
// controls, without a warning and without a global of the control's name.
TEST(FormScope, NestedFunctionsOfAHandlerReadTheControls) {
  const std::string source =
      "class Main(Form):\n    def button1_click(self):\n        f = lambda: memo1\n"
      "        def g():\n            return button1\n        return f, g\n";
  // Called directly because compile() drops warnings, and this test must see that there are none.
  auto r = compile_module(source, "main.py", PortContract{}, *find_compile_profile("max"), &host());
  ASSERT_TRUE(r);
  std::string warnings;
  for (const auto& d : r->warnings) warnings += diagnostic_render(d) + "\n";
  EXPECT_EQ(warnings, "");
  const std::string out = program_listing(*r);
  // The checks below search from these positions, so code listed earlier cannot satisfy them by
  // accident.
  const size_t lambda = out.find("<lambda>");
  const size_t nested = out.find("<locals>.g params=0");
  ASSERT_NE(lambda, std::string::npos) << out;
  ASSERT_NE(nested, std::string::npos) << out;
  // If LOAD_HOSTOBJ is absent, the inner find gives npos and the outer search from there fails as
  // well, so this one check covers both instructions and their order.
  EXPECT_NE(out.find("GETATTR", out.find("LOAD_HOSTOBJ", lambda)), std::string::npos) << out;
  EXPECT_NE(out.find("; memo1", lambda), std::string::npos) << out;
  EXPECT_NE(out.find("; button1", nested), std::string::npos) << out;
  EXPECT_EQ(out.find("LOAD_GLOBAL", lambda), std::string::npos) << out;
}
