// The embedded library: each module carried in the program compiles under the max profile and
// imports in a fresh machine; a module imported twice runs its body once.
#include "modules_fixture.h"

namespace vm_library_test {
namespace {

using namespace vm_modules_test;

TEST(EmbeddedLibrary, EveryModuleCompilesAndImports) {
  ASSERT_FALSE(embedded_library().empty());
  for (const EmbeddedSource& s : embedded_library()) {
    Machine m;
    auto host = std::make_shared<RecordingHost>();
    m.host = host;
    // A broken module fails with the ImportError that names it and carries the diagnostics.
    EXPECT_EQ(outcome(m, import_module(m, s.name)), "<module '" + std::string(s.name) + "'>");
    EXPECT_FALSE(m.has_pending_exception) << s.name;
  }
}

bool embedded(std::string_view name) {
  for (const EmbeddedSource& s : embedded_library())
    if (s.name == name) return true;
  return false;
}

TEST(EmbeddedLibrary, ASecondImportDoesNotRunTheBodyAgain) {
  if (!embedded("enum")) GTEST_SKIP() << "enum is not embedded yet";
  Machine m;
  auto host = std::make_shared<RecordingHost>();
  m.host = host;
  VmResult<Value> first = import_module(m, "enum");
  ASSERT_TRUE(first) << first.error().message;
  const size_t loaded = m.imports.registry.size();
  const size_t codes = m.code_objects.size();
  VmResult<Value> second = import_module(m, "enum");
  ASSERT_TRUE(second) << second.error().message;
  EXPECT_EQ(*first, *second);
  EXPECT_EQ(m.imports.registry.size(), loaded);
  EXPECT_EQ(m.code_objects.size(), codes);
  value_decref(m.heap, *first);
  value_decref(m.heap, *second);
}

// A function reached as a value binds its left-out arguments from the loaded defaults; a
// string default used to drop the whole run of defaults before it.
TEST(EmbeddedLibrary, StringDefaultsReachCallsThroughFunctionValues) {
  static constexpr EmbeddedSource kTable[] = {
      {"_defaults", "def f(a, b=\"x\", c=None, d=2):\n    return (a, b, c, d)\n"
                    "def k(a, *, key=\"k\"):\n    return (a, key)\n"
                    "g = f\nh = k\nr = (g(1), g(1, \"y\"), h(0))\n"},
  };
  Machine m;
  auto host = std::make_shared<RecordingHost>();
  m.host = host;
  m.imports.library = kTable;
  EXPECT_EQ(attr(m, "_defaults", "r"), "((1, 'x', None, 2), (1, 'y', None, 2), (0, 'k'))");
}

}  // namespace
}  // namespace vm_library_test
